#!/usr/bin/env python3
"""The verification manual's table, from a run of the checks.

make_verification.py LOG.jsonl OUT.md

LOG.jsonl holds one line per published or closed-form check that the tests
made (tests/support/published_check.h, with DUR_VERIFICATION_LOG set):
its source, what is computed, the value expected, the value obtained, the
tolerance and whether it passed. Exit 1 when a check failed or none ran.
"""
import json
import sys
from pathlib import Path


def number(x):
    return f"{x:.10g}"


def main():
    log, out = Path(sys.argv[1]), Path(sys.argv[2])
    checks = [json.loads(line) for line in log.read_text(encoding="utf-8").splitlines() if line.strip()]
    rows = ["| source | what is computed | expected | obtained | tolerance | pass |", "|---|---|---|---|---|---|"]
    for c in sorted(checks, key=lambda c: (c["source"], c["what"])):
        rows.append(f"| {c['source']} | {c['what']} | {number(c['expected'])} | {number(c['obtained'])} | "
                    f"{c['tolerance']:.3g} | {'yes' if c['pass'] else '**no**'} |")
    failed = sum(not c["pass"] for c in checks)
    out.write_text(f"{len(checks)} checks, {failed} failed, from the run of the tests that made this manual.\n\n" +
                   "\n".join(rows) + "\n", encoding="utf-8")
    return 1 if failed or not checks else 0


if __name__ == "__main__":
    sys.exit(main())
