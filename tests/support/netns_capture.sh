# The wake packet on a real wire, inside network namespaces made here and
# nowhere else (sourced by a capture test, after scripts/common.sh and after
# it has set repo_root):
#
#   <name>-tx-PID  lo + one veth end, 10.213.0.1/24, with the default route
#                  over it; the test's own Wine prefix's wineserver (which owns
#                  every socket of a Windows program) and so every process of
#                  the prefix run here
#   <name>-rx-PID  lo + the other veth end, 10.213.0.2/24; a receiver on UDP
#                  port 40000 (wake_receiver.py) writes what arrives to
#                  $work/got.json
#
# A test calls capture_init, capture_namespaces, capture_prefix and
# capture_receiver_start, sends, then capture_receiver_stop and checks with
# wake_check.py; capture_cleanup (on EXIT) undoes everything it made.

capture_support=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

log() { printf '[%s] %s\n' "$capture_tag" "$*"; }
fail() { printf '[%s] FAIL: %s\n' "$capture_tag" "$*"; exit 1; }

# capture_init TAG NETNS_NAME VETH_NAME: the names of this run's namespaces
# and links (made unique by our process id) and a work folder.
capture_init() {
    capture_tag=$1
    ns_tx=$2-tx-$$
    ns_rx=$2-rx-$$
    veth_tx=$3tx$$
    veth_rx=$3rx$$
    work=$(mktemp -d)
    receiver_pid=
    server_started=
    capture_python=/usr/bin/python3
}

capture_cleanup() {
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

# Makes both namespaces and the veth pair between them; exits 77 (skipped)
# when network namespaces cannot be made (not root).
capture_namespaces() {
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
    local links
    links=$(ip -n "$ns_tx" -o link show | awk -F': ' '{print $2}' | sed 's/@.*//' | sort | tr '\n' ' ')
    [ "$links" = "lo $veth_tx " ] || fail "unexpected links in $ns_tx: $links"
}

# capture_prefix PREFIX: the test's own Wine prefix (made once, outside any
# namespace, with no wineserver left running afterwards), its wineserver
# started inside the sending namespace. Sets prefix, WINEPREFIX and
# netns_link.
capture_prefix() {
    prefix=$1
    export WINEPREFIX=$prefix
    "$repo_root/scripts/prefix.sh" "$prefix"
    server_started=1
    start_wine_server_in_netns "$ns_tx" || fail "the prefix's wineserver is not running in $ns_tx"
}

# Every datagram that reaches port 40000 in the receiving namespace, until
# capture_receiver_stop.
capture_receiver_start() {
    ip netns exec "$ns_rx" "$capture_python" "$capture_support/wake_receiver.py" "$work" &
    receiver_pid=$!
    for _ in $(seq 100); do [ -e "$work/ready" ] && break; sleep 0.1; done
    [ -e "$work/ready" ] || fail "the receiver did not start"
}

capture_receiver_stop() {
    touch "$work/stop"
    wait "$receiver_pid" || true
    receiver_pid=
}

# capture_check MAC ARGUMENT...: wake_check.py over what arrived.
capture_check() {
    "$capture_python" "$capture_support/wake_check.py" "$work/got.json" "$1" "$capture_tag" "${@:2}"
}
