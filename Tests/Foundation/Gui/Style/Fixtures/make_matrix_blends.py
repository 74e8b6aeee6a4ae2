#!/usr/bin/env python3
# Writes MatrixBlends.inc: transform pairs blended by the 2-D matrix
# decomposition, interpolation and recomposition of CSS Transforms Level 1
# (its "unmatrix" for 2-D, the shorter rotation, and recomposition), for the
# tests to compare the engine's matrix blend against. Run once.
import math
import os
import re

def compose(text, box):
    a, b, c, d, e, f = 1.0, 0.0, 0.0, 1.0, 0.0, 0.0
    for name, args in re.findall(r"(\w+)\(([^)]*)\)", text):
        values = [v.strip() for v in args.split(",")]
        if name == "translate":
            def px(v, side):
                return float(v[:-1]) * side / 100.0 if v.endswith("%") else float(v.replace("px", ""))
            tx = px(values[0], box[0])
            ty = px(values[1], box[1]) if len(values) > 1 else 0.0
            n = (1, 0, 0, 1, tx, ty)
        elif name == "rotate":
            r = math.radians(float(values[0].replace("deg", "")))
            n = (math.cos(r), math.sin(r), -math.sin(r), math.cos(r), 0, 0)
        elif name == "scale":
            sx = float(values[0])
            sy = float(values[1]) if len(values) > 1 else sx
            n = (sx, 0, 0, sy, 0, 0)
        else:
            raise ValueError(name)
        a, b, c, d, e, f = (a * n[0] + c * n[1], b * n[0] + d * n[1], a * n[2] + c * n[3], b * n[2] + d * n[3],
                            a * n[4] + c * n[5] + e, b * n[4] + d * n[5] + f)
    return a, b, c, d, e, f

def unmatrix(m):
    row0x, row0y, row1x, row1y, e, f = m
    translate = [e, f]
    scale = [math.sqrt(row0x * row0x + row0y * row0y), math.sqrt(row1x * row1x + row1y * row1y)]
    # A negative determinant means one axis was flipped.
    if row0x * row1y - row0y * row1x < 0:
        if row0x < row1y:
            scale[0] = -scale[0]
        else:
            scale[1] = -scale[1]
    if scale[0]:
        row0x, row0y = row0x / scale[0], row0y / scale[0]
    if scale[1]:
        row1x, row1y = row1x / scale[1], row1y / scale[1]
    angle = math.atan2(row0y, row0x)
    if angle:
        sn, cs = -row0y, row0x
        m11, m12, m21, m22 = row0x, row0y, row1x, row1y
        row0x = cs * m11 + sn * m21
        row0y = cs * m12 + sn * m22
        row1x = -sn * m11 + cs * m21
        row1y = -sn * m12 + cs * m22
    return translate, scale, math.degrees(angle), [row0x, row0y, row1x, row1y]

def blend(ma, mb, t):
    ta, sa, aa, ra = unmatrix(ma)
    tb, sb, ab, rb = unmatrix(mb)
    if (sa[0] < 0 and sb[1] < 0) or (sa[1] < 0 and sb[0] < 0):
        sa = [-sa[0], -sa[1]]
        aa += 180 if aa < 0 else -180
    if aa == 0:
        aa = 360
    if ab == 0:
        ab = 360
    if abs(aa - ab) > 180:
        if aa > ab:
            aa -= 360
        else:
            ab -= 360
    lerp = lambda x, y: x + (y - x) * t
    tr = [lerp(ta[i], tb[i]) for i in range(2)]
    sc = [lerp(sa[i], sb[i]) for i in range(2)]
    angle = math.radians(lerp(aa, ab))
    m = [lerp(ra[i], rb[i]) for i in range(4)]
    # translate, then rotate, then the remaining 2x2, then scale
    a, b, c, d, e, f = 1.0, 0.0, 0.0, 1.0, tr[0], tr[1]
    def mul(n):
        nonlocal a, b, c, d, e, f
        a, b, c, d, e, f = (a * n[0] + c * n[1], b * n[0] + d * n[1], a * n[2] + c * n[3], b * n[2] + d * n[3],
                            a * n[4] + c * n[5] + e, b * n[4] + d * n[5] + f)
    mul((math.cos(angle), math.sin(angle), -math.sin(angle), math.cos(angle), 0, 0))
    mul((m[0], m[1], m[2], m[3], 0, 0))
    mul((sc[0], 0, 0, sc[1], 0, 0))
    return a, b, c, d, e, f

pairs = [
    ("rotate(170deg)", "translate(0px) rotate(-170deg)", 0.5, (0, 0)),
    ("translate(10px)", "scale(2)", 0.5, (0, 0)),
    ("rotate(30deg) scale(2)", "translate(20px, 10px) rotate(120deg)", 0.25, (0, 0)),
    ("scale(2, 3)", "rotate(90deg) translate(5px, 5px)", 0.5, (0, 0)),
    ("translate(50%)", "rotate(45deg) scale(0.5)", 0.5, (200, 100)),
]
rows = []
for a, b, t, box in pairs:
    m = blend(compose(a, box), compose(b, box), t)
    rows.append('{u8"%s", u8"%s", %.2ff, %.1ff, %.1ff, {%s}},' % (a, b, t, box[0], box[1],
                ", ".join("%.7ff" % (v + 0.0) for v in m)))
path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "MatrixBlends.inc")
with open(path, "w") as out:
    out.write("// Made by make_matrix_blends.py; do not edit.\n" + "\n".join(rows) + "\n")
