"""Receives UDP datagrams on port 40000 until DIR/stop appears (or 120 s
pass) and keeps what arrived, each with the datagram's destination address,
as a JSON list in DIR/got.json, written anew after every datagram.

usage: wake_receiver.py DIR   (DIR/ready appears once the socket is bound)
"""
import json
import os
import socket
import sys
import time

work = sys.argv[1]
PKTINFO = getattr(socket, "IP_PKTINFO", 8)
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.setsockopt(socket.SOL_IP, PKTINFO, 1)
s.bind(("0.0.0.0", 40000))
s.settimeout(0.2)
open(os.path.join(work, "ready"), "w").close()
got = []
deadline = time.monotonic() + 120
while not os.path.exists(os.path.join(work, "stop")) and time.monotonic() < deadline:
    try:
        data, anc, _, src = s.recvmsg(2048, 256)
    except socket.timeout:
        continue
    dst = ""
    for level, kind, payload in anc:
        if level == socket.SOL_IP and kind == PKTINFO:
            # struct in_pktinfo { int ifindex; in_addr spec_dst; in_addr addr; }
            dst = socket.inet_ntoa(payload[8:12])
    got.append({"hex": data.hex(), "len": len(data), "src": src[0], "sport": src[1], "dst": dst})
    with open(os.path.join(work, "got.json.new"), "w") as f:
        json.dump(got, f)
    os.replace(os.path.join(work, "got.json.new"), os.path.join(work, "got.json"))
