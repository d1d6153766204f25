#!/usr/bin/env bash
# The Wine launcher's restart rule, with a stand-in program (standin.cpp)
# that counts its starts:
#
#   silent-once  nothing printed, status 3, then a good start: started again,
#                the restart said on stderr and counted; the launcher ends 0
#   silent       nothing printed at either start: started twice, no more;
#                the launcher ends with the program's status
#   stdout       printed a line, then status 3: started once, status kept
#   stderr       printed on stderr only, then status 3: started once
#
# usage: launcher_test.sh WINE_RUN STANDIN_EXE WORK_DIR
set -euo pipefail
launcher=${1:?wine-run.sh}
standin=${2:?launcher_standin.exe}
work=${3:?work dir}

fail() {
    printf 'FAIL: %s\n' "$*" >&2
    exit 1
}
winpath() { printf 'Z:%s' "$1" | tr / '\\'; }

rm -rf "$work"
mkdir -p "$work"
# The restarts of this test go to a log of its own, not the test run's.
export QORV_WINE_RESTARTS=$work/restarts.log

# mode  starts  launcher status  restarts logged
cases='
silent-once 2 0 1
silent      2 3 1
stdout      1 3 0
stderr      1 3 0
'
while read -r mode want_starts want_rc want_logged; do
    [ -n "$mode" ] || continue
    count=$work/$mode.count
    : >"$QORV_WINE_RESTARTS"
    rc=0
    bash "$launcher" "$standin" "$(winpath "$count")" "$mode" >"$work/$mode.out" 2>"$work/$mode.err" || rc=$?
    starts=$(cat "$count" 2>/dev/null | tr -d '\r') || starts=0
    [ "$starts" = "$want_starts" ] || fail "$mode: started $starts time(s), not $want_starts"
    [ "$rc" = "$want_rc" ] || fail "$mode: the launcher ended with $rc, not $want_rc"
    logged=$(grep -c . "$QORV_WINE_RESTARTS" || true)
    [ "$logged" = "$want_logged" ] || fail "$mode: $logged restart(s) logged, not $want_logged"
    said=$(grep -c 'printed nothing and ended with status 3.*starting it once more' "$work/$mode.err" || true)
    [ "$said" = "$want_logged" ] || fail "$mode: the restart said $said time(s) on stderr: $(cat "$work/$mode.err")"
    if [ "$want_logged" = 1 ]; then
        grep -q "status 3 .*launcher_standin.*$mode\$" "$QORV_WINE_RESTARTS" ||
            fail "$mode: the restart log does not name the program and its status: $(cat "$QORV_WINE_RESTARTS")"
    fi
    # What the program printed reaches the launcher's caller (Windows line ends).
    case $mode in
    silent-once) tr -d '\r' <"$work/$mode.out" | grep -qx 'started again' || fail "$mode: the second start's output is missing" ;;
    stdout) tr -d '\r' <"$work/$mode.out" | grep -qx 'failing after output' || fail "$mode: its output is missing" ;;
    stderr) tr -d '\r' <"$work/$mode.err" | grep -qx 'failing after output' || fail "$mode: its output is missing" ;;
    esac
    echo "$mode: started $starts time(s), status $rc, $logged restart(s) logged"
done <<<"$cases"
echo PASS
