#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test under Wine.
# CTest's summary comes last, followed only by the count of Wine restarts
# (scripts/run-tests.sh). Extra arguments go to ctest.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=scripts/common.sh
. "$here/common.sh"

"$here/install-deps.sh"
require_wine
"$here/build.sh"
exec "$here/run-tests.sh" "$@"
