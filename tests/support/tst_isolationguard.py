#!/usr/bin/env python3
"""Starts a test program that removes folders outside tests/run-isolated.sh, in folders of its
own: it must stop before any test, say how to run it, and leave a sentinel in each folder."""
import os
import subprocess
import sys
import tempfile

PROGRAM = sys.argv[1]

# (case, the private root's name in the scratch folder or None; the user's folders lie beside it)
CASES = [
    ("no private root", None),
    ("a private root that is not there", "gone"),
    ("HOME and the XDG folders outside the private root", "root"),
]


def run(root_name):
    with tempfile.TemporaryDirectory() as scratch:
        env = {key: value for key, value in os.environ.items() if not key.startswith("XDG_")}
        env.pop("VELORA_TEST_ROOT", None)
        if root_name:
            env["VELORA_TEST_ROOT"] = os.path.join(scratch, root_name)
            if root_name != "gone":
                os.mkdir(env["VELORA_TEST_ROOT"])
        base = os.path.join(scratch, "user")
        sentinels = []
        for variable, folder in (("HOME", "home"), ("XDG_DATA_HOME", "data"), ("XDG_CONFIG_HOME", "config"),
                                 ("XDG_CACHE_HOME", "cache"), ("PROGRAMDATA", "programdata"), ("TMPDIR", "tmp")):
            env[variable] = os.path.join(base, folder)
            os.makedirs(env[variable])
        # The start-up test's first case removes these two.
        for folder in (os.path.join(env["XDG_DATA_HOME"], "Velora"), env["PROGRAMDATA"]):
            os.makedirs(folder, exist_ok=True)
            sentinels.append(os.path.join(folder, "sentinel"))
            open(sentinels[-1], "w").close()
        env["QT_QPA_PLATFORM"] = "offscreen"
        try:
            result = subprocess.run([PROGRAM], env=env, cwd=scratch, capture_output=True, text=True, timeout=120)
        except subprocess.TimeoutExpired:
            return "still running after 120 s"
        missing = [path for path in sentinels if not os.path.exists(path)]
        if missing:
            return f"removed {missing}"
        if result.returncode == 0:
            return "ran to its end"
        if "ctest" not in result.stderr or "tests/run-isolated.sh" not in result.stderr:
            return f"said {result.stderr!r}"
        return None


def main():
    failures = 0
    for case, root_name in CASES:
        problem = run(root_name)
        if problem:
            failures += 1
            print(f"FAIL {case}: {problem}")
    print(f"{len(CASES) - failures} passed, {failures} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
