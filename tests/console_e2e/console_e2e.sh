#!/usr/bin/env bash
# The real console, driven as an operator drives it: pointer clicks and key
# presses through xdotool, on the simulated board, in a Wine prefix where the
# board answers for WMI. Each run copies VellQorv.exe into a fresh folder of
# its own, because the console writes Set.ini and its logs beside itself.
#
#   console_e2e.sh local|remote|alarm EXE BOARDSIM_DLL BOARD_PREFIX WORK_DIR REPO_ROOT
#
# local:  login panel, "Local Management", the page bar, the SETUP page,
#         "Auto Setting" and "Save" (Set.ini), the close button.
# remote: "Remote Management", the typed address, user name and password,
#         "Login", the page bar with POWER, "Save" on the SETUP page (the
#         enciphered password), the close button; the password is never
#         written in clear beside the program.
# alarm:  a local login on a board whose CPU temperature rises above its high
#         limit some seconds later: the Temperature page's first row in its
#         normal colour, its Alert box checked (the row still in that colour),
#         the row drawn red once the poll reads the high temperature, and the
#         red alarm line on the Event List page.
#
# Clicks go where the console draws its controls; screenshots of the window
# are compared with the skin images composed as the console composes them
# (the layered window shows over Xvfb's black root). The pictures stay in
# WORK_DIR/shots for a person to look at.
set -euo pipefail

mode=${1:?local|remote|alarm}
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
# without one, the simulated board's own.
start_console() {
    rm -rf "$run"
    mkdir -p "$run"
    cp "$exe" "$run/VellQorv.exe"
    local board=(-u BOARDSIM_SCRIPT)
    if [ -n "${1:-}" ]; then
        cp "$1" "$run/board.txt"
        # The console reads it by a Windows path: drive Z: is the Unix root.
        [ "$(readlink "$prefix/dosdevices/z:")" = / ] || fail "drive Z: of $prefix is not the Unix root"
        board=("BOARDSIM_SCRIPT=Z:${run//\//\\}\\board.txt")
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

# --- the runs ----------------------------------------------------------------
run_local() {
    start_console
    local_login
    first_page() { bar_shows "$(shot 2-first-page)" 0 "${offered[@]}"; }
    wait_for 10 "the page bar shows the local pages with TEMP selected" first_page

    open_setup 3-setup "${offered[@]}"
    step "Auto Setting"
    click $((save_x + check_w / 2)) $((auto_y + check_h / 2))
    sleep 1
    press_save
    saved() { [ "$(ini_value "$run/Set.ini" SETUP Value)" = 1 ]; }
    wait_for 10 "Set.ini gets Value=1 (Auto Setting, local)" saved
    shot 4-setup-saved >/dev/null
    # A local save leaves the stored remote record alone.
    [ -z "$(ini_value "$run/Set.ini" SETUP ConnectInfo1)" ] || fail "a local save wrote ConnectInfo1"

    close_console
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

case $mode in
local) run_local ;;
remote) run_remote ;;
alarm) run_alarm ;;
*) fail "unknown run '$mode'" ;;
esac
step "passed; pictures in $shots"
