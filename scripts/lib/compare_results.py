#!/usr/bin/env python3
"""Compares two trees of durhost results file by file: the same files, and
each the same bytes, less the date and timing of a run.

  compare_results.py OLD NEW

JSON without its "date" and "elapsed_seconds" keys; a workbook without
docProps/core.xml (its creation time) and with the date of the run blanked
in its cells; report.html with that date blanked; what a run printed (NAME.console)
without the seconds it took.
Prints the files that differ; exit 1 if any.
"""
import io
import json
import os
import re
import sys
import zipfile

TIMED_KEYS = ("date", "elapsed_seconds")
# What report.html and the workbook say of the moment of the run: its date
# in UTC, as the summary's "date" gives it.
RUN_DATE = re.compile(rb"\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}Z")


def undated(value):
    if isinstance(value, dict):
        return {k: undated(v) for k, v in value.items() if k not in TIMED_KEYS}
    if isinstance(value, list):
        return [undated(v) for v in value]
    return value


# The console's "..., 2 threads, 1.23 s".
CONSOLE_SECONDS = re.compile(rb"\d+\.\d\d s$", re.MULTILINE)


def blanked(data):
    return RUN_DATE.sub(b"~", data)


def content(path):
    if path.endswith(".json"):
        with open(path, encoding="utf-8") as f:
            return undated(json.load(f))
    with open(path, "rb") as f:
        data = f.read()
    if path.endswith(".xlsx"):
        with zipfile.ZipFile(io.BytesIO(data)) as z:
            return {n: blanked(z.read(n)) for n in z.namelist() if n != "docProps/core.xml"}
    if path.endswith(".html"):
        return blanked(data)
    if path.endswith(".console"):
        return CONSOLE_SECONDS.sub(b"~ s", data)
    return data


def files(root):
    found = set()
    for folder, _, names in os.walk(root):
        for name in names:
            found.add(os.path.relpath(os.path.join(folder, name), root))
    return found


def main():
    old, new = sys.argv[1], sys.argv[2]
    a, b = files(old), files(new)
    status = 0
    for name in sorted(a ^ b):
        print(f"only in {'the old' if name in a else 'the new'}: {name}")
        status = 1
    for name in sorted(a & b):
        if content(os.path.join(old, name)) != content(os.path.join(new, name)):
            print(f"differs: {name}")
            status = 1
    print(f"{len(a & b)} files compared, {'some differ' if status else 'all the same'} (dates and timings aside)")
    sys.exit(status)


if __name__ == "__main__":
    main()
