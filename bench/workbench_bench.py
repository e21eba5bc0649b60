#!/usr/bin/env python3
"""The workbench's speed, as an engineer at the page feels it:

- a field's check: POST /api/check of the marine study, median of 50;
- the first progress after Run: from the POST to the first run state with a
  counted phase (polled every 2 ms until then, every 100 ms after);
- the results of a 10^6-sample study: GET /api/results once the run is done;
- what serving adds: the run's time through the workbench against durhost
  study on the same file, 10^6 samples, the two taken in turn, medians of 5.

workbench_bench.py DURHOST MARINE_STUDY
"""
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tests" / "serve"))
from conftest import Workbench  # noqa: E402

durhost, marine = sys.argv[1], Path(sys.argv[2])
text = marine.read_text()
big = text.replace("samples = 100000", "samples = 1000000")
assert big != text, "the marine study's samples line changed"

with tempfile.TemporaryDirectory() as scratch:
    workspace = Path(scratch)
    bench = Workbench(workspace)
    try:
        checks = []
        for _ in range(50):
            start = time.perf_counter()
            status, answer = bench.post("/api/check", {"name": "marine.toml", "text": text})
            checks.append(time.perf_counter() - start)
            assert status == 200 and answer["ok"], answer
        print(f"a field's check: {1e3 * statistics.median(checks):.1f} ms (median of 50; target 50 ms)")

        firsts, served, fetches, direct = [], [], [], []
        for k in range(5):
            start = time.perf_counter()
            run_id = bench.post("/api/run", {"name": "big.toml", "text": big, "replace": True})[1]["id"]
            first = None
            while True:
                run = next(r for r in bench.request("GET", "/api/runs")[1] if r["id"] == run_id)
                if first is None and run["total"] > 0:
                    first = time.perf_counter() - start
                if run["state"] in ("done", "failed", "cancelled"):
                    break
                # Polled closely until the first progress, then as the page's
                # own stream would leave the server alone.
                time.sleep(0.002 if first is None else 0.1)
            assert run["state"] == "done", run
            firsts.append(first)
            served.append(run["seconds"])
            start = time.perf_counter()
            status, results = bench.request("GET", "/api/results?folder=big-results")
            fetches.append(time.perf_counter() - start)
            assert status == 200 and results["summary"]["study"]["samples"] == 1000000
            start = time.perf_counter()
            subprocess.run([durhost, "study", str(workspace / "big.toml"), "-o", str(workspace / "direct"), "--quiet"],
                           check=True)
            direct.append(time.perf_counter() - start)
        print(f"first progress after Run: {1e3 * statistics.median(firsts):.0f} ms (median of 5; target 500 ms)")
        print(f"results of a 10^6-sample study on the page: {1e3 * statistics.median(fetches):.1f} ms after the "
              f"run ends (median of 5; target 300 ms)")
        ratio = statistics.median(served) / statistics.median(direct)
        print(f"a 10^6-sample run: {statistics.median(served):.2f} s through the workbench, "
              f"{statistics.median(direct):.2f} s by durhost study ({100 * (ratio - 1):+.1f} %; target +5 %)")
    finally:
        bench.stop()
