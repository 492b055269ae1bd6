#!/usr/bin/env python3
"""Reads screenshots of a pop-up menu in a real window (through ImageMagick's
grey-scale PGM, so no imaging library is needed).

  popup-shot.py box BEFORE.png AFTER.png
      the menu's white rectangle: the pixels that turned pure white, as "x y w h"
  popup-shot.py rows SHOT.png X Y W H
      one line per text row inside the rectangle: "centre_y darkest_grey", and
      "separator centre_y" for a one-pixel grey rule across it
  popup-shot.py outline SHOT.png X Y W H
      the darkest-grey share of the pixels just outside the rectangle's top,
      left and right edges, as "top left right" (0..1)
"""
import subprocess
import sys

WHITE = 255
# darker than this counts as ink; the highlight (light blue at alpha 0x4c over white) stays above it
INK = 200
MIN_RUN = 40  # pixels: a changed column or row must be this long to belong to the menu


def grey(path):
    data = subprocess.run(["convert", path, "-colorspace", "Gray", "-depth", "8", "pgm:-"],
                          check=True, capture_output=True).stdout
    fields, pos = [], 0
    while len(fields) < 4:  # P5 width height maxval, whitespace separated
        while data[pos:pos + 1].isspace():
            pos += 1
        start = pos
        while not data[pos:pos + 1].isspace():
            pos += 1
        fields.append(data[start:pos])
    pos += 1
    width, height = int(fields[1]), int(fields[2])
    return width, height, data[pos:pos + width * height]


def box(before_path, after_path):
    w, h, before = grey(before_path)
    w2, h2, after = grey(after_path)
    if (w, h) != (w2, h2):
        sys.exit("screenshots differ in size")
    rows = [0] * h
    cols = [0] * w
    for y in range(h):
        base = y * w
        for x in range(w):
            if after[base + x] == WHITE and before[base + x] != WHITE:
                rows[y] += 1
                cols[x] += 1
    ys = [y for y in range(h) if rows[y] >= MIN_RUN]
    xs = [x for x in range(w) if cols[x] >= MIN_RUN]
    if not ys or not xs:
        sys.exit("no menu appeared")
    print(xs[0], ys[0], xs[-1] - xs[0] + 1, ys[-1] - ys[0] + 1)


def rows(path, x, y, bw, bh):
    w, _, img = grey(path)
    inset = 3  # clear of the outline
    line = []  # rows of the text line being gathered
    out = []

    def flush():
        if line:
            darkest = min(d for _, d in line)
            out.append("%d %d" % ((line[0][0] + line[-1][0]) // 2, darkest))
            line.clear()

    for row in range(y + inset, y + bh - inset):
        values = img[row * w + x + inset: row * w + x + bw - inset]
        ruled = sum(1 for v in values if 96 <= v <= 160)
        if ruled > 0.8 * len(values):  # a grey rule across the menu
            flush()
            out.append("separator %d" % row)
            continue
        darkest = min(values)
        if darkest < INK:
            line.append((row, darkest))
        else:
            flush()
    flush()
    print("\n".join(out))


def outline(path, x, y, bw, bh):
    w, _, img = grey(path)

    def dark_share(points):
        points = list(points)
        return sum(1 for px, py in points if img[py * w + px] < 64) / max(1, len(points))

    top = dark_share((px, y - 1) for px in range(x, x + bw))
    left = dark_share((x - 1, py) for py in range(y, y + bh))
    right = dark_share((x + bw, py) for py in range(y, y + bh))
    print("%.3f %.3f %.3f" % (top, left, right))


if __name__ == "__main__":
    command, args = sys.argv[1], sys.argv[2:]
    if command == "box":
        box(*args)
    elif command == "rows":
        rows(args[0], *map(int, args[1:]))
    elif command == "outline":
        outline(args[0], *map(int, args[1:]))
    else:
        sys.exit(__doc__)
