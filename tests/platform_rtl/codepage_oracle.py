#!/usr/bin/env python3
"""Writes the characters of every byte and every double-byte pair of the Windows code pages as Python's codecs
(the vendors' tables) read them: one line per byte sequence, "<code page> <bytes in hex> <UTF-16 units in hex>",
"-" where the sequence is no character."""
import sys

CODECS = {437: "cp437", 850: "cp850", 874: "cp874", 932: "cp932", 949: "cp949", 1250: "cp1250", 1251: "cp1251",
          1252: "cp1252", 1253: "cp1253", 1254: "cp1254", 1255: "cp1255", 1256: "cp1256", 1257: "cp1257",
          1258: "cp1258", 1361: "johab", 10000: "mac_roman"}


def units(data, codec):
    try:
        text = data.decode(codec)
    except UnicodeDecodeError:
        return "-"
    return "".join("%04X" % ord(c) for c in text) if all(ord(c) < 0x10000 for c in text) else "-"


def main(path):
    with open(path, "w") as out:
        for page, codec in CODECS.items():
            leads = []
            for b in range(256):
                byte = bytes([b])
                try:
                    byte.decode(codec)
                except UnicodeDecodeError as e:
                    if "incomplete" in e.reason or "truncated" in e.reason:
                        leads.append(b)
                out.write("%d %02X %s\n" % (page, b, units(byte, codec)))
            for lead in leads:
                for trail in range(256):
                    out.write("%d %02X%02X %s\n" % (page, lead, trail, units(bytes([lead, trail]), codec)))


if __name__ == "__main__":
    main(sys.argv[1])
