#!/usr/bin/env python3
"""Fails when a source folder includes from a folder at its own level or above.

Each top-level folder is one library and one layer; includes run only downward. The order below
is the build's: a folder may include only from folders of a lower rank.
"""
import os
import re
import sys

RANKS = {
    "libav": 0,
    "platform": 1,
    "records": 2,
    "film": 3,
    "startup": 3,
    "media": 4,
    "gpu": 4.5,
    "model": 5,
    "presets": 6,
    "render": 6,
    "ui": 7,
    "app": 8,
}
# Programs and tests sit above everything; bench/ and fuzz/ must not reach into tests/.
TOP = {"tools": 8, "bench": 9, "fuzz": 9, "tests": 10}

# A test folder uses its own helpers and the shared ones in tests/support/, never another's.
TEST_INCLUDE = re.compile(r'^\s*#\s*include\s*["<]tests/([^">/]+)/', re.M)
# Quoted and angled includes alike: <gpu/X.h> reaches gpu/ as much as "gpu/X.h" does.
INCLUDE = re.compile(r'^\s*#\s*include\s*["<]([^">/]+)/', re.M)


def main(root):
    problems = []
    seen = set()
    for folder in sorted(os.listdir(root)):
        path = os.path.join(root, folder)
        if not os.path.isdir(path) or folder.startswith((".", "build")):
            continue
        for directory, _, files in os.walk(path):
            for name in files:
                if not name.endswith((".h", ".cpp")):
                    continue
                file = os.path.join(directory, name)
                text = open(file, encoding="utf-8", errors="ignore").read()
                if folder == "tests":
                    own = os.path.relpath(directory, path).split(os.sep)[0]
                    for helper in TEST_INCLUDE.findall(text):
                        if helper not in (own, "support"):
                            problems.append(f"{os.path.relpath(file, root)}: includes the helpers of "
                                            f"tests/{helper}/; shared helpers belong in tests/support/")
                for target in INCLUDE.findall(text):
                    if target == folder or not os.path.isdir(os.path.join(root, target)):
                        continue
                    seen.add((folder, target))
                    rank = {**RANKS, **TOP}
                    if folder not in rank or target not in rank:
                        problems.append(f"{os.path.relpath(file, root)}: folder without a layer: "
                                        f"{folder if folder not in rank else target}")
                    elif folder in ("bench", "fuzz") and target == "tests":
                        problems.append(f"{os.path.relpath(file, root)}: {folder}/ includes tests/")
                    elif rank[target] >= rank[folder]:
                        problems.append(f"{os.path.relpath(file, root)}: {folder}/ includes "
                                        f"{target}/, which is not below it")
    for line in problems:
        print(line)
    print(f"{len(seen)} folder edges, {len(problems)} upward or sideways")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else "."))
