#!/usr/bin/env bash
# The console left running on a simulated board that changes and breaks:
# builds tools/bench's soak program in the build tree and runs it under Wine
# on a display of its own for MINUTES (default 10), printing its figures
# every minute and its verdict at the end; exits with the program's status.
#
#   scripts/soak.sh [MINUTES]
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=scripts/common.sh
. "$here/common.sh"

minutes=${1:-10}
case $minutes in
'' | *[!0-9]* | 0) log "usage: $0 [MINUTES]"; exit 2 ;;
esac
require_wine
[ -f "$build_dir/CMakeCache.txt" ] || "$here/build.sh"
cmake --build "$build_dir" -j"$(nproc)" --target soak >/dev/null
prefix=$build_dir/wineprefix
"$here/prefix.sh" "$prefix" >/dev/null

xvfb_pid=
cleanup() {
    # Only what this script started. (wineserver -k fails when no server ran.)
    WINEPREFIX=$prefix "$wine_server" -k >/dev/null 2>&1 || true
    if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
}
trap cleanup EXIT
start_xvfb 140 190 1280x1024x24
export WINEPREFIX=$prefix
log "soak: $minutes minutes"
"$wine_loader" "$build_dir/bin/soak.exe" -minutes "$minutes" </dev/null
