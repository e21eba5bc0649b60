#!/usr/bin/env python3
"""The verification manual's table, from a run of the checks.

make_verification.py LOG.jsonl OUT.md

LOG.jsonl holds one line per check that the tests made against a published
or closed-form result, or against an independent implementation the test
runs itself (tests/support/published_check.h, with DUR_VERIFICATION_LOG
set): its kind, source, what is computed, the value expected, the value
obtained, the tolerance and whether it passed. Writes one table for each
kind. Exit 1 when a check failed or none of either kind ran.
"""
import json
import sys
from pathlib import Path


def number(x):
    return f"{x:.10g}"


def main():
    log, out = Path(sys.argv[1]), Path(sys.argv[2])
    checks = [json.loads(line) for line in log.read_text(encoding="utf-8").splitlines() if line.strip()]
    headings = {"published": ("Published results and closed forms", "expected"),
                "independent": ("Against an independent implementation in the test", "independent")}
    parts, failed = [], 0
    for kind, (title, expected) in headings.items():
        mine = sorted((c for c in checks if c.get("kind", "published") == kind),
                      key=lambda c: (c["source"], c["what"]))
        bad = sum(not c["pass"] for c in mine)
        failed += bad
        rows = [f"| source | what is computed | {expected} | obtained | tolerance | pass |",
                "|---|---|---|---|---|---|"]
        for c in mine:
            rows.append(f"| {c['source']} | {c['what']} | {number(c['expected'])} | {number(c['obtained'])} | "
                        f"{c['tolerance']:.3g} | {'yes' if c['pass'] else '**no**'} |")
        parts.append(f"## {title}\n\n{len(mine)} checks, {bad} failed.\n\n" + "\n".join(rows) + "\n")
    out.write_text("From the run of the tests that made this manual.\n\n" + "\n".join(parts), encoding="utf-8")
    kinds = {c.get("kind", "published") for c in checks}
    return 1 if failed or kinds != set(headings) else 0


if __name__ == "__main__":
    sys.exit(main())
