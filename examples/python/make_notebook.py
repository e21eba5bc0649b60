"""Writes a script with "# %%" cells as a Jupyter notebook beside it: its
docstring and the titles of its cells as text, each cell's code as a code
cell. The notebook is derived from the script, never edited by hand:

    python3 examples/python/make_notebook.py examples/python/marine_from_python.py
"""
import ast
import json
import re
import sys
from pathlib import Path


def cells_of(script):
    """The notebook's cells, in order, from the script's text."""
    docstring = ast.get_docstring(ast.parse(script)) or ""
    # Each cell begins at a line that begins with the marker; what stands
    # before the first is the docstring.
    blocks = re.split(r"^# %%", script, flags=re.MULTILINE)[1:]
    cells = [("markdown", docstring)] if docstring else []
    for block in blocks:
        title, _, code = block.partition("\n")
        if title.strip():
            cells.append(("markdown", "### " + title.strip()))
        if code.strip():
            cells.append(("code", code.strip("\n")))
    return cells


def notebook_of(script):
    """The notebook (nbformat 4) as text: stable, so that it can be compared."""
    def cell(kind, text):
        lines = text.splitlines(keepends=True)
        c = {"cell_type": kind, "metadata": {}, "source": lines}
        if kind == "code":
            c.update(execution_count=None, outputs=[])
        return c

    notebook = {"cells": [cell(k, t) for k, t in cells_of(script)],
                "metadata": {"kernelspec": {"display_name": "Python 3", "language": "python", "name": "python3"},
                             "language_info": {"name": "python"}},
                "nbformat": 4, "nbformat_minor": 5}
    return json.dumps(notebook, indent=1, ensure_ascii=False) + "\n"


if __name__ == "__main__":
    source = Path(sys.argv[1])
    source.with_suffix(".ipynb").write_text(notebook_of(source.read_text(encoding="utf-8")), encoding="utf-8")
