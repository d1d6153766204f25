#!/usr/bin/env bash
# Installs what is missing, builds, and starts the console on the simulated
# board, in a Wine prefix where the board answers for WMI.
#
# With a display ($DISPLAY set) the console opens there and this command ends
# when it is closed. Without one the console runs on a virtual display of its
# own; the command logs in locally as an operator would (a click on "Local
# Management"), saves screenshots of the login panel and of the first page,
# prints their paths, and closes the console again.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=scripts/common.sh
. "$here/common.sh"

"$here/install-deps.sh"
"$here/build.sh"

export WINEPREFIX=$build_dir/wineprefix-board
"$here/board-prefix.sh" "$WINEPREFIX" "$build_dir/bin/boardsim.dll"
console=$build_dir/bin/VellQorv.exe

if [ -n "${DISPLAY:-}" ]; then
    exec "$wine_loader" "$console"
fi

xvfb_pid= console_pid=
cleanup() {
    if [ -n "$console_pid" ]; then kill "$console_pid" 2>/dev/null || true; fi
    WINEPREFIX=$WINEPREFIX wineserver -k >/dev/null 2>&1 || true
    if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
}
trap cleanup EXIT

start_xvfb 60 89 1024x768x24

shots=$build_dir/screenshots
mkdir -p "$shots"
"$wine_loader" "$console" >/dev/null 2>&1 &
console_pid=$!

# The window is centred on the 1024x768 screen: its top-left is (228, 134).
wait_for_window() {
    for _ in $(seq 100); do
        if xdotool search --name "^Qorv V1.30$" >/dev/null 2>&1; then return 0; fi
        sleep 0.2
    done
    return 1
}
wait_for_window || { log "the console did not open a window"; exit 1; }
sleep 2
import -window root "$shots/login.png"
# "Local Management" spans (40, 120) to (249, 334) inside the window.
xdotool mousemove 370 360 sleep 0.3 click 1
sleep 3
import -window root "$shots/first-page.png"
log "screenshots: $shots/login.png $shots/first-page.png"
