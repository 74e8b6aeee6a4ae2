#!/usr/bin/env python3
# Writes HslGrid.inc: hsl() texts over a grid of hues, saturations and
# lightnesses with the colour Python's colorsys gives for each (the same HSL
# model). Run once; the tests read the table it wrote.
import colorsys
import os

rows = []
for hue in range(-30, 396, 25):
    for saturation in range(0, 101, 25):
        for lightness in range(0, 101, 25):
            r, g, b = colorsys.hls_to_rgb(hue / 360.0, lightness / 100.0, saturation / 100.0)
            rows.append('{u8"hsl(%d, %d%%, %d%%)", %.9f, %.9f, %.9f},' % (hue, saturation, lightness, r, g, b))

path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "HslGrid.inc")
with open(path, "w") as out:
    out.write("// Made by make_hsl_grid.py; do not edit.\n")
    out.write("\n".join(rows) + "\n")
