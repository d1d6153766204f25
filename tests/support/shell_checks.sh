# shellcheck shell=bash
# What the shell tests of qorvctl share (sourced, not run): checks that count
# their failures, a free loopback port, and Windows paths for Wine's drive Z:.
# A test ends with: [ "$failures" = 0 ] || fail "$failures checks failed"

failures=0
check() { # check WHAT EXPECTED ACTUAL
    if [ "$2" = "$3" ]; then echo "ok: $1 = $3"; else echo "FAILED: $1: expected '$2', got '$3'"; failures=$((failures + 1)); fi
}
# fail WHY: ends the test at once. A test that has more to show first defines
# show_failure_context.
fail() {
    echo "FAILED: $*"
    if declare -F show_failure_context >/dev/null; then show_failure_context; fi
    exit 1
}

# A loopback port that nothing listens on at this moment.
free_port() {
    python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1]); s.close()'
}

# windows_path PATH: the Unix path PATH as a Windows program sees it through
# drive Z: (the Unix root in the test prefixes).
windows_path() { printf 'Z:%s' "${1//\//\\}"; }

# qorvctl ARGS...: runs $qorvctl (the program's path) under Wine; its status
# in $rc, its output in $work/out and $work/err.
qorvctl() {
    rc=0
    "$wine_loader" "$qorvctl" "$@" </dev/null >"$work/out" 2>"$work/err" || rc=$?
}
