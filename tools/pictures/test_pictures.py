#!/usr/bin/env python3
"""Reads back the pictures that make_pictures.py drew and checks their formats, sizes and content.

Usage: test_pictures.py PICTURES_FOLDER

The reader here is written apart from the generator's writer, so that a fault in how the generator
lays out a file is seen, not repeated.
"""

import os
import struct
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
GENERATOR = os.path.join(HERE, "make_pictures.py")
FOLDER = None

STANDARD_16 = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]


class FormatError(Exception):
    pass


def read_bmp(data):
    """Parses a bottom-up BI_RGB bitmap file with a 40-byte info header and checks that its fields
    agree with each other and with the file's length. Returns a dict with width, height, bits,
    table (list of (r, g, b)) and rows (top row first; colour indices, or (r, g, b) for 24-bit)."""
    if len(data) < 54:
        raise FormatError("shorter than the two headers")
    sig, file_size, res1, res2, offset = struct.unpack_from("<2sIHHI", data, 0)
    if sig != b"BM":
        raise FormatError("no BM signature")
    if file_size != len(data):
        raise FormatError("file size field %d, file %d" % (file_size, len(data)))
    if res1 or res2:
        raise FormatError("reserved fields set")
    (size, width, height, planes, bits, compression, image_size, _, _, used,
     _) = struct.unpack_from("<IiiHHIIiiII", data, 14)
    if size != 40:
        raise FormatError("header size %d" % size)
    if width <= 0 or height <= 0:
        raise FormatError("not a bottom-up picture: %d x %d" % (width, height))
    if planes != 1 or compression != 0:
        raise FormatError("planes %d, compression %d" % (planes, compression))
    if bits not in (4, 8, 24):
        raise FormatError("bit count %d" % bits)
    entries = 0 if bits == 24 else (used or (1 << bits))
    if bits != 24 and used not in (0, 1 << bits):
        raise FormatError("colours used %d for %d bits" % (used, bits))
    if offset != 14 + 40 + 4 * entries:
        raise FormatError("pixel data at %d, not right after the colour table" % offset)
    stride = ((width * bits + 31) // 32) * 4
    if image_size not in (0, stride * height):
        raise FormatError("image size field %d, rows need %d" % (image_size, stride * height))
    if len(data) != offset + stride * height:
        raise FormatError("%d bytes of pixels, %d rows of %d bytes" %
                          (len(data) - offset, height, stride))
    table = []
    for i in range(entries):
        b, g, r, reserved = data[54 + 4 * i: 58 + 4 * i]
        if reserved:
            raise FormatError("colour %d has its reserved byte set" % i)
        table.append((r, g, b))
    rows = []
    for y in range(height):
        line = data[offset + (height - 1 - y) * stride: offset + (height - y) * stride]
        if bits == 24:
            row = [(line[3 * x + 2], line[3 * x + 1], line[3 * x]) for x in range(width)]
            padding = line[3 * width:]
        elif bits == 8:
            row = list(line[:width])
            padding = line[width:]
        else:
            row = [(line[x // 2] >> (4 if x % 2 == 0 else 0)) & 15 for x in range(width)]
            padding = line[(width + 1) // 2:]
        if any(padding):
            raise FormatError("row %d has padding that is not zero" % y)
        if bits != 24 and any(i >= entries for i in row):
            raise FormatError("row %d uses a colour outside the table" % y)
        rows.append(row)
    return {"width": width, "height": height, "bits": bits, "table": table, "rows": rows}


def read_ico(data):
    """Parses an icon file of 32-bit images; returns {size: rows of (r, g, b, a, masked)}."""
    reserved, kind, count = struct.unpack_from("<HHH", data, 0)
    if reserved != 0 or kind != 1:
        raise FormatError("not an icon directory")
    images = {}
    for i in range(count):
        w, h, colours, res, planes, bits, length, offset = struct.unpack_from("<BBBBHHII", data,
                                                                              6 + 16 * i)
        if w != h or colours != 0 or res != 0 or planes != 1 or bits != 32:
            raise FormatError("entry %d: %d x %d, %d bits" % (i, w, h, bits))
        if offset + length > len(data):
            raise FormatError("entry %d reaches past the file" % i)
        (size, dw, dh, dplanes, dbits, compression) = struct.unpack_from("<IiiHHI", data, offset)
        if size != 40 or dw != w or dh != 2 * h or dplanes != 1 or dbits != 32 or compression:
            raise FormatError("entry %d: its picture's header does not match" % i)
        mask_stride = ((w + 31) // 32) * 4
        if length != 40 + w * h * 4 + mask_stride * h:
            raise FormatError("entry %d: %d bytes" % (i, length))
        pixels = offset + 40
        mask = pixels + w * h * 4
        rows = []
        for y in range(h):
            src = h - 1 - y
            row = []
            for x in range(w):
                b, g, r, a = data[pixels + 4 * (src * w + x): pixels + 4 * (src * w + x) + 4]
                masked = bool(data[mask + src * mask_stride + x // 8] & (0x80 >> (x % 8)))
                row.append((r, g, b, a, masked))
            rows.append(row)
        images[w] = rows
    return images


def load(name):
    with open(os.path.join(FOLDER, name), "rb") as f:
        return f.read()


def luminance(c):
    return 0.299 * c[0] + 0.587 * c[1] + 0.114 * c[2]


def mean_luminance(rows, x0, y0, x1, y1):
    values = [luminance(rows[y][x]) for y in range(y0, y1) for x in range(x0, x1)]
    return sum(values) / len(values)


def switch_paddles():
    """The four switch pictures' rows, and the mean luminance of each one's paddle (its rocker
    without the bezel), by name: top_on, bot_on, top_off, bot_off."""
    halves = {name: read_bmp(load("sw-%s.bmp" % name))["rows"]
              for name in ("top_on", "bot_on", "top_off", "bot_off")}
    paddle = {name: mean_luminance(rows, 14, 14 if name.startswith("top") else 6,
                                   40, 42 if name.startswith("top") else 34)
              for name, rows in halves.items()}
    return halves, paddle


class Formats(unittest.TestCase):
    FILES = [
        # name, width, height, bit count
        ("open.bmp", 330, 76, 24),
        ("closed.bmp", 330, 76, 24),
        ("sw-top_on.bmp", 54, 48, 24),
        ("sw-bot_on.bmp", 54, 48, 24),
        ("sw-top_off.bmp", 54, 48, 24),
        ("sw-bot_off.bmp", 54, 48, 24),
        ("fallback.bmp", 1, 1, 4),
        ("notfound.bmp", 55, 33, 4),
        ("question.bmp", 32, 32, 4),
    ]

    def test_sizes_depths_and_layout(self):
        for name, width, height, bits in self.FILES:
            with self.subTest(name=name):
                bmp = read_bmp(load(name))
                self.assertEqual((bmp["width"], bmp["height"], bmp["bits"]), (width, height, bits))
                if bits == 4:
                    self.assertEqual(bmp["table"], STANDARD_16)

    def test_reader_catches_broken_files(self):
        good = load("notfound.bmp")
        unpadded = bytearray(good)
        del unpadded[-3:]   # the last row without its padding
        struct.pack_into("<I", unpadded, 2, len(unpadded))
        far_pixels = bytearray(good)
        struct.pack_into("<I", far_pixels, 10, 14 + 40 + 64 + 4)
        dirty_padding = bytearray(load("open.bmp"))
        dirty_padding[-1] = 0x5A   # 330 pixels of 3 bytes leave 2 bytes of padding a row
        for label, data in (("unpadded", unpadded), ("pixels not after table", far_pixels),
                            ("padding", dirty_padding), ("truncated", good[:60]),
                            ("signature", b"MB" + good[2:])):
            with self.subTest(label):
                with self.assertRaises(FormatError):
                    read_bmp(bytes(data))

    def test_icon_has_both_sizes_with_matching_masks(self):
        images = read_ico(load("tavrin.ico"))
        self.assertEqual(sorted(images), [16, 32])
        for size, rows in images.items():
            with self.subTest(size=size):
                for row in rows:
                    for (r, g, b, a, masked) in row:
                        self.assertEqual(masked, a < 128)
                self.assertTrue(rows[0][size - 1][4], "chamfered corner shows through")
                self.assertEqual(rows[size // 2][size // 2][3], 255)
                opaque = sum(1 for row in rows for p in row if not p[4])
                self.assertGreater(opaque, size * size * 3 // 4)


class Content(unittest.TestCase):
    def test_fallback_is_one_black_pixel(self):
        bmp = read_bmp(load("fallback.bmp"))
        self.assertEqual(bmp["rows"], [[0]])
        self.assertEqual(bmp["table"][0], (0, 0, 0))

    def test_not_found_is_two_lines_of_black_on_white(self):
        rows = read_bmp(load("notfound.bmp"))["rows"]
        self.assertEqual({i for row in rows for i in row}, {0, 15})
        for y in (0, len(rows) - 1):
            self.assertEqual(set(rows[y]), {15}, "a white border above and below")
        self.assertEqual({row[0] for row in rows} | {row[-1] for row in rows}, {15})
        inked = [y for y, row in enumerate(rows) if 0 in row]
        bands = []
        for y in inked:
            if bands and bands[-1][1] == y - 1:
                bands[-1][1] = y
            else:
                bands.append([y, y])
        self.assertEqual(len(bands), 2, "two lines of text")

        def ink_width(band):
            xs = [x for y in range(band[0], band[1] + 1) for x, i in enumerate(rows[y]) if i == 0]
            return max(xs) - min(xs) + 1
        self.assertLess(ink_width(bands[0]), ink_width(bands[1]), "'Not' above 'Found'")

    def test_question_mark_is_blue_over_a_page(self):
        rows = read_bmp(load("question.bmp"))["rows"]
        used = {i for row in rows for i in row}
        self.assertTrue({0, 12, 15} <= used, used)
        blue = [(x, y) for y, row in enumerate(rows) for x, i in enumerate(row) if i == 12]
        self.assertGreater(len(blue), 60)
        self.assertGreater(sum(x for x, _ in blue) / len(blue), 16, "over the page's right half")

    def test_slot_is_dark_when_open_and_shows_the_diskette_when_closed(self):
        opened = read_bmp(load("open.bmp"))["rows"]
        closed = read_bmp(load("closed.bmp"))["rows"]
        # The middle of the slot: the dark opening, or the diskette's pale label.
        self.assertLess(mean_luminance(opened, 120, 28, 210, 32), 50)
        self.assertGreater(mean_luminance(closed, 120, 32, 210, 48), 180)
        # The same face around it: the border and the corners are untouched by the diskette.
        for y in (0, 1, 2, 10, 70, 75):
            self.assertEqual(opened[y], closed[y], "row %d" % y)
        self.assertEqual([r[:40] for r in opened], [r[:40] for r in closed])
        # The face is not one flat colour, and the slot's ends are anti-aliased.
        self.assertGreater(len({p for row in opened for p in row}), 200)

    def test_switch_halves_pressed_and_raised(self):
        halves, paddle = switch_paddles()
        # On: the lamp lights the "I" half, the brightest of all; its "O" half is not lit.
        for other in ("bot_on", "top_off", "bot_off"):
            self.assertGreater(paddle["top_on"], paddle[other] + 10, other)
        # Off: the "O" half is pressed in, darker than the raised "I" half.
        self.assertLess(paddle["bot_off"], paddle["top_off"])
        # A red rocker.
        for name, rows in halves.items():
            r, g, b = rows[24][16]
            self.assertGreater(r, 2 * g, name)

    def test_switch_reads_on_or_off_at_a_glance(self):
        # The lit "I" half of the switched-on rocker against every half that is not lit: the same
        # "I" half switched off, and both "O" halves. The lit one must be far brighter than each
        # (at least 2.5 times and 80 levels of luminance), and the unlit ones plainly dark.
        _, paddle = switch_paddles()
        figures = ", ".join("%s %.1f" % (n, paddle[n]) for n in sorted(paddle))
        for unlit in ("top_off", "bot_on", "bot_off"):
            self.assertGreaterEqual(paddle["top_on"], 2.5 * paddle[unlit], "%s (%s)" % (unlit, figures))
            self.assertGreaterEqual(paddle["top_on"] - paddle[unlit], 80.0, "%s (%s)" % (unlit, figures))
            self.assertLess(paddle[unlit], 60.0, "%s is not dark (%s)" % (unlit, figures))


class Generator(unittest.TestCase):
    def test_same_bytes_on_every_run_and_in_the_build(self):
        with tempfile.TemporaryDirectory() as out:
            subprocess.run([sys.executable, GENERATOR, out], check=True)
            names = sorted(os.listdir(out))
            self.assertEqual(names, sorted(f for f in os.listdir(FOLDER)))
            for name in names:
                with open(os.path.join(out, name), "rb") as f:
                    self.assertEqual(f.read(), load(name), name)

    def test_no_folder_is_a_usage_error(self):
        run = subprocess.run([sys.executable, GENERATOR], capture_output=True, text=True)
        self.assertEqual(run.returncode, 2)
        self.assertIn("usage", run.stderr)


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.stderr.write("usage: test_pictures.py PICTURES_FOLDER\n")
        sys.exit(2)
    FOLDER = sys.argv[1]
    unittest.main(argv=[sys.argv[0]] + sys.argv[2:])
