#!/usr/bin/env python3
"""The gtest filter of the tests that make the verification page's checks.

checked_tests.py FILE.cpp...

A test is taken when its body calls expect_published or expect_independent;
where a file calls them outside any test (a helper the tests share), every
test of that file is taken.
"""
import re
import sys
from pathlib import Path

TEST = re.compile(r"^TEST(?:_F|_P)?\((\w+),\s*(\w+)\)", re.M)
CHECK = re.compile(r"\bexpect_(?:published|independent)\(")


def tests_of(text):
    starts = list(TEST.finditer(text))
    if not starts or CHECK.search(text[:starts[0].start()]):
        return [f"{m.group(1)}.{m.group(2)}" for m in starts]
    taken = []
    for m, end in zip(starts, [s.start() for s in starts[1:]] + [len(text)]):
        if CHECK.search(text[m.end():end]):
            taken.append(f"{m.group(1)}.{m.group(2)}")
    return taken


def main():
    names = []
    for path in sys.argv[1:]:
        text = Path(path).read_text(encoding="utf-8")
        if CHECK.search(text):
            names += tests_of(text)
    print(":".join(sorted(set(names))))
    return 0 if names else 1


if __name__ == "__main__":
    sys.exit(main())
