#!/usr/bin/env python3
"""Holds docs/contributing.md to the code: each recipe's list of files
(between <!-- files: WHAT --> and <!-- end -->) names files that exist, and
each name given in backticks beside a file stands in it. Every kind of
addition the page promises has its list, and every script it shows exists.

  check_contributing.py SOURCE_DIR
"""
import os
import re
import sys

RECIPES = ("an analysis", "an evidence kind", "a distribution", "an output file", "a command")
BLOCK = re.compile(r"<!-- files: (.+?) -->\n(.*?)<!-- end -->", re.S)
ENTRY = re.compile(r"^- `([^`]+)`:(.*)$")
NAME = re.compile(r"`([^`]+)`")


def main():
    root = sys.argv[1]
    page_path = os.path.join(root, "docs", "contributing.md")
    with open(page_path, encoding="utf-8") as f:
        page = f.read()
    problems = []
    found = {}
    for m in BLOCK.finditer(page):
        what, body = m.group(1), m.group(2)
        found[what] = 0
        for number, line in enumerate(body.splitlines(), start=1):
            if not line.strip():
                continue
            entry = ENTRY.match(line)
            if not entry:
                problems.append(f"{what}: a line that names no file: {line!r}")
                continue
            path, rest = entry.group(1), entry.group(2)
            found[what] += 1
            full = os.path.join(root, path)
            if not os.path.isfile(full):
                problems.append(f"{what}: {path} does not exist")
                continue
            with open(full, encoding="utf-8") as source:
                text = source.read()
            # A parenthesis at the end of the line is a comment.
            for name in NAME.findall(re.sub(r"\s\([^`]*\)\s*$", "", rest)):
                if name not in text:
                    problems.append(f"{what}: {path} holds no {name!r}")
    for recipe in RECIPES:
        if not found.get(recipe):
            problems.append(f"no list of files for {recipe}")
    for script in re.findall(r"^(scripts/[\w./-]+)", page, re.M):
        if not os.path.isfile(os.path.join(root, script)):
            problems.append(f"the page runs {script}, which does not exist")
    for p in problems:
        print(f"{page_path}: {p}")
    if problems:
        sys.exit(1)
    print(f"contributing page: {sum(found.values())} files of {len(found)} recipes found as it says")


if __name__ == "__main__":
    main()
