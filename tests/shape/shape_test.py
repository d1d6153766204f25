#!/usr/bin/env python3
"""scripts/check-shape.py against small trees: one that keeps the shape, and
the same tree with one breach each, which the check must report, and only it.

    shape_test.py CHECK_SHAPE_PY
"""

import os
import subprocess
import sys
import tempfile
import unittest

CHECK = None

# A tree of the product's shape, a few lines per file.
SHAPE = {
    "console/CMakeLists.txt": "add_library(vellqorv_core STATIC\n    app/vellqorvdlg.cpp\n"
                              "    ${CMAKE_CURRENT_SOURCE_DIR}/page/page.cpp  # the page base\n"
                              "    ${CMAKE_CURRENT_BINARY_DIR}/version.rc)\n",
    "console/app/vellqorvdlg.cpp": '#include "pages/temppage.h"\n#include "login/login.h"\n#include "res/resource.h"\n',
    "console/res/resource.h": "#define IDD_PAGE 111\n",
    "console/login/login.h": '#include "session/session.h"\n#include "skin/mybutton.h"\n',
    "console/pages/temppage.h": '#include "page/page.h"\n#include "logs/eventlog.h"\n',
    "console/page/page.h": '#include <windows.h>\n#include "session/session.h"\n#include "ui/thread.h"\n'
                           '#include "skin/images.h"\n#include "rules/records.h"\n',
    "console/page/page.cpp": '#include "page/page.h"\n',
    "console/session/session.h": '#include <wmiaccess/wmimethod.h>\n#include "state/sharedtext.h"\n#include "ui/messages.h"\n',
    "console/skin/images.h": '#include "settings/datafolder.h"\n#include "ui/messages.h"\n',
    "console/skin/mybutton.h": '#include "skin/images.h"\n',
    "console/logs/eventlog.h": '#include "settings/profile.h"\n#include "rules/readings.h"\n',
    "console/settings/profile.h": '#include "state/sharedtext.h"\n',
    "console/settings/datafolder.h": "",
    "console/state/sharedtext.h": "#include <qorv/srwlock.h>\n",
    "console/ui/thread.h": "#include <windows.h>\n#include <qorv/unique_handle.h>\n",
    "console/ui/messages.h": "#include <windows.h>\n",
    "common/include/qorv/unique_handle.h": "#include <winsock2.h>\n#include <windows.h>\n",
    "common/include/qorv/srwlock.h": "#include <windows.h>\n",
    "rules/CMakeLists.txt": "add_library(qorv_rules STATIC src/records.cpp)\n",
    "rules/include/rules/records.h": '#include <cstdint>\n#include "QorvSDK.h"\n',
    "rules/include/rules/readings.h": '#include <string>\n#include "rules/records.h"\n',
    "rules/src/records.cpp": '#include "rules/records.h"\n#include <vector>\n',
    "sdk/include/QorvSDK.h": "#include <stdint.h>\n#include <wchar.h>\n",
    "sdk/src/exports.cpp": '#include "QorvSDK.h"\n#include <wmiaccess/wmimethod.h>\n',
    "sdk/CMakeLists.txt": "set(QORVSDK_DEF ${CMAKE_CURRENT_SOURCE_DIR}/QorvSDK.def)\n"
                          "add_library(QorvSDK SHARED src/exports.cpp ${QORVSDK_DEF})\n",
    "wmiaccess/include/wmiaccess/wmimethod.h": '#include <wbemidl.h>\n#include "rules/records.h"\n',
    "tools/qorvctl/CMakeLists.txt": "add_library(qorvctl_core STATIC board.cpp)\nadd_executable(qorvctl main.cpp)\n"
                                    "target_sources(qorvctl PRIVATE $<TARGET_OBJECTS:qorv_rules>)\n"
                                    "add_library(QorvSDK::dll ALIAS QorvSDK)\n",
    "tools/qorvctl/board.h": '#include "QorvSDK.h"\n',
    "tools/qorvctl/board.cpp": '#include "board.h"\n#include "rules/readings.h"\n#include <CLI/CLI.hpp>\n',
    # The harnesses build and include what they test.
    "fuzz/CMakeLists.txt": "set(QORV_ROOT ${CMAKE_CURRENT_SOURCE_DIR}/..)\n"
                           "add_library(unit OBJECT ${QORV_ROOT}/console/settings/recordtext.cpp)\n",
    "tests/console_main/main_test.cpp": '#include "app/vellqorvdlg.cpp"\n#include <windows.h>\n',
    "tools/bench/soak.cpp": '#include "pages/temppage.h"\n',
}

# (name, files added or replaced, what each reported line holds; none: the shape holds)
CASES = [
    ("the shape as drawn", {}, []),
    ("the tool's header made from its message file, though the console has one of that name",
     {"tools/qorvctl/messages.mc": "MessageId=1\n", "tools/qorvctl/eventlog.h": '#include "messages.h"\n'},
     []),
    ("the tool that includes the console's header of that name, having no message file",
     {"tools/qorvctl/eventlog.h": '#include "messages.h"\n'},
     [["tools/qorvctl/eventlog.h:1:", "console/ui", "tools/qorvctl may not include"]]),
    ("a page base that includes the application",
     {"console/app/console_state.h": "",
      "console/page/page.h": SHAPE["console/page/page.h"] + '#include "app/console_state.h"\n'},
     [["console/page/page.h:6:", "app/console_state.h", "console/app"]]),
    ("a check box that includes the application",
     {"console/app/console_state.h": "", "console/skin/mycheckbox.cpp": '#include "../app/console_state.h"\n'},
     [["console/skin/mycheckbox.cpp:1:", "console/app"]]),
    ("the firmware session that includes a page",
     {"console/session/session.cpp": '#include "session/session.h"\n#include "pages/temppage.h"\n'},
     [["console/session/session.cpp:2:", "pages/temppage.h", "console/pages"]]),
    ("the window layer that includes the skin",
     {"console/ui/tooltip.h": '#include "skin/images.h"\n'},
     [["console/ui/tooltip.h:1:", "console/skin"]]),
    ("windows.h in the rules",
     {"rules/src/records.cpp": '#include <windows.h>\n#include "rules/records.h"\n'},
     [["rules/src/records.cpp:1:", "<windows.h>"]]),
    ("a COM header in a rules header",
     {"rules/include/rules/readings.h": '#include <string>\n#include <objbase.h>\n'},
     [["rules/include/rules/readings.h:2:", "<objbase.h>"]]),
    ("a Windows header reached through the owner kit",
     {"rules/src/records.cpp": '#include "rules/records.h"\n#include <qorv/unique_handle.h>\n'},
     [["rules/src/records.cpp:2:", "<winsock2.h>", "through common/include/qorv/unique_handle.h"]]),
    ("the rules that include the access layer",
     {"rules/src/records.cpp": '#include <wmiaccess/wmimethod.h>\n'},
     [["rules/src/records.cpp:1:", "wmiaccess", "which rules may not include"],
      ["rules/src/records.cpp:1:", "<wbemidl.h>", "through wmiaccess/include/wmiaccess/wmimethod.h"]]),
    ("the owner kit that includes the rules",
     {"common/include/qorv/srwlock.h": '#include <windows.h>\n#include "rules/records.h"\n'},
     [["common/include/qorv/srwlock.h:2:", "which common may not include"]]),
    ("the access layer that includes the SDK's sources",
     {"sdk/src/sdkconnection.h": "", "wmiaccess/src/wmimethod.cpp": '#include "sdkconnection.h"\n'},
     [["wmiaccess/src/wmimethod.cpp:1:", "(sdk)"]]),
    ("the tool that includes the access layer",
     {"tools/qorvctl/board.cpp": '#include "board.h"\n#include <wmiaccess/wmimethod.h>\n'},
     [["tools/qorvctl/board.cpp:2:", "wmiaccess", "tools/qorvctl may not include"]]),
    ("a console folder in no layer",
     {"console/extra/thing.h": '#include "ui/thread.h"\n'},
     [["console/extra/thing.h:1:", "console/extra is in no layer"]]),
    ("a product folder in no layer",
     {"agent/src/agent.cpp": '#include "QorvSDK.h"\n'},
     [["agent/src/agent.cpp:1:", "agent is in no layer"]]),
    ("the tool that compiles a console source",
     {"tools/qorvctl/CMakeLists.txt": "add_library(qorvctl_core STATIC\n    board.cpp\n"
                                      "    ${CMAKE_SOURCE_DIR}/console/settings/profile.cpp)\n"},
     [["tools/qorvctl/CMakeLists.txt:1:", "a source of console/settings", "not of tools/qorvctl"]]),
    ("the tool that compiles the SDK's source by a relative path",
     {"tools/qorvctl/CMakeLists.txt": "add_executable(qorvctl main.cpp)\n"
                                      "target_sources(qorvctl PRIVATE ../../sdk/src/exports.cpp)\n"},
     [["tools/qorvctl/CMakeLists.txt:2:", "a source of sdk/src"]]),
    ("the console that compiles the access layer's source through a variable",
     {"console/CMakeLists.txt": "set(ACCESS_SOURCES\n    ${CMAKE_CURRENT_SOURCE_DIR}/../wmiaccess/src/wmimethod.cpp)\n"
                                "add_library(vellqorv_core STATIC app/vellqorvdlg.cpp ${ACCESS_SOURCES})\n"},
     [["console/CMakeLists.txt:3:", "a source of wmiaccess/src", "not of console"]]),
]


def run_check(files):
    with tempfile.TemporaryDirectory() as root:
        for path, text in files.items():
            full = os.path.join(root, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w", encoding="utf-8") as f:
                f.write(text)
        done = subprocess.run([sys.executable, CHECK, root], capture_output=True, text=True, timeout=60)
        return done.returncode, done.stdout, done.stderr


class ShapeCheckTest(unittest.TestCase):
    def test_cases(self):
        for name, changes, expected in CASES:
            with self.subTest(name):
                rc, out, err = run_check({**SHAPE, **changes})
                lines = out.splitlines()
                if not expected:
                    self.assertEqual(0, rc, out + err)
                    self.assertEqual(1, len(lines), out)
                    self.assertIn("the shape holds", lines[0])
                    continue
                self.assertEqual(1, rc, out + err)
                self.assertEqual(len(expected), len(lines), out)
                for parts in expected:
                    self.assertTrue(any(all(p in line for p in parts) for line in lines),
                                    f"no line with {parts} in:\n{out}")

    def test_no_tree(self):
        with tempfile.TemporaryDirectory() as root:
            done = subprocess.run([sys.executable, CHECK, os.path.join(root, "none")], capture_output=True, text=True)
        self.assertEqual(2, done.returncode)


if __name__ == "__main__":
    CHECK = sys.argv.pop(1)
    unittest.main(verbosity=2)
