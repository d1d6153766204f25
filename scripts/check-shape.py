#!/usr/bin/env python3
"""Checks that the code keeps the shape ARCHITECTURE.md draws.

    scripts/check-shape.py [ROOT]        (default: the tree this script is in)

Three rules, each printed as one line per breach, "path:line: what":

1. Layers. Each folder of the product includes only from the folders below
   it (LAYERS). A folder with sources that is in no layer is a breach too,
   so that a new folder gets its place in the table.
2. The rules library (rules/) needs nothing but the C++ standard library:
   no Windows header, directly or through a header of the product it
   includes.
3. Each program builds its own sources: a source list in a CMakeLists.txt
   outside tests/ and fuzz/ names only files of its own folder, files the
   build generates, or a library target's objects. (The tests and the fuzz
   targets build the product's files they test.)

Ends with status 0 when the tree keeps the shape, 1 when it does not, 2 when
ROOT is no tree.
"""

import os
import re
import sys

# What the product libraries and the console's folders may include, besides
# themselves. The console's folders all build on the same three libraries.
CONSOLE_LIBS = {"common", "rules", "wmiaccess"}
LAYERS = {
    "common": set(),
    # The records are the SDK's public header's, which needs nothing else.
    "rules": {"common", "sdk/include"},
    "wmiaccess": {"common", "rules"},
    "sdk/include": set(),
    "sdk": {"sdk/include", "common", "rules", "wmiaccess"},
    "driverlib/include": set(),
    "driverlib": {"driverlib/include", "common"},
    # The tool is built on QorvSDK.dll's public header and the rules only.
    "tools/qorvctl": {"sdk/include", "common", "rules"},
    "tools/boardprobe": {"common", "rules", "wmiaccess"},
    "tools/skingen": set(),
    # The console, top to bottom.
    "console/app": {"console/pages", "console/login", "console/page", "console/session", "console/state",
                    "console/skin", "console/ui", "console/settings", "console/logs", "console/res"} | CONSOLE_LIBS,
    "console/pages": {"console/page", "console/session", "console/state", "console/skin", "console/ui",
                      "console/settings", "console/logs", "console/res"} | CONSOLE_LIBS,
    "console/login": {"console/session", "console/state", "console/skin", "console/ui", "console/settings",
                      "console/logs", "console/res"} | CONSOLE_LIBS,
    "console/page": {"console/session", "console/state", "console/skin", "console/ui", "console/settings",
                     "console/logs", "console/res"} | CONSOLE_LIBS,
    "console/session": {"console/state", "console/ui", "console/settings", "console/logs"} | CONSOLE_LIBS,
    "console/skin": {"console/state", "console/ui", "console/settings", "console/res"} | CONSOLE_LIBS,
    "console/logs": {"console/state", "console/settings"} | CONSOLE_LIBS,
    "console/settings": {"console/state"} | CONSOLE_LIBS,
    "console/state": CONSOLE_LIBS,
    "console/ui": CONSOLE_LIBS,
    "console/res": set(),
}
# Folders whose files include what they need: the stand-ins, the tests, the
# fuzz targets, and the benchmarks and soak run, which drive the console and
# the exporter as the tests do.
UNCHECKED = ("tests", "sim", "fuzz", "tools/bench")
# Folders that build the product's files they test (rule 3).
HARNESSES = ("tests", "fuzz")

SOURCE_SUFFIXES = (".h", ".hpp", ".c", ".cc", ".cpp", ".cxx", ".rc")

# The C and C++ standard library: all that rules/ may include from outside the product.
STANDARD_HEADERS = set("""
algorithm any array atomic bit bitset cassert cctype cerrno cfloat charconv chrono cinttypes climits clocale
cmath codecvt compare complex condition_variable csetjmp csignal cstdarg cstddef cstdint cstdio cstdlib
cstring ctime cuchar cwchar cwctype deque exception execution filesystem forward_list fstream functional
future initializer_list iomanip ios iosfwd iostream istream iterator limits list locale map memory
memory_resource mutex new numeric optional ostream queue random ratio regex scoped_allocator set
shared_mutex span sstream stack stdexcept streambuf string string_view system_error thread tuple
type_traits typeindex typeinfo unordered_map unordered_set utility valarray variant vector version
assert.h ctype.h errno.h float.h inttypes.h limits.h locale.h math.h setjmp.h signal.h stdarg.h stdbool.h
stddef.h stdint.h stdio.h stdlib.h string.h time.h uchar.h wchar.h wctype.h
""".split())

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def is_skipped_dir(rel):
    name = os.path.basename(rel)
    return name.startswith(".") or (os.path.dirname(rel) == "" and name.startswith("build"))


def walk(root):
    """Every file of the tree, as paths relative to root with '/'."""
    found = []
    for here, dirs, files in os.walk(root):
        rel_here = os.path.relpath(here, root)
        rel_here = "" if rel_here == "." else rel_here.replace(os.sep, "/")
        dirs[:] = sorted(d for d in dirs if not is_skipped_dir(os.path.join(rel_here, d)))
        for f in sorted(files):
            found.append(f if not rel_here else rel_here + "/" + f)
    return found


def under(path, folder):
    return path == folder or path.startswith(folder + "/")


def unit_of(path):
    """The layer a file belongs to, None for a folder that is not checked (and
    for the root's own files), or '?<folder>' for a folder that is in no layer."""
    if any(under(path, f) for f in UNCHECKED):
        return None
    best = None
    for unit in LAYERS:
        if under(path, unit) and (best is None or len(unit) > len(best)):
            best = unit
    if best:
        return best
    parts = path.split("/")
    if parts[0] in ("console", "tools"):
        return "?" + "/".join(parts[:2]) if len(parts) > 2 else "?" + parts[0]
    return "?" + parts[0] if len(parts) > 1 else None


class Tree:
    def __init__(self, root):
        self.root = root
        self.files = walk(root)
        self.fileset = set(self.files)
        self.by_name = {}
        for f in self.files:
            self.by_name.setdefault(os.path.basename(f), []).append(f)
        self._includes = {}

    def includes(self, path):
        """(line number, written name, product file or None) for each #include."""
        if path not in self._includes:
            found = []
            with open(os.path.join(self.root, path), encoding="utf-8", errors="replace") as f:
                for number, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if m:
                        found.append((number, m.group(2), self.resolve(m.group(2), path)))
            self._includes[path] = found
        return self._includes[path]

    def resolve(self, name, including):
        """The product file an include names: beside the including file, else the
        file whose path ends with the name (the one nearest the including file
        when several do); None for a header from outside the product."""
        name = name.replace("\\", "/")
        beside = os.path.normpath(os.path.join(os.path.dirname(including), name)).replace(os.sep, "/")
        if beside in self.fileset:
            return beside
        # A header the build makes from a message file of the including
        # file's folder (windmc writes NAME.h for NAME.mc) is that folder's own.
        if os.path.splitext(beside)[0] + ".mc" in self.fileset:
            return None
        candidates = [f for f in self.by_name.get(os.path.basename(name), []) if f == name or f.endswith("/" + name)]
        if not candidates:
            return None

        def shared(f):
            a, b = f.split("/"), including.split("/")
            n = 0
            while n < min(len(a), len(b)) and a[n] == b[n]:
                n += 1
            return n
        return max(candidates, key=lambda f: (shared(f), f))


def check_layers(tree, breaches):
    for path in tree.files:
        if not path.endswith(SOURCE_SUFFIXES):
            continue
        unit = unit_of(path)
        if unit is None:
            continue
        if unit.startswith("?"):
            breaches.append(f"{path}:1: {unit[1:]} is in no layer of the product; give it its place in "
                            f"scripts/check-shape.py and ARCHITECTURE.md")
            continue
        for number, name, target in tree.includes(path):
            if target is None:
                continue
            other = unit_of(target)
            if other == unit:
                continue
            if other is None or other.startswith("?") or other not in LAYERS[unit]:
                where = other.lstrip("?") if other else target.split("/")[0]
                breaches.append(f"{path}:{number}: includes {name} ({where}), which {unit} may not include")


def check_rules_headers(tree, breaches):
    """rules/ reaches no header but the standard library's, through the product's headers too."""
    memo = {}

    def foreign(path, visiting):
        """The first header from outside the standard library that `path`
        reaches, with the product files on the way; None when there is none."""
        if path in memo:
            return memo[path]
        visiting.add(path)
        found = None
        for _, name, target in tree.includes(path):
            if target is None:
                if name not in STANDARD_HEADERS:
                    found = (name, [])
            elif target not in visiting:
                below = foreign(target, visiting)
                if below:
                    found = (below[0], [target] + below[1])
            if found:
                break
        visiting.discard(path)
        memo[path] = found
        return found

    for path in tree.files:
        if not (under(path, "rules") and path.endswith(SOURCE_SUFFIXES)):
            continue
        for number, name, target in tree.includes(path):
            if target is None:
                if name not in STANDARD_HEADERS:
                    breaches.append(f"{path}:{number}: includes <{name}>; rules/ needs only the C++ standard library")
            elif not under(target, "rules"):
                # A header of rules/ is reported where it includes the header itself.
                below = foreign(target, {path})
                if below:
                    via = " through " + ", ".join([target] + below[1])
                    breaches.append(f"{path}:{number}: reaches <{below[0]}>{via}; "
                                    f"rules/ needs only the C++ standard library")


# ---- Source lists in CMakeLists.txt ----

COMMAND = re.compile(r"\b(add_library|add_executable|target_sources)\s*\(", re.IGNORECASE)
SET = re.compile(r"\bset\s*\(\s*([A-Za-z_][A-Za-z0-9_]*)\s+([^)]*)\)", re.IGNORECASE)
VARIABLE = re.compile(r"\$\{([A-Za-z_][A-Za-z0-9_]*)\}")
KEYWORDS = {"STATIC", "SHARED", "MODULE", "OBJECT", "INTERFACE", "UNKNOWN", "EXCLUDE_FROM_ALL", "WIN32",
            "MACOSX_BUNDLE", "PRIVATE", "PUBLIC", "GLOBAL"}
ROOT = "\0root"
BUILD_TREE = "\0build"


def strip_comments(text):
    out = []
    for line in text.splitlines():
        quoted = False
        cut = len(line)
        for i, c in enumerate(line):
            if c == '"':
                quoted = not quoted
            elif c == "#" and not quoted:
                cut = i
                break
        out.append(line[:cut])
    return "\n".join(out)


def commands(text):
    """(name, arguments, line) of each add_library/add_executable/target_sources call."""
    for m in COMMAND.finditer(text):
        depth, i = 1, m.end()
        while i < len(text) and depth:
            depth += {"(": 1, ")": -1}.get(text[i], 0)
            i += 1
        body = text[m.end():i - 1]
        args = re.findall(r'"[^"]*"|[^\s"]+', body)
        yield m.group(1).lower(), [a.strip('"') for a in args], text.count("\n", 0, m.start()) + 1


def check_source_lists(tree, breaches):
    lists = [f for f in tree.files if os.path.basename(f) == "CMakeLists.txt"
             and not any(under(f, h) for h in HARNESSES)]
    for cmake in lists:
        folder = os.path.dirname(cmake)
        with open(os.path.join(tree.root, cmake), encoding="utf-8", errors="replace") as f:
            text = strip_comments(f.read())
        here = ROOT + ("/" + folder if folder else "")
        known = {"CMAKE_CURRENT_SOURCE_DIR": [here], "CMAKE_CURRENT_LIST_DIR": [here],
                 "CMAKE_SOURCE_DIR": [ROOT], "PROJECT_SOURCE_DIR": [ROOT],
                 "CMAKE_CURRENT_BINARY_DIR": [BUILD_TREE], "CMAKE_BINARY_DIR": [BUILD_TREE],
                 "PROJECT_BINARY_DIR": [BUILD_TREE]}
        for m in SET.finditer(text):
            values = [v.strip('"') for v in re.findall(r'"[^"]*"|[^\s"]+', m.group(2))]
            if "CACHE" in values:
                values = values[:values.index("CACHE")]
            known.setdefault(m.group(1), values)

        def expand(item, depth=0):
            """The paths an item stands for; None when a variable is not known here
            (a function's argument, or a variable of another file)."""
            m = VARIABLE.search(item)
            if not m:
                return [item]
            if depth > 8 or m.group(1) not in known:
                return None
            paths = []
            for value in known[m.group(1)]:
                more = expand(item[:m.start()] + value + item[m.end():], depth + 1)
                if more is None:
                    return None
                paths += more
            return paths

        for name, args, line in commands(text):
            if len(args) < 2 or "ALIAS" in args or "IMPORTED" in args:
                continue
            for item in args[1:]:
                if item in KEYWORDS or item.startswith("$<"):
                    continue  # a library target's objects, or decided at build time
                for path in expand(item) or []:
                    if BUILD_TREE in path:
                        continue  # made by the build
                    if path.startswith(ROOT):
                        path = path[len(ROOT):].lstrip("/")
                    elif os.path.isabs(path):
                        continue  # a file of the system
                    else:
                        path = os.path.join(folder, path)
                    path = os.path.normpath(path).replace(os.sep, "/")
                    if path == ".." or path.startswith("../"):
                        breaches.append(f"{cmake}:{line}: {name} names {item}, outside the tree")
                    elif folder and not under(path, folder):
                        owner = "/".join(path.split("/")[:2]) if "/" in path else path
                        breaches.append(f"{cmake}:{line}: {name} names {item}, a source of {owner}, "
                                        f"not of {folder}; link that program's library instead")


def main(argv):
    root = argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    if not os.path.isdir(root):
        print(f"check-shape: {root} is no folder", file=sys.stderr)
        return 2
    tree = Tree(root)
    breaches = []
    check_layers(tree, breaches)
    check_rules_headers(tree, breaches)
    check_source_lists(tree, breaches)
    for b in breaches:
        print(b)
    if breaches:
        print(f"check-shape: {len(breaches)} breach(es) of the shape ARCHITECTURE.md draws", file=sys.stderr)
        return 1
    print(f"check-shape: the shape holds ({len(tree.files)} files)")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
