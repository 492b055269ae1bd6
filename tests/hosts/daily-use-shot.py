#!/usr/bin/env python3
"""Measures text in one box of a screenshot (read through ImageMagick's PPM, so
no imaging library is needed). The box is given in screen pixels.

  daily-use-shot.py contrast SHOT.png X Y W H
      the field's colour (the commonest), how many pixels reach 7:1 contrast
      (WCAG AAA) against it, and the best ratio: "RRGGBB count ratio"
  daily-use-shot.py lines SHOT.png X Y W H
      how many lines of text the box holds (bands of inked rows)
"""
import subprocess
import sys
from collections import Counter


def rgb(path):
    data = subprocess.run(["convert", path, "-depth", "8", "ppm:-"], check=True, capture_output=True).stdout
    fields, pos = [], 0
    while len(fields) < 4:  # P6 width height maxval, whitespace separated
        while data[pos:pos + 1].isspace():
            pos += 1
        start = pos
        while not data[pos:pos + 1].isspace():
            pos += 1
        fields.append(data[start:pos])
    width, height = int(fields[1]), int(fields[2])
    pixels = data[pos + 1:]
    return width, height, lambda x, y: tuple(pixels[3 * (y * width + x):3 * (y * width + x) + 3])


def luminance(c):
    def channel(v):
        v /= 255.0
        return v / 12.92 if v <= 0.03928 else ((v + 0.055) / 1.055) ** 2.4
    r, g, b = (channel(v) for v in c)
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


def ratio(a, b):
    la, lb = luminance(a), luminance(b)
    return (max(la, lb) + 0.05) / (min(la, lb) + 0.05)


def box(args):
    path, x, y, w, h = args[0], *(int(v) for v in args[1:5])
    _, _, at = rgb(path)
    rows = [[at(x + i, y + j) for i in range(w)] for j in range(h)]
    background = Counter(c for row in rows for c in row).most_common(1)[0][0]
    return rows, background


def inked(rows, background, threshold=1.3):
    return [[ratio(c, background) >= threshold for c in row] for row in rows]


def contrast(args):
    rows, background = box(args)
    ratios = [ratio(c, background) for row in rows for c in row]
    print("%02x%02x%02x" % background, sum(r >= 7.0 for r in ratios), "%.2f" % max(ratios))


def lines(args):
    rows, background = box(args)
    ink = inked(rows, background)
    bands, inside, gap = 0, False, 0
    for row in ink:
        if any(row):
            if not inside:
                bands += 1
            inside, gap = True, 0
        else:
            gap += 1
            if gap >= 2:
                inside = False
    print(bands)


if __name__ == "__main__":
    {"contrast": contrast, "lines": lines}[sys.argv[1]](sys.argv[2:])
