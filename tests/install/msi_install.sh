#!/usr/bin/env bash
# The installer as operators and SDK users meet it, under Wine, in a prefix
# of this test's own in which the simulated board answers for WMI:
#
#   features   each feature named alone (ADDLOCAL=Console, SDK, Tools): that
#              feature's files and no others, and with each the console, its
#              Start-menu shortcut and Software\Qorv InstallDir, which every
#              install has; msiexec /x then leaves nothing
#   install    msiexec /i /qn: Program Files\Qorv holds exactly the MSI's
#              files, the Start-menu shortcut points at the console, the
#              product is registered (uninstall entry, Software\Qorv)
#   console    the installed console opens its window on the simulated board
#              and a local login writes Login.log beside the program; with the
#              program's folder not writable (an operator without rights
#              there) it goes to %LOCALAPPDATA%\VellQorv; with neither
#              writable the console says so in a message box
#   sdk        the samples built with MinGW against the installed headers and
#              import libraries, run against the installed DLLs
#   upgrade    a newer MSI (built here from the same layout with a higher
#              version and one changed file) over it: one product listed,
#              its files in place, the operator's Set.ini and logs kept; the
#              older MSI is refused afterwards
#   uninstall  msiexec /x: no installed file, shortcut or registry entry
#              left; Set.ini and the logs stay
#
# The folders are made unwritable with the immutable attribute (chattr +i),
# which holds for root as well; where the file system refuses it, those two
# checks are skipped and say so.
#
# usage: msi_install.sh MSI STAGE BOARDSIM_DLL WORK_DIR REPO_ROOT
#   STAGE: the installed layout the MSI was made from (packaging/stage)
set -euo pipefail

msi=${1:?Qorv-<version>-x64.msi}
stage=${2:?staging folder of the MSI}
boardsim=${3:?boardsim.dll}
work=${4:?work dir}
repo=${5:?repo root}
# shellcheck source=scripts/common.sh
. "$repo/scripts/common.sh"
require_wine

prefix=$work/prefix
tmp=$work/tmp
shots=$work/shots
pf=$prefix/drive_c/Program\ Files/Qorv
pf_win='C:\Program Files\Qorv'
user_data=$prefix/drive_c/users/$(id -un)/AppData/Local/VellQorv
title='^Qorv V1.30$'
cc=x86_64-w64-mingw32-gcc-posix
cxx=x86_64-w64-mingw32-g++-posix

step() { printf -- '-- %3ds %s\n' "$SECONDS" "$*"; }
fail() {
    printf 'FAIL: %s\n' "$*" >&2
    exit 1
}
winpath() { printf 'Z:%s' "$1" | tr / '\\'; }

xvfb_pid='' console_pid='' server_started='' immutable=()
stop_console() {
    [ -n "$console_pid" ] || return 0
    kill "$console_pid" 2>/dev/null || true
    for _ in $(seq 50); do
        kill -0 "$console_pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -9 "$console_pid" 2>/dev/null || true
    console_pid=''
}
release_folders() {
    local d
    for d in "${immutable[@]}"; do chattr -i "$d" 2>/dev/null || true; done
    immutable=()
}
cleanup() {
    stop_console
    release_folders
    if [ -n "$server_started" ]; then WINEPREFIX=$prefix "$wine_server" -k >/dev/null 2>&1 || true; fi
    if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
}
trap cleanup EXIT

[ -f "$msi" ] || fail "no installer at $msi; build it with: cmake --build <build> --target msi"
[ -d "$stage/bin" ] || fail "no staging folder at $stage; build the target msi"
for tool in xdotool import convert identify "$cc" "$cxx" chattr; do
    command -v "$tool" >/dev/null || fail "$tool is not installed"
done
version=$(/usr/bin/msiinfo export "$msi" Property | tr -d '\r' | awk -F'\t' '$1 == "ProductVersion" {print $2}')
[ -n "$version" ] || fail "$msi names no ProductVersion"

# --- a fresh prefix of our own -------------------------------------------------
step "a fresh board prefix $prefix"
if [ -d "$prefix" ]; then
    # An earlier run that was stopped may have left its server and a locked folder.
    WINEPREFIX=$prefix "$wine_server" -k >/dev/null 2>&1 || true
    chattr -i "$pf/bin" "$user_data" 2>/dev/null || true
    rm -rf "$prefix"
fi
rm -rf "$tmp"
mkdir -p "$tmp" "$shots"
"$repo/scripts/board-prefix.sh" "$prefix" "$boardsim" </dev/null >"$tmp/prefix.log" 2>&1 ||
    { cat "$tmp/prefix.log" >&2; fail "could not create the prefix"; }
export WINEPREFIX=$prefix
start_persistent_wine_server "$prefix" </dev/null >/dev/null
server_started=1
if [ -z "${DISPLAY:-}" ]; then
    start_xvfb 200 219 1024x768x24 || fail "no display given and none could be started"
fi

# Wine's helper processes outlive a program: output goes to files, not pipes.
msiexec() {
    local rc=0
    "$wine_loader" msiexec "$@" /qn </dev/null >"$tmp/msiexec.out" 2>&1 || rc=$?
    return $rc
}
reg_query() {
    "$wine_loader" reg query "$@" </dev/null >"$tmp/reg.out" 2>/dev/null || true
    cat "$tmp/reg.out"
}
# The uninstall entries whose DisplayName is Qorv, one line each:
# "<key> <DisplayVersion> <Publisher>".
products() {
    reg_query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s | tr -d '\r' | awk '
        /^HKEY_/ { if (name == "Qorv") print key, ver, pub; key = $0; name = ver = pub = "" }
        $1 == "DisplayName" { name = $3 }
        $1 == "DisplayVersion" { ver = $3 }
        $1 == "Publisher" { pub = $3 }
        END { if (name == "Qorv") print key, ver, pub }'
}
product_value() { reg_query 'HKLM\Software\Qorv' /v "$1" | tr -d '\r' | awk -v n="$1" '$1 == n { sub(/^[\t ]*[^\t ]+[\t ]+REG_SZ[\t ]+/, ""); print }'; }
installed_files() { (cd "$pf" 2>/dev/null && find . -type f ! -name Set.ini ! -name '*.log' | sed 's|^\./||' | LC_ALL=C sort); }
staged_files() { (cd "$1" && find . -type f | sed 's|^\./||' | LC_ALL=C sort); }
shortcut() { find "$prefix/drive_c" -path '*/Start Menu/Programs/Qorv/VellQorv.lnk' 2>/dev/null | head -n 1; }

# check_installed STAGE VERSION: the product as the MSI made from STAGE leaves it.
check_installed() {
    local from=$1 want=$2 f list
    [ "$(installed_files)" = "$(staged_files "$from")" ] || {
        diff <(staged_files "$from") <(installed_files) >&2 || true
        fail "Program Files\\Qorv does not hold the MSI's files (< MSI, > installed)"
    }
    while read -r f; do
        cmp -s "$from/$f" "$pf/$f" || fail "$f is not the MSI's"
    done < <(staged_files "$from")
    local lnk
    lnk=$(shortcut)
    [ -n "$lnk" ] || fail "no Start-menu shortcut Qorv\\VellQorv.lnk"
    grep -qaF "$pf_win\\bin\\VellQorv.exe" "$lnk" || fail "the shortcut does not point at $pf_win\\bin\\VellQorv.exe"
    list=$(products)
    [ "$(echo "$list" | grep -c .)" = 1 ] || fail "not one Qorv product listed: ${list:-none}"
    [ "$(echo "$list" | awk '{print $2, $3}')" = "$want Qorv" ] || fail "the listed product is not Qorv $want by Qorv: $list"
    [ "$(product_value InstallDir)" = "$pf_win\\" ] || fail "Software\\Qorv InstallDir is '$(product_value InstallDir)'"
    [ "$(product_value Version)" = "$want" ] || fail "Software\\Qorv Version is '$(product_value Version)'"
}

# --- one feature at a time --------------------------------------------------------
# feature_files FEATURE: the files an install of FEATURE alone leaves, the
# console's among them.
feature_files() {
    case $1 in
    Console) echo bin/VellQorv.exe ;;
    SDK) staged_files "$stage" | grep -v -e '^bin/qorvctl\.exe$' -e '^share/qorv/alerts/' ;;
    Tools) staged_files "$stage" | grep -Fx -e bin/VellQorv.exe -e bin/QorvSDK.dll -e bin/qorvctl.exe \
        -e share/qorv/alerts/qorv-alerts.yml ;;
    esac
}
features=(Console SDK)
if [ -f "$stage/bin/qorvctl.exe" ] || [ -d "$stage/share/qorv/alerts" ]; then features+=(Tools); fi
for feature in "${features[@]}"; do
    step "msiexec /i ADDLOCAL=$feature"
    msiexec /i "$(winpath "$msi")" ADDLOCAL="$feature" ||
        fail "msiexec /i ADDLOCAL=$feature failed: $(cat "$tmp/msiexec.out")"
    [ "$(installed_files)" = "$(feature_files "$feature")" ] || {
        diff <(feature_files "$feature") <(installed_files) >&2 || true
        fail "ADDLOCAL=$feature did not install its files and the console's (< expected, > installed)"
    }
    lnk=$(shortcut)
    [ -n "$lnk" ] || fail "no Start-menu shortcut with ADDLOCAL=$feature"
    grep -qaF "$pf_win\\bin\\VellQorv.exe" "$lnk" || fail "with ADDLOCAL=$feature the shortcut does not point at the console"
    [ "$(product_value InstallDir)" = "$pf_win\\" ] ||
        fail "with ADDLOCAL=$feature Software\\Qorv InstallDir is '$(product_value InstallDir)'"
    msiexec /x "$(winpath "$msi")" || fail "msiexec /x failed: $(cat "$tmp/msiexec.out")"
    [ -z "$(installed_files)$(products)$(shortcut)$(product_value InstallDir)" ] ||
        fail "left after removing ADDLOCAL=$feature: $(installed_files) $(products) $(shortcut) $(product_value InstallDir)"
done
echo "each feature alone installs with the console, its shortcut and InstallDir: ${features[*]}"

# --- install ---------------------------------------------------------------------
step "msiexec /i $(basename "$msi")"
msiexec /i "$(winpath "$msi")" || fail "msiexec /i failed: $(cat "$tmp/msiexec.out")"
check_installed "$stage" "$version"
echo "installed: $(installed_files | wc -l) files, the shortcut, Qorv $version listed once"

# --- the installed console on the simulated board --------------------------------
start_console() {
    (cd "$tmp" && exec "$wine_loader" "$pf_win\\bin\\VellQorv.exe" </dev/null >"$tmp/console.out" 2>&1) &
    console_pid=$!
}
# wait_for_window NAME_REGEX: waits until the console shows a window of that
# name and sets win_x, win_y to its place. Wine may replace the X window once
# the window turns layered, so one found a moment ago can be gone: look again
# until one answers.
win_x=0 win_y=0 win_w=0 win_h=0
wait_for_window() {
    local id geometry X Y WIDTH HEIGHT WINDOW SCREEN deadline=$((SECONDS + 120))
    while [ "$SECONDS" -lt "$deadline" ]; do
        id=$(xdotool search --all --onlyvisible --pid "$console_pid" --name "$1" 2>/dev/null | tail -n 1) || true
        geometry=''
        if [ -n "$id" ]; then geometry=$(xdotool getwindowgeometry --shell "$id" 2>/dev/null) || geometry=''; fi
        if [[ $geometry == *WIDTH=* ]]; then
            eval "$geometry"
            win_x=$X win_y=$Y win_w=$WIDTH win_h=$HEIGHT
            return 0
        fi
        kill -0 "$console_pid" 2>/dev/null || return 1
        sleep 0.2
    done
    return 1
}
# login_locally LOG: clicks "Local Management", as an operator logs in, until
# the login line reaches LOG (the panel may take a moment to be drawn).
login_locally() {
    local deadline
    for _ in 1 2 3; do
        xdotool mousemove $((win_x + 142)) $((win_y + 226)) sleep 0.3 click 1
        deadline=$((SECONDS + 10))
        while [ "$SECONDS" -lt "$deadline" ]; do
            [ -s "$1" ] && return 0
            sleep 0.5
        done
    done
    return 1
}

step "the installed console, its folder writable"
start_console
wait_for_window "$title" || fail "the installed console showed no window"
sleep 2
import -window root "$tmp/screen.png"
# Drawn, not a blank frame: the login panel has hundreds of colours.
convert "$tmp/screen.png" -crop "${win_w}x${win_h}+${win_x}+${win_y}" +repage \
    "$shots/installed-console.png"
colours=$(identify -format '%k' "$shots/installed-console.png")
[ "$colours" -gt 100 ] || fail "the console's window shows $colours colours: not drawn"
login_locally "$pf/bin/Login.log" || fail "a local login wrote no Login.log beside the program"
[ ! -e "$user_data" ] || fail "the console made $user_data although its own folder is writable"
stop_console
echo "the console opened on the board and logged beside itself"

if chattr +i "$pf/bin" 2>/dev/null; then
    immutable+=("$pf/bin")
    cp "$pf/bin/Login.log" "$tmp/program-login.log"
    step "the installed console, its folder not writable"
    start_console
    wait_for_window "$title" || fail "the console showed no window with its folder not writable"
    sleep 1
    login_locally "$user_data/Login.log" || fail "with its folder not writable the console wrote no $user_data/Login.log"
    cmp -s "$pf/bin/Login.log" "$tmp/program-login.log" || fail "Login.log beside the program changed"
    stop_console
    echo "with Program Files not writable the log went to %LOCALAPPDATA%\\VellQorv"

    step "the installed console, no folder writable"
    if chattr +i "$user_data" 2>/dev/null; then
        immutable+=("$user_data")
        start_console
        wait_for_window '^Qorv$' || fail "with no folder writable the console showed no message box"
        sleep 1
        import -window root "$shots/nothing-writable.png"
        ! xdotool search --name "$title" >/dev/null 2>&1 || fail "the console opened before telling the operator"
        stop_console
        echo "with no folder writable the console said so first (picture: $shots/nothing-writable.png)"
    else
        echo "SKIPPED: $user_data cannot be made immutable here"
    fi
    release_folders
else
    echo "SKIPPED: $pf/bin cannot be made immutable here; the unwritable-folder checks did not run"
fi

# --- the SDK as its users build against it --------------------------------------
step "the samples built against the installed SDK"
export WINEPATH="$pf_win\\bin"
sample_output='Temperature sensors: 3'
"$cc" -I"$pf/include" "$pf/share/qorv/samples/listsensors/listsensors.c" -L"$pf/lib" -lQorvSDK \
    -o "$tmp/listsensors-mingw.exe" || fail "listsensors.c did not build with libQorvSDK.dll.a"
"$cc" -I"$pf/include" "$pf/share/qorv/samples/listsensors/listsensors.c" "$pf/lib/QorvSDK.lib" \
    -o "$tmp/listsensors-msvclib.exe" || fail "listsensors.c did not link with QorvSDK.lib"
"$cxx" -static -I"$pf/include" "$pf/share/qorv/samples/QorvSample/main.cpp" \
    "$pf/share/qorv/samples/QorvSample/qorv_sample.cpp" -L"$pf/lib" -lQorv \
    -o "$tmp/QorvSample.exe" || fail "the Qorv sample did not build with libQorv.dll.a"
for exe in listsensors-mingw listsensors-msvclib; do
    "$wine_loader" "$tmp/$exe.exe" </dev/null >"$tmp/$exe.out" 2>&1 || true
    if ! grep -q "^$sample_output" "$tmp/$exe.out" ||
        ! grep -q '0x10 CPU Temperature: 45 C (normal 5\.\.90)' "$tmp/$exe.out"; then
        fail "$exe.exe against the installed QorvSDK.dll printed: $(cat "$tmp/$exe.out")"
    fi
done
# No driver in this prefix: the library loads and says so.
"$wine_loader" "$tmp/QorvSample.exe" </dev/null >"$tmp/QorvSample.out" 2>&1 || true
grep -q 'QORV_Open failed (error 1011)' "$tmp/QorvSample.out" ||
    fail "QorvSample.exe against the installed Qorv.dll printed: $(cat "$tmp/QorvSample.out")"
unset WINEPATH
echo "listsensors (both import libraries) read the board; QorvSample ran on Qorv.dll"

# --- a newer version over it ---------------------------------------------------------
IFS=. read -r major minor patch <<<"$version"
next="$major.$minor.$((patch + 1))"
step "msiexec /i of Qorv $next over $version"
# The operator's settings, beside the program as the console keeps them.
printf '[SETUP]\r\nValue=1\r\n' >"$pf/bin/Set.ini"
cp "$pf/bin/Set.ini" "$tmp/Set.ini.before"
cp "$pf/bin/Login.log" "$tmp/Login.log.before"
# The newer layout: the same files (hard links) but for one sample source,
# replaced (not edited in place, which would change the first layout too).
next_stage=$work/stage-$next
rm -rf "$next_stage"
cp -al "$stage" "$next_stage"
changed=share/qorv/samples/listsensors/listsensors.c
rm "$next_stage/$changed"
{ cat "$stage/$changed"; printf '/* Qorv %s */\n' "$next"; } >"$next_stage/$changed"
next_msi=$work/Qorv-$next-x64.msi
bash "$repo/packaging/make-msi.sh" "$next_stage" "$next" "$next_msi" >"$tmp/make-msi.out" 2>&1 ||
    fail "the newer MSI could not be built: $(cat "$tmp/make-msi.out")"
msiexec /i "$(winpath "$next_msi")" || fail "msiexec /i of the newer MSI failed: $(cat "$tmp/msiexec.out")"
check_installed "$next_stage" "$next"
cmp -s "$pf/bin/Set.ini" "$tmp/Set.ini.before" || fail "the upgrade changed Set.ini"
cmp -s "$pf/bin/Login.log" "$tmp/Login.log.before" || fail "the upgrade changed Login.log"
echo "Qorv $next replaced $version: one product, the new files, Set.ini and the log kept"

step "the older MSI over the newer product"
if msiexec /i "$(winpath "$msi")"; then fail "the older MSI installed over the newer product"; fi
check_installed "$next_stage" "$next"
echo "the older MSI was refused; Qorv $next is unchanged"

# --- uninstall -------------------------------------------------------------------
step "msiexec /x"
msiexec /x "$(winpath "$next_msi")" || fail "msiexec /x failed: $(cat "$tmp/msiexec.out")"
left=$(installed_files)
[ -z "$left" ] || fail "files left after uninstalling: $left"
[ -z "$(shortcut)" ] || fail "the shortcut is left: $(shortcut)"
[ -z "$(products)" ] || fail "a Qorv product is still listed: $(products)"
key=$(reg_query 'HKLM\Software\Qorv')
! grep -qi '^HKEY_LOCAL_MACHINE\\Software\\Qorv' <<<"$key" || fail "Software\\Qorv is left"
cmp -s "$pf/bin/Set.ini" "$tmp/Set.ini.before" || fail "Set.ini did not stay"
cmp -s "$pf/bin/Login.log" "$tmp/Login.log.before" || fail "Login.log did not stay"
if [ -d "$user_data" ]; then [ -s "$user_data/Login.log" ] || fail "the operator's own Login.log did not stay"; fi
echo "uninstalled: no installed file left; Set.ini and the logs stay"
echo "PASS"
