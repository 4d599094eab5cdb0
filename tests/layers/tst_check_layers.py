#!/usr/bin/env python3
"""Runs the layer check on small trees, so a change to its reading of includes cannot let an
upward include through unseen."""
import os
import subprocess
import sys
import tempfile

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "check_layers.py")

# (file, its text, whether the check must fail)
CASES = [
    ("media/a.cpp", '#include "gpu/X.h"\n', True),
    ("media/a.cpp", "#include <gpu/X.h>\n", True),
    ("media/a.cpp", "#  include<model/X.h>\n", True),
    ("gpu/a.cpp", '#include "media/X.h"\n#include <libav/Y.h>\n', False),
    ("bench/a.cpp", '#include "tests/support/X.h"\n', True),
    ("media/a.cpp", "#include <libavutil/frame.h>\n#include <QtCore/QString>\n", False),
    ("tests/ui/a.cpp", '#include "tests/model/Helper.h"\n', True),
    ("tests/ui/a.cpp", '#include "tests/ui/Helper.h"\n#include "tests/support/Helper.h"\n', False),
]


def run(file, text):
    with tempfile.TemporaryDirectory() as root:
        for folder in ("libav", "media", "gpu", "model", "bench", "tests", "tests/ui"):
            os.mkdir(os.path.join(root, folder))
        with open(os.path.join(root, file), "w") as out:
            out.write(text)
        return subprocess.run([sys.executable, CHECK, root], capture_output=True, text=True)


def main():
    failures = 0
    for file, text, fails in CASES:
        result = run(file, text)
        if (result.returncode != 0) != fails:
            failures += 1
            print(f"FAIL {file}: {text.strip()!r}: exit {result.returncode}\n{result.stdout}")
    print(f"{len(CASES) - failures} passed, {failures} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
