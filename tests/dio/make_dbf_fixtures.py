#!/usr/bin/python3
"""Writes the dBase III fixtures of TDbfTableTest with an independent writer (Debian's
python3-dbf). Run once; the tables it writes are kept beside it in data/:

    /usr/bin/python3 tests/dio/make_dbf_fixtures.py
"""

import os

import dbf

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "data")


def write(name, fields, rows, deleted=()):
    path = os.path.join(HERE, name)
    if os.path.exists(path):
        os.remove(path)
    table = dbf.Table(path, fields, dbf_type="db3", codepage="cp936")
    table.open(dbf.READ_WRITE)
    for row in rows:
        table.append(row)
    for index in deleted:
        dbf.delete(table[index])
    table.close()


def main():
    # The broker list as the broker-queue display reads it.
    write("brokerlist.dbf", "IDS N(6,0); BROKERNAME C(20)",
          [(1000, "Alpha Securities"), (2000, "瀚汀证券"), (3000, "Gamma")])
    # Several field types back to back, one record marked deleted.
    write("mixed.dbf", "CODE C(6); PRICE N(10,2); LISTED D; ACTIVE L; NOTE C(30)",
          [("600000", 12.5, dbf.Date(2009, 1, 12), True, "first"),
           ("000001", -3.25, dbf.Date(1999, 12, 31), False, "deleted row"),
           ("IF0912", 3456.8, None, None, "")],
          deleted=(1,))


if __name__ == "__main__":
    main()
