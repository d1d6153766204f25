#!/usr/bin/env bash
# A Wine prefix of a group of tests' own (the SDK's, the exporter's), with
# boardsim.dll registered as the in-process server of the WMI locator class,
# so that a program calling CoCreateInstance(CLSID_WbemLocator) gets the
# simulated board.
#
#   board_prefix.sh start PREFIX BOARDSIM_DLL REPO_ROOT   create, register, keep a wineserver
#   board_prefix.sh stop PREFIX                            stop that prefix's wineserver
set -euo pipefail

action=${1:?start|stop}
prefix=${2:?prefix dir}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=scripts/common.sh
. "$here/../../scripts/common.sh"
require_wine
export WINEPREFIX=$prefix

case $action in
start)
    dll=${3:?boardsim.dll}
    repo_root=${4:?repo root}
    "$repo_root/scripts/prefix.sh" "$prefix"
    # The server and the Wine processes it keeps must not hold CTest's output
    # pipes open, or the test never ends.
    start_persistent_wine_server "$prefix" </dev/null >/dev/null
    key='HKLM\Software\Classes\CLSID\{4590F811-1D3A-11D0-891F-00AA004B2E24}\InprocServer32'
    windows_path="Z:$(printf '%s' "$dll" | tr / '\\')"
    query=$(mktemp)
    trap 'rm -f "$query"' EXIT
    "$wine_loader" reg add "$key" /ve /t REG_SZ /d "$windows_path" /f </dev/null >/dev/null 2>&1
    "$wine_loader" reg add "$key" /v ThreadingModel /t REG_SZ /d Both /f </dev/null >/dev/null 2>&1
    "$wine_loader" reg query "$key" /ve </dev/null >"$query" 2>/dev/null || true
    grep -qF "$windows_path" "$query" || { echo "boardsim.dll is not registered in $prefix"; exit 1; }
    echo "boardsim.dll serves the WMI locator in $prefix"
    ;;
stop)
    # (wineserver -k fails when no server was running.)
    "$wine_server" -k >/dev/null 2>&1 || true
    ;;
*)
    echo "usage: board_prefix.sh start|stop PREFIX ..." >&2
    exit 2
    ;;
esac
