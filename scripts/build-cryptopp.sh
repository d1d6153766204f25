#!/usr/bin/env bash
# Cross-builds Crypto++ for Windows x64 from Debian's source package into the
# machine-wide cache. Skipped when the cache already holds the library.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=scripts/common.sh
. "$here/common.sh"

if [ -f "$cryptopp_prefix/lib/libcryptopp.a" ] && [ -f "$cryptopp_prefix/include/cryptopp/aes.h" ]; then
    exit 0
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fetch_deb_source libcrypto++ "$work"

log "cross-building Crypto++ (a few minutes)"
jobs=$(nproc)
(
    cd "$work/src"
    export CXX=x86_64-w64-mingw32-g++-posix AR=x86_64-w64-mingw32-ar RANLIB=x86_64-w64-mingw32-ranlib
    export CXXFLAGS="-DNDEBUG -O2 -DCRYPTOPP_DISABLE_ASM"
    make -s -f GNUmakefile-cross -j"$jobs" static >/dev/null
    mkdir -p "$cryptopp_prefix/lib" "$cryptopp_prefix/include/cryptopp"
    cp libcryptopp.a "$cryptopp_prefix/lib/"
    cp ./*.h "$cryptopp_prefix/include/cryptopp/"
)
log "Crypto++ installed in $cryptopp_prefix"
