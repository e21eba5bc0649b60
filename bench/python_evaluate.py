"""durhost.evaluate against a plain C loop over the same rows in memory
(bench/rows_loop.cpp), the cost of a single-row call beyond one plug-in
call, and how soon Ctrl-C stops a long Study.run. Run by scripts/bench:

    python3 bench/python_evaluate.py ROWS_LOOP PLUGIN_DIR STUDY
"""
import os
import signal
import subprocess
import sys
import tempfile
import time
from pathlib import Path

import numpy as np

import durhost

rows_loop, plugin_dir, study = sys.argv[1], Path(sys.argv[2]), Path(sys.argv[3])
name, plugin, threads, n = "Mirkast_ti", plugin_dir / "Mirkast.so", 2, 1_000_000
layout = next(e for e in durhost.exports() if e["name"] == name)["inputs"]
reference = np.array([row["reference"] for row in layout])
rng = np.random.default_rng(1)
x = reference * rng.uniform(0.8, 1.2, size=(n, reference.size))


def median(values):
    return sorted(values)[len(values) // 2]


ours = median([(lambda t: (durhost.evaluate(name, x, threads=threads), time.perf_counter() - t)[1])(
    time.perf_counter()) for _ in range(5)])
with tempfile.TemporaryDirectory() as folder:
    rows = Path(folder) / "rows.bin"
    x.tofile(rows)
    loops = [float(subprocess.run([rows_loop, str(plugin), name, str(rows), str(reference.size), str(threads)],
                                  capture_output=True, text=True, check=True).stdout.split()[0]) for _ in range(5)]
floor = median(loops)
print(f"durhost.evaluate, 10^6 rows of {name}, {threads} threads: {ours:.3f} s; the plain C loop {floor:.3f} s "
      f"({ours / floor:.2f} times; medians of 5)")

one = x[:1]
durhost.evaluate(name, one)
calls = 20000
start = time.perf_counter()
for _ in range(calls):
    durhost.evaluate(name, one, threads=1)
single = (time.perf_counter() - start) / calls
# One plug-in call, from the C loop's figure.
per_call = floor * threads / n
print(f"a single-row durhost.evaluate: {single * 1e6:.2f} us, {(single - per_call) * 1e6:.2f} us beyond one call "
      f"({per_call * 1e6:.2f} us)")

# Ctrl-C: the marine study at 10^7 samples on one thread (some 5 s), sent
# SIGINT at times spread over its phases; the longest wait for
# KeyboardInterrupt.
script = """
import sys, durhost
print("ready", flush=True)
try:
    durhost.Study(sys.argv[1]).run(threads=1)
except KeyboardInterrupt:
    print("interrupted", flush=True)
"""
waits = []
package_root = str(Path(durhost.__file__).resolve().parent.parent)
with tempfile.TemporaryDirectory() as folder:
    big = Path(folder) / "big.toml"
    big.write_text(study.read_text().replace("samples = 100000", "samples = 10000000"))
    for delay in (0.2, 0.5, 0.8, 1.1, 1.4, 1.7, 2.0, 2.4, 2.8, 3.2):
        child = subprocess.Popen([sys.executable, "-c", script, str(big)], cwd=folder, stdout=subprocess.PIPE,
                                 text=True, env={**os.environ, "PYTHONPATH": package_root})
        child.stdout.readline()
        time.sleep(delay)
        sent = time.perf_counter()
        child.send_signal(signal.SIGINT)
        if child.stdout.readline().strip() == "interrupted":
            waits.append(time.perf_counter() - sent)
        child.wait()
print(f"Ctrl-C in Study.run (10^7 samples, 1 thread), {len(waits)} interrupts from 0.2 to 3.2 s: "
      f"KeyboardInterrupt after {max(waits) * 1e3:.0f} ms at most, {median(waits) * 1e3:.0f} ms median")
