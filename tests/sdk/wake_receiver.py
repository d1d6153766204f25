"""Receives one UDP datagram on port 40000 and writes what arrived, with the
datagram's destination address, as JSON into DIR/got.json.

usage: wake_receiver.py DIR   (DIR/ready appears once the socket is bound)
"""
import json
import os
import socket
import sys

work = sys.argv[1]
PKTINFO = getattr(socket, "IP_PKTINFO", 8)
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.setsockopt(socket.SOL_IP, PKTINFO, 1)
s.bind(("0.0.0.0", 40000))
s.settimeout(120)
open(os.path.join(work, "ready"), "w").close()
data, anc, _, src = s.recvmsg(2048, 256)
dst = ""
for level, kind, payload in anc:
    if level == socket.SOL_IP and kind == PKTINFO:
        # struct in_pktinfo { int ifindex; in_addr spec_dst; in_addr addr; }
        dst = socket.inet_ntoa(payload[8:12])
with open(os.path.join(work, "got.json"), "w") as f:
    json.dump({"hex": data.hex(), "len": len(data), "src": src[0], "sport": src[1], "dst": dst}, f)
