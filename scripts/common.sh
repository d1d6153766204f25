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
