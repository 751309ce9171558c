#!/usr/bin/env python3
"""Writes the fuzz seeds from the protocol's worked examples: python3 fuzz/make_seeds.py

fuzz_decode seeds are read replies, as raw bytes (*.bin) and as hex text (*.hex).
fuzz_roundtrip seeds are the byte choices that fuzz/harness.h turns into records."""
import pathlib
import struct

here = pathlib.Path(__file__).resolve().parent


def write(target, name, data):
    path = here / "seeds" / target / name
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_bytes(data)


# The write example: MMSI 123456789, name AB, interval index 3, type 30, call sign CALL,
# manufacturer XY, model 15, serial 1, A 10, B 20, C 3, D 4 (bytes 2 to 43 of its frame).
example_record = bytes.fromhex("04" "15cd5b07" "4142" + "20" * 18 + "0100f0" "608601" "1e" "2008324c3000" "014140c4")
assert len(example_record) == 42
example_reply = bytes.fromhex("2540") + example_record

# The read edge cases: interval 0x15, MMSI FF FF FF FF, a name with inner spaces and NUL bytes,
# model 3 serial 12345, manufacturer 83 10 00 (ABC), call-sign codes 1 32 2 0 27 48 57.
edge_record = (bytes.fromhex("15" "ffffffff") + b"A B\0\0C".ljust(20, b" ") + bytes.fromhex("393030" "831000" "ff")
               + bytes.fromhex("39bc01021800" "01414146"))
assert len(edge_record) == 42
edge_reply = bytes.fromhex("2540") + edge_record

decode = {
    "example_reply.bin": example_reply,
    "example_reply.hex": example_reply.hex().upper().encode(),
    "edge_reply.bin": edge_reply,
    "edge_reply.hex": edge_reply.hex().upper().encode(),
    "unprogrammed.bin": bytes.fromhex("2540") + b"\xff" * 42,
    "prefix_only.hex": b"25",
    "cut_in_mmsi.hex": example_reply[:5].hex().upper().encode(),
    "long_reply.bin": example_reply + b"\xff" * 22,
}
for name, data in decode.items():
    write("fuzz_decode", name, data)


# The choices of harness.h: numbers are 4 bytes, most significant first, taken modulo the
# range's size; a text is a length byte and one index byte per character.
def number(value):
    return struct.pack(">I", value)


def text(value, alphabet):
    return bytes([len(value)]) + bytes(alphabet.index(c) for c in value)


NAME = "".join(chr(c) for c in range(0x20, 0x60))
LETTERS = "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
CALL = LETTERS + "0123456789"


def record(mmsi, name, interval, ship, call, vendor, model, serial, a, b, c, d):
    return (number(mmsi) + text(name, NAME) + number(interval + 1) + number(ship) + text(call, CALL)
            + text(vendor, LETTERS) + number(model) + number(serial) + number(a) + number(b) + number(c) + number(d))


# anyText: a length byte, then per character a kind byte (below 160: the digit kind % 10).
def digits(value):
    return bytes([len(value)]) + bytes(int(ch) for ch in value)


def wild(mmsi, interval, ship, model, serial, a, b, c, d):
    return (digits(mmsi) + digits("") + number(interval & 0xFFFFFFFF) + number(ship & 0xFFFFFFFF) + digits("")
            + digits("") + digits(model) + digits(serial) + digits(a) + digits(b) + digits(c) + digits(d))


roundtrip = {
    "example.bin": record(123456789, "AB", 3, 30, "CALL", "XY", 15, 1, 10, 20, 3, 4),
    "vectors.bin": record(412345678, "ABC" + " " * 17, 19, 0, "ABC", "AB", 3, 12345, 10, 20, 5, 6),
    "maxima.bin": record(999999999, "_" * 20, -1, 255, "Z9Z9Z9Z", "ZZZ", 15, 1048575, 511, 511, 63, 63),
    # Values the form lets stand while they are typed, after a proper record.
    "out_of_range.bin": record(0, "", 0, 0, "", "", 0, 0, 0, 0, 0, 0)
    + wild("9" * 25, 20, 256, "16", "9999999", "512", "600", "64", "99"),
}
for name, data in roundtrip.items():
    write("fuzz_roundtrip", name, data)
