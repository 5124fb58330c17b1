#!/usr/bin/python3
"""Writes tests/data/fonts/px_test_boxes.ttf, the TrueType font the text tests draw with.

Every glyph is made of axis-aligned rectangles whose edges lie on whole pixels at 32 pixels
per em, so a rasteriser gives full coverage inside them and none outside: the tests can name
the box a text covers without depending on any rasteriser's anti-aliasing. Units are "design
pixels" (32 per em); the file has 1024 units per em. The font claims the Latin-1 and Japanese
code pages, so it is listed for character sets 0 and 128.

  glyph   advance  boxes (x0, y0, x1, y1), y up from the baseline
  space   8        none (no ink)
  A       16       (2, 0, 14, 20)
  B       14       (2, 0, 12, 16) with a hole (5, 5, 9, 11)
  J       8        (-4, -6, 6, 18): ink left of the pen and below the baseline
  T       10       (1, 0, 9, 26): up to the ascent, the top row of the line's cell
  U+3042  32       (2, -2, 30, 24)

With Pillow installed the written font is rendered back and every box checked.

Usage: scripts/make-test-font.py [output path]
"""
import os
import struct
import sys

UNIT = 32  # font units per design pixel
EM = 32  # design pixels per em
ASCENT = 26
DESCENT = 6
FAMILY = "PX Test Boxes for the Text Tool"  # 31 characters: the longest face a LOGFONT holds

# (name, code point or None, advance, [outer box, holes...])
GLYPHS = [
    (".notdef", None, 16, [(2, 0, 14, 20), (4, 2, 12, 18)]),
    ("space", 0x20, 8, []),
    ("A", 0x41, 16, [(2, 0, 14, 20)]),
    ("B", 0x42, 14, [(2, 0, 12, 16), (5, 5, 9, 11)]),
    ("J", 0x4A, 8, [(-4, -6, 6, 18)]),
    ("T", 0x54, 10, [(1, 0, 9, 26)]),
    ("uni3042", 0x3042, 32, [(2, -2, 30, 24)]),
]


def rect_contour(box, hole):
    x0, y0, x1, y1 = (v * UNIT for v in box)
    # Outer contours run clockwise, holes counter-clockwise (non-zero fill leaves them empty).
    points = [(x0, y0), (x0, y1), (x1, y1), (x1, y0)]
    return list(reversed(points)) if hole else points


def glyph_bytes(boxes):
    if not boxes:
        return b"", (0, 0, 0, 0)
    contours = [rect_contour(b, i > 0) for i, b in enumerate(boxes)]
    points = [p for c in contours for p in c]
    xs = [p[0] for p in points]
    ys = [p[1] for p in points]
    bbox = (min(xs), min(ys), max(xs), max(ys))
    out = struct.pack(">hhhhh", len(contours), *bbox)
    end = -1
    for c in contours:
        end += len(c)
        out += struct.pack(">H", end)
    out += struct.pack(">H", 0)  # no instructions
    out += bytes([0x01] * len(points))  # on curve, 16-bit deltas
    for axis in (0, 1):
        previous = 0
        for p in points:
            out += struct.pack(">h", p[axis] - previous)
            previous = p[axis]
    out += b"\0" * (-len(out) % 4)
    return out, bbox


def name_table():
    names = {1: FAMILY, 2: "Regular", 3: FAMILY + " Regular", 4: FAMILY, 5: "Version 1.0",
             6: FAMILY.replace(" ", "") + "-Regular"}
    records = b""
    strings = b""
    for name_id, text in sorted(names.items()):
        data = text.encode("utf-16-be")
        records += struct.pack(">HHHHHH", 3, 1, 0x409, name_id, len(data), len(strings))
        strings += data
    count = len(names)
    return struct.pack(">HHH", 0, count, 6 + 12 * count) + records + strings


def cmap_table(mapping):
    codes = sorted(mapping)
    segments = [(c, c, (mapping[c] - c) & 0xFFFF) for c in codes] + [(0xFFFF, 0xFFFF, 1)]
    n = len(segments)
    search = 2 ** (n.bit_length() - 1)
    sub = struct.pack(">HHHHHHH", 4, 0, 0, 2 * n, 2 * search, (search.bit_length() - 1), 2 * n - 2 * search)
    sub += b"".join(struct.pack(">H", s[1]) for s in segments)
    sub += struct.pack(">H", 0)
    sub += b"".join(struct.pack(">H", s[0]) for s in segments)
    sub += b"".join(struct.pack(">H", s[2]) for s in segments)
    sub += b"".join(struct.pack(">H", 0) for _ in segments)
    sub = sub[:2] + struct.pack(">H", len(sub)) + sub[4:]
    return struct.pack(">HHHHI", 0, 1, 3, 1, 12) + sub


def checksum(data):
    data += b"\0" * (-len(data) % 4)
    return sum(struct.unpack(">%dI" % (len(data) // 4), data)) & 0xFFFFFFFF


def build():
    glyf = b""
    loca = [0]
    hmtx = b""
    bboxes = []
    for _, _, advance, boxes in GLYPHS:
        data, bbox = glyph_bytes(boxes)
        glyf += data
        loca.append(len(glyf))
        hmtx += struct.pack(">Hh", advance * UNIT, bbox[0])
        if boxes:
            bboxes.append(bbox)
    x_min = min(b[0] for b in bboxes)
    y_min = min(b[1] for b in bboxes)
    x_max = max(b[2] for b in bboxes)
    y_max = max(b[3] for b in bboxes)
    advance_max = max(g[2] for g in GLYPHS) * UNIT
    max_points = max(4 * len(g[3]) for g in GLYPHS)
    max_contours = max(len(g[3]) for g in GLYPHS)
    upem = EM * UNIT

    head = struct.pack(">IIIIHHQQhhhhHHhhh", 0x00010000, 0x00010000, 0, 0x5F0F3CF5, 0x000B, upem, 0, 0,
                       x_min, y_min, x_max, y_max, 0, 8, 2, 1, 0)
    hhea = struct.pack(">IhhhHhhhhhh4hhH", 0x00010000, ASCENT * UNIT, -DESCENT * UNIT, 0, advance_max,
                       x_min, 0, x_max, 1, 0, 0, 0, 0, 0, 0, 0, len(GLYPHS))
    maxp = struct.pack(">IHHHHHHHHHHHHHH", 0x00010000, len(GLYPHS), max_points, max_contours, 0, 0, 2, 0, 0,
                       0, 0, 0, 0, 0, 0)
    codes = [g[1] for g in GLYPHS if g[1] is not None]
    os2 = struct.pack(">HhHHHhhhhhhhhhhh", 4, 16 * UNIT, 400, 5, 0, 650, 600, 0, 75, 650, 600, 0, 350, 50,
                      300, 0)
    os2 += bytes(10)  # panose
    os2 += struct.pack(">IIII", 1, 0x00020000, 0, 0)  # Basic Latin, Hiragana
    os2 += b"PXTB"
    os2 += struct.pack(">HHHhhhHH", 0x40, min(codes), min(max(codes), 0xFFFF), ASCENT * UNIT, -DESCENT * UNIT,
                       0, ASCENT * UNIT, DESCENT * UNIT)
    os2 += struct.pack(">II", 1 | (1 << 17), 0)  # code pages 1252 and 932
    os2 += struct.pack(">hhHHH", 10 * UNIT, 20 * UNIT, 0, 0x20, 1)
    post = struct.pack(">IIhhIIIII", 0x00030000, 0, -2 * UNIT, UNIT, 0, 0, 0, 0, 0)
    loca_bytes = b"".join(struct.pack(">I", v) for v in loca)
    cmap = cmap_table({g[1]: i for i, g in enumerate(GLYPHS) if g[1] is not None})

    tables = {"OS/2": os2, "cmap": cmap, "glyf": glyf, "head": head, "hhea": hhea, "hmtx": hmtx,
              "loca": loca_bytes, "maxp": maxp, "name": name_table(), "post": post}
    tags = sorted(tables)
    n = len(tags)
    search = 2 ** (n.bit_length() - 1)
    directory = struct.pack(">IHHHH", 0x00010000, n, 16 * search, search.bit_length() - 1, 16 * (n - search))
    offset = 12 + 16 * n
    body = b""
    for tag in tags:
        data = tables[tag]
        directory += struct.pack(">4sIII", tag.encode("ascii"), checksum(data), offset + len(body), len(data))
        body += data + b"\0" * (-len(data) % 4)
    font = bytearray(directory + body)
    head_at = offset + sum(len(tables[t]) + (-len(tables[t]) % 4) for t in tags[: tags.index("head")])
    struct.pack_into(">I", font, head_at + 8, (0xB1B0AFBA - checksum(bytes(font))) & 0xFFFFFFFF)
    return bytes(font)


def check(path):
    try:
        from PIL import Image, ImageDraw, ImageFont
    except ImportError:
        print("make-test-font: Pillow not installed, font not rendered back")
        return
    font = ImageFont.truetype(path, EM)
    for _, code, advance, boxes in GLYPHS:
        if code is None:
            continue
        ch = chr(code)
        assert round(font.getlength(ch)) == advance, (ch, font.getlength(ch))
        image = Image.new("L", (3 * EM, 3 * EM), 0)
        ImageDraw.Draw(image).text((EM, EM), ch, fill=255, font=font, anchor="ls")
        if not boxes:
            assert image.getbbox() is None, ch
            continue
        x0, y0, x1, y1 = boxes[0]
        want = (EM + x0, EM - y1, EM + x1, EM - y0)
        assert image.getbbox() == want, (ch, image.getbbox(), want)
        inner = image.crop(want)
        holes = [(EM + h[0], EM - h[3], EM + h[2], EM - h[1]) for h in boxes[1:]]
        for y in range(want[1], want[3]):
            for x in range(want[0], want[2]):
                in_hole = any(h[0] <= x < h[2] and h[1] <= y < h[3] for h in holes)
                assert image.getpixel((x, y)) == (0 if in_hole else 255), (ch, x, y)
        del inner
    print("make-test-font: every glyph renders to its boxes")


def main():
    top = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    path = sys.argv[1] if len(sys.argv) > 1 else os.path.join(top, "tests", "data", "fonts", "px_test_boxes.ttf")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(build())
    check(path)


if __name__ == "__main__":
    main()
