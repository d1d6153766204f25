#!/usr/bin/env bash
# Builds the Qorv installer with wixl from an installed layout, the tree that
# `cmake --install <build> --prefix STAGE` makes. The MSI holds qorvctl and
# the alerting rules when the layout has them.
#
#   make-msi.sh STAGE VERSION OUTPUT.msi
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=scripts/common.sh
. "$here/../scripts/common.sh"

stage=$(cd "${1:?usage: make-msi.sh STAGE VERSION OUTPUT.msi}" && pwd)
version=${2:?version}
output=${3:?output}
case $output in /*) ;; *) output=$PWD/$output ;; esac
require_program /usr/bin/wixl wixl

has() { if [ -f "$stage/$1" ]; then echo 1; else echo 0; fi; }
qorvctl=$(has bin/qorvctl.exe)
alerts=$(has share/qorv/alerts/qorv-alerts.yml)
tools=$((qorvctl | alerts))

# wixl 0.101 takes no absolute source paths: it runs in the staging folder
# and finds the icon by a path relative to it. The MSI is written beside its
# target and renamed, so a failed run leaves nothing that looks complete.
icon=$(realpath --relative-to="$stage" "$repo_root/console/res/VellQorv.ico")
cd "$stage"
/usr/bin/wixl --arch x64 \
    -D Version="$version" -D Stage=. -D Icon="$icon" \
    -D HaveQorvctl="$qorvctl" -D HaveAlerts="$alerts" -D HaveTools="$tools" \
    -o "$output.part" "$here/Qorv.wxs"
mv -f "$output.part" "$output"
