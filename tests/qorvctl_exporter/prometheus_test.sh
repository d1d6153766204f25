#!/usr/bin/env bash
# A real Prometheus server scrapes `qorvctl serve` every second, on loopback,
# while the simulated board changes under it:
#  - the temperature and fan series equal the board's scripted values;
#  - a value changed on the board shows up after the next scrape;
#  - qorv_up drops to 0 while the board's server is down, and the series are
#    whole again once it is back;
#  - a firmware call that hangs costs no failed scrape: Prometheus still gets
#    an answer in time (up 1) that says qorv_up 0;
#  - promtool accepts the exposition; Prometheus loads the shipped rules;
#  - the password reaches neither the command line nor any output.
# qorvctl serves a remote board (the board's server can then go down), with
# the password in an environment variable.
#
#   prometheus_test.sh QORVCTL_EXE BOARD_PREFIX REPO_ROOT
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
require_program /usr/bin/curl curl
export WINEPREFIX=$prefix
[ "$(readlink "$prefix/dosdevices/z:")" = / ] || { log "drive Z: of $prefix is not the Unix root"; exit 1; }

work=$(mktemp -d)
serve_pid=
prometheus_pid=
stop() {
    # Only what this test started, by process id.
    if [ -n "$prometheus_pid" ]; then kill "$prometheus_pid" 2>/dev/null || true; wait "$prometheus_pid" 2>/dev/null || true; fi
    if [ -n "$serve_pid" ]; then kill "$serve_pid" 2>/dev/null || true; wait "$serve_pid" 2>/dev/null || true; fi
    prometheus_pid= serve_pid=
}
cleanup() { stop; rm -rf "$work"; }
trap cleanup EXIT


exporter_port=$(free_port)
prometheus_port=$(free_port)
[ "$exporter_port" != "$prometheus_port" ] || prometheus_port=$(free_port)


cat >"$work/board.txt" <<'BOARD'
clear objects
object 0 0x10 "CPU Temperature" value=45 info=0,90,5,1,0,0,0
object 0 0x11 "System Temperature" value=38 info=0,70,5,1,0,0,0
object 0 0x12 "Intake Temperature" value=200 info=0,75,5,0,0,0,0
object 1 0x20 "CPU FAN" value=2400 info=0,6000,600,1,0,0,0
object 1 0x21 "System FAN" value=1800 info=0,5000,500,1,0,0,0
dio 8 8 in=0x05 out=0x02
wdt 255
remote 192.168.1.10 user=operator password=board-demo
BOARD
: >"$work/control.txt"
board() { printf '%s\n' "$*" >>"$work/control.txt"; }

# ---- the exporter ------------------------------------------------------------
password=board-demo
BOARDSIM_SCRIPT=$(windows_path "$work/board.txt") \
BOARDSIM_CONTROL=$(windows_path "$work/control.txt") \
QORV_TEST_PASSWORD=$password \
    "$wine_loader" "$qorvctl" serve --listen "127.0.0.1:$exporter_port" \
    --host 192.168.1.10 --user operator --password-env QORV_TEST_PASSWORD \
    </dev/null >"$work/serve.out" 2>"$work/serve.err" &
serve_pid=$!
metrics_url=http://127.0.0.1:$exporter_port/metrics
for _ in $(seq 120); do
    curl -sf -o "$work/exposition.txt" "$metrics_url" && break
    kill -0 "$serve_pid" 2>/dev/null || { cat "$work/serve.err"; fail "qorvctl serve ended"; }
    sleep 0.5
done
[ -s "$work/exposition.txt" ] || fail "qorvctl serve did not answer on $metrics_url"
check "qorv_up in the first exposition" 1 "$(sed -n 's/^qorv_up //p' "$work/exposition.txt")"
# The process the test stops is the one that serves.
[ "$(readlink "/proc/$serve_pid/exe" 2>/dev/null || true)" != "" ] || fail "no process $serve_pid"
promtool check metrics <"$work/exposition.txt" || fail "promtool check metrics refused the exposition"
echo "ok: promtool check metrics accepts the exposition"

# ---- Prometheus --------------------------------------------------------------
cp "$repo/tools/qorvctl/alerts/qorv-alerts.yml" "$work/"
cat >"$work/prometheus.yml" <<CONFIG
global:
  scrape_interval: 1s
  scrape_timeout: 1s
  evaluation_interval: 1s
rule_files:
  - qorv-alerts.yml
scrape_configs:
  - job_name: qorv
    static_configs:
      - targets: ['127.0.0.1:$exporter_port']
CONFIG
prometheus --config.file="$work/prometheus.yml" --storage.tsdb.path="$work/data" \
    --web.listen-address="127.0.0.1:$prometheus_port" --log.level=warn \
    </dev/null >"$work/prometheus.log" 2>&1 &
prometheus_pid=$!
api=http://127.0.0.1:$prometheus_port
for _ in $(seq 100); do curl -sf "$api/-/ready" >/dev/null && break; sleep 0.2; done
curl -sf "$api/-/ready" >/dev/null || { cat "$work/prometheus.log"; fail "Prometheus did not become ready"; }

# query PROMQL: the values of an instant query, one per series, sorted by
# their labels; nothing for an empty result.
query() {
    curl -sf --get --data-urlencode "query=$1" "$api/api/v1/query" | python3 -c '
import json, sys
answer = json.load(sys.stdin)
if answer.get("status") != "success":
    sys.exit("query failed: " + json.dumps(answer))
for r in sorted(answer["data"]["result"], key=lambda r: sorted(r["metric"].items())):
    print(r["value"][1])'
}
# wait_for PROMQL EXPECTED SECONDS: until the query answers EXPECTED (its
# lines joined by blanks). Prints how long it took; false when it never did.
wait_for() {
    local start=$EPOCHREALTIME got=
    while awk -v s="$start" -v n="$EPOCHREALTIME" -v limit="$3" 'BEGIN { exit !(n - s <= limit) }'; do
        got=$(query "$1" | paste -sd' ' -)
        if [ "$got" = "$2" ]; then
            awk -v s="$start" -v n="$EPOCHREALTIME" 'BEGIN { printf "%.1f\n", n - s }'
            return 0
        fi
        sleep 0.2
    done
    echo "never (last: '$got')"
    return 1
}
expect() { # expect WHAT PROMQL EXPECTED SECONDS
    local took
    if took=$(wait_for "$2" "$3" "$4"); then echo "ok: $1 = $3 (after ${took}s)"; else echo "FAILED: $1: expected $3, $took"; failures=$((failures + 1)); fi
}

expect "qorv_up" 'qorv_up{job="qorv"}' 1 30
expect "temperatures (0x10, 0x11, 0x12)" 'qorv_temperature_celsius{job="qorv"}' "45 38 -56" 10
expect "fan speeds (0x20, 0x21)" 'qorv_fan_speed_rpm{job="qorv"}' "2400 1800" 10
expect "temperature limits" 'qorv_temperature_high_limit_celsius{job="qorv"}' "90 70 75" 10
expect "out of limits (0x12's check is off)" 'qorv_sensor_out_of_limits{kind="temperature"}' "0 0 0" 10
expect "input pins 1 to 3" 'qorv_dio_input_level{pin=~"[123]"}' "1 0 1" 10
expect "output pin 2" 'qorv_dio_output_level{pin="2"}' 1 10
expect "watchdog maximum" 'qorv_watchdog_maximum' 255 10
check "rules Prometheus loaded" "QorvBoardDown QorvFanStopped QorvSensorOutOfLimits" \
    "$(curl -sf "$api/api/v1/rules" | python3 -c '
import json, sys
print(" ".join(sorted(r["name"] for g in json.load(sys.stdin)["data"]["groups"] for r in g["rules"])))')"

# ---- a value changes on the board --------------------------------------------
board "value 0x10 52"
board "value 0x21 0"
expect "changed temperature" 'qorv_temperature_celsius{id="0x10"}' 52 4
expect "changed fan speed" 'qorv_fan_speed_rpm{id="0x21"}' 0 4
expect "out of limits after the change (0x21 under 500)" 'qorv_sensor_out_of_limits{id="0x21"}' 1 4

# ---- the board's server goes down and comes back ------------------------------
board "server down"
expect "qorv_up while the server is down" 'qorv_up{job="qorv"}' 0 5
expect "the scrape itself while the server is down" 'up{job="qorv"}' 1 2
expect "temperature series while the server is down" 'count(qorv_temperature_celsius)' "" 5
expect "lost connections counted" 'qorv_firmware_call_failures_total{code="17"} > bool 0' 1 5
board "server up"
expect "qorv_up once the server is back" 'qorv_up{job="qorv"}' 1 10
expect "temperatures once the server is back" 'qorv_temperature_celsius{job="qorv"}' "52 38 -56" 5
expect "fan speeds once the server is back" 'qorv_fan_speed_rpm{job="qorv"}' "2400 0" 5

# ---- a firmware call hangs ------------------------------------------------------
board "delay ExecMethod:GetValue 6000"
expect "qorv_up while a call hangs" 'qorv_up{job="qorv"}' 0 6
expect "the scrape itself while a call hangs (answered in time)" 'up{job="qorv"}' 1 2
took=$(curl -s -o "$work/hanging.txt" -w '%{time_total}' -H 'X-Prometheus-Scrape-Timeout-Seconds: 1' "$metrics_url")
check "a scrape while a call hangs answers within a second" yes "$(python3 -c "print('yes' if $took < 1.0 else 'no: $took s')")"
check "qorv_up in that scrape" 0 "$(sed -n 's/^qorv_up //p' "$work/hanging.txt")"
board "delay clear"
expect "qorv_up once the call returns" 'qorv_up{job="qorv"}' 1 15
expect "temperatures once the call returns" 'qorv_temperature_celsius{job="qorv"}' "52 38 -56" 5
expect "no scrape failed throughout" 'min_over_time(up{job="qorv"}[5m])' 1 2

# ---- the password ----------------------------------------------------------------
curl -sf -o "$work/last.txt" "$metrics_url" || true
leaks=$(grep -lF "$password" "$work"/serve.out "$work"/serve.err "$work"/exposition.txt "$work"/last.txt \
    "$work"/hanging.txt "$work"/prometheus.log 2>/dev/null || true)
check "files that show the password" "" "$leaks"
check "the exporter's command line shows the password" no \
    "$(tr '\0' ' ' <"/proc/$serve_pid/cmdline" | grep -qF "$password" && echo yes || echo no)"

stop
echo "prometheus and qorvctl serve stopped"
[ "$failures" -eq 0 ] || { echo "$failures check(s) failed"; exit 1; }
echo "all checks passed"
