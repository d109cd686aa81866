#!/usr/bin/env python3
"""Draws the pictures of the drive's front panel and the executable's bitmaps and icon.

Usage: make_pictures.py OUTPUT_FOLDER

Writes into OUTPUT_FOLDER (created if missing):
  open.bmp, closed.bmp          the disk slot, empty and with a diskette in it (330 x 76, 24-bit)
  sw-top_on.bmp, sw-bot_on.bmp  the two halves of the rocker power switch, switched on (54 x 48 each)
  sw-top_off.bmp, sw-bot_off.bmp                                      and switched off
  fallback.bmp                  one black pixel (1 x 1, 16 colours): what a picture field shows
                                when its file cannot be read
  notfound.bmp                  "Not" / "Found" in black on white (55 x 33, 16 colours)
  question.bmp                  a question mark over a page (32 x 32, 16 colours)
  tavrin.ico                    the application icon, a diskette (32 x 32 and 16 x 16, 32-bit)

Everything is drawn here by code, with the standard library only. Smooth pictures are shaded per
sample and supersampled so that their edges are anti-aliased; the 16-colour pictures are pixel art,
since a 16-colour table leaves no room for anti-aliasing. The output is the same byte for byte on
every run, and each file is written under a temporary name and renamed, so that a build never sees
a half-written picture.
"""

import math
import os
import struct
import sys

# ---------------------------------------------------------------------------------------------
# File writers
# ---------------------------------------------------------------------------------------------

# The 16-colour table of Windows, in its usual order (index 0 black ... 15 white), as (r, g, b).
STANDARD_16 = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]

BLACK, DARK_RED, DARK_GREEN, OLIVE, DARK_BLUE, PURPLE, TEAL, LIGHT_GREY = range(8)
DARK_GREY, RED, GREEN, YELLOW, BLUE, MAGENTA, CYAN, WHITE = range(8, 16)


def _write_atomically(path, data):
    temporary = path + ".tmp"
    with open(temporary, "wb") as f:
        f.write(data)
    os.replace(temporary, path)


def _info_header(width, height, bit_count, image_size, colours_used):
    # BITMAPINFOHEADER: size, width, height (positive: bottom-up), planes, bit count, compression
    # (BI_RGB), image size, resolution (2835 pixels per metre = 72 dpi), colours used, important.
    return struct.pack("<IiiHHIIiiII", 40, width, height, 1, bit_count, 0, image_size,
                       2835, 2835, colours_used, 0)


def bmp_24(width, height, rows):
    """A 24-bit bitmap file; rows is a list (top row first) of lists of (r, g, b)."""
    stride = (width * 3 + 3) & ~3
    pixels = bytearray()
    for row in reversed(rows):
        line = bytearray()
        for r, g, b in row:
            line += bytes((b, g, r))
        line += bytes(stride - len(line))
        pixels += line
    header = _info_header(width, height, 24, len(pixels), 0)
    offset = 14 + len(header)
    file_header = struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset)
    return file_header + header + bytes(pixels)


def bmp_4(width, height, rows):
    """A 16-colour bitmap file with the standard table; rows holds colour indices, top row first."""
    stride = ((width * 4 + 31) // 32) * 4
    pixels = bytearray()
    for row in reversed(rows):
        line = bytearray()
        for x in range(0, width, 2):
            high = row[x]
            low = row[x + 1] if x + 1 < width else 0
            line.append((high << 4) | low)
        line += bytes(stride - len(line))
        pixels += line
    table = b"".join(bytes((b, g, r, 0)) for r, g, b in STANDARD_16)
    header = _info_header(width, height, 4, len(pixels), 16)
    offset = 14 + len(header) + len(table)
    file_header = struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset)
    return file_header + header + table + bytes(pixels)


def ico(images):
    """An icon file; images is a list of (size, rows of (r, g, b, a)), each stored as a 32-bit DIB
    with its transparency mask (set where alpha is below one half)."""
    entries = []
    blobs = []
    offset = 6 + 16 * len(images)
    for size, rows in images:
        xor = bytearray()
        for row in reversed(rows):
            for r, g, b, a in row:
                xor += bytes((b, g, r, a))
        mask_stride = ((size + 31) // 32) * 4
        mask = bytearray()
        for row in reversed(rows):
            line = bytearray(mask_stride)
            for x, (_, _, _, a) in enumerate(row):
                if a < 128:
                    line[x // 8] |= 0x80 >> (x % 8)
            mask += line
        header = _info_header(size, size * 2, 32, len(xor) + len(mask), 0)
        blob = header + bytes(xor) + bytes(mask)
        entries.append(struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32,
                                   len(blob), offset))
        blobs.append(blob)
        offset += len(blob)
    return struct.pack("<HHH", 0, 1, len(images)) + b"".join(entries) + b"".join(blobs)


# ---------------------------------------------------------------------------------------------
# Shading helpers
# ---------------------------------------------------------------------------------------------

# Direction towards the light, in picture coordinates (y grows downward): from the upper left.
LIGHT_X, LIGHT_Y = -0.55, -0.835


def clamp(v, lo=0.0, hi=1.0):
    return lo if v < lo else hi if v > hi else v


def smoothstep(e0, e1, v):
    t = clamp((v - e0) / (e1 - e0))
    return t * t * (3.0 - 2.0 * t)


def mix(a, b, t):
    return (a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, a[2] + (b[2] - a[2]) * t)


def scale(c, k):
    return (c[0] * k, c[1] * k, c[2] * k)


def add(c, k):
    return (c[0] + k, c[1] + k, c[2] + k)


def box(px, py, cx, cy, hw, hh, r):
    """Signed distance from (px, py) to a rounded rectangle (negative inside)."""
    qx = abs(px - cx) - hw + r
    qy = abs(py - cy) - hh + r
    ox = qx if qx > 0.0 else 0.0
    oy = qy if qy > 0.0 else 0.0
    inside = qx if qx > qy else qy
    if inside > 0.0:
        inside = 0.0
    return math.sqrt(ox * ox + oy * oy) + inside - r


def box_normal(px, py, cx, cy, hw, hh, r):
    """Outward direction of the rounded rectangle's edge nearest to (px, py)."""
    e = 0.35
    gx = box(px + e, py, cx, cy, hw, hh, r) - box(px - e, py, cx, cy, hw, hh, r)
    gy = box(px, py + e, cx, cy, hw, hh, r) - box(px, py - e, cx, cy, hw, hh, r)
    n = math.sqrt(gx * gx + gy * gy) or 1.0
    return gx / n, gy / n


def grain(x, y):
    """A faint fixed texture in [-1, 1] per pixel, like the fine grain of moulded plastic."""
    h = (int(x) * 374761393 + int(y) * 668265263) & 0xFFFFFFFF
    h = ((h ^ (h >> 13)) * 1274126177) & 0xFFFFFFFF
    return ((h >> 8) & 0xFF) / 127.5 - 1.0


def render(width, height, shade):
    """Shades every pixel: 2 x 2 samples, and 4 x 4 more where those disagree (an edge)."""
    coarse = (0.25, 0.75)
    fine = (0.125, 0.375, 0.625, 0.875)
    rows = []
    for y in range(height):
        row = []
        for x in range(width):
            samples = [shade(x + ox, y + oy) for oy in coarse for ox in coarse]
            spread = 0.0
            for ch in range(len(samples[0])):
                values = [s[ch] for s in samples]
                spread = max(spread, max(values) - min(values))
            if spread > 3.0:
                samples = [shade(x + ox, y + oy) for oy in fine for ox in fine]
            n = len(samples)
            row.append(tuple(int(clamp(sum(s[ch] for s in samples) / n, 0.0, 255.0) + 0.5)
                             for ch in range(len(samples[0]))))
        rows.append(row)
    return rows


# ---------------------------------------------------------------------------------------------
# Pixel fonts
# ---------------------------------------------------------------------------------------------

# Bold letters, 11 rows high with 2-pixel strokes, for the "Not Found" picture.
BOLD_FONT = {
    "N": ["###....##", "###....##", "####...##", "####...##", "##.##..##", "##.##..##",
          "##..##.##", "##..##.##", "##...####", "##...####", "##....###"],
    "o": ["........", "........", "........", "..####..", ".######.", "###..###", "##....##",
          "##....##", "###..###", ".######.", "..####.."],
    "t": ["......", ".##...", ".##...", "#####.", "#####.", ".##...", ".##...", ".##...",
          ".##...", ".##.##", "..###."],
    "F": ["#######", "#######", "##.....", "##.....", "##.....", "######.", "######.", "##.....",
          "##.....", "##.....", "##....."],
    "u": ["........", "........", "........", "##....##", "##....##", "##....##", "##....##",
          "##....##", "##...###", "########", ".###..##"],
    "n": ["........", "........", "........", "##.###..", "########", "###...##", "##....##",
          "##....##", "##....##", "##....##", "##....##"],
    "d": ["......##", "......##", "......##", "..###.##", ".#######", "###..###", "##....##",
          "##....##", "###..###", ".#######", "..###.##"],
}

# Small capitals, 5 x 7, for the writing on the diskette's label.
SMALL_FONT = {
    "A": [".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"],
    "B": ["####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."],
    "D": ["####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."],
    "E": ["#####", "#....", "#....", "####.", "#....", "#....", "#####"],
    "I": [".###.", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."],
    "K": ["#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"],
    "N": ["#...#", "#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#"],
    "P": ["####.", "#...#", "#...#", "####.", "#....", "#....", "#...."],
    "R": ["####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"],
    "S": [".####", "#....", "#....", ".###.", "....#", "....#", "####."],
    "T": ["#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."],
    "1": ["..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."],
    "-": [".....", ".....", ".....", ".###.", ".....", ".....", "....."],
    " ": ["...", "...", "...", "...", "...", "...", "..."],
}


def text_mask(font, text, spacing):
    """The set of (x, y) pixels that the text covers, from its top-left corner, and its width."""
    pixels = set()
    x0 = 0
    for i, ch in enumerate(text):
        glyph = font[ch]
        for y, line in enumerate(glyph):
            for x, c in enumerate(line):
                if c == "#":
                    pixels.add((x0 + x, y))
        x0 += len(glyph[0]) + (spacing if i + 1 < len(text) else 0)
    return pixels, x0


# ---------------------------------------------------------------------------------------------
# The disk slot
# ---------------------------------------------------------------------------------------------

SLOT_W, SLOT_H = 330, 76

# The drive's face: the warm light grey of the FB-100's moulded case.
FACE_TOP = (226, 221, 207)
FACE_BOTTOM = (207, 201, 186)

# Recess around the slot, the slot itself and the finger scoop below it (centre, half sizes, radius).
RECESS = (165.0, 31.0, 130.0, 15.0, 9.0)
SLOT = (165.0, 30.0, 118.0, 4.6, 2.4)
SCOOP = (165.0, 35.0, 24.0, 10.0)

# The diskette's rear end standing out of the slot, seen a little from above: its top surface runs
# from where it leaves the slot (y DISK_Y0) to its near edge (DISK_Y1), then its edge face.
DISK_Y0, DISK_Y1, DISK_EDGE = 28.3, 55.5, 4.2
DISK_X0 = (57.0, 273.0)   # left and right at the slot
DISK_X1 = (53.0, 277.0)   # left and right at the near edge
DISK_MM = 90.0            # the diskette's width
DISK_OUT_MM = 33.0        # how far it stands out

LABEL_TEXT = "KNIT PATTERNS"
LABEL_TEXT2 = "DISK 1"


def face_colour(x, y):
    t = y / SLOT_H
    c = mix(FACE_TOP, FACE_BOTTOM, t)
    return add(c, grain(x, y) * 1.2)


def plate(x, y):
    """The face with a narrow raised bevel at its border."""
    c = face_colour(x, y)
    dl, dt, dr, db = x, y, SLOT_W - x, SLOT_H - y
    d = min(dl, dt, dr, db)
    if d < 1.0:
        return (128.0, 124.0, 113.0)
    if d < 3.0:
        if d == dl or d == dt:
            return mix(c, (250.0, 248.0, 240.0), 0.55 if d < 2.0 else 0.3)
        return mix(c, (150.0, 144.0, 130.0), 0.55 if d < 2.0 else 0.3)
    return c


def recessed(c, d, nx, ny, wall, depth_light):
    """Shades a point of an inward step: on the wall (within `wall` of the edge) by the direction
    the wall faces, and leaves the floor to the caller."""
    if d > -wall:
        # The wall of a recess faces its middle: the upper wall is in shadow, the lower one lit.
        lum = -(nx * LIGHT_X + ny * LIGHT_Y)
        return add(c, lum * depth_light)
    return None


def slot_picture(x, y, with_disk):
    c = plate(x, y)
    if x < 3.0 or y < 3.0 or x > SLOT_W - 3.0 or y > SLOT_H - 3.0:
        return c

    cx, cy, hw, hh, r = RECESS
    d = box(x, y, cx, cy, hw, hh, r)
    if -0.6 < d < 0.9:
        # The crisp moulded edge of the recess.
        nx, ny = box_normal(x, y, cx, cy, hw, hh, r)
        lum = nx * LIGHT_X + ny * LIGHT_Y
        c = add(c, lum * 30.0)
    if d < -0.6:
        floor = scale(face_colour(x, y), 0.955)
        nx, ny = box_normal(x, y, cx, cy, hw, hh, r)
        wall = recessed(floor, d, nx, ny, 3.2, 34.0)
        if wall is not None:
            c = wall
        else:
            # The upper wall throws a soft shadow onto the floor.
            s = box(x - LIGHT_X * 3.0, y - LIGHT_Y * 3.0, cx, cy, hw, hh, r)
            c = scale(floor, 1.0 - 0.10 * smoothstep(-3.0, 0.0, s))

        # Finger scoop under the middle of the slot.
        sx, sy, srx, sry = SCOOP
        ex, ey = (x - sx) / srx, (y - sy) / sry
        e = ex * ex + ey * ey
        if e < 1.0 and y > sy - 1.0:
            # Hollow: in shadow under the slot, lighter where it curves up towards its lower rim,
            # and that rim catches the light.
            c = scale(c, 0.86 + 0.13 * clamp(ey) - 0.04 * ex * LIGHT_X)
            if e > 0.80 and ey > 0.45:
                c = add(c, 16.0 * smoothstep(0.80, 0.97, e))

        # The slot.
        cx, cy, hw, hh, r = SLOT
        d = box(x, y, cx, cy, hw, hh, r)
        if d < 0.0:
            if d > -1.3:
                nx, ny = box_normal(x, y, cx, cy, hw, hh, r)
                if ny > 0.3:
                    # The lower lip faces up into the light.
                    c = (118.0, 113.0, 102.0)
                else:
                    c = (40.0, 39.0, 37.0)
            else:
                # Inside: the dust flap, dark, catching a little light low down.
                t = clamp((y - (cy - hh)) / (2.0 * hh))
                c = mix((8.0, 8.0, 9.0), (44.0, 44.0, 47.0), t * t)
                edge = min(x - (cx - hw), (cx + hw) - x)
                c = scale(c, 0.55 + 0.45 * smoothstep(0.0, 10.0, edge))

    if with_disk:
        c = diskette(x, y, c)
    return c


def disk_span(y):
    v = (y - DISK_Y0) / (DISK_Y1 - DISK_Y0)
    v = clamp(v)
    xl = DISK_X0[0] + (DISK_X1[0] - DISK_X0[0]) * v
    xr = DISK_X0[1] + (DISK_X1[1] - DISK_X0[1]) * v
    return v, xl, xr


LABEL_PIXELS = None


def _label_layout():
    """Image-space pixels of the writing on the label: the writing stays aligned with the pixel grid
    so that it is crisp; the perspective is too slight to need it bent."""
    global LABEL_PIXELS
    if LABEL_PIXELS is None:
        ink = set()
        line1, w1 = text_mask(SMALL_FONT, LABEL_TEXT, 1)
        line2, w2 = text_mask(SMALL_FONT, LABEL_TEXT2, 1)
        x1 = 165 - w1 // 2
        for (px, py) in line1:
            ink.add((x1 + px, 33 + py))
        x2 = 165 - w2 // 2
        for (px, py) in line2:
            ink.add((x2 + px, 43 + py))
        LABEL_PIXELS = ink
    return LABEL_PIXELS


def diskette(x, y, c):
    bottom = DISK_Y1 + DISK_EDGE
    if y < DISK_Y0 or y > bottom + 6.0:
        return c
    v, xl, xr = disk_span(y)
    inside = xl <= x <= xr and y <= bottom
    # Rounded corners of the diskette's near edge.
    rc = 3.0
    if inside and y > bottom - rc:
        for cxn in (xl + rc, xr - rc):
            if (x < cxn and cxn == xl + rc) or (x > cxn and cxn == xr - rc):
                dx, dy = x - cxn, y - (bottom - rc)
                if dx * dx + dy * dy > rc * rc:
                    inside = False
    if not inside:
        # Soft shadow of the diskette on the face below and to the right of it.
        if y > bottom - 1.0 and xl + 3.0 < x < xr + 4.0:
            t = 1.0 - smoothstep(0.0, 6.0, y - bottom)
            side = smoothstep(xr + 4.0, xr - 2.0, x) * smoothstep(xl + 2.0, xl + 8.0, x)
            return scale(c, 1.0 - 0.28 * t * side)
        if x > xr and y < bottom and x < xr + 3.0:
            return scale(c, 1.0 - 0.18 * (1.0 - (x - xr) / 3.0))
        return c

    if y > DISK_Y1:
        # The near edge, facing the viewer: dark, its rounded top catching the light.
        t = (y - DISK_Y1) / DISK_EDGE
        if t < 0.28:
            return (112.0, 113.0, 120.0)
        return mix((46.0, 46.0, 51.0), (22.0, 22.0, 25.0), t)

    # Top surface, in the diskette's own measures: u across (mm from its left), r from its rear edge.
    u = (x - xl) / (xr - xl) * DISK_MM
    r = (1.0 - v) * DISK_OUT_MM
    base = mix((50.0, 51.0, 57.0), (70.0, 71.0, 78.0), v)
    # A broad soft sheen across the plastic.
    base = add(base, 9.0 * math.exp(-((v - 0.62) / 0.22) ** 2))
    # Where it leaves the slot, the slot's upper lip shades it.
    base = scale(base, 0.55 + 0.45 * smoothstep(0.0, 0.12, v))
    col = base

    # The label, stuck in its shallow recess.
    if 11.0 <= u <= 79.0 and r >= 3.6:
        paper = mix((214.0, 214.0, 208.0), (244.0, 243.0, 236.0), smoothstep(0.0, 0.25, v))
        paper = add(paper, 6.0 * math.exp(-((v - 0.62) / 0.22) ** 2))
        ix, iy = int(x), int(y)
        if (ix, iy) in _label_layout():
            paper = (36.0, 52.0, 150.0)
        elif iy in (41, 51) and 96 <= ix <= 236:
            paper = mix(paper, (150.0, 170.0, 215.0), 0.55)
        col = paper
    elif 10.3 <= u <= 79.7 and r >= 2.9:
        col = scale(base, 0.72)   # the step down into the label recess

    # Write-protect window at the right rear corner, closed: a small dark pit.
    if 80.5 <= u <= 86.0 and 2.2 <= r <= 7.2:
        if r < 2.9:
            col = (110.0, 110.0, 116.0)
        else:
            col = (18.0, 18.0, 20.0)

    # The rear edge's rounded top, lit from above.
    if r < 0.9:
        col = mix(col, (150.0, 151.0, 158.0), 0.6)
    return col


# ---------------------------------------------------------------------------------------------
# The rocker power switch
# ---------------------------------------------------------------------------------------------

SWITCH_W, SWITCH_HALF_H = 54, 48
SW_H = 2 * SWITCH_HALF_H
SW_CX, SW_CY = 27.0, 48.0
BEZEL = (SW_CX, SW_CY, 24.5, 45.5, 6.5)
OPENING = (SW_CX, SW_CY, 18.8, 39.5, 3.5)
PADDLE = (SW_CX, SW_CY, 17.3, 38.0, 2.6)


def switch_picture(x, y, on):
    # The drive's face around the switch.
    c = add(mix(FACE_TOP, FACE_BOTTOM, y / SW_H), grain(x, y) * 1.2)
    cx, cy, hw, hh, r = BEZEL
    d = box(x, y, cx, cy, hw, hh, r)
    if d > 1.2:
        return c
    if d > 0.0:
        # Shadow of the bezel on the face, below and to the right.
        s = box(x + LIGHT_X * 1.5, y + LIGHT_Y * 1.5, cx, cy, hw, hh, r)
        return scale(c, 0.78 if s < 0.0 else 0.93)

    # The black bezel, its rounded rim catching the light at the upper left.
    nx, ny = box_normal(x, y, cx, cy, hw, hh, r)
    lum = nx * LIGHT_X + ny * LIGHT_Y
    rim = smoothstep(-3.5, -0.5, d)
    bezel = add((30.0, 30.0, 33.0), rim * lum * 48.0 + (1.0 - rim) * 4.0)

    ox, oy, ohw, ohh, orr = OPENING
    do = box(x, y, ox, oy, ohw, ohh, orr)
    if do > 0.0:
        if do < 1.0:
            return add(bezel, -lum * 18.0)   # the inner edge of the bezel
        return bezel

    px_, py_, phw, phh, pr = PADDLE
    dp = box(x, y, px_, py_, phw, phh, pr)
    if dp > 0.0:
        return (6.0, 6.0, 7.0)   # the gap around the rocker

    # The rocker paddle: red. When the drive is on, the lamp inside lights the "I" half bright and
    # glowing; every half that is not lit is a dark, unlit red, so that on and off read at a glance.
    top_half = y < SW_CY
    lit = on and top_half
    red = (238.0, 42.0, 30.0) if lit else (82.0, 16.0, 14.0)
    pressed = top_half == on   # on: the top ("I") is pressed in; off: the bottom ("O")
    # 0 at the pivot, 1 at the half's outer end.
    t = abs(y - SW_CY) / phh
    if pressed:
        col = scale(red, (0.92 - 0.06 * t) if lit else (0.74 - 0.10 * t))
        # The bezel's edge shades the end that has sunk in.
        end = phh - abs(y - SW_CY)
        col = scale(col, 0.55 + 0.45 * smoothstep(0.0, 7.0, end))
        side = phw - abs(x - SW_CX)
        col = scale(col, 0.75 + 0.25 * smoothstep(0.0, 3.0, side))
    else:
        # The raised half rises towards its end: lighter there, with a rounded end.
        col = scale(red, 0.92 + 0.22 * t)
        side = phw - abs(x - SW_CX)
        col = scale(col, 0.82 + 0.18 * smoothstep(0.0, 3.0, side))
        end = phh - abs(y - SW_CY)
        if end < 3.2:
            if top_half:
                col = mix(col, (150.0, 90.0, 84.0), 0.35 * (1.0 - end / 3.2))   # its top face
            else:
                col = scale(col, 0.45 + 0.35 * end / 3.2)   # underside, in shadow
        elif end < 5.0:
            col = mix(col, (150.0, 100.0, 94.0), 0.22 * (1.0 - abs(end - 4.1) / 0.9))
    if lit:
        # The lamp inside shines through the whole "I" half, hottest in its middle.
        g = math.exp(-(((x - SW_CX) / 15.0) ** 2 + ((y - (SW_CY - phh * 0.5)) / 18.0) ** 2))
        col = mix(col, (255.0, 178.0, 140.0), 0.62 * g)

    # The joint at the pivot.
    if abs(y - SW_CY) < 0.9:
        col = scale(col, 0.55)

    # The marks: "I" on the top half, "O" on the bottom half.
    # The mark of the lit half is white; on an unlit half it is a dim grey, which keeps it dark.
    ink = (255.0, 252.0, 246.0) if lit else (150.0, 132.0, 128.0) if not pressed else (122.0, 106.0, 102.0)
    if top_half:
        if box(x, y, SW_CX, 26.0, 1.7, 8.0, 0.6) < 0.0:
            col = ink
    else:
        ring = abs(math.hypot(x - SW_CX, y - 70.0) - 6.6) - 1.45
        if ring < 0.0:
            col = ink
    return col


# ---------------------------------------------------------------------------------------------
# 16-colour pictures
# ---------------------------------------------------------------------------------------------

def not_found_picture():
    width, height = 55, 33
    rows = [[WHITE] * width for _ in range(height)]
    for text, top in (("Not", 4), ("Found", 18)):
        pixels, w = text_mask(BOLD_FONT, text, 2)
        left = (width - w) // 2
        for (x, y) in pixels:
            rows[top + y][left + x] = BLACK
    return width, height, rows


QUESTION_MARK = [
    ".....######.....",
    "...##########...",
    "..############..",
    ".#####....#####.",
    ".####......####.",
    ".####......####.",
    "..##.......####.",
    "..........#####.",
    ".........#####..",
    "........#####...",
    ".......#####....",
    "......#####.....",
    "......####......",
    "......####......",
    "......####......",
    "................",
    "......####......",
    "......####......",
    "......####......",
    "......####......",
]


def question_picture():
    size = 32
    rows = [[WHITE] * size for _ in range(size)]
    # A page with its upper right corner folded over.
    left, top, right, bottom, fold = 3, 1, 22, 30, 6
    for y in range(top, bottom + 1):
        for x in range(left, right + 1):
            in_fold = x > right - fold and y < top + fold and (x - (right - fold)) > (y - top)
            if in_fold:
                continue
            edge = x in (left, right) or y in (top, bottom) or \
                (x > right - fold and y < top + fold and (x - (right - fold)) == (y - top))
            rows[y][x] = BLACK if edge else WHITE
    # The folded-over flap.
    for y in range(top + 1, top + fold):
        for x in range(right - fold + 1, right - fold + 1 + (y - top)):
            rows[y][x] = LIGHT_GREY
    for x in range(right - fold, right + 1):
        rows[top + fold][x] = BLACK
    for y in range(top, top + fold + 1):
        rows[y][right - fold] = BLACK
    # Lines of writing on the page.
    for i, y in enumerate(range(top + 9, bottom - 1, 3)):
        end = right - 3 - (5 if i % 3 == 2 else 0)
        for x in range(left + 3, end + 1):
            rows[y][x] = DARK_GREY
    for y in (top + 3, top + 6):
        for x in range(left + 3, right - fold - 2):
            rows[y][x] = DARK_GREY

    # The question mark over the page's lower right: blue, darker on its lower right edges, with a
    # black outline that keeps it apart from the page.
    mx, my = 15, 10
    glyph = {(mx + x, my + y) for y, line in enumerate(QUESTION_MARK)
             for x, ch in enumerate(line) if ch == "#"}
    for (x, y) in glyph:
        for ddx in (-1, 0, 1):
            for ddy in (-1, 0, 1):
                p = (x + ddx, y + ddy)
                if p not in glyph and 0 <= p[0] < size and 0 <= p[1] < size:
                    rows[p[1]][p[0]] = BLACK
    for (x, y) in glyph:
        shaded = (x + 1, y) not in glyph or (x, y + 1) not in glyph
        lit = (x - 1, y) not in glyph or (x, y - 1) not in glyph
        rows[y][x] = DARK_BLUE if shaded and not lit else CYAN if lit and not shaded else BLUE
    return size, size, rows


# ---------------------------------------------------------------------------------------------
# The application icon: a 3.5-inch diskette
# ---------------------------------------------------------------------------------------------

def diskette_icon(size):
    k = size / 32.0

    def shade(x, y):
        x, y = x / k, y / k
        transparent = (0.0, 0.0, 0.0, 0.0)
        # Body, with the chamfered corner at the upper right.
        d = box(x, y, 16.0, 16.0, 14.5, 14.5, 1.8)
        chamfer = (x - y) - 25.0
        if d > 0.0 or chamfer > 0.0:
            return transparent
        d = max(d, chamfer * 0.7071)
        body = mix((58.0, 86.0, 150.0), (28.0, 44.0, 92.0), y / 32.0)
        if d > -1.1:
            body = (14.0, 20.0, 44.0)
        col = body
        # Metal shutter with its head window.
        if box(x, y, 16.0, 7.0, 7.5, 5.6, 0.4) < 0.0:
            col = mix((222.0, 226.0, 232.0), (150.0, 156.0, 166.0), (x - 8.5) / 15.0)
            if box(x, y, 18.5, 6.6, 1.7, 3.6, 0.3) < 0.0:
                col = (30.0, 34.0, 44.0)
            if box(x, y, 16.0, 7.0, 7.5, 5.6, 0.4) > -0.7:
                col = (80.0, 86.0, 98.0)
        # Label.
        if box(x, y, 16.0, 23.0, 11.0, 7.0, 0.8) < 0.0:
            col = (246.0, 246.0, 240.0)
            if size >= 32:
                if box(x, y, 16.0, 17.9, 11.0, 1.9, 0.0) < 0.0:
                    col = (214.0, 52.0, 44.0)   # the label's coloured band
                elif int(y) in (22, 25, 28) and 7.0 < x < 25.0:
                    col = (120.0, 140.0, 190.0)
            else:
                if box(x, y, 16.0, 18.0, 11.0, 2.0, 0.0) < 0.0:
                    col = (214.0, 52.0, 44.0)
            if box(x, y, 16.0, 23.0, 11.0, 7.0, 0.8) > -0.8:
                col = (150.0, 150.0, 150.0)
        return col + (255.0,)

    return render(size, size, shade)


# ---------------------------------------------------------------------------------------------

def main(argv):
    if len(argv) != 2:
        sys.stderr.write("usage: make_pictures.py OUTPUT_FOLDER\n")
        return 2
    out = argv[1]
    os.makedirs(out, exist_ok=True)

    def save(name, data):
        _write_atomically(os.path.join(out, name), data)

    save("open.bmp", bmp_24(SLOT_W, SLOT_H, render(SLOT_W, SLOT_H,
                                                     lambda x, y: slot_picture(x, y, False))))
    save("closed.bmp", bmp_24(SLOT_W, SLOT_H, render(SLOT_W, SLOT_H,
                                                       lambda x, y: slot_picture(x, y, True))))
    for state, on in (("on", True), ("off", False)):
        whole = render(SWITCH_W, SW_H, lambda x, y, on=on: switch_picture(x, y, on))
        save("sw-top_%s.bmp" % state, bmp_24(SWITCH_W, SWITCH_HALF_H, whole[:SWITCH_HALF_H]))
        save("sw-bot_%s.bmp" % state, bmp_24(SWITCH_W, SWITCH_HALF_H, whole[SWITCH_HALF_H:]))

    save("fallback.bmp", bmp_4(1, 1, [[BLACK]]))
    w, h, rows = not_found_picture()
    save("notfound.bmp", bmp_4(w, h, rows))
    w, h, rows = question_picture()
    save("question.bmp", bmp_4(w, h, rows))
    save("tavrin.ico", ico([(32, diskette_icon(32)), (16, diskette_icon(16))]))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
