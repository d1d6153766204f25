# Shared settings of the project's scripts (sourced, not run).
repo_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${QORV_BUILD_DIR:-$repo_root/build}
# Crypto++ is cross-built once per machine, outside the work tree.
cache_dir=${QORV_CACHE_DIR:-/var/cache/qorv}
cryptopp_prefix=$cache_dir/cryptopp-mingw64
# OpenSSL's and yaml-cpp's static libraries, cross-built the same way.
openssl_prefix=$cache_dir/openssl-mingw64
yamlcpp_prefix=$cache_dir/yaml-cpp-mingw64
# cpp-httplib's single header, taken from Debian's source package (the binary
# package ships a header split from a library built for Linux).
httplib_prefix=$cache_dir/httplib
# Wine's programs, by their own paths: Debian's wine64 package installs them
# there and puts neither on PATH (only the "wine" package adds the short names).
wine_loader=/usr/lib/wine/wine64
wine_server=/usr/lib/wine/wineserver64
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}

log() { printf '[qorv] %s\n' "$*" >&2; }

# enable_deb_src PACKAGE: makes Debian's source packages available to
# apt-get source, unless PACKAGE's source can already be found.
enable_deb_src() {
    apt-get source --print-uris -qq "$1" >/dev/null 2>&1 && return 0
    log "enabling Debian source packages"
    cat > /etc/apt/sources.list.d/qorv-deb-src.sources <<SRC
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
    apt-get update -qq
}

# fetch_deb_source PACKAGE WORK: Debian's source package PACKAGE, fetched into
# the directory WORK and unpacked in WORK/src.
fetch_deb_source() {
    local dsc
    enable_deb_src "$1"
    chmod 755 "$2" # apt fetches as its own user
    log "fetching the sources of $1"
    (cd "$2" && apt-get source --download-only -qq "$1" >/dev/null)
    dsc=$(ls "$2"/*.dsc | head -n 1)
    (cd "$2" && dpkg-source --no-check -x "$dsc" src >/dev/null)
}

# require_program PATH PACKAGE: stops the script, naming the program and the
# Debian package that provides it, when PATH is not an executable file.
require_program() {
    [ -x "$1" ] && return 0
    log "missing program $1; it comes with Debian's package $2 (scripts/install-deps.sh installs it)"
    exit 127
}

# start_persistent_wine_server PREFIX: a wineserver for PREFIX that stays
# until it is killed. One that already runs (status 2) serves as well. The
# server outlives us, so it gets none of our standard handles: a pipe it held
# open would keep whoever reads our output (CTest) waiting.
start_persistent_wine_server() {
    local rc=0
    WINEPREFIX=$1 "$wine_server" -p </dev/null >/dev/null 2>&1 || rc=$?
    case $rc in
    0) ;;
    2) log "a wineserver of $1 already runs; using it" ;;
    *) log "$wine_server -p failed for $1 with status $rc"; return "$rc" ;;
    esac
}

require_wine() {
    require_program "$wine_loader" wine64
    require_program "$wine_server" wine64
}

# wait_for_wine_server: waits until the current prefix's wineserver has ended,
# so that it has written the prefix's registry out. A server kept running on
# purpose (wineserver -p, as scripts/test.sh starts them) never ends on its
# own; it already serves the keys, so after 60 s the wait gives up quietly.
# Any other failure of the server program is an error.
wait_for_wine_server() {
    local rc=0
    timeout 60 "$wine_server" -w || rc=$?
    case $rc in
    0) ;;
    124) log "the wineserver of ${WINEPREFIX:-the default prefix} keeps running (persistent server); not waiting longer" ;;
    *) log "$wine_server -w failed with status $rc"; return "$rc" ;;
    esac
}

# Starts Xvfb on the first free display number from $1 to $2 with screen
# geometry $3 (e.g. 1280x1024x24); sets xvfb_pid and exports DISPLAY.
start_xvfb() {
    local n
    xvfb_pid=
    for n in $(seq "$1" "$2"); do
        if [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; then continue; fi
        # A server of another /tmp (a CI run in a root of its own, on the same
        # network) shows only by its abstract socket, which clients try first.
        if grep -q "@/tmp/.X11-unix/X$n\$" /proc/net/unix 2>/dev/null; then continue; fi
        Xvfb ":$n" -screen 0 "$3" -nolisten tcp -br >/dev/null 2>&1 &
        xvfb_pid=$!
        for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; kill -0 "$xvfb_pid" 2>/dev/null || break; sleep 0.1; done
        # Another run may have taken the same number a moment earlier: its
        # server holds the lock and ours has ended, so try the next number.
        if ! kill -0 "$xvfb_pid" 2>/dev/null; then xvfb_pid=; continue; fi
        export DISPLAY=":$n"
        return 0
    done
    log "no free display number from $1 to $2 for Xvfb"
    return 1
}

# The wineservers of prefix $1: a wineserver works in a directory named after
# its prefix's device and inode.
prefix_wine_servers() {
    local name p cwd
    name=$(printf 'server-%x-%x' $(stat -c '%d %i' "$1"))
    for p in $(pgrep -x 'wineserver(64)?' || true); do
        cwd=$(readlink "/proc/$p/cwd" 2>/dev/null || true)
        [ "${cwd##*/}" = "$name" ] && echo "$p"
    done
    return 0
}

# start_wine_server_in_netns NETNS: starts the wineserver of $WINEPREFIX inside
# network namespace NETNS, where every socket of the prefix's programs then
# lives, and checks that it runs there; a server of the prefix left running
# by an earlier run (outside) is ended first. Sets netns_link to the
# namespace's link ("net:[inode]") for later checks of other processes.
start_wine_server_in_netns() {
    local ns=$1 servers p
    netns_link=
    if [ -n "$(prefix_wine_servers "$WINEPREFIX")" ]; then
        # (wineserver -k fails when the server ended meanwhile.)
        "$wine_server" -k >/dev/null 2>&1 || true
        for _ in $(seq 50); do [ -z "$(prefix_wine_servers "$WINEPREFIX")" ] && break; sleep 0.1; done
        if [ -n "$(prefix_wine_servers "$WINEPREFIX")" ]; then
            log "a wineserver of $WINEPREFIX keeps running outside $ns"
            return 1
        fi
    fi
    # The server outlives the caller: none of its standard handles go with it.
    ip netns exec "$ns" "$wine_server" -p </dev/null >/dev/null 2>&1
    for _ in $(seq 100); do [ -n "$(prefix_wine_servers "$WINEPREFIX")" ] && break; sleep 0.1; done
    servers=$(prefix_wine_servers "$WINEPREFIX")
    if [ -z "$servers" ]; then
        log "the wineserver of $WINEPREFIX did not start"
        return 1
    fi
    netns_link="net:[$(stat -L -c %i "/run/netns/$ns")]"
    for p in $servers; do
        if [ "$(readlink "/proc/$p/ns/net")" != "$netns_link" ]; then
            log "wineserver $p runs in $(readlink "/proc/$p/ns/net"), not in $ns ($netns_link)"
            return 1
        fi
    done
    log "wineserver $servers runs in $ns"
}
