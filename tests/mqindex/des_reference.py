#!/usr/bin/env python3
"""Second implementation of the indicator-file cipher, kept apart from the C++ code.

It writes des_known_answers.txt beside itself: known-answer blocks and whole enciphered
files that CDesEnc must reproduce. Run it again only when the cases below change:

    python3 tests/mqindex/des_reference.py

The cipher uses the DES tables with three differences from the published algorithm: bit j
of byte i is entry 8i + j with bit 0 the least significant, S-box outputs are written
least significant bit first, and the halves are not swapped before the final permutation.
The same code with the published conventions reproduces the published DES vectors, which
checks the tables before anything is written.
"""

import os
import struct

IP = [58, 50, 42, 34, 26, 18, 10, 2, 60, 52, 44, 36, 28, 20, 12, 4,
      62, 54, 46, 38, 30, 22, 14, 6, 64, 56, 48, 40, 32, 24, 16, 8,
      57, 49, 41, 33, 25, 17, 9, 1, 59, 51, 43, 35, 27, 19, 11, 3,
      61, 53, 45, 37, 29, 21, 13, 5, 63, 55, 47, 39, 31, 23, 15, 7]

FP = [40, 8, 48, 16, 56, 24, 64, 32, 39, 7, 47, 15, 55, 23, 63, 31,
      38, 6, 46, 14, 54, 22, 62, 30, 37, 5, 45, 13, 53, 21, 61, 29,
      36, 4, 44, 12, 52, 20, 60, 28, 35, 3, 43, 11, 51, 19, 59, 27,
      34, 2, 42, 10, 50, 18, 58, 26, 33, 1, 41, 9, 49, 17, 57, 25]

E = [32, 1, 2, 3, 4, 5, 4, 5, 6, 7, 8, 9,
     8, 9, 10, 11, 12, 13, 12, 13, 14, 15, 16, 17,
     16, 17, 18, 19, 20, 21, 20, 21, 22, 23, 24, 25,
     24, 25, 26, 27, 28, 29, 28, 29, 30, 31, 32, 1]

P = [16, 7, 20, 21, 29, 12, 28, 17, 1, 15, 23, 26, 5, 18, 31, 10,
     2, 8, 24, 14, 32, 27, 3, 9, 19, 13, 30, 6, 22, 11, 4, 25]

PC1 = [57, 49, 41, 33, 25, 17, 9, 1, 58, 50, 42, 34, 26, 18,
       10, 2, 59, 51, 43, 35, 27, 19, 11, 3, 60, 52, 44, 36,
       63, 55, 47, 39, 31, 23, 15, 7, 62, 54, 46, 38, 30, 22,
       14, 6, 61, 53, 45, 37, 29, 21, 13, 5, 28, 20, 12, 4]

PC2 = [14, 17, 11, 24, 1, 5, 3, 28, 15, 6, 21, 10,
       23, 19, 12, 4, 26, 8, 16, 7, 27, 20, 13, 2,
       41, 52, 31, 37, 47, 55, 30, 40, 51, 45, 33, 48,
       44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32]

SHIFTS = [1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1]

SBOX = [
    [[14, 4, 13, 1, 2, 15, 11, 8, 3, 10, 6, 12, 5, 9, 0, 7],
     [0, 15, 7, 4, 14, 2, 13, 1, 10, 6, 12, 11, 9, 5, 3, 8],
     [4, 1, 14, 8, 13, 6, 2, 11, 15, 12, 9, 7, 3, 10, 5, 0],
     [15, 12, 8, 2, 4, 9, 1, 7, 5, 11, 3, 14, 10, 0, 6, 13]],
    [[15, 1, 8, 14, 6, 11, 3, 4, 9, 7, 2, 13, 12, 0, 5, 10],
     [3, 13, 4, 7, 15, 2, 8, 14, 12, 0, 1, 10, 6, 9, 11, 5],
     [0, 14, 7, 11, 10, 4, 13, 1, 5, 8, 12, 6, 9, 3, 2, 15],
     [13, 8, 10, 1, 3, 15, 4, 2, 11, 6, 7, 12, 0, 5, 14, 9]],
    [[10, 0, 9, 14, 6, 3, 15, 5, 1, 13, 12, 7, 11, 4, 2, 8],
     [13, 7, 0, 9, 3, 4, 6, 10, 2, 8, 5, 14, 12, 11, 15, 1],
     [13, 6, 4, 9, 8, 15, 3, 0, 11, 1, 2, 12, 5, 10, 14, 7],
     [1, 10, 13, 0, 6, 9, 8, 7, 4, 15, 14, 3, 11, 5, 2, 12]],
    [[7, 13, 14, 3, 0, 6, 9, 10, 1, 2, 8, 5, 11, 12, 4, 15],
     [13, 8, 11, 5, 6, 15, 0, 3, 4, 7, 2, 12, 1, 10, 14, 9],
     [10, 6, 9, 0, 12, 11, 7, 13, 15, 1, 3, 14, 5, 2, 8, 4],
     [3, 15, 0, 6, 10, 1, 13, 8, 9, 4, 5, 11, 12, 7, 2, 14]],
    [[2, 12, 4, 1, 7, 10, 11, 6, 8, 5, 3, 15, 13, 0, 14, 9],
     [14, 11, 2, 12, 4, 7, 13, 1, 5, 0, 15, 10, 3, 9, 8, 6],
     [4, 2, 1, 11, 10, 13, 7, 8, 15, 9, 12, 5, 6, 3, 0, 14],
     [11, 8, 12, 7, 1, 14, 2, 13, 6, 15, 0, 9, 10, 4, 5, 3]],
    [[12, 1, 10, 15, 9, 2, 6, 8, 0, 13, 3, 4, 14, 7, 5, 11],
     [10, 15, 4, 2, 7, 12, 9, 5, 6, 1, 13, 14, 0, 11, 3, 8],
     [9, 14, 15, 5, 2, 8, 12, 3, 7, 0, 4, 10, 1, 13, 11, 6],
     [4, 3, 2, 12, 9, 5, 15, 10, 11, 14, 1, 7, 6, 0, 8, 13]],
    [[4, 11, 2, 14, 15, 0, 8, 13, 3, 12, 9, 7, 5, 10, 6, 1],
     [13, 0, 11, 7, 4, 9, 1, 10, 14, 3, 5, 12, 2, 15, 8, 6],
     [1, 4, 11, 13, 12, 3, 7, 14, 10, 15, 6, 8, 0, 5, 9, 2],
     [6, 11, 13, 8, 1, 4, 10, 7, 9, 5, 0, 15, 14, 2, 3, 12]],
    [[13, 2, 8, 4, 6, 15, 11, 1, 10, 9, 3, 14, 5, 0, 12, 7],
     [1, 15, 13, 8, 10, 3, 7, 4, 12, 5, 6, 11, 0, 14, 9, 2],
     [7, 11, 4, 1, 9, 12, 14, 2, 0, 6, 10, 13, 15, 3, 5, 8],
     [2, 1, 14, 7, 4, 10, 8, 13, 15, 12, 9, 0, 3, 5, 6, 11]],
]


class Variant:
    """Bit conventions: the terminal's (published=False) or the published DES (True)."""

    def __init__(self, published):
        self.published = published

    def to_bits(self, data):
        if self.published:
            return [(data[k // 8] >> (7 - k % 8)) & 1 for k in range(64)]
        return [(data[k // 8] >> (k % 8)) & 1 for k in range(64)]

    def from_bits(self, bits):
        out = bytearray(8)
        for k, bit in enumerate(bits):
            if bit:
                out[k // 8] |= 1 << ((7 - k % 8) if self.published else (k % 8))
        return bytes(out)

    def sbox_bits(self, value):
        if self.published:
            return [(value >> (3 - n)) & 1 for n in range(4)]
        return [(value >> n) & 1 for n in range(4)]


def permute(bits, table):
    return [bits[t - 1] for t in table]


def round_keys(variant, key8):
    cd = permute(variant.to_bits(key8), PC1)
    c, d = cd[:28], cd[28:]
    keys = []
    for shift in SHIFTS:
        c = c[shift:] + c[:shift]
        d = d[shift:] + d[:shift]
        keys.append(permute(c + d, PC2))
    return keys


def feistel(variant, r, key):
    x = [a ^ b for a, b in zip(permute(r, E), key)]
    out = []
    for i in range(8):
        b = x[6 * i:6 * i + 6]
        row = 2 * b[0] + b[5]
        col = 8 * b[1] + 4 * b[2] + 2 * b[3] + b[4]
        out += variant.sbox_bits(SBOX[i][row][col])
    return permute(out, P)


def crypt_block(variant, block, keys, decipher):
    bits = permute(variant.to_bits(block), IP)
    if variant.published:
        left, right = bits[:32], bits[32:]
        order = reversed(keys) if decipher else keys
        for k in order:
            left, right = right, [a ^ b for a, b in zip(left, feistel(variant, right, k))]
        return variant.from_bits(permute(right + left, FP))
    # The terminal's form: deciphering swaps the roles of the stored halves, and the halves
    # go to the final permutation in the order they are stored.
    first, second = bits[:32], bits[32:]
    if not decipher:
        for k in keys:
            first, second = second, [a ^ b for a, b in zip(first, feistel(variant, second, k))]
        return variant.from_bits(permute(first + second, FP))
    r, l = first, second
    for k in reversed(keys):
        r, l = [a ^ b for a, b in zip(l, feistel(variant, r, k))], r
    return variant.from_bits(permute(r + l, FP))


class Cipher:
    """The key handling and buffer modes of the terminal's cipher."""

    def __init__(self, key_text):
        assert 1 <= len(key_text) <= 16
        self.variant = Variant(False)
        self.key_field = key_text + bytes(16 - len(key_text))
        self.triple = len(key_text) > 8
        self.keys1 = round_keys(self.variant, self.key_field[:8])
        self.keys2 = round_keys(self.variant, self.key_field[8:]) if self.triple else None

    def _block(self, block, decipher):
        v = self.variant
        if not self.triple:
            return crypt_block(v, block, self.keys1, decipher)
        b = crypt_block(v, block, self.keys1, decipher)
        b = crypt_block(v, b, self.keys2, not decipher)
        return crypt_block(v, b, self.keys1, decipher)

    def encrypt(self, data):
        whole = len(data) // 8 * 8
        return b"".join(self._block(data[i:i + 8], False) for i in range(0, whole, 8)) + data[whole:]

    def decrypt(self, data):
        whole = len(data) // 8 * 8
        return b"".join(self._block(data[i:i + 8], True) for i in range(0, whole, 8)) + data[whole:]

    def encrypt_file(self, plain):
        out = struct.pack("<II", 1, len(plain)) + self.encrypt(self.key_field)
        for pos in range(0, len(plain), 10240):
            chunk = plain[pos:pos + 10240]
            chunk += bytes(-len(chunk) % 8)  # pad bytes: zero here, of no meaning to a reader
            out += self.encrypt(chunk)
        return out


def check_tables():
    for box in SBOX:
        for row in box:
            assert sorted(row) == list(range(16))
    assert sorted(IP) == sorted(FP) == list(range(1, 65)) == sorted(permute(IP, FP))
    assert sorted(P) == list(range(1, 33))
    published = Variant(True)
    vectors = [
        ("133457799BBCDFF1", "0123456789ABCDEF", "85E813540F0AB405"),
        ("0E329232EA6D0D73", "8787878787878787", "0000000000000000"),
        ("0123456789ABCDEF", "4E6F772069732074", "3FA40E8A984D4815"),
    ]
    for key, plain, cipher in vectors:
        keys = round_keys(published, bytes.fromhex(key))
        got = crypt_block(published, bytes.fromhex(plain), keys, False)
        assert got.hex().upper() == cipher, (key, plain, got.hex())
        back = crypt_block(published, got, keys, True)
        assert back.hex().upper() == plain


def main():
    check_tables()
    block_cases = [
        (b"A", bytes(8)),
        (b"Telva", bytes(range(8))),
        (b"MqIndex!", b"\xff" * 8),
        (b"MqIndex!", b"\x01\x23\x45\x67\x89\xab\xcd\xef"),
        (b"12345678", b"indicator file! "),
        (b"123456789", b"\x80\x00\x00\x00\x00\x00\x00\x01"),
        (b"\xb9\xab\xca\xbd\xb1\xe0\xbc\xad", bytes(range(100, 124))),
        (b"0123456789ABCDEF", b"The quick brown fox jumps over!!"),
        (b"\x7f\x01\xfe\x80 key ~", bytes(range(0, 256, 7))[:32]),
    ]
    file_cases = [
        (b"MqIndexS", b""),
        (b"user key 12", b"MqIndex\x01\x00\x00\x00 twenty-one bytes"),
        (b"0123456789ABCDEF", bytes((i * 37 + 11) & 0xFF for i in range(45))),
    ]
    lines = [
        "# Known answers of the indicator-file cipher, written by des_reference.py.",
        "# block <key> <plain> <cipher>: CDesEnc(key).EncryptBuffer(plain) == cipher",
        "# file <key> <plain> <enciphered file>: the whole file EncryptFile writes",
        "# All fields in hexadecimal; '-' stands for no bytes.",
    ]

    def hx(data):
        return data.hex() if data else "-"

    for key, plain in block_cases:
        c = Cipher(key)
        cipher = c.encrypt(plain)
        assert c.decrypt(cipher) == plain
        lines.append(f"block {hx(key)} {hx(plain)} {hx(cipher)}")
    for key, plain in file_cases:
        lines.append(f"file {hx(key)} {hx(plain)} {hx(Cipher(key).encrypt_file(plain))}")
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "des_known_answers.txt")
    with open(path, "w", encoding="ascii") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
