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
#    uninstall of nothing; install and uninstall without administrator
#    rights refuse with status 6 and change nothing;
#  - install registers the event source qorvctl with qorvctl.exe as its
#    message file, uninstall removes it; the service reports its start, its
#    stop and its failures (seen through the record --test-events keeps:
#    Wine's event log keeps nothing);
#  - an exception at start-up, one in the board thread while serving, and
#    a port another program listens on, each stop the service with its exit
#    code (seen through sc query), say why in the service's log and report
#    it as an event; `serve` stops too, with status 1.
#
#   service_test.sh QORVCTL_EXE BOARD_PREFIX REPO_ROOT UNELEVATED_EXE
set -euo pipefail
qorvctl=${1:?qorvctl.exe}
prefix=${2:?board prefix}
repo=${3:?repo root}
unelevated=${4:?unelevated.exe}
# shellcheck source=scripts/common.sh
. "$repo/scripts/common.sh"
# shellcheck source=tests/support/shell_checks.sh
. "$repo/tests/support/shell_checks.sh"
require_wine
require_program /usr/bin/curl curl
require_program /usr/bin/openssl openssl
require_program /usr/bin/htpasswd apache2-utils
export WINEPREFIX=$prefix
# The service serves the board its prefix gives it: the built-in one.
unset BOARDSIM_SCRIPT BOARDSIM_CONTROL BOARDSIM_LOG

service=QorvExporter
key="HKLM\\System\\CurrentControlSet\\Services\\$service"
source_key="HKLM\\System\\CurrentControlSet\\Services\\EventLog\\Application\\qorvctl"
work=$(mktemp -d)
installed=
cleanup() {
    # A failed run leaves no service behind that would start with the prefix.
    if [ -n "$installed" ]; then "$wine_loader" "$qorvctl" service uninstall </dev/null >/dev/null 2>&1 || true; fi
    if [ -n "${listener_pid:-}" ]; then kill "$listener_pid" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT


# qorvctl ARGS...: runs it; its status in $rc, its output in $work/out, $work/err.
# qorvctl_unelevated ARGS...: as qorvctl, with the Administrators group for deny only.
qorvctl_unelevated() {
    rc=0
    "$wine_loader" "$unelevated" "$qorvctl" "$@" </dev/null >"$work/out" 2>"$work/err" || rc=$?
}
needs_administrator() {
    echo "qorvctl service $1: administrator rights are needed; run it from a command prompt opened with \"Run as administrator\""
}
registered() { "$wine_loader" reg query "$key" </dev/null >/dev/null 2>&1 && echo yes || echo no; }
source_registered() { "$wine_loader" reg query "$source_key" </dev/null >/dev/null 2>&1 && echo yes || echo no; }
# A value of the event source's key: "REG_DWORD 0x7".
source_value() {
    "$wine_loader" reg query "$source_key" /v "$1" </dev/null 2>/dev/null | tr -d '\r' |
        sed -n "s/^ *$1 *\(REG_[A-Z_]*\) *\(.*\)\$/\1 \2/p"
}
# The events the service reported, as --test-events records them.
events=$work/events.txt
events_windows=$(windows_path "$events")
events_after() { if [ -f "$events" ]; then tail -n +$(($1 + 1)) "$events" | tr -d '\r'; fi; }
event_count() { if [ -f "$events" ]; then wc -l <"$events"; else echo 0; fi; }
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

# Without administrator rights (an administrator's prompt that was not opened
# with "Run as administrator"), install refuses and registers nothing.
qorvctl_unelevated service install --listen "127.0.0.1:$port"
check "exit status of install without administrator rights" 6 "$rc"
check "what install says without administrator rights" "$(needs_administrator install)" "$(tr -d '\r' <"$work/err")"
check "service registered after install without administrator rights" no "$(registered)"
check "event source registered after install without administrator rights" no "$(source_registered)"

# ---- install, start, scrape, stop, uninstall ----------------------------------------
logged=$(log_lines)
reported=$(event_count)
qorvctl service install --listen "127.0.0.1:$port" --test-events "$events_windows"
installed=yes
check "exit status of install" 0 "$rc"
cat "$work/out"
check "service registered" yes "$(registered)"
check "state after install" STOPPED "$(state)"
check "the event source's message file" "REG_EXPAND_SZ $(windows_path "$qorvctl")" "$(source_value EventMessageFile)"
check "the event source's types: error, warning, information" "REG_DWORD 0x7" "$(source_value TypesSupported)"
qorvctl_unelevated service uninstall
check "exit status of uninstall without administrator rights" 6 "$rc"
check "what uninstall says without administrator rights" "$(needs_administrator uninstall)" "$(tr -d '\r' <"$work/err")"
check "service registered after uninstall without administrator rights" yes "$(registered)"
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
check "the events of the run" \
    "information 1 The Qorv exporter service started. It serves this machine's board to Prometheus at $metrics_url.
information 2 The Qorv exporter service stopped." "$(events_after "$reported")"
check "served after the stop" no "$(curl -sf -o /dev/null --max-time 2 "$metrics_url" && echo yes || echo no)"

qorvctl service uninstall
check "exit status of uninstall" 0 "$rc"
installed=
check "service registered after uninstall" no "$(registered)"
check "sc query after uninstall" "" "$(state)"
check "event source registered after uninstall" no "$(source_registered)"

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
    "$(grep -qF -- "--web.config.file \"$(windows_path "$work")\\web.yml\"" "$work/out" && echo yes || echo no)"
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
# asks for; and another program may listen on the service's port. The
# service is registered with sc create, because only the service's command
# line reaches the process the manager starts (Wine's service manager passes
# it no environment of the test's).
program=$(windows_path "$qorvctl")
listener_pid=
stop_listener() { if [ -n "$listener_pid" ]; then kill "$listener_pid" 2>/dev/null || true; wait "$listener_pid" 2>/dev/null || true; listener_pid=; fi; }
for fault in start board port; do
    status=1 event=4 fault_option="--test-fault $fault"
    case $fault in
    start) why="unexpected failure: the fault asked for at start-up" ;;
    board) why="the board thread failed: the fault asked for in round 2" ;;
    port)
        why="cannot listen on 127.0.0.1:$port (the port is in use, or the address is not this machine's)"
        status=6 event=3 fault_option=
        python3 -c 'import socket, sys, time
s = socket.socket(); s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(("127.0.0.1", int(sys.argv[1]))); s.listen(); print("listening", flush=True); time.sleep(600)' \
            "$port" >"$work/listener.txt" &
        listener_pid=$!
        for _ in $(seq 50); do grep -q listening "$work/listener.txt" && break; sleep 0.1; done
        ;;
    esac
    logged=$(log_lines)
    reported=$(event_count)
    "$wine_loader" sc create "$service" binpath= "\"$program\" service run --listen 127.0.0.1:$port --timeout 2.000 $fault_option --test-events \"$events_windows\"" \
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
    stop_listener
    check "exit codes after a failure ($fault): ERROR_SERVICE_SPECIFIC_ERROR, $status" "1066 $status" "$(exit_codes)"
    check "the log says why ($fault)" yes \
        "$(log_after "$logged" | grep -qF "stopped with service-specific exit code $status: $why" && echo yes || echo no)"
    case $event in
    3) text="could not serve: $why" ;;
    4) text="stopped because of a failure: $why" ;;
    esac
    check "the events of the failed run ($fault)" \
        "error $event The Qorv exporter service $text. Service-specific exit code: $status." \
        "$(events_after "$reported" | grep -v '^information 1 ')"
    qorvctl service uninstall
    check "exit status of uninstalling the failed service ($fault)" 0 "$rc"
    installed=
done

# `serve` ends the same way when its board thread fails, with status 1.
"$wine_loader" "$qorvctl" serve --listen "127.0.0.1:$port" --test-fault board </dev/null >"$work/out" 2>"$work/err" &
serve_pid=$!
# Each scrape asks the board thread for a round of its own; the second round
# fails, so scrapes go on (at most 20 s) until serve has ended.
for _ in $(seq 100); do
    kill -0 "$serve_pid" 2>/dev/null || break
    curl -s -o /dev/null --max-time 10 "$metrics_url" || true
    sleep 0.2
done
serve_rc=0
if kill -0 "$serve_pid" 2>/dev/null; then kill "$serve_pid"; echo "FAILED: serve still runs after its board thread failed"; failures=$((failures + 1)); fi
wait "$serve_pid" || serve_rc=$?
check "exit status of serve after its board thread failed" 1 "$serve_rc"
check "what serve says" yes "$(grep -qF "stopped: the board thread failed: the fault asked for in round 2" "$work/err" && echo yes || echo no)"

[ "$failures" -eq 0 ] || { echo "$failures check(s) failed"; exit 1; }
echo "all checks passed"
