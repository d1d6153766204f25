"""Small vector-drawing layer over Pillow for the skin generator.

Shapes are described in image pixels (floats allowed) and rasterised at
SUPERSAMPLE times the final size; `Canvas.finish` scales the result down with
a Lanczos filter, which gives clean antialiased edges. Every fill goes through
a coverage mask, so shapes can be clipped, blurred (soft shadows and glows)
and filled with solid colours or gradients.

Nothing here reads the clock or an unseeded random source: the same calls
always give the same pixels.
"""

import math
from functools import lru_cache

from PIL import Image, ImageChops, ImageDraw, ImageFilter, ImageFont

SUPERSAMPLE = 4
S = SUPERSAMPLE

FONT_DIR = "/usr/share/fonts/truetype/liberation"


@lru_cache(maxsize=None)
def font(px, bold=False, italic=False, narrow=False):
    """Liberation Sans (metric twin of the console's "Arial") at px pixels."""
    family = "LiberationSansNarrow" if narrow else "LiberationSans"
    style = {(False, False): "Regular", (True, False): "Bold",
             (False, True): "Italic", (True, True): "BoldItalic"}[(bold, italic)]
    return ImageFont.truetype(f"{FONT_DIR}/{family}-{style}.ttf", max(1, round(px)))


def rgba(value, alpha=None):
    """'#rrggbb' or '#rrggbbaa' or a tuple -> (r, g, b, a)."""
    if isinstance(value, tuple):
        c = value if len(value) == 4 else value + (255,)
    else:
        h = value.lstrip("#")
        c = tuple(int(h[i:i + 2], 16) for i in range(0, len(h), 2))
        if len(c) == 3:
            c = c + (255,)
    if alpha is not None:
        c = c[:3] + (int(alpha),)
    return c


def mix(a, b, t):
    a, b = rgba(a), rgba(b)
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(4))


# ---------------------------------------------------------------- shapes

class Shape:
    def bbox(self):
        raise NotImplementedError

    def draw(self, d, T, value):
        raise NotImplementedError


class RRect(Shape):
    """Rounded rectangle covering [x0, x1) x [y0, y1); width > 0 strokes it."""

    def __init__(self, x0, y0, x1, y1, r=0.0, width=0.0):
        self.box = (x0, y0, x1, y1)
        self.r, self.width = r, width

    def bbox(self):
        return self.box

    def draw(self, d, T, value):
        x0, y0, x1, y1 = self.box
        p0, p1 = T(x0, y0), T(x1, y1)
        xy = [p0[0], p0[1], p1[0] - 1, p1[1] - 1]
        if self.width:
            d.rounded_rectangle(xy, radius=self.r * S, outline=value,
                                width=max(1, round(self.width * S)))
        else:
            d.rounded_rectangle(xy, radius=self.r * S, fill=value)


class Ellipse(Shape):
    def __init__(self, x0, y0, x1, y1, width=0.0):
        self.box = (x0, y0, x1, y1)
        self.width = width

    @classmethod
    def circle(cls, cx, cy, r, width=0.0):
        return cls(cx - r, cy - r, cx + r, cy + r, width)

    def bbox(self):
        return self.box

    def draw(self, d, T, value):
        x0, y0, x1, y1 = self.box
        p0, p1 = T(x0, y0), T(x1, y1)
        xy = [p0[0], p0[1], p1[0] - 1, p1[1] - 1]
        if self.width:
            d.ellipse(xy, outline=value, width=max(1, round(self.width * S)))
        else:
            d.ellipse(xy, fill=value)


class Poly(Shape):
    def __init__(self, points):
        self.points = list(points)

    def bbox(self):
        xs = [p[0] for p in self.points]
        ys = [p[1] for p in self.points]
        return (min(xs), min(ys), max(xs), max(ys))

    def draw(self, d, T, value):
        d.polygon([T(x, y) for x, y in self.points], fill=value)


class Line(Shape):
    """Polyline of the given width; round joints, optional round caps."""

    def __init__(self, points, width=1.0, caps=True):
        self.points = list(points)
        self.width = width
        self.caps = caps

    def bbox(self):
        xs = [p[0] for p in self.points]
        ys = [p[1] for p in self.points]
        h = self.width
        return (min(xs) - h, min(ys) - h, max(xs) + h, max(ys) + h)

    def draw(self, d, T, value):
        pts = [T(x, y) for x, y in self.points]
        w = max(1, round(self.width * S))
        d.line(pts, fill=value, width=w, joint="curve")
        if self.caps:
            r = self.width * S / 2
            for (x, y) in (pts[0], pts[-1]):
                d.ellipse([x - r, y - r, x + r, y + r], fill=value)


class Arc(Shape):
    """Arc of an ellipse, angles in degrees clockwise from 3 o'clock."""

    def __init__(self, cx, cy, r, start, end, width=1.0, caps=False):
        self.cx, self.cy, self.r = cx, cy, r
        self.start, self.end, self.width, self.caps = start, end, width, caps

    def bbox(self):
        r = self.r + self.width
        return (self.cx - r, self.cy - r, self.cx + r, self.cy + r)

    def draw(self, d, T, value):
        r = self.r + self.width / 2
        p0, p1 = T(self.cx - r, self.cy - r), T(self.cx + r, self.cy + r)
        d.arc([p0[0], p0[1], p1[0], p1[1]], self.start, self.end, fill=value,
              width=max(1, round(self.width * S)))
        if self.caps:
            hw = self.width * S / 2
            for a in (self.start, self.end):
                x, y = T(self.cx + self.r * math.cos(math.radians(a)),
                         self.cy + self.r * math.sin(math.radians(a)))
                d.ellipse([x - hw, y - hw, x + hw, y + hw], fill=value)


class Text(Shape):
    """Text at (x, y) with a Pillow anchor ('la' left/ascender, 'mm' centre...)."""

    def __init__(self, x, y, text, px, bold=False, anchor="la", italic=False,
                 tracking=0.0, narrow=False):
        self.x, self.y, self.text, self.px = x, y, text, px
        self.bold, self.italic, self.anchor = bold, italic, anchor
        self.tracking, self.narrow = tracking, narrow

    def _font(self, scale):
        return font(self.px * scale, self.bold, self.italic, self.narrow)

    def width(self):
        f = self._font(S)
        w = sum(f.getlength(ch) for ch in self.text) / S if self.tracking else f.getlength(self.text) / S
        return w + self.tracking * max(0, len(self.text) - 1)

    def bbox(self):
        w = self.width()
        return (self.x - w - 4, self.y - self.px * 1.5, self.x + w + 4, self.y + self.px * 1.5)

    def draw(self, d, T, value):
        f = self._font(S)
        if not self.tracking:
            d.text(T(self.x, self.y), self.text, font=f, fill=value, anchor=self.anchor)
            return
        # Letter-spaced text: place each glyph, keep the anchor's horizontal meaning.
        total = self.width()
        h = self.anchor[0]
        x = self.x - {"l": 0, "m": total / 2, "r": total}[h]
        for ch in self.text:
            d.text(T(x, self.y), ch, font=f, fill=value, anchor="l" + self.anchor[1])
            x += f.getlength(ch) / S + self.tracking


class Group(Shape):
    """Shapes drawn in order into one mask; value 0 entries cut holes."""

    def __init__(self, *parts):
        self.parts = [p if isinstance(p, tuple) else (p, 255) for p in parts]

    def bbox(self):
        boxes = [s.bbox() for s, v in self.parts if v]
        return (min(b[0] for b in boxes), min(b[1] for b in boxes),
                max(b[2] for b in boxes), max(b[3] for b in boxes))

    def draw(self, d, T, value):
        for shape, v in self.parts:
            shape.draw(d, T, value if v == 255 else v)


# ---------------------------------------------------------------- paints

class Linear:
    """Gradient along y (vertical) or x between two positions, with stops."""

    def __init__(self, a, b, stops, vertical=True):
        self.a, self.b, self.vertical = a, b, vertical
        self.stops = [(t, rgba(c)) for t, c in stops]

    def colour_at(self, pos):
        t = 0.0 if self.b == self.a else (pos - self.a) / (self.b - self.a)
        t = min(1.0, max(0.0, t))
        st = self.stops
        if t <= st[0][0]:
            return st[0][1]
        for (t0, c0), (t1, c1) in zip(st, st[1:]):
            if t <= t1:
                return mix(c0, c1, 0.0 if t1 == t0 else (t - t0) / (t1 - t0))
        return st[-1][1]

    def render(self, w, h, ox, oy):
        n = h if self.vertical else w
        o = oy if self.vertical else ox
        line = [self.colour_at((o + i + 0.5) / S) for i in range(n)]
        strip = Image.new("RGBA", (1, n) if self.vertical else (n, 1))
        strip.putdata(line)
        return strip.resize((w, h), Image.NEAREST)


class Radial:
    """Circular gradient around (cx, cy) out to radius r."""

    def __init__(self, cx, cy, r, stops):
        self.cx, self.cy, self.r = cx, cy, r
        self.lin = Linear(0.0, 1.0, stops)

    def render(self, w, h, ox, oy):
        out = Image.new("RGBA", (w, h))
        px = []
        for j in range(h):
            y = (oy + j + 0.5) / S - self.cy
            for i in range(w):
                x = (ox + i + 0.5) / S - self.cx
                px.append(self.lin.colour_at(math.hypot(x, y) / self.r))
        out.putdata(px)
        return out


def _paint_image(paint, w, h, ox, oy):
    if isinstance(paint, (Linear, Radial)):
        return paint.render(w, h, ox, oy)
    return Image.new("RGBA", (w, h), rgba(paint))


# ---------------------------------------------------------------- canvas

class Canvas:
    def __init__(self, w, h, under=None):
        """An empty transparent canvas, or one that starts from `under`
        (an image of the final size, e.g. the patch of background an opaque
        image is drawn over)."""
        self.w, self.h = w, h
        if under is None:
            self.im = Image.new("RGBA", (w * S, h * S), (0, 0, 0, 0))
        else:
            self.im = under.convert("RGBA").resize((w * S, h * S), Image.NEAREST)

    def paint(self, shape, paint, clip=None, blur=0.0, dx=0.0, dy=0.0, opacity=1.0):
        x0, y0, x1, y1 = shape.bbox()
        pad = blur * 3 + 2
        bx0 = max(0, int(math.floor((x0 + dx - pad) * S)))
        by0 = max(0, int(math.floor((y0 + dy - pad) * S)))
        bx1 = min(self.w * S, int(math.ceil((x1 + dx + pad) * S)))
        by1 = min(self.h * S, int(math.ceil((y1 + dy + pad) * S)))
        if bx1 <= bx0 or by1 <= by0:
            return
        w, h = bx1 - bx0, by1 - by0
        mask = Image.new("L", (w, h), 0)
        shape.draw(ImageDraw.Draw(mask),
                   lambda x, y: ((x + dx) * S - bx0, (y + dy) * S - by0), 255)
        if blur:
            mask = mask.filter(ImageFilter.GaussianBlur(blur * S))
        if clip is not None:
            cm = Image.new("L", (w, h), 0)
            clip.draw(ImageDraw.Draw(cm), lambda x, y: (x * S - bx0, y * S - by0), 255)
            mask = ImageChops.multiply(mask, cm)
        if opacity < 1.0:
            mask = mask.point(lambda v: int(round(v * opacity)))
        src = _paint_image(paint, w, h, bx0, by0)
        src.putalpha(ImageChops.multiply(src.getchannel("A"), mask))
        self.im.alpha_composite(src, (bx0, by0))

    def shadow(self, shape, blur=3.0, dx=0.0, dy=1.5, colour="#000000", alpha=150, clip=None):
        self.paint(shape, rgba(colour, alpha), blur=blur, dx=dx, dy=dy, clip=clip)

    def image(self):
        """The finished picture at its final size."""
        return self.im.resize((self.w, self.h), Image.LANCZOS)
