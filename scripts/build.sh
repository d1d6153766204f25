#!/usr/bin/env bash
# Configures and builds everything into the build tree, with the installer
# and the release archive; the compiler's output is shown only when something
# fails.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=scripts/common.sh
. "$here/common.sh"

mkdir -p "$build_dir"
logfile=$build_dir/build.log
if ! {
    if [ ! -f "$build_dir/CMakeCache.txt" ]; then
        cmake -S "$repo_root" -B "$build_dir" \
            -DCMAKE_TOOLCHAIN_FILE="$repo_root/cmake/toolchain-mingw64.cmake" \
            -DCRYPTOPP_ROOT="$cryptopp_prefix"
    fi
    cmake --build "$build_dir" -j"$(nproc)"
    # The installer and the release archive, from the installed layout.
    cmake --build "$build_dir" --target msi package
} >"$logfile" 2>&1; then
    grep -E -B2 -A8 'error|Error' "$logfile" | head -n 80 >&2 || tail -n 40 "$logfile" >&2
    log "build failed; the whole output is in $logfile"
    exit 1
fi
