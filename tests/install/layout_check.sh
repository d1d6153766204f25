#!/usr/bin/env bash
# The product's one install layout: `cmake --install` gives exactly these
# files (the simulated board and driver and the tests never among them), and
# the release archive holds the same files under one top folder.
# usage: layout_check.sh BUILD_DIR ARCHIVE HAVE_QORVCTL HAVE_ALERTS
set -euo pipefail
build=${1:?build dir}
archive=${2:?release archive}
have_qorvctl=${3:?0 or 1}
have_alerts=${4:?0 or 1}
dest=$(mktemp -d)
trap 'rm -rf "$dest"' EXIT
status=0

here=$(cd "$(dirname "$0")" && pwd)
expected=$(
    # The SDK's files (tests/sdk/install_check.sh checks its component
    # against the same list), the console, and the tool when it is built.
    cat "$here/sdk_files.txt"
    echo bin/VellQorv.exe
    if [ "$have_qorvctl" = 1 ]; then echo bin/qorvctl.exe; fi
    if [ "$have_alerts" = 1 ]; then echo share/qorv/alerts/qorv-alerts.yml; fi
)
expected=$(echo "$expected" | LC_ALL=C sort)

cmake --install "$build" --prefix "$dest" >/dev/null
installed=$(cd "$dest" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
if [ "$installed" = "$expected" ]; then
    echo "cmake --install gives the layout's $(echo "$expected" | wc -l) files"
else
    echo "cmake --install gives other files than the layout (< expected, > installed):"
    diff <(echo "$expected") <(echo "$installed") || true
    status=1
fi

if [ ! -f "$archive" ]; then
    echo "no release archive $archive; build it with: cmake --build $build --target package"
    exit 1
fi
top=$(basename "$archive" .zip)
in_archive=$(/usr/bin/python3 - "$archive" <<'PY' | LC_ALL=C sort
import sys, zipfile
for name in zipfile.ZipFile(sys.argv[1]).namelist():
    if not name.endswith('/'):
        print(name)
PY
)
if [ "$in_archive" = "$(echo "$expected" | sed "s|^|$top/|")" ]; then
    echo "$(basename "$archive") holds the same files under $top/"
else
    echo "$(basename "$archive") differs from the layout (< expected, > archive):"
    diff <(echo "$expected" | sed "s|^|$top/|") <(echo "$in_archive") || true
    status=1
fi
exit $status
