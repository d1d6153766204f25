#!/usr/bin/env bash
# qorvctl guard as the Windows service QorvGuard under Wine's service control
# manager, in a prefix of its own where boardsim.dll serves the WMI locator:
#  - a refused configuration is not installed (status 2, nothing registered);
#  - install --guard, sc start: the watchdog armed on the board (the board's
#    log, named to the service process by the hidden --test-env) and reloaded;
#    its history and its events say so;
#  - sc stop: disarmed, the history ends in a clean stop, the stop reported;
#  - uninstall --guard removes it;
#  - together with the exporter (--listen): one process whose scrapes carry
#    the qorv_guard_* series, stopped and disarmed the same way; with a web
#    configuration file the exporter asks for its password (a file given
#    without --listen is refused, nothing registered).
#
#   service_test.sh QORVCTL_EXE BOARD_PREFIX REPO_ROOT
set -euo pipefail
qorvctl=${1:?qorvctl.exe}
prefix=${2:?board prefix}
repo=${3:?repo root}
# shellcheck source=scripts/common.sh
. "$repo/scripts/common.sh"
# shellcheck source=tests/support/shell_checks.sh
. "$repo/tests/support/shell_checks.sh"
require_wine
require_program /usr/bin/curl curl
require_program /usr/bin/htpasswd apache2-utils
export WINEPREFIX=$prefix
unset BOARDSIM_SCRIPT BOARDSIM_CONTROL BOARDSIM_LOG

service=QorvGuard
key="HKLM\\System\\CurrentControlSet\\Services\\$service"
work=$(mktemp -d)
installed=
cleanup() {
    if [ -n "$installed" ]; then "$wine_loader" "$qorvctl" service uninstall --guard </dev/null >/dev/null 2>&1 || true; fi
    rm -rf "$work"
}
trap cleanup EXIT

show_failure_context() {
    local f
    for f in history.log history-events.log board.log events.txt; do
        [ -f "$work/$f" ] && { echo "--- $f"; tail -n 20 "$work/$f"; }
    done
}
registered() { "$wine_loader" reg query "$key" </dev/null >/dev/null 2>&1 && echo yes || echo no; }
state() { "$wine_loader" sc query "$service" </dev/null 2>/dev/null | sed -n 's/.*STATE *: *[0-9]* *\([A-Z_]*\).*/\1/p'; }
wait_for() { # wait_for WHAT SECONDS COMMAND...
    local what=$1 seconds=$2
    shift 2
    for _ in $(seq $((seconds * 10))); do "$@" && return 0; sleep 0.1; done
    fail "no $what within $seconds s"
}
board_has() { [ -f "$work/board.log" ] && tr -d '\r' <"$work/board.log" | grep -qx "$1"; }
history_has() { [ -f "$work/history.log" ] && grep -q "\"entry\":\"$1\"" "$work/history.log"; }
last_call() { tr -d '\r' <"$work/board.log" | tail -n 1; }
arm="SetWDT Pack.ID=0 Pack.Value1=3 Pack.Value2=0"
reload="SetWDT Pack.ID=1 Pack.Value1=3 Pack.Value2=0"
disarm="SetWDT Pack.ID=0 Pack.Value1=0 Pack.Value2=0"

[ "$(registered)" = no ] || fail "a service $service is registered in $prefix already"

cat >"$work/guard.json" <<EOF
{
  "watchdog": {"count": 3, "unit": "seconds", "reload_every": "300ms"},
  "checks": {"board": {"interval": "200ms", "grace": "1s"}},
  "history": {"path": "$(windows_path "$work/history.log" | sed 's/\\/\\\\/g')"}
}
EOF
printf '{"watchdog": {"count": 3, "reload_every": "3s"}, "history": {"path": "h"}}' >"$work/bad.json"

# ---- a refused configuration ---------------------------------------------------------
qorvctl service install --guard "$(windows_path "$work/bad.json")"
check "exit status of install with a refused plan" 2 "$rc"
check "what it says" yes "$(grep -q "reload_every 3s is not below the watchdog's count of 3 seconds" "$work/err" && echo yes || echo no)"
check "service registered after a refused configuration" no "$(registered)"

# ---- install, start, armed, stop, disarmed, uninstall --------------------------------
run_service() { # run_service INSTALL-ARGS...
    : >"$work/board.log"
    rm -f "$work/history.log"
    qorvctl service install --guard "$(windows_path "$work/guard.json")" --test-events "$(windows_path "$work/events.txt")" \
        --test-env "BOARDSIM_LOG=$(windows_path "$work/board.log")" "$@"
    check "exit status of install $*" 0 "$rc"
    installed=yes
    check "service registered" yes "$(registered)"
    "$wine_loader" sc start "$service" </dev/null >/dev/null 2>&1 || fail "sc start $service failed"
    wait_for "running service" 30 eval '[ "$(state)" = RUNNING ]'
    wait_for "arm record in the history" 30 history_has arm
    wait_for "the watchdog armed on the board" 10 board_has "$arm"
    wait_for "a reload on the board" 10 board_has "$reload"
}
stop_service() {
    "$wine_loader" sc stop "$service" </dev/null >/dev/null 2>&1 || fail "sc stop $service failed"
    wait_for "stopped service" 30 eval '[ "$(state)" = STOPPED ]'
    check "the board's last call: disarmed" "$disarm" "$(last_call)"
    check "the history's last record" stop "$(tail -n 1 "$work/history.log" | sed 's/.*"entry":"\([a-z_]*\)".*/\1/')"
    check "the stop reported" yes "$(grep -q '^information 108 The Qorv guard stopped' "$work/events.txt" && echo yes || echo no)"
    qorvctl service uninstall --guard
    check "exit status of uninstall --guard" 0 "$rc"
    installed=
    check "service registered after uninstall" no "$(registered)"
}

run_service
check "the arm reported" yes "$(grep -q '^information 101 The Qorv guard armed the watchdog' "$work/events.txt" && echo yes || echo no)"
stop_service

# ---- together with the exporter ------------------------------------------------------
port=$(free_port)
run_service --listen "127.0.0.1:$port"
for _ in $(seq 100); do curl -sf -o "$work/metrics.txt" "http://127.0.0.1:$port/metrics" && break; sleep 0.2; done
check "qorv_up from the service" 1 "$(sed -n 's/^qorv_up //p' "$work/metrics.txt")"
check "the guard's board check from the service" 0 "$(sed -n 's/^qorv_guard_check_state{check="board"} //p' "$work/metrics.txt")"
check "the watchdog armed, from the service" 1 "$(sed -n 's/^qorv_guard_watchdog_armed //p' "$work/metrics.txt")"
stop_service

# ---- the exporter beside the guard asks for the password of its web configuration -----
printf 'basic_auth_users:\n  prom: %s\n' "$(htpasswd -nbBC 4 prom 'guard-scrape-secret' | cut -d: -f2-)" >"$work/web.yml"
qorvctl service install --guard "$(windows_path "$work/guard.json")" --web.config.file "$(windows_path "$work/web.yml")"
check "exit status of install with a web configuration but no --listen" 2 "$rc"
check "service registered after it" no "$(registered)"
run_service --listen "127.0.0.1:$port" --web.config.file "$(windows_path "$work/web.yml")"
code=
for _ in $(seq 100); do
    code=$(curl -s -o /dev/null -w '%{http_code}' "http://127.0.0.1:$port/metrics" || true)
    [ "$code" = 401 ] && break
    sleep 0.2
done
check "a scrape without the password" 401 "$code"
curl -sf -u 'prom:guard-scrape-secret' -o "$work/metrics.txt" "http://127.0.0.1:$port/metrics" || fail "the scrape with the password was refused"
check "qorv_up with the password" 1 "$(sed -n 's/^qorv_up //p' "$work/metrics.txt")"
stop_service
check "the password in no output" no "$(grep -rq 'guard-scrape-secret' "$work"/out "$work"/err "$work"/events.txt && echo yes || echo no)"

[ "$failures" = 0 ] || fail "$failures checks failed"
echo "PASS: the guard's service"
