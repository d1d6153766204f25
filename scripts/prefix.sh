#!/usr/bin/env bash
# Creates a Wine prefix for the project without prompts (usage: prefix.sh DIR).
# "Arial" is mapped to "Liberation Sans" so that GDI+ finds it.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=scripts/common.sh
. "$here/common.sh"

prefix=${1:?usage: prefix.sh DIR}
marker=$prefix/.qorv-ready
[ -f "$marker" ] && exit 0

log "creating Wine prefix $prefix"
mkdir -p "$prefix"
export WINEPREFIX=$prefix
"$wine_loader" wineboot --init >/dev/null 2>&1
"$wine_loader" reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes' \
    /v Arial /t REG_SZ /d 'Liberation Sans' /f >/dev/null 2>&1
# A crashing test ends at once instead of waiting in the crash debugger.
"$wine_loader" reg delete 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' \
    /v Debugger /f >/dev/null 2>&1 || true
# Waits for the prefix's server to write the registry out; a server kept
# running on purpose (wineserver -p) never ends, and already serves the keys.
timeout 60 wineserver -w || true
touch "$marker"
