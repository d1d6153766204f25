#!/usr/bin/env bash
# The whole alert path with real components, on loopback, over TLS:
#  - two `qorvctl serve` of one simulated board, each with a web
#    configuration file: one asks for a password (bcrypt, htpasswd -B), the
#    other for a client certificate signed by the test's client CA;
#  - a real Prometheus scrapes the first with basic_auth and the second with
#    a client certificate, both checking the server's certificate, and a
#    third job with a wrong password, which is refused and shown down;
#  - the shipped alert rules (a copy with short `for` times) and a real
#    Alertmanager that sends to this test's webhook receiver;
#  - the firmware disappears: QorvBoardDown arrives; it returns: the resolved
#    notification arrives;
#  - missing or wrong credentials get 401 with WWW-Authenticate at once, a
#    client without a certificate gets no answer, the password is in no
#    output, and promtool accepts the web configuration;
#  - a certificate replaced on disk is served to the next connection,
#    without a restart; a file made wrong leaves the settings before in
#    force, and serve says so once;
#  - 64 connections that hang in their TLS handshake do not hold up a scrape.
# The certificates are made here with the openssl command line.
#
#   secure_alert_test.sh QORVCTL_EXE BOARD_PREFIX REPO_ROOT
set -euo pipefail
qorvctl=${1:?qorvctl.exe}
prefix=${2:?board prefix}
repo=${3:?repo root}
# shellcheck source=scripts/common.sh
. "$repo/scripts/common.sh"
# shellcheck source=tests/support/shell_checks.sh
. "$repo/tests/support/shell_checks.sh"
require_wine
require_program /usr/bin/prometheus prometheus
require_program /usr/bin/promtool prometheus
require_program /usr/bin/prometheus-alertmanager prometheus-alertmanager
require_program /usr/bin/htpasswd apache2-utils
require_program /usr/bin/openssl openssl
require_program /usr/bin/curl curl
export WINEPREFIX=$prefix
[ "$(readlink "$prefix/dosdevices/z:")" = / ] || { log "drive Z: of $prefix is not the Unix root"; exit 1; }

work=$(mktemp -d)
pids=()
stop_all() {
    # Only what this test started, by process id.
    local p
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
    pids=()
}
cleanup() { stop_all; rm -rf "$work"; }
trap cleanup EXIT

seconds_since() { awk -v s="$1" -v n="$EPOCHREALTIME" 'BEGIN { printf "%.1f", n - s }'; }

# ---- certificates and passwords ---------------------------------------------------
cd "$work"
ca() { # ca NAME: a self-signed CA
    openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 -subj "/CN=$1" \
        -keyout "$1.key" -out "$1.crt" 2>/dev/null
}
signed() { # signed NAME CA EXTENSIONS: a key and a certificate signed by CA
    openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj "/CN=$1" \
        -keyout "$1.key" -out "$1.csr" 2>/dev/null
    printf '%s\n' "$3" >"$1.ext"
    openssl x509 -req -in "$1.csr" -CA "$2.crt" -CAkey "$2.key" -CAcreateserial -days 2 \
        -extfile "$1.ext" -out "$1.crt" 2>/dev/null
}
ca server-ca
ca client-ca
signed exporter server-ca "subjectAltName=IP:127.0.0.1
extendedKeyUsage=serverAuth"
signed exporter-next server-ca "subjectAltName=IP:127.0.0.1
extendedKeyUsage=serverAuth"
signed prometheus client-ca "extendedKeyUsage=clientAuth"
signed stranger server-ca "extendedKeyUsage=clientAuth"
password=scrape-Secret-42
hash=$(htpasswd -nbBC 10 prometheus "$password" | cut -d: -f2-)
mkdir served
cp exporter.crt served/tls.crt
cp exporter.key served/tls.key
cat >web-password.yml <<WEB
tls_server_config:
  cert_file: served/tls.crt
  key_file: served/tls.key
  min_version: TLS12
basic_auth_users:
  prometheus: $hash
WEB
cat >web-client-cert.yml <<'WEB'
tls_server_config:
  cert_file: exporter.crt
  key_file: exporter.key
  client_auth_type: RequireAndVerifyClientCert
  client_ca_file: client-ca.crt
WEB
for f in web-password.yml web-client-cert.yml; do
    promtool check web-config "$f" >/dev/null || fail "promtool check web-config refused $f"
done
echo "ok: promtool check web-config accepts both files"
# The README's example, with a certificate and key of the names it gives.
mkdir readme
awk '/# C:\\ProgramData\\Qorv\\web.yml/ { f = 1; next } f && /^$/ { exit } f' "$repo/README.md" | sed 's/^    //' >readme/web.yml
cp exporter.crt exporter.key readme/
grep -q '^basic_auth_users:' readme/web.yml || fail "no web configuration example in the README"
promtool check web-config readme/web.yml >/dev/null || fail "promtool check web-config refused the README's example"
echo "ok: promtool check web-config accepts the README's example"

# ---- a wrong file stops the start: status 6, its place named, nothing listens --------
cat >web-wrong.yml <<'WEB'
tls_server_config:
  cert_file: exporter.crt
  key_fiel: exporter.key
WEB
cat >web-wrong-key.yml <<'WEB'
tls_server_config:
  cert_file: exporter.crt
  key_file: client-ca.key
WEB
printf 'tls_server_config:\n  cert_file: missing.crt\n  key_file: exporter.key\n' >web-missing.yml
wrong_port=$(free_port)
for c in "web-wrong.yml:line 3, column 3: unknown key tls_server_config.key_fiel" \
    "web-wrong-key.yml:$(windows_path "$work/client-ca.key") is not the key of $(windows_path "$work/exporter.crt")" \
    "web-missing.yml:cannot read $(windows_path "$work/missing.crt")" \
    "no-such-web.yml:cannot read $(windows_path "$work/no-such-web.yml")"; do
    file=${c%%:*} says=${c#*:}
    rc=0
    "$wine_loader" "$qorvctl" serve --listen "127.0.0.1:$wrong_port" --web.config.file "$(windows_path "$work/$file")" \
        </dev/null >wrong.out 2>wrong.err || rc=$?
    check "exit status with $file" 6 "$rc"
    check "the message for $file" yes "$(tr -d '\r' <wrong.err | grep -qF "qorvctl serve: bad web configuration: " &&
        tr -d '\r' <wrong.err | grep -qF "$says" && echo yes || echo "no: $(cat wrong.err)")"
    check "nothing listens after $file" refused \
        "$(curl -s --max-time 2 -o /dev/null "http://127.0.0.1:$wrong_port/" && echo answered || echo refused)"
done

# ---- the exporters ----------------------------------------------------------------
cat >board.txt <<'BOARD'
clear objects
object 0 0x10 "CPU Temperature" value=45 info=0,90,5,1,0,0,0
object 1 0x20 "CPU FAN" value=2400 info=0,6000,600,1,0,0,0
firmware present
BOARD
: >control.txt
board() { printf '%s\n' "$*" >>"$work/control.txt"; }
password_port=$(free_port)
cert_port=$(free_port)
serve() { # serve PORT WEBCONFIG NAME
    BOARDSIM_SCRIPT=$(windows_path "$work/board.txt") BOARDSIM_CONTROL=$(windows_path "$work/control.txt") \
        "$wine_loader" "$qorvctl" serve --listen "127.0.0.1:$1" --web.config.file "$(windows_path "$work/$2")" \
        </dev/null >"$work/$3.out" 2>"$work/$3.err" &
    pids+=($!)
}
started=$EPOCHREALTIME
serve "$password_port" web-password.yml serve-password
serve "$cert_port" web-client-cert.yml serve-cert
tls=(--cacert server-ca.crt --max-time 5)
for _ in $(seq 120); do
    curl -sf "${tls[@]}" -u "prometheus:$password" -o first.txt "https://127.0.0.1:$password_port/metrics" &&
        curl -sf "${tls[@]}" --cert prometheus.crt --key prometheus.key -o first-cert.txt \
            "https://127.0.0.1:$cert_port/metrics" && break
    sleep 0.5
done
[ -s first.txt ] && [ -s first-cert.txt ] || { cat serve-*.err; fail "the exporters did not answer over TLS"; }
echo "ok: both exporters answer over TLS (after $(seconds_since "$started") s)"
check "qorv_up over TLS with the password" 1 "$(sed -n 's/^qorv_up //p' first.txt)"
check "qorv_up over TLS with the client certificate" 1 "$(sed -n 's/^qorv_up //p' first-cert.txt)"
check "the serve banner" "https://127.0.0.1:$password_port/metrics" "$(grep -o 'https://[^ ]*' serve-password.out)"

# ---- refusals ---------------------------------------------------------------------
for c in "no credentials:" "a wrong password:-u prometheus:wrong" "an unknown user:-u stranger:$password" \
    "the password of another user:-u root:$password"; do
    what=${c%%:*} args=${c#*:}
    # shellcheck disable=SC2086
    answer=$(curl -s "${tls[@]}" $args -D - -o /dev/null -w 'time=%{time_total}' "https://127.0.0.1:$password_port/metrics")
    check "status with $what" 401 "$(sed -n 's/^HTTP\/1.1 \([0-9]*\).*/\1/p' <<<"$answer")"
    check "WWW-Authenticate with $what" 'Basic realm="qorvctl", charset="UTF-8"' \
        "$(sed -n 's/^WWW-Authenticate: \(.*\)\r$/\1/Ip' <<<"$answer")"
    took=${answer##*time=}
    check "401 at once with $what" yes "$(awk -v t="$took" 'BEGIN { print (t < 1.0 ? "yes" : "no: " t " s") }')"
done
check "plain HTTP to the TLS port is answered" no \
    "$(curl -s --max-time 5 -o /dev/null -w '%{http_code}' "http://127.0.0.1:$password_port/metrics" | grep -q '^200$' && echo yes || echo no)"
check "no client certificate" refused \
    "$(curl -s "${tls[@]}" -o /dev/null "https://127.0.0.1:$cert_port/metrics" && echo answered || echo refused)"
check "a certificate of another CA" refused \
    "$(curl -s "${tls[@]}" --cert stranger.crt --key stranger.key -o /dev/null "https://127.0.0.1:$cert_port/metrics" && echo answered || echo refused)"

# ---- a certificate rotated on disk --------------------------------------------------
serial() { openssl x509 -noout -serial -in "$1" | cut -d= -f2; }
served_serial() {
    openssl s_client -connect "127.0.0.1:$password_port" -CAfile server-ca.crt </dev/null 2>/dev/null |
        openssl x509 -noout -serial 2>/dev/null | cut -d= -f2
}
check "the certificate served" "$(serial exporter.crt)" "$(served_serial)"
cp exporter-next.key served/tls.key.new
cp exporter-next.crt served/tls.crt.new
mv served/tls.key.new served/tls.key
mv served/tls.crt.new served/tls.crt
check "the certificate served after it was replaced, without a restart" "$(serial exporter-next.crt)" "$(served_serial)"
check "qorv_up with the new certificate" 1 \
    "$(curl -sf "${tls[@]}" -u "prometheus:$password" "https://127.0.0.1:$password_port/metrics" | sed -n 's/^qorv_up //p')"
# A file made wrong meanwhile: the settings before stay, and serve says so once.
cp web-password.yml web-password.good
printf 'tls_server_confg: {}\n' >>web-password.yml
for _ in 1 2; do
    check "qorv_up while the file is wrong" 1 \
        "$(curl -sf "${tls[@]}" -u "prometheus:$password" "https://127.0.0.1:$password_port/metrics" | sed -n 's/^qorv_up //p')"
done
check "what serve said about it" 1 "$(grep -c 'line 7, column 1: unknown key tls_server_confg; serving with the configuration read before' serve-password.err)"
mv web-password.good web-password.yml

# ---- many connections that never finish their request, over TLS ----------------------
# Half send nothing, half the first bytes of a TLS handshake: neither holds
# up a scrape.
cat >hold.py <<'HOLD'
import socket, sys, time
held = []
for i in range(64):
    s = socket.create_connection(("127.0.0.1", int(sys.argv[1])))
    if i % 2:
        s.send(b"\x16\x03\x01\x02")
    held.append(s)
print("held", flush=True)
time.sleep(30)
HOLD
python3 hold.py "$password_port" </dev/null >hold.out 2>&1 &
hold_pid=$!
pids+=("$hold_pid")
for _ in $(seq 50); do grep -q held hold.out && break; sleep 0.1; done
check "connections held" held "$(cat hold.out)"
took=$(curl -sf "${tls[@]}" -u "prometheus:$password" -o held-scrape.txt -w '%{time_total}' "https://127.0.0.1:$password_port/metrics" || echo failed)
check "a scrape while 64 connections hang in their handshake takes under 1 s" yes \
    "$(awk -v t="$took" 'BEGIN { print (t != "failed" && t < 1.0 ? "yes" : "no: " t) }')"
check "qorv_up in that scrape" 1 "$(sed -n 's/^qorv_up //p' held-scrape.txt)"
kill "$hold_pid" 2>/dev/null || true

# ---- the webhook receiver, Alertmanager, Prometheus ------------------------------------
hook_port=$(free_port)
am_port=$(free_port)
prometheus_port=$(free_port)
cat >hook.py <<'HOOK'
import http.server, sys
class Hook(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", 0)))
        with open(sys.argv[2], "ab") as f:
            f.write(body.replace(b"\n", b" ") + b"\n")
        self.send_response(200)
        self.end_headers()
    def log_message(self, *args):
        pass
http.server.HTTPServer(("127.0.0.1", int(sys.argv[1])), Hook).serve_forever()
HOOK
: >notifications.txt
python3 hook.py "$hook_port" "$work/notifications.txt" </dev/null >hook.log 2>&1 &
pids+=($!)
cat >alertmanager.yml <<AM
route:
  receiver: hook
  group_by: [alertname, job]
  group_wait: 0s
  group_interval: 1s
  repeat_interval: 1h
receivers:
  - name: hook
    webhook_configs:
      - url: http://127.0.0.1:$hook_port/
        send_resolved: true
AM
prometheus-alertmanager --config.file=alertmanager.yml --storage.path="$work/am" \
    --web.listen-address="127.0.0.1:$am_port" --cluster.listen-address= --log.level=warn \
    </dev/null >alertmanager.log 2>&1 &
pids+=($!)
# The shipped rules, with `for` shortened so that the test runs in seconds.
sed 's/^\(\s*for:\).*/\1 1s/' "$repo/tools/qorvctl/alerts/qorv-alerts.yml" >qorv-alerts.yml
printf '%s' "$password" >password.txt
printf '%s' wrong >wrong-password.txt
cat >prometheus.yml <<CONFIG
global:
  scrape_interval: 1s
  scrape_timeout: 1s
  evaluation_interval: 1s
rule_files:
  - qorv-alerts.yml
alerting:
  alertmanagers:
    - static_configs:
        - targets: ['127.0.0.1:$am_port']
scrape_configs:
  - job_name: qorv
    scheme: https
    tls_config:
      ca_file: server-ca.crt
    basic_auth:
      username: prometheus
      password_file: password.txt
    static_configs:
      - targets: ['127.0.0.1:$password_port']
  - job_name: qorv-client-cert
    scheme: https
    tls_config:
      ca_file: server-ca.crt
      cert_file: prometheus.crt
      key_file: prometheus.key
    static_configs:
      - targets: ['127.0.0.1:$cert_port']
  - job_name: qorv-wrong-password
    scheme: https
    tls_config:
      ca_file: server-ca.crt
    basic_auth:
      username: prometheus
      password_file: wrong-password.txt
    static_configs:
      - targets: ['127.0.0.1:$password_port']
CONFIG
prometheus --config.file=prometheus.yml --storage.tsdb.path="$work/data" \
    --web.listen-address="127.0.0.1:$prometheus_port" --rules.alert.resend-delay=1s --log.level=warn \
    </dev/null >prometheus.log 2>&1 &
pids+=($!)
api=http://127.0.0.1:$prometheus_port
for _ in $(seq 100); do curl -sf "$api/-/ready" >/dev/null && break; sleep 0.2; done
curl -sf "$api/-/ready" >/dev/null || { cat prometheus.log; fail "Prometheus did not become ready"; }

query() {
    curl -sf --get --data-urlencode "query=$1" "$api/api/v1/query" | python3 -c '
import json, sys
answer = json.load(sys.stdin)
for r in sorted(answer["data"]["result"], key=lambda r: sorted(r["metric"].items())):
    print(r["value"][1])'
}
# expect WHAT SECONDS COMMAND...: until COMMAND succeeds.
expect() {
    local what=$1 limit=$2 start=$EPOCHREALTIME
    shift 2
    while awk -v s="$start" -v n="$EPOCHREALTIME" -v l="$limit" 'BEGIN { exit !(n - s <= l) }'; do
        if "$@"; then echo "ok: $what (after $(seconds_since "$start") s)"; return 0; fi
        sleep 0.2
    done
    echo "FAILED: $what within $limit s"
    failures=$((failures + 1))
}
is() { [ "$(query "$1" | paste -sd' ' -)" = "$2" ]; }
notified() { # notified STATUS: a notification of QorvBoardDown with that status
    python3 - "$work/notifications.txt" "$1" <<'PY'
import json, sys
for line in open(sys.argv[1]):
    n = json.loads(line)
    if n["status"] == sys.argv[2] and any(a["labels"]["alertname"] == "QorvBoardDown" for a in n["alerts"]):
        sys.exit(0)
sys.exit(1)
PY
}
expect "the password job is up (TLS, basic_auth)" 30 is 'up{job="qorv"}' 1
expect "the client certificate job is up (TLS, cert_file)" 10 is 'up{job="qorv-client-cert"}' 1
expect "the wrong password job is down" 10 is 'up{job="qorv-wrong-password"}' 0
expect "qorv_up through both jobs" 10 is 'qorv_up' "1 1"
check "the wrong password job's error" yes "$(curl -sf "$api/api/v1/targets" | python3 -c '
import json, sys
t = [t for t in json.load(sys.stdin)["data"]["activeTargets"] if t["labels"]["job"] == "qorv-wrong-password"]
print("yes" if t and "401" in t[0]["lastError"] else "no: " + json.dumps(t))')"
check "notifications before the fault" "" "$(cat notifications.txt)"

# ---- the firmware disappears and returns ------------------------------------------------
fault=$EPOCHREALTIME
board "firmware none"
expect "qorv_up while the firmware is gone" 10 is 'qorv_up' "0 0"
expect "QorvBoardDown notified to the receiver" 30 notified firing
echo "   (the notification came $(seconds_since "$fault") s after the firmware went)"
back=$EPOCHREALTIME
board "firmware present"
expect "qorv_up once the firmware is back" 10 is 'qorv_up' "1 1"
expect "the resolved notification reached the receiver" 30 notified resolved
echo "   (resolved $(seconds_since "$back") s after the firmware came back)"

# ---- nothing shows the password ---------------------------------------------------------
leaks=$(grep -lF "$password" serve-*.out serve-*.err prometheus.log alertmanager.log notifications.txt 2>/dev/null || true)
check "files that show the password" "" "$leaks"

stop_all
echo "the exporters, Prometheus, Alertmanager and the receiver stopped"
[ "$failures" -eq 0 ] || { echo "$failures check(s) failed"; exit 1; }
echo "all checks passed"
