"""Checks the datagrams wake_receiver.py kept: each one a magic packet for
MAC (6 bytes of 0xFF, then the address 16 times, 102 bytes) sent to the
broadcast address from the sending namespace's 10.213.0.1.

usage: wake_check.py GOT_JSON MAC TAG (--count N | --first) (--from-port P | --not-from-port P)
  --count N        exactly N datagrams arrived        --first   only the first one counts
  --from-port P    each was sent from port P          --not-from-port P   none was
Exits 1 and prints "[TAG] FAIL: ..." lines for what differs.
"""
import argparse
import json
import sys

parser = argparse.ArgumentParser()
parser.add_argument("got")
parser.add_argument("mac")
parser.add_argument("tag")
which = parser.add_mutually_exclusive_group(required=True)
which.add_argument("--count", type=int)
which.add_argument("--first", action="store_true")
port = parser.add_mutually_exclusive_group(required=True)
port.add_argument("--from-port", type=int)
port.add_argument("--not-from-port", type=int)
args = parser.parse_args()

got = json.load(open(args.got))
expected = b"\xff" * 6 + bytes.fromhex(args.mac) * 16
errors = []
if args.first:
    got = got[:1]
elif len(got) != args.count:
    errors.append("%d datagrams, expected %d" % (len(got), args.count))
if not got:
    errors.append("no datagram arrived")
for i, d in enumerate(got, 1):
    print("[%s] datagram %d: %d bytes from %s:%d to %s" % (args.tag, i, d["len"], d["src"], d["sport"], d["dst"]))
    if d["len"] != 102:
        errors.append("datagram %d: length %d, expected 102" % (i, d["len"]))
    if bytes.fromhex(d["hex"]) != expected:
        errors.append("datagram %d: payload %s, expected %s" % (i, d["hex"], expected.hex()))
    if d["dst"] != "255.255.255.255":
        errors.append("datagram %d: destination %s, expected 255.255.255.255" % (i, d["dst"]))
    if d["src"] != "10.213.0.1":
        errors.append("datagram %d: source %s, expected the namespace's 10.213.0.1" % (i, d["src"]))
    if args.from_port is not None and d["sport"] != args.from_port:
        errors.append("datagram %d: sent from port %d, expected %d" % (i, d["sport"], args.from_port))
    if args.not_from_port is not None and d["sport"] == args.not_from_port:
        errors.append("datagram %d: sent from port %d: the socket should not be bound to a fixed port"
                      % (i, d["sport"]))
for e in errors:
    print("[%s] FAIL: %s" % (args.tag, e))
sys.exit(1 if errors else 0)
