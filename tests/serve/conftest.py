"""A workbench for each test: durhost serve on a free port of 127.0.0.1 in
a fresh workspace, stopped by the process id it started (Ctrl-C), after
which nothing of durhost's may be left in the workspace."""
import http.client
import json
import os
import re
import shutil
import signal
import subprocess
import time
from pathlib import Path

import pytest

DURHOST = os.environ["DURHOST"]
FATAL_MODELS = os.environ.get("DUR_FATAL_MODELS", "")


class Workbench:
    def __init__(self, workspace):
        self.workspace = Path(workspace)
        self.process = subprocess.Popen([DURHOST, "serve", "--port", "0", "--workspace", str(workspace)],
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        lines = []
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            line = self.process.stdout.readline()
            if not line:
                break
            lines.append(line)
            found = re.match(r"http://127\.0\.0\.1:(\d+)/\?token=([0-9a-f]{64})$", line.strip())
            if found:
                self.port = int(found.group(1))
                self.token = found.group(2)
                self.url = line.strip()
                return
        self.process.kill()
        raise AssertionError(f"durhost serve printed no address: {lines} {self.process.stderr.read()}")

    def request(self, method, path, body=None, headers=None, token=True, raw=None):
        """The status and the body (JSON where it is JSON) of one request."""
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=30)
        sent = {"Host": f"127.0.0.1:{self.port}"}
        if token:
            sent["X-Durhost-Token"] = self.token
        if method == "POST":
            sent["Origin"] = f"http://127.0.0.1:{self.port}"
            sent["Content-Type"] = "application/json"
        sent.update(headers or {})
        sent = {k: v for k, v in sent.items() if v is not None}
        data = raw if raw is not None else (json.dumps(body).encode() if body is not None else None)
        connection.putrequest(method, path, skip_host=True, skip_accept_encoding=True)
        for k, v in sent.items():
            connection.putheader(k, v)
        if data is not None:
            connection.putheader("Content-Length", str(len(data)))
        connection.endheaders()
        if data is not None:
            connection.send(data)
        response = connection.getresponse()
        payload = response.read()
        connection.close()
        try:
            return response.status, json.loads(payload)
        except ValueError:
            return response.status, payload

    def post(self, path, body):
        return self.request("POST", path, body)

    def wait_for(self, run_id, states=("done", "failed", "cancelled"), timeout=120):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            _, runs = self.request("GET", "/api/runs")
            run = next(r for r in runs if r["id"] == run_id)
            if run["state"] in states:
                return run
            time.sleep(0.05)
        raise AssertionError(f"run {run_id} did not reach {states}")

    def wait_until_counting(self, run_id, timeout=60):
        """Until the run is in a phase whose steps it counts: well inside it."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            run = next(r for r in self.request("GET", "/api/runs")[1] if r["id"] == run_id)
            if run["state"] == "running" and run["total"] > 0:
                return run
            time.sleep(0.02)
        raise AssertionError(f"run {run_id} never counted its steps")

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGINT)
            try:
                self.process.wait(timeout=30)
            except subprocess.TimeoutExpired:
                self.process.kill()
                raise AssertionError("durhost serve did not stop on Ctrl-C")
        self.process.stdout.close()
        self.process.stderr.close()


def staging_folders(workspace):
    return [p for p in Path(workspace).rglob(".durhost-*") if p.name != ".durhost-results"]


@pytest.fixture
def workbench(tmp_path):
    workspace = tmp_path / "workspace"
    workspace.mkdir()
    bench = Workbench(workspace)
    yield bench
    bench.stop()
    assert staging_folders(workspace) == []


@pytest.fixture
def fatal_models():
    if not FATAL_MODELS:
        pytest.skip("DUR_FATAL_MODELS is not set")
    return FATAL_MODELS


SMALL_STUDY = """export = "Mirkast_ti"
samples = {samples}
seed = 1
time = {{ start = 0, end = 100, step = 1 }}

[inputs]
cover = {{ dist = "normal", mean = 50, sd = 8 }}
cs = {{ dist = "lognormal", mean = 3.0, sd = 0.9 }}
"""


def small_study(samples=2000):
    return SMALL_STUDY.format(samples=samples)


def copy_into(path, source):
    shutil.copy(source, path)
