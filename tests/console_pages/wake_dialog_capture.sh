#!/usr/bin/env bash
# The console's Wake-on-LAN dialog on a real wire, inside the network
# namespaces tests/support/netns_capture.sh makes. The sending one also holds
# one neighbour entry of our own: every process of this test's Wine prefix
# runs there, the driver program (whose sockets the wineserver owns) and the
# device service whose network driver reads the neighbour table
# (/proc/net/arp of its own namespace) for GetIpNetTable.
#
# usage: wake_dialog_capture.sh WAKE_DIALOG_DRIVER.EXE PREFIX_DIR REPO_ROOT
# Exits 77 (skipped) only when network namespaces cannot be made (not root).
set -euo pipefail

driver=${1:?wake_dialog_driver.exe}
prefix_dir=${2:?prefix dir}
repo_root=${3:?repo root}
# shellcheck source=scripts/common.sh
. "$repo_root/scripts/common.sh"
# shellcheck source=tests/support/netns_capture.sh
. "$repo_root/tests/support/netns_capture.sh"
require_wine

host=10.213.0.7         # the neighbour whose MAC address the dialog finds
mac=001a2b3c4d5e
stranger=10.213.0.99    # not in the table
expected_datagrams=3    # one per "Power On" with every field filled (see the driver)

capture_init wake-dialog qorvwdlg qd
xvfb_pid=
cleanup() {
    capture_cleanup
    if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null; wait "$xvfb_pid" 2>/dev/null; fi
}
trap cleanup EXIT
capture_namespaces

mac_colons=$(echo "$mac" | sed 's/../&:/g; s/:$//')
ip -n "$ns_tx" neigh add "$host" lladdr "$mac_colons" dev "$veth_tx" nud permanent
# The sending namespace's neighbour table holds our entry, the machine's does not.
ip netns exec "$ns_tx" grep -qi "^$host .*$mac_colons" /proc/net/arp || fail "$host is not in $ns_tx's neighbour table"
if grep -qi "^$host " /proc/net/arp; then fail "$host is in the machine's own neighbour table"; fi

# A display of our own for the dialogs (X's socket is a file, reachable from
# inside the namespace).
start_xvfb 140 199 1024x768x24 || fail "no display"
[ -e "/tmp/.X11-unix/X${DISPLAY#:}" ] || fail "Xvfb did not start on $DISPLAY"

capture_prefix "$prefix_dir"
capture_receiver_start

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
capture_receiver_stop
[ -e "$work/got.json" ] || fail "the receiver wrote nothing"
[ "$driver_rc" = 0 ] || fail "the driver's tests failed (status $driver_rc)"

# The dialog sends from port 40000, one datagram per press with every field filled.
capture_check "$mac" --count "$expected_datagrams" --from-port 40000
log "PASS"
