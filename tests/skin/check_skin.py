#!/usr/bin/python3
"""Checks the console's skin images, their resource list and the header that names them.

    check_skin.py files   SKIN_DIR            every image present, exact size and colour type
    check_skin.py rc      SKIN_DIR            skin.rc names exactly the set, each under its number
    check_skin.py res     SKIN_DIR WINDRES    windres turns skin.rc into PNG resources with the files' bytes
    check_skin.py ids     SKIN_DIR            imageids.h names every image of the set, each once
    check_skin.py regen   SKIN_DIR GENERATOR  the generator reproduces the committed files byte for byte

Only the standard library is used (PNG headers are read directly), except by
"regen", which runs the generator and therefore needs Pillow; without it that
check reports itself skipped (exit code 77).

The expected table is written out here on purpose instead of being imported
from the generator: the console's layout depends on these sizes, and a change
to the generator must not silently change what is checked.
"""

import os
import re
import struct
import subprocess
import sys
import tempfile
import zlib

RGB, RGBA = 2, 6   # PNG colour types

# number -> (width, height, colour type)
EXPECTED = {
    129: (567, 500, RGBA), 130: (567, 500, RGBA),
    131: (209, 214, RGBA), 132: (209, 214, RGBA), 133: (209, 214, RGBA), 134: (209, 214, RGBA),
    135: (23, 19, RGBA), 136: (23, 19, RGBA),
    137: (21, 19, RGBA), 138: (21, 19, RGBA),
    139: (440, 284, RGBA),
    140: (97, 27, RGBA), 141: (97, 27, RGBA),
    159: (50, 22, RGBA), 160: (464, 8, RGBA), 161: (57, 26, RGBA),
    162: (24, 24, RGBA), 163: (24, 24, RGBA), 190: (24, 24, RGBA), 191: (24, 24, RGBA),
    164: (42, 28, RGBA), 165: (81, 26, RGBA), 166: (28, 39, RGBA), 167: (31, 31, RGBA),
    168: (39, 33, RGB), 169: (127, 34, RGBA),
    170: (179, 146, RGBA), 171: (179, 146, RGBA), 172: (24, 24, RGBA), 173: (24, 24, RGBA),
    174: (43, 27, RGBA), 175: (51, 27, RGBA), 176: (482, 108, RGBA),
    177: (19, 19, RGBA), 178: (19, 19, RGBA), 179: (22, 22, RGBA), 180: (22, 22, RGBA),
    181: (42, 31, RGBA), 182: (92, 24, RGBA), 183: (109, 40, RGBA), 184: (109, 40, RGBA),
    194: (73, 20, RGB), 195: (73, 20, RGB),
    185: (40, 34, RGB), 186: (212, 163, RGBA), 188: (212, 163, RGBA),
    192: (203, 71, RGB), 193: (203, 71, RGB),
    196: (33, 33, RGBA), 197: (50, 37, RGBA), 198: (50, 37, RGBA),
    201: (31, 35, RGBA), 202: (161, 161, RGBA), 203: (161, 161, RGBA),
}
# Page-bar buttons, normal and selected, for every page but Voltage (147, 148).
for _n in (143, 145, 149, 151, 153, 155, 157, 199, 204):
    EXPECTED[_n] = EXPECTED[_n + 1] = (49, 37, RGBA)
NEVER = (147, 148)

PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"


class Failures:
    def __init__(self):
        self.messages = []

    def __call__(self, message):
        self.messages.append(message)

    def report(self, what):
        for m in self.messages:
            print("FAIL:", m)
        if self.messages:
            print(f"{what}: {len(self.messages)} problem(s)")
            return 1
        print(f"{what}: ok")
        return 0


def read_png(path):
    """(width, height, bit depth, colour type, interlace) after checking the
    chunk structure, every CRC and that the image data inflates to exactly
    the size the header promises. Raises ValueError with the reason."""
    with open(path, "rb") as f:
        data = f.read()
    if not data.startswith(PNG_SIGNATURE):
        raise ValueError("not a PNG (bad signature)")
    pos, chunks, idat = 8, [], b""
    while pos < len(data):
        if pos + 12 > len(data):
            raise ValueError("truncated chunk")
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if len(body) != length or pos + 12 + length > len(data):
            raise ValueError(f"truncated {kind!r} chunk")
        crc = struct.unpack(">I", data[pos + 8 + length:pos + 12 + length])[0]
        if zlib.crc32(kind + body) != crc:
            raise ValueError(f"bad CRC in {kind!r} chunk")
        chunks.append((kind, body))
        if kind == b"IDAT":
            idat += body
        pos += 12 + length
    if not chunks or chunks[0][0] != b"IHDR" or len(chunks[0][1]) != 13:
        raise ValueError("first chunk is not a 13-byte IHDR")
    if chunks[-1][0] != b"IEND":
        raise ValueError("last chunk is not IEND")
    width, height, depth, ctype, _comp, _filt, interlace = struct.unpack(">IIBBBBB", chunks[0][1])
    if depth == 8 and ctype in (RGB, RGBA) and interlace == 0:
        channels = 3 if ctype == RGB else 4
        try:
            raw = zlib.decompress(idat)
        except zlib.error as e:
            raise ValueError(f"image data does not inflate: {e}")
        if len(raw) != height * (1 + width * channels):
            raise ValueError(f"image data holds {len(raw)} bytes, header promises {height * (1 + width * channels)}")
    return width, height, depth, ctype, interlace


def check_files(skin_dir):
    fail = Failures()
    present = {}
    for name in os.listdir(skin_dir):
        if name.lower().endswith(".png"):
            stem = name[:-4]
            if not stem.isdigit() or str(int(stem)) != stem:
                fail(f"{name}: not named by a resource number")
                continue
            present[int(stem)] = name
    for n in NEVER:
        if n in present:
            fail(f"{n}.png exists; the set has no image {n}")
    for n in sorted(set(present) - set(EXPECTED) - set(NEVER)):
        fail(f"{n}.png is not an image of the set")
    for n in sorted(EXPECTED):
        if n not in present:
            fail(f"{n}.png missing")
            continue
        w, h, ctype = EXPECTED[n]
        try:
            got = read_png(os.path.join(skin_dir, present[n]))
        except (OSError, ValueError) as e:
            fail(f"{n}.png: {e}")
            continue
        gw, gh, depth, gtype, interlace = got
        kind = {RGB: "RGB", RGBA: "RGBA"}
        if (gw, gh) != (w, h):
            fail(f"{n}.png is {gw} x {gh}, must be {w} x {h}")
        if depth != 8:
            fail(f"{n}.png has {depth} bits per channel, must have 8")
        if gtype != ctype:
            fail(f"{n}.png has colour type {gtype} ({kind.get(gtype, 'other')}), must be {kind[ctype]}")
        if interlace:
            fail(f"{n}.png is interlaced")
    return fail.report(f"{len(present)} images in {skin_dir}")


RC_ENTRY = re.compile(r'^\s*(\d+)\s+PNG\s+"skin/([^"]+)"\s*$')


def rc_entries(skin_dir, fail):
    """{number: file name} from skin.rc; every other non-comment line is a failure."""
    entries = {}
    with open(os.path.join(skin_dir, "skin.rc"), encoding="ascii") as f:
        for lineno, line in enumerate(f, 1):
            text = line.strip()
            if not text or text.startswith("//"):
                continue
            m = RC_ENTRY.match(line)
            if not m:
                fail(f"skin.rc:{lineno}: not a PNG resource line: {text}")
                continue
            n, fname = int(m.group(1)), m.group(2)
            if n in entries:
                fail(f"skin.rc:{lineno}: resource {n} listed twice")
            if fname != f"{n}.png":
                fail(f"skin.rc:{lineno}: resource {n} points at {fname}")
            elif not os.path.isfile(os.path.join(skin_dir, fname)):
                fail(f"skin.rc:{lineno}: {fname} does not exist")
            entries[n] = fname
    return entries


def check_rc(skin_dir):
    fail = Failures()
    entries = rc_entries(skin_dir, fail)
    for n in sorted(set(EXPECTED) - set(entries)):
        fail(f"skin.rc does not list {n}")
    for n in sorted(set(entries) - set(EXPECTED)):
        fail(f"skin.rc lists {n}, which is not in the set")
    return fail.report(f"skin.rc with {len(entries)} entries")


ID_ENTRY = re.compile(r"^\s*([A-Za-z_]\w*)\s*=\s*(\d+)\s*,")


def check_ids(skin_dir):
    """The console names its images through the enum in imageids.h: every
    image of the set and the never-present Voltage pair has exactly one name,
    and no name stands for another number."""
    fail = Failures()
    path = os.path.join(skin_dir, "imageids.h")
    try:
        with open(path, encoding="ascii") as f:
            text = f.read()
    except (OSError, UnicodeDecodeError) as e:
        fail(f"imageids.h: {e}")
        return fail.report("imageids.h")
    body = re.search(r"enum class ImageId : unsigned int \{(.*?)\};", text, re.S)
    if not body or "namespace skin {" not in text:
        fail("imageids.h has no enum class skin::ImageId")
        return fail.report("imageids.h")
    names, numbers = {}, {}
    for line in body.group(1).splitlines():
        code = line.split("//")[0].strip()
        if not code:
            continue
        m = ID_ENTRY.match(code)
        if not m:
            fail(f"imageids.h: not a name = number entry: {code}")
            continue
        name, n = m.group(1), int(m.group(2))
        if name in names:
            fail(f"imageids.h: {name} named twice")
        if n in numbers:
            fail(f"imageids.h: {n} is both {numbers[n]} and {name}")
        names[name], numbers[n] = n, name
    wanted = set(EXPECTED) | set(NEVER)
    for n in sorted(wanted - set(numbers)):
        fail(f"imageids.h has no name for {n}")
    for n in sorted(set(numbers) - wanted):
        fail(f"imageids.h names {n} ({numbers[n]}), which is not an image number")
    return fail.report(f"imageids.h with {len(names)} names")


def parse_res(data):
    """Resources of a .res file as {(type, name): bytes}; ids are ints, names str."""
    def ident(pos):
        if struct.unpack("<H", data[pos:pos + 2])[0] == 0xFFFF:
            return struct.unpack("<H", data[pos + 2:pos + 4])[0], pos + 4
        end = pos
        while data[end:end + 2] != b"\0\0":
            end += 2
        return data[pos:end].decode("utf-16-le"), end + 2

    out, pos = {}, 0
    while pos + 8 <= len(data):
        size, header = struct.unpack("<II", data[pos:pos + 8])
        rtype, p = ident(pos + 8)
        rname, p = ident(p)
        body = data[pos + header:pos + header + size]
        if not (rtype == 0 and rname == 0):          # the leading empty entry
            out[(rtype, rname)] = body
        pos += header + size
        pos += (-pos) % 4
    return out


def check_res(skin_dir, windres):
    """Compile skin.rc the way the console's resource script will include it
    (from a script one folder up) and compare every resource with its file."""
    fail = Failures()
    with tempfile.TemporaryDirectory() as tmp:
        res_dir = os.path.join(tmp, "res")
        os.makedirs(res_dir)
        os.symlink(os.path.abspath(skin_dir), os.path.join(res_dir, "skin"))
        with open(os.path.join(res_dir, "main.rc"), "w") as f:
            f.write('#include "skin/skin.rc"\n')
        out = os.path.join(tmp, "skin.res")
        # run from elsewhere: the paths must resolve from the including script's folder
        run = subprocess.run([windres, "-O", "res", os.path.join(res_dir, "main.rc"), "-o", out],
                             cwd=tmp, capture_output=True, text=True)
        if run.returncode != 0:
            fail(f"windres failed ({run.returncode}): {run.stderr.strip()}")
            return fail.report("windres")
        with open(out, "rb") as f:
            resources = parse_res(f.read())
    pngs = {name: body for (rtype, name), body in resources.items() if rtype == "PNG"}
    others = [key for key in resources if key[0] != "PNG"]
    if others:
        fail(f"resources of other types: {others}")
    for n in sorted(EXPECTED):
        if n not in pngs:
            fail(f"no PNG resource {n}")
            continue
        with open(os.path.join(skin_dir, f"{n}.png"), "rb") as f:
            if pngs[n] != f.read():
                fail(f"PNG resource {n} differs from {n}.png")
    for n in sorted(set(pngs) - set(EXPECTED), key=str):
        fail(f"unexpected PNG resource {n!r}")
    return fail.report(f"{len(pngs)} PNG resources compiled by windres")


def generated(name):
    """Whether the generator writes this file into the skin folder."""
    return name.endswith(".png") or name in ("skin.rc", "imageids.h")


def check_regen(skin_dir, generator):
    probe = subprocess.run([sys.executable, "-c", "import PIL"], capture_output=True)
    if probe.returncode != 0:
        print("SKIP: Pillow is not installed; the generator cannot run here")
        return 77
    fail = Failures()
    with tempfile.TemporaryDirectory() as tmp:
        run = subprocess.run([sys.executable, generator, tmp], capture_output=True, text=True)
        if run.returncode != 0:
            fail(f"generator failed ({run.returncode}): {run.stderr.strip()[-2000:]}")
            return fail.report("regeneration")
        made = sorted(n for n in os.listdir(tmp) if generated(n))
        committed = sorted(n for n in os.listdir(skin_dir) if generated(n))
        if made != committed:
            fail(f"generator writes {made}, committed {committed}")
        for name in sorted(set(made) & set(committed)):
            with open(os.path.join(tmp, name), "rb") as a, open(os.path.join(skin_dir, name), "rb") as b:
                if a.read() != b.read():
                    fail(f"{name} differs from what the generator draws; regenerate and commit")
        # The program icon is committed beside the skin folder.
        with open(os.path.join(tmp, "VellQorv.ico"), "rb") as a, \
                open(os.path.join(skin_dir, "..", "VellQorv.ico"), "rb") as b:
            if a.read() != b.read():
                fail("VellQorv.ico differs from what the generator draws; regenerate and commit")
    return fail.report("regeneration")


def main(argv):
    if len(argv) < 3 or argv[1] not in ("files", "rc", "ids", "res", "regen"):
        print(__doc__)
        return 2
    mode, skin_dir = argv[1], argv[2]
    if mode == "files":
        return check_files(skin_dir)
    if mode == "rc":
        return check_rc(skin_dir)
    if mode == "ids":
        return check_ids(skin_dir)
    if len(argv) < 4:
        print(__doc__)
        return 2
    if mode == "res":
        return check_res(skin_dir, argv[3])
    return check_regen(skin_dir, argv[3])


if __name__ == "__main__":
    sys.exit(main(sys.argv))
