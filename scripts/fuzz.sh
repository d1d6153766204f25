#!/usr/bin/env bash
# Builds the fuzz targets natively (clang's libFuzzer with AddressSanitizer and
# UndefinedBehaviorSanitizer, see fuzz/CMakeLists.txt) and runs each one for
# SECONDS (default 60), starting from its seeds in fuzz/corpus/<target>/.
# Prints per target the executions, the coverage (libFuzzer's cov and ft) and
# the findings; exits non-zero when any target found something.
#
#   scripts/fuzz.sh [SECONDS] [TARGET...]
#
# The build tree is $QORV_FUZZ_BUILD_DIR (default build-fuzz/). Inputs the
# fuzzer found interesting stay in <build>/corpus/<target>/ for the next run;
# a finding's input is written to <build>/findings/<target>/ and its report
# is at the end of <build>/logs/<target>.log.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=scripts/common.sh
. "$here/common.sh"

seconds=${1:-60}
shift || true
case $seconds in
'' | *[!0-9]*) log "usage: $0 [SECONDS] [TARGET...]"; exit 2 ;;
esac
fuzz_build=${QORV_FUZZ_BUILD_DIR:-$repo_root/build-fuzz}

# Debian's clang-14 and its runtime libraries (libclang-rt-14-dev) bring libFuzzer.
cxx=$(command -v clang++ || command -v clang++-14 || true)
cc=$(command -v clang || command -v clang-14 || true)
if [ -z "$cxx" ] || [ -z "$cc" ]; then
    log "missing clang++; it comes with Debian's package clang-14 (scripts/install-deps.sh installs it)"
    exit 127
fi
if [ ! -f "$("$cxx" --print-runtime-dir)/libclang_rt.fuzzer-x86_64.a" ]; then
    log "missing libFuzzer; it comes with Debian's package libclang-rt-14-dev (scripts/install-deps.sh installs it)"
    exit 127
fi

mkdir -p "$fuzz_build/logs"
if ! {
    if [ ! -f "$fuzz_build/CMakeCache.txt" ]; then
        CC=$cc CXX=$cxx cmake -S "$repo_root/fuzz" -B "$fuzz_build"
    fi
    cmake --build "$fuzz_build" -j"$(nproc)"
} >"$fuzz_build/logs/build.log" 2>&1; then
    grep -E -B2 -A8 'error|Error' "$fuzz_build/logs/build.log" | head -n 80 >&2 || tail -n 40 "$fuzz_build/logs/build.log" >&2
    log "fuzz build failed; the whole output is in $fuzz_build/logs/build.log"
    exit 1
fi

if [ $# -gt 0 ]; then
    targets=("$@")
else
    mapfile -t targets <"$fuzz_build/targets.txt"
fi

found_any=0
printf '%-22s %12s %7s %7s %9s\n' target executions cov ft findings
for t in "${targets[@]}"; do
    program=$fuzz_build/$t
    if [ ! -x "$program" ]; then
        log "no fuzz target $t (the targets are listed in $fuzz_build/targets.txt)"
        exit 2
    fi
    work=$fuzz_build/corpus/$t
    findings=$fuzz_build/findings/$t
    logfile=$fuzz_build/logs/$t.log
    mkdir -p "$work" "$findings"
    before=$(find "$findings" -type f | wc -l)
    rc=0
    "$program" "$work" "$repo_root/fuzz/corpus/$t" \
        -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$findings/" >"$logfile" 2>&1 </dev/null || rc=$?
    after=$(find "$findings" -type f | wc -l)
    count=$((after - before))
    if [ "$rc" -ne 0 ] && [ "$count" -eq 0 ]; then count=1; fi

    execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$logfile" | tail -n 1)
    coverage=$(grep -E '^#[0-9]+.* cov: [0-9]+ ft: [0-9]+' "$logfile" | tail -n 1 || true)
    cov=$(sed -E -n 's/.* cov: ([0-9]+) .*/\1/p' <<<"$coverage")
    ft=$(sed -E -n 's/.* ft: ([0-9]+) .*/\1/p' <<<"$coverage")
    printf '%-22s %12s %7s %7s %9s\n' "$t" "${execs:-?}" "${cov:-?}" "${ft:-?}" "$count"
    if [ "$count" -gt 0 ]; then
        found_any=1
        grep -m 1 -E 'check failed|ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)|runtime error' "$logfile" |
            sed 's/^/    /' || true
        newest=$(find "$findings" -type f -newer "$fuzz_build/logs/build.log" -printf '%T@ %p\n' | sort -n | tail -n 1 | cut -d' ' -f2-)
        echo "    input: ${newest:-none written}; log: $logfile"
    fi
done
exit $found_any
