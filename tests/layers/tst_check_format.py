#!/usr/bin/env python3
"""Runs the format check on small trees: every differing file named, and no pass when
clang-format itself fails."""
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
CHECK = os.path.join(HERE, "check_format.py")
STYLE = os.path.join(HERE, "..", "..", ".clang-format")

GOOD = "int f()\n{\n    return 1;\n}\n"
BAD = "int  f( ) {return 1;}\n"

# (files and their texts, the style file's text or None for the tree's own, exit, files named)
CASES = [
    ({"a/x.cpp": GOOD, "b/y.h": GOOD}, None, 0, []),
    ({"a/x.cpp": GOOD, "a/y.cpp": BAD, "b/z.h": BAD, "b/w.h": GOOD}, None, 1, ["a/y.cpp", "b/z.h"]),
    ({"a/x.cpp": GOOD}, "BasedOnStyle: NoSuchStyle\n", 1, []),
]


def run(files, style):
    with tempfile.TemporaryDirectory() as root:
        if style is None:
            shutil.copy(STYLE, os.path.join(root, ".clang-format"))
        else:
            with open(os.path.join(root, ".clang-format"), "w") as out:
                out.write(style)
        for name, text in files.items():
            os.makedirs(os.path.dirname(os.path.join(root, name)), exist_ok=True)
            with open(os.path.join(root, name), "w") as out:
                out.write(text)
        return subprocess.run([sys.executable, CHECK, root], capture_output=True, text=True)


def main():
    failures = 0
    for files, style, code, named in CASES:
        result = run(files, style)
        listed = sorted(line.split(":")[0] for line in result.stdout.splitlines() if "not as clang-format" in line)
        if result.returncode != code or listed != named:
            failures += 1
            print(f"FAIL {sorted(files)}: exit {result.returncode}, named {listed}\n{result.stdout}")
    print(f"{len(CASES) - failures} passed, {failures} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
