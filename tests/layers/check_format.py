#!/usr/bin/env python3
"""Fails when a C++ file of the tree differs from what clang-format makes of it (.clang-format)."""
import os
import shutil
import subprocess
import sys


def sources(root):
    for folder in sorted(os.listdir(root)):
        path = os.path.join(root, folder)
        if not os.path.isdir(path) or folder.startswith((".", "build")):
            continue
        for directory, _, files in os.walk(path):
            for name in sorted(files):
                if name.endswith((".h", ".cpp")):
                    yield os.path.join(directory, name)


def main(root):
    tool = shutil.which("clang-format")
    if not tool:
        print("clang-format is not installed (scripts/install-deps.sh installs it)")
        return 1
    differing = []
    for file in sources(root):
        with open(file, "rb") as source:
            original = source.read()
        formatted = subprocess.run([tool, "--style=file", file], capture_output=True, check=True).stdout
        if formatted != original:
            differing.append(os.path.relpath(file, root))
    for file in differing:
        print(f"{file}: not as clang-format writes it")
    print(f"{len(differing)} files differ from clang-format")
    return 1 if differing else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else "."))
