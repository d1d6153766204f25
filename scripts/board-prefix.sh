#!/usr/bin/env bash
# Creates a Wine prefix in which the simulated board answers for WMI: its DLL
# is registered as the in-process server of the WMI locator, so unchanged
# programs find a board there. Usage: board-prefix.sh PREFIX BOARDSIM_DLL
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=scripts/common.sh
. "$here/common.sh"

prefix=${1:?usage: board-prefix.sh PREFIX BOARDSIM_DLL}
dll=${2:?usage: board-prefix.sh PREFIX BOARDSIM_DLL}
require_wine
"$here/prefix.sh" "$prefix"

export WINEPREFIX=$prefix
windows_path=$("$wine_loader" winepath -w "$dll" 2>/dev/null)
key='HKLM\Software\Classes\CLSID\{4590F811-1D3A-11D0-891F-00AA004B2E24}\InprocServer32'
"$wine_loader" reg add "$key" /ve /d "$windows_path" /f >/dev/null 2>&1
"$wine_loader" reg add "$key" /v ThreadingModel /d Both /f >/dev/null 2>&1
wait_for_wine_server
