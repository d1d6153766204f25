#!/usr/bin/env bash
# Captures the Wake-on-LAN broadcast of QorvSDK.dll for real, inside network
# namespaces made here and nowhere else:
#
#   qorvwake-tx-PID  lo + one veth end with the default route over it; this
#                    test's Wine prefix's wineserver (which owns every socket
#                    of a Windows program) and the program itself run here
#   qorvwake-rx-PID  lo + the other veth end; a receiver on UDP port 40000
#
# usage: wake_capture.sh WAKECALL.EXE PREFIX_DIR REPO_ROOT [ARGUMENT...]
# The program runs as PROGRAM [ARGUMENT...] MAC (qorvctl.exe: ARGUMENT "wake").
# Exits 77 (skipped) only when network namespaces cannot be made (not root).
set -euo pipefail

wakecall=${1:?wakecall.exe}
prefix=${2:?prefix dir}
repo_root=${3:?repo root}
shift 3
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=scripts/common.sh
. "$repo_root/scripts/common.sh"
require_wine
python=/usr/bin/python3
mac=001A2B3C4D5E

ns_tx=qorvwake-tx-$$
ns_rx=qorvwake-rx-$$
veth_tx=qwtx$$
veth_rx=qwrx$$
work=$(mktemp -d)
receiver_pid=
server_started=

log() { printf '[wake] %s\n' "$*"; }
fail() { printf '[wake] FAIL: %s\n' "$*"; exit 1; }

cleanup() {
    set +e
    if [ -n "$receiver_pid" ]; then kill "$receiver_pid" 2>/dev/null; wait "$receiver_pid" 2>/dev/null; fi
    # Only this test's prefix's wineserver, by its prefix.
    if [ -n "$server_started" ]; then
        WINEPREFIX=$prefix "$wine_server" -k >/dev/null 2>&1
        WINEPREFIX=$prefix "$wine_server" -w >/dev/null 2>&1
    fi
    ip netns del "$ns_tx" 2>/dev/null
    ip netns del "$ns_rx" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

if [ "$(id -u)" != 0 ] || ! ip netns add "$ns_tx" 2>/dev/null; then
    echo "SKIP: network namespaces cannot be created here (needs root); no wake packet is sent"
    exit 77
fi
ip netns add "$ns_rx"

ip link add "$veth_tx" netns "$ns_tx" type veth peer name "$veth_rx" netns "$ns_rx"
ip -n "$ns_tx" link set lo up
ip -n "$ns_tx" addr add 10.213.0.1/24 dev "$veth_tx"
ip -n "$ns_tx" link set "$veth_tx" up
ip -n "$ns_tx" route add default dev "$veth_tx"
ip -n "$ns_rx" link set lo up
ip -n "$ns_rx" addr add 10.213.0.2/24 dev "$veth_rx"
ip -n "$ns_rx" link set "$veth_rx" up

# The sending namespace has nothing but lo and its veth end.
links=$(ip -n "$ns_tx" -o link show | awk -F': ' '{print $2}' | sed 's/@.*//' | sort | tr '\n' ' ')
[ "$links" = "lo $veth_tx " ] || fail "unexpected links in $ns_tx: $links"

# This test's own Wine prefix (made once, outside any namespace, with no
# wineserver left running afterwards).
export WINEPREFIX=$prefix
"$repo_root/scripts/prefix.sh" "$prefix"
server_started=1
start_wine_server_in_netns "$ns_tx" || fail "the prefix's wineserver is not running in $ns_tx"

ip netns exec "$ns_rx" "$python" "$here/wake_receiver.py" "$work" &
receiver_pid=$!
for _ in $(seq 100); do [ -e "$work/ready" ] && break; sleep 0.1; done
[ -e "$work/ready" ] || fail "the receiver did not start"

ip netns exec "$ns_tx" "$wine_loader" "$wakecall" "$@" "$mac" || fail "$(basename "$wakecall") failed"

for _ in $(seq 100); do [ -e "$work/got.json" ] && break; sleep 0.1; done
[ -e "$work/got.json" ] || fail "no datagram reached port 40000"
touch "$work/stop"
wait "$receiver_pid" || true
receiver_pid=

"$python" - "$work/got.json" "$mac" <<'PY'
import json, sys
got = json.load(open(sys.argv[1]))[0]
mac = bytes.fromhex(sys.argv[2])
expected = b"\xff" * 6 + mac * 16
print("[wake] received %d bytes from %s:%d to %s" % (got["len"], got["src"], got["sport"], got["dst"]))
errors = []
if got["len"] != 102:
    errors.append("length %d, expected 102" % got["len"])
if bytes.fromhex(got["hex"]) != expected:
    errors.append("payload %s, expected %s" % (got["hex"], expected.hex()))
if got["dst"] != "255.255.255.255":
    errors.append("destination %s, expected 255.255.255.255" % got["dst"])
if got["src"] != "10.213.0.1":
    errors.append("source %s, expected the namespace's 10.213.0.1" % got["src"])
if got["sport"] == 40000:
    errors.append("sent from port 40000: the socket should not be bound to a fixed port")
for e in errors:
    print("[wake] FAIL: " + e)
sys.exit(1 if errors else 0)
PY
log "PASS"
