#!/usr/bin/env bash
# Runs the tests of a built tree under Wine: prepares the tree's two Wine
# prefixes, a display of its own and persistent wineservers, then runs ctest
# there and stops what it started. The tree is $QORV_BUILD_DIR (default
# build/); extra arguments go to ctest. Its summary ends the output, followed
# only by the number of test programs that Wine failed to start and the
# launcher (cmake/wine-run.sh) started again, and which they were.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=scripts/common.sh
. "$here/common.sh"

require_wine
export QORV_BUILD_DIR=$build_dir
plain_prefix=$build_dir/wineprefix
board_prefix=$build_dir/wineprefix-board
"$here/prefix.sh" "$plain_prefix"
"$here/board-prefix.sh" "$board_prefix" "$build_dir/bin/boardsim.dll"

xvfb_pid=
cleanup() {
    # Only what this script started: our prefixes' wineservers and our Xvfb.
    # (wineserver -k fails when no server was running.)
    for p in "$plain_prefix" "$board_prefix"; do WINEPREFIX=$p "$wine_server" -k >/dev/null 2>&1 || true; done
    if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
}
trap cleanup EXIT

# A display of our own for the tests that open windows.
start_xvfb 90 140 1280x1024x24

# Persistent wineservers keep each Wine start short.
for p in "$plain_prefix" "$board_prefix"; do start_persistent_wine_server "$p"; done
export WINEPREFIX=$plain_prefix
# The launcher appends a line here for each program it had to start again.
restarts=$build_dir/wine-restarts.log
export QORV_WINE_RESTARTS=$restarts
: >"$restarts"
set +e
ctest --test-dir "$build_dir" --output-on-failure --timeout 600 "$@"
rc=$?
set -e
log "Wine restarts: $(grep -c . "$restarts" || true) (test programs that Wine failed to start and the launcher started again)"
sed 's/^/[qorv]   /' "$restarts" >&2
cleanup >/dev/null 2>&1
trap - EXIT
exit $rc
