#!/usr/bin/env bash
# qorvctl read --watch against the simulated board: a line per round with its
# time stamp; a value changed on the board shows in a later round; a server
# that goes away is reported once, read again when it returns; an interrupt
# (Ctrl+C: Wine hands SIGINT to the program's console handler) ends it with
# status 0 after its last round.
#
#   watch_interrupt.sh QORVCTL.EXE REPO_ROOT     (WINEPREFIX: the board prefix)
set -euo pipefail

qorvctl=${1:?qorvctl.exe}
repo_root=${2:?repo root}
# shellcheck source=scripts/common.sh
. "$repo_root/scripts/common.sh"
require_wine

work=$(mktemp -d)
pid=
cleanup() {
    set +e
    # Only the qorvctl this test started, by its process id.
    if [ -n "$pid" ]; then kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; fi
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    printf '[watch] FAIL: %s\n--- stdout\n%s\n--- stderr\n%s\n' "$1" "$(cat "$work/out")" "$(cat "$work/err")"
    exit 1
}

# Times count from the moment the program loads the board.
cat >"$work/board.txt" <<'BOARD'
object 0 0x10 "CPU Temperature" value=45 info=0,90,5,1,0,0,0
object 1 0x20 "CPU FAN" value=2400 info=0,6000,600,1,0,0,0
at 2500 value 0x10 95
at 4500 server down
at 7500 server up
BOARD
export BOARDSIM_SCRIPT="Z:$(printf '%s' "$work/board.txt" | tr / '\\')"
unset BOARDSIM_LOG

"$wine_loader" "$qorvctl" read --watch 1 </dev/null >"$work/out" 2>"$work/err" &
pid=$!

# wait_for WHAT SECONDS COMMAND...: until COMMAND succeeds.
wait_for() {
    local what=$1 seconds=$2
    shift 2
    for _ in $(seq $((seconds * 10))); do
        "$@" && return 0
        kill -0 "$pid" 2>/dev/null || fail "qorvctl ended while waiting for $what"
        sleep 0.1
    done
    fail "no $what within $seconds s"
}
stamp='[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}[+-][0-9]{2}:[0-9]{2}'
wait_for "round with 95" 60 grep -Eq "^$stamp  95\* +2400$" "$work/out"
wait_for "report of the lost server" 30 grep -q 'Server is OFF Line (code 17)' "$work/err"
wait_for "report of the server's return" 30 grep -q 'the board answers again' "$work/err"
rounds=$(wc -l <"$work/out")
more_rounds() { [ "$(wc -l <"$work/out")" -gt "$rounds" ]; }
wait_for "round after the return" 30 more_rounds

kill -INT "$pid"
status=0
for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$pid" 2>/dev/null && fail "qorvctl still runs 10 s after the interrupt"
wait "$pid" || status=$?
pid=
[ "$status" = 0 ] || fail "exit status $status after the interrupt, not 0"

head -n1 "$work/out" | grep -Eq '^TIME +CPU Temperature\(C\)  CPU FAN\(RPM\)$' || fail "header line"
# Every other line is one round: its stamp and the two readings.
grep -Evq "^$stamp  (45|95\*) +2400$" <(tail -n +2 "$work/out") && fail "a line that is not a round"
grep -Eq "^$stamp  45 +2400$" "$work/out" || fail "no round before the change"
[ "$(grep -c 'Server is OFF Line' "$work/err")" = 1 ] || fail "the lost server reported more than once"
[ "$(tail -n1 "$work/err")" = "qorvctl: stopped" ] || fail "stderr does not end with the stop"
printf '[watch] PASS: %s rounds, interrupted, status 0\n' "$(($(wc -l <"$work/out") - 1))"
