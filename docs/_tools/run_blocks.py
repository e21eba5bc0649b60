#!/usr/bin/env python3
"""Runs the manual's runnable blocks and compares what they print.

run_blocks.py DURHOST PYTHON_MODULE_DIR SCRATCH PAGE.md ...

In a page, a block after the comment <!-- runnable --> is a console
session: each "$ " line a command, started with an argument vector (never a
shell) in SCRATCH with `durhost` standing for DURHOST, and the lines after it,
up to the next command, what it must print (standard output, then standard
error). The bundled examples are copied into SCRATCH/examples first, so
that a page names them as from the project's folder. In an expected line "..." stands for any text; a line that is only
"..." for any number of lines. A block after <!-- file: NAME --> is written
to SCRATCH/NAME before the page's next command runs. A block after
<!-- runnable python --> is a script, run by the system's Python in SCRATCH
with the module durhost from PYTHON_MODULE_DIR; the block after the
<!-- printed --> that follows it is what it must print. Pages run in order,
each in the same SCRATCH. Exit 0: every command succeeded (exit 0) and
printed what its page shows.
"""
import os
import re
import shlex
import shutil
import subprocess
import sys
from pathlib import Path

BLOCK = re.compile(r"<!-- (runnable|runnable python|printed|file: ([^ ]+)) -->\s*\n```[a-z]*\n(.*?)\n```", re.S)


def matches(expected, actual):
    """Whether the actual lines fit the expected ones, with their ellipses."""
    if not expected:
        return not actual
    head, rest = expected[0], expected[1:]
    if head == "...":
        return any(matches(rest, actual[k:]) for k in range(len(actual) + 1))
    if not actual:
        return False
    pattern = "^" + ".*".join(re.escape(part) for part in head.split("...")) + "$"
    return re.match(pattern, actual[0]) is not None and matches(rest, actual[1:])


def sessions(text):
    """(command, expected lines) of a console block."""
    command, expected = None, []
    for line in text.split("\n"):
        if line.startswith("$ "):
            if command is not None:
                yield command, expected
            command, expected = line[2:], []
        elif command is not None:
            expected.append(line)
    if command is not None:
        yield command, expected


def check(page, what, expected, done, failures):
    """A failure unless the run succeeded and printed what the page shows."""
    printed = (done.stdout + done.stderr).rstrip("\n")
    actual = printed.split("\n") if printed else []
    if done.returncode != 0:
        failures.append(f"{page}: {what}\n  exit {done.returncode}:\n    " + "\n    ".join(actual))
    elif not matches(expected, actual):
        failures.append(f"{page}: {what}\n  expected:\n    " + "\n    ".join(expected) +
                        "\n  printed:\n    " + "\n    ".join(actual))


def main():
    durhost, module_dir = str(Path(sys.argv[1]).resolve()), str(Path(sys.argv[2]).resolve())
    scratch, pages = Path(sys.argv[3]), sys.argv[4:]
    scratch.mkdir(parents=True, exist_ok=True)
    examples = Path(__file__).resolve().parents[2] / "examples"
    shutil.copytree(examples, scratch / "examples", dirs_exist_ok=True)
    failures, ran = [], 0
    for page in pages:
        text = Path(page).read_text(encoding="utf-8")
        for found in BLOCK.finditer(text):
            kind, name, body = found.groups()
            if name:
                (scratch / name).write_text(body + "\n", encoding="utf-8")
                continue
            if kind == "printed":
                continue
            if kind == "runnable python":
                after = BLOCK.search(text, found.end())
                expected = after.group(3).split("\n") if after and after.group(1) == "printed" else []
                script = scratch / "block.py"
                script.write_text(body + "\n", encoding="utf-8")
                done = subprocess.run(["/usr/bin/python3", str(script)], cwd=scratch, capture_output=True, text=True,
                                      timeout=600, env={**os.environ, "PYTHONPATH": module_dir})
                ran += 1
                check(page, "a Python block", expected, done, failures)
                continue
            for command, expected in sessions(body):
                argv = shlex.split(command)
                if argv[0] == "durhost":
                    argv[0] = durhost
                done = subprocess.run(argv, cwd=scratch, capture_output=True, text=True, timeout=600)
                ran += 1
                check(page, "$ " + command, expected, done, failures)
    for f in failures:
        print("FAILED", f)
    print(f"{ran} commands of the manual run, {len(failures)} printed other than their page shows")
    return 1 if failures or ran == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
