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
require_wine
"$here/build.sh"

export WINEPREFIX=$build_dir/wineprefix-board
"$here/board-prefix.sh" "$WINEPREFIX" "$build_dir/bin/boardsim.dll"
console=$build_dir/bin/VellQorv.exe

if [ -n "${DISPLAY:-}" ]; then
    exec "$wine_loader" "$console"
fi

command -v xdotool >/dev/null || { log "missing program xdotool; it comes with Debian's package xdotool"; exit 127; }
command -v import >/dev/null || { log "missing program import; it comes with Debian's package imagemagick"; exit 127; }

xvfb_pid= console_pid=
console_log=$(mktemp)
cleanup() {
    if [ -n "$console_pid" ]; then kill "$console_pid" 2>/dev/null || true; fi
    # (wineserver -k fails when no server was running.)
    "$wine_server" -k >/dev/null 2>&1 || true
    if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
    rm -f "$console_log"
}
trap cleanup EXIT

start_xvfb 60 89 1024x768x24

shots=$build_dir/screenshots
mkdir -p "$shots"
# The console's output goes to a file, not a pipe: Wine's helper processes
# would hold a pipe open after the console ends.
"$wine_loader" "$console" </dev/null >"$console_log" 2>&1 &
console_pid=$!

console_output() {
    log "the console's output:"
    sed 's/^/    /' "$console_log" >&2
}

# A cold prefix on a loaded machine takes a while to start its services and
# desktop before the console's window appears: wait up to 3 minutes, as long
# as the console runs.
wait_for_window() {
    local deadline=$((SECONDS + 180))
    while [ "$SECONDS" -lt "$deadline" ]; do
        if xdotool search --name "^Qorv V1.30$" >/dev/null 2>&1; then return 0; fi
        if ! kill -0 "$console_pid" 2>/dev/null; then
            log "the console ended before it opened a window"
            return 1
        fi
        sleep 0.5
    done
    log "the console did not open a window within 180 s"
    return 1
}
wait_for_window || { console_output; exit 1; }
# The window is centred on the 1024x768 screen: its top-left is (228, 134).
# A layered window's first picture comes a moment after it is mapped.
sleep 2
import -window root "$shots/login.png"
# "Local Management" spans (40, 120) to (249, 334) inside the window.
xdotool mousemove 370 360 sleep 0.3 click 1
sleep 3
import -window root "$shots/first-page.png"
log "screenshots: $shots/login.png $shots/first-page.png"
