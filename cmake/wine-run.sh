#!/usr/bin/env bash
# Runs a Windows program under Wine in the project's prefix (CTest's emulator).
# Wine's background processes (services, device hosts, the desktop) started by
# a program inherit its standard handles and outlive it; the program's output
# goes through files so that whoever reads our output sees its end when the
# program itself ends.
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=scripts/common.sh
. "$here/../scripts/common.sh"
require_wine
: "${WINEPREFIX:=$build_dir/wineprefix}"
export WINEPREFIX

out=$(mktemp) err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
"$wine_loader" "$@" >"$out" 2>"$err" </dev/null
rc=$?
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
