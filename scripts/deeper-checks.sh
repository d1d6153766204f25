#!/usr/bin/env bash
# The checks beside the test command that take longer: every parser fuzzed
# (scripts/fuzz.sh), everything built and tested with a second compiler
# (scripts/clang-check.sh), and the console soaked under faults
# (scripts/soak.sh). Runs all three, reports each, and exits non-zero when
# any failed.
#
#   scripts/deeper-checks.sh [FUZZ_SECONDS [SOAK_MINUTES]]    defaults: 60 and 10
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=scripts/common.sh
. "$here/common.sh"

fuzz_seconds=${1:-60}
soak_minutes=${2:-10}
"$here/install-deps.sh"

failed=()
run() {
    local name=$1
    shift
    log "deeper check: $name"
    if "$@"; then log "$name: passed"; else log "$name: FAILED"; failed+=("$name"); fi
}
run fuzzing "$here/fuzz.sh" "$fuzz_seconds"
run clang "$here/clang-check.sh"
run soak "$here/soak.sh" "$soak_minutes"

if [ ${#failed[@]} -gt 0 ]; then
    log "failed: ${failed[*]}"
    exit 1
fi
log "every deeper check passed"
