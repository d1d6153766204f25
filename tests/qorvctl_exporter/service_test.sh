#!/usr/bin/env bash
# The exporter as a Windows service under Wine's service control manager, in
# a prefix where boardsim.dll serves the WMI locator:
#  - refused arguments: usage, exit status 2, no service registered;
#  - install, sc start, one scrape that shows the board (the service process
#    finds the simulated board through the prefix's registry), a second
#    exporter refused on the same port, sc stop, uninstall, and the service
#    is gone;
#  - uninstall of a running service stops it first;
#  - install with a web configuration file: checked first (status 6 when it
#    is wrong), named by its full path; the service serves TLS and asks for
#    the password;
#  - `service run` from a console refuses, as do a second install and an
#    uninstall of nothing;
#  - an exception at start-up, and one in the board thread while serving,
#    each stop the service with its exit code (seen through sc query) and
#    say why in the service's log; `serve` stops too, with status 1.
#
#   service_test.sh QORVCTL_EXE BOARD_PREFIX REPO_ROOT
set -euo pipefail
qorvctl=${1:?qorvctl.exe}
prefix=${2:?board prefix}
repo=${3:?repo root}
# shellcheck source=scripts/common.sh
. "$repo/scripts/common.sh"
require_wine
require_program /usr/bin/curl curl
require_program /usr/bin/openssl openssl
require_program /usr/bin/htpasswd apache2-utils
export WINEPREFIX=$prefix
# The service serves the board its prefix gives it: the built-in one.
unset BOARDSIM_SCRIPT BOARDSIM_CONTROL BOARDSIM_LOG

service=QorvExporter
key="HKLM\\System\\CurrentControlSet\\Services\\$service"
work=$(mktemp -d)
installed=
cleanup() {
    # A failed run leaves no service behind that would start with the prefix.
    if [ -n "$installed" ]; then "$wine_loader" "$qorvctl" service uninstall </dev/null >/dev/null 2>&1 || true; fi
    rm -rf "$work"
}
trap cleanup EXIT

failures=0
check() { # check WHAT EXPECTED ACTUAL
    if [ "$2" = "$3" ]; then echo "ok: $1 = $3"; else echo "FAILED: $1: expected '$2', got '$3'"; failures=$((failures + 1)); fi
}
fail() { echo "FAILED: $*"; exit 1; }

# qorvctl ARGS...: runs it; its status in $rc, its output in $work/out, $work/err.
qorvctl() {
    rc=0
    "$wine_loader" "$qorvctl" "$@" </dev/null >"$work/out" 2>"$work/err" || rc=$?
}
registered() { "$wine_loader" reg query "$key" </dev/null >/dev/null 2>&1 && echo yes || echo no; }
# The service's state as sc query prints it: STOPPED, RUNNING...
state() { "$wine_loader" sc query "$service" </dev/null 2>/dev/null | sed -n 's/.*STATE *: *[0-9]* *\([A-Z_]*\).*/\1/p'; }
# Its Win32 and service-specific exit codes, as sc query prints them: "1066 1".
exit_codes() {
    "$wine_loader" sc query "$service" </dev/null 2>/dev/null |
        sed -n 's/.*WIN32_EXIT_CODE *: *\([0-9]*\).*/\1/p; s/.*SERVICE_EXIT_CODE *: *\([0-9]*\).*/\1/p' | paste -sd ' '
}
# The service's log, in the prefix's C:\ProgramData; the lines after the first N.
service_log=$prefix/drive_c/ProgramData/Qorv/$service.log
log_lines() { if [ -f "$service_log" ]; then wc -l <"$service_log"; else echo 0; fi; }
log_after() { if [ -f "$service_log" ]; then tail -n +$(($1 + 1)) "$service_log" | tr -d '\r'; fi; }
wait_state() { # wait_state STATE SECONDS
    for _ in $(seq $(($2 * 5))); do [ "$(state)" = "$1" ] && return 0; sleep 0.2; done
    return 1
}
free_port() {
    python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1]); s.close()'
}
port=$(free_port)
metrics_url=http://127.0.0.1:$port/metrics

[ "$(registered)" = no ] || fail "a service $service is registered in $prefix already"

# ---- refused arguments -------------------------------------------------------------
for args in "serve --listen 127.0.0.1" "serve --listen 127.0.0.1:0" "serve --listen localhost:9425" \
    "serve --listen 127.0.0.1:9425 --timeout 0" "serve --user operator" \
    "service install --listen 0.0.0.0:65536" "service install --listen [::1:80" "service install --timeout x" \
    "service" "service start"; do
    # shellcheck disable=SC2086
    qorvctl $args
    check "exit status of: qorvctl $args" 2 "$rc"
    check "usage line for: qorvctl $args" yes "$(grep -q '^Usage:' "$work/err" && echo yes || echo no)"
done
check "service registered after refused arguments" no "$(registered)"

qorvctl service run --listen "127.0.0.1:$port"
check "exit status of service run from a console" 6 "$rc"
check "what service run says" yes "$(grep -q 'service control manager' "$work/err" && echo yes || echo no)"
qorvctl service uninstall
check "exit status of uninstalling nothing" 6 "$rc"

# ---- install, start, scrape, stop, uninstall ----------------------------------------
logged=$(log_lines)
qorvctl service install --listen "127.0.0.1:$port"
installed=yes
check "exit status of install" 0 "$rc"
cat "$work/out"
check "service registered" yes "$(registered)"
check "state after install" STOPPED "$(state)"
qorvctl service install --listen "127.0.0.1:$port"
check "exit status of a second install" 6 "$rc"

"$wine_loader" sc start "$service" </dev/null >/dev/null 2>&1 || fail "sc start $service failed"
wait_state RUNNING 30 || fail "the service did not run (state $(state))"
for _ in $(seq 100); do curl -sf -o "$work/metrics.txt" "$metrics_url" && break; sleep 0.2; done
[ -s "$work/metrics.txt" ] || fail "the service does not answer on $metrics_url"
check "qorv_up from the service" 1 "$(sed -n 's/^qorv_up //p' "$work/metrics.txt")"
check "the board's CPU temperature from the service" 45 \
    "$(sed -n 's/^qorv_temperature_celsius{id="0x10",name="CPU Temperature"} //p' "$work/metrics.txt")"
check "the board's CPU fan from the service" 2400 \
    "$(sed -n 's/^qorv_fan_speed_rpm{id="0x20",name="CPU FAN"} //p' "$work/metrics.txt")"

qorvctl serve --listen "127.0.0.1:$port"
check "exit status of a second exporter on the service's port" 6 "$rc"
check "what it says" yes "$(grep -q "cannot listen on 127.0.0.1:$port" "$work/err" && echo yes || echo no)"

"$wine_loader" sc stop "$service" </dev/null >/dev/null 2>&1 || fail "sc stop $service failed"
wait_state STOPPED 30 || fail "the service did not stop (state $(state))"
check "state after sc stop" STOPPED "$(state)"
check "exit codes after sc stop" "0 0" "$(exit_codes)"
check "the service's log of the run" yes \
    "$(log_after "$logged" | grep -q "started: serving this machine's board at $metrics_url" &&
        log_after "$logged" | grep -q ' stopped$' && echo yes || echo no)"
check "served after the stop" no "$(curl -sf -o /dev/null --max-time 2 "$metrics_url" && echo yes || echo no)"

qorvctl service uninstall
check "exit status of uninstall" 0 "$rc"
installed=
check "service registered after uninstall" no "$(registered)"
check "sc query after uninstall" "" "$(state)"

# ---- with a web configuration file -------------------------------------------------------
# Named relative to the folder install runs in: the service gets its full path.
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 -subj /CN=127.0.0.1 \
    -addext subjectAltName=IP:127.0.0.1 -keyout "$work/tls.key" -out "$work/tls.crt" 2>/dev/null
web_password=service-Secret-7
cat >"$work/web.yml" <<WEB
tls_server_config:
  cert_file: tls.crt
  key_file: tls.key
basic_auth_users:
  prometheus: $(htpasswd -nbBC 5 prometheus "$web_password" | cut -d: -f2-)
WEB
printf 'tls_server_config:\n  cert_file: tls.crt\n  key_file: tls.key\n  client_auth: x\n' >"$work/web-wrong.yml"
cd "$work"
qorvctl service install --listen "127.0.0.1:$port" --web.config.file web-wrong.yml
cd - >/dev/null
check "exit status of install with a wrong web configuration" 6 "$rc"
check "what it says" yes "$(grep -qF 'line 4, column 3: unknown key tls_server_config.client_auth' "$work/err" && echo yes || echo no)"
check "service registered after it" no "$(registered)"
cd "$work"
qorvctl service install --listen "127.0.0.1:$port" --web.config.file web.yml
cd - >/dev/null
installed=yes
check "exit status of install with a web configuration" 0 "$rc"
check "the file's full path in the service's command line" yes \
    "$(grep -qF -- "--web.config.file \"$(printf 'Z:%s' "${work//\//\\}")\\web.yml\"" "$work/out" && echo yes || echo no)"
"$wine_loader" sc start "$service" </dev/null >/dev/null 2>&1 || fail "sc start $service failed"
wait_state RUNNING 30 || fail "the service did not run (state $(state))"
https_url=https://127.0.0.1:$port/metrics
rm -f "$work/metrics.txt"
for _ in $(seq 100); do
    curl -sf --cacert "$work/tls.crt" -u "prometheus:$web_password" -o "$work/metrics.txt" "$https_url" && break
    sleep 0.2
done
check "qorv_up from the service over TLS with the password" 1 "$(sed -n 's/^qorv_up //p' "$work/metrics.txt" 2>/dev/null)"
check "the service without the password" 401 \
    "$(curl -s --cacert "$work/tls.crt" -o /dev/null -w '%{http_code}' "$https_url")"
qorvctl service uninstall
check "exit status of uninstalling the service with TLS" 0 "$rc"
installed=

# ---- uninstall stops a running service -----------------------------------------------
qorvctl service install --listen "127.0.0.1:$port"
installed=yes
check "exit status of the second install" 0 "$rc"
"$wine_loader" sc start "$service" </dev/null >/dev/null 2>&1 || fail "sc start $service failed"
wait_state RUNNING 30 || fail "the service did not run (state $(state))"
for _ in $(seq 100); do curl -sf -o /dev/null "$metrics_url" && break; sleep 0.2; done
qorvctl service uninstall
check "exit status of uninstalling the running service" 0 "$rc"
installed=
check "service registered after uninstalling it running" no "$(registered)"
check "served after uninstalling it running" no "$(curl -sf -o /dev/null --max-time 2 "$metrics_url" && echo yes || echo no)"

# ---- a failure stops the service with its exit code ----------------------------------
# The hidden option --test-fault throws where a real failure would: during
# start-up, or in the board thread as it begins the round the first scrape
# asks for. The service is registered with sc create, because only the
# service's command line reaches the process the manager starts (Wine's
# service manager passes it no environment of the test's).
program="Z:${qorvctl//\//\\}"
for fault in start board; do
    case $fault in
    start) why="unexpected failure: the fault asked for at start-up" ;;
    board) why="the board thread failed: the fault asked for in round 2" ;;
    esac
    logged=$(log_lines)
    "$wine_loader" sc create "$service" binpath= "\"$program\" service run --listen 127.0.0.1:$port --timeout 2.000 --test-fault $fault" \
        </dev/null >/dev/null 2>&1 || fail "sc create $service failed"
    installed=yes
    # A service that fails while it starts may make sc start fail.
    "$wine_loader" sc start "$service" </dev/null >/dev/null 2>&1 || true
    if [ "$fault" = board ]; then
        wait_state RUNNING 30 || fail "the service did not run (state $(state))"
        # The scrape that asks for a reading meets the board thread's end
        # (the service listens once it runs).
        rm -f "$work/metrics.txt"
        curl -s -o "$work/metrics.txt" --max-time 10 "$metrics_url" || true
        check "qorv_up in the scrape that met the failure" 0 "$(sed -n 's/^qorv_up //p' "$work/metrics.txt" 2>/dev/null)"
    fi
    wait_state STOPPED 30 || fail "the service with --test-fault $fault did not stop (state $(state))"
    check "exit codes after a failure ($fault): ERROR_SERVICE_SPECIFIC_ERROR, 1" "1066 1" "$(exit_codes)"
    check "the log says why ($fault)" yes \
        "$(log_after "$logged" | grep -qF "stopped with service-specific exit code 1: $why" && echo yes || echo no)"
    qorvctl service uninstall
    check "exit status of uninstalling the failed service ($fault)" 0 "$rc"
    installed=
done

# `serve` ends the same way when its board thread fails, with status 1.
"$wine_loader" "$qorvctl" serve --listen "127.0.0.1:$port" --test-fault board </dev/null >"$work/out" 2>"$work/err" &
serve_pid=$!
for _ in $(seq 100); do curl -s -o /dev/null --max-time 10 "$metrics_url" && break; sleep 0.2; done
serve_rc=0
for _ in $(seq 50); do kill -0 "$serve_pid" 2>/dev/null || break; sleep 0.2; done
if kill -0 "$serve_pid" 2>/dev/null; then kill "$serve_pid"; echo "FAILED: serve still runs after its board thread failed"; failures=$((failures + 1)); fi
wait "$serve_pid" || serve_rc=$?
check "exit status of serve after its board thread failed" 1 "$serve_rc"
check "what serve says" yes "$(grep -qF "stopped: the board thread failed: the fault asked for in round 2" "$work/err" && echo yes || echo no)"

[ "$failures" -eq 0 ] || { echo "$failures check(s) failed"; exit 1; }
echo "all checks passed"
