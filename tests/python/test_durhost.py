"""The Python module against the command line, bit for bit: evaluate
against `durhost batch`, Study.run against `durhost study`; the input
forms; errors as exceptions; the GIL released; Ctrl-C."""
import json
import os
import select
import signal
import subprocess
import sys
import textwrap
import threading
import time
from pathlib import Path

import numpy as np
import pytest

import durhost

DURHOST = os.environ["DURHOST"]
EXAMPLES = Path(os.environ["DUR_EXAMPLES"])
OWN_MODEL = os.environ.get("DUR_OWN_MODEL", "")


def bits(a):
    return np.asarray(a, dtype=np.float64).view(np.uint64)


def layout(name):
    return next(e for e in durhost.exports() if e["name"] == name)


def random_rows(name, n, seed, inadmissible=0):
    """n full input vectors around the reference values; the first
    `inadmissible` with every input negative."""
    rng = np.random.default_rng(seed)
    ref = np.array([row["reference"] for row in layout(name)["inputs"]])
    x = ref * rng.uniform(0.7, 1.3, size=(n, ref.size))
    x[:inadmissible, :] = -1.0
    return x


def test_exports_are_the_command_lines():
    listed = subprocess.run([DURHOST, "list"], capture_output=True, text=True, check=True).stdout
    names = [e["name"] for e in durhost.exports()]
    assert names and all(name in listed for name in names)
    ti = layout("Mirkast_ti")
    assert ti["result"] == "time" and ti["inputs"][0]["symbol"] == "cover"


@pytest.mark.parametrize("name", [e["name"] for e in durhost.exports()])
def test_evaluate_is_durhost_batch_bit_for_bit(tmp_path, name):
    x = random_rows(name, 3000, seed=len(name), inadmissible=5)
    symbols = [row["symbol"] for row in layout(name)["inputs"]]
    csv = tmp_path / "rows.csv"
    with open(csv, "w") as f:
        f.write(",".join(symbols) + "\n")
        for row in x:
            f.write(",".join(f"{v:.17g}" for v in row) + "\n")
    out = subprocess.run([DURHOST, "batch", name, str(csv), "--threads", "2"], capture_output=True, text=True,
                         check=True, cwd=tmp_path).stdout.splitlines()
    expected = np.array([float(line.rsplit(",", 1)[1]) for line in out[1:]])
    before = sorted(Path.cwd().iterdir())
    y = durhost.evaluate(name, x, threads=2)
    assert np.array_equal(bits(y), bits(expected))
    # The inadmissible rows' log lines come back, those the command wrote
    # (in its order: the rows are split over threads alike); nothing lands
    # in the working directory.
    logs = [p for p in tmp_path.iterdir() if p not in (csv,)]
    assert len(logs) == 1
    assert y.logs and sorted(y.logs) == sorted(logs[0].read_text().splitlines())
    assert sorted(Path.cwd().iterdir()) == before


def test_the_three_input_forms_and_any_thread_count_give_the_same_bits():
    pandas = pytest.importorskip("pandas")
    name = "Mirkast_ti"
    rng = np.random.default_rng(3)
    cover = rng.uniform(30, 70, 5000)
    cs = rng.uniform(1, 5, 5000)
    rows = np.tile([row["reference"] for row in layout(name)["inputs"]], (5000, 1))
    rows[:, 0], rows[:, 2] = cover, cs
    assert layout(name)["inputs"][2]["symbol"] == "cs"
    by_array = durhost.evaluate(name, rows, threads=1)
    by_dict = durhost.evaluate(name, {"cover": cover, "cs": cs}, threads=2)
    by_frame = durhost.evaluate(name, pandas.DataFrame({"cs": cs, "cover": cover}), threads=3)
    assert np.array_equal(bits(by_array), bits(by_dict))
    assert np.array_equal(bits(by_array), bits(by_frame))
    # A single number in a dict stands for every row; no rows, no calls.
    rows[:, 2] = 2.5
    assert np.array_equal(bits(durhost.evaluate(name, {"cover": cover, "cs": 2.5})), bits(durhost.evaluate(name, rows)))
    assert durhost.evaluate(name, np.empty((0, rows.shape[1]))).shape == (0,)


def test_log_dir_keeps_the_log_as_the_command_line_does(tmp_path):
    x = random_rows("dorvela_xc", 10, seed=1, inadmissible=3)
    captured = durhost.evaluate("dorvela_xc", x).logs
    y = durhost.evaluate("dorvela_xc", x, log_dir=tmp_path)
    assert y.logs == []
    logs = list(tmp_path.iterdir())
    assert len(logs) == 1 and logs[0].read_text().splitlines() == captured and captured


@pytest.mark.skipif(not OWN_MODEL, reason="no own model built")
def test_an_own_model(tmp_path):
    source = (EXAMPLES / "studies" / "own_model" / "axial_bar.toml").read_text()
    model_file = tmp_path / "model.toml"
    model_file.write_text(source.replace('library = "axial_bar.so"', f'library = "{OWN_MODEL}"'))
    model = durhost.Model(str(model_file))
    symbols = [row["symbol"] for row in model.info["inputs"]]
    x = {s: np.linspace(1.0, 2.0, 7) for s in symbols}
    y = durhost.evaluate(model, x)
    assert y.shape == (7,) and np.all(np.isfinite(y))
    with pytest.raises(durhost.InputError, match="no value for"):
        durhost.evaluate(model, {symbols[0]: [1.0]})


@pytest.mark.skipif(not OWN_MODEL, reason="no own model built")
def test_the_memory_rule_is_the_commands(tmp_path):
    # Monte Carlo to a precision on a limit state keeps no samples: its
    # sample count bounds the calls, and the module runs it as the command
    # does rather than asking memory for 4294967295 samples.
    source = (EXAMPLES / "studies" / "own_model" / "axial_bar.toml").read_text()
    source = source.replace('library = "axial_bar.so"', f'library = "{OWN_MODEL}"').replace(
        "samples = 1000000", "samples = 4294967295").replace(
        'analysis = ["sampling", "form", "sorm", "importance"]', 'analysis = ["sampling"]')
    path = tmp_path / "s.toml"
    path.write_text(source)
    subprocess.run([DURHOST, "study", str(path), "-o", str(tmp_path / "cli"), "--quiet"], check=True)
    cli = json.loads((tmp_path / "cli" / "summary.json").read_text())
    result = durhost.Study(str(path)).run()
    assert result.summary["probability"] == cli["probability"]
    assert result.summary["probability"]["target_cov_reached"]


@pytest.mark.parametrize("call, error, says", [
    (lambda: durhost.evaluate("no_such", np.zeros((1, 3))), durhost.InputError, "unknown export"),
    (lambda: durhost.evaluate("Mirkast_ti", np.zeros((2, 3))), durhost.InputError, "takes 16 inputs a row"),
    (lambda: durhost.evaluate("Mirkast_ti", {"nope": [1.0]}), durhost.InputError, "has no input 'nope'"),
    (lambda: durhost.evaluate("Mirkast_ti", {"cover": [1.0, 2.0], "cs": [1.0]}), durhost.InputError,
     "different lengths"),
    (lambda: durhost.evaluate("Mirkast_ti", [["a"] * 16]), durhost.InputError, "X must hold numbers"),
    (lambda: durhost.evaluate("Mirkast_ti", {"cover": ["thick"]}), durhost.InputError, "cover must hold numbers"),
    (lambda: durhost.evaluate("Mirkast_ti", {"cover": np.ones((2, 2))}), durhost.InputError, "1-D array"),
    (lambda: durhost.evaluate("Mirkast_ti", np.ones((2, 2, 16))), durhost.InputError, "2-D array"),
    (lambda: durhost.Study("samples = 0\nexport = \"Mirkast_ti\"\n", name="s.toml"), durhost.InputError,
     "s.toml:1: samples must be"),
    (lambda: durhost.Study("missing.toml"), durhost.InputError, "missing.toml"),
    (lambda: durhost.Model("missing-model.toml"), durhost.InputError, "missing-model.toml"),
])
def test_errors_are_exceptions(call, error, says):
    with pytest.raises(error, match=says):
        call()
    assert issubclass(durhost.InputError, ValueError) and issubclass(durhost.RunError, RuntimeError)


def test_a_missing_plugin_is_a_run_error(tmp_path):
    script = textwrap.dedent(f"""
        import durhost, numpy as np
        durhost._durhost.set_plugin_directory({str(tmp_path)!r})
        try:
            durhost.evaluate("Mirkast_ti", np.zeros((1, 16)))
        except durhost.RunError as e:
            print("RunError", e)
    """)
    out = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, check=True).stdout
    assert out.startswith("RunError") and str(tmp_path) in out


def test_the_gil_is_released_during_an_evaluation():
    x = random_rows("Mirkast_ti", 4_000_000, seed=7)
    ticks = 0
    done = threading.Event()

    def count():
        nonlocal ticks
        while not done.is_set():
            ticks += 1
            time.sleep(0.001)

    counter = threading.Thread(target=count)
    counter.start()
    time.sleep(0.02)
    before = ticks
    durhost.evaluate("Mirkast_ti", x, threads=1)
    during = ticks - before
    done.set()
    counter.join()
    # Held, the lock would let the other thread tick at most once while
    # the calls ran (some 0.1 s); released, it ticks every millisecond or so.
    assert during >= 10, during


def test_study_run_is_durhost_study_bit_for_bit(tmp_path):
    study = (EXAMPLES / "studies" / "marine_spray_chloride.toml").read_text().replace(
        "samples = 100000", "samples = 5000")
    path = tmp_path / "s.toml"
    path.write_text(study)
    subprocess.run([DURHOST, "study", str(path), "-o", str(tmp_path / "cli"), "--threads", "2", "--quiet",
                    "--keep-samples"], check=True)
    cli = json.loads((tmp_path / "cli" / "summary.json").read_text())
    for source in (str(path), study):
        result = durhost.Study(source).run(threads=2, keep_samples=True)
        for key in ("curve", "result", "sensitivity", "first_time_below_target", "sampled_inputs"):
            assert result.summary[key] == cli[key], key
        # The curve in memory is the engine's, at the full precision that
        # summary.json keeps; curve.csv gives it to ten digits.
        curve = (tmp_path / "cli" / "curve.csv").read_text().splitlines()
        assert list(result.curve.columns) == curve[0].split(",")
        assert np.array_equal(bits(result.curve["Pf"]), bits([point["Pf"] for point in cli["curve"]]))
        assert [f"{pf:.10g}" for pf in result.curve["Pf"]] == [r.split(",")[1] for r in curve[1:]]
        kept = (tmp_path / "cli" / "samples.csv").read_text().splitlines()
        assert np.array_equal(bits(result.samples["result"]), bits([float(r.rsplit(",", 1)[1]) for r in kept[1:]]))
        assert np.array_equal(bits(result.samples["cover"]), bits([float(r.split(",")[0]) for r in kept[1:]]))
        # What ran, with its calls: every call the command counted.
        assert [name for name, _, _ in result.ran] == ["sampling"]
        assert sum(calls for _, calls, _ in result.ran) == cli["calls"]["evaluations"]
    # A dict with the file's keys is the same study.
    as_dict = {"export": "Mirkast_ti", "samples": 5000, "method": "lhs", "seed": 1, "target_beta": 1.3,
               "time": {"start": 0, "end": 100, "step": 1},
               "inputs": {"cover": {"dist": "normal", "mean": 50, "sd": 8},
                          "cs": {"dist": "lognormal", "mean": 3.0, "sd": 0.9}, "csat": 10,
                          "cth": {"dist": "truncated_normal", "mean": 0.6, "sd": 0.15, "min": 0.2, "max": 1.2},
                          "D0": 2.03e-9, "w": {"dist": "normal", "mean": 165, "sd": 6},
                          "c": {"dist": "normal", "mean": 360, "sd": 12}, "a1": 600, "a2": 650, "a3": 650,
                          "sc": 3150, "s1": 2600, "s2": 2650, "s3": 2700},
               "correlation": [{"inputs": ["w", "c"], "rank": 0.6}]}
    assert durhost.Study(as_dict).run(threads=2).summary["curve"] == cli["curve"]
    # write(): the same folder as the command's, put in place whole.
    result.write(tmp_path / "written")
    assert json.loads((tmp_path / "written" / "summary.json").read_text())["curve"] == cli["curve"]
    (tmp_path / "not-ours").mkdir()
    (tmp_path / "not-ours" / "thesis.tex").write_text("mine")
    with pytest.raises(durhost.InputError):
        result.write(tmp_path / "not-ours")
    assert (tmp_path / "not-ours" / "thesis.tex").read_text() == "mine"


@pytest.mark.parametrize("call", [
    'durhost.Study("s.toml").run(threads=1)',
    # A design's search by sampling: every trial stops with it (the
    # trials once ran on, deaf, for the whole search).
    'durhost.design(durhost.Study("s.toml"), solve="cover.mean", beta=1.3, at=50, method="sampling", threads=1)',
])
def test_ctrl_c_raises_keyboard_interrupt_and_leaves_nothing(tmp_path, call):
    # How soon it stops is measured by scripts/bench (bench/python_evaluate.py).
    study = (EXAMPLES / "studies" / "marine_spray_chloride.toml").read_text().replace(
        "samples = 100000", "samples = 10000000")
    (tmp_path / "s.toml").write_text(study)
    script = textwrap.dedent(f"""
        import sys, time, durhost, tempfile, os
        print("ready", flush=True)
        start = time.perf_counter()
        try:
            {call}
        except KeyboardInterrupt:
            print(f"interrupted after {{time.perf_counter() - start:.2f}}", flush=True)
    """)
    child = subprocess.Popen([sys.executable, "-c", script], cwd=tmp_path, stdout=subprocess.PIPE, text=True,
                             env={**os.environ, "TMPDIR": str(tmp_path)})
    assert child.stdout.readline().strip() == "ready"
    time.sleep(1.5)
    child.send_signal(signal.SIGINT)
    # Not a measure of speed (scripts/bench has that): a call deaf to the
    # signal runs on for minutes, past this bound.
    ready, _, _ = select.select([child.stdout], [], [], 30)
    if not ready:
        child.kill()
        child.wait()
        pytest.fail("no KeyboardInterrupt 30 s after Ctrl-C")
    line = child.stdout.readline()
    child.wait(timeout=30)
    assert line.startswith("interrupted"), line
    assert sorted(p.name for p in tmp_path.iterdir()) == ["s.toml"]


def test_design_is_durhost_design_bit_for_bit(tmp_path):
    study = (EXAMPLES / "studies" / "marine_spray_chloride.toml").read_text().replace(
        "samples = 100000", "samples = 5000")
    path = tmp_path / "s.toml"
    path.write_text(study)
    subprocess.run([DURHOST, "design", str(path), "--solve", "cover.mean", "--beta", "1.3", "--at", "50",
                    "--method", "form", "-o", str(tmp_path / "cli"), "--threads", "2", "--quiet"], check=True)
    cli = json.loads((tmp_path / "cli" / "design.json").read_text())
    result = durhost.design(durhost.Study(str(path)), solve="cover.mean", beta=1.3, at=50, method="form", threads=2)
    assert result.design == cli
    summary = json.loads((tmp_path / "cli" / "summary.json").read_text())
    assert result.summary["curve"] == summary["curve"]


@pytest.mark.parametrize("arguments, says", [
    (dict(solve="cover.mean", beta=float("nan")), "beta must be a finite number"),
    (dict(solve="cover.mean", beta=1.3, at=-1), "at must be a time"),
    (dict(solve="cover.mean", beta=1.3, method="guess"), "method must be"),
    (dict(solve="cover.mean", beta=1.3, range=(60, 40)), "low < high"),
    (dict(solve="nothing", beta=1.3), "nothing"),
    (dict(solve="cover.mean", beta=1.3, threads=0), "threads must be at least 1"),
])
def test_design_refuses_what_the_command_refuses(arguments, says):
    study = durhost.Study(str(EXAMPLES / "studies" / "marine_spray_chloride.toml"))
    with pytest.raises(durhost.InputError, match=says):
        durhost.design(study, **arguments)


def test_the_example_notebook_is_the_example_script():
    sys.path.insert(0, str(EXAMPLES / "python"))
    try:
        from make_notebook import notebook_of
    finally:
        sys.path.pop(0)
    script = (EXAMPLES / "python" / "marine_from_python.py").read_text(encoding="utf-8")
    notebook = (EXAMPLES / "python" / "marine_from_python.ipynb").read_text(encoding="utf-8")
    assert notebook == notebook_of(script), "run examples/python/make_notebook.py on the script"


def test_a_write_that_fails_is_a_run_error_and_leaves_nothing(tmp_path):
    # A limit on the size of a file stands in for a full disk: the copy
    # fails part way (EFBIG), as it would with no space left.
    script = textwrap.dedent(f"""
        import resource, signal, durhost
        result = durhost.Study({str(EXAMPLES / "studies" / "marine_spray_chloride.toml")!r}).run(threads=1)
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (2000, resource.RLIM_INFINITY))
        try:
            result.write({str(tmp_path / "out")!r})
        except durhost.RunError as e:
            print("RunError", e)
    """)
    out = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, check=True).stdout
    assert out.startswith("RunError cannot write " + str(tmp_path / "out")), out
    assert ".durhost-" not in out, out
    assert "filesystem error" not in out
    assert list(tmp_path.iterdir()) == []


def test_numbers_are_read_and_written_alike_under_any_locale(tmp_path):
    """A host that set a locale whose decimal point is a comma: the study
    still reads 0.9 as 0.9, and the curve in memory and the files written
    are the bits and bytes of a run in the C locale."""
    locales = tmp_path / "locales"
    locales.mkdir()
    subprocess.run(["localedef", "-i", "de_DE", "-f", "UTF-8", str(locales / "de_DE.UTF-8")], check=True,
                   capture_output=True)
    study = (EXAMPLES / "studies" / "marine_spray_chloride.toml").read_text().replace(
        "samples = 100000", "samples = 2000")
    (tmp_path / "s.toml").write_text(study)
    script = textwrap.dedent("""
        import locale, sys
        import numpy as np
        locale.setlocale(locale.LC_ALL, "de_DE.UTF-8")
        assert locale.localeconv()["decimal_point"] == ","
        import durhost
        result = durhost.Study(sys.argv[1]).run(threads=2)
        np.save(sys.argv[2], np.asarray(result.curve["Pf"], dtype=np.float64))
        result.write(sys.argv[3])
        """)
    env = dict(os.environ, LOCPATH=str(locales))
    subprocess.run([sys.executable, "-c", script, str(tmp_path / "s.toml"), str(tmp_path / "pf.npy"),
                    str(tmp_path / "comma")], check=True, env=env)
    here = durhost.Study(str(tmp_path / "s.toml")).run(threads=2)
    here.write(tmp_path / "point")
    assert np.array_equal(bits(np.load(tmp_path / "pf.npy")), bits(here.curve["Pf"]))
    assert (tmp_path / "comma" / "curve.csv").read_bytes() == (tmp_path / "point" / "curve.csv").read_bytes()
    assert ",0." in (tmp_path / "comma" / "curve.csv").read_text()


def test_a_study_dict_takes_any_text_a_file_could(tmp_path):
    """Names outside the Basic Multilingual Plane (JSON writes them as
    surrogate pairs, which TOML refuses), a DEL, and keys that are not bare
    reach the study as they were given."""
    rng = np.random.default_rng(3)
    survey = tmp_path / "deck 🏗 survey.csv"
    survey.write_text("bay,cover\n" + "".join(f"B{i},{c:.4f}\n" for i, c in enumerate(rng.normal(45, 6, 40))))
    as_dict = {"export": "Mirkast_ti", "samples": 2000, "seed": 1,
               "inputs": {"cover": {"fit": str(survey), "column": "cover", "dist": "normal"}}}
    result = durhost.Study(as_dict, name=str(tmp_path / "s😀.toml")).run(threads=1)
    assert result.summary["study"]["inputs"]["cover"]["fitted"]["file"] == str(survey)
    assert durhost._toml_of({"odd key": "a\x7fb"}) == '"odd key" = "a\\u007Fb"\n'


def test_a_missing_temporary_folder_is_named(tmp_path):
    missing = tmp_path / "gone"
    script = textwrap.dedent("""
        import numpy as np, durhost
        x = np.array([[-1.0] * len(durhost.exports()[0]["inputs"])])
        try:
            durhost.evaluate(durhost.exports()[0]["name"], x)
        except durhost.RunError as e:
            print(e)
    """)
    out = subprocess.run([sys.executable, "-c", script], env={**os.environ, "TMPDIR": str(missing)},
                         capture_output=True, text=True, check=True).stdout
    assert out.startswith(f"the folder for temporary files, {missing}, cannot be used"), out


def test_a_study_past_depassivation_is_the_commands(tmp_path):
    study = (EXAMPLES / "studies" / "marine_deck_cracking.toml").read_text().replace(
        "samples = 100000", "samples = 5000")
    path = tmp_path / "s.toml"
    path.write_text(study)
    subprocess.run([DURHOST, "study", str(path), "-o", str(tmp_path / "cli"), "--threads", "2", "--quiet"],
                   check=True)
    cli = json.loads((tmp_path / "cli" / "summary.json").read_text())
    result = durhost.Study(str(path)).run(threads=2)
    assert result.summary["study"]["result"] == "time to cracking"
    assert result.summary["study"]["propagation"]["limit"] == "cracking"
    for key in ("curve", "result", "form"):
        assert result.summary[key] == cli[key], key
