"""The workbench in headless Chromium, driven as an engineer would drive it:
the marine example built from a new study by typing and clicking, a wrong
value answered by the reader's message at its field, the run, its crossing
and beta at 50 years read off the page and compared with durhost study on
the saved file, a design, a cancel in the middle of a run, two variants
compared. A screenshot of each view is kept in DUR_ARTEFACTS."""
import http.server
import json
import os
import subprocess
import threading
from pathlib import Path

import pytest

webdriver = pytest.importorskip("selenium.webdriver")
from selenium.common.exceptions import NoSuchElementException, StaleElementReferenceException  # noqa: E402
from selenium.webdriver.common.by import By  # noqa: E402
from selenium.webdriver.chrome.service import Service  # noqa: E402
from selenium.webdriver.support.ui import Select, WebDriverWait  # noqa: E402

from conftest import DURHOST, small_study  # noqa: E402

CHROMEDRIVER = "/usr/bin/chromedriver"
ARTEFACTS = Path(os.environ.get("DUR_ARTEFACTS", "workbench-screenshots"))

# The marine spray example, as an engineer types it into the forms.
MARINE = {
    "cover": ("normal", {"mean": "50", "sd": "8"}),
    "cs": ("lognormal", {"mean": "3.0", "sd": "0.9"}),
    "csat": ("value", {"value": "10"}),
    "cth": ("truncated_normal", {"mean": "0.6", "sd": "0.15", "min": "0.2", "max": "1.2"}),
    "D0": ("value", {"value": "2.03e-9"}),
    "w": ("normal", {"mean": "165", "sd": "6"}),
    "c": ("normal", {"mean": "360", "sd": "12"}),
    "a1": ("value", {"value": "600"}),
    "a2": ("value", {"value": "650"}),
    "a3": ("value", {"value": "650"}),
    "sc": ("value", {"value": "3150"}),
    "s1": ("value", {"value": "2600"}),
    "s2": ("value", {"value": "2650"}),
    "s3": ("value", {"value": "2700"}),
}


@pytest.fixture
def browser():
    if not Path(CHROMEDRIVER).exists():
        pytest.skip("chromium-driver is not installed")
    options = webdriver.ChromeOptions()
    # Nothing outside this machine (loopback bypasses the dead proxy): the
    # page must need nothing from the internet.
    for flag in ["--headless", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage", "--window-size=1280,800",
                 "--proxy-server=http://127.0.0.1:9",
                 "--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1"]:
        options.add_argument(flag)
    options.binary_location = "/usr/bin/chromium"
    driver = webdriver.Chrome(service=Service(CHROMEDRIVER), options=options)
    driver.set_window_size(1280, 800)
    yield driver
    driver.quit()


def shot(driver, name):
    ARTEFACTS.mkdir(parents=True, exist_ok=True)
    driver.save_screenshot(str(ARTEFACTS / f"{name}.png"))


def view(driver, name):
    driver.find_element(By.CSS_SELECTOR, f'.view-tab[data-view="{name}"]').click()


def type_into(driver, element_id, value):
    field = driver.find_element(By.ID, element_id)
    field.clear()
    field.send_keys(value)


def settle(driver):
    """Waits for the reader's answer to what was typed last."""
    WebDriverWait(driver, 10).until(lambda d: d.execute_script("return !('checking' in document.body.dataset)"))


def test_marine_deck_from_a_new_study(workbench, browser):
    driver = browser
    wait = WebDriverWait(driver, 60)
    driver.get(workbench.url)
    wait.until(lambda d: d.find_elements(By.CSS_SELECTOR, "#example-list button"))
    shot(driver, "1-start")

    Select(driver.find_element(By.ID, "new-export")).select_by_value("Mirkast_ti")
    driver.find_element(By.ID, "new-study").click()
    wait.until(lambda d: d.find_element(By.ID, "view-study").is_displayed())
    type_into(driver, "f-name", "marine.toml")
    for field, value in [("f-samples", "100000"), ("f-seed", "1"), ("f-target", "1.3"),
                         ("f-start", "0"), ("f-end", "100"), ("f-step", "1")]:
        type_into(driver, field, value)
    Select(driver.find_element(By.ID, "f-method")).select_by_value("lhs")
    for symbol, (kind, values) in MARINE.items():
        Select(driver.find_element(By.ID, f"kind-{symbol}")).select_by_value(kind)
        for param, value in values.items():
            type_into(driver, f"in-{symbol}-{param}", value)
    driver.find_element(By.ID, "add-correlation").click()
    row = driver.find_element(By.CSS_SELECTOR, "#correlations-table tbody tr")
    first, second, kind = row.find_elements(By.TAG_NAME, "select")
    Select(first).select_by_value("w")
    Select(second).select_by_value("c")
    Select(kind).select_by_value("rank")
    row.find_element(By.TAG_NAME, "input").send_keys("0.6")
    settle(driver)
    assert driver.find_element(By.ID, "study-message").text == ""

    # A wrong value: the reader's message at its field, and nothing runs.
    type_into(driver, "in-cover-sd", "-8")
    settle(driver)
    message = driver.find_element(By.ID, "in-cover-sd-message").text
    assert message.startswith("marine.toml:") and "sd" in message, message
    assert driver.find_element(By.ID, "in-cover-sd").get_attribute("aria-invalid") == "true"
    assert not driver.find_element(By.ID, "run-study").is_enabled()
    shot(driver, "2-study-with-a-wrong-value")
    type_into(driver, "in-cover-sd", "8")
    settle(driver)
    assert not driver.find_elements(By.ID, "in-cover-sd-message")
    wait.until(lambda d: d.find_element(By.ID, "run-study").is_enabled())
    density = driver.find_element(By.CSS_SELECTOR, 'tr[data-symbol="cover"] .quantiles').text
    assert "50 % 50" in density, density
    shot(driver, "3-study")

    driver.find_element(By.ID, "run-study").click()
    wait.until(lambda d: d.find_elements(By.ID, "crossing"))
    shot(driver, "4-results")
    crossing = float(driver.find_element(By.ID, "crossing").get_attribute("data-crossing"))
    row = driver.find_element(By.XPATH, '//table//tr[th="50"]')
    beta_50 = float(row.find_elements(By.TAG_NAME, "td")[1].get_attribute("data-value"))

    # durhost study on the file the page saved: the same figures, to the bit.
    saved = workbench.workspace / "marine.toml"
    assert saved.exists()
    cli = workbench.workspace / "cli-results"
    subprocess.run([DURHOST, "study", str(saved), "-o", str(cli), "--quiet"], check=True)
    summary = json.loads((cli / "summary.json").read_text())
    assert crossing == summary["first_time_below_target"]
    assert beta_50 == next(r["beta"] for r in summary["curve"] if r["t_years"] == 50)
    page_run = json.loads((workbench.workspace / "marine-results" / "summary.json").read_text())
    assert page_run["curve"] == summary["curve"]
    # The bundled example itself gives the same curve: the forms wrote it whole.
    example = Path(os.environ["DUR_EXAMPLES"], "studies", "marine_spray_chloride.toml")
    bundled = workbench.workspace / "bundled-results"
    subprocess.run([DURHOST, "study", str(example), "-o", str(bundled), "--quiet"], check=True)
    assert json.loads((bundled / "summary.json").read_text())["curve"] == summary["curve"]

    # A design for the target beta at 100 years.
    view(driver, "design")
    Select(driver.find_element(By.ID, "d-solve")).select_by_value("cover.mean")
    type_into(driver, "d-beta", "1.3")
    type_into(driver, "d-at", "100")
    driver.find_element(By.ID, "run-design").click()
    wait.until(lambda d: d.find_elements(By.ID, "design-value"))
    design = json.loads((workbench.workspace / "marine-design" / "design.json").read_text())
    assert float(driver.find_element(By.ID, "design-value").get_attribute("data-value")) == design["value"]
    assert design["value"] > 50, "more cover than 50 mm, which crosses at 85 years"
    shot(driver, "5-design")

    # Two variants side by side: the run here and the bundled example's.
    view(driver, "compare")
    wait.until(lambda d: d.find_elements(By.CSS_SELECTOR, '#compare-folders input[value="marine-results"]'))
    for folder in ["marine-results", "cli-results"]:
        click(driver, f'#compare-folders input[value="{folder}"]')
    driver.find_element(By.ID, "compare-go").click()
    wait.until(lambda d: d.find_elements(By.CSS_SELECTOR, "#compare-body svg.plot .series"))
    assert len(driver.find_elements(By.CSS_SELECTOR, "#compare-body svg.plot .series")) == 2
    shot(driver, "6-compare")

    # A run cancelled in its middle: nothing put in place.
    view(driver, "start")
    for button in driver.find_elements(By.CSS_SELECTOR, "#example-list button"):
        if button.text == "deck survey assessment":
            button.click()
            break
    wait.until(lambda d: d.find_element(By.ID, "f-name").get_attribute("value") == "deck_survey_assessment.toml")
    wait.until(lambda d: d.find_element(By.ID, "run-study").is_enabled())
    driver.find_element(By.ID, "run-study").click()
    wait.until(lambda d: d.find_element(By.ID, "cancel-run").is_displayed())
    shot(driver, "7-running")
    driver.find_element(By.ID, "cancel-run").click()
    wait.until(lambda d: "cancelled" in d.find_element(By.ID, "run-text").text)
    assert not (workbench.workspace / "deck_survey_assessment-results").exists()
    assert driver.get_log("browser") == [] or all("favicon" in e["message"] for e in driver.get_log("browser"))


class _Recorder(http.server.BaseHTTPRequestHandler):
    """Another server of this machine, on another port: what a browser sends it."""
    seen = []

    def do_GET(self):  # noqa: N802 (the library's name)
        _Recorder.seen.append(dict(self.headers))
        self.send_response(200)
        self.send_header("Content-Type", "text/html")
        self.end_headers()
        self.wfile.write(b"<p>another server</p>")

    def log_message(self, *args):
        pass


def test_the_token_reaches_no_other_server_of_this_machine(workbench, browser):
    driver = browser
    wait = WebDriverWait(driver, 60)
    run_id = workbench.post("/api/run", {"name": "a.toml", "text": small_study()})[1]["id"]
    assert workbench.wait_for(run_id)["state"] == "done"
    # The results view with its links: report.html opens in a new tab.
    open_results(driver, wait, workbench.url, "a-results")
    wait.until(lambda d: d.find_elements(By.PARTIAL_LINK_TEXT, "report.html"))
    report = driver.find_element(By.PARTIAL_LINK_TEXT, "report.html").get_attribute("href")
    assert workbench.token not in report
    assert driver.get_cookies() == []
    other = http.server.ThreadingHTTPServer(("127.0.0.1", 0), _Recorder)
    thread = threading.Thread(target=other.serve_forever, daemon=True)
    thread.start()
    try:
        _Recorder.seen.clear()
        driver.get(f"http://127.0.0.1:{other.server_address[1]}/")
        wait.until(lambda d: "another server" in d.page_source)
    finally:
        other.shutdown()
        other.server_close()
    assert _Recorder.seen, "the other server saw no request"
    for headers in _Recorder.seen:
        assert all(workbench.token not in value for value in headers.values()), headers
    # The report, opened from its link, is whole without the token.
    driver.get(report)
    wait.until(lambda d: "durhost" in d.title or d.find_elements(By.TAG_NAME, "h1"))
    assert "expired" not in driver.page_source


def test_many_tabs_keep_the_workbench_working(workbench, browser):
    driver = browser
    wait = WebDriverWait(driver, 60)
    driver.get(workbench.url)
    wait.until(lambda d: d.find_elements(By.CSS_SELECTOR, "#example-list button"))
    for _ in range(8):
        driver.switch_to.new_window("tab")
        driver.get(workbench.url)
        wait.until(lambda d: d.find_elements(By.CSS_SELECTOR, "#example-list button"))
    # A run from the last tab: its progress and results reach the page.
    Select(driver.find_element(By.ID, "new-export")).select_by_value("Mirkast_ti")
    driver.find_element(By.ID, "new-study").click()
    wait.until(lambda d: d.find_element(By.ID, "view-study").is_displayed())
    type_into(driver, "f-name", "tabs.toml")
    settle(driver)
    wait.until(lambda d: d.find_element(By.ID, "run-study").is_enabled())
    driver.find_element(By.ID, "run-study").click()
    wait.until(lambda d: d.find_elements(By.ID, "crossing") or "done" in d.find_element(By.ID, "run-text").text)
    assert (workbench.workspace / "tabs-results" / "summary.json").exists()
    # And the first tab still answers.
    driver.switch_to.window(driver.window_handles[0])
    view(driver, "results")
    wait.until(lambda d: d.find_elements(By.CSS_SELECTOR, '#results-folder option[value="tabs-results"]'))


def click(driver, css, timeout=30):
    """Clicks what `css` finds once it stands still: the page redraws its
    lists when the workspace's files come back, and an element found
    before a redraw is gone after it."""
    def clicked(d):
        try:
            d.find_element(By.CSS_SELECTOR, css).click()
            return True
        except (StaleElementReferenceException, NoSuchElementException):
            return False
    WebDriverWait(driver, timeout).until(clicked)


def open_results(driver, wait, url, folder):
    """The workbench's page, on the Results view of `folder`."""
    driver.get(url)
    wait.until(lambda d: d.find_elements(By.CSS_SELECTOR, "#example-list button"))
    view(driver, "results")
    wait.until(lambda d: d.find_elements(By.CSS_SELECTOR, f'#results-folder option[value="{folder}"]'))
    Select(driver.find_element(By.ID, "results-folder")).select_by_value(folder)


def open_example(driver, wait, title):
    view(driver, "start")
    for button in driver.find_elements(By.CSS_SELECTOR, "#example-list button"):
        if button.text == title:
            button.click()
            break
    wait.until(lambda d: d.find_element(By.ID, "view-study").is_displayed())
    settle(driver)


def test_the_page_shows_what_it_used_to_hide(workbench, browser):
    driver = browser
    wait = WebDriverWait(driver, 120)
    ws = workbench.workspace
    # An assessment: its updated crossing, not only the prior's.
    _, example = workbench.post("/api/example", {"name": "deck_survey_assessment.toml"})
    text = example["text"].replace("samples = 100000", "samples = 4000")
    run_id = workbench.post("/api/run", {"name": "assess.toml", "text": text})[1]["id"]
    assert workbench.wait_for(run_id, timeout=300)["state"] == "done"
    summary = json.loads((ws / "assess-results" / "summary.json").read_text())
    updated_at = summary["updated"]["first_below_target_years"]
    assert updated_at is not None and updated_at != summary["first_time_below_target"]
    # Two alternatives with costs, and a study the TOML library cannot read.
    costs = small_study(3000) + ("[costs]\ninitial = 45\nrepair = 380\nrepair_interval = 10\n"
                                 "discount_rate = 0.03\ninflation = 0.01\nhorizon = 100\n")
    (ws / "a.toml").write_text(costs)
    (ws / "b.toml").write_text(costs.replace("mean = 50, sd = 8", "mean = 60, sd = 8").replace("initial = 45", "initial = 52"))
    (ws / "broken.toml").write_text("samples = = 3\n")

    open_results(driver, wait, workbench.url, "assess-results")
    wait.until(lambda d: d.find_elements(By.ID, "updated-crossing"))
    shown = driver.find_element(By.ID, "updated-crossing")
    assert float(shown.get_attribute("data-crossing")) == updated_at
    assert "Updated by the evidence" in shown.text and "Before the evidence" in driver.find_element(By.ID, "crossing").text
    assert len(driver.find_elements(By.CSS_SELECTOR, "#results-body svg.plot .series")) >= 2
    shot(driver, "8-updated")

    # A study the reader refuses, opened from the Start view: its message there.
    view(driver, "start")
    click(driver, '#study-list button[data-name="broken.toml"]')
    wait.until(lambda d: d.find_element(By.ID, "start-message").text.startswith("broken.toml:1:"))
    assert driver.find_element(By.ID, "start-message").is_displayed()

    # One study ticked: the message stands on the Compare view.
    view(driver, "compare")
    click(driver, '#alt-studies input[value="a.toml"]')
    driver.find_element(By.ID, "alt-go").click()
    wait.until(lambda d: "two to sixteen" in d.find_element(By.ID, "compare-message").text)
    assert driver.find_element(By.ID, "compare-message").is_displayed()
    # Two: the ranking with its totals, difference and P(cheaper).
    click(driver, '#alt-studies input[value="b.toml"]')
    type_into(driver, "alt-output", "alt")
    driver.find_element(By.ID, "alt-go").click()
    wait.until(lambda d: d.find_elements(By.ID, "cheapest"))
    alternatives = json.loads((ws / "alt" / "alternatives.json").read_text())
    assert driver.find_element(By.ID, "cheapest").text == f"Cheapest: {alternatives['cheapest']}"
    rows = driver.find_elements(By.CSS_SELECTOR, "#compare-body table tr")[1:]
    assert len(rows) == 2
    first = [c.get_attribute("data-value") for c in rows[0].find_elements(By.TAG_NAME, "td")]
    second = [c.get_attribute("data-value") for c in rows[1].find_elements(By.TAG_NAME, "td")]
    assert float(first[1]) == alternatives["alternatives"][0]["total"]["mean"]
    assert float(second[3]) == alternatives["alternatives"][1]["difference"]["mean"]
    assert float(second[5]) == alternatives["alternatives"][1]["p_cheaper"]
    assert "costs rising 1 % a year" in driver.find_element(By.ID, "compare-body").text
    shot(driver, "9-alternatives")
    # Its report, and the reports it links to, open from the workbench.
    report = driver.find_element(By.LINK_TEXT, "report.html").get_attribute("href")
    driver.get(report)
    wait.until(lambda d: d.find_elements(By.LINK_TEXT, "its report"))
    driver.find_element(By.LINK_TEXT, "its report").click()
    wait.until(lambda d: d.find_elements(By.TAG_NAME, "h1"))
    assert "expired" not in driver.page_source and "Life-cycle cost" in driver.page_source

    # The grid's message at the field it is about, and Save keeps the
    # study's opening comments.
    driver.get(workbench.url)
    wait.until(lambda d: d.find_elements(By.CSS_SELECTOR, "#example-list button"))
    open_example(driver, wait, "marine spray chloride")
    type_into(driver, "f-end", "inf")
    settle(driver)
    assert driver.find_element(By.ID, "f-end").get_attribute("aria-invalid") == "true"
    assert driver.find_element(By.ID, "f-start").get_attribute("aria-invalid") != "true"
    type_into(driver, "f-end", "100")
    settle(driver)
    type_into(driver, "f-name", "kept.toml")
    settle(driver)
    wait.until(lambda d: d.find_element(By.ID, "save-study").is_enabled())
    driver.find_element(By.ID, "save-study").click()
    wait.until(lambda d: (ws / "kept.toml").exists())
    bundled = Path(os.environ["DUR_EXAMPLES"], "studies", "marine_spray_chloride.toml").read_text()
    header = bundled.split("\n\n")[0].splitlines()[0]
    assert (ws / "kept.toml").read_text().startswith(header), (ws / "kept.toml").read_text()[:200]


def test_what_the_page_may_not_do_is_said_on_the_page(workbench, browser):
    driver = browser
    wait = WebDriverWait(driver, 60)
    run_id = workbench.post("/api/run", {"name": "a.toml", "text": small_study()})[1]["id"]
    assert workbench.wait_for(run_id)["state"] == "done"
    driver.get(workbench.url)
    wait.until(lambda d: d.find_elements(By.CSS_SELECTOR, "#example-list button"))
    Select(driver.find_element(By.ID, "new-export")).select_by_value("Mirkast_ti")
    driver.find_element(By.ID, "new-study").click()
    wait.until(lambda d: d.find_element(By.ID, "view-study").is_displayed())
    cases = [
        # A study saved into a results folder would go with the next run.
        ("save-study", "a-results/b.toml", "is a results folder"),
        # A name durhost would read as an option.
        ("run-study", "--plugins=x.toml", "begins with '-'"),
    ]
    for button, name, says in cases:
        type_into(driver, "f-name", name)
        settle(driver)
        wait.until(lambda d: d.find_element(By.ID, button).is_enabled())
        driver.find_element(By.ID, button).click()
        wait.until(lambda d: says in d.find_element(By.ID, "study-message").text)
    assert not (workbench.workspace / "a-results" / "b.toml").exists()
    assert workbench.request("GET", "/api/runs")[1][-1]["id"] == run_id
