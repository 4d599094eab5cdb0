#!/usr/bin/env python3
"""Fails when a C++ file of the tree differs from what clang-format makes of it (.clang-format).

One clang-format process checks every file: a process per file costs minutes on a busy machine."""
import os
import re
import shutil
import subprocess
import sys

# clang-format --dry-run names each place that differs as "<file>:<line>:<column>: error: ...".
PLACE = re.compile(r"^(.+?):\d+:\d+: (?:error|warning): ")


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
    files = list(sources(root))
    if not files:
        print("no C++ files")
        return 0
    result = subprocess.run([tool, "--style=file", "--dry-run", "--Werror", *files], capture_output=True, text=True)
    checked = set(files)
    named = {m.group(1) for m in map(PLACE.match, result.stderr.splitlines()) if m}
    differing = sorted(os.path.relpath(file, root) for file in named & checked)
    for file in differing:
        print(f"{file}: not as clang-format writes it")
    if result.returncode != 0 and (not differing or named - checked):
        # A failure that names no file of the tree (an unreadable .clang-format, a crash) must not pass.
        print(result.stderr)
        print(f"clang-format failed with exit {result.returncode}")
        return 1
    print(f"{len(differing)} of {len(files)} files differ from clang-format")
    return 1 if differing else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else "."))
