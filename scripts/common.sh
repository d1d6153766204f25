# Shared settings of the project's scripts (sourced, not run).
repo_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${QORV_BUILD_DIR:-$repo_root/build}
# Crypto++ is cross-built once per machine, outside the work tree.
cache_dir=${QORV_CACHE_DIR:-/var/cache/qorv}
cryptopp_prefix=$cache_dir/cryptopp-mingw64
wine_loader=/usr/lib/wine/wine64
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}

log() { printf '[qorv] %s\n' "$*" >&2; }

# Starts Xvfb on the first free display number from $1 to $2 with screen
# geometry $3 (e.g. 1280x1024x24); sets xvfb_pid and exports DISPLAY.
start_xvfb() {
    local n
    xvfb_pid=
    for n in $(seq "$1" "$2"); do
        if [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; then continue; fi
        Xvfb ":$n" -screen 0 "$3" -nolisten tcp -br >/dev/null 2>&1 &
        xvfb_pid=$!
        for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
        export DISPLAY=":$n"
        return 0
    done
    log "no free display number from $1 to $2 for Xvfb"
    return 1
}
