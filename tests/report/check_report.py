#!/usr/bin/env python3
"""Runs every bundled example (and a design) through durhost, then checks
what a reader gets: report.html opened in headless Chromium with the network
off, and results.xlsx read back with openpyxl, each figure against
summary.json (or design.json).

check_report.py DURHOST EXAMPLES_DIR AXIAL_BAR_MODULE WORK_DIR
Exit 0: every check passed; 1: a check failed (each failure is printed);
77: Chromium, chromium-driver, Selenium or openpyxl is missing (the test is
skipped). One Chromium for each of the two workers opens every report,
driven through chromium-driver: starting a browser costs more than a report.
"""
import base64
import concurrent.futures
import json
import math
import os
import re
import shutil
import subprocess
import sys
import threading
from pathlib import Path

try:
    import openpyxl
except ImportError:
    print("openpyxl is not installed: the report test is skipped")
    sys.exit(77)

CHROMIUM = shutil.which("chromium") or shutil.which("chromium-browser")
CHROMEDRIVER = shutil.which("chromedriver") or "/usr/bin/chromedriver"
if CHROMIUM is None or not os.path.exists(CHROMEDRIVER):
    print("chromium or chromium-driver is not installed: the report test is skipped")
    sys.exit(77)
try:
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.by import By
    from selenium.webdriver.support.ui import WebDriverWait
except ImportError:
    print("selenium is not installed: the report test is skipped")
    sys.exit(77)

# A small /dev/shm (containers) must not crash Chromium. Every request
# outside this machine fails: a report that fetched anything would show it
# in its resource entries and in its figures.
CHROMIUM_FLAGS = [
    "--headless", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage", "--hide-scrollbars", "--no-first-run",
    "--proxy-server=http://127.0.0.1:9", "--proxy-bypass-list=<-loopback>",
    "--host-resolver-rules=MAP * ~NOTFOUND", "--disable-background-networking",
    "--allow-file-access-from-files",
]

ALWAYS = ["run", "inputs", "answer", "plots", "warnings"]
failures = []


def fail(where, what):
    failures.append(f"{where}: {what}")


def pointer(document, path):
    node = document
    for part in path.strip("/").split("/"):
        node = node[int(part)] if isinstance(node, list) else node[part]
    return node


def same(a, b):
    """Equal to the 16 significant digits a workbook keeps."""
    if a is None or b is None:
        return a is None and b is None
    return a == b or abs(a - b) <= 1e-15 * max(abs(a), abs(b))


def run(argv, cwd):
    done = subprocess.run(argv, cwd=cwd, capture_output=True, text=True, timeout=600)
    if done.returncode != 0:
        fail(" ".join(argv), f"exit {done.returncode}: {done.stdout}{done.stderr}")
    return done


# What the rendered page holds, read by a page of the test's own that
# loads the report in a frame and writes what it finds into its own DOM.
PROBE = """<!DOCTYPE html><html><body>
<iframe id="report" src="{src}" style="width:1100px;height:4000px;border:0"></iframe>
<script>
document.getElementById('report').onload = function () {{
  const d = this.contentDocument, w = this.contentWindow;
  const out = {{
    sections: [...d.querySelectorAll('section')].map(s => s.id),
    figures: [...d.querySelectorAll('[data-json]')].map(e => [e.dataset.json, e.dataset.value, e.textContent]),
    plots: [...d.querySelectorAll('figure')].map(f => {{
      const s = f.querySelector('svg'); const r = s ? s.getBoundingClientRect() : {{width: 0, height: 0}};
      return [f.id, r.width, r.height]; }}),
    resources: w.performance.getEntriesByType('resource').map(e => e.name),
  }};
  const pre = document.createElement('pre'); pre.id = 'probe'; pre.textContent = JSON.stringify(out);
  document.body.appendChild(pre);
}};
</script></body></html>
"""


BROWSERS = threading.local()
STARTED = []


def browser():
    """This worker's Chromium, started on its first report."""
    if getattr(BROWSERS, "driver", None) is None:
        options = webdriver.ChromeOptions()
        for flag in CHROMIUM_FLAGS:
            options.add_argument(flag)
        options.binary_location = CHROMIUM
        BROWSERS.driver = webdriver.Chrome(service=Service(CHROMEDRIVER), options=options)
        STARTED.append(BROWSERS.driver)
    return BROWSERS.driver


def rendered(folder):
    probe = folder.parent / (folder.name + "-probe.html")
    probe.write_text(PROBE.format(src=(folder / "report.html").resolve().as_uri()), encoding="utf-8")
    driver = browser()
    driver.get(probe.as_uri())
    try:
        WebDriverWait(driver, 60).until(lambda d: d.find_elements(By.ID, "probe"))
    except Exception as e:  # noqa: BLE001 - any failure of the browser is the test's finding
        fail(folder, f"Chromium gave no probe: {e}")
        return None
    return json.loads(driver.find_element(By.ID, "probe").get_attribute("textContent"))


def pdf_pages(folder):
    """The report printed as Chromium prints it (its own page size, no
    header or footer), and its pages counted."""
    driver = browser()
    driver.get((folder / "report.html").resolve().as_uri())
    printed = driver.execute_cdp_cmd("Page.printToPDF", {"preferCSSPageSize": True, "displayHeaderFooter": False})
    pdf = folder.parent / (folder.name + ".pdf")
    pdf.write_bytes(base64.b64decode(printed["data"]))
    return len(re.findall(rb"/Type\s*/Page(?![s\w])", pdf.read_bytes()))


def first_number(text):
    found = re.search(r"[-+]?(\d+\.?\d*|\.\d+)([eE][-+]?\d+)?", text.replace("\u2212", "-"))
    return float(found.group(0)) if found else None


def check_html(folder, summary, design):
    text = (folder / "report.html").read_text(encoding="utf-8")
    # Self-contained: nothing to fetch (the SVG namespaces are names, not requests).
    for pattern in [r"<script", r"<link", r"\bsrc\s*=", r"@import", r"url\(\s*['\"]?(https?:|//)",
                    r"href\s*=\s*['\"](https?:|//)"]:
        if re.search(pattern, text, re.I):
            fail(folder, f"report.html has {pattern}")
    page = rendered(folder)
    if page is None:
        return
    expected = ALWAYS + (["details"] if any(key in summary for key in ("form", "updated", "sobol", "subset")) else [])
    expected += ["member"] if "member" in summary else []
    for section in expected:
        if section not in page["sections"]:
            fail(folder, f"no section {section} in {page['sections']}")
    if page["resources"]:
        fail(folder, f"the report requested {page['resources']}")
    svgs = sorted(p.stem for p in folder.glob("*.svg"))
    drawn = sorted(f[0].removeprefix("plot-") for f in page["plots"])
    if drawn != svgs:
        fail(folder, f"plots in the report {drawn}, SVGs in the folder {svgs}")
    for name, width, height in page["plots"]:
        if not (width > 300 and height > 150):
            fail(folder, f"{name} is drawn {width} x {height}")
    if not page["figures"]:
        fail(folder, "no figure carries its value")
    for path, value, shown in page["figures"]:
        source, path = (design, path.removeprefix("design.json")) if path.startswith("design.json") else (summary, path)
        try:
            truth = pointer(source, path)
        except (KeyError, IndexError, TypeError):
            fail(folder, f"report figure {path} is not in the JSON")
            continue
        value = None if value == "null" else float(value)
        if not same(value, truth):
            fail(folder, f"report figure {path}: {value} in the page, {truth} in the JSON")
            continue
        number = first_number(shown)
        if value is not None and number is not None and abs(number - value) > 5e-4 * max(1.0, abs(value)):
            fail(folder, f"report figure {path} shows {shown!r} for {value}")
    pages = pdf_pages(folder)
    if not 2 <= pages <= 12:
        fail(folder, f"the report prints on {pages} A4 pages")
    return pages


def cell_number(cell):
    return None if cell is None else float(cell)


def check_workbook(folder, summary, design):
    book = openpyxl.load_workbook(folder / "results.xlsx", read_only=True)
    names = book.sheetnames
    expected = ["summary", "inputs"] + (["curve"] if "curve" in summary or "form" in summary and
                                          summary["study"]["result"] != "limit state" else [])
    expected += (["form"] if "form" in summary else []) + (["updated"] if "updated" in summary else [])
    expected += ["member"] if "member" in summary else []
    expected += [key for key in ("sobol", "subset") if key in summary]
    expected += ["design"] if design is not None else []
    # SORM and importance sampling: a sheet each, with summary.json's figures.
    methods = [key for key in ("sorm", "importance_sampling") if key in summary]
    expected += methods
    for name in expected:
        if name not in names:
            fail(folder, f"results.xlsx has no sheet {name} ({names})")
    # The limit a study after depassivation is of, named as the JSON names it.
    if "propagation" in summary["study"]:
        entries = {row[0]: row[1] for row in book["summary"].iter_rows(min_row=2, values_only=True) if row}
        if entries.get("limit") != summary["study"]["propagation"]["limit"]:
            fail(folder, f"results.xlsx names the limit {entries.get('limit')!r}, summary.json "
                         f"{summary['study']['propagation']['limit']!r}")
    # Key-value sheets: each figure beside where the JSON holds it.
    for name, source in (("summary", summary), ("updated", summary), ("member", summary), ("design", design)):
        if name not in names or source is None:
            continue
        for row in book[name].iter_rows(min_row=2, values_only=True):
            if len(row) < 3 or not isinstance(row[2], str) or not row[2].startswith("/"):
                continue
            truth = pointer(source, row[2])
            if isinstance(row[1], (int, float)) and not isinstance(row[1], bool):
                if not same(float(row[1]), truth):
                    fail(folder, f"{name} {row[0]}: {row[1]} in the workbook, {truth} in the JSON")
            elif isinstance(truth, (int, float)) and not isinstance(truth, bool):
                fail(folder, f"{name} {row[0]}: a number in the JSON ({truth}) is text in the workbook: {row[1]!r}")
    if "curve" in names and "curve" in summary:
        rows = list(book["curve"].iter_rows(values_only=True))
        header = list(rows[0])
        csv_header = (folder / "curve.csv").read_text().splitlines()[0].split(",")
        if header != csv_header:
            fail(folder, f"curve sheet columns {header}, curve.csv {csv_header}")
        for k, row in enumerate(rows[1:]):
            entry = dict(zip(header, row))
            point = summary["curve"][k]
            for column in ("t_years", "Pf", "beta", "Pf_low", "Pf_high"):
                if not same(cell_number(entry[column]), point[column]):
                    fail(folder, f"curve row {k} {column}: {entry[column]} against {point[column]}")
            if "beta_form" in entry and not same(cell_number(entry["beta_form"]), summary["form"][k]["beta"]):
                fail(folder, f"curve row {k} beta_form: {entry['beta_form']}")
            if "extent_mean" in entry:
                extent = summary["member"]["extent"][k]
                thresholds = [f"P_extent_gt_{x}" for x in extent["P_exceed"]]
                if [c for c in header if c.startswith("P_extent_gt_")] != thresholds:
                    fail(folder, f"curve columns {header} against the thresholds {list(extent['P_exceed'])}")
                if not (same(cell_number(entry["extent_mean"]), extent["mean"]) and
                        same(cell_number(entry["extent_q95"]), extent["q95"]) and
                        all(same(cell_number(entry[f"P_extent_gt_{x}"]), p) for x, p in extent["P_exceed"].items())):
                    fail(folder, f"curve row {k} extent: {entry} against {extent}")
            if "beta_subset" in entry and not same(cell_number(entry["beta_subset"]), summary["subset"][k]["beta"]):
                fail(folder, f"curve row {k} beta_subset: {entry['beta_subset']}")
            if "Pf_updated" in entry:
                updated = summary["updated"]["curve"][k]
                if not (same(cell_number(entry["Pf_updated"]), updated["Pf"]) and
                        same(cell_number(entry["beta_updated"]), updated["beta"])):
                    fail(folder, f"curve row {k} updated: {entry['Pf_updated']}, {entry['beta_updated']}")
    if "sobol" in names:
        rows = list(book["sobol"].iter_rows(values_only=True))[1:]
        entries = [(output["of"], index) for output in (summary["sobol"]["result"], summary["sobol"]["failure"])
                   for index in output["indices"]]
        if len(rows) != len(entries):
            fail(folder, f"sobol sheet: {len(rows)} rows, summary.json {len(entries)}")
        for row, (of, index) in zip(rows, entries):
            keys = ("first", "first_low", "first_high", "total", "total_low", "total_high")
            if row[0] != of or row[1] != "+".join(index["inputs"]) or \
                    not all(same(cell_number(cell), index[key]) for cell, key in zip(row[2:], keys)):
                fail(folder, f"sobol sheet row {row} against {of}: {index}")
    if "subset" in names:
        rows = list(book["subset"].iter_rows(values_only=True))[1:]
        entries = summary["subset"] if isinstance(summary["subset"], list) else [summary["subset"]]
        if len(rows) != len(entries):
            fail(folder, f"subset sheet: {len(rows)} rows, summary.json {len(entries)}")
        for row, entry in zip(rows, entries):
            figures = (entry.get("t_years"), entry["Pf"], entry["beta"], entry["cov"], len(entry["levels"]),
                       entry["calls"])
            if not all(same(cell_number(cell), truth) for cell, truth in zip(row, figures)):
                fail(folder, f"subset sheet row {row} against {entry}")
    if "member" in names:
        rows = list(book["member"].iter_rows(values_only=True))
        start = next(i for i, row in enumerate(rows) if row[0] == "t_years")
        extent = summary["member"]["extent"]
        if len(rows) - start - 1 != len(extent):
            fail(folder, f"member sheet: {len(rows) - start - 1} rows of the extent, summary.json {len(extent)}")
        for row, point in zip(rows[start + 1:], extent):
            figures = [point.get("t_years"), point["mean"], point["sd"], point["q05"], point["q50"], point["q95"]]
            figures += list(point["P_exceed"].values())
            if not all(same(cell_number(cell), truth) for cell, truth in zip(row, figures)):
                fail(folder, f"member sheet row {row} against {point}")
    if "inputs" in names:
        for row in list(book["inputs"].iter_rows(values_only=True))[1:]:
            symbol = row[0]
            given = summary["study"]["inputs"][symbol]
            if isinstance(given, dict):
                sampled = summary.get("sampled_inputs", {}).get(symbol)
                if sampled and not (same(cell_number(row[5]), sampled["mean"]) and same(cell_number(row[6]), sampled["sd"])):
                    fail(folder, f"inputs {symbol}: sampled {row[5]}, {row[6]} against {sampled}")
            elif not same(cell_number(row[3]), given):
                fail(folder, f"inputs {symbol}: {row[3]} against {given}")
    if "fits" in names:
        fitted = {symbol: given["fitted"] for symbol, given in summary["study"]["inputs"].items()
                  if isinstance(given, dict) and "fitted" in given}
        rows = list(book["fits"].iter_rows(values_only=True))[1:]
        if sorted(row[0] for row in rows) != sorted(fitted):
            fail(folder, f"fits sheet: {[row[0] for row in rows]} against {sorted(fitted)}")
        for row in rows:
            truth = fitted.get(row[0], {})
            figures = dict(zip(("values", "log_likelihood", "aic", "ks_statistic", "ks_p_value"),
                               (row[3], row[5], row[6], row[7], row[8])))
            for key, cell in figures.items():
                if not same(cell_number(cell), truth.get(key)):
                    fail(folder, f"fits {row[0]} {key}: {cell} against {truth.get(key)}")
            if row[4] != summary["study"]["inputs"][row[0]]["dist"]:
                fail(folder, f"fits {row[0]}: {row[4]} against {summary['study']['inputs'][row[0]]['dist']}")
    for key in methods:
        rows = list(book[key].iter_rows(values_only=True))
        header, entries = list(rows[0]), summary[key]
        if len(rows) - 1 != len(entries):
            fail(folder, f"{key} sheet: {len(rows) - 1} rows, summary.json {len(entries)}")
        for row, entry in zip(rows[1:], entries):
            if sorted(header) != sorted(entry):
                fail(folder, f"{key} sheet columns {header}, summary.json {sorted(entry)}")
            for column, cell in zip(header, row):
                truth = entry[column]
                if isinstance(truth, bool):
                    ok = cell == ("yes" if truth else "no")
                else:
                    ok = same(cell_number(cell), None if truth is None else float(truth))
                if not ok:
                    fail(folder, f"{key} {column}: {cell} in the workbook, {truth} in the JSON")
    if "form" in names:
        for row in list(book["form"].iter_rows(values_only=True))[1:]:
            t, beta, pf, converged, symbol = row[:5]
            entries = summary["form"]
            entry = next((e for e in entries if e.get("t_years", 0.0) == (t if t is not None else 0.0)), entries[0])
            if converged == "yes":
                if not (same(beta, entry["beta"]) and same(row[5], entry["design_point"][symbol]) and
                        same(row[6], entry["alpha"][symbol]) and same(row[8], entry["partial_factors"][symbol])):
                    fail(folder, f"form at {t} {symbol}: {row} against {entry}")


def check_folder(folder, png_expected=True):
    summary = json.loads((folder / "summary.json").read_text())
    design = json.loads((folder / "design.json").read_text()) if (folder / "design.json").exists() else None
    for svg in folder.glob("*.svg"):
        png = svg.with_suffix(".png")
        if png_expected and not (png.exists() and png.read_bytes().startswith(b"\x89PNG")):
            fail(folder, f"no PNG beside {svg.name}")
    check_workbook(folder, summary, design)
    return check_html(folder, summary, design)


def main():
    durhost, examples, axial_bar, work = (str(Path(a).resolve()) for a in sys.argv[1:5])
    work = Path(work)
    shutil.rmtree(work, ignore_errors=True)
    work.mkdir(parents=True)
    studies = sorted(Path(examples, "studies").rglob("*.toml"))
    # The own model's plug-in beside its study, as its README says.
    for study in studies:
        if study.parent.name == "own_model":
            copy = work / "own_model"
            copy.mkdir(exist_ok=True)
            shutil.copy(study, copy / study.name)
            shutil.copy(axial_bar, copy / "axial_bar.so")
            studies[studies.index(study)] = copy / study.name
    folders = []
    for study in studies:
        folder = work / (study.stem + "-results")
        # A member's map of one realisation is drawn only for kept samples.
        keep = ["--keep-samples"] if study.stem == "deck_spray_extent" else []
        run([durhost, "study", str(study), "-o", str(folder), "--quiet"] + keep, work)
        folders.append(folder)
    design = work / "marine-cover-design"
    run([durhost, "design", str(Path(examples, "studies", "marine_spray_chloride.toml")), "--solve", "cover.mean",
         "--beta", "1.3", "--at", "100", "-o", str(design), "--quiet"], work)
    folders.append(design)
    # The samples sheet against samples.csv.
    kept = work / "kept-samples"
    run([durhost, "study", str(Path(examples, "studies", "sheltered_carbonation_model_a.toml")), "-o", str(kept),
         "--keep-samples", "--quiet"], work)
    if (kept / "results.xlsx").exists():
        sheet = openpyxl.load_workbook(kept / "results.xlsx", read_only=True)["samples"]
        rows = list(sheet.iter_rows(values_only=True))
        lines = (kept / "samples.csv").read_text().splitlines()
        if len(rows) != len(lines) or list(rows[0]) != lines[0].split(","):
            fail(kept, f"samples sheet: {len(rows)} rows, samples.csv {len(lines)} lines")
        for row, line in zip(rows[1:], lines[1:]):
            if not all(same(float(cell), float(text)) for cell, text in zip(row, line.split(","))):
                fail(kept, f"samples sheet row {row} against {line}")
                break
    whole = []
    for folder in folders:
        if not (folder / "report.html").exists() or not (folder / "results.xlsx").exists():
            fail(folder, "no report.html or results.xlsx")
            continue
        whole.append(folder)
    # Two reports at a time: Chromium waits on itself as much as it works.
    try:
        with concurrent.futures.ThreadPoolExecutor(max_workers=2) as pool:
            for folder, pages in zip(whole, pool.map(check_folder, whole)):
                print(f"{folder.name}: report.html prints on {pages} pages")
    finally:
        for driver in STARTED:
            driver.quit()
    for f in failures:
        print("FAILED", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
