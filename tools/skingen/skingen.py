#!/usr/bin/python3
"""Draws the console's skin: every PNG image it loads by resource number.

    /usr/bin/python3 tools/skingen/skingen.py [output-folder]

writes console/res/skin/<number>.png, the resource list skin.rc and the
header imageids.h (the enum skin::ImageId, by which the console's code names
each image) beside them (or into the given folder). All three are committed,
so building the console never runs this script; only changing the artwork
does. It needs Pillow (Debian: apt-get install python3-pil) and the
Liberation fonts (apt-get install fonts-liberation).

The output is deterministic: no clock, no unseeded randomness, no text or
time chunks in the PNGs, so running it twice gives the same bytes and a
regenerated file only shows up in git when the drawing changed.

Geometry the console relies on: the window is 567 x 500 and pages sit at
(14, 86); the page bar's buttons are 49 x 37 with their caption drawn by the
console 22 px below their top; every other size is in SKIN below. Captions
that the console draws at run time (page bar, login choices, Clear/Login,
Save/Load, Set, watchdog Start/Stop) are left out of the images, with a calm
area where they land.
"""

import io
import math
import os
import random
import sys
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import icons  # noqa: E402
from canvas import (Canvas, Ellipse, Group, Line, Linear, Poly,  # noqa: E402
                    Radial, RRect, Text)

# ------------------------------------------------------------------ palette
# Graphite panels, one teal accent family (the console draws its page texts
# in 0x009FB9 and 0x1288A1), light wells for the black text of edit fields.
WINDOW_TOP = "#1c2126"
WINDOW_BOTTOM = "#121518"
TITLE_TOP = "#252b31"
TITLE_BOTTOM = "#171b1f"
PANEL = "#1e252b"             # page area; flat so the opaque icons blend in
PANEL_EDGE = "#313c45"
RAISED_TOP = "#2c353d"
RAISED_BOTTOM = "#20272d"
RAISED_EDGE = "#3a4651"
SUNKEN = "#13181c"
INK = "#d9e2e8"               # light glyphs on dark
MUTED = "#8796a2"
DIM = "#5d6b76"
ACCENT = "#009fb9"
ACCENT_HI = "#20c4dd"
ACCENT_DEEP = "#0b6f82"
ACCENT_TEXT = "#1288a1"
WELL_TOP = "#c9d3da"
WELL_BOTTOM = "#f4f7f9"
WELL_EDGE = "#6f8291"
CARD_TOP = "#f1f4f6"
CARD_BOTTOM = "#e2e8ec"
ALERT = "#e5484d"
LAMP_ON = "#39d98a"

PAGE_ORIGIN = (14, 86)
PAGE_RECT = (14, 86, 557, 445)

# number: (width, height, mode)
SKIN = {
    129: (567, 500, "RGBA"), 130: (567, 500, "RGBA"),
    131: (209, 214, "RGBA"), 132: (209, 214, "RGBA"), 133: (209, 214, "RGBA"), 134: (209, 214, "RGBA"),
    135: (23, 19, "RGBA"), 136: (23, 19, "RGBA"), 137: (21, 19, "RGBA"), 138: (21, 19, "RGBA"),
    139: (440, 284, "RGBA"), 140: (97, 27, "RGBA"), 141: (97, 27, "RGBA"),
    159: (50, 22, "RGBA"), 160: (464, 8, "RGBA"), 161: (57, 26, "RGBA"),
    162: (24, 24, "RGBA"), 163: (24, 24, "RGBA"), 164: (42, 28, "RGBA"), 165: (81, 26, "RGBA"),
    166: (28, 39, "RGBA"), 167: (31, 31, "RGBA"), 168: (39, 33, "RGB"), 169: (127, 34, "RGBA"),
    170: (179, 146, "RGBA"), 171: (179, 146, "RGBA"), 172: (24, 24, "RGBA"), 173: (24, 24, "RGBA"),
    174: (43, 27, "RGBA"), 175: (51, 27, "RGBA"), 176: (482, 108, "RGBA"),
    177: (19, 19, "RGBA"), 178: (19, 19, "RGBA"), 179: (22, 22, "RGBA"), 180: (22, 22, "RGBA"),
    181: (42, 31, "RGBA"), 182: (92, 24, "RGBA"), 183: (109, 40, "RGBA"), 184: (109, 40, "RGBA"),
    185: (40, 34, "RGB"), 186: (212, 163, "RGBA"), 188: (212, 163, "RGBA"),
    190: (24, 24, "RGBA"), 191: (24, 24, "RGBA"),
    192: (203, 71, "RGB"), 193: (203, 71, "RGB"), 194: (73, 20, "RGB"), 195: (73, 20, "RGB"),
    196: (33, 33, "RGBA"), 197: (50, 37, "RGBA"), 198: (50, 37, "RGBA"),
    199: (49, 37, "RGBA"), 200: (49, 37, "RGBA"), 201: (31, 35, "RGBA"),
    202: (161, 161, "RGBA"), 203: (161, 161, "RGBA"), 204: (49, 37, "RGBA"), 205: (49, 37, "RGBA"),
}
# The page bar's buttons, normal then selected: TEMP, FAN, WDT, DIO, Smart Fan,
# Event, SETUP, POWER, CPU. There is no Voltage pair: that page is never offered.
PAGE_BAR = {143: "temp", 145: "fan", 149: "wdt", 151: "dio", 153: "smartfan",
            155: "event", 157: "setup", 199: "power", 204: "cpu"}
for _n in PAGE_BAR:
    SKIN[_n] = SKIN[_n + 1] = (49, 37, "RGBA")

# The console's name for each number, with what the image is. Written out as
# the C++ enum skin::ImageId (imageids.h), which is how the console's code
# asks for an image. The Voltage page's pair is named too: the page bar asks
# for it like any other and gets no image.
NAMES = {
    129: ("MainBackground", "main window background; fixes the window's size"),
    130: ("LoginBackground", "login panel background"),
    131: ("LocalLogin", '"Local Management" button'),
    132: ("RemoteLogin", '"Remote Management" button'),
    133: ("LocalLoginHover", '"Local Management" button, pointer over'),
    134: ("RemoteLoginHover", '"Remote Management" button, pointer over'),
    135: ("Close", "close button"),
    136: ("CloseHover", "close button, pointer over"),
    137: ("Minimize", "minimize button"),
    138: ("MinimizeHover", "minimize button, pointer over"),
    139: ("RemoteForm", "remote login form panel"),
    140: ("FormButton", '"Clear" and "Login" buttons'),
    141: ("FormButtonHover", '"Clear" and "Login" buttons, pointer over'),
    143: ("TempTab", "page-bar button TEMP"),
    144: ("TempTabSelected", "page-bar button TEMP, selected"),
    145: ("FanTab", "page-bar button FAN"),
    146: ("FanTabSelected", "page-bar button FAN, selected"),
    147: ("VoltageTab", "page-bar button Voltage: not in the set, the page is never offered"),
    148: ("VoltageTabSelected", "page-bar button Voltage, selected: not in the set"),
    149: ("WdtTab", "page-bar button WDT"),
    150: ("WdtTabSelected", "page-bar button WDT, selected"),
    151: ("DioTab", "page-bar button DIO"),
    152: ("DioTabSelected", "page-bar button DIO, selected"),
    153: ("SmartFanTab", "page-bar button Smart Fan"),
    154: ("SmartFanTabSelected", "page-bar button Smart Fan, selected"),
    155: ("EventTab", "page-bar button Event"),
    156: ("EventTabSelected", "page-bar button Event, selected"),
    157: ("SetupTab", "page-bar button SETUP"),
    158: ("SetupTabSelected", "page-bar button SETUP, selected"),
    159: ("TempFirstRowIcon", "icon of the first temperature row"),
    160: ("RowBar", "row and decoration bar, shared"),
    161: ("TempRowIcon", "icon of the other temperature rows"),
    162: ("CheckUnchecked", "check box, shared"),
    163: ("CheckChecked", "check box checked, shared"),
    164: ("TempPageIcon", "temperature page icon"),
    165: ("EditBackground", "edit field background, shared"),
    166: ("FanRowIcon", "fan row icon"),
    167: ("FanPageIcon", "fan page icon"),
    168: ("WdtPageIcon", "watchdog page icon"),
    169: ("WdtCountField", "watchdog count field background"),
    170: ("WdtButton", "watchdog start/stop button"),
    171: ("WdtButtonHover", "watchdog start/stop button, pointer over"),
    172: ("WdtRadio", "radio mark, loaded by the watchdog page and not drawn"),
    173: ("WdtRadioChecked", "radio mark checked, loaded by the watchdog page and not drawn"),
    174: ("DioInputIcon", 'DIO "Input Pin" row icon'),
    175: ("DioOutputIcon", 'DIO "Output Pin" row icon'),
    176: ("DioRowPanel", "DIO pin row panel"),
    177: ("DioLampOff", "DIO level lamp, low"),
    178: ("DioLampOn", "DIO level lamp, high"),
    179: ("DioPinBox", "DIO pin box; its width sets the pin spacing"),
    180: ("DioPinBoxChecked", "DIO pin box checked"),
    181: ("SmartFanPageIcon", "smart fan page icon"),
    182: ("FanListHeader", "smart fan list header and switch; the CPU page's selection background"),
    183: ("SetButton", 'smart fan "Set" button'),
    184: ("SetButtonHover", 'smart fan "Set" button, pointer over'),
    185: ("EventPageIcon", "Event List page icon"),
    186: ("BeepSwitchOff", "beep switch off"),
    188: ("BeepSwitchOn", "beep switch on"),
    190: ("CheckCheckedHover", "check box checked, pointer over, shared"),
    191: ("CheckUncheckedHover", "check box, pointer over, shared"),
    192: ("SaveLoadButton", '"Save" and "Load" buttons'),
    193: ("SaveLoadButtonHover", '"Save" and "Load" buttons, pointer over'),
    194: ("FanListButton", "smart fan list buttons"),
    195: ("FanListButtonHover", "smart fan list buttons, pointer over"),
    196: ("SetupPageIcon", "SETUP page icon"),
    197: ("BackButton", "login panel back button"),
    198: ("BackButtonHover", "login panel back button, pointer over"),
    199: ("PowerTab", "page-bar button POWER"),
    200: ("PowerTabSelected", "page-bar button POWER, selected"),
    201: ("PowerPageIcon", "POWER page icon"),
    202: ("PowerButtonLit", "POWER page button, lit look"),
    203: ("PowerButton", "POWER page button, plain look"),
    204: ("CpuTab", "page-bar button CPU"),
    205: ("CpuTabSelected", "page-bar button CPU, selected"),
}
# Numbered and named, never drawn.
ABSENT = (147, 148)


# ------------------------------------------------------------------ helpers

def glyph(c, kind, cx, cy, s, fg, acc):
    """The page's glyph, shared by its page-bar button and its page icon."""
    if kind == "temp":
        icons.thermometer(c, cx, cy, s, fg, acc, ticks=s > 18)
    elif kind == "fan":
        icons.fan(c, cx, cy, s, fg, acc, frame=s > 20)
    elif kind == "wdt":
        icons.stopwatch(c, cx, cy, s, fg, acc)
    elif kind == "dio":
        icons.dio(c, cx, cy, s * 0.95, fg, acc)
    elif kind == "smartfan":
        icons.fan_curve(c, cx, cy, s * 0.92, fg, acc)
    elif kind == "event":
        icons.event_list(c, cx, cy, s, fg, acc, badge=None if s < 20 else ALERT)
    elif kind == "setup":
        icons.gear(c, cx, cy, s, fg, acc)
    elif kind == "power":
        icons.power(c, cx, cy, s, acc)
    elif kind == "cpu":
        icons.chip(c, cx, cy, s, fg, acc)
    else:
        raise ValueError(kind)


def raised(c, box, r, hover=False, shadow=True, edge=None):
    """A raised graphite plate with a top highlight."""
    x0, y0, x1, y1 = box
    shape = RRect(x0, y0, x1, y1, r)
    if shadow:
        c.shadow(shape, blur=2.0, dy=1.2, alpha=140)
    top, bottom = (("#34404a", "#252e35") if hover else (RAISED_TOP, RAISED_BOTTOM))
    c.paint(shape, Linear(y0, y1, [(0, top), (1, bottom)]))
    c.paint(RRect(x0, y0, x1, y1, r, width=1.0), edge or (ACCENT if hover else RAISED_EDGE))
    c.paint(Line([(x0 + r, y0 + 1.5), (x1 - r, y0 + 1.5)], 1.0, caps=False), "#ffffff",
            opacity=0.10, clip=shape)
    return shape


def well(c, box, r):
    """A light, slightly sunken field for black text."""
    x0, y0, x1, y1 = box
    shape = RRect(x0, y0, x1, y1, r)
    c.paint(shape, Linear(y0, y1, [(0, WELL_TOP), (0.35, "#e9eef1"), (1, WELL_BOTTOM)]))
    # inner shadow along the top edge
    c.paint(RRect(x0, y0 - 2, x1, y0 + 2.5, r), "#000000", blur=1.2, clip=shape, opacity=0.35)
    c.paint(RRect(x0, y0, x1, y1, r, width=1.0), WELL_EDGE)
    return shape


def window_body(c, title=True):
    """Body, title strip and outline shared by the main window and the login panel."""
    W, H = c.w, c.h
    body = RRect(0, 0, W, H, 12)
    c.paint(body, Linear(0, H, [(0, WINDOW_TOP), (0.5, "#181c20"), (1, WINDOW_BOTTOM)]))
    if title:
        c.paint(RRect(0, 0, W, 31, 0), Linear(0, 31, [(0, TITLE_TOP), (1, TITLE_BOTTOM)]), clip=body)
        c.paint(RRect(0, 31, W, 32, 0), "#0b0e10", clip=body)
        c.paint(RRect(0, 32, W, 33, 0), "#2a3239", clip=body)
        # connection lamp before the server name
        c.paint(Ellipse.circle(12.5, 14.5, 5.5), ACCENT, blur=2.0, opacity=0.6)
        c.paint(Ellipse.circle(12.5, 14.5, 3.3), Radial(11.8, 13.6, 3.5, [(0, "#b8f3ff"), (0.5, ACCENT_HI), (1, ACCENT_DEEP)]))
    return body


def window_outline(c, body):
    W, H = c.w, c.h
    c.paint(RRect(0, 0, W, H, 12, width=1.0), "#39444e")
    c.paint(RRect(1, 1, W - 1, H - 1, 11, width=1.0), "#ffffff", opacity=0.05)


def logo_mark(c, cx, cy, s):
    """The product mark: a hexagon around a chip."""
    r = s / 2
    hexagon = [(cx + r * math.cos(math.radians(60 * k - 90)), cy + r * math.sin(math.radians(60 * k - 90)))
               for k in range(6)]
    inner = [(cx + (r - s * 0.13) * math.cos(math.radians(60 * k - 90)),
              cy + (r - s * 0.13) * math.sin(math.radians(60 * k - 90))) for k in range(6)]
    c.paint(Poly(hexagon), ACCENT, blur=s * 0.12, opacity=0.35)
    c.paint(Group(Poly(hexagon), (Poly(inner), 0)), Linear(cy - r, cy + r, [(0, ACCENT_HI), (1, ACCENT_DEEP)]))
    icons.chip(c, cx, cy, s * 0.56, INK, ACCENT, pins=2)


def wordmark(c, x, y, size, sub=None, sub_size=9.5, anchor="l", tracking=None):
    name = Text(x, y, "QORV", size, bold=True, anchor=anchor + "s", tracking=size * 0.12 if tracking is None else tracking)
    c.paint(name, "#000000", blur=1.2, dy=1.0, opacity=0.6)
    c.paint(name, Linear(y - size * 0.75, y, [(0, "#f4f8fa"), (1, "#b9c6cf")]))
    if sub:
        c.paint(Text(x, y + sub_size + 5, sub, sub_size, bold=True, anchor=anchor + "s",
                     tracking=sub_size * 0.16), MUTED)
    return name.width()


def vents(c, x0, y0, n, w, h, gap):
    for k in range(n):
        x = x0 + k * (w + gap)
        c.paint(RRect(x, y0, x + w, y0 + h, w / 2), "#0b0e10")
        c.paint(RRect(x, y0 + h - 1, x + w, y0 + h, w / 2), "#ffffff", opacity=0.06)


def screw(c, cx, cy, r=3.2):
    c.paint(Ellipse.circle(cx, cy + 0.6, r), "#000000", blur=0.6, opacity=0.6)
    c.paint(Ellipse.circle(cx, cy, r), Linear(cy - r, cy + r, [(0, "#4c5863"), (1, "#262e35")]))
    c.paint(Line([(cx - r * 0.55, cy + r * 0.55), (cx + r * 0.55, cy - r * 0.55)], 0.9, caps=False), "#151a1e")


def traces(c, rng, region, n, alpha):
    """Faint circuit traces: straight runs with 45-degree bends ending in vias."""
    x0, y0, x1, y1 = region
    for _ in range(n):
        x = rng.uniform(x0, x1)
        y = rng.uniform(y0, y1)
        pts = [(x, y)]
        for _seg in range(rng.randint(2, 4)):
            d = rng.choice([(1, 0), (-1, 0), (0, 1), (0, -1), (1, 1), (-1, 1), (1, -1), (-1, -1)])
            L = rng.uniform(18, 70)
            x = min(x1, max(x0, x + d[0] * L))
            y = min(y1, max(y0, y + d[1] * L))
            pts.append((x, y))
        c.paint(Line(pts, 1.2, caps=False), ACCENT, opacity=alpha)
        for (px, py) in (pts[0], pts[-1]):
            c.paint(Ellipse.circle(px, py, 2.4, width=1.0), ACCENT, opacity=alpha * 1.6)


# ------------------------------------------------------------------ window

def main_background():
    c = Canvas(567, 500)
    body = window_body(c)
    # brand, left of the page bar (the bar never reaches further left than x 135)
    logo_mark(c, 33, 66, 26)
    wordmark(c, 53, 68, 17, "BOARD CONSOLE", 7.0, tracking=0.9)
    # the page area
    px0, py0, px1, py1 = PAGE_RECT
    page = RRect(px0, py0, px1, py1, 9)
    c.shadow(page, blur=3, dy=1.5, alpha=170)
    c.paint(page, PANEL)
    c.paint(RRect(px0, py0, px1, py1, 9, width=1.0), PANEL_EDGE)
    c.paint(Line([(px0 + 10, py0 + 1.5), (px1 - 10, py0 + 1.5)], 1.0, caps=False), "#ffffff", opacity=0.07)
    for (sx, sy) in ((px0 + 9, py0 + 9), (px1 - 9, py0 + 9), (px0 + 9, py1 - 9), (px1 - 9, py1 - 9)):
        screw(c, sx, sy, 2.6)
    # footer: the version is drawn at (190, 459); a small label leads into it
    c.paint(Text(184, 473, "VERSION", 8.5, bold=True, anchor="rs", tracking=1.3), DIM)
    vents(c, 452, 462, 9, 4, 16, 6)
    window_outline(c, body)
    return c.image()


def login_background():
    c = Canvas(567, 500)
    body = window_body(c)
    rng = random.Random(20240611)          # fixed seed: the same traces every run
    traces(c, rng, (14, 340, 553, 428), 9, 0.10)
    traces(c, rng, (8, 100, 36, 330), 3, 0.08)
    traces(c, rng, (531, 100, 559, 330), 3, 0.08)
    logo_mark(c, 206, 66, 34)
    wordmark(c, 232, 73, 30, "INDUSTRIAL BOARD MANAGEMENT", 9.0)
    # "or" between the two choices
    c.paint(Line([(284.5, 150), (284.5, 205)], 1.0, caps=False), Linear(150, 205, [(0, "#2a333b00"), (1, "#3a4650")]))
    c.paint(Line([(284.5, 249), (284.5, 304)], 1.0, caps=False), Linear(249, 304, [(0, "#3a4650"), (1, "#2a333b00")]))
    c.paint(Ellipse.circle(284.5, 227, 15), SUNKEN)
    c.paint(Ellipse.circle(284.5, 227, 15, width=1.0), "#3a4650")
    c.paint(Text(284.5, 227.5, "OR", 10.5, bold=True, anchor="mm", tracking=0.8), MUTED)
    c.paint(Text(284.5, 364, "Select how to reach the board", 12.5, anchor="mm"), MUTED)
    # footer: the version is drawn at (320, 442) before login
    c.paint(RRect(24, 432, 543, 433), Linear(24, 543, [(0, "#2a333b00"), (0.5, "#2f3a43"), (1, "#2a333b00")], vertical=False))
    c.paint(Text(314, 459, "VERSION", 9.5, bold=True, anchor="rs", tracking=1.4), DIM)
    vents(c, 452, 452, 9, 4, 16, 6)
    window_outline(c, body)
    return c.image()


def window_button(kind, hover):
    w = 23 if kind == "close" else 21
    c = Canvas(w, 19)
    if hover:
        shape = RRect(0.5, 0.5, w - 0.5, 18.5, 4)
        if kind == "close":
            c.paint(shape, Linear(0, 19, [(0, "#ef5b5f"), (1, "#c8363b")]))
        else:
            c.paint(shape, Linear(0, 19, [(0, "#44515c"), (1, "#333e47")]))
        c.paint(RRect(0.5, 0.5, w - 0.5, 18.5, 4, width=0.8), "#ffffff", opacity=0.15)
    col = "#ffffff" if hover else "#aeb9c2"
    cx, cy = w / 2, 9.5
    if kind == "close":
        d = 4.0
        c.paint(Line([(cx - d, cy - d), (cx + d, cy + d)], 1.7), col)
        c.paint(Line([(cx - d, cy + d), (cx + d, cy - d)], 1.7), col)
    else:
        c.paint(Line([(cx - 4.5, cy + 3.5), (cx + 4.5, cy + 3.5)], 1.8), col)
    return c.image()


def page_tab(kind, selected):
    """Page-bar button: raised when idle, pressed in and lit when its page shows.
    The console writes the caption 22 px below the top, so the glyph stays above it.
    The body leaves 4 px clear at each side: the longest caption ("Smart Fan",
    about 59 px at 12 px bold) runs past the 49-px button into that margin and
    the gap to the next button, where no neighbouring body covers it."""
    c = Canvas(49, 37)
    x0, x1 = 4.5, 44.5
    shape = RRect(x0, 0.5, x1, 36.5, 6)
    c.shadow(shape, blur=1.2, dy=0.8, alpha=120)
    if selected:
        c.paint(shape, Linear(0, 37, [(0, "#11161a"), (1, "#1a2228")]))
        c.paint(RRect(x0, 0, x1, 37, 6), Radial(24.5, -4, 30, [(0, "#009fb955"), (1, "#009fb900")]), clip=shape)
        c.paint(RRect(x0, 0.5, x1, 36.5, 6, width=1.0), "#1c8fa3")
        c.paint(RRect(11, 0.5, 38, 3, 1.2), ACCENT_HI, clip=shape)
        c.paint(RRect(11, 0.5, 38, 3, 1.2), ACCENT_HI, blur=1.5, opacity=0.6, clip=shape)
        fg, acc = "#e6f7fb", ACCENT_HI
    else:
        c.paint(shape, Linear(0, 37, [(0, "#2e3841"), (1, "#20272d")]))
        c.paint(RRect(x0, 0.5, x1, 36.5, 6, width=1.0), "#3b4752")
        c.paint(Line([(10, 1.6), (39, 1.6)], 1.0, caps=False), "#ffffff", opacity=0.10, clip=shape)
        fg, acc = "#c3ced6", "#5cc0d2"
    glyph(c, kind, 24.5, 12, 15, fg, acc)
    return c.image()


# ------------------------------------------------------------------ login panel

def login_choice(remote, hover):
    c = Canvas(209, 214)
    x0, y0, x1, y1 = 4, 3, 205, 209
    shape = RRect(x0, y0, x1, y1, 14)
    if hover:
        c.paint(shape, ACCENT, blur=3.0, opacity=0.55)
    else:
        c.shadow(shape, blur=2.5, dy=1.5, alpha=170)
    top, bottom = ("#313c46", "#222a31") if hover else ("#2a333b", "#1e252b")
    c.paint(shape, Linear(y0, y1, [(0, top), (1, bottom)]))
    # caption band: the console writes the caption 40 px above the bottom edge
    c.paint(RRect(x0, 166, x1, y1, 0), Linear(166, y1, [(0, "#161b1f"), (1, "#12161a")]), clip=shape)
    c.paint(Line([(x0 + 16, 166), (x1 - 16, 166)], 1.0, caps=False),
            Linear(x0, x1, [(0, "#009fb900"), (0.5, ACCENT if hover else "#3a4651"), (1, "#009fb900")], vertical=False))
    # halo behind the glyph
    cx, cy = 104.5, 86
    c.paint(Ellipse.circle(cx, cy, 56), Radial(cx, cy - 10, 62, [(0, "#2f3b45"), (1, "#1a2025")]))
    c.paint(Ellipse.circle(cx, cy, 56, width=1.2), ACCENT if hover else "#36424c")
    if hover:
        c.paint(Ellipse.circle(cx, cy, 58), ACCENT, blur=4, opacity=0.25, clip=Group(shape))
        c.paint(Ellipse.circle(cx, cy, 56), Radial(cx, cy, 56, [(0, "#009fb900"), (0.8, "#009fb900"), (1, "#009fb94d")]))
    fg = "#f2f7fa" if hover else INK
    acc = ACCENT_HI if hover else ACCENT
    if remote:
        icons.globe(c, cx - 4, cy + 2, 62, fg, acc)
        icons.network_nodes(c, cx - 4, cy + 2, 62, acc, dark="#1a2025")
    else:
        icons.monitor(c, cx, cy + 2, 64, fg, acc)
    c.paint(RRect(x0, y0, x1, y1, 14, width=1.2), ACCENT if hover else "#3a4651")
    c.paint(Line([(x0 + 14, y0 + 1.5), (x1 - 14, y0 + 1.5)], 1.0, caps=False), "#ffffff", opacity=0.10)
    return c.image()


def remote_form():
    c = Canvas(440, 284)
    x0, y0, x1, y1 = 4, 2, 436, 279
    card = RRect(x0, y0, x1, y1, 12)
    c.shadow(card, blur=3.0, dy=2.0, alpha=200)
    c.paint(card, Linear(y0, y1, [(0, CARD_TOP), (1, CARD_BOTTOM)]))
    # header strip with the title "Remote Access Login" drawn by the console at (157, 40)
    c.paint(RRect(x0, y0, x1, 70, 0), Linear(y0, 70, [(0, "#e2e9ed"), (1, "#d8e0e5")]), clip=card)
    c.paint(RRect(x0, 70, x1, 71, 0), "#b9c6ce", clip=card)
    c.paint(RRect(x0, y0, x0 + 5, y1, 0), Linear(y0, y1, [(0, ACCENT_HI), (1, ACCENT_DEEP)]), clip=card)
    icons.globe(c, 136, 50, 24, ACCENT_TEXT, ACCENT_TEXT)
    # the three fields: the console writes black text into these rectangles
    for fy in (81, 129, 170):
        well(c, (130, fy, 412, fy + 37), 5)
    c.paint(Line([(20, 218.5), (420, 218.5)], 1.0, caps=False),
            Linear(20, 420, [(0, "#b9c6ce00"), (0.2, "#b9c6ce"), (0.8, "#b9c6ce"), (1, "#b9c6ce00")], vertical=False))
    c.paint(RRect(x0, y0, x1, y1, 12, width=1.0), "#9aabb7")
    return c.image()


def light_button(hover):
    c = Canvas(97, 27)
    shape = RRect(0.5, 0.5, 96.5, 26.5, 6)
    if hover:
        c.paint(shape, Linear(0, 27, [(0, "#e9fbfe"), (1, "#b6e7f0")]))
        c.paint(RRect(0.5, 0.5, 96.5, 26.5, 6, width=1.2), "#1a9fb6")
    else:
        c.paint(shape, Linear(0, 27, [(0, "#fbfcfd"), (1, "#d5dde3")]))
        c.paint(RRect(0.5, 0.5, 96.5, 26.5, 6, width=1.0), "#93a5b2")
    c.paint(Line([(6, 1.8), (91, 1.8)], 1.0, caps=False), "#ffffff", opacity=0.9, clip=shape)
    return c.image()


def back_button(hover):
    c = Canvas(50, 37)
    shape = RRect(3, 5, 47, 32, 13.5)
    if hover:
        c.paint(shape, ACCENT, blur=1.5, opacity=0.45)
        c.paint(shape, Linear(5, 32, [(0, "#1cb2cb"), (1, "#0d8095")]))
        col = "#ffffff"
    else:
        c.shadow(shape, blur=1.0, dy=0.8, alpha=60)
        c.paint(shape, Linear(5, 32, [(0, "#f7f9fa"), (1, "#d6dee3")]))
        c.paint(RRect(3, 5, 47, 32, 13.5, width=1.0), "#9aabb7")
        col = ACCENT_TEXT
    icons.arrow_left(c, 25, 18.5, 16, col, 2.4)
    return c.image()


# ------------------------------------------------------------------ shared controls

def row_bar():
    """Separator and decoration bar; also drawn stretched as small markers."""
    c = Canvas(464, 8)
    bar = RRect(0, 2.5, 464, 5.5, 1.5)
    c.paint(bar, Linear(0, 464, [(0, ACCENT_HI), (0.06, ACCENT), (0.55, "#009fb955"), (1, "#009fb900")], vertical=False),
            blur=1.2, opacity=0.7)
    c.paint(bar, Linear(0, 464, [(0, "#5fe0f2"), (0.05, ACCENT), (0.5, "#0b6f8299"), (1, "#0b6f8200")], vertical=False))
    c.paint(RRect(0, 3.2, 464, 4.0, 0.4), Linear(0, 464, [(0, "#ffffffaa"), (0.3, "#ffffff22"), (1, "#ffffff00")], vertical=False))
    return c.image()


def check_box(checked, hover, radio=False):
    c = Canvas(24, 24)
    shape = Ellipse(2, 2, 22, 22) if radio else RRect(2, 2, 22, 22, 5)
    outline = (lambda w: Ellipse(2, 2, 22, 22, width=w)) if radio else (lambda w: RRect(2, 2, 22, 22, 5, width=w))
    if hover:
        c.paint(shape, ACCENT, blur=1.5, opacity=0.6)
    if checked and not radio:
        top, bottom = ("#3fd6ec", "#0b8ca3") if hover else ("#17b8d2", "#0a7d92")
        c.paint(shape, Linear(2, 22, [(0, top), (1, bottom)]))
        c.paint(outline(1.0), "#075e6e")
        icons.check(c, 12, 12.2, 13, "#ffffff", 2.5)
    else:
        c.paint(shape, Linear(2, 22, [(0, "#0e1215"), (1, "#1d242a")]))
        c.paint(outline(1.3), "#2ac2da" if hover else "#6a7b88")
        if radio and checked:
            c.paint(Ellipse.circle(12, 12, 5.2), Linear(7, 17, [(0, ACCENT_HI), (1, ACCENT_DEEP)]))
    c.paint(Line([(6, 3.2), (18, 3.2)], 0.8, caps=False), "#ffffff", opacity=0.12, clip=shape)
    return c.image()


def edit_field():
    c = Canvas(81, 26)
    well(c, (0.5, 0.5, 80.5, 25.5), 4)
    return c.image()


# ------------------------------------------------------------------ page icons

def patch_of_page(x, y, w, h, background):
    """The main background under an opaque image at surface point (x, y)."""
    return background.crop((x, y, x + w, y + h))


def opaque(c, background_patch):
    img = c.image()
    out = background_patch.convert("RGBA")
    out.alpha_composite(img)
    return out.convert("RGB")


def temp_page_icon():
    c = Canvas(42, 28)
    icons.thermometer(c, 10, 14, 25, INK, ALERT)
    c.paint(Text(21, 15, "°C", 15, bold=True, anchor="lm"), ACCENT)
    return c.image()


def temp_row_icon(first):
    """Row badges: the processor sensor first, board sensors after it."""
    w, h = (50, 22) if first else (57, 26)
    c = Canvas(w, h)
    shape = RRect(0.5, 0.5, w - 0.5, h - 0.5, (h - 1) / 2)
    c.paint(shape, Linear(0, h, [(0, "#2a343d"), (1, "#1b2228")]))
    c.paint(RRect(0.5, 0.5, w - 0.5, h - 0.5, (h - 1) / 2, width=1.0), "#38454f")
    if first:
        icons.chip(c, 17, h / 2, 17, INK, ACCENT)
        icons.thermometer(c, 36, h / 2, 15, INK, ALERT, ticks=False)
    else:
        icons.board(c, 20, h / 2, 19, INK, ACCENT)
        icons.thermometer(c, 42, h / 2, 18, INK, ALERT, ticks=False)
    return c.image()


def fan_row_icon():
    c = Canvas(28, 39)
    icons.fan(c, 14, 14, 26, INK, ACCENT)
    # the fan's lead and three-pin plug
    c.paint(Line([(14, 27.5), (14, 31)], 1.6, caps=False), MUTED)
    c.paint(RRect(7.5, 31, 20.5, 38, 2), "#2b353e")
    c.paint(RRect(7.5, 31, 20.5, 38, 2, width=1.0), MUTED)
    for k in range(3):
        c.paint(Ellipse.circle(10.5 + 3.5 * k, 34.5, 1.0), ACCENT)
    return c.image()


def fan_page_icon():
    c = Canvas(31, 31)
    icons.fan(c, 15.5, 15.5, 29, INK, ACCENT)
    return c.image()


def wdt_page_icon(background):
    c = Canvas(39, 33)
    icons.stopwatch(c, 17, 16, 31, INK, ACCENT)
    # a small shield: the watchdog guards the machine
    sx, sy = 31, 24
    shield = Poly([(sx - 6, sy - 7), (sx + 6, sy - 7), (sx + 6, sy - 1), (sx, sy + 7.5), (sx - 6, sy - 1)])
    c.paint(shield, PANEL, blur=0.0)
    c.paint(Poly([(sx - 4.6, sy - 5.8), (sx + 4.6, sy - 5.8), (sx + 4.6, sy - 1.2), (sx, sy + 5.6), (sx - 4.6, sy - 1.2)]),
            Linear(sy - 6, sy + 6, [(0, ACCENT_HI), (1, ACCENT_DEEP)]))
    icons.check(c, sx, sy - 0.8, 6.5, "#ffffff", 1.3)
    return opaque(c, patch_of_page(42, 115, 39, 33, background))


def event_page_icon(background):
    c = Canvas(40, 34)
    icons.event_list(c, 18, 17, 29, INK, ACCENT)
    return opaque(c, patch_of_page(42, 115, 40, 34, background))


def setup_page_icon():
    c = Canvas(33, 33)
    icons.gear(c, 16.5, 16.5, 30, INK, ACCENT, teeth=9)
    return c.image()


def power_page_icon():
    c = Canvas(31, 35)
    icons.power(c, 15.5, 15, 27, ACCENT_HI, w=3.2)
    c.paint(RRect(7, 31, 24, 33.5, 1.2), Linear(7, 24, [(0, "#009fb900"), (0.5, ACCENT_HI), (1, "#009fb900")], vertical=False))
    return c.image()


def smartfan_page_icon():
    c = Canvas(42, 31)
    icons.fan(c, 10.5, 11, 19, INK, ACCENT, frame=False)
    x0, y0, x1, y1 = 20, 3, 40, 28
    c.paint(Line([(x0, y0), (x0, y1), (x1, y1)], 1.7), INK)
    pts = [(x0 + 3, y1 - 3), (x0 + 8, y1 - 5), (x0 + 13, y1 - 13), (x1 - 1, y0 + 3)]
    c.paint(Line(pts, 1.8), ACCENT_HI)
    for (x, y) in pts:
        c.paint(Ellipse.circle(x, y, 2.0), ACCENT_HI)
    return c.image()


# ------------------------------------------------------------------ watchdog

def wdt_count_field():
    c = Canvas(127, 34)
    well(c, (0.5, 0.5, 126.5, 33.5), 6)
    # a faint clock at the right end; digits start 10 px from the left
    cx, cy = 112, 17
    c.paint(Ellipse.circle(cx, cy, 7.5, width=1.5), "#8a9ba8")
    c.paint(Line([(cx, cy - 4.5), (cx, cy), (cx + 3.5, cy + 2)], 1.5), "#8a9ba8")
    c.paint(Line([(100, 7), (100, 27)], 1.0, caps=False), "#c2ccd3")
    return c.image()


def dial_button(c, cx, cy, R, hover, glyph_fn):
    """A round bezel with a lit face; shared by the watchdog and power buttons."""
    bezel = Ellipse.circle(cx, cy, R)
    if hover:
        c.paint(bezel, ACCENT, blur=5, opacity=0.55)
    else:
        c.shadow(bezel, blur=3.5, dy=2.5, alpha=190)
    c.paint(bezel, Linear(cy - R, cy + R, [(0, "#4a5863"), (0.5, "#2a333b"), (1, "#1a2026")]))
    c.paint(Ellipse.circle(cx, cy, R, width=1.0), "#56646f")
    face_r = R * 0.8
    face = Ellipse.circle(cx, cy, face_r)
    c.paint(Ellipse.circle(cx, cy, face_r + 1.5), Linear(cy - R, cy + R, [(0, "#0c0f11"), (1, "#3b4751")]))
    c.paint(face, Radial(cx, cy - face_r * 0.35, face_r * 1.35,
                         [(0, "#2f3c47" if hover else "#27313a"), (1, "#14191d")]))
    ring_col = ACCENT_HI if hover else ACCENT
    c.paint(Ellipse.circle(cx, cy, face_r - 2.5, width=2.2), ring_col, opacity=0.9 if hover else 0.55)
    if hover:
        c.paint(Ellipse.circle(cx, cy, face_r - 2.5, width=2.2), ACCENT_HI, blur=2.5, opacity=0.8)
    glyph_fn(c, cx, cy, face_r, hover)
    # glass highlight
    c.paint(Ellipse(cx - face_r * 0.7, cy - face_r * 0.95, cx + face_r * 0.7, cy - face_r * 0.05), "#ffffff",
            clip=face, opacity=0.05)


def wdt_button(hover):
    c = Canvas(179, 146)
    cx, cy, R = 89.5, 50, 45

    def dial(c, cx, cy, fr, hover):
        for k in range(60):
            a = math.radians(6 * k - 90)
            major = k % 5 == 0
            r0 = fr - 6.5
            r1 = r0 - (5.5 if major else 2.8)
            c.paint(Line([(cx + r0 * math.cos(a), cy + r0 * math.sin(a)), (cx + r1 * math.cos(a), cy + r1 * math.sin(a))],
                         1.3 if major else 0.8, caps=False),
                    (ACCENT_HI if hover else "#7fcfdd") if major else MUTED, opacity=1.0 if major else 0.7)
        icons.power(c, cx, cy - 1, fr * 0.72, "#ffffff" if hover else ACCENT_HI, w=4.0)

    dial_button(c, cx, cy, R, hover, dial)
    # caption plate: the console writes Start/Stop 102 px below the top
    plate = RRect(22, 99, 157, 137, 19)
    c.shadow(plate, blur=1.5, dy=1.0, alpha=140)
    c.paint(plate, Linear(99, 137, [(0, "#12171b"), (1, "#1a2126")]))
    c.paint(RRect(22, 99, 157, 137, 19, width=1.0), "#2a9db2" if hover else "#36424c")
    # stem joining the dial to the plate
    c.paint(RRect(86.5, 95, 92.5, 99.5, 1), "#2a333b")
    return c.image()


# ------------------------------------------------------------------ DIO

def dio_row_icon(output):
    w = 51 if output else 43
    c = Canvas(w, 27)
    # a pin header: two rows of pins in a dark housing
    hx0 = 2 if output else w - 20
    housing = RRect(hx0, 3, hx0 + 18, 24, 3)
    c.paint(housing, Linear(3, 24, [(0, "#3a4651"), (1, "#242c33")]))
    c.paint(RRect(hx0, 3, hx0 + 18, 24, 3, width=1.0), "#56646f")
    for j in range(2):
        for k in range(3):
            px, py = hx0 + 5.5 + 7 * j, 7.5 + 6 * k
            c.paint(RRect(px - 2, py - 2, px + 2, py + 2, 0.6), "#0c1013")
            c.paint(RRect(px - 1.2, py - 1.2, px + 1.2, py + 1.2, 0.4), "#d6b25e")
    if output:
        icons.arrow_right(c, hx0 + 22, w - 2, 13.5, ACCENT_HI, 2.6, 6)
    else:
        icons.arrow_right(c, 2, hx0 - 3, 13.5, ACCENT_HI, 2.6, 6)
    return c.image()


def dio_panel():
    c = Canvas(482, 108)
    shape = RRect(0.5, 0.5, 481.5, 107.5, 10)
    c.paint(shape, Linear(0, 108, [(0, "#232b32"), (1, "#1a2026")]))
    # pin numbers are written 13 px down, boxes sit at 43, lamps at 79
    c.paint(RRect(6, 9, 476, 37, 6), "#151a1e")
    c.paint(RRect(6, 9, 476, 37, 6, width=1.0), "#2a333b")
    # signal bus behind the boxes and lamps
    c.paint(RRect(10, 53.5, 472, 55.5, 1), ACCENT_DEEP, opacity=0.55)
    c.paint(RRect(6, 74, 476, 103, 8), "#12171a")
    c.paint(RRect(6, 74, 476, 103, 8, width=1.0), "#262f36")
    c.paint(RRect(12, 87.5, 470, 89.5, 1), "#2e3941")
    c.paint(RRect(0.5, 0.5, 481.5, 107.5, 10, width=1.0), PANEL_EDGE)
    c.paint(Line([(10, 1.6), (472, 1.6)], 1.0, caps=False), "#ffffff", opacity=0.07)
    return c.image()


def lamp(on):
    c = Canvas(19, 19)
    c.paint(Ellipse.circle(9.5, 9.5, 9), Linear(0.5, 18.5, [(0, "#090b0d"), (1, "#3a444d")]))
    if on:
        c.paint(Ellipse.circle(9.5, 9.5, 7.2), Radial(8.6, 8.2, 8.0, [(0, "#e9fff2"), (0.35, LAMP_ON), (1, "#117a46")]))
        c.paint(Ellipse.circle(9.5, 9.5, 8.6), LAMP_ON, blur=1.6, opacity=0.45)
    else:
        c.paint(Ellipse.circle(9.5, 9.5, 7.2), Radial(8.6, 8.2, 8.0, [(0, "#4a5660"), (1, "#1d2328")]))
    c.paint(Ellipse(5.5, 4.2, 11.5, 8.2), "#ffffff", opacity=0.45 if on else 0.18)
    return c.image()


def pin_box(checked):
    c = Canvas(22, 22)
    shape = RRect(1, 1, 21, 21, 4.5)
    if checked:
        c.paint(shape, Linear(1, 21, [(0, "#1cc0d9"), (1, "#0a7b90")]))
        c.paint(RRect(1, 1, 21, 21, 4.5, width=1.0), "#075e6e")
        c.paint(Ellipse.circle(11, 11, 4.6), "#ffffff")
        c.paint(Ellipse.circle(11, 11, 6.5), "#ffffff", blur=1.5, opacity=0.4)
    else:
        c.paint(shape, Linear(1, 21, [(0, "#0d1114"), (1, "#1d242a")]))
        c.paint(RRect(1, 1, 21, 21, 4.5, width=1.2), "#62737f")
        c.paint(Ellipse.circle(11, 11, 4.6), "#2f3a43")
        c.paint(Ellipse.circle(11, 11, 4.6, width=1.0), "#4a5863")
    c.paint(Line([(5, 2.4), (17, 2.4)], 0.8, caps=False), "#ffffff", opacity=0.15, clip=shape)
    return c.image()


# ------------------------------------------------------------------ smart fan

def fan_list_header():
    c = Canvas(92, 24)
    shape = RRect(0.5, 0.5, 91.5, 23.5, 5)
    c.paint(shape, Linear(0, 24, [(0, "#2b353e"), (1, "#1d242a")]))
    c.paint(RRect(0.5, 0.5, 91.5, 23.5, 5, width=1.0), "#3d4b56")
    c.paint(Line([(73.5, 5), (73.5, 19)], 1.0, caps=False), "#3d4b56")
    icons.chevron_down(c, 82.5, 12.5, 8, ACCENT_HI, 1.8)
    c.paint(Line([(6, 1.6), (86, 1.6)], 1.0, caps=False), "#ffffff", opacity=0.08, clip=shape)
    return c.image()


def set_button(hover):
    c = Canvas(109, 40)
    raised(c, (1.5, 1.5, 107.5, 37.5), 8, hover=hover)
    if hover:
        c.paint(RRect(1.5, 1.5, 107.5, 37.5, 8), ACCENT, blur=2, opacity=0.25)
    # the caption "Set" is centred 10 px right of the middle; the glyph sits left of it
    icons.apply_glyph(c, 22, 19.5, 15, INK if not hover else "#ffffff", ACCENT_HI)
    return c.image()


def fan_list_item(hover):
    c = Canvas(73, 20)
    c.paint(RRect(0, 0, 73, 20), Linear(0, 20, [(0, "#2a3640"), (1, "#222c34")]) if hover
            else Linear(0, 20, [(0, "#222a31"), (1, "#1c2329")]))
    c.paint(RRect(0, 19, 73, 20), "#12171a")
    c.paint(RRect(0, 0, 73, 1), "#ffffff", opacity=0.06)
    if hover:
        c.paint(RRect(0, 0, 3, 19), ACCENT_HI)
    c.paint(RRect(0, 0, 1, 20), "#3a4651")
    c.paint(RRect(72, 0, 73, 20), "#3a4651")
    return c.image().convert("RGB")


# ------------------------------------------------------------------ SETUP

def beep_switch(on):
    c = Canvas(212, 163)
    x0, y0, x1, y1 = 4, 3, 208, 159
    card = raised(c, (x0, y0, x1, y1), 14)
    cx = 106
    c.paint(Ellipse.circle(cx, 52, 34), Radial(cx, 44, 38, [(0, "#2f3b45"), (1, "#1a2025")]))
    c.paint(Ellipse.circle(cx, 52, 34, width=1.2), ACCENT if on else "#36424c")
    if on:
        c.paint(Ellipse.circle(cx, 52, 35), ACCENT, blur=4, opacity=0.3, clip=card)
    icons.speaker(c, cx + 4, 52, 42, "#f2f7fa" if on else MUTED, ACCENT_HI if on else ALERT, on=on)
    c.paint(Text(cx, 102, "ALARM BEEP", 12, bold=True, anchor="mm", tracking=1.6), INK if on else MUTED)
    # the switch
    track = RRect(56, 118, 156, 148, 15)
    if on:
        c.paint(track, Linear(118, 148, [(0, "#0b7d92"), (1, "#18b6cf")]))
        c.paint(track, ACCENT, blur=2.5, opacity=0.35)
    else:
        c.paint(track, Linear(118, 148, [(0, "#0c1013"), (1, "#1c2328")]))
    c.paint(RRect(56, 118, 156, 148, 15, width=1.0), "#075e6e" if on else "#4a5863")
    kx = 141 if on else 71
    knob = Ellipse.circle(kx, 133, 12)
    c.shadow(knob, blur=1.2, dy=1.0, alpha=160)
    c.paint(knob, Linear(121, 145, [(0, "#f7f9fa"), (1, "#c3ccd3")]))
    if on:
        c.paint(Text(100, 133.5, "ON", 13, bold=True, anchor="mm", tracking=0.8), "#ffffff")
    else:
        c.paint(Text(112, 133.5, "OFF", 13, bold=True, anchor="mm", tracking=0.8), MUTED)
    return c.image()


def save_load_button(hover, background):
    c = Canvas(203, 71, under=patch_of_page(326, 183, 203, 71, background))
    shape = RRect(2, 2, 201, 67, 11)
    c.shadow(shape, blur=2.0, dy=1.5, alpha=170)
    if hover:
        c.paint(shape, Linear(2, 67, [(0, "#23bfd7"), (1, "#0c7d92")]))
        c.paint(RRect(2, 2, 201, 67, 11, width=1.0), "#5fe0f2")
    else:
        c.paint(shape, Linear(2, 67, [(0, "#148ea4"), (1, "#0a5b6a")]))
        c.paint(RRect(2, 2, 201, 67, 11, width=1.0), "#0a4f5c")
    c.paint(RRect(2, 2, 201, 30, 11), "#ffffff", clip=shape, opacity=0.07)
    c.paint(Line([(13, 3.5), (190, 3.5)], 1.0, caps=False), "#ffffff", opacity=0.25, clip=shape)
    return c.image().convert("RGB")


# ------------------------------------------------------------------ POWER

def power_button(lit):
    c = Canvas(161, 161)

    def sym(c, cx, cy, fr, hover):
        col = "#ffffff" if hover else ACCENT_HI
        if hover:
            icons.power(c, cx, cy, fr * 0.95, ACCENT_HI, w=8)
            c.paint(Ellipse.circle(cx, cy, fr * 0.6), ACCENT, blur=6, opacity=0.25)
        icons.power(c, cx, cy, fr * 0.95, col, w=6.5)

    dial_button(c, 80.5, 79.5, 72, lit, sym)
    return c.image()


# ------------------------------------------------------------------ output

def build():
    images = {}
    images[129] = main_background()
    bg = images[129]
    images[130] = login_background()
    for n, (remote, hover) in {131: (0, 0), 132: (1, 0), 133: (0, 1), 134: (1, 1)}.items():
        images[n] = login_choice(remote, hover)
    images[135], images[136] = window_button("close", False), window_button("close", True)
    images[137], images[138] = window_button("min", False), window_button("min", True)
    images[139] = remote_form()
    images[140], images[141] = light_button(False), light_button(True)
    for n, kind in PAGE_BAR.items():
        images[n], images[n + 1] = page_tab(kind, False), page_tab(kind, True)
    images[159] = temp_row_icon(True)
    images[160] = row_bar()
    images[161] = temp_row_icon(False)
    images[162], images[163] = check_box(False, False), check_box(True, False)
    images[190], images[191] = check_box(True, True), check_box(False, True)
    images[164] = temp_page_icon()
    images[165] = edit_field()
    images[166] = fan_row_icon()
    images[167] = fan_page_icon()
    images[168] = wdt_page_icon(bg)
    images[169] = wdt_count_field()
    images[170], images[171] = wdt_button(False), wdt_button(True)
    images[172], images[173] = check_box(False, False, radio=True), check_box(True, False, radio=True)
    images[174], images[175] = dio_row_icon(False), dio_row_icon(True)
    images[176] = dio_panel()
    images[177], images[178] = lamp(False), lamp(True)
    images[179], images[180] = pin_box(False), pin_box(True)
    images[181] = smartfan_page_icon()
    images[182] = fan_list_header()
    images[183], images[184] = set_button(False), set_button(True)
    images[194], images[195] = fan_list_item(False), fan_list_item(True)
    images[185] = event_page_icon(bg)
    images[186], images[188] = beep_switch(False), beep_switch(True)
    images[192], images[193] = save_load_button(False, bg), save_load_button(True, bg)
    images[196] = setup_page_icon()
    images[197], images[198] = back_button(False), back_button(True)
    images[201] = power_page_icon()
    images[202], images[203] = power_button(True), power_button(False)
    return images


def png_bytes(img):
    """PNG with only IHDR, IDAT and IEND: nothing that varies between runs."""
    raw = io.BytesIO()
    img.save(raw, format="PNG", optimize=False, compress_level=9)
    data = raw.getvalue()
    out = [data[:8]]
    pos = 8
    while pos < len(data):
        length = int.from_bytes(data[pos:pos + 4], "big")
        kind = data[pos + 4:pos + 8]
        if kind in (b"IHDR", b"IDAT", b"IEND"):
            out.append(data[pos:pos + 12 + length])
        pos += 12 + length
    result = b"".join(out)
    # make sure what we wrote is still a valid PNG with intact checksums
    check = result[8:]
    while check:
        length = int.from_bytes(check[:4], "big")
        body = check[4:8 + length]
        if zlib.crc32(body) != int.from_bytes(check[8 + length:12 + length], "big"):
            raise RuntimeError("PNG chunk checksum mismatch")
        check = check[12 + length:]
    return result


RC_HEADER = """\
// The console's skin: every image it loads by number, as resources of type
// "PNG" (by name) with the number as the id.
//
// Include this file from the console's main resource script in console/res/:
//     #include "skin/skin.rc"
// The file names below are relative to console/res/, the folder of the
// including script (windres and rc.exe both resolve them from there).
//
// Written by tools/skingen/skingen.py together with the images; regenerate
// rather than edit. 147 and 148 do not exist.

"""


IDS_HEADER = """\
#pragma once
// The console's skin images by name: each is the number of its PNG resource
// in skin.rc. The console asks for an image by its name here, never by its
// number. Sizes are width x height in pixels; RGB images have no alpha.
//
// Written by tools/skingen/skingen.py together with the images; regenerate
// rather than edit.

namespace skin {

enum class ImageId : unsigned int {
"""

IDS_FOOTER = """\
};

} // namespace skin
"""


def ids_header():
    """imageids.h: the enum of NAMES, in number order, with each image's size."""
    width = max(len(f"{name} = {n},") for n, (name, _) in NAMES.items())
    lines = []
    for n in sorted(NAMES):
        name, use = NAMES[n]
        if n in SKIN:
            w, h, mode = SKIN[n]
            what = f"{w} x {h}{', RGB' if mode == 'RGB' else ''}: {use}"
        else:
            what = use
        lines.append(f"    {f'{name} = {n},':<{width}} // {what}\n")
    return IDS_HEADER + "".join(lines) + IDS_FOOTER


def program_icon():
    """The program icon (resource 128): the product mark on a dark tile, 48 px."""
    c = Canvas(48, 48)
    c.paint(RRect(1, 1, 47, 47, 9), Linear(1, 47, [(0, "#2a333b"), (1, "#151a1e")]))
    c.paint(RRect(1, 1, 47, 47, 9, width=1.0), "#39444e")
    logo_mark(c, 24, 24, 36)
    return c.image()


def icon_bytes():
    """The .ico file, 16 to 48 px, written the same way every run."""
    buf = io.BytesIO()
    program_icon().save(buf, format="ICO", sizes=[(16, 16), (24, 24), (32, 32), (48, 48)])
    return buf.getvalue()


def main(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    out_dir = argv[1] if len(argv) > 1 else os.path.join(here, "..", "..", "console", "res", "skin")
    os.makedirs(out_dir, exist_ok=True)
    images = build()
    missing = set(SKIN) - set(images)
    extra = set(images) - set(SKIN)
    if missing or extra:
        raise SystemExit(f"drawing table out of step: missing {sorted(missing)}, extra {sorted(extra)}")
    numbered = set(SKIN) | set(ABSENT)
    if set(NAMES) != numbered or len({name for name, _ in NAMES.values()}) != len(NAMES):
        raise SystemExit(f"name table out of step: numbers {sorted(set(NAMES) ^ numbered)}, or a name used twice")
    for n in sorted(images):
        w, h, mode = SKIN[n]
        img = images[n].convert(mode)
        if img.size != (w, h):
            raise SystemExit(f"{n}.png drawn at {img.size}, needs {(w, h)}")
        with open(os.path.join(out_dir, f"{n}.png"), "wb") as f:
            f.write(png_bytes(img))
    # The program icon sits beside the skin folder in the tree; a run into
    # another folder keeps it with the images.
    icon_dir = os.path.join(out_dir, "..") if len(argv) <= 1 else out_dir
    with open(os.path.join(icon_dir, "VellQorv.ico"), "wb") as f:
        f.write(icon_bytes())
    with open(os.path.join(out_dir, "skin.rc"), "w", newline="\n") as f:
        f.write(RC_HEADER)
        for n in sorted(images):
            f.write(f'{n:<4} PNG "skin/{n}.png"\n')
    with open(os.path.join(out_dir, "imageids.h"), "w", newline="\n") as f:
        f.write(ids_header())
    print(f"wrote {len(images)} images, skin.rc and imageids.h to {os.path.normpath(out_dir)}")


if __name__ == "__main__":
    main(sys.argv)
