"""durhost from Python: the durability plug-ins' exports, called over rows
held in memory (a 2-D array, a dict of arrays, a pandas DataFrame), bit for
bit as the plug-ins compute them.

    >>> import durhost
    >>> [e["name"] for e in durhost.exports()]
    >>> y = durhost.evaluate("Mirkast_ti", {"cover": covers, "cs": surface})
"""
import csv
import json
import os
import re
import shutil
import tempfile

import numpy as np

from . import _durhost
from ._durhost import InputError, Model, RunError

__all__ = ["exports", "evaluate", "design", "Model", "Results", "Study", "Result", "InputError", "RunError"]

_durhost.set_plugin_directory(os.path.join(os.path.dirname(os.path.abspath(__file__)), "plugins"))


def exports():
    """Each export: name, plug-in, result kind ("depth", "time" or
    "limit_state"), unit, log file and inputs (symbol, name, unit,
    reference value), in the order of its input vector."""
    return _durhost.exports()


class Results(np.ndarray):
    """The results of durhost.evaluate, one per row, with `logs`: the lines
    the plug-in wrote to its log for the rows it found inadmissible."""

    def __array_finalize__(self, obj):
        self.logs = getattr(obj, "logs", [])


_EXPORTS = {e["name"]: e for e in _durhost.exports()}


def _info(export):
    if isinstance(export, Model):
        return export.info
    info = _EXPORTS.get(export)
    if info is None:
        raise InputError(f'unknown export "{export}" (expected one of {", ".join(_EXPORTS)}, or a durhost.Model)')
    return info


def _numbers(values, what):
    """values as float64, or InputError naming `what`."""
    try:
        return np.asarray(values, dtype=np.float64)
    except (TypeError, ValueError):
        raise InputError(f"{what} must hold numbers") from None


def _rows(info, x):
    """The full input vectors, one row per call: a 2-D array as it is; a
    dict of 1-D arrays (or single numbers, taken for every row) or a
    DataFrame by symbol, the inputs not given at their reference values (an
    own model has none: it needs them all)."""
    symbols = [row["symbol"] for row in info["inputs"]]
    if hasattr(x, "columns") and hasattr(x, "to_numpy"):  # a pandas DataFrame
        x = {str(c): x[c] for c in x.columns}
    if isinstance(x, dict):
        unknown = [k for k in x if k not in symbols]
        if unknown:
            raise InputError(f'{info["name"]} has no input {unknown[0]!r} (its inputs: {", ".join(symbols)})')
        columns = {k: _numbers(v, f"the input {k}") for k, v in x.items()}
        deep = [k for k, v in columns.items() if v.ndim > 1]
        if deep:
            raise InputError(f"the input {deep[0]} must be a 1-D array or a single number (it has "
                             f"{columns[deep[0]].ndim} dimensions)")
        lengths = {v.size for v in columns.values() if v.ndim == 1}
        if len(lengths) > 1:
            raise InputError(f"the inputs have different lengths: {sorted(lengths)}")
        n = lengths.pop() if lengths else 1
        rows = np.empty((n, len(symbols)), dtype=np.float64)
        for j, row in enumerate(info["inputs"]):
            if row["symbol"] in columns:
                rows[:, j] = columns[row["symbol"]]
            elif np.isnan(row["reference"]):
                raise InputError(f'{info["name"]}: no value for {row["symbol"]} (an own model has no reference '
                                 f"values: give every input)")
            else:
                rows[:, j] = row["reference"]
        return rows
    rows = _numbers(x, "X")
    if rows.ndim == 1:
        rows = rows.reshape(1, -1)
    if rows.ndim != 2:
        raise InputError("X must be a 2-D array (one row per call), a dict of 1-D arrays or a DataFrame")
    return np.ascontiguousarray(rows)


def evaluate(export, x, threads=None, log_dir=None):
    """Calls `export` (a name, or a durhost.Model) once per row of `x`.

    x: a 2-D float64 array of full input vectors, a dict of 1-D arrays (or
    single numbers, for every row) by symbol, or a pandas DataFrame with
    columns named by symbol; inputs not given take their reference values.
    threads: how many threads to call on (default: every core). The GIL is
    released during the calls.

    Returns a 1-D array of results (a durhost.Results) whose `logs` holds
    the lines the plug-in logged for inadmissible rows; with log_dir, the
    log is written there instead, as the command line writes it."""
    info = _info(export)
    rows = _rows(info, x)
    threads = _threads(threads)
    folder = ""
    if log_dir is not None:
        os.makedirs(log_dir, exist_ok=True)
        folder = os.path.abspath(log_dir)
    if isinstance(export, Model):
        y, logs = _durhost.evaluate_model(export, rows, threads, folder)
    else:
        y, logs = _durhost.evaluate_export(export, rows, threads, folder)
    out = y.view(Results)
    out.logs = logs
    return out


def _toml_string(text):
    """A TOML basic string: JSON's escapes, but characters outside the
    Basic Multilingual Plane as they are (JSON's surrogate pairs are no
    TOML), and DEL escaped, which TOML does not allow as it is."""
    return json.dumps(text, ensure_ascii=False).replace("\x7f", "\\u007F")


def _toml_key(key):
    """A key as it stands bare where it can, quoted otherwise."""
    key = str(key)
    return key if key and re.fullmatch(r"[A-Za-z0-9_-]+", key) else _toml_string(key)


def _toml_value(v):
    if isinstance(v, bool):
        return "true" if v else "false"
    if isinstance(v, (int, float, np.integer, np.floating)):
        return repr(float(v)) if isinstance(v, (float, np.floating)) else str(int(v))
    if isinstance(v, str):
        return _toml_string(v)
    if isinstance(v, dict):
        return "{ " + ", ".join(f"{_toml_key(k)} = {_toml_value(x)}" for k, x in v.items()) + " }"
    if isinstance(v, (list, tuple)):
        return "[" + ", ".join(_toml_value(x) for x in v) + "]"
    raise InputError(f"a study dict holds {type(v).__name__} {v!r}, which a study file cannot")


def _toml_of(d):
    """A study dict as the study file would say it: plain keys first, then
    tables ([inputs], [model], [member]), then arrays of tables
    ([[correlation]], [[evidence]])."""
    lines, tables, arrays = [], [], []
    for k, v in d.items():
        if isinstance(v, dict) and k != "time":
            tables.append((k, v))
        elif isinstance(v, list) and v and all(isinstance(x, dict) for x in v):
            arrays.append((k, v))
        else:
            lines.append(f"{_toml_key(k)} = {_toml_value(v)}")
    for k, v in tables:
        lines.append(f"[{_toml_key(k)}]")
        lines += [f"{_toml_key(key)} = {_toml_value(x)}" for key, x in v.items()]
    for k, v in arrays:
        for item in v:
            lines.append(f"[[{_toml_key(k)}]]")
            lines += [f"{_toml_key(key)} = {_toml_value(x)}" for key, x in item.items()]
    return "\n".join(lines) + "\n"


class Study:
    """A probabilistic study: from a study file's path, a TOML string, or a
    dict with the study file's keys. It is checked at once: a bad study
    raises durhost.InputError with its file (or `name`), line and what was
    expected. Relative paths in a string or dict resolve from the current
    directory, as from a file named `name` there."""

    def __init__(self, source, name="study.toml"):
        if isinstance(source, dict):
            source = _toml_of(source)
        is_path = isinstance(source, os.PathLike) or (
            isinstance(source, str) and "\n" not in source and (os.path.exists(source) or "=" not in source))
        if is_path:
            self._source, self._is_text, self.name = os.fspath(source), False, os.fspath(source)
        else:
            self._source, self._is_text, self.name = source, True, name
        _durhost.check_study(self._source, self._is_text, self.name)

    def run(self, threads=None, keep_samples=False):
        """Runs the study as `durhost study` does, and returns its Result,
        held in memory: no results folder is written until
        Result.write() is asked. threads: how many threads (default: every
        core); keep_samples: the samples as arrays in Result.samples, and
        samples.csv in what Result.write() writes. Ctrl-C raises
        KeyboardInterrupt and leaves nothing behind."""
        threads, keep_samples = _threads(threads), bool(keep_samples)
        work = tempfile.mkdtemp(prefix="durhost-study-")
        try:
            identity = self._identity(work)
            logs = os.path.join(work, "logs")
            os.mkdir(logs)
            held = _durhost.compute_study(self._source, self._is_text, self.name, logs, identity, threads,
                                          keep_samples)
        except BaseException:
            shutil.rmtree(work, ignore_errors=True)
            raise
        return Result(work, held=held)

    def _identity(self, work):
        """The file the results quote: the study file, or the text written
        into `work`."""
        if not self._is_text:
            return self._source
        identity = os.path.join(work, os.path.basename(self.name) or "study.toml")
        with open(identity, "w", encoding="utf-8") as f:
            f.write(self._source)
        return identity

    def _into_result(self, run):
        """Runs into a results folder of its own under the temporary
        directory, kept while the Result lives."""
        work = tempfile.mkdtemp(prefix="durhost-study-")
        try:
            identity = self._identity(work)
            folder = os.path.join(work, "results")
            samples = run((self._source, self._is_text, self.name, folder, identity))
        except BaseException:
            shutil.rmtree(work, ignore_errors=True)
            raise
        return Result(work, folder, samples)


def _threads(threads):
    if threads is None:
        return 0
    if int(threads) < 1:
        raise InputError(f"threads must be at least 1 (got {threads})")
    return int(threads)


def design(study, solve, beta, at=None, method=None, range=None, threads=None, keep_samples=False):
    """The value of one input (`solve`: a symbol, or "symbol.parameter" of a
    random input, such as "cover.mean") at which the study's reliability
    index meets the target `beta` at `at` years (default: the end of the
    study's time grid; none for a limit state), as `durhost design` finds
    it, with the study's results at that value.

    study: a durhost.Study, or what Study() takes. method: "sampling" or
    "form" (default: sampling where the study samples, else FORM).
    range: (low, high) to search within.

    Returns a Result whose `design` holds what design.json holds: the
    value, its band (sampling), beta there, trials and calls."""
    if not isinstance(study, Study):
        study = Study(study)
    beta = float(beta)
    if not np.isfinite(beta):
        raise InputError(f"beta must be a finite number (got {beta})")
    if at is not None:
        at = float(at)
        if not (np.isfinite(at) and at >= 0.0):
            raise InputError(f"at must be a time in years, at least 0 (got {at})")
    if method not in (None, "sampling", "form"):
        raise InputError(f'method must be "sampling" or "form" (got {method!r})')
    if range is not None:
        low, high = (float(v) for v in range)
        if not low < high:
            raise InputError(f"range must be (low, high) with low < high (got {range!r})")
        range = (low, high)
    return study._into_result(lambda where: _durhost.run_design(
        *where, threads=_threads(threads), keep_samples=bool(keep_samples), solve=str(solve), beta=beta, at=at,
        method=method or "", range=range))


class Result:
    """A study's results: `summary` (the dict summary.json holds), `curve`
    (curve.csv's columns, at full precision: a pandas DataFrame where pandas
    is installed, else a dict of arrays), `samples` (with keep_samples:
    each random input's values and the result, as arrays), `form` and
    `updated` (those parts of the summary, or None), `ran` (the analyses
    that ran, in order: each a (name, calls, seconds) tuple), and write(folder),
    which puts the results folder in place whole, as the command does. A
    study's Result is the engine's own, in memory; a design's is read from
    the folder its run wrote, and also has `design`: what design.json holds
    (else None)."""

    def __init__(self, work, folder=None, samples=None, held=None):
        self._work, self.folder, self._held = work, folder, held
        self.design = None
        if held is not None:
            self.summary = json.loads(held.summary())
            self.curve = _frame(held.curve())
            self.samples = held.samples()
            self.ran = [tuple(a) for a in held.ran()]
        else:
            self.ran = None
            with open(os.path.join(folder, "summary.json"), encoding="utf-8") as f:
                self.summary = json.load(f)
            if os.path.exists(os.path.join(folder, "design.json")):
                with open(os.path.join(folder, "design.json"), encoding="utf-8") as f:
                    self.design = json.load(f)
            self.curve = _columns(os.path.join(folder, "curve.csv"))
            self.samples = samples
        self.form = self.summary.get("form")
        self.updated = self.summary.get("updated")

    def write(self, folder):
        """Writes the results folder to `folder`: whole or not at all, and
        never over a folder that is not a durhost run's."""
        if self._held is not None:
            self._held.write(os.fspath(folder))
        else:
            _durhost.copy_results(self.folder, os.fspath(folder))

    def __del__(self):
        shutil.rmtree(getattr(self, "_work", ""), ignore_errors=True)


def _columns(path, frame=True):
    """A CSV of numbers by column: a DataFrame if pandas is there and
    `frame`, else a dict of float64 arrays; None where there is no file."""
    if not os.path.exists(path):
        return None
    with open(path, newline="") as f:
        rows = list(csv.reader(f))
    if not rows:
        return None
    header, body = rows[0], rows[1:]
    columns = {name: np.array([float(r[j]) if r[j] != "" else np.nan for r in body], dtype=np.float64)
               for j, name in enumerate(header)}
    return _frame(columns, frame)


def _frame(columns, frame=True):
    """Columns of arrays as a DataFrame where pandas is there and `frame`;
    None stays None."""
    if columns is None:
        return None
    if frame:
        try:
            import pandas
            return pandas.DataFrame(columns)
        except ImportError:
            pass
    return columns
