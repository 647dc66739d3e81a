#!/usr/bin/env python3
"""Writes a program's window icon (the server's, or with --configurator the configurator's): 16 x 16 pixels,
16 colours, as a Windows .ico file."""
import struct
import sys

# The 16 colours of the standard palette, as (red, green, blue).
PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0), (0, 0, 255), (255, 0, 255), (0, 255, 255),
    (255, 255, 255),
]

# One letter per pixel, top row first: '.' transparent, otherwise a palette index in hex.
PIXELS = [
    "................",
    ".44444444444444.",
    ".4CCCCCCCCCCCC4.",
    ".4CFFFFFCCCCCC4.",
    ".4CFCCCCFCCCCC4.",
    ".4CFCCCCCFCCCC4.",
    ".4CFCCCCCFCCCC4.",
    ".4CFCCCCCFCCCC4.",
    ".4CFCCCCFCCCCC4.",
    ".4CFFFFFCCCCCC4.",
    ".4CCCCCCCCCCCC4.",
    ".4BBBBBBBBBBBB4.",
    ".4B8B8B8B8B8BB4.",
    ".4BBBBBBBBBBBB4.",
    ".44444444444444.",
    "................",
]


# The configurator: a sheet with ticked rows.
CONFIGURATOR_PIXELS = [
    "................",
    ".00000000000....",
    ".0FFFFFFFFF0F0..",
    ".0FFFFFFFFF0FF0.",
    ".0F000FFFFF00000",
    ".0F0A0F8888FFF0.",
    ".0F000FFFFFFFF0.",
    ".0FFFFFFFFFFFF0.",
    ".0F000FFFFFFFF0.",
    ".0F0A0F8888FFF0.",
    ".0F000FFFFFFFF0.",
    ".0FFFFFFFFFFFF0.",
    ".0F000F8888FFF0.",
    ".0FFFFFFFFFFFF0.",
    ".00000000000000.",
    "................",
]


def icon_bytes(pixels=PIXELS):
    size = 16
    xor_rows, and_rows = [], []
    for row in reversed(pixels):  # bitmaps are stored bottom row first
        indexes = [0 if c == "." else int(c, 16) for c in row]
        xor_rows.append(bytes((indexes[i] << 4) | indexes[i + 1] for i in range(0, size, 2)))
        mask = 0
        for c in row:
            mask = (mask << 1) | (1 if c == "." else 0)
        and_rows.append(struct.pack(">H", mask) + b"\0\0")  # rows padded to 32 bits
    palette = b"".join(struct.pack("BBBB", b, g, r, 0) for r, g, b in PALETTE)
    bits = b"".join(xor_rows) + b"".join(and_rows)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 4, 0, len(bits), 0, 0, 16, 0)
    image = header + palette + bits
    directory = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", size, size, 16, 0, 1, 4, len(image), 6 + 16)
    return directory + entry + image


if __name__ == "__main__":
    pixels = CONFIGURATOR_PIXELS if "--configurator" in sys.argv[2:] else PIXELS
    with open(sys.argv[1], "wb") as out:
        out.write(icon_bytes(pixels))
