#!/usr/bin/env bash
# A deeper check: everything built by a second compiler, Debian's clang for
# x86_64-w64-mingw32 with lld (cmake/toolchain-clang-mingw64.cmake), a warning
# in the product's code stopping the build, then the test command's tests run
# in that tree under Wine.
#
#     scripts/clang-check.sh [BUILD_DIR] [ctest arguments...]
#
# BUILD_DIR defaults to build-clang/ beside build/; the arguments from the
# first that starts with "-" go to ctest. Ends non-zero on a failed build, a
# warning in the product's code or a failed test; CTest's summary comes last
# but for the count of Wine restarts and the times taken.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=scripts/common.sh
. "$here/common.sh"

clang_dir=$repo_root/build-clang
if [ $# -gt 0 ] && [[ $1 != -* ]]; then clang_dir=$1; shift; fi
mkdir -p "$clang_dir"
clang_dir=$(cd "$clang_dir" && pwd)
toolchain=$repo_root/cmake/toolchain-clang-mingw64.cmake

"$here/install-deps.sh"
require_program /usr/lib/llvm-14/bin/clang++ clang-14
require_program /usr/lib/llvm-14/bin/ld.lld lld-14
require_program /usr/lib/llvm-14/bin/llvm-ar llvm-14
require_wine

# A tree configured for another compiler keeps it: CMake ignores a new toolchain.
if [ -f "$clang_dir/CMakeCache.txt" ] && ! grep -q '^CMAKE_TOOLCHAIN_FILE:.*/toolchain-clang-mingw64\.cmake$' "$clang_dir/CMakeCache.txt"; then
    log "$clang_dir was configured for another compiler; name an empty or a clang build folder"
    exit 2
fi

# The product's folders, where a warning is an error (cmake/Warnings.cmake).
product='(common|rules|wmiaccess|sdk|driverlib|console|tools/boardprobe|tools/qorvctl)'

start=$SECONDS
log "configuring and building with clang in $clang_dir"
cmake -S "$repo_root" -B "$clang_dir" \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCRYPTOPP_ROOT="$cryptopp_prefix" \
    -DQORV_WARNINGS_AS_ERRORS=ON >"$clang_dir/configure.log" 2>&1 ||
    { tail -n 40 "$clang_dir/configure.log" >&2; log "configuring failed; the whole output is in $clang_dir/configure.log"; exit 1; }
QORV_BUILD_DIR=$clang_dir "$here/build.sh"
build_seconds=$((SECONDS - start))

# Warnings of what this run compiled, each once. Those in the product's code
# fail the check (a product file with one does not build at all; this also
# catches one in a product header that only a test or the simulator includes).
warnings=$(grep -E '(^|: )warning: ' "$clang_dir/build.log" | sort -u || true)
product_warnings=$(grep -E "^$repo_root/$product/" <<<"$warnings" || true)
other_warnings=$(grep -v -E "^$repo_root/$product/" <<<"$warnings" || true)
if [ -n "$other_warnings" ]; then
    log "warnings outside the product's code (kept as warnings):"
    printf '%s\n' "$other_warnings" >&2
fi
if [ -n "$product_warnings" ]; then
    log "warnings in the product's code:"
    printf '%s\n' "$product_warnings" >&2
    exit 1
fi

start=$SECONDS
set +e
QORV_BUILD_DIR=$clang_dir "$here/run-tests.sh" "$@"
rc=$?
set -e
log "clang build: ${build_seconds} s; its tests: $((SECONDS - start)) s"
exit $rc
