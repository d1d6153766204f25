#!/usr/bin/env bash
# The console's Wake-on-LAN dialog on a real wire, inside network namespaces
# made here and nowhere else:
#
#   qorvwdlg-tx-PID  lo + one veth end with the default route over it and one
#                    neighbour entry of our own; this test's Wine prefix's
#                    wineserver runs here, and so every process of the prefix:
#                    the driver program (whose sockets the wineserver owns) and
#                    the device service whose network driver reads the
#                    neighbour table (/proc/net/arp of its own namespace) for
#                    GetIpNetTable
#   qorvwdlg-rx-PID  lo + the other veth end; a receiver on UDP port 40000
#
# usage: wake_dialog_capture.sh WAKE_DIALOG_DRIVER.EXE PREFIX_DIR REPO_ROOT
# Exits 77 (skipped) only when network namespaces cannot be made (not root).
set -euo pipefail

driver=${1:?wake_dialog_driver.exe}
prefix=${2:?prefix dir}
repo_root=${3:?repo root}
# shellcheck source=scripts/common.sh
. "$repo_root/scripts/common.sh"
require_wine
python=/usr/bin/python3

host=10.213.0.7         # the neighbour whose MAC address the dialog finds
mac=001a2b3c4d5e
stranger=10.213.0.99    # not in the table
expected_datagrams=3    # one per "Power On" with every field filled (see the driver)

ns_tx=qorvwdlg-tx-$$
ns_rx=qorvwdlg-rx-$$
veth_tx=qdtx$$
veth_rx=qdrx$$
work=$(mktemp -d)
receiver_pid=
server_started=
xvfb_pid=

log() { printf '[wake-dialog] %s\n' "$*"; }
fail() { printf '[wake-dialog] FAIL: %s\n' "$*"; exit 1; }

cleanup() {
    set +e
    if [ -n "$receiver_pid" ]; then kill "$receiver_pid" 2>/dev/null; wait "$receiver_pid" 2>/dev/null; fi
    # Only this test's prefix's wineserver, by its prefix.
    if [ -n "$server_started" ]; then
        WINEPREFIX=$prefix "$wine_server" -k >/dev/null 2>&1
        WINEPREFIX=$prefix "$wine_server" -w >/dev/null 2>&1
    fi
    if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null; wait "$xvfb_pid" 2>/dev/null; fi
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
mac_colons=$(echo "$mac" | sed 's/../&:/g; s/:$//')
ip -n "$ns_tx" neigh add "$host" lladdr "$mac_colons" dev "$veth_tx" nud permanent

# The sending namespace has nothing but lo and its veth end, and its
# neighbour table holds our entry.
links=$(ip -n "$ns_tx" -o link show | awk -F': ' '{print $2}' | sed 's/@.*//' | sort | tr '\n' ' ')
[ "$links" = "lo $veth_tx " ] || fail "unexpected links in $ns_tx: $links"
ip netns exec "$ns_tx" grep -qi "^$host .*$mac_colons" /proc/net/arp || fail "$host is not in $ns_tx's neighbour table"
if grep -qi "^$host " /proc/net/arp; then fail "$host is in the machine's own neighbour table"; fi

# A display of our own for the dialogs (X's socket is a file, reachable from
# inside the namespace).
start_xvfb 140 199 1024x768x24 || fail "no display"
[ -e "/tmp/.X11-unix/X${DISPLAY#:}" ] || fail "Xvfb did not start on $DISPLAY"

# This test's own Wine prefix (made once, outside any namespace, with no
# wineserver left running afterwards).
export WINEPREFIX=$prefix
"$repo_root/scripts/prefix.sh" "$prefix"
server_started=1
start_wine_server_in_netns "$ns_tx" || fail "the prefix's wineserver is not running in $ns_tx"

# Every datagram that reaches port 40000 until told to stop.
ip netns exec "$ns_rx" "$python" "$repo_root/tests/sdk/wake_receiver.py" "$work" &
receiver_pid=$!
for _ in $(seq 100); do [ -e "$work/ready" ] && break; sleep 0.1; done
[ -e "$work/ready" ] || fail "the receiver did not start"

driver_rc=0
ip netns exec "$ns_tx" env QORV_WAKE_HOST="$host" QORV_WAKE_MAC="$mac" QORV_WAKE_STRANGER="$stranger" \
    DISPLAY="$DISPLAY" "$wine_loader" "$driver" || driver_rc=$?

# Every process of the prefix, the one that read the neighbour table included,
# ran inside the namespace.
outside=
inside=
for p in $(pgrep -f '\.exe' || true); do
    { tr '\0' '\n' <"/proc/$p/environ"; } 2>/dev/null | grep -qx "WINEPREFIX=$prefix" || continue
    name=$(cat "/proc/$p/comm" 2>/dev/null || true)
    if [ "$(readlink "/proc/$p/ns/net" 2>/dev/null)" = "$netns_link" ]; then
        inside="$inside $name"
    else
        outside="$outside $p($name)"
    fi
done
[ -z "$outside" ] || fail "processes of $prefix outside $ns_tx:$outside"
case "$inside" in
*winedevice*) ;;
*) fail "no device service of $prefix found in $ns_tx (processes:$inside)" ;;
esac
log "processes of the prefix, all in $ns_tx:$inside"

sleep 0.5
touch "$work/stop"
wait "$receiver_pid" || true
receiver_pid=
[ -e "$work/got.json" ] || fail "the receiver wrote nothing"
[ "$driver_rc" = 0 ] || fail "the driver's tests failed (status $driver_rc)"

"$python" - "$work/got.json" "$mac" "$expected_datagrams" <<'PY'
import json, sys
got = json.load(open(sys.argv[1]))
mac = bytes.fromhex(sys.argv[2])
expected_count = int(sys.argv[3])
expected = b"\xff" * 6 + mac * 16
errors = []
if len(got) != expected_count:
    errors.append("%d datagrams, expected %d (one per press with every field filled)" % (len(got), expected_count))
for i, d in enumerate(got):
    print("[wake-dialog] datagram %d: %d bytes from %s:%d to %s" % (i + 1, d["len"], d["src"], d["sport"], d["dst"]))
    if d["len"] != 102:
        errors.append("datagram %d: length %d, expected 102" % (i + 1, d["len"]))
    if bytes.fromhex(d["hex"]) != expected:
        errors.append("datagram %d: payload %s, expected %s" % (i + 1, d["hex"], expected.hex()))
    if d["dst"] != "255.255.255.255":
        errors.append("datagram %d: destination %s, expected 255.255.255.255" % (i + 1, d["dst"]))
    if d["src"] != "10.213.0.1":
        errors.append("datagram %d: source %s, expected the namespace's 10.213.0.1" % (i + 1, d["src"]))
    if d["sport"] != 40000:
        errors.append("datagram %d: sent from port %d, expected 40000" % (i + 1, d["sport"]))
for e in errors:
    print("[wake-dialog] FAIL: " + e)
sys.exit(1 if errors else 0)
PY
log "PASS"
