#!/usr/bin/env python3
"""A study file named in Latin-1, as an older system or a copied archive
leaves it: every file of its results that promises UTF-8 must still be
well formed (report.html, each XML part of results.xlsx, summary.json),
with the name's stray byte shown as U+FFFD.

check_encoding.py DURHOST STUDY WORK_DIR
Exit 0: every check passed; 1: a check failed (each failure is printed).
"""
import json
import os
import shutil
import subprocess
import sys
import zipfile
from pathlib import Path
from xml.etree import ElementTree

durhost, study, work = os.path.abspath(sys.argv[1]), Path(sys.argv[2]), Path(sys.argv[3])
shutil.rmtree(work, ignore_errors=True)
work.mkdir(parents=True)

# "café" with its e acute as the single Latin-1 byte 0xE9.
name = os.fsdecode(b"caf\xe9")
text = study.read_text(encoding="utf-8")
text = "\n".join("samples = 2000" if line.startswith("samples =") else line for line in text.splitlines()) + "\n"
(work / (name + ".toml")).write_text(text, encoding="utf-8")
run = subprocess.run([durhost, "study", name + ".toml", "--quiet"], cwd=work, capture_output=True)
if run.returncode != 0:
    print(f"durhost exited {run.returncode}: {run.stdout.decode(errors='replace')}{run.stderr.decode(errors='replace')}")
    sys.exit(1)

results = work / (name + "-results")
failures = []
shown = "caf\ufffd"

try:
    page = (results / "report.html").read_bytes().decode("utf-8")
    if shown not in page:
        failures.append("report.html: the study's name is not shown with U+FFFD")
except UnicodeDecodeError as e:
    failures.append(f"report.html is not UTF-8: {e}")

try:
    summary = json.loads((results / "summary.json").read_bytes().decode("utf-8"))
    if shown not in json.dumps(summary, ensure_ascii=False):
        failures.append("summary.json: the study's name is not shown with U+FFFD")
except (UnicodeDecodeError, ValueError) as e:
    failures.append(f"summary.json is not UTF-8 JSON: {e}")

with zipfile.ZipFile(results / "results.xlsx") as book:
    parts = [p for p in book.namelist() if p.endswith(".xml") or p.endswith(".rels")]
    found = False
    for part in parts:
        data = book.read(part)
        try:
            ElementTree.fromstring(data)
        except ElementTree.ParseError as e:
            failures.append(f"results.xlsx: {part} is not well formed: {e}")
        found = found or shown.encode("utf-8") in data
    if not found:
        failures.append("results.xlsx: the study's name is not shown with U+FFFD")

for f in failures:
    print(f)
print("every file is UTF-8" if not failures else f"{len(failures)} check(s) failed")
sys.exit(1 if failures else 0)
