#!/usr/bin/env bash
# Runs a Windows program under Wine in the project's prefix (CTest's emulator).
# Wine's background processes (services, device hosts, the desktop) started by
# a program inherit its standard handles and outlive it; the program's output
# goes through files so that whoever reads our output sees its end when the
# program itself ends.
#
# A start that Wine itself fails is made once more. Debian's wine64 comes
# without Wine's preloader, so nothing holds Wine's fixed addresses while the
# kernel places the loader's heap at random within 1 GiB above it. About one
# start in 8000 the heap covers 0x7ffe0000, where Wine maps the shared user
# data, and Wine ends with status 1 within a few milliseconds, before the
# program runs ("err:virtual:virtual_alloc_first_teb wine: failed to map the
# shared user data: c0000018", on the error channel that WINEDEBUG=-all
# silences). Such a start prints nothing at all. A program that printed
# anything did start: it is never run again, so a crash or a failure inside it
# is never hidden. Each restart is said on stderr and appended to
# $QORV_WINE_RESTARTS (default: wine-restarts.log in the build tree), which
# the test command counts at its end.
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=scripts/common.sh
. "$here/../scripts/common.sh"
require_wine
: "${WINEPREFIX:=$build_dir/wineprefix}"
export WINEPREFIX
restarts=${QORV_WINE_RESTARTS:-$build_dir/wine-restarts.log}

out=$(mktemp) err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
"$wine_loader" "$@" >"$out" 2>"$err" </dev/null
rc=$?
if [ "$rc" -ne 0 ] && [ ! -s "$out" ] && [ ! -s "$err" ]; then
    log "$1 printed nothing and ended with status $rc, as when Wine fails to start a program; starting it once more"
    # Several launchers may end at once (ctest -j): one line each, whole.
    { flock 9 && printf '%s status %d %s\n' "$(date '+%F %T')" "$rc" "$*" >&9; } 9>>"$restarts" ||
        log "could not record the restart in $restarts"
    "$wine_loader" "$@" >"$out" 2>"$err" </dev/null
    rc=$?
fi
cat "$out"
cat "$err" >&2
# Under Wine a test program that crashes may still end with status 0. A
# GoogleTest run that started always ends with its "... ran." line; one that
# did not get there did not finish.
if [ "$rc" -eq 0 ] && grep -q '^\[==========\] Running ' "$out" && ! grep -q '^\[==========\] .* ran\.' "$out"; then
    log "the test program ended before its tests had run to the end (a crash?)"
    rc=1
fi
exit $rc
