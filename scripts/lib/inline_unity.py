#!/usr/bin/env python3
"""CMake's unity sources as sources that hold their files' text, for the
static analysis.

A unity source of CMake's only includes its batch of files, and the static
analyser looks at the functions of the main file alone: it would skip every
one of them. Each include of a batch file is replaced here by that file's
text, so that the batch is one main file and its headers are parsed once a
batch, not once a file; beside it, UNITY.lines records where each file
begins, so that findings can be given by the file and line they stand on.

  inline_unity.py inline UNITY.cxx ...   rewrite each in place; print every
                                         file inlined, one a line
  inline_unity.py place < LOG            findings at UNITY:LINE:COL given at
                                         FILE:LINE:COL instead
"""
import json
import re
import sys

INCLUDE = re.compile(r'^#include "(/[^"]+\.(?:cpp|cc|cxx))"\s*$')
FINDING = re.compile(r"^(/[^:\s]+\.cxx):(\d+):(\d+):")


def inline(unity):
    out = []
    starts = []  # [first line in the unity source, file]
    with open(unity, encoding="utf-8") as f:
        for line in f:
            m = INCLUDE.match(line)
            if not m:
                out.append(line)
                continue
            path = m.group(1)
            with open(path, encoding="utf-8") as source:
                text = source.read()
            if not text.endswith("\n"):
                text += "\n"
            starts.append([len(out) + 1, path])
            out.extend(text.splitlines(keepends=True))
    with open(unity, "w", encoding="utf-8") as f:
        f.writelines(out)
    with open(unity + ".lines", "w", encoding="utf-8") as f:
        json.dump(starts, f)
    return [path for _, path in starts]


def place(log):
    maps = {}
    for line in log:
        m = FINDING.match(line)
        if m:
            unity, at = m.group(1), int(m.group(2))
            if unity not in maps:
                try:
                    with open(unity + ".lines", encoding="utf-8") as f:
                        maps[unity] = json.load(f)
                except OSError:
                    maps[unity] = []
            owner = None
            for start, path in maps[unity]:
                if start <= at:
                    owner = (start, path)
            if owner is not None:
                line = f"{owner[1]}:{at - owner[0] + 1}:{m.group(3)}:" + line[m.end():]
        sys.stdout.write(line)


def main():
    if len(sys.argv) >= 2 and sys.argv[1] == "inline":
        for unity in sys.argv[2:]:
            for path in inline(unity):
                print(path)
    elif len(sys.argv) == 2 and sys.argv[1] == "place":
        place(sys.stdin)
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
