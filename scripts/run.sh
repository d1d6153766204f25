#!/usr/bin/env bash
# Installs what is missing, builds, and starts the program on the simulated
# board, in a Wine prefix where the board answers for WMI.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=scripts/common.sh
. "$here/common.sh"

"$here/install-deps.sh"
"$here/build.sh"

export WINEPREFIX=$build_dir/wineprefix-board
"$here/board-prefix.sh" "$WINEPREFIX" "$build_dir/bin/boardsim.dll"

# The board probe connects locally, then to the board's remote machine.
"$wine_loader" "$build_dir/bin/boardprobe.exe"
"$wine_loader" "$build_dir/bin/boardprobe.exe" 192.168.1.10 operator board-demo
