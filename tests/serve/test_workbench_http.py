"""The workbench over HTTP, as a hostile page or a careless user would meet
it: who may ask, which files it touches, what it does with bodies it cannot
read, runs side by side, a cancel, an own model that crashes, and Ctrl-C.
Nothing of the workspace may be lost or half-written."""
import hashlib
import http.client
import json
import os
import shutil
import signal
import socket
import subprocess
import time
from pathlib import Path

import pytest

from conftest import DURHOST, Workbench, small_study, staging_folders


def test_every_request_carries_the_token(workbench):
    cases = [
        ("no token", {}, False, 403),
        ("a wrong token", {"X-Durhost-Token": "0" * 64}, False, 403),
        ("a token one digit short", {"X-Durhost-Token": workbench.token[:-1]}, False, 403),
        ("the token as a header", {}, True, 200),
        # No cookie carries it: a browser sends 127.0.0.1's cookies to every port.
        ("the token as a cookie", {"Cookie": f"durhost_token={workbench.token}"}, False, 403),
    ]
    for what, headers, token, status in cases:
        got, _ = workbench.request("GET", "/api/files", headers=headers, token=token)
        assert got == status, what
    got, _ = workbench.request("GET", f"/api/files?token={workbench.token}", token=False)
    assert got == 200
    # The page itself, as the printed address opens it, and no cookie.
    connection = http.client.HTTPConnection("127.0.0.1", workbench.port, timeout=30)
    connection.request("GET", f"/?token={workbench.token}", headers={"Host": f"127.0.0.1:{workbench.port}"})
    response = connection.getresponse()
    assert response.status == 200 and b"durhost workbench" in response.read()
    assert response.getheader("Set-Cookie") is None
    connection.close()
    got, page = workbench.request("GET", "/", token=False)
    assert got == 403 and b"durhost workbench" not in json.dumps(page).encode()
    # Its script and style are no secret; the API and the files are.
    assert workbench.request("GET", "/page/app.js", token=False)[0] == 200
    assert workbench.request("GET", "/api/runs", token=False)[0] == 403


def test_a_ticket_reads_one_results_folder_for_a_while(workbench):
    run_id = workbench.post("/api/run", {"name": "a.toml", "text": small_study()})[1]["id"]
    assert workbench.wait_for(run_id)["state"] == "done"
    (workbench.workspace / "secret.toml").write_text("the secret\n")
    got, answer = workbench.post("/api/ticket", {"folder": "a-results"})
    assert got == 200 and len(answer["ticket"]) == 64, answer
    ticket = answer["ticket"]
    cases = [
        (f"/t/{ticket}/a-results/report.html", 200),
        (f"/t/{ticket}/a-results/summary.json", 200),
        (f"/t/{ticket}/a.toml", 403),
        (f"/t/{ticket}/secret.toml", 403),
        (f"/t/{ticket}/a-results/../secret.toml", 403),
        (f"/t/{ticket}/a-results/%2e%2e/secret.toml", 403),
        (f"/t/{ticket}/a-results", 403),
        (f"/t/{'0' * 64}/a-results/summary.json", 403),
        (f"/t/{ticket[:-1]}/a-results/summary.json", 403),
    ]
    for path, status in cases:
        got, body = workbench.request("GET", path, token=False)
        assert got == status, path
        assert b"the secret" not in (body if isinstance(body, bytes) else json.dumps(body).encode()), path
    for folder in ["../", "missing", "a.toml", "/tmp"]:
        got, _ = workbench.post("/api/ticket", {"folder": folder})
        assert got == 400, folder
    # A folder that is no results folder is a message, not a failure.
    (workbench.workspace / "plain").mkdir()
    got, answer = workbench.request("GET", "/api/results?folder=plain")
    assert got == 400 and "not a results folder" in answer["error"], answer


def test_only_this_machine_by_name_and_port(workbench):
    port = workbench.port
    for host, status in [(f"127.0.0.1:{port}", 200), (f"localhost:{port}", 200), (f"evil.example:{port}", 403),
                         (f"127.0.0.1:{port + 1}", 403), ("127.0.0.1", 403), (f"localhost.evil.example:{port}", 403)]:
        got, _ = workbench.request("GET", "/api/files", headers={"Host": host})
        assert got == status, host


def test_a_change_comes_from_the_page_itself(workbench):
    body = {"name": "a.toml", "text": small_study()}
    for origin, status in [(None, 403), ("http://evil.example", 403), ("null", 403),
                           (f"https://127.0.0.1:{workbench.port}", 403),
                           (f"http://localhost:{workbench.port}", 200)]:
        got, _ = workbench.request("POST", "/api/save", body, headers={"Origin": origin})
        assert got == status, origin
        if status == 403:
            assert not (workbench.workspace / "a.toml").exists(), origin
    got, _ = workbench.request("PUT", "/api/save", body)
    assert got in (403, 404, 405)


def test_names_that_leave_the_workspace_are_refused(workbench, tmp_path):
    secret = tmp_path / "secret.toml"
    secret.write_text("the secret\n")
    (workbench.workspace / "sub").mkdir()
    os.symlink(tmp_path, workbench.workspace / "out")
    paths = ["/files/../secret.toml", "/files/%2e%2e/secret.toml", "/files/%2E%2E%2Fsecret.toml",
             "/files/..%2fsecret.toml", "/files/sub/..%2F..%2Fsecret.toml", "/files/%2Fetc%2Fpasswd",
             "/files//etc/passwd", "/files/out/secret.toml", "/files/sub%00/../../secret.toml"]
    for path in paths:
        got, answer = workbench.request("GET", path)
        assert got != 200, path
        assert b"the secret" not in json.dumps(answer).encode() if isinstance(answer, dict) else b"the secret" not in answer
    for name in ["../x.toml", "/tmp/x.toml", "out/x.toml", "sub/../../x.toml"]:
        got, answer = workbench.post("/api/save", {"name": name, "text": small_study()})
        assert got == 400, name
        assert "workspace" in answer["error"], answer
        got, answer = workbench.post("/api/open", {"name": name})
        assert got == 400, name
    assert not (tmp_path / "x.toml").exists()
    assert secret.read_text() == "the secret\n"
    # A study may read its evidence only from the workspace.
    got, answer = workbench.post("/api/check", {"name": "a.toml", "text": small_study().replace(
        'cover = { dist = "normal", mean = 50, sd = 8 }',
        'cover = { fit = "../secret.toml", column = "cover", dist = "normal" }')})
    assert got == 200 and not answer["ok"] and "outside the workspace" in answer["message"], answer


def test_bodies_too_large_or_not_json(workbench):
    cases = [
        ("over a MiB", b'{"name": "a.toml", "text": "' + b"x" * (2 << 20) + b'"}', 413),
        ("not JSON", b"{name: a.toml", 400),
        ("JSON, not an object", b'["a.toml"]', 400),
        ("no text", b'{"name": "a.toml"}', 400),
        ("a number for a name", b'{"name": 3, "text": ""}', 400),
        ("an id that is not a number", b'{"id": "1; rm -rf /"}', 400),
        ("an id that wraps to run 1", b'{"id": 4294967297}', 400),
        ("an id beyond any integer", b'{"id": 18446744073709551617}', 400),
        ("an id below zero", b'{"id": -4294967295}', 400),
        ("an id with a fraction", b'{"id": 1.5}', 400),
    ]
    for what, raw, status in cases:
        path = "/api/cancel" if "id" in what else "/api/save"
        got, answer = workbench.request("POST", path, raw=raw)
        assert got == status, what
        assert isinstance(answer, dict) and "error" in answer, what
    # A study the reader refuses is not saved, and the reader says why, at its line.
    got, answer = workbench.post("/api/save", {"name": "a.toml", "text": small_study().replace("sd = 8", "sd = -8")})
    assert got == 400 and answer["error"].startswith("a.toml:7:"), answer
    assert not (workbench.workspace / "a.toml").exists()
    # And the server still answers.
    assert workbench.request("GET", "/api/files")[0] == 200


def test_a_cancel_names_its_run_exactly(workbench):
    first = workbench.post("/api/run", {"name": "a.toml", "text": small_study(200000)})[1]["id"]
    assert first == 1
    got, _ = workbench.request("POST", "/api/cancel", raw=b'{"id": 4294967297}')
    assert got == 400
    assert workbench.wait_for(first)["state"] == "done"


def test_bodies_without_a_length_and_keys_too_deep(workbench):
    # A body in chunks is refused before it is read: nothing bounds it.
    sock = socket.create_connection(("127.0.0.1", workbench.port), timeout=30)
    head = (f"POST /api/save HTTP/1.1\r\nHost: 127.0.0.1:{workbench.port}\r\n"
            f"X-Durhost-Token: {workbench.token}\r\nOrigin: http://127.0.0.1:{workbench.port}\r\n"
            "Content-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n")
    sock.sendall(head.encode())
    chunk = b'{"name": "big.toml", "text": "' + b"x" * (1 << 20)
    try:
        for _ in range(8):
            sock.sendall(b"%x\r\n%s\r\n" % (len(chunk), chunk))
            chunk = b"x" * (1 << 20)
    except (BrokenPipeError, ConnectionResetError):
        pass  # refused before the rest was read
    answer = sock.recv(4096)
    sock.close()
    assert answer.startswith(b"HTTP/1.1 411"), answer[:100]
    assert not (workbench.workspace / "big.toml").exists()
    # Tables nested 10⁵ deep: the reader's message, and the server lives.
    deep = small_study() + "a" + ".a" * 100000 + " = 1\n"
    got, answer = workbench.post("/api/check", {"name": "a.toml", "text": deep})
    assert got == 200 and not answer["ok"] and "dotted key of more than 32 parts" in answer["message"], answer
    for path in ["/api/save", "/api/form", "/api/run"]:
        got, answer = workbench.post(path, {"name": "a.toml", "text": deep})
        assert got == 400 and "dotted key" in answer["error"], (path, answer)
    assert workbench.request("GET", "/api/files")[0] == 200


def test_names_that_read_as_options_are_refused(workbench):
    (workbench.workspace / "a.toml").write_text(small_study())
    (workbench.workspace / "--plugins=x").mkdir()
    cases = [
        ("/api/run", {"name": "-deck.toml", "text": small_study()}),
        ("/api/run", {"name": "--threads=1.toml", "text": small_study()}),
        ("/api/design", {"name": "--plugins=x.toml", "text": small_study(), "solve": "cover.mean", "beta": "1.3"}),
        ("/api/alternatives", {"studies": ["--plugins=x", "a.toml"], "output": "alt"}),
        ("/api/alternatives", {"studies": ["a.toml", "a.toml"], "output": "--plugins=x"}),
    ]
    for path, body in cases:
        got, answer = workbench.post(path, body)
        assert got == 400 and "begins with '-'" in answer["error"], (path, answer)
    assert workbench.request("GET", "/api/runs")[1] == []
    assert not (workbench.workspace / "-deck.toml").exists()


def test_alternatives_read_the_workspace_only(workbench, tmp_path):
    secret = tmp_path / "secret.csv"
    secret.write_text("cover\n41\n42\n43\n44\n45\n46\n")
    (workbench.workspace / "survey.csv").write_text("cover\n50\n52\n48\n51\n49\n53\n")
    fitted = small_study().replace('cover = {{ dist = "normal", mean = 50, sd = 8 }}'.format(),
                                   'cover = { fit = "survey.csv", column = "cover", dist = "normal" }')
    outside = fitted.replace('"survey.csv"', '"../secret.csv"')
    for name, text in [("a.toml", fitted), ("b.toml", fitted), ("out.toml", outside)]:
        (workbench.workspace / name).write_text(text)
    got, answer = workbench.post("/api/alternatives", {"studies": ["a.toml", "out.toml"], "output": "alt"})
    assert got == 400 and "outside the workspace" in answer["error"], answer
    # Checked when asked for, and confined when run: a survey that becomes
    # a link out of the workspace while the run waits is not read.
    long = workbench.post("/api/run", {"name": "long.toml", "text": small_study(400000)})[1]["id"]
    got, answer = workbench.post("/api/alternatives", {"studies": ["a.toml", "b.toml"], "output": "alt"})
    assert got == 200, answer
    (workbench.workspace / "survey.csv").unlink()
    os.symlink(secret, workbench.workspace / "survey.csv")
    assert workbench.wait_for(long)["state"] == "done"
    run = workbench.wait_for(answer["id"])
    assert run["state"] == "failed" and "outside the workspace" in run["message"], run
    assert not (workbench.workspace / "alt").exists()


def test_a_queued_run_runs_what_was_sent(workbench):
    long = workbench.post("/api/run", {"name": "long.toml", "text": small_study(400000)})[1]["id"]
    queued = workbench.post("/api/run", {"name": "a.toml", "text": small_study(3000)})[1]["id"]
    got, _ = workbench.post("/api/save", {"name": "a.toml", "text": small_study(5000), "replace": True})
    assert got == 200
    assert workbench.wait_for(long)["state"] == "done"
    assert workbench.wait_for(queued)["state"] == "done"
    summary = json.loads((workbench.workspace / "a-results" / "summary.json").read_text())
    assert summary["study"]["samples"] == 3000
    # Its identity is of the text it ran, under the study's own name.
    assert summary["run"]["study_sha256"] == hashlib.sha256(small_study(3000).encode()).hexdigest()
    assert summary["run"]["study_file"] == "a.toml"
    assert (workbench.workspace / "a.toml").read_text() == small_study(5000)


def test_nothing_is_saved_into_a_results_folder(workbench):
    run_id = workbench.post("/api/run", {"name": "a.toml", "text": small_study()})[1]["id"]
    assert workbench.wait_for(run_id)["state"] == "done"
    got, answer = workbench.post("/api/save", {"name": "a-results/b.toml", "text": small_study()})
    assert got == 400 and "is a results folder" in answer["error"], answer
    assert not (workbench.workspace / "a-results" / "b.toml").exists()


def test_a_second_workbench_on_the_same_port_fails(workbench):
    second = subprocess.run([DURHOST, "serve", "--port", str(workbench.port), "--workspace",
                             str(workbench.workspace)], capture_output=True, text=True, timeout=30)
    assert second.returncode == 1, second
    assert f"port {workbench.port} of 127.0.0.1 is taken" in second.stderr
    assert "token" not in second.stdout
    assert workbench.request("GET", "/api/files")[0] == 200


def test_a_file_is_replaced_only_when_asked(workbench):
    (workbench.workspace / "a.toml").write_text("# mine\n" + small_study())
    got, answer = workbench.post("/api/save", {"name": "a.toml", "text": small_study(3000)})
    assert got == 400 and "already exists" in answer["error"]
    assert (workbench.workspace / "a.toml").read_text() == "# mine\n" + small_study()
    got, _ = workbench.post("/api/save", {"name": "a.toml", "text": small_study(3000), "replace": True})
    assert got == 200
    assert (workbench.workspace / "a.toml").read_text() == small_study(3000)


def test_two_runs_at_once_run_one_after_the_other(workbench):
    first = workbench.post("/api/run", {"name": "a.toml", "text": small_study(200000)})[1]["id"]
    second = workbench.post("/api/run", {"name": "b.toml", "text": small_study(3000)})[1]["id"]
    _, runs = workbench.request("GET", "/api/runs")
    assert sum(r["state"] == "running" for r in runs) <= 1
    a = workbench.wait_for(first)
    b = workbench.wait_for(second)
    assert a["state"] == "done" and b["state"] == "done", (a, b)
    for folder in ["a-results", "b-results"]:
        got, results = workbench.request("GET", f"/api/results?folder={folder}")
        assert got == 200
        assert results["summary"]["study"]["samples"] in (200000, 3000)
        assert "report.html" in results["files"]
    # What the page shows is what durhost wrote.
    summary = json.loads((workbench.workspace / "b-results" / "summary.json").read_text())
    assert workbench.request("GET", "/api/results?folder=b-results")[1]["summary"] == summary


def test_a_cancelled_run_puts_nothing_in_place(workbench):
    # The survey assessment takes seconds: long enough to be cancelled.
    got, example = workbench.post("/api/example", {"name": "deck_survey_assessment.toml"})
    assert got == 200
    before = sorted(p.name for p in workbench.workspace.iterdir())
    run_id = workbench.post("/api/run", {"name": "deck_survey_assessment.toml", "text": example["text"]})[1]["id"]
    workbench.wait_until_counting(run_id)
    got, answer = workbench.post("/api/cancel", {"id": run_id})
    assert got == 200 and answer["cancelled"]
    run = workbench.wait_for(run_id)
    assert run["state"] == "cancelled", run
    assert not (workbench.workspace / "deck_survey_assessment-results").exists()
    assert staging_folders(workbench.workspace) == []
    assert sorted(p.name for p in workbench.workspace.iterdir()) == sorted(before + ["deck_survey_assessment.toml"])
    # The queue goes on.
    again = workbench.post("/api/run", {"name": "a.toml", "text": small_study()})[1]["id"]
    assert workbench.wait_for(again)["state"] == "done"


def test_a_crashing_own_model_is_named_and_costs_the_server_nothing(workbench, fatal_models):
    shutil.copy(fatal_models, workbench.workspace / "fatal_models.so")
    table = ('[model]\nlibrary = "fatal_models.so"\nexport = "crashes_beyond"\ninputs = ["x"]\n'
             'result = "limit_state"\n')
    safe = "samples = 4000\nseed = 3\n" + table + '[inputs]\nx = { dist = "normal", mean = -20, sd = 1 }\n'
    deadly = safe.replace("mean = -20", "mean = 0")
    run_id = workbench.post("/api/run", {"name": "m.toml", "text": safe})[1]["id"]
    assert workbench.wait_for(run_id)["state"] == "done"
    earlier = (workbench.workspace / "m-results" / "summary.json").read_text()
    run_id = workbench.post("/api/run", {"name": "m.toml", "text": deadly, "replace": True})[1]["id"]
    run = workbench.wait_for(run_id)
    assert run["state"] == "failed", run
    assert "crashes_beyond" in run["message"] and "signal 11" in run["message"], run
    assert str(workbench.workspace) not in run["message"]
    assert (workbench.workspace / "m-results" / "summary.json").read_text() == earlier
    assert workbench.request("GET", "/api/files")[0] == 200


def test_ctrl_c_mid_run_leaves_the_workspace_as_it_was(tmp_path):
    workspace = tmp_path / "ws"
    workspace.mkdir()
    bench = Workbench(workspace)
    try:
        _, example = bench.post("/api/example", {"name": "deck_survey_assessment.toml"})
        run_id = bench.post("/api/run", {"name": "deck_survey_assessment.toml", "text": example["text"]})[1]["id"]
        bench.wait_until_counting(run_id)
        before = sorted(p.name for p in workspace.iterdir() if not p.name.startswith(".durhost-"))
        bench.process.send_signal(signal.SIGINT)
        assert bench.process.wait(timeout=30) == 130
    finally:
        bench.stop()
    assert staging_folders(workspace) == []
    assert not (workspace / "deck_survey_assessment-results").exists()
    assert sorted(p.name for p in workspace.iterdir()) == before
