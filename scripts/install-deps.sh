#!/usr/bin/env bash
# Installs what the build and the tests need, from Debian's packages only.
# Safe to run again: anything already present is skipped.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=scripts/common.sh
. "$here/common.sh"

packages=(
    cmake make g++-mingw-w64-x86-64 gcc-mingw-w64-x86-64 binutils-mingw-w64-x86-64
    wine64 xvfb fonts-liberation googletest dpkg-dev python3 python3-pil
    imagemagick xdotool iproute2 procps
    msitools wixl
    nlohmann-json3-dev libcli11-dev prometheus
    prometheus-alertmanager apache2-utils python3-bcrypt openssl
    # clang's libFuzzer, and the native libraries qorvctl's fuzz targets link
    clang-14 libclang-rt-14-dev libyaml-cpp-dev libssl-dev
    lld-14 llvm-14
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    log "installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

"$here/build-cryptopp.sh"
"$here/build-openssl.sh"
"$here/build-yaml-cpp.sh"
"$here/fetch-httplib.sh"
