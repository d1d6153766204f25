#!/usr/bin/env bash
# Captures the Wake-on-LAN broadcast of QorvSDK.dll (through a program that
# calls it: wakecall.exe, or qorvctl.exe) for real, inside the network
# namespaces netns_capture.sh makes: the program runs in the sending one.
#
# usage: wake_capture.sh PROGRAM PREFIX_DIR REPO_ROOT [ARGUMENT...]
# The program runs as PROGRAM [ARGUMENT...] MAC (qorvctl.exe: ARGUMENT "wake").
# Exits 77 (skipped) only when network namespaces cannot be made (not root).
set -euo pipefail

wakecall=${1:?program}
prefix_dir=${2:?prefix dir}
repo_root=${3:?repo root}
shift 3
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=scripts/common.sh
. "$repo_root/scripts/common.sh"
# shellcheck source=tests/support/netns_capture.sh
. "$here/netns_capture.sh"
require_wine
mac=001A2B3C4D5E

capture_init wake qorvwake qw
trap capture_cleanup EXIT
capture_namespaces
capture_prefix "$prefix_dir"
capture_receiver_start

ip netns exec "$ns_tx" "$wine_loader" "$wakecall" "$@" "$mac" || fail "$(basename "$wakecall") failed"

for _ in $(seq 100); do [ -e "$work/got.json" ] && break; sleep 0.1; done
[ -e "$work/got.json" ] || fail "no datagram reached port 40000"
capture_receiver_stop

# Not bound to a port of its own: the system picks one.
capture_check "$mac" --first --not-from-port 40000
log "PASS"
