#!/usr/bin/env python3
"""Points the loopback entries of a SERVER.INI at a port: in [Server] the ports when Address is
127.0.0.1, in [RIGHT] svrportN of each svraddrN=127.0.0.1. Other entries and lines, the bytes
of other text (GBK) and the line ends stay as they are; an unchanged file is not rewritten."""
import os
import re
import sys


def main(path, port):
    try:
        with open(path, "rb") as f:
            lines = f.read().split(b"\n")
    except FileNotFoundError:
        return 0
    def key_value(line):
        m = re.match(rb"\s*([^=\[;]+?)\s*=(.*?)(\r?)$", line)
        return (m.group(1).lower(), m.group(2).strip()) if m else (None, None)
    section = None
    loopback_server = False
    loopback_slots = set()
    for line in lines:  # the loopback entries first: keys may come in any order
        head = re.match(rb"\s*\[(.*)\]", line)
        if head:
            section = head.group(1).strip().lower()
            continue
        key, value = key_value(line)
        if section == b"server" and key == b"address":
            loopback_server = value == b"127.0.0.1"
        elif section == b"right" and key and key.startswith(b"svraddr") and value == b"127.0.0.1":
            loopback_slots.add(key[len(b"svraddr"):])
    out = []
    section = None
    for line in lines:
        head = re.match(rb"\s*\[(.*)\]", line)
        if head:
            section = head.group(1).strip().lower()
        else:
            key, _ = key_value(line)
            cr = b"\r" if line.endswith(b"\r") else b""
            name = line.split(b"=", 1)[0]
            if section == b"server" and loopback_server and key in (b"port", b"port1", b"port2"):
                line = name + b"=" + port.encode() + cr
            elif section == b"right" and key and key.startswith(b"svrport") and key[len(b"svrport"):] in loopback_slots:
                line = name + b"=" + port.encode() + cr
        out.append(line)
    data = b"\n".join(out)
    with open(path, "rb") as f:
        if f.read() == data:
            return 0
    tmp = path + ".tmp"
    with open(tmp, "wb") as f:
        f.write(data)
        f.flush()
        os.fsync(f.fileno())
    os.replace(tmp, path)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
