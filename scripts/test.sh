#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test under Wine.
# CTest's summary is the last thing printed. Extra arguments go to ctest.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=scripts/common.sh
. "$here/common.sh"

"$here/install-deps.sh"
"$here/build.sh"

export WINEPREFIX=$build_dir/wineprefix
export QORV_BUILD_DIR=$build_dir
"$here/prefix.sh" "$WINEPREFIX"

xvfb_pid=
cleanup() {
    # Only what this script started: our prefix's wineserver and our Xvfb.
    WINEPREFIX=$build_dir/wineprefix wineserver -k >/dev/null 2>&1 || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
}
trap cleanup EXIT

# A display of our own for the tests that open windows.
for n in $(seq 90 140); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
    Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp -br >/dev/null 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
    export DISPLAY=":$n"
    break
done

# A persistent wineserver keeps each Wine start short.
wineserver -p
set +e
ctest --test-dir "$build_dir" --output-on-failure --timeout 600 "$@"
rc=$?
set -e
cleanup >/dev/null 2>&1
trap - EXIT
exit $rc
