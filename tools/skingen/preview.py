#!/usr/bin/python3
"""Mock-ups of the console's screens from the skin images, for reviewing artwork.

    /usr/bin/python3 tools/skingen/preview.py [skin-folder] [output-prefix]

Composes the images where the console places them and writes the texts the
console draws at run time (same positions, sizes and colours), so that the
areas left calm for them can be judged. Writes <prefix>_login.png,
<prefix>_pages.png and <prefix>_parts.png (default prefix /tmp/skin_sheet).
The mock-ups are a review aid, not a rendering of the program.
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from PIL import Image, ImageDraw  # noqa: E402

from canvas import font  # noqa: E402

DESKTOP = (58, 74, 92, 255)
ORIGIN = (14, 86)


class Screen:
    def __init__(self, skin, background=129):
        self.skin = skin
        self.im = Image.new("RGBA", (567, 500), (0, 0, 0, 0))
        self.put(background, 0, 0)
        self.d = ImageDraw.Draw(self.im)

    def put(self, n, x, y, size=None):
        img = self.skin[n]
        if size and size != img.size:
            img = img.resize(size, Image.BILINEAR)
        self.im.alpha_composite(img.convert("RGBA"), (int(x), int(y)))

    def page(self, n, x, y, size=None):
        self.put(n, x + ORIGIN[0], y + ORIGIN[1], size)

    def text(self, x, y, s, px, colour, bold=True, italic=False, anchor="la"):
        # GDI+ starts a string drawn at a point about a sixth of an em to the right
        self.d.text((x + px / 6, y), s, font=font(px, bold, italic), fill=colour, anchor=anchor)

    def ctext(self, box, s, px, colour, bold=True):
        x, y, w, h = box
        self.d.text((x + w / 2, y + h / 2), s, font=font(px, bold), fill=colour, anchor="mm")

    def caption(self, x, y, w, s, px, colour, offset_y=0):
        self.d.text((x + w / 2, y + offset_y), s, font=font(px, True), fill=colour, anchor="ma")

    def frame(self, server="Local(127.0.0.1)", status="", logged_in=True):
        self.text(24, 4, server, 17, "white")
        if status:
            self.text(140, 4, status, 17, "white")
        if logged_in:
            self.text(190, 459, "V1.30", 16, "#1288a1", italic=True)
        else:
            self.text(320, 442, "V1.30", 19, "#1288a1", italic=True)
        self.put(137, 480, 5)
        self.put(135, 510, 5)

    def page_bar(self, pages, selected):
        images = {0: 143, 1: 145, 3: 149, 4: 151, 5: 153, 6: 155, 7: 157, 8: 199, 9: 204}
        names = {0: "TEMP", 1: "FAN", 3: "WDT", 4: "DIO", 5: "Smart Fan", 6: "Event", 7: "SETUP", 8: "POWER", 9: "CPU"}
        edge = 540
        for i in sorted(pages, reverse=True):
            right = edge - 1 - (1 if i % 2 else 0)
            left = right - 49
            n = images[i] + (1 if i == selected else 0)
            self.put(n, left, 49)
            self.caption(left, 49, 49, names[i], 12, "#23899f" if i == selected else "white", 22)
            edge = left

    def title(self, icon, text):
        if icon:
            self.put(icon, 42, 115)
        self.text(87, 115, text, 25, "#009fb9")

    def checkbox(self, x, y, n, caption="", width=0, page=True, colour="#009fb9"):
        ox, oy = ORIGIN if page else (0, 0)
        self.put(n, x + ox, y + oy)
        if caption:
            self.ctext((x + ox + 24, y + oy, width - 24, 24), caption, 14, colour)

    def edit(self, x, y, n, s, page=True, px=18, size=None):
        ox, oy = ORIGIN if page else (0, 0)
        img = self.skin[n] if n else None
        w, h = size or img.size
        if n:
            self.put(n, x + ox, y + oy, (w, h))
        self.d.text((x + ox + 10, y + oy + h / 2), s, font=font(px), fill="black", anchor="lm")


def load(folder):
    skin = {}
    for name in os.listdir(folder):
        if name.endswith(".png"):
            skin[int(name[:-4])] = Image.open(os.path.join(folder, name)).convert("RGBA")
    return skin


def login_choosing(skin, hover_remote):
    s = Screen(skin, 130)
    s.put(131, 40, 120)
    s.put(134 if hover_remote else 132, 320, 120)
    s.caption(40, 120, 209, "Local Management", 18, "white", 214 - 40)
    s.caption(320, 120, 209, "Remote Management", 18, "white", 214 - 40)
    s.frame(server="", logged_in=False)
    return s.im


def login_remote(skin):
    s = Screen(skin, 130)
    s.put(139, 67, 98)
    for (txt, y) in (("IP Address", 188), ("User Name", 232), ("Password", 278)):
        s.text(84, y, txt, 16, "#1288a1")
    s.text(224, 138, "Remote Access Login", 20, "#1288a1")
    s.put(198, 440, 120)
    s.edit(197, 179, None, "192.168.1.20", page=False, px=20, size=(282, 37))
    s.edit(197, 227, None, "operator", page=False, px=20, size=(282, 37))
    s.edit(197, 278, None, "******", page=False, px=30, size=(282, 37))
    s.checkbox(80, 326, 163, "Remember", 110, page=False, colour="black")
    s.put(140, 210, 326)
    s.caption(210, 0, 97, "Clear", 20, "black", 353 - 25)
    s.put(141, 360, 326)
    s.caption(360, 0, 97, "Login", 20, "black", 353 - 25)
    s.frame(server="", logged_in=False)
    return s.im


def temp_page(skin, alert_row=2):
    s = Screen(skin)
    s.page_bar([0, 1, 3, 4, 5, 6, 7, 9], 0)
    s.title(164, "Temperature Sensors")
    for x, t in zip((202, 292, 382, 472), ("Value(C)", "High Limit", "Low Limit", "Alert")):
        s.text(x, 145, t, 12, "#009fb9")
    names = ["CPU", "SYSTEM", "VRM", "PCH", "DIMM"]
    values = ["54", "41", "88", "47", "39"]
    for i in range(5):
        s.put(160, 51, 170 + 50 * i)
        if i == 0:
            s.put(159, 45, 188)
        else:
            s.put(161, 41, 182 + 51 * i)
        col = "#ff0000" if i == alert_row else "#009fb9"
        s.text(100, 188 + 52 * i, names[i], 18, col)
        s.text(210, 188 + 52 * i, values[i], 18, col)
        s.edit(265, 101 + 51 * i, 165, "80")
        s.edit(357, 101 + 51 * i, 165, "10")
        s.checkbox(472, 101 + 51 * i, 163 if i in (0, alert_row) else (191 if i == 3 else 162))
    s.frame()
    return s.im


def fan_page(skin):
    s = Screen(skin)
    s.page_bar([0, 1, 3, 4, 5, 6, 7, 8], 1)
    s.title(167, "FAN")
    for x, t in zip((202, 292, 382, 472), ("Value(RPM)", "High Limit", "Low Limit", "Alert")):
        s.text(x, 145, t, 12, "#009fb9")
    for i, (n, v) in enumerate((("CPU FAN", "2400"), ("SYS FAN1", "1830"), ("SYS FAN2", "0"))):
        s.put(160, 51, 170 + 50 * i)
        s.put(166, 58, 177 + 51 * i)
        s.text(100, 188 + 52 * i, n, 18, "#009fb9")
        s.text(210, 188 + 52 * i, v, 18, "#009fb9")
        s.edit(265, 101 + 51 * i, 165, "5000")
        s.edit(357, 101 + 51 * i, 165, "600")
        s.checkbox(472, 101 + 51 * i, 163 if i == 0 else 162)
    s.frame(server="192.168.1.20")
    return s.im


def wdt_page(skin, hover):
    s = Screen(skin)
    s.page_bar([0, 1, 3, 4, 5, 6, 7, 9], 3)
    s.text(64, 190, "WDT(0~255)", 20, "#009fb9")
    s.text(364, 186, "WDT is Stopped", 20, "#009fb9")
    s.edit(190, 100, 169, "30", px=20)
    s.page(171 if hover else 170, 350, 130)
    s.caption(350 + 14, 130 + 86, 179, "Start", 25, "#23899f", 102)
    s.checkbox(120, 150, 163, "By Second", 24 + 85)
    s.checkbox(235, 150, 162, "By Minute", 24 + 85)
    s.checkbox(140, 190, 191, "Reload Timer", 24 + 100)
    s.title(168, "Watch Dog Timer(WDT)")
    s.frame()
    return s.im


def dio_page(skin, n_in=8, n_out=8):
    s = Screen(skin)
    s.page_bar([0, 1, 3, 4, 5, 6, 7, 9], 4)
    s.put(174, 42, 102)
    s.put(175, 34, 266)
    s.put(176, 44, 137)
    s.put(176, 44, 303)
    s.text(43 + 42, 102, "Input Pin", 20, "#009fb9")
    s.text(43 + 42, 266, "Output Pin", 20, "#009fb9")
    for row, (n, by, ny, ly, high) in enumerate(((n_in, 94, 150, 216, {2, 5}), (n_out, 258, 314, 380, {1, 3}))):
        w = 482 // n
        for k in range(n):
            bx = ((w - 22) >> 1) + k * w + 30
            s.page(180 if k in high else 179, bx, by)
            s.ctext((k * w + 43, ny, w, 22), "%2d" % (k + 1), 20, "#009fb9")
            s.put(178 if k in high else 177, ((w - 22) >> 1) + k * w + 44, ly)
    s.frame()
    return s.im


def smartfan_page(skin, list_open):
    s = Screen(skin)
    s.page_bar([0, 1, 3, 4, 5, 6, 7, 9], 5)
    s.put(160, 77, 145)
    s.put(182, 432, 174)
    s.text(432, 174, "CPU FAN", 15, "#1288a1")
    for k, t in enumerate(("1st Temp", "2nd Temp", "3rd Temp", "4th Temp")):
        s.text(75 + 90 * k, 155, t, 15, "#1288a1")
        s.edit(58 + 88 * k, 88, 165, str(30 + 15 * k))
    for k, t in enumerate(("1st Duty", "2nd Duty", "3rd Duty", "4th Duty")):
        s.text(75 + 90 * k, 205, t, 15, "#1288a1")
        s.edit(58 + 88 * k, 26 + 108, 165, str(20 + 25 * k))
    s.page(184, 404, 284)
    s.caption(404 + 14 + 10, 284 + 86, 109, "Set", 15, "#23899f", 10)
    s.checkbox(61, 294, 163, "Auto", 24 + 42)
    s.checkbox(161, 294, 162, "Manual", 24 + 60)
    if list_open:
        for i, name in enumerate(("CPU FAN", "SYS FAN1", "SYS FAN2")):
            y = (i + 1) * (20 + 4) + 88
            s.page(195 if i == 1 else 194, 418, y, (73, 25))
            s.caption(418 + 14, y + 86, 73, name, 12, "#1288a1")
    s.title(181, "Smart Fan(C)")
    s.frame()
    return s.im


def setup_page(skin, on):
    s = Screen(skin)
    s.page_bar([0, 1, 3, 4, 5, 6, 7, 9], 7)
    s.put(160, 77, 145)
    s.page(188 if on else 186, 60, 97)
    x = 60 + 212 + 40
    s.page(193, x, 97)
    s.caption(x + 14, 97 + 86, 203, "Save", 30, "white", 20)
    s.page(192, x, 97 + 71 + 20)
    s.caption(x + 14, 188 + 86, 203, "Load", 30, "white", 20)
    y = 188 + 71 + 20
    s.checkbox(x, y, 163, "Auto Setting", 124)
    s.checkbox(x - 200, y, 162, "RecordInfo", 124)
    s.title(196, "SETUP")
    s.frame()
    return s.im


def power_page(skin):
    s = Screen(skin)
    s.page_bar([0, 1, 3, 4, 5, 6, 7, 8], 8)
    s.page(202, 20, 130)
    s.page(202, 190, 130)
    s.page(203, 360, 130)
    for t, x in (("Power On", 69), ("Power Off", 241), ("Reboot", 419)):
        s.text(x, 186, t, 20, "#009fb9")
    s.title(201, "POWER")
    s.frame(server="192.168.1.20")
    return s.im


def event_page(skin):
    s = Screen(skin)
    s.page_bar([0, 1, 3, 4, 5, 6, 7, 9], 6)
    f = font(20, False)
    for k, t in enumerate(("Temperature Abnormal 14:03:22 Sun,Dec 13,2026",
                           "FanSpeed Abnormal 14:05:10 Sun,Dec 13,2026",
                           "WTD Start Work AT 14:07:45 Sun,Dec 13,2026")):
        s.d.text((40, 180 + 30 * k), t, font=f, fill="#ff0000")
    s.title(185, "Event List")
    s.frame()
    return s.im


def cpu_page(skin):
    s = Screen(skin)
    s.page_bar([0, 1, 3, 4, 5, 6, 7, 9], 9)
    lab, val, sec = (0, 159, 185, 200), "#1e90ff", "#00868b"
    s.put(160, 50, 110, (20, 8))
    s.ctext((70, 100, 70, 25), "Processor", 12, sec)
    s.put(160, 135, 110, (370, 8))
    s.ctext((140, 125, 150, 25), "Example Family X 123", 11, val)
    s.put(160, 60, 180, (420, 3))
    s.put(160, 60, 245, (420, 3))
    s.put(160, 50, 300, (20, 8))
    s.text(70, 295, "Cache", 12, sec)
    s.put(160, 110, 300, (400, 8))
    s.put(160, 60, 380, (460, 3))
    for (x, y, t) in ((60, 120, "Name"), (60, 145, "Specification"), (60, 185, "Family"), (60, 310, "L1 Data")):
        s.d.text((x + 80, y + 25), t, font=font(11, True), fill=lab, anchor="rd")
    s.put(182, 140, 395, (110, 25))
    s.text(145, 400, "Processor #1", 11, val)
    s.frame()
    return s.im


def grid(screens, cols, gap=16, scale=1.0):
    w, h = 567, 500
    rows = (len(screens) + cols - 1) // cols
    sheet = Image.new("RGBA", (cols * w + (cols + 1) * gap, rows * h + (rows + 1) * gap), DESKTOP)
    for i, im in enumerate(screens):
        x = gap + (i % cols) * (w + gap)
        y = gap + (i // cols) * (h + gap)
        sheet.alpha_composite(im, (x, y))
    if scale != 1.0:
        sheet = sheet.resize((int(sheet.width * scale), int(sheet.height * scale)), Image.LANCZOS)
    return sheet.convert("RGB")


def parts(skin, zoom=3):
    """Every image at `zoom` times its size on a mid-grey and a dark ground."""
    order = sorted(n for n in skin if skin[n].width < 300)
    x = y = 10
    row_h = 0
    placed = []
    width = 1500
    for n in order:
        w, h = skin[n].width * zoom, skin[n].height * zoom
        if x + w + 10 > width:
            x, y = 10, y + row_h + 24
            row_h = 0
        placed.append((n, x, y))
        x += w + 14
        row_h = max(row_h, h)
    sheet = Image.new("RGBA", (width, y + row_h + 30), (30, 37, 43, 255))
    d = ImageDraw.Draw(sheet)
    for n, x, y in placed:
        img = skin[n].resize((skin[n].width * zoom, skin[n].height * zoom), Image.NEAREST)
        sheet.alpha_composite(img, (x, y + 14))
        d.text((x, y), str(n), font=font(12, True), fill=(220, 220, 220))
    return sheet.convert("RGB")


def main(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    folder = argv[1] if len(argv) > 1 else os.path.join(here, "..", "..", "console", "res", "skin")
    prefix = argv[2] if len(argv) > 2 else "/tmp/skin_sheet"
    skin = load(folder)
    grid([login_choosing(skin, False), login_choosing(skin, True), login_remote(skin),
          temp_page(skin), fan_page(skin), event_page(skin)], 3).save(prefix + "_login.png")
    grid([wdt_page(skin, False), dio_page(skin), smartfan_page(skin, True),
          setup_page(skin, True), power_page(skin), cpu_page(skin)], 3).save(prefix + "_pages.png")
    parts(skin).save(prefix + "_parts.png")
    print("wrote", prefix + "_login.png", prefix + "_pages.png", prefix + "_parts.png")


if __name__ == "__main__":
    main(sys.argv)
