"""durhost from Python: the marine spray example as a notebook would work
it. Evaluates the initiation time over a DataFrame of covers and surface
chlorides, runs the bundled study and plots its reliability index, and
runs OpenTURNS' FORM on durhost's plug-in, wrapped as a vectorised
function, against durhost's own FORM.

    PYTHONPATH=build/release/python python3 examples/python/marine_from_python.py [OUTPUT.png]

marine_from_python.ipynb beside it is this script as a notebook, one cell
to each "# %%" block (make_notebook.py writes it).
"""
# %%
import math
import os
import sys
from pathlib import Path

import numpy as np
import pandas as pd

import durhost

# In a notebook (no __file__) this folder is the working directory, and the
# plot is shown rather than saved.
SCRIPT = "__file__" in globals()
HERE = Path(__file__).resolve().parent if SCRIPT else Path.cwd()
SAVE_AS = sys.argv[1] if SCRIPT and len(sys.argv) > 1 else None
STUDY = HERE.parent / "studies" / "marine_spray_chloride.toml"
AT = 80.0  # years: FORM is compared at this time

# %% 1. The initiation time over a grid of covers and surface chlorides.
grid = pd.DataFrame([(cover, cs) for cover in (40.0, 50.0, 60.0) for cs in (2.0, 3.0, 4.0)],
                    columns=["cover", "cs"])
grid["ti_years"] = durhost.evaluate("Mirkast_ti", grid[["cover", "cs"]])
print(grid.to_string(index=False))

# %% 2. The bundled study, its curve, and the plot.
study_text = STUDY.read_text().replace("samples = 100000", "samples = 20000")
study_text = study_text.replace('seed = 1\n', 'seed = 1\nanalysis = ["sampling", "form"]\n')
result = durhost.Study(study_text, name=str(STUDY)).run()
curve = result.curve
print(f"beta falls below the target at {result.summary['first_time_below_target']} years")

# %%
import matplotlib
if SAVE_AS:
    matplotlib.use("Agg")
import matplotlib.pyplot as plt

fig, ax = plt.subplots(figsize=(7, 4))
ax.plot(curve["t_years"], curve["beta"], label="β sampled")
ax.plot(curve["t_years"], curve["beta_form"], "--", label="β FORM")
ax.axhline(result.summary["study"]["target_beta"], color="red", lw=1, ls=":", label="target")
ax.set_xlabel("time (years)")
ax.set_ylabel("β")
ax.set_ylim(-1, 6)
ax.legend()
if SAVE_AS:
    fig.savefig(SAVE_AS, dpi=120, bbox_inches="tight")
    print(f"plot: {SAVE_AS}")

# %% 3. OpenTURNS' FORM on the plug-in, against durhost's FORM at AT years.
import openturns as ot

inputs = durhost.exports()
layout = next(e for e in inputs if e["name"] == "Mirkast_ti")["inputs"]
symbols = [row["symbol"] for row in layout]
random_names = ["cover", "cs", "cth", "w", "c"]
fixed = {row["symbol"]: row["reference"] for row in layout}
fixed.update({"csat": 10.0, "D0": 2.03e-9, "a1": 600.0, "a2": 650.0, "a3": 650.0, "sc": 3150.0,
              "s1": 2600.0, "s2": 2650.0, "s3": 2700.0})


def g_of_sample(x):
    """ti - AT for a sample of the random inputs: one durhost.evaluate call."""
    x = np.asarray(x)
    columns = {name: np.full(len(x), value) for name, value in fixed.items()}
    for j, name in enumerate(random_names):
        columns[name] = x[:, j]
    return (durhost.evaluate("Mirkast_ti", columns) - AT).reshape(-1, 1)


g = ot.PythonFunction(len(random_names), 1, func_sample=g_of_sample)
marginals = [ot.Normal(50.0, 8.0), ot.LogNormalMuSigma(3.0, 0.9).getDistribution(),
             ot.TruncatedNormal(0.6, 0.15, 0.2, 1.2), ot.Normal(165.0, 6.0), ot.Normal(360.0, 12.0)]
# The rank correlation 0.6 of w and c as the Gaussian copula's: 2 sin(pi rho / 6).
R = ot.CorrelationMatrix(5)
R[3, 4] = 2.0 * math.sin(math.pi * 0.6 / 6.0)
distribution = ot.ComposedDistribution(marginals, ot.NormalCopula(R))
event = ot.ThresholdEvent(ot.CompositeRandomVector(g, ot.RandomVector(distribution)), ot.Less(), 0.0)
solver = ot.AbdoRackwitz()
solver.setMaximumIterationNumber(200)
solver.setMaximumAbsoluteError(1e-10)
solver.setMaximumRelativeError(1e-10)
solver.setMaximumResidualError(1e-10)
solver.setMaximumConstraintError(1e-10)
form = ot.FORM(solver, event, distribution.getMean())
form.run()
beta_ot = form.getResult().getHasoferReliabilityIndex()
beta_durhost = next(f["beta"] for f in result.form if f["t_years"] == AT)
print(f"FORM at {AT:g} years: OpenTURNS beta {beta_ot:.6f}, durhost beta {beta_durhost:.6f}, "
      f"difference {abs(beta_ot - beta_durhost):.2e}")
if abs(beta_ot - beta_durhost) > 1e-4:
    raise SystemExit("the two FORMs differ by more than 1e-4 in beta")
