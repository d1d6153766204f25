#!/usr/bin/env bash
# Creates a Wine prefix for the project without prompts (usage: prefix.sh DIR).
# "Arial" is mapped to "Liberation Sans" so that GDI+ finds it.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=scripts/common.sh
. "$here/common.sh"

prefix=${1:?usage: prefix.sh DIR}
require_wine
marker=$prefix/.qorv-ready
[ -f "$marker" ] && exit 0

log "creating Wine prefix $prefix"
mkdir -p "$prefix"
export WINEPREFIX=$prefix
"$wine_loader" wineboot --init >/dev/null 2>&1
"$wine_loader" reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes' \
    /v Arial /t REG_SZ /d 'Liberation Sans' /f >/dev/null 2>&1
# A crashing test ends at once instead of waiting in the crash debugger.
# (reg fails when the value is already gone, which is all we want.)
"$wine_loader" reg delete 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' \
    /v Debugger /f >/dev/null 2>&1 || true
wait_for_wine_server
touch "$marker"
