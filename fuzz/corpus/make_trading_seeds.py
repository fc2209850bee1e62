#!/usr/bin/env python3
"""Writes the seeds of AlarmStoreFuzz and DealLogFuzz: small alarm, condition and placed-orders
files over the targets' markets ("SH" 600000-600002, "SHFE" cu2409 and al2409).

Run from anywhere: python3 fuzz/corpus/make_trading_seeds.py
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
NAN = float("nan")

DT_PRICE, DT_SPREAD, DT_RATIO = 1, 2, 3
DS_WAITING, DS_TRIGGERED, DS_BATCHING = 0, 1, 2


def own_reserved(ident, marks=0):
    # Identity, marks, then the two bytes that tell this system's own reserved bytes.
    return struct.pack("<IBBB", ident, marks, 0xA5, 0x5A) + bytes(9)


def deal(kind, lots1=1, lots2=0, trigger=10.0, compare=0, source=0, mode=0, price=0.0, batch=0, batch_lots=0,
         batch_seconds=5, state=DS_WAITING, direction1=0, offset1=0, direction2=1, offset2=0, reserved=bytes(16)):
    d = struct.pack("<h4shhhH4shhhhHhhhhfhhfhHHh16s", kind, bytes(4), direction1, offset1, 0, lots1, bytes(4), 0,
                    direction2, offset2, 0, lots2, 1, source, compare, 0, trigger, mode, 0, price, batch, batch_lots,
                    batch_seconds, state, reserved)
    assert len(d) == 72
    return d


def stored(d, market1, code1, market2=b"", code2=b""):
    r = d + struct.pack("9s7s9s7s", market1, code1, market2, code2)
    assert len(r) == 104
    return r


def alarm(market, code, high=NAN, low=NAN, trade=NAN, volume=NAN, amount=NAN, sound=b"", new_form=True):
    r = struct.pack("<9s7s5f", market, code, high, low, trade, volume, amount)
    if new_form:
        r += struct.pack("260s", sound)
    return r


def alarm_file(magic, flags, records):
    return magic + struct.pack("<I", flags) + b"".join(records)


def deal_file(records, tail=b""):
    return b"MQDL03" + b"".join(records) + tail


def fuzz_input(alarms, deals):
    return struct.pack("<H", len(alarms)) + alarms + deals


def write(target, name, data):
    folder = os.path.join(HERE, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def main():
    price = stored(deal(DT_PRICE, lots1=3, trigger=10.0, compare=0, mode=2, price=10.01), b"SH", b"600000")
    below = stored(deal(DT_PRICE, lots1=2, trigger=3500.1, compare=1, source=1, direction1=1, offset1=1,
                        reserved=own_reserved(7)), b"SHFE", b"cu2409")
    batching = stored(deal(DT_PRICE, lots1=7, trigger=10.0, batch=1, batch_lots=3, batch_seconds=9,
                           state=DS_BATCHING, reserved=own_reserved(3, 0x02)), b"SH", b"600000")
    handed = stored(deal(DT_PRICE, lots1=1, trigger=9.99, state=DS_TRIGGERED, reserved=own_reserved(4, 0x01)),
                    b"SH", b"600001")
    spread = stored(deal(DT_SPREAD, lots1=1, lots2=2, trigger=-1.5, compare=1, mode=1, price=0.5, offset2=1),
                    b"SHFE", b"cu2409", b"SHFE", b"al2409")
    ratio = stored(deal(DT_RATIO, lots1=1, lots2=1, trigger=1.0), b"SH", b"600000", b"SH", b"600002")

    write("AlarmStoreFuzz", "new-alarms-and-conditions", fuzz_input(
        alarm_file(b"MQAS04", 3, [alarm(b"SH", b"600000", high=10.0, low=9.5),
                                  alarm(b"SHFE", b"cu2409", volume=1000.0, amount=1e6),
                                  alarm(b"SH", b"600002", low=1.0)]),
        deal_file([price, below, batching, spread])))
    write("AlarmStoreFuzz", "old-alarms-handed-off", fuzz_input(
        alarm_file(b"MQAS03", 2, [alarm(b"SH", b"600001", high=12.5, new_form=False),
                                  alarm(b"SHFE", b"al2409", trade=5.0, new_form=False)]),
        deal_file([handed, ratio, spread], tail=b"torn")))
    write("AlarmStoreFuzz", "conditions-only", fuzz_input(b"", deal_file([spread, price, spread, batching])))

    write("DealLogFuzz", "three-placed", struct.pack("<i", 2) + price + spread + batching)
    write("DealLogFuzz", "torn-tail", struct.pack("<i", 2) + below + ratio[:50])
    write("DealLogFuzz", "foreign-header", struct.pack("<i", 7) + handed)


if __name__ == "__main__":
    main()
