"""Glyphs of the console's pages and controls, drawn at any size.

Each function draws one glyph centred on (cx, cy) and scaled to `s` (the
glyph's nominal height in pixels) onto a Canvas, with a main colour `fg` and
an accent colour `acc`. Stroke widths grow with the size but never drop below
what stays legible on the 37-pixel page-bar buttons.
"""

import math

from canvas import Arc, Ellipse, Group, Line, Poly, RRect, Text


def _sw(s, k=0.09, lo=1.5):
    return max(lo, s * k)


def thermometer(c, cx, cy, s, fg, acc, ticks=True):
    br = s * 0.23                      # bulb radius
    tw = s * 0.26                      # tube width
    top, bulb_y = cy - s / 2, cy + s / 2 - br
    w = _sw(s, 0.075, 1.3)
    outer = Group(RRect(cx - tw / 2, top, cx + tw / 2, bulb_y, tw / 2),
                  Ellipse.circle(cx, bulb_y, br))
    inner = Group(RRect(cx - tw / 2 + w, top + w, cx + tw / 2 - w, bulb_y, tw / 2 - w),
                  Ellipse.circle(cx, bulb_y, br - w))
    c.paint(Group(outer, (inner, 0)), fg)
    # mercury: a column from the bulb to about two-thirds up
    mw = max(1.0, tw - 4 * w)
    c.paint(Group(RRect(cx - mw / 2, top + s * 0.3, cx + mw / 2, bulb_y, mw / 2),
                  Ellipse.circle(cx, bulb_y, br - 2 * w)), acc)
    if ticks:
        for i in range(3):
            y = top + s * (0.16 + 0.16 * i)
            c.paint(Line([(cx + tw / 2 + w * 1.2, y), (cx + tw / 2 + w * 1.2 + s * 0.14, y)],
                         w * 0.9), fg)


def _blade(cx, cy, r_in, r_out, a0, sweep, width):
    """One curved fan blade as a polygon: leading edge and trailing edge."""
    pts_a, pts_b = [], []
    n = 10
    for i in range(n + 1):
        t = i / n
        r = r_in + (r_out - r_in) * t
        a = a0 + sweep * t
        half = width * (0.55 + 0.45 * math.sin(math.pi * min(1.0, t * 1.1)))
        pts_a.append((cx + r * math.cos(a - half), cy + r * math.sin(a - half)))
        pts_b.append((cx + r * math.cos(a + half * 0.35), cy + r * math.sin(a + half * 0.35)))
    return Poly(pts_a + pts_b[::-1])


def fan(c, cx, cy, s, fg, acc, blades=5, frame=True, rotation=0.0):
    R = s / 2
    w = _sw(s, 0.07, 1.2)
    if frame:
        c.paint(RRect(cx - R, cy - R, cx + R, cy + R, R * 0.28, width=w), fg)
        for sx in (-1, 1):
            for sy in (-1, 1):
                c.paint(Ellipse.circle(cx + sx * R * 0.72, cy + sy * R * 0.72, max(0.8, s * 0.045)), fg)
        rb = R * 0.86
    else:
        rb = R
    blades_shape = Group(*[_blade(cx, cy, rb * 0.22, rb * 0.93,
                                  rotation + 2 * math.pi * k / blades, 0.9, 0.42)
                           for k in range(blades)])
    c.paint(blades_shape, acc)
    c.paint(Ellipse.circle(cx, cy, rb * 0.3), fg)
    c.paint(Ellipse.circle(cx, cy, rb * 0.12), acc)


def stopwatch(c, cx, cy, s, fg, acc):
    r = s * 0.40
    cyc = cy + s * 0.08
    small = s < 20
    w = _sw(s, 0.11 if small else 0.085, 1.5)
    c.paint(Ellipse.circle(cx, cyc, r, width=w), fg)
    # crown and side button
    c.paint(RRect(cx - s * 0.11, cyc - r - s * 0.16, cx + s * 0.11, cyc - r - s * 0.05, s * 0.02), fg)
    c.paint(Line([(cx, cyc - r - s * 0.07), (cx, cyc - r + w * 0.4)], w * 0.9, caps=False), fg)
    a = math.radians(-45)
    c.paint(Line([(cx + (r + w * 0.2) * math.cos(a), cyc + (r + w * 0.2) * math.sin(a)),
                  (cx + (r + s * 0.1) * math.cos(a), cyc + (r + s * 0.1) * math.sin(a))], w), fg)
    if not small:
        # ticks at the quarters
        for k in range(4):
            a = math.pi / 2 * k
            c.paint(Line([(cx + (r - w * 1.6) * math.cos(a), cyc + (r - w * 1.6) * math.sin(a)),
                          (cx + (r - w * 2.6) * math.cos(a), cyc + (r - w * 2.6) * math.sin(a))],
                         w * 0.7), fg)
    # sector already elapsed, then the hand
    inner = r - w * (0.9 if small else 1.2)
    c.paint(Poly([(cx, cyc)] + [(cx + inner * math.cos(math.radians(a)), cyc + inner * math.sin(math.radians(a)))
                                for a in range(-90, 31, 6)]), acc, opacity=0.55 if small else 0.45)
    hand = r - w * 1.8
    c.paint(Line([(cx, cyc), (cx + hand * math.cos(math.radians(30)), cyc + hand * math.sin(math.radians(30)))], w),
            fg if small else acc)
    if not small:
        c.paint(Ellipse.circle(cx, cyc, w * 0.9), fg)


def dio(c, cx, cy, s, fg, acc):
    """Digital I/O: a square-wave trace over a row of header pins."""
    w = _sw(s, 0.09, 1.4)
    x0, x1 = cx - s * 0.62, cx + s * 0.62
    yh, yl = cy - s * 0.45, cy - s * 0.1
    xs = [x0 + (x1 - x0) * t for t in (0, 0.2, 0.2, 0.5, 0.5, 0.78, 0.78, 1.0)]
    ys = [yl, yl, yh, yh, yl, yl, yh, yh]
    c.paint(Line(list(zip(xs, ys)), w), acc)
    body = RRect(cx - s * 0.62, cy + s * 0.08, cx + s * 0.62, cy + s * 0.5, s * 0.08)
    c.paint(body, fg)
    for k in range(4):
        px = cx - s * 0.45 + k * s * 0.3
        c.paint(RRect(px - s * 0.07, cy + s * 0.19, px + s * 0.07, cy + s * 0.33, s * 0.02), "#10161a")


def fan_curve(c, cx, cy, s, fg, acc):
    w = _sw(s, 0.085, 1.4)
    x0, x1 = cx - s * 0.6, cx + s * 0.6
    y0, y1 = cy - s * 0.5, cy + s * 0.45
    c.paint(Line([(x0, y0), (x0, y1), (x1, y1)], w), fg)
    pts = [(x0 + s * 0.15, y1 - s * 0.15), (x0 + s * 0.45, y1 - s * 0.22),
           (x0 + s * 0.75, y1 - s * 0.58), (x1 - s * 0.05, y0 + s * 0.08)]
    c.paint(Line(pts, w), acc)
    for (x, y) in pts:
        c.paint(Ellipse.circle(x, y, w * 1.15), acc)
        c.paint(Ellipse.circle(x, y, w * 0.45), "#10161a")


def event_list(c, cx, cy, s, fg, acc, badge="#e5484d"):
    w = _sw(s, 0.08, 1.3)
    x0, x1 = cx - s * 0.38, cx + s * 0.38
    y0, y1 = cy - s * 0.5, cy + s * 0.5
    fold = s * 0.22
    outline = Poly([(x0, y0), (x1 - fold, y0), (x1, y0 + fold), (x1, y1), (x0, y1)])
    inner = Poly([(x0 + w, y0 + w), (x1 - fold - w * 0.4, y0 + w), (x1 - w, y0 + fold + w * 0.4),
                  (x1 - w, y1 - w), (x0 + w, y1 - w)])
    c.paint(Group(outline, (inner, 0)), fg)
    c.paint(Poly([(x1 - fold, y0), (x1 - fold, y0 + fold), (x1, y0 + fold)]), fg)
    for k in range(3):
        y = y0 + s * (0.38 + 0.2 * k)
        c.paint(Ellipse.circle(x0 + s * 0.18, y, w * 0.9), acc)
        c.paint(Line([(x0 + s * 0.32, y), (x1 - s * 0.15, y)], w * 0.9), acc)
    if badge:
        br = s * 0.19
        bx, by = x1 + s * 0.02, y1 - s * 0.06
        c.paint(Ellipse.circle(bx, by, br + w * 0.9), "#10161a")
        c.paint(Ellipse.circle(bx, by, br), badge)
        c.paint(Line([(bx, by - br * 0.5), (bx, by + br * 0.1)], max(1.0, br * 0.28)), "#ffffff")
        c.paint(Ellipse.circle(bx, by + br * 0.48, max(0.6, br * 0.16)), "#ffffff")


def gear(c, cx, cy, s, fg, acc, teeth=8):
    R, r0 = s * 0.5, s * 0.37
    pts = []
    for k in range(teeth):
        a = 2 * math.pi * k / teeth
        for da, rr in ((-0.24, r0), (-0.15, R), (0.15, R), (0.24, r0)):
            t = a + da * 2 * math.pi / teeth * 1.6
            pts.append((cx + rr * math.cos(t), cy + rr * math.sin(t)))
    c.paint(Group(Poly(pts), Ellipse.circle(cx, cy, r0 + 0.3), (Ellipse.circle(cx, cy, s * 0.2), 0)), fg)
    c.paint(Ellipse.circle(cx, cy, s * 0.11), acc)


def power(c, cx, cy, s, fg, w=None):
    w = w or _sw(s, 0.11, 1.6)
    r = s * 0.4
    c.paint(Arc(cx, cy + s * 0.05, r, -55, 235, w, caps=True), fg)
    c.paint(Line([(cx, cy - s * 0.48), (cx, cy - s * 0.02)], w), fg)


def chip(c, cx, cy, s, fg, acc, label=None, pins=3):
    b = s * 0.34
    w = _sw(s, 0.08, 1.2)
    pl = s * 0.14
    for k in range(pins):
        t = (k - (pins - 1) / 2) * (2 * b / (pins + 0.6))
        for (x0, y0, x1, y1) in ((cx + t, cy - b - pl, cx + t, cy - b),
                                 (cx + t, cy + b, cx + t, cy + b + pl),
                                 (cx - b - pl, cy + t, cx - b, cy + t),
                                 (cx + b, cy + t, cx + b + pl, cy + t)):
            c.paint(Line([(x0, y0), (x1, y1)], w, caps=False), fg)
    c.paint(RRect(cx - b, cy - b, cx + b, cy + b, s * 0.08), fg)
    c.paint(RRect(cx - b * 0.55, cy - b * 0.55, cx + b * 0.55, cy + b * 0.55, s * 0.04), acc)
    if label:
        c.paint(Text(cx, cy + 0.5, label, s * 0.2, bold=True, anchor="mm"), "#0d1114")


def board(c, cx, cy, s, fg, acc):
    """A small circuit board: outline, a chip and traces."""
    w = _sw(s, 0.08, 1.2)
    x0, y0, x1, y1 = cx - s * 0.55, cy - s * 0.42, cx + s * 0.55, cy + s * 0.42
    c.paint(RRect(x0, y0, x1, y1, s * 0.08, width=w), fg)
    c.paint(RRect(cx - s * 0.12, cy - s * 0.2, cx + s * 0.2, cy + s * 0.12, s * 0.04), acc)
    c.paint(Line([(x0 + s * 0.15, cy + s * 0.22), (cx - s * 0.2, cy + s * 0.22), (cx - s * 0.12, cy + s * 0.12)], w * 0.8), fg)
    c.paint(Line([(x0 + s * 0.15, cy - s * 0.22), (cx - s * 0.22, cy - s * 0.22)], w * 0.8), fg)
    c.paint(Ellipse.circle(x1 - s * 0.14, y1 - s * 0.14, w * 1.2), fg)
    c.paint(Ellipse.circle(x1 - s * 0.14, y0 + s * 0.14, w * 1.2), fg)


def monitor(c, cx, cy, s, fg, acc, screen="#0f1418"):
    w = _sw(s, 0.06, 1.4)
    x0, x1 = cx - s * 0.62, cx + s * 0.62
    y0, y1 = cy - s * 0.48, cy + s * 0.26
    c.paint(RRect(x0, y0, x1, y1, s * 0.07), fg)
    c.paint(RRect(x0 + w * 1.4, y0 + w * 1.4, x1 - w * 1.4, y1 - w * 2.6, s * 0.035), screen)
    c.paint(Poly([(cx - s * 0.1, y1), (cx + s * 0.1, y1), (cx + s * 0.14, cy + s * 0.42),
                  (cx - s * 0.14, cy + s * 0.42)]), fg)
    c.paint(RRect(cx - s * 0.3, cy + s * 0.41, cx + s * 0.3, cy + s * 0.48, s * 0.03), fg)
    # a live trace on the screen
    sx0, sx1 = x0 + s * 0.12, x1 - s * 0.12
    base = y1 - s * 0.2
    pts = [(sx0, base), (sx0 + s * 0.2, base), (sx0 + s * 0.3, base - s * 0.28),
           (sx0 + s * 0.42, base + s * 0.02), (sx0 + s * 0.55, base - s * 0.15),
           (sx0 + s * 0.68, base), (sx1, base)]
    c.paint(Line(pts, w * 0.9), acc)


def globe(c, cx, cy, s, fg, acc):
    r = s * 0.5
    w = _sw(s, 0.05, 1.2)
    clip = Ellipse.circle(cx, cy, r)
    c.paint(Ellipse.circle(cx, cy, r, width=w * 1.3), fg)
    c.paint(Ellipse(cx - r * 0.45, cy - r, cx + r * 0.45, cy + r, width=w), fg, clip=clip)
    c.paint(Line([(cx, cy - r), (cx, cy + r)], w, caps=False), fg, clip=clip)
    for t in (-0.5, 0, 0.5):
        c.paint(Line([(cx - r, cy + t * r), (cx + r, cy + t * r)], w, caps=False), fg, clip=clip)


def network_nodes(c, cx, cy, s, acc, dark="#10161a"):
    """Orbit of linked nodes around a globe: the remote machine."""
    pts = [(cx - s * 0.62, cy + s * 0.32), (cx + s * 0.58, cy - s * 0.42), (cx + s * 0.5, cy + s * 0.5)]
    w = max(1.4, s * 0.035)
    c.paint(Line([pts[0], (cx, cy), pts[1]], w, caps=False), acc)
    c.paint(Line([(cx, cy), pts[2]], w, caps=False), acc)
    for (x, y) in pts:
        c.paint(Ellipse.circle(x, y, s * 0.085), dark)
        c.paint(Ellipse.circle(x, y, s * 0.065), acc)


def speaker(c, cx, cy, s, fg, acc, on=True):
    w = _sw(s, 0.07, 1.4)
    x = cx - s * 0.28
    c.paint(Poly([(x - s * 0.22, cy - s * 0.13), (x - s * 0.04, cy - s * 0.13), (x + s * 0.18, cy - s * 0.36),
                  (x + s * 0.18, cy + s * 0.36), (x - s * 0.04, cy + s * 0.13), (x - s * 0.22, cy + s * 0.13)]), fg)
    if on:
        for k, rr in enumerate((0.2, 0.34, 0.48)):
            c.paint(Arc(x + s * 0.2, cy, s * rr, -45, 45, w, caps=True), acc, opacity=1.0 - 0.18 * k)
    else:
        d = s * 0.13
        mx = x + s * 0.48
        c.paint(Line([(mx - d, cy - d), (mx + d, cy + d)], w), acc)
        c.paint(Line([(mx - d, cy + d), (mx + d, cy - d)], w), acc)


def check(c, cx, cy, s, col, w=None):
    w = w or max(1.6, s * 0.16)
    c.paint(Line([(cx - s * 0.34, cy + s * 0.02), (cx - s * 0.1, cy + s * 0.27), (cx + s * 0.36, cy - s * 0.26)], w), col)


def chevron_down(c, cx, cy, s, col, w=1.6):
    c.paint(Line([(cx - s / 2, cy - s / 4), (cx, cy + s / 4), (cx + s / 2, cy - s / 4)], w), col)


def arrow_left(c, cx, cy, s, col, w=2.2):
    c.paint(Line([(cx + s / 2, cy), (cx - s / 2 + w * 0.3, cy)], w), col)
    c.paint(Line([(cx - s / 2 + s * 0.38, cy - s * 0.36), (cx - s / 2, cy), (cx - s / 2 + s * 0.38, cy + s * 0.36)], w), col)


def arrow_right(c, x0, x1, cy, col, w=2.4, head=5.0):
    c.paint(Line([(x0, cy), (x1 - w * 0.5, cy)], w), col)
    c.paint(Line([(x1 - head, cy - head), (x1, cy), (x1 - head, cy + head)], w), col)


def apply_glyph(c, cx, cy, s, fg, acc):
    """Send settings to the device: an arrow down into a tray."""
    w = _sw(s, 0.12, 1.5)
    c.paint(Line([(cx - s * 0.45, cy + s * 0.05), (cx - s * 0.45, cy + s * 0.42),
                  (cx + s * 0.45, cy + s * 0.42), (cx + s * 0.45, cy + s * 0.05)], w), fg)
    c.paint(Line([(cx, cy - s * 0.45), (cx, cy + s * 0.15)], w), acc)
    c.paint(Line([(cx - s * 0.22, cy - s * 0.06), (cx, cy + s * 0.17), (cx + s * 0.22, cy - s * 0.06)], w), acc)
