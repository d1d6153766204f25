#!/usr/bin/env bash
# Installs the SDK component into a scratch folder and checks what a user gets.
# usage: install_check.sh BUILD_DIR
set -euo pipefail
build=${1:?build dir}
dest=$(mktemp -d)
trap 'rm -rf "$dest"' EXIT
cmake --install "$build" --component sdk --prefix "$dest" >/dev/null
status=0
for f in bin/QorvSDK.dll lib/libQorvSDK.dll.a lib/QorvSDK.lib include/QorvSDK.h share/QorvSDK/sample/listsensors.c; do
    if [ -s "$dest/$f" ]; then echo "installed $f"; else echo "MISSING $f"; status=1; fi
done
# Both import libraries name every export of the .def file.
exports=$(sed -n '/^EXPORTS/,$p' "$(dirname "$0")/../../sdk/QorvSDK.def" | tail -n +2 | awk '{print $1}' | sort)
for lib in libQorvSDK.dll.a QorvSDK.lib; do
    [ -s "$dest/lib/$lib" ] || continue
    got=$(x86_64-w64-mingw32-nm "$dest/lib/$lib" | awk '$3 ~ /^__imp_/ {sub(/^__imp_/, "", $3); print $3}' | sort -u)
    if [ "$got" = "$exports" ]; then echo "$lib imports the $(echo "$exports" | wc -l) exports"
    else echo "$lib imports differ from QorvSDK.def:"; diff <(echo "$exports") <(echo "$got") || true; status=1; fi
done
exit $status
