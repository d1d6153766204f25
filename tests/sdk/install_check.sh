#!/usr/bin/env bash
# Installs the SDK component into a scratch folder and checks what a user gets:
# both libraries in the product's layout (DLLs and samples in bin/, headers in
# include/, MinGW and MSVC import libraries in lib/, sample sources in
# share/qorv/), nothing else, and import libraries that name every export.
# usage: install_check.sh BUILD_DIR
set -euo pipefail
build=${1:?build dir}
here=$(cd "$(dirname "$0")" && pwd)
dest=$(mktemp -d)
trap 'rm -rf "$dest"' EXIT
cmake --install "$build" --component sdk --prefix "$dest" >/dev/null
status=0

# The SDK's files of the product's layout (tests/install/layout_check.sh
# checks the whole layout against the same list).
expected=$(LC_ALL=C sort "$here/../install/sdk_files.txt")
for f in $expected; do
    if [ -s "$dest/$f" ]; then echo "installed $f"; else echo "MISSING $f"; status=1; fi
done
got=$(cd "$dest" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
if [ "$got" != "$expected" ]; then
    echo "the SDK component installs other files than expected:"
    diff <(echo "$expected") <(echo "$got") || true
    status=1
fi

# Both import libraries of each DLL name every export of its .def file.
check_imports() {
    local def=$1 lib exports got
    shift
    exports=$(sed -n '/^EXPORTS/,$p' "$def" | tail -n +2 | awk 'NF {print $1}' | sort)
    for lib in "$@"; do
        [ -s "$dest/lib/$lib" ] || continue
        got=$(x86_64-w64-mingw32-nm "$dest/lib/$lib" | awk '$3 ~ /^__imp_/ {sub(/^__imp_/, "", $3); print $3}' | sort -u)
        if [ "$got" = "$exports" ]; then echo "$lib imports the $(echo "$exports" | wc -l) exports"
        else echo "$lib imports differ from $(basename "$def"):"; diff <(echo "$exports") <(echo "$got") || true; status=1; fi
    done
}
check_imports "$here/../../sdk/QorvSDK.def" libQorvSDK.dll.a QorvSDK.lib
check_imports "$here/../../driverlib/Qorv.def" libQorv.dll.a Qorv.lib
exit $status
