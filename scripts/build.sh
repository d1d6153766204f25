#!/usr/bin/env bash
# Configures and builds everything into the build tree.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=scripts/common.sh
. "$here/common.sh"

if [ ! -f "$build_dir/CMakeCache.txt" ]; then
    cmake -S "$repo_root" -B "$build_dir" \
        -DCMAKE_TOOLCHAIN_FILE="$repo_root/cmake/toolchain-mingw64.cmake" \
        -DCRYPTOPP_ROOT="$cryptopp_prefix" >/dev/null
fi
cmake --build "$build_dir" -j"$(nproc)" -- --no-print-directory >/dev/null
