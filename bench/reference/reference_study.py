#!/usr/bin/env python3
"""The benchmark study as an engineer would script it with numpy and scipy,
for scripts/bench to time beside durhost: Latin hypercube samples by
permutations, scipy.stats quantiles, Iman-Conover through ranks, one call of
the plug-in per sample through ctypes, Pf on the time grid by sorting, and
Spearman rank correlations for the sensitivity. No plots or report.

reference_study.py STUDY.toml PLUGIN.so   prints the time of each step.
"""
import ctypes
import sys
import time
import tomllib

import numpy as np
from scipy import stats

# The carbonation plug-ins' input vector, position by position, with the
# reference mix for what the study does not give.
LAYOUT = ["cover", "t", "co2", "RH", "c", "w", "a1", "a2", "a3", "gc", "g1", "g2", "g3", "m"]
REFERENCE = [0.03, 50, 0.035, 65, 350, 175, 700, 500, 0, 3150, 2650, 2650, 2650, 1]


def frozen(given):
    """The scipy distribution of one random input, from its line in the study."""
    kind = given["dist"]
    if kind == "normal":
        return stats.norm(loc=given["mean"], scale=given["sd"])
    if kind == "lognormal":
        sigma = np.sqrt(np.log1p((given["sd"] / given["mean"]) ** 2))
        return stats.lognorm(s=sigma, scale=given["mean"] * np.exp(-0.5 * sigma**2))
    if kind == "uniform":
        return stats.uniform(loc=given["min"], scale=given["max"] - given["min"])
    raise SystemExit(f"distribution {kind} is not in this script")


def main():
    study_file, plugin = sys.argv[1:3]
    with open(study_file, "rb") as f:
        study = tomllib.load(f)
    n = study["samples"]
    rng = np.random.default_rng(study.get("seed", 1))
    clock = time.perf_counter()
    times = {}

    def lap(name):
        nonlocal clock
        now = time.perf_counter()
        times[name] = now - clock
        clock = now

    random = {k: v for k, v in study["inputs"].items() if isinstance(v, dict)}
    samples = {}
    for symbol, given in random.items():
        u = (rng.permutation(n) + rng.random(n)) / n
        samples[symbol] = frozen(given).ppf(u)
    lap("sampling")

    # Iman-Conover: van der Waerden scores with the target correlation,
    # and each column reordered to the scores' ranks.
    pairs = study.get("correlation", [])
    if pairs:
        names = sorted({s for c in pairs for s in c["inputs"]})
        k = len(names)
        target = np.eye(k)
        for c in pairs:
            a, b = names.index(c["inputs"][0]), names.index(c["inputs"][1])
            target[a, b] = target[b, a] = 2 * np.sin(np.pi * c["rank"] / 6)
        scores = stats.norm.ppf(np.arange(1, n + 1) / (n + 1))
        s = np.column_stack([rng.permutation(scores) for _ in range(k)])
        e = np.corrcoef(s, rowvar=False)
        t = s @ np.linalg.inv(np.linalg.cholesky(e)).T @ np.linalg.cholesky(target).T
        for j, name in enumerate(names):
            ranks = stats.rankdata(t[:, j], method="ordinal").astype(np.int64) - 1
            samples[name] = np.sort(samples[name])[ranks]
    lap("correlating")

    lib = ctypes.CDLL(plugin)
    f = lib[study["export"]]
    f.restype = ctypes.c_double
    f.argtypes = [ctypes.c_uint32, ctypes.POINTER(ctypes.c_double)]
    columns = np.tile(np.array(REFERENCE, dtype=np.float64), (n, 1))
    for symbol, value in study["inputs"].items():
        if not isinstance(value, dict):
            columns[:, LAYOUT.index(symbol)] = value
    for symbol, values in samples.items():
        columns[:, LAYOUT.index(symbol)] = values
    result = np.empty(n)
    vector = (ctypes.c_double * len(LAYOUT))()
    for i in range(n):
        ctypes.memmove(vector, columns[i].ctypes.data, 8 * len(LAYOUT))
        result[i] = f(0, vector)
    lap("evaluation")

    grid = study.get("time", {"start": 0, "end": 100, "step": 1})
    t = np.arange(grid["start"], grid["end"] + grid["step"] / 2, grid["step"])
    valid = np.sort(result[~np.isnan(result)])
    pf = np.searchsorted(valid, t, side="right") / valid.size
    beta = -stats.norm.ppf(pf)
    lap("statistics")

    # Spearman: the result ranked once, each input against it.
    kept = ~np.isnan(result)
    result_ranks = stats.rankdata(result[kept])
    rho = {symbol: np.corrcoef(stats.rankdata(values[kept]), result_ranks)[0, 1] for symbol, values in samples.items()}
    lap("sensitivity")

    for name, seconds in times.items():
        print(f"{name:<12} {seconds:8.3f} s")
    print(f"{'total':<12} {sum(times.values()):8.3f} s")
    print(f"beta(50) = {beta[np.searchsorted(t, 50)]:.3f}, largest |rho|: "
          f"{max(rho, key=lambda s: abs(rho[s]))}", file=sys.stderr)


if __name__ == "__main__":
    main()
