#!/usr/bin/env bash
# Cross-builds OpenSSL's libraries (libssl, libcrypto) for Windows x64 from
# Debian's source package into the machine-wide cache, beside Crypto++. Only
# the static libraries are built: no programs, tests or manuals. Skipped when
# the cache already holds them. (OpenSSL 3.0 has no no-docs or no-apps option;
# the build_libs target builds neither.)
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=scripts/common.sh
. "$here/common.sh"

if [ -f "$openssl_prefix/lib/libssl.a" ] && [ -f "$openssl_prefix/lib/libcrypto.a" ] &&
    [ -f "$openssl_prefix/include/openssl/ssl.h" ]; then
    exit 0
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fetch_deb_source openssl "$work"

log "cross-building OpenSSL's libraries (a few minutes)"
start=$(date +%s)
(
    cd "$work/src"
    ./Configure mingw64 --cross-compile-prefix=x86_64-w64-mingw32- \
        no-shared no-tests no-module no-legacy no-engine \
        --prefix="$openssl_prefix" --libdir=lib >/dev/null
    make -s -j"$(nproc)" build_libs >/dev/null 2>&1
    mkdir -p "$openssl_prefix/lib" "$openssl_prefix/include"
    cp libssl.a libcrypto.a "$openssl_prefix/lib/"
    cp -r include/openssl "$openssl_prefix/include/"
)
log "OpenSSL installed in $openssl_prefix in $(( $(date +%s) - start )) s"
