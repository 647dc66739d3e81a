#!/usr/bin/env python3
"""The layering check on small trees of its own: what it reports, where, and what it lets pass."""
import importlib.util
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "..", "..", "..", "tools", "layering", "check_layering.py")
loader_spec = importlib.util.spec_from_file_location("check_layering", SCRIPT)
layering = importlib.util.module_from_spec(loader_spec)
loader_spec.loader.exec_module(layering)

# Headers that the cases include; every one is a file of the fixture tree.
HEADERS = [
    "bridge/device.h",
    "bridge/core/frame.h",
    "bridge/core/number.h",
    "platform/core/catcher.h",
    "platform/win/handle.h",
    "opcserver/startup.h",
    "tests/support/temp_folder.h",
    "tools/dactosim/sim_frame.h",
]

# name, files written over the headers above, the breaks expected as (file:line, rule)
CASES = [
    ("core includes its edge", {"bridge/core/frame.cpp": '#include "bridge/core/frame.h"\n#include "bridge/device.h"\n'},
     [("bridge/core/frame.cpp:2", "core -> edge")]),
    ("core includes core of other folders and beside itself",
     {"bridge/core/frame.cpp": '#include "platform/core/catcher.h"\n#include "number.h"\n'}, []),
    ("a commented include is no include", {"bridge/core/frame.cpp": '// #include "bridge/device.h"\n'}, []),
    ("core reaches its edge through a core header",
     {"bridge/core/number.h": '#pragma once\n#include "platform/win/handle.h"\n',
      "bridge/core/frame.cpp": '#include "bridge/core/number.h"\n'},
     [("bridge/core/number.h:2", "core -> edge"), ("bridge/core/frame.cpp:1", "core -> edge")]),
    ("platform includes a program", {"platform/win/handle.cpp": '#include "opcserver/startup.h"\n'},
     [("platform/win/handle.cpp:1", "platform -> programs")]),
    ("a program includes tests and tools",
     {"opcserver/opc.cpp": '#include <windows.h>\n#include "tests/support/temp_folder.h"\n'
                           '#include "tools/dactosim/sim_frame.h"\n'},
     [("opcserver/opc.cpp:2", "programs -> tests or tools"), ("opcserver/opc.cpp:3", "programs -> tests or tools")]),
    ("only the composition root includes the OPC side",
     {"bridge/dactoserver_main.cpp": '#include "opcserver/startup.h"\n',
      "bridge/device.cpp": '#include "bridge/device.h"\n#include "opcserver/startup.h"\n'},
     [("bridge/device.cpp:2", "bridge -> opcserver")]),
    ("bench includes GoogleTest", {"bench/load_bench.cpp": '#include <cstdio>\n#  include <gtest/gtest.h>\n'},
     [("bench/load_bench.cpp:2", "bench -> GoogleTest")]),
    ("bench reaches GoogleTest through a fixture",
     {"tests/support/pump_until.h": '#pragma once\n#include <gtest/gtest.h>\n',
      "bench/load_bench.cpp": '#include "tests/support/temp_folder.h"\n#include "tests/support/pump_until.h"\n'},
     [("bench/load_bench.cpp:2", "bench -> GoogleTest")]),
    ("tests include anything", {"tests/bridge/device_test.cpp": '#include <gtest/gtest.h>\n#include "bridge/device.h"\n'
                                                               '#include "tools/dactosim/sim_frame.h"\n'}, []),
]


def write_tree(root, files):
    for path, text in dict({header: "#pragma once\n" for header in HEADERS}, **files).items():
        os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
        with open(os.path.join(root, path), "w") as out:
            out.write(text)


class CheckLayeringTest(unittest.TestCase):
    def test_cases(self):
        for name, files, expected in CASES:
            with self.subTest(name), tempfile.TemporaryDirectory() as root:
                write_tree(root, files)
                found = [(line.split(": ")[0], line.split("rule ")[-1]) for line in layering.check(root)]
                self.assertEqual(sorted(found), sorted(expected))

    def test_the_program_names_file_line_and_rule_and_fails(self):
        with tempfile.TemporaryDirectory() as root:
            write_tree(root, {"bridge/core/frame.cpp": '#include "bridge/core/frame.h"\n#include "bridge/device.h"\n'})
            run = subprocess.run([sys.executable, SCRIPT, root], capture_output=True, text=True)
            self.assertEqual(run.returncode, 1)
            self.assertEqual(run.stdout, 'bridge/core/frame.cpp:2: includes "bridge/device.h": rule core -> edge\n')

    def test_the_program_passes_a_clean_tree_silently(self):
        with tempfile.TemporaryDirectory() as root:
            write_tree(root, {"bridge/core/frame.cpp": '#include "bridge/core/frame.h"\n'})
            run = subprocess.run([sys.executable, SCRIPT, root], capture_output=True, text=True)
            self.assertEqual((run.returncode, run.stdout), (0, ""))


if __name__ == "__main__":
    unittest.main()
