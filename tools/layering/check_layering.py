#!/usr/bin/env python3
"""Checks the include lines of the tree against the folder pairs that must never meet.

A file breaks a rule when one of its include lines names a header of a forbidden area, or a header of the tree whose
own includes reach one, however deep: a benchmark that includes a fixture which includes GoogleTest is caught at its
own line. Prints every break as "file:line: ..." and exits with 1 when there is any.

    check_layering.py [ROOT]
"""
import os
import re
import sys

PRODUCT = ("bridge", "configurator", "opcserver", "platform")
PROGRAMS = ("bridge", "configurator", "opcserver")


def in_folders(folders):
    return lambda path: path.split("/")[0] in folders


def is_core(path):
    return in_folders(PRODUCT)(path) and "core" in path.split("/")[:-1]


def is_edge(path):
    return in_folders(PRODUCT)(path) and not is_core(path)


def is_googletest(path):
    return path.startswith(("<gtest/", "<gmock/"))


# The composition root joins the program's parts, so it alone may include the OPC side.
COMPOSITION_ROOT = "bridge/dactoserver_main.cpp"

# name, files it binds, headers they may not reach, files it spares
RULES = [
    ("core -> edge", is_core, is_edge, ()),
    ("platform -> programs", in_folders(("platform",)), in_folders(PROGRAMS), ()),
    ("programs -> tests or tools", in_folders(PRODUCT), in_folders(("tests", "tools")), ()),
    ("bridge -> opcserver", in_folders(("bridge",)), in_folders(("opcserver",)), (COMPOSITION_ROOT,)),
    ("bench -> GoogleTest", in_folders(("bench",)), is_googletest, ()),
]

SOURCE_SUFFIXES = (".h", ".c", ".cpp", ".rc", ".rc.in")
INCLUDE = re.compile(r'^\s*#\s*include\s*(?:"([^"]+)"|(<[^>]+>))')


def tree_files(root):
    for folder, subfolders, names in os.walk(root):
        subfolders[:] = sorted(s for s in subfolders if not s.startswith(".") and s != "build")
        for name in sorted(names):
            if name.endswith(SOURCE_SUFFIXES):
                yield os.path.relpath(os.path.join(folder, name), root).replace(os.sep, "/")


def read_includes(root, path, known):
    """(line number, name as written, what it names: a file of the tree, an <external> header, or None)"""
    includes = []
    with open(os.path.join(root, path), encoding="utf-8", errors="replace") as source:
        for number, line in enumerate(source, 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            quoted, angled = match.groups()
            if angled:
                includes.append((number, angled, angled))
                continue
            # a path from the repository root, else a header beside the file; anything else is generated
            beside = os.path.normpath(os.path.join(os.path.dirname(path), quoted)).replace(os.sep, "/")
            target = quoted if quoted in known else beside if beside in known else None
            includes.append((number, '"%s"' % quoted, target))
    return includes


def check(root):
    files = list(tree_files(root))
    known = set(files)
    includes = {path: read_includes(root, path, known) for path in files}
    reach = {}

    def reached(path):
        """Every header that the file's includes reach, itself included."""
        if path not in reach:
            reach[path] = {path}
            for _, _, target in includes.get(path, ()):
                if target:
                    reach[path] |= reached(target)
        return reach[path]

    breaks = []
    for path in files:
        for name, binds, forbidden, spared in RULES:
            if not binds(path) or path in spared:
                continue
            for number, written, target in includes[path]:
                if not target:
                    continue
                hit = sorted(h for h in reached(target) if forbidden(h))
                if hit:
                    via = "" if hit == [target] else ", which reaches %s" % hit[0]
                    breaks.append("%s:%d: includes %s%s: rule %s" % (path, number, written, via, name))
    return breaks


def main(argv):
    root = argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
    breaks = check(root)
    for line in breaks:
        print(line)
    return 1 if breaks else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
