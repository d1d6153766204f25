#!/usr/bin/env bash
# The real console, driven as an operator drives it: pointer clicks and key
# presses through xdotool, on the simulated board, in a Wine prefix where the
# board answers for WMI. Each run copies VellQorv.exe into a fresh folder of
# its own, because the console writes Set.ini and its logs beside itself.
#
#   console_e2e.sh local|remote|alarm|control EXE BOARDSIM_DLL BOARD_PREFIX WORK_DIR REPO_ROOT
#
# local:  login panel, "Local Management", the page bar, the SETUP page,
#         "RecordInfo", "Auto Setting" and "Save" (Set.ini), a reading log
#         line per 5-second round of steady readings, the close button.
# remote: "Remote Management", the typed address, user name and password,
#         "Login", the page bar with POWER, "Save" on the SETUP page (the
#         enciphered password), the close button; the password is never
#         written in clear beside the program.
# alarm:  a local login on a board whose CPU temperature rises above its high
#         limit some seconds later: the Temperature page's first row in its
#         normal colour, its Alert box checked (the row still in that colour),
#         the row drawn red once the poll reads the high temperature, and the
#         red alarm line on the Event List page.
# control: a local login; on the DIO page a click on an output pin's box (the
#         board's record of calls gets the exact write, the pin's lamp lights);
#         on the Watchdog page a typed count and "Start" (the board's record
#         gets the arm call, the button reads "Stop", the status "WDT is
#         Running"), and the watchdog's start line on the Event List page.
#
# Clicks go where the console draws its controls; screenshots of the window
# are compared with the skin images composed as the console composes them
# (the layered window shows over Xvfb's black root). The pictures stay in
# WORK_DIR/shots for a person to look at.
set -euo pipefail

mode=${1:?local|remote|alarm|control}
exe=${2:?VellQorv.exe}
boardsim=${3:?boardsim.dll}
prefix=${4:?board prefix}
work=${5:?work dir}
repo=${6:?repo root}
# shellcheck source=scripts/common.sh
. "$repo/scripts/common.sh"

skin=$repo/console/res/skin
shots=$work/shots
run=$work/$mode
tmp=$work/tmp-$mode
wine_log=$work/$mode-wine.log
title='^Qorv V1.30$'

# The board's remote machine (sim/boardsim/default_board.txt).
remote_host=192.168.1.10
remote_user=operator
remote_password=board-demo

step() { printf -- '-- %3ds %s\n' "$SECONDS" "$*"; }
fail() {
    printf 'FAIL: %s\n' "$*" >&2
    # A message box of the console often says why.
    if [ -n "${console_pid:-}" ] && [ -n "${DISPLAY:-}" ]; then
        local w
        for w in $(xdotool search --all --onlyvisible --pid "$console_pid" --name '.' 2>/dev/null); do
            printf '  console window: "%s"\n' "$(xdotool getwindowname "$w" 2>/dev/null)" >&2
        done
    fi
    exit 1
}

xvfb_pid='' console_pid=''
stop_pid() {
    local pid=$1
    kill "$pid" 2>/dev/null || return 0
    for _ in $(seq 50); do
        kill -0 "$pid" 2>/dev/null || return 0
        sleep 0.1
    done
    kill -9 "$pid" 2>/dev/null || true
}
cleanup() {
    if [ -n "$console_pid" ]; then stop_pid "$console_pid"; fi
    if [ -n "$xvfb_pid" ]; then stop_pid "$xvfb_pid"; fi
    rm -rf "$tmp"
}
trap cleanup EXIT

[ -f "$exe" ] || fail "no console at $exe"
# The screenshots are compared with the skin images of this source tree.
stale=$(find "$skin" -name '*.png' -newer "$exe" | head -n 3)
[ -z "$stale" ] || fail "$exe is older than skin images ($(echo $stale)); build it again"
command -v xdotool >/dev/null || fail "xdotool is not installed"
command -v compare >/dev/null || fail "imagemagick is not installed"
mkdir -p "$shots" "$tmp"
rm -f "$shots/$mode"-*.png

# --- display -----------------------------------------------------------------
if [ -z "${DISPLAY:-}" ]; then
    start_xvfb 180 199 1280x1024x24 || fail "no display given and none could be started"
fi

# --- prefix ------------------------------------------------------------------
export WINEPREFIX=$prefix
if [ ! -f "$prefix/.qorv-ready" ]; then
    step "creating the board prefix $prefix"
    "$repo/scripts/board-prefix.sh" "$prefix" "$boardsim" </dev/null >/dev/null 2>&1 ||
        fail "could not create the board prefix $prefix"
fi
locator='HKLM\Software\Classes\CLSID\{4590F811-1D3A-11D0-891F-00AA004B2E24}\InprocServer32'
# Into a file, not a pipe: a wineserver this starts would hold a pipe open.
"$wine_loader" reg query "$locator" /ve </dev/null >"$tmp/locator.txt" 2>/dev/null || true
grep -qi 'boardsim\.dll' "$tmp/locator.txt" ||
    fail "the simulated board is not the WMI locator's server in $prefix"

# --- pictures ----------------------------------------------------------------
win_x=0 win_y=0 win_w=0 win_h=0

# shot NAME: the console window as the screen shows it, saved as shots/<mode>-NAME.png.
shot() {
    local out=$shots/$mode-$1.png
    import -window root "$tmp/root.png"
    convert "$tmp/root.png" -crop "${win_w}x${win_h}+${win_x}+${win_y}" +repage "$out"
    printf '%s\n' "$out"
}

# distance PICTURE X Y W H BACKGROUND LAYER...: how far the region (X,Y,W,H)
# of PICTURE is from skin image BACKGROUND with each LAYER ("IMAGE+X+Y": skin
# image IMAGE drawn at (X,Y)) drawn over it in turn, both composed over black
# (normalised RMSE, 0 = equal).
distance() {
    local pic=$1 region="${4}x${5}+${2}+${3}" bg=$6 layer layers=()
    shift 6
    for layer in "$@"; do layers+=("$skin/${layer%%+*}.png" -geometry "+${layer#*+}" -composite); done
    convert "$skin/$bg.png" "${layers[@]}" -crop "$region" +repage -background black -flatten "$tmp/expected.png"
    convert "$pic" -crop "$region" +repage -background black -flatten "$tmp/actual.png"
    # compare's status says only whether the pictures differ.
    { compare -metric RMSE "$tmp/actual.png" "$tmp/expected.png" null: 2>&1 || true; } | sed -n 's/.*(\(.*\)).*/\1/p'
}
close_to() { awk -v d="$1" 'BEGIN { exit !(d != "" && d < 0.03) }'; }

# changed_pixels A B X Y W H: pixels of the region that differ between two pictures.
changed_pixels() {
    local region="${5}x${6}+${3}+${4}"
    convert "$1" -crop "$region" +repage "$tmp/a.png"
    convert "$2" -crop "$region" +repage "$tmp/b.png"
    { compare -metric AE -fuzz 10% "$tmp/a.png" "$tmp/b.png" null: 2>&1 || true; } | sed 's/ .*//'
}

size_of() { identify -format '%w %h\n' "$skin/$1.png"; }

# --- the page bar, laid out as the console lays it out --------------------------
# Page index: button images (normal, hover) and caption.
page_normal=(143 145 147 149 151 153 155 157 199 204)
page_hover=(144 146 148 150 152 154 156 158 200 205)
page_name=(TEMP FAN Voltage WDT DIO "Smart Fan" Event SETUP POWER CPU)
declare -A slot_left=()
layout_bar() { # offered page indexes, any order
    local edge=540 i right
    slot_left=()
    for i in 9 8 7 6 5 4 3 2 1 0; do
        [[ " $* " == *" $i "* ]] || continue
        right=$((edge - 1 - i % 2))
        slot_left[$i]=$((right - 49))
        edge=${slot_left[$i]}
    done
}

# bar_shows PICTURE SELECTED PAGES...: every offered page's button sits in its
# slot (the upper part, above the caption, compared with its images) and only
# SELECTED has the hover look.
bar_shows() {
    local pic=$1 selected=$2 i left dn dh
    shift 2
    for i in "$@"; do
        left=${slot_left[$i]}
        if [ "$i" = "$selected" ]; then
            dh=$(distance "$pic" "$left" 49 49 22 129 "${page_hover[$i]}+$left+49")
            close_to "$dh" && continue
            dn=$(distance "$pic" "$left" 49 49 22 129 "${page_normal[$i]}+$left+49")
            why="${page_name[$i]} at x $left is not its selected button (hover look $dh, normal $dn)"
            return 1
        fi
        # The pointer may rest on a button that is not the selected one.
        dn=$(distance "$pic" "$left" 49 49 22 129 "${page_normal[$i]}+$left+49")
        close_to "$dn" && continue
        dh=$(distance "$pic" "$left" 49 49 22 129 "${page_hover[$i]}+$left+49")
        close_to "$dh" && continue
        why="${page_name[$i]} at x $left is not its button (normal $dn, hover $dh)"
        return 1
    done
}

# wait_for SECONDS DESCRIPTION COMMAND...: retry COMMAND once a second. A
# check may leave the reason of its last failure in `why`.
why=''
wait_for() {
    local seconds=$1 what=$2
    shift 2
    local deadline=$((SECONDS + seconds))
    why=''
    until "$@"; do
        kill -0 "$console_pid" 2>/dev/null || fail "the console ended while waiting for: $what"
        [ "$SECONDS" -lt "$deadline" ] || fail "$what (waited $seconds s)${why:+: $why}"
        sleep 1
    done
}

# --- the operator's hands ----------------------------------------------------
# click X Y: a left click at window point (X,Y), as a person makes it.
click() {
    xdotool mousemove "$((win_x + $1))" "$((win_y + $2))" sleep 0.3
    # Another program's window over the console would take the click.
    local under
    under=$(xdotool getmouselocation --shell | sed -n 's/^WINDOW=//p')
    xdotool search --pid "$console_pid" 2>/dev/null | grep -qx "$under" ||
        fail "at window point ($1,$2) the pointer is over window $under, not the console's"
    xdotool mousedown 1 sleep 0.1 mouseup 1
}
# type_into X Y TEXT: click into the field at (X,Y) and type, the pointer kept
# on the field (without a window manager the keys go to the window under it).
type_into() {
    click "$1" "$2"
    sleep 0.5
    xdotool type --delay 60 "$3"
    sleep 0.3
}

# --- the console -------------------------------------------------------------
# start_console [BOARD_SCRIPT]: the console in a fresh folder of its own. With
# a board script, a copy of it in that folder is the board the console finds;
# without one, the simulated board's own. With `log_calls` 1, the board
# appends every call it receives to `board_log` in that folder.
log_calls=0 board_log=$run/board.log
start_console() {
    rm -rf "$run"
    mkdir -p "$run"
    cp "$exe" "$run/VellQorv.exe"
    local board=(-u BOARDSIM_SCRIPT -u BOARDSIM_LOG)
    # The board reads its files by Windows paths: drive Z: is the Unix root.
    if [ -n "${1:-}" ] || [ "$log_calls" = 1 ]; then
        [ "$(readlink "$prefix/dosdevices/z:")" = / ] || fail "drive Z: of $prefix is not the Unix root"
    fi
    if [ -n "${1:-}" ]; then
        cp "$1" "$run/board.txt"
        board+=("BOARDSIM_SCRIPT=Z:${run//\//\\}\\board.txt")
    fi
    if [ "$log_calls" = 1 ]; then
        board+=("BOARDSIM_LOG=Z:${run//\//\\}\\board.log")
    fi
    xdotool mousemove 0 0
    step "starting $run/VellQorv.exe"
    env "${board[@]}" "$wine_loader" "$run/VellQorv.exe" </dev/null >"$wine_log" 2>&1 &
    console_pid=$!
    # Wine may replace the X window once the window turns layered, so a
    # window found a moment ago can be gone: look again until one answers.
    local wid='' geometry=''
    for _ in $(seq 600); do
        wid=$(xdotool search --all --onlyvisible --pid "$console_pid" --name "$title" 2>/dev/null | tail -n1) || true
        if [ -n "$wid" ]; then geometry=$(xdotool getwindowgeometry --shell "$wid" 2>/dev/null) || geometry=''; fi
        [[ $geometry == *WIDTH=* ]] && break
        kill -0 "$console_pid" 2>/dev/null || fail "the console ended before it opened its window"
        sleep 0.1
    done
    [[ $geometry == *WIDTH=* ]] || fail "no window titled 'Qorv V1.30' within 60 s"
    local X Y WIDTH HEIGHT WINDOW SCREEN
    eval "$geometry"
    win_x=$X win_y=$Y win_w=$WIDTH win_h=$HEIGHT
    read -r bg_w bg_h < <(size_of 129)
    [ "$win_w" = "$bg_w" ] && [ "$win_h" = "$bg_h" ] ||
        fail "window is ${win_w}x${win_h}, the background ${bg_w}x${bg_h}"
    step "window $wid at ($win_x,$win_y) ${win_w}x${win_h}"
}

# The panel's first state is drawn: its background with the "Local Management"
# and "Remote Management" pictures (upper parts, above their captions).
panel_drawn() {
    local pic dl dr
    pic=$(shot 1-panel)
    dl=$(distance "$pic" 40 120 209 150 130 131+40+120)
    dr=$(distance "$pic" 320 120 209 150 130 132+320+120)
    why="distances $dl and $dr"
    close_to "$dl" && close_to "$dr"
}

close_console() {
    local w h
    read -r w h < <(size_of 135)
    step "close button"
    click $((510 + w / 2)) $((5 + h / 2))
    for _ in $(seq 300); do
        if ! kill -0 "$console_pid" 2>/dev/null; then
            wait "$console_pid" 2>/dev/null || true
            console_pid=''
            return 0
        fi
        sleep 0.1
    done
    fail "the console still runs 30 s after its close button was clicked"
}

# The pages keep their own "Value" keys in sections of their own (TEMP, FAN),
# which a save may write before SETUP.
ini_value() { # FILE SECTION KEY: the value of KEY in [SECTION], without the line end
    [ -f "$1" ] || return 0
    tr -d '\r' <"$1" | awk -v section="[$2]" -v key="$3=" '
        /^\[/ { inside = ($0 == section); next }
        inside && index($0, key) == 1 { print substr($0, length(key) + 1); exit }'
}

login_logged() { [ -f "$run/Login.log" ] && tr -d '\r' <"$run/Login.log" | grep -q "$1"; }

# Positions on the SETUP page: page coordinates plus the page origin (14, 86).
read -r beep_w _ < <(size_of 186)
read -r save_w save_h < <(size_of 192)
read -r check_w check_h < <(size_of 162)
save_x=$((14 + 60 + beep_w + 40)) save_y=$((86 + 97))
auto_y=$((save_y + 2 * save_h + 40))

# open_setup SHOT PAGES...: opens SETUP (offered PAGES laid out) and checks
# that its button is the selected one and its page icon shows.
open_setup() {
    local name=$1 setup_center=$((slot_left[7] + 24))
    shift
    step "SETUP page button at x $setup_center"
    click "$setup_center" 67
    setup_shows() {
        local pic d
        pic=$(shot "$name")
        bar_shows "$pic" 7 "$@" || return 1
        # The SETUP page draws its icon, then the page base draws it again.
        d=$(distance "$pic" 42 115 33 33 129 196+42+115 196+42+115)
        why="the SETUP page icon is $d away"
        close_to "$d"
    }
    wait_for 10 "the SETUP page opens and its button is the selected one" setup_shows "$@"
}

press_save() {
    step "Save"
    click $((save_x + save_w / 2)) $((save_y + save_h / 2))
}

# local_login: "Local Management" on the drawn panel, until the login line is
# logged; lays the page bar out for the pages a local login offers (`offered`)
# and keeps in `login_clicked_ms` the time just before the click, in ms.
offered=() login_clicked_ms=0
local_login() {
    local w h
    wait_for 20 "the login panel is drawn" panel_drawn

    read -r w h < <(size_of 131)
    step "Local Management"
    login_clicked_ms=$(date +%s%3N)
    click $((40 + w / 2)) $((120 + h / 2))
    # The local user name is empty: "User %s Login" reads "User  Login".
    wait_for 30 "Login.log gets the local login line" login_logged '=User  Login$'

    offered=(0 1 3 4 5 6 7)
    if grep -q '^vendor_id[[:space:]]*: GenuineIntel' /proc/cpuinfo; then offered+=(9); fi
    layout_bar "${offered[@]}"
}

# log_entries SECTION: for each line of [SECTION] in the reading logs, oldest
# file first, "<readings text>|<second of the day of its stamp>".
log_entries() {
    local file
    find "$run" -maxdepth 1 -name 'Log_*.log' -printf '%T@ %p\n' | sort -n | cut -d' ' -f2- |
        while IFS= read -r file; do
            tr -d '\r' <"$file" | awk -v section="[$1]" '
                /^\[/ { inside = ($0 == section); next }
                inside {
                    i = length($0); while (i > 0 && substr($0, i, 1) != "=") i--
                    key = substr($0, 1, i - 1)
                    split(substr($0, i + 1), t, /[: ]/)
                    print key "|" (t[1] * 3600 + t[2] * 60 + t[3])
                }'
        done
}

# --- the runs ----------------------------------------------------------------
run_local() {
    # The default board without its fans (no FAN page), its last temperature
    # sensor steadily above its high limit: the Temperature page alone writes
    # the hour's file, every round the same readings text, ending in "**".
    { tr -d '\r' <"$repo/sim/boardsim/default_board.txt" | grep -v '^object 1 '; echo "value 0x12 80"; } \
        >"$tmp/board.txt"
    start_console "$tmp/board.txt"
    local_login
    local page with_fans=("${offered[@]}")
    offered=()
    for page in "${with_fans[@]}"; do [ "$page" = 1 ] || offered+=("$page"); done
    layout_bar "${offered[@]}"
    first_page() { bar_shows "$(shot 2-first-page)" 0 "${offered[@]}"; }
    wait_for 10 "the page bar shows the local pages with TEMP selected" first_page

    open_setup 3-setup "${offered[@]}"
    # "RecordInfo" sits 200 px left of "Auto Setting": from its click on, the
    # Temperature and FAN pages log every round.
    step "RecordInfo"
    click $((save_x - 200 + check_w / 2)) $((auto_y + check_h / 2))
    step "Auto Setting"
    click $((save_x + check_w / 2)) $((auto_y + check_h / 2))
    sleep 1
    press_save
    saved() { [ "$(ini_value "$run/Set.ini" SETUP Value)" = 5 ]; }
    wait_for 10 "Set.ini gets Value=5 (Auto Setting and RecordInfo, local)" saved
    shot 4-setup-saved >/dev/null
    # A local save leaves the stored remote record alone.
    [ -z "$(ini_value "$run/Set.ini" SETUP ConnectInfo1)" ] || fail "a local save wrote ConnectInfo1"

    # Three rounds of the page's real 5-second poll, three lines. Wine's
    # profile writer, through which the logs once went, worked on a copy of a
    # file last written more than 2 s before and turned them into one line,
    # rewritten every round.
    local rounds=3
    rounds_logged() {
        local lines
        lines=$(log_entries TEMP | wc -l)
        why="[TEMP] has $lines lines: $(log_entries TEMP | tr '\n' ' ')"
        [ "$lines" -ge "$rounds" ]
    }
    wait_for $((rounds * 5 + 15)) "$rounds rounds of steady readings give $rounds [TEMP] lines" rounds_logged
    close_console

    # Every line the same readings, each with a stamp of its own round: 3 to 8
    # seconds after the line before it (a round lost would leave 10).
    local entry entries previous='' seconds gap
    mapfile -t entries < <(log_entries TEMP)
    for entry in "${entries[@]}"; do
        seconds=${entry##*|}
        [ "${entry%|*}" = "${entries[0]%|*}" ] || fail "[TEMP] lines with other readings: ${entries[*]}"
        if [ -n "$previous" ]; then
            gap=$(((seconds - previous + 86400) % 86400))
            [ "$gap" -ge 3 ] && [ "$gap" -le 8 ] || fail "[TEMP] lines $gap s apart, not one a round: ${entries[*]}"
        fi
        previous=$seconds
    done
    [ -z "$(log_entries FAN)" ] || fail "a [FAN] section on a board without fans"
    step "[TEMP]: ${#entries[@]} lines, one a round: ${entries[*]}"
}

run_remote() {
    start_console
    wait_for 20 "the login panel is drawn" panel_drawn

    read -r w h < <(size_of 132)
    step "Remote Management"
    click $((320 + w / 2)) $((120 + h / 2))
    # The form picture, and the back button on it (shown with the fields).
    form_drawn() {
        local df db
        empty=$(shot 2-remote-form)
        df=$(distance "$empty" 67 98 373 38 130 139+67+98)
        db=$(distance "$empty" 440 120 50 37 130 139+67+98 197+440+120)
        why="the form's top is $df away, the back button $db"
        close_to "$df" && close_to "$db"
    }
    wait_for 10 "the remote form is drawn" form_drawn
    cp "$empty" "$tmp/empty-form.png"

    # Field rectangles: IP address, user name, password.
    local fields=("197 179 282 37" "197 227 282 37" "197 268 282 37")
    local texts=("$remote_host" "$remote_user" "$remote_password")
    local names=("IP address" "user name" "password")
    local k x y fw fh
    for k in 0 1 2; do
        read -r x y fw fh <<<"${fields[$k]}"
        step "typing the ${names[$k]}"
        type_into $((x + fw / 2)) $((y + fh / 2)) "${texts[$k]}"
    done
    sleep 1
    typed=$(shot 3-typed)
    for k in 0 1 2; do
        read -r x y fw fh <<<"${fields[$k]}"
        # A caret alone changes a few dozen pixels; typed text hundreds.
        n=$(changed_pixels "$tmp/empty-form.png" "$typed" "$x" "$y" "$fw" "$fh")
        [ "${n%%.*}" -gt 150 ] 2>/dev/null || fail "the ${names[$k]} field shows no typed text ($n pixels changed)"
    done

    read -r w h < <(size_of 140)
    step "Login"
    click $((360 + w / 2)) $((326 + h / 2))
    wait_for 30 "Login.log gets the line of user $remote_user" login_logged "=User $remote_user Login\$"
    [ "$(ini_value "$run/Set.ini" SETUP ConnectInfo1)" = "$remote_host $remote_user" ] ||
        fail "ConnectInfo1 is '$(ini_value "$run/Set.ini" SETUP ConnectInfo1)', not '$remote_host $remote_user'"

    # POWER is offered only in remote logins, CPU only in local ones.
    local offered=(0 1 3 4 5 6 7 8)
    layout_bar "${offered[@]}"
    first_page() { bar_shows "$(shot 4-first-page)" 0 "${offered[@]}"; }
    wait_for 10 "the page bar shows the remote pages, POWER among them, with TEMP selected" first_page

    # Saving stores the connection with its password, enciphered.
    open_setup 5-setup "${offered[@]}"
    press_save
    stored() { [ -n "$(ini_value "$run/Set.ini" SETUP ConnectInfo2)" ]; }
    wait_for 10 "Set.ini gets ConnectInfo2 from Save" stored
    shot 6-setup-saved >/dev/null
    [ "$(ini_value "$run/Set.ini" SETUP Value)" = 2 ] || fail "Value is '$(ini_value "$run/Set.ini" SETUP Value)', not 2 (remote)"
    [[ "$(ini_value "$run/Set.ini" SETUP ConnectInfo2)" =~ ^[0-9a-f]{32}$ ]] ||
        fail "ConnectInfo2 '$(ini_value "$run/Set.ini" SETUP ConnectInfo2)' is not one enciphered block"

    close_console
    if grep -rl -F --exclude=VellQorv.exe -- "$remote_password" "$run"; then
        fail "the password is written in clear in the files above"
    fi
}

# colour_pixels PICTURE X Y W H red|blue: pixels of the region drawn in the
# Temperature page's alert red (0xFF0000) or its text colour (0x009FB9); the
# blended edges of the letters count as neither.
colour_pixels() {
    local test
    case $6 in
    red) test='r > 0.75 && g < 0.31 && b < 0.31' ;;
    blue) test='r < 0.25 && g > 0.44 && b > 0.56' ;;
    esac
    convert "$1" -crop "${4}x${5}+${2}+${3}" +repage -fx "($test) ? 1 : 0" -format '%[fx:round(mean*w*h)]' info:
}

# The Temperature page's row ROW on the window: its sensor name and reading
# (boxes X Y W H), and its Alert box (X Y).
name_box() { echo "100 $((188 + 52 * $1)) 105 20"; }
reading_box() { echo "210 $((188 + 52 * $1)) 105 20"; }
alert_at() { echo "486 $((187 + 51 * $1))"; }
# The right part of the Event List's first line (its time stamp), one line
# high: on the Temperature page the limit fields and Alert boxes are there,
# nothing red.
event_line_box='320 180 200 26'

# row_colours PICTURE ROW: sets name_red, reading_red, name_blue, reading_blue.
row_colours() {
    local x y w h
    read -r x y w h < <(name_box "$2")
    name_red=$(colour_pixels "$1" "$x" "$y" "$w" "$h" red)
    name_blue=$(colour_pixels "$1" "$x" "$y" "$w" "$h" blue)
    read -r x y w h < <(reading_box "$2")
    reading_red=$(colour_pixels "$1" "$x" "$y" "$w" "$h" red)
    reading_blue=$(colour_pixels "$1" "$x" "$y" "$w" "$h" blue)
}

run_alarm() {
    # The CPU temperature (row 0, high limit 90, limit check on) reads 95 from
    # 15 s after the board is loaded, which the local login does: time enough
    # to see the row with its Alert box checked before the rise.
    local rise_ms=15000
    { tr -d '\r' <"$repo/sim/boardsim/default_board.txt"; echo "at $rise_ms value 0x10 95"; } >"$tmp/board.txt"
    start_console "$tmp/board.txt"
    local_login

    # Row 0 in its normal colour, nothing red.
    first_page() {
        local pic
        pic=$(shot 2-first-page)
        bar_shows "$pic" 0 "${offered[@]}" || return 1
        row_colours "$pic" 0
        why="row 0: name $name_blue blue and $name_red red pixels, reading $reading_blue blue and $reading_red red"
        [ "$name_blue" -gt 30 ] && [ "$reading_blue" -gt 15 ] && [ "$name_red" = 0 ] && [ "$reading_red" = 0 ]
    }
    wait_for 10 "the Temperature page shows its first row in the text colour" first_page

    local x y
    read -r x y < <(alert_at 0)
    step "Alert box of row 0 at ($x,$y)"
    click $((x + check_w / 2)) $((y + check_h / 2))
    # Checked, with or without the pointer's look (163, 190).
    alert_checked() {
        local dc dh
        checked=$(shot 3-alert-checked)
        checked_ms=$(date +%s%3N)
        dc=$(distance "$checked" "$x" "$y" "$check_w" "$check_h" 129 "163+$x+$y")
        dh=$(distance "$checked" "$x" "$y" "$check_w" "$check_h" 129 "190+$x+$y")
        why="the box is $dc from the checked image, $dh from its pointer look"
        close_to "$dc" || close_to "$dh"
    }
    wait_for 10 "the Alert box of row 0 shows checked" alert_checked
    # A picture taken before the board's time of the rise (the board is
    # loaded after the login click) shows the reading within its limits: the
    # Alert box alone leaves the row in the text colour.
    local elapsed=$((checked_ms - login_clicked_ms))
    if [ "$elapsed" -lt $((rise_ms - 500)) ]; then
        row_colours "$checked" 0
        [ "$name_red" = 0 ] && [ "$reading_red" = 0 ] && [ "$name_blue" -gt 30 ] ||
            fail "row 0 is red ($name_red + $reading_red pixels) while its reading is within its limits"
        step "row 0 in the text colour with its Alert box checked, ${elapsed} ms after the login click"
    else
        step "the box was seen checked ${elapsed} ms after the login click, too late to see the row before the rise"
    fi

    # The first poll after the rise reads 95: name and reading turn red.
    row_red() {
        row_colours "$(shot 4-row-red)" 0
        why="name $name_red red pixels, reading $reading_red"
        [ "$name_red" -gt 150 ] && [ "$reading_red" -gt 40 ]
    }
    wait_for 30 "row 0 (CPU Temperature) is drawn red" row_red

    local event_center=$((slot_left[6] + 24))
    step "Event page button at x $event_center"
    click "$event_center" 67
    event_shown() {
        local pic n
        pic=$(shot 5-event-list)
        bar_shows "$pic" 6 "${offered[@]}" || return 1
        # shellcheck disable=SC2086 # the box is four numbers
        n=$(colour_pixels "$pic" $event_line_box red)
        why="$n red pixels where the first event line goes"
        [ "$n" -gt 150 ]
    }
    wait_for 10 "the Event List shows the temperature alarm in red" event_shown

    close_console
}

# --- the DIO and Watchdog pages ----------------------------------------------
# calls_logged PATTERN: how many lines of the board's record of calls match the
# extended regular expression PATTERN (whole lines).
calls_logged() {
    [ -f "$board_log" ] || { echo 0; return; }
    tr -d '\r' <"$board_log" | grep -Ecx -- "$1" || true
}

# open_page INDEX SHOT CHECK: the page button of page INDEX, then CHECK PICTURE
# on shots until the bar shows INDEX selected and CHECK agrees; the last
# picture stays in `page_pic`.
page_pic=''
open_page() {
    local index=$1 name=$2 check=$3 center=$((slot_left[$1] + 24))
    step "${page_name[$index]} page button at x $center"
    click "$center" 67
    page_shows() {
        page_pic=$(shot "$name")
        bar_shows "$page_pic" "$index" "${offered[@]}" || return 1
        "$check" "$page_pic"
    }
    wait_for 10 "the ${page_name[$index]} page opens and shows what it should" page_shows
}

# The first line of the Event List (x 40, y 180 on the window), one line high.
event_first_line='40 180 480 26'

run_control() {
    # The board's pins: 8 inputs at levels 0x05 and 8 outputs at 0x02 (output
    # pin 2 high). The firmware's pin words carry the counts in bits 25 to 31.
    local inputs=8 outputs=8 in_levels=0x05 out_levels=0x02
    {
        tr -d '\r' <"$repo/sim/boardsim/default_board.txt" | grep -v '^dio '
        echo "dio $inputs $outputs in=$in_levels out=$out_levels"
    } >"$tmp/board.txt"
    log_calls=1
    start_console "$tmp/board.txt"
    local_login

    # Nothing has happened yet: the Event List's first line is empty (the
    # board's readings are all within their limits).
    no_event_line() {
        local n
        # shellcheck disable=SC2086 # the box is four numbers
        n=$(colour_pixels "$1" $event_first_line red)
        why="$n red pixels on the Event List's first line"
        [ "$n" = 0 ]
    }
    open_page 6 2-event-list-empty no_event_line

    # The output row: pitch w = 482 / n, boxes W x H (image 179); box k at
    # page (((w - W) >> 1) + k*w + 30, 258), its lamp at window
    # (((w - W) >> 1) + k*w + 44, 380) over the row's panel (176 at (44,303)).
    local box_w box_h lamp_w lamp_h pitch
    read -r box_w box_h < <(size_of 179)
    read -r lamp_w lamp_h < <(size_of 177)
    pitch=$((482 / outputs))
    out_box_x() { echo $((14 + ((pitch - box_w) >> 1) + $1 * pitch + 30)); }
    out_box_y=$((86 + 258))
    out_lamp_x() { echo $((((pitch - box_w) >> 1) + $1 * pitch + 44)); }
    out_lamp_y=380
    # output_shows PICTURE K LAMP BOX: output pin K+1 has lamp image LAMP
    # (177 low, 178 high) and box image BOX (179 unchecked, 180 checked).
    output_shows() {
        local pic=$1 k=$2 lamp=$3 box=$4 lx bx dl db
        lx=$(out_lamp_x "$k")
        bx=$(out_box_x "$k")
        dl=$(distance "$pic" "$lx" "$out_lamp_y" "$lamp_w" "$lamp_h" 129 176+44+303 "$lamp+$lx+$out_lamp_y")
        db=$(distance "$pic" "$bx" "$out_box_y" "$box_w" "$box_h" 129 176+44+303 "$box+$bx+$out_box_y")
        why="output pin $((k + 1)): lamp $dl from image $lamp, box $db from image $box"
        close_to "$dl" && close_to "$db"
    }
    # Output pin 1 low, output pin 2 high, as the board has them.
    dio_first() { output_shows "$1" 0 177 179 && output_shows "$1" 1 178 180; }
    open_page 4 3-dio dio_first
    local writes
    writes=$(calls_logged 'SetDIO InData=[1-9][0-9]*')
    [ "$writes" = 0 ] || fail "the board got $writes output writes before any click"

    # Clicking output pin 1 (unchecked) sets its bit in PinState, that is bit
    # `inputs`; the write sends the outputs (PinState >> inputs) with bit 24.
    local in_word out_word pin_state new_state in_data
    in_word=$((in_levels | inputs << 25))
    out_word=$((out_levels | outputs << 25))
    pin_state=$((((out_word << inputs) | in_word) & 0xFFFFFFFF))
    new_state=$((pin_state | 1 << inputs))
    in_data=$(((new_state >> inputs) | 0x01000000))
    local bx
    bx=$(out_box_x 0)
    step "output pin 1 at ($bx,$out_box_y): expecting SetDIO InData=$in_data"
    click $((bx + box_w / 2)) $((out_box_y + box_h / 2))
    written() {
        writes=$(calls_logged 'SetDIO InData=[1-9][0-9]*')
        why="$writes writes"
        [ "$writes" -gt 0 ]
    }
    wait_for 10 "the board's record gets the output write" written
    sleep 1
    writes=$(calls_logged 'SetDIO InData=[1-9][0-9]*')
    [ "$(calls_logged "SetDIO InData=$in_data")" = 1 ] && [ "$writes" = 1 ] ||
        fail "the board got these writes, not the one SetDIO InData=$in_data: $(tr -d '\r' <"$board_log" | grep -E 'SetDIO InData=[1-9]' | tr '\n' ';')"
    # The next reading brings the pin's new level back: its lamp lights.
    pin1_high() {
        local pic
        pic=$(shot 4-dio-pin1-high)
        output_shows "$pic" 0 178 180 && output_shows "$pic" 1 178 180
    }
    wait_for 10 "output pin 1 shows its lamp lit and its box checked" pin1_high

    # The Watchdog page, stopped: its icon (168) where the page base draws it.
    wdt_icon() {
        local d
        d=$(distance "$1" 42 115 39 33 129 168+42+115)
        why="the Watchdog page icon is $d away"
        close_to "$d"
    }
    open_page 3 5-wdt wdt_icon

    # The count field at page (190,100), the button at page (350,130) with
    # its caption 102 below its top; the status text at window (364,186).
    local field_w field_h button_w button_h count=30
    read -r field_w field_h < <(size_of 169)
    read -r button_w button_h < <(size_of 171)
    local field_x=$((14 + 190)) field_y=$((86 + 100))
    local button_x=$((14 + 350)) button_y=$((86 + 130))
    # The caption's letters, inside the rounded frame the button image draws
    # around them; the status text "WDT is " and, right of it, the state.
    local caption_box="$((button_x + 40)) $((button_y + 104)) 100 24"
    local status_head_box="364 186 72 26" status_state_box="440 186 114 26"
    step "typing the count $count"
    type_into $((field_x + field_w / 2)) $((field_y + field_h / 2)) "$count"
    # The picture before the press, with the pointer already over the button,
    # so that only what the press changes differs.
    xdotool mousemove $((win_x + button_x + button_w / 2)) $((win_y + button_y + button_h / 2)) sleep 1
    local before
    before=$(shot 6-wdt-before-start)
    [ "$(calls_logged 'SetWDT .*ID=0 .*')" = 0 ] || fail "the board got an arm call before Start was pressed"

    step "Start"
    click $((button_x + button_w / 2)) $((button_y + button_h / 2))
    # Arm (ID 0) for the typed count in seconds ("By Second" is checked at start).
    local arm="SetWDT Pack.ID=0 Pack.Value1=$count Pack.Value2=0"
    armed() {
        why="$(calls_logged 'SetWDT .*ID=0 .*') arm calls"
        [ "$(calls_logged 'SetWDT .*ID=0 .*')" -gt 0 ]
    }
    wait_for 10 "the board's record gets the arm call" armed
    [ "$(calls_logged "$arm")" = 1 ] && [ "$(calls_logged 'SetWDT .*ID=0 .*')" = 1 ] ||
        fail "the board got these arm calls, not the one '$arm': $(tr -d '\r' <"$board_log" | grep -E 'SetWDT .*ID=0 ' | tr '\n' ';')"

    # caption_width PICTURE: how wide the caption's letters (drawn in the
    # button's caption colour, 0x23899F on the screen) are: about 55 pixels
    # for "Start" or "Stop", twice that for "Starting" or "Stopping".
    caption_width() {
        # shellcheck disable=SC2086 # the box is four numbers
        set -- "$1" $caption_box
        convert "$1" -crop "${4}x${5}+${2}+${3}" +repage -fuzz 8% -fill white -opaque '#23899F' \
            -fill black +opaque white -trim -format '%w' info: 2>/dev/null
    }
    local start_width
    start_width=$(caption_width "$before")
    [ "$start_width" -gt 30 ] && [ "$start_width" -lt 75 ] ||
        fail "the button's caption before the press is $start_width pixels wide, not one short word (\"Start\")"
    running_drawn() {
        local after nc nh ns width
        after=$(shot 7-wdt-running)
        # shellcheck disable=SC2086 # the boxes are four numbers
        nc=$(changed_pixels "$before" "$after" $caption_box)
        # shellcheck disable=SC2086
        nh=$(changed_pixels "$before" "$after" $status_head_box)
        # shellcheck disable=SC2086
        ns=$(changed_pixels "$before" "$after" $status_state_box)
        width=$(caption_width "$after")
        why="caption: $nc pixels changed, $width wide; status: $nh pixels of \"WDT is \" and $ns of the state changed"
        # Another short word ("Stop", not "Stopping"); "WDT is " stays, the
        # state after it changes (an error text would change the whole line).
        [ "${nc%%.*}" -gt 150 ] && [ "$width" -gt 30 ] && [ "$width" -lt 75 ] &&
            [ "${nh%%.*}" -lt 10 ] && [ "${ns%%.*}" -gt 150 ]
    }
    wait_for 10 "the button reads \"Stop\" and the status \"WDT is Running\"" running_drawn

    # The watchdog's start line, the only event, on the Event List's first line.
    event_line() {
        local n
        # shellcheck disable=SC2086 # the box is four numbers
        n=$(colour_pixels "$1" $event_first_line red)
        why="$n red pixels on the Event List's first line"
        [ "$n" -gt 150 ]
    }
    open_page 6 8-event-list-wdt event_line

    close_console
}

case $mode in
local) run_local ;;
remote) run_remote ;;
alarm) run_alarm ;;
control) run_control ;;
*) fail "unknown run '$mode'" ;;
esac
step "passed; pictures in $shots"
