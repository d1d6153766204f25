#!/usr/bin/env bash
# Cross-builds yaml-cpp (the exporter's web configuration parser) for Windows
# x64 from Debian's source package into the machine-wide cache, as a static
# library. Skipped when the cache already holds it.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=scripts/common.sh
. "$here/common.sh"

if [ -f "$yamlcpp_prefix/lib/libyaml-cpp.a" ] && [ -f "$yamlcpp_prefix/include/yaml-cpp/yaml.h" ]; then
    exit 0
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fetch_deb_source yaml-cpp "$work"

log "cross-building yaml-cpp"
cmake -S "$work/src" -B "$work/build" -DCMAKE_SYSTEM_NAME=Windows \
    -DCMAKE_CXX_COMPILER=x86_64-w64-mingw32-g++-posix \
    -DCMAKE_RC_COMPILER=x86_64-w64-mingw32-windres -DCMAKE_BUILD_TYPE=Release \
    -DYAML_CPP_BUILD_TESTS=OFF -DYAML_CPP_BUILD_TOOLS=OFF -DYAML_CPP_BUILD_CONTRIB=OFF \
    -DYAML_BUILD_SHARED_LIBS=OFF -DCMAKE_INSTALL_PREFIX="$yamlcpp_prefix" >/dev/null
cmake --build "$work/build" -j"$(nproc)" >/dev/null
cmake --install "$work/build" >/dev/null
log "yaml-cpp installed in $yamlcpp_prefix"
