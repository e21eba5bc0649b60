// The workbench's page: forms that write a study file, checked as they are
// typed by durhost's own study reader, runs with their progress, and the
// results drawn from the files durhost wrote.
"use strict";

const state = {
  catalogue: null,
  lineFields: [],      // per line of the study text: the field that wrote it
  checkTimer: 0,
  checkSeq: 0,
  standing: null,      // the reader's message while one stands
  runs: [],
  watching: new Set(), // runs whose results the page shows when done
  header: [],          // the comment lines the study file opened with
  pollTimer: 0,        // the next request for the runs
  polling: false,      // one is on its way
  pollAgain: false,    // and another is due as soon as it is back
};

const $ = (id) => document.getElementById(id);
const text = (tag, content, attrs) => {
  const e = document.createElement(tag);
  if (content !== undefined) e.textContent = content;
  for (const [k, v] of Object.entries(attrs || {})) e.setAttribute(k, v);
  return e;
};

// The token the printed address carries: sent with every request as a
// header, never kept in a cookie (a cookie of 127.0.0.1 would go to every
// server of this machine, whatever its port).
const token = new URLSearchParams(location.search).get("token") || "";

async function api(path, body) {
  const headers = { "X-Durhost-Token": token };
  const init = body === undefined ? { headers } : {
    method: "POST", headers: { ...headers, "Content-Type": "application/json" }, body: JSON.stringify(body),
  };
  const response = await fetch(path, init);
  const answer = await response.json().catch(() => ({ error: `the server answered ${response.status}` }));
  if (!response.ok) throw new Error(answer.error || `the server answered ${response.status}`);
  return answer;
}

// A message on the view it is about: "study" (the default), "start",
// "compare".
function say(message, isError, view) {
  const p = $(`${view || "study"}-message`);
  p.textContent = message || "";
  p.classList.toggle("error", !!isError);
}

// ---- views ---------------------------------------------------------------

function show(view) {
  for (const section of document.querySelectorAll(".view")) section.hidden = section.id !== `view-${view}`;
  for (const tab of document.querySelectorAll(".view-tab")) {
    if (tab.dataset.view === view) tab.setAttribute("aria-current", "page");
    else tab.removeAttribute("aria-current");
  }
  if (view === "results" || view === "compare") refreshFiles();
  if (view === "design") fillDesignChoices();
}

// ---- the study form --------------------------------------------------------

function exportInfo(name) {
  return state.catalogue.exports.find((e) => e.name === name);
}

function distributionOf(name) {
  return state.catalogue.distributions.find((d) => d.name === name);
}

// One row of the inputs table: the input's reference, or a number, or a
// distribution with a field for each of its parameters.
function inputRow(symbol, meaning, unit, reference) {
  const tr = document.createElement("tr");
  tr.dataset.symbol = symbol;
  tr.append(text("th", symbol, { scope: "row" }), text("td", meaning), text("td", unit),
    text("td", reference === null || reference === undefined ? "none" : Plots.fmt(reference)));
  const kindCell = document.createElement("td");
  const kind = document.createElement("select");
  kind.id = `kind-${symbol}`;
  kind.setAttribute("aria-label", `${symbol}: given as`);
  kind.append(new Option(reference === null || reference === undefined ? "not given" : "reference value", "reference"),
    new Option("a number", "value"));
  for (const d of state.catalogue.distributions) kind.append(new Option(d.name.replaceAll("_", " "), d.name));
  kind.append(new Option("fitted to a survey", "fit"), new Option("as in the file", "raw"));
  kindCell.append(kind);
  const values = document.createElement("td");
  values.className = "values";
  const densityCell = document.createElement("td");
  const svg = document.createElementNS("http://www.w3.org/2000/svg", "svg");
  svg.classList.add("density");
  const quant = text("div", "", { class: "quantiles" });
  densityCell.append(svg, quant);
  tr.append(kindCell, values, densityCell);
  kind.addEventListener("change", () => { fillValues(tr, kind.value, {}); scheduleCheck(); });
  fillValues(tr, "reference", {});
  return tr;
}

function fillValues(tr, kind, given) {
  const cell = tr.querySelector(".values");
  cell.replaceChildren();
  const symbol = tr.dataset.symbol;
  const field = (name, value) => {
    const id = `in-${symbol}-${name}`;
    const label = text("label", name, { for: id });
    const input = text("input", undefined, { id, "data-param": name, inputmode: "decimal", spellcheck: "false" });
    input.value = value === undefined ? "" : value;
    input.addEventListener("input", scheduleCheck);
    cell.append(label, input);
  };
  if (kind === "value") field("value", given.value);
  else if (kind === "raw") field("toml", given.raw);
  else if (kind === "fit") {
    const fit = given.fit || {};
    field("file", fit.file);
    cell.querySelector("input:last-of-type").setAttribute("list", "csv-files");
    field("column", fit.column || symbol);
    field("dist", fit.dist || "best");
  }
  else if (kind !== "reference") for (const p of distributionOf(kind).parameters) field(p, (given.parameters || {})[p]);
  tr.querySelector("select").value = kind;
  tr.querySelector("svg.density").replaceChildren();
  tr.querySelector(".quantiles").textContent = "";
}

function buildInputs(exportName, inputs) {
  const body = $("inputs-table").querySelector("tbody");
  body.replaceChildren();
  const info = exportInfo(exportName);
  const given = new Map((inputs || []).map((i) => [i.symbol, i]));
  const rows = info ? info.inputs.map((i) => [i.symbol, i.meaning, i.unit, i.reference]) : [];
  // Inputs the export does not list (an own model's, the propagation
  // stage's) keep their place too.
  const stage = new Map(state.catalogue.propagation.inputs.map((i) => [i.symbol, i]));
  for (const i of inputs || []) {
    if (rows.some((r) => r[0] === i.symbol)) continue;
    const s = stage.get(i.symbol);
    rows.push([i.symbol, s ? s.meaning : "", s ? s.unit : "", s ? s.fallback : null]);
  }
  for (const [symbol, meaning, unit, reference] of rows) {
    const tr = inputRow(symbol, meaning, unit, reference);
    body.append(tr);
    const g = given.get(symbol);
    if (g) fillValues(tr, g.raw !== undefined ? "raw" : g.fit !== undefined ? "fit" : g.dist || "value", g);
  }
}

// The stage's inputs: the rate's and those the limit reads, as rows of the
// inputs table where they are not there yet.
function addStageInputs() {
  const limit = state.catalogue.propagation.limits.find((l) => l.key === $("p-limit").value);
  if (!limit || !limit.key || limit.key === "depassivation") return;
  const body = $("inputs-table").querySelector("tbody");
  const wanted = new Set(["rate", ...limit.reads]);
  if (limit.key === "cracking" || limit.key === "crack_width") wanted.add("bar");
  for (const input of state.catalogue.propagation.inputs) {
    if (!wanted.has(input.symbol) || body.querySelector(`tr[data-symbol="${CSS.escape(input.symbol)}"]`)) continue;
    body.append(inputRow(input.symbol, input.meaning, input.unit, input.fallback));
  }
}

let evidenceCount = 0;
function addEvidence(given) {
  const n = ++evidenceCount;
  const tr = document.createElement("tr");
  const kind = text("select", undefined, { "aria-label": `evidence ${n}: kind` });
  for (const k of state.catalogue.evidence) kind.append(new Option(k.name.replaceAll("_", " "), k.name));
  kind.value = (given && given.kind) || state.catalogue.evidence[0].name;
  const values = document.createElement("td");
  values.className = "values";
  const fill = (old) => {
    values.replaceChildren();
    const k = state.catalogue.evidence.find((e) => e.name === kind.value);
    for (const param of ["age", ...k.fields]) {
      const id = `ev-${n}-${param}`;
      const input = text("input", undefined, { id, "data-param": param, inputmode: "decimal" });
      input.value = (old || {})[param] || "";
      input.addEventListener("input", scheduleCheck);
      values.append(text("label", param, { for: id }), input);
    }
  };
  fill(given && given.values);
  kind.addEventListener("change", () => { fill({}); scheduleCheck(); });
  const remove = text("button", "Remove", { type: "button", "aria-label": `remove evidence ${n}` });
  remove.addEventListener("click", () => { tr.remove(); scheduleCheck(); });
  const kindCell = document.createElement("td"), removeCell = document.createElement("td");
  kindCell.append(kind);
  removeCell.append(remove);
  tr.append(kindCell, values, removeCell);
  $("evidence-table").querySelector("tbody").append(tr);
}

let correlationCount = 0;
function addCorrelation(given) {
  const symbols = [...$("inputs-table").querySelectorAll("tbody tr")].map((tr) => tr.dataset.symbol);
  const tr = document.createElement("tr");
  const n = ++correlationCount;
  const pick = (label, value) => {
    const select = text("select", undefined, { "aria-label": label });
    for (const s of symbols) select.append(new Option(s, s));
    if (value) select.value = value;
    select.addEventListener("change", scheduleCheck);
    const td = document.createElement("td");
    td.append(select);
    return td;
  };
  const kind = text("select", undefined, { "aria-label": `correlation ${n}: kind` });
  kind.append(new Option("rank (Spearman)", "rank"), new Option("linear (Pearson)", "pearson"));
  kind.value = (given && given.kind) || "rank";
  kind.addEventListener("change", scheduleCheck);
  const value = text("input", undefined, { id: `corr-${n}`, "aria-label": `correlation ${n}: coefficient`, inputmode: "decimal" });
  value.value = (given && given.value) || "";
  value.addEventListener("input", scheduleCheck);
  const remove = text("button", "Remove", { type: "button", "aria-label": `remove correlation ${n}` });
  remove.addEventListener("click", () => { tr.remove(); scheduleCheck(); });
  const kindCell = document.createElement("td"), valueCell = document.createElement("td"), removeCell = document.createElement("td");
  kindCell.append(kind);
  valueCell.append(value);
  removeCell.append(remove);
  tr.append(pick(`correlation ${n}: input`, given && given.first), pick(`correlation ${n}: with input`, given && given.second),
    kindCell, valueCell, removeCell);
  $("correlations-table").querySelector("tbody").append(tr);
}

// The comment lines a study file opens with (its description, its
// sources): the forms hold no comments, and Save keeps these.
function headerOf(text) {
  const header = [];
  for (const line of (text || "").split("\n")) {
    if (!/^\s*(#.*)?$/.test(line)) break;
    header.push(line.replace(/\s+$/, ""));
  }
  while (header.length && header[header.length - 1] === "") header.pop();
  return header;
}

function fillForm(opened) {
  const form = opened.form || {};
  state.header = headerOf(opened.text);
  $("f-name").value = opened.name || "study.toml";
  $("f-export").value = form.export || "";
  $("f-samples").value = form.samples || "";
  $("f-method").value = form.method || "";
  $("f-seed").value = form.seed || "";
  $("f-target").value = form.target_beta || "";
  const time = form.time || {};
  $("f-start").value = time.start || "";
  $("f-end").value = time.end || "";
  $("f-step").value = time.step || "";
  for (const box of $("f-analyses").querySelectorAll("input"))
    box.checked = (form.analysis || ["sampling"]).includes(box.value);
  $("f-more").value = opened.more || "";
  const stage = form.propagation || {};
  $("p-limit").value = stage.limit || "";
  $("p-rate").value = stage.rate || "";
  const member = form.member || null;
  $("m-on").checked = !!member;
  for (const input of $("member-fields").querySelectorAll("input")) input.value = member ? member[input.dataset.key] || "" : "";
  const costs = form.costs || null;
  $("c-on").checked = !!costs;
  for (const input of $("costs-fields").querySelectorAll("input")) input.value = costs ? costs[input.dataset.key] || "" : "";
  buildInputs(form.export, form.inputs);
  $("f-evidence-file").value = form.evidence_file || "";
  $("f-evidence-sd").value = form.evidence_sd || "";
  $("evidence-table").querySelector("tbody").replaceChildren();
  for (const e of form.evidence || []) addEvidence(e);
  $("correlations-table").querySelector("tbody").replaceChildren();
  for (const c of form.correlations || []) addCorrelation(c);
  show("study");
  scheduleCheck();
}

// The study file the form stands for, and which field wrote each line.
function studyText() {
  const lines = [], fields = [];
  const put = (line, field) => { lines.push(line); fields.push(field); };
  const quoted = (s) => JSON.stringify(s);
  for (const line of state.header) put(line, null);
  if (state.header.length) put("", null);
  const number = (id, key) => { const v = $(id).value.trim(); if (v !== "") put(`${key} = ${v}`, id); };
  if ($("f-export").value) put(`export = ${quoted($("f-export").value)}`, "f-export");
  number("f-samples", "samples");
  if ($("f-method").value) put(`method = ${quoted($("f-method").value)}`, "f-method");
  number("f-seed", "seed");
  number("f-target", "target_beta");
  if ($("f-evidence-file").value.trim()) put(`evidence_file = ${quoted($("f-evidence-file").value.trim())}`, "f-evidence-file");
  number("f-evidence-sd", "evidence_sd");
  const grid = [["start", "f-start"], ["end", "f-end"], ["step", "f-step"]].filter(([, id]) => $(id).value.trim() !== "");
  if (grid.length) put(`time = { ${grid.map(([k, id]) => `${k} = ${$(id).value.trim()}`).join(", ")} }`, "f-start");
  const analyses = [...$("f-analyses").querySelectorAll("input:checked")].map((b) => quoted(b.value));
  if (analyses.length && !(analyses.length === 1 && analyses[0] === '"sampling"')) put(`analysis = [${analyses.join(", ")}]`, "f-analyses");
  const more = $("f-more").value.replace(/\s+$/, "");
  if (more) { put("", null); for (const line of more.split("\n")) put(line, "f-more"); }
  if ($("p-limit").value) {
    put("", null);
    put("[propagation]", "p-limit");
    put(`limit = ${quoted($("p-limit").value)}`, "p-limit");
    if ($("p-rate").value) put(`rate = ${quoted($("p-rate").value)}`, "p-rate");
  }
  for (const tr of $("correlations-table").querySelectorAll("tbody tr")) {
    const [first, second, kind] = [...tr.querySelectorAll("select")].map((e) => e.value);
    const value = tr.querySelector("input");
    put("", null);
    put("[[correlation]]", value.id);
    put(`inputs = [${quoted(first)}, ${quoted(second)}]`, value.id);
    put(`${kind} = ${value.value.trim()}`, value.id);
  }
  for (const tr of $("evidence-table").querySelectorAll("tbody tr")) {
    const inputs = [...tr.querySelectorAll("input")];
    put("", null);
    put("[[evidence]]", inputs.length ? inputs[0].id : null);
    put(`kind = ${quoted(tr.querySelector("select").value)}`, inputs.length ? inputs[0].id : null);
    for (const input of inputs) if (input.value.trim() !== "") put(`${input.dataset.param} = ${input.value.trim()}`, input.id);
  }
  if ($("m-on").checked) {
    put("", null);
    put("[member]", "m-on");
    for (const input of $("member-fields").querySelectorAll("input")) {
      const v = input.value.trim();
      if (v !== "") put(`${input.dataset.key} = ${v}`, input.id);
    }
  }
  if ($("c-on").checked) {
    put("", null);
    put("[costs]", "c-on");
    for (const input of $("costs-fields").querySelectorAll("input")) {
      const v = input.value.trim();
      if (v !== "") put(`${input.dataset.key} = ${input.dataset.text ? quoted(v) : v}`, input.id);
    }
  }
  const rows = [...$("inputs-table").querySelectorAll("tbody tr")];
  const given = rows.filter((tr) => tr.querySelector("select").value !== "reference");
  if (given.length) {
    put("", null);
    put("[inputs]", null);
    for (const tr of given) {
      const symbol = tr.dataset.symbol, kind = tr.querySelector("select").value;
      const fields = [...tr.querySelectorAll(".values input")];
      const firstId = fields.length ? fields[0].id : `kind-${symbol}`;
      if (kind === "value" || kind === "raw") put(`${symbol} = ${fields[0].value.trim()}`, firstId);
      else if (kind === "fit") {
        const [file, column, dist] = fields.map((f) => f.value.trim());
        put(`${symbol} = { fit = ${quoted(file)}, column = ${quoted(column)}, dist = ${quoted(dist)} }`, firstId);
      }
      else {
        const params = fields.filter((f) => f.value.trim() !== "").map((f) => `${f.dataset.param} = ${f.value.trim()}`);
        put(`${symbol} = { dist = ${quoted(kind)}${params.length ? ", " + params.join(", ") : ""} }`, firstId);
      }
    }
  }
  state.lineFields = fields;
  return lines.join("\n") + "\n";
}

function clearMarks() {
  for (const e of document.querySelectorAll("[aria-invalid]")) {
    e.removeAttribute("aria-invalid");
    e.removeAttribute("aria-describedby");
  }
  for (const e of document.querySelectorAll(".field-message")) e.remove();
}

// The reader's message at the field that wrote its line.
function markField(message, line) {
  const id = line > 0 ? state.lineFields[line - 1] : null;
  let field = id ? $(id) : null;
  if (!field) return;
  // A distribution's line holds all its parameters: the one the message
  // names is the field.
  // The grid's line holds start, end and step: the one the message names.
  if (id === "f-start") {
    const said = message.replace(/^[^:]*:\d+:/, "");
    const named = ["start", "end", "step"].find((k) => new RegExp(`\\b${k}\\b`).test(said));
    if (named) field = $(`f-${named}`);
  }
  const cell = field.closest(".values");
  if (cell) {
    const said = message.replace(/^[^:]*:\d+:/, "");
    const named = [...cell.querySelectorAll("input")].find((f) => new RegExp(`\\b${f.dataset.param}\\b`).test(said));
    if (named) field = named;
  }
  field.setAttribute("aria-invalid", "true");
  const note = text("span", message, { class: "field-message", id: `${field.id}-message`, role: "alert" });
  field.setAttribute("aria-describedby", note.id);
  field.insertAdjacentElement("afterend", note);
}

// While a check is due or on its way, the body says so (data-checking):
// what is on the page then may be about an earlier text.
function scheduleCheck() {
  document.body.dataset.checking = "1";
  clearTimeout(state.checkTimer);
  state.checkTimer = setTimeout(check, 120);
}

async function check() {
  const seq = ++state.checkSeq;
  const body = { name: $("f-name").value.trim(), text: studyText() };
  let answer;
  try {
    answer = await api("/api/check", body);
  } catch (e) {
    if (seq === state.checkSeq) {
      delete document.body.dataset.checking;
      state.standing = e.message;
      setStanding(e.message, 0);
    }
    return;
  }
  if (seq !== state.checkSeq) return;  // a later check is on its way
  delete document.body.dataset.checking;
  if (!answer.ok) { state.standing = answer.message; setStanding(answer.message, answer.line); return; }
  state.standing = null;
  setStanding("", 0);
  for (const input of answer.inputs) {
    const tr = $("inputs-table").querySelector(`tr[data-symbol="${CSS.escape(input.symbol)}"]`);
    if (!tr) continue;
    Plots.density(tr.querySelector("svg.density"), input.density, [input.q05, input.q50, input.q95]);
    tr.querySelector(".quantiles").textContent =
      `5 % ${Plots.fmt(input.q05)} · 50 % ${Plots.fmt(input.q50)} · 95 % ${Plots.fmt(input.q95)}`;
  }
}

function setStanding(message, line) {
  clearMarks();
  say(message, !!message);
  if (message) markField(message, line);
  for (const id of ["save-study", "run-study", "run-design"]) $(id).disabled = !!message;
}

function download(name, content) {
  const a = text("a", "", { href: URL.createObjectURL(new Blob([content], { type: "text/plain" })), download: name });
  document.body.append(a);
  a.click();
  a.remove();
}

async function saveStudy() {
  const name = $("f-name").value.trim();
  await api("/api/save", { name, text: studyText(), replace: $("replace-file").checked });
  say(`Saved as ${name} in the workspace.`);
}

async function runStudy() {
  const name = $("f-name").value.trim();
  const answer = await api("/api/run", { name, text: studyText(), replace: $("replace-file").checked });
  follow(answer.id);
}

// ---- runs ----------------------------------------------------------------

function showRuns(runs) {
  state.runs = runs;
  const current = runs.filter((r) => r.state === "running" || r.state === "queued");
  const last = current[0] || runs[runs.length - 1];
  const bar = $("run-bar"), cancel = $("cancel-run");
  if (!last) return;
  const waiting = current.length > 1 ? ` (${current.length - 1} waiting)` : "";
  if (last.state === "running") {
    bar.hidden = false;
    bar.max = last.total || 1;
    if (last.total) bar.value = last.done; else bar.removeAttribute("value");
    const share = last.total ? ` ${Math.floor(100 * last.done / last.total)} %` : "";
    $("run-text").textContent = `${last.title}: ${last.phase}${share}${waiting}`;
  } else {
    bar.hidden = true;
    $("run-text").textContent = `${last.title}: ${last.state}${last.message ? ": " + last.message : ""}` +
      (last.state === "done" ? ` in ${Plots.fmt(last.seconds)} s` : "") + waiting;
  }
  cancel.hidden = !(last.state === "running" || last.state === "queued");
  cancel.dataset.id = last.id;
  for (const run of runs) {
    if (!state.watching.has(run.id) || run.state === "running" || run.state === "queued") continue;
    state.watching.delete(run.id);
    if (run.state === "done") {
      if (run.command === "design") showDesign(run.results);
      else if (run.command === "alternatives") showAlternatives(run.results);
      else openResults(run.results);
    } else if (run.state === "failed") {
      say(run.message, true, run.command === "alternatives" ? "compare" : "study");
    }
  }
}

// The runs, asked for again and again: often while one runs or waits or
// the page waits for one, seldom otherwise, and at once when the page has
// asked for a run. No request is held open, so that any number of tabs
// share the six connections a browser opens to one server.
async function watchRuns() {
  clearTimeout(state.pollTimer);
  if (state.polling) { state.pollAgain = true; return; }
  state.polling = true;
  let busy = false;
  try {
    const runs = await api("/api/runs");
    showRuns(runs);
    busy = runs.some((r) => r.state === "running" || r.state === "queued");
  } catch (e) {
    busy = false;
  }
  state.polling = false;
  const again = state.pollAgain;
  state.pollAgain = false;
  state.pollTimer = setTimeout(watchRuns, again ? 0 : busy || state.watching.size ? 400 : 2000);
}

// A run the page asked for: followed from now on.
function follow(id) {
  state.watching.add(id);
  watchRuns();
}

// Where the files of a results folder are read from in links (a new tab,
// a download): a ticket for that folder, which the server asks for in
// place of the token.
async function folderLink(folder) {
  const answer = await api("/api/ticket", { folder });
  return `/t/${answer.ticket}/${folder.split("/").map(encodeURIComponent).join("/")}/`;
}

// ---- results -------------------------------------------------------------

async function refreshFiles() {
  const files = await api("/api/files");
  $("workspace-path").textContent = files.workspace;
  $("csv-files").replaceChildren(...files.data.map((f) => text("option", undefined, { value: f })));
  const select = $("results-folder"), chosen = select.value;
  select.replaceChildren(new Option("(choose)", ""), ...files.results.map((f) => new Option(f, f)));
  if (files.results.includes(chosen)) select.value = chosen;
  const studies = $("study-list");
  studies.replaceChildren(...files.studies.map((s) => {
    const li = document.createElement("li");
    const b = text("button", s, { type: "button", "data-name": s });
    b.addEventListener("click", async () => {
      try {
        say("", false, "start");
        fillForm(await api("/api/open", { name: s }));
      } catch (e) { say(e.message, true, "start"); }
    });
    li.append(b);
    return li;
  }));
  const boxes = (container, list, name) => {
    const old = new Set([...$(container).querySelectorAll("input:checked")].map((b) => b.value));
    $(container).replaceChildren(...list.map((f, i) => {
      const id = `${name}-${i}`;
      const label = text("label", "", { for: id });
      const box = text("input", undefined, { type: "checkbox", id, value: f });
      box.checked = old.has(f);
      label.append(box, " " + f);
      return label;
    }));
  };
  boxes("compare-folders", files.results, "cmp");
  boxes("alt-studies", files.studies, "alt");
  return files;
}

async function openResults(folder) {
  await refreshFiles();
  $("results-folder").value = folder;
  show("results");
  await drawResults(folder);
}

function svg(label) {
  const s = document.createElementNS("http://www.w3.org/2000/svg", "svg");
  s.setAttribute("aria-label", label);
  s.classList.add("plot");
  return s;
}

function table(head, rows, caption) {
  const t = document.createElement("table");
  if (caption) t.append(text("caption", caption));
  const tr = document.createElement("tr");
  for (const h of head) tr.append(text("th", h, { scope: "col" }));
  t.append(tr);
  for (const row of rows) {
    const r = document.createElement("tr");
    // A number is shown to four digits and kept whole in data-value.
    row.forEach((c, i) => r.append(text(i ? "td" : "th", typeof c === "number" ? Plots.fmt(c) : c ?? "–",
      i ? (typeof c === "number" ? { "data-value": String(c) } : {}) : { scope: "row" })));
    t.append(r);
  }
  return t;
}

function decades(curve) {
  return curve.filter((row) => row.t_years > 0 && Math.abs(row.t_years / 10 - Math.round(row.t_years / 10)) < 1e-9);
}

async function drawResults(folder) {
  const body = $("results-body");
  body.replaceChildren();
  $("results-links").replaceChildren();
  if (!folder) return;
  const r = await api(`/api/results?folder=${encodeURIComponent(folder)}`);
  const base = await folderLink(folder);
  const links = $("results-links");
  const link = (file, label, newTab) => {
    if (!r.files.includes(file)) return;
    const a = text("a", label, { href: base + file });
    if (newTab) { a.target = "_blank"; a.rel = "noopener"; }
    links.append(a, " ");
  };
  link("report.html", "report.html (new tab)", true);
  link("results.xlsx", "results.xlsx");
  link("summary.json", "summary.json");
  link("curve.csv", "curve.csv");
  const s = r.summary;
  if (!s) { body.append(text("p", "This folder holds no summary.json.")); return; }
  if (s.study && s.study.file) {
    const study = s.study.file;
    links.append(text("span", `study: ${study}`, { class: "note" }));
  }
  const target = s.study ? s.study.target_beta : NaN;
  body.append(text("h3", `β(t): ${s.study ? s.study.result : ""}`));
  if (s.curve && s.curve.length) {
    const plot = svg("reliability index over time");
    body.append(plot);
    const points = s.curve.map((row) => [row.t_years, row.beta === null ? NaN : row.beta]);
    const band = r.beta_band.map((b) => [b[0], b[1] === null ? NaN : b[1], b[2] === null ? NaN : b[2]]);
    const crossing = s.first_time_below_target;
    // With evidence the updated curve is the answer; the prior's stays
    // beside it, named as such.
    const u = s.updated && s.updated.curve ? s.updated : null;
    const series = [{ label: u ? "β before the evidence" : "β", points, band }];
    const vlines = crossing === null || crossing === undefined ? [] : [{ x: crossing, label: `crosses at ${crossing} years` }];
    if (u) {
      series.push({ label: "β updated by the evidence", points: u.curve.map((row) => [row.t_years, row.beta === null ? NaN : row.beta]) });
      if (u.first_below_target_years !== null && u.first_below_target_years !== undefined)
        vlines.push({ x: u.first_below_target_years, label: `updated: ${u.first_below_target_years} years` });
    }
    Plots.lines(plot, series, {
      x: "years", y: "β", title: u ? "reliability index β(t), before and after the evidence" : "reliability index β(t) with its 95 % band",
      hlines: [{ y: target, label: `target β = ${target}` }],
      vlines,
    });
    const crossText = crossing === null || crossing === undefined ? "β stays above the target on the whole grid"
      : `β falls below the target ${target} at ${crossing} years`;
    if (u) {
      const at = u.first_below_target_years;
      const updatedText = at === null || at === undefined
        ? `Updated by the evidence (last inspection at ${u.last_inspection_years} years): β stays above the target on the whole grid.`
        : `Updated by the evidence (last inspection at ${u.last_inspection_years} years): β falls below the target ${target} at ${at} years` +
          (u.residual_service_life_years !== null && u.residual_service_life_years !== undefined
            ? `, a residual service life of ${u.residual_service_life_years} years.` : ".");
      body.append(text("p", updatedText, { class: "key", id: "updated-crossing", "data-crossing": at ?? "" }));
      body.append(text("p", `Before the evidence: ${crossText}.`, { id: "crossing", "data-crossing": crossing ?? "" }));
    } else {
      body.append(text("p", crossText, { class: "key", id: "crossing", "data-crossing": crossing ?? "" }));
    }
    body.append(table(["t (years)", "Pf", "β", "Pf 95 % band"], decades(s.curve).map((row) =>
      [String(row.t_years), row.Pf, row.beta, `${Plots.fmt(row.Pf_low)} … ${Plots.fmt(row.Pf_high)}`]), "Pf and β at the decades"));
  }
  if (s.sensitivity) {
    body.append(text("h3", `Sensitivity of ${s.sensitivity_of || "the result"}`));
    const plot = svg("sensitivity");
    body.append(plot);
    Plots.bars(plot, Object.entries(s.sensitivity).map(([label, value]) => ({ label, value })),
      { title: "rank correlation with the result", x: "rank correlation" });
  }
  if (s.form && s.form.length) {
    const last = s.form[s.form.length - 1];
    body.append(text("h3", `FORM at ${last.t_years} years: β = ${Plots.fmt(last.beta)}`));
    body.append(table(["input", "design point", "importance α²"],
      Object.keys(last.design_point || {}).map((k) => [k, last.design_point[k], (last.importance || {})[k]])));
  }
  if (r.histogram.length) {
    body.append(text("h3", `Histogram of ${s.study ? s.study.result : "the result"}`));
    const plot = svg("histogram");
    body.append(plot);
    Plots.histogram(plot, r.histogram, { x: s.result ? s.result.unit : "", y: "samples", title: "histogram" });
  }
  if (s.costs) {
    body.append(text("h3", "Life-cycle cost (present value)"));
    if (s.costs.note) body.append(text("p", s.costs.note, { class: "note" }));
    body.append(table(["stream", "mean", "95 % band"], ["initial", "protection", "repair", "total"].filter((k) => s.costs[k])
      .map((k) => [k, s.costs[k].mean, (s.costs[k].band || []).map(Plots.fmt).join(" … ")])));
  }
}

// ---- design --------------------------------------------------------------

function fillDesignChoices() {
  const select = $("d-solve"), old = select.value;
  select.replaceChildren();
  for (const tr of $("inputs-table").querySelectorAll("tbody tr")) {
    const kind = tr.querySelector("select").value, symbol = tr.dataset.symbol;
    if (kind === "value") select.append(new Option(symbol, symbol));
    else if (kind !== "reference" && kind !== "raw")
      for (const f of tr.querySelectorAll(".values input")) select.append(new Option(`${symbol}.${f.dataset.param}`, `${symbol}.${f.dataset.param}`));
  }
  if (old) select.value = old;
}

async function runDesign() {
  const answer = await api("/api/design", {
    name: $("f-name").value.trim(), text: studyText(), replace: $("replace-file").checked,
    solve: $("d-solve").value, beta: $("d-beta").value.trim(), at: $("d-at").value.trim(),
  });
  follow(answer.id);
}

async function showDesign(folder) {
  show("design");
  const r = await api(`/api/results?folder=${encodeURIComponent(folder)}`);
  const d = r.design, body = $("design-body");
  body.replaceChildren();
  if (!d) { body.append(text("p", "The design wrote no design.json.")); return; }
  const rows = Object.entries(d).filter(([, v]) => typeof v !== "object" || v === null).map(([k, v]) => [k, typeof v === "number" ? v : String(v)]);
  body.append(text("p", `${d.solve} = ${Plots.fmt(d.value)}`, { class: "key", id: "design-value", "data-value": d.value }));
  body.append(table(["", "value"], rows, "design.json"));
}

// ---- compare -------------------------------------------------------------

async function compare() {
  const folders = [...$("compare-folders").querySelectorAll("input:checked")].map((b) => b.value);
  const body = $("compare-body");
  body.replaceChildren();
  if (folders.length < 2) { body.append(text("p", "Choose two results folders or more.")); return; }
  const results = await Promise.all(folders.map((f) => api(`/api/results?folder=${encodeURIComponent(f)}`)));
  const plot = svg("β(t) of the variants");
  body.append(text("h3", "β(t) of each variant"), plot);
  const series = results.filter((r) => r.summary && r.summary.curve).map((r) => ({
    label: r.folder, points: r.summary.curve.map((row) => [row.t_years, row.beta === null ? NaN : row.beta]),
  }));
  const target = results[0].summary && results[0].summary.study ? results[0].summary.study.target_beta : NaN;
  Plots.lines(plot, series, { x: "years", y: "β", title: "β(t) of each variant", hlines: [{ y: target, label: `target β = ${target}` }] });
  const base = results[0].summary;
  const rows = decades(base.curve).map((row) => {
    const cells = [String(row.t_years)];
    for (const r of results) {
      const other = r.summary.curve.find((c) => c.t_years === row.t_years);
      cells.push(other ? other.beta : null);
    }
    for (const r of results.slice(1)) {
      const other = r.summary.curve.find((c) => c.t_years === row.t_years);
      cells.push(other && other.beta !== null && row.beta !== null ? other.beta - row.beta : null);
    }
    return cells;
  });
  body.append(table(["t (years)", ...folders.map((f) => `β ${f}`), ...folders.slice(1).map((f) => `Δβ ${f} − ${folders[0]}`)], rows,
    "β at the decades, and each variant's difference from the first"));
}

async function runAlternatives() {
  const studies = [...$("alt-studies").querySelectorAll("input:checked")].map((b) => b.value);
  const answer = await api("/api/alternatives", { studies, output: $("alt-output").value.trim() });
  follow(answer.id);
}

async function showAlternatives(folder) {
  show("compare");
  const r = await api(`/api/results?folder=${encodeURIComponent(folder)}`);
  const body = $("compare-body");
  body.replaceChildren(text("h3", "Alternatives"));
  const a = r.alternatives;
  if (!a) { body.append(text("p", "The comparison wrote no alternatives.json.")); return; }
  const unit = `${a.currency ? a.currency + " " : ""}per ${a.unit === "element" ? "element" : "m²"}`;
  const rate = a.inflation ? `at a discount rate of ${Plots.fmt(100 * a.discount_rate)} % with costs rising ${Plots.fmt(100 * a.inflation)} % a year`
    : `at a real discount rate of ${Plots.fmt(100 * a.discount_rate)} %`;
  body.append(text("p", `Present values ${unit} over ${a.horizon_years} years ${rate}, on the same ${a.samples} samples.`));
  for (const w of a.warnings || []) body.append(text("p", w, { class: "message error" }));
  if (a.cheapest !== null && a.cheapest !== undefined)
    body.append(text("p", `Cheapest: ${a.cheapest}`, { class: "key", id: "cheapest" }));
  const list = a.alternatives || [];
  const band = (b) => (b || []).map(Plots.fmt).join(" … ");
  body.append(table(["rank", "alternative", "expected total", "95 % band", "more than the cheapest", "95 % band", "P(cheapest is cheaper)"],
    list.map((x, k) => [a.cheapest === null || a.cheapest === undefined ? "–" : String(k + 1), x.name,
      x.total ? x.total.mean : null, x.total ? band(x.total.band) : "",
      x.difference ? x.difference.mean : (k === 0 && a.cheapest ? "the cheapest" : null),
      x.difference ? band(x.difference.band) : "", x.p_cheaper]),
    "each alternative against the cheapest, sample by sample"));
  const base = await folderLink(folder);
  const links = text("p", "");
  for (const file of ["report.html", "alternatives.json", "alternatives.csv", "results.xlsx"]) {
    if (!r.files.includes(file)) continue;
    const link = text("a", file, { href: base + file });
    if (file === "report.html") { link.target = "_blank"; link.rel = "noopener"; }
    links.append(link, " ");
  }
  body.append(links);
}

// ---- start ---------------------------------------------------------------

async function start() {
  state.catalogue = await api("/api/catalogue");
  const exportSelect = $("f-export"), newExport = $("new-export");
  exportSelect.append(new Option("(an own [model] below)", ""));
  for (const e of state.catalogue.exports) {
    const label = `${e.name}: ${e.result} (${e.plugin})`;
    exportSelect.append(new Option(label, e.name));
    newExport.append(new Option(label, e.name));
  }
  $("f-method").append(new Option("(default)", ""), ...state.catalogue.methods.map((m) => new Option(`${m.name}: ${m.description}`, m.name)));
  $("f-analyses").replaceChildren(...state.catalogue.analyses.map((a) => {
    const label = text("label", "", { for: `an-${a.name}` });
    const box = text("input", undefined, { type: "checkbox", id: `an-${a.name}`, value: a.name });
    box.addEventListener("change", scheduleCheck);
    label.append(box, " " + a.title);
    return label;
  }));
  $("p-limit").append(new Option("(none: depassivation)", ""),
    ...state.catalogue.propagation.limits.filter((l) => l.key !== "depassivation").map((l) => new Option(`${l.key}: ${l.result}`, l.key)));
  $("p-rate").append(new Option("(default)", ""), ...state.catalogue.propagation.rates.map((r) => new Option(`${r.key}: ${r.text}`, r.key)));
  $("p-limit").addEventListener("change", () => { addStageInputs(); scheduleCheck(); });
  $("p-rate").addEventListener("change", scheduleCheck);
  $("costs-fields").replaceChildren(...state.catalogue.costs.map((c) => {
    const row = text("div", undefined, { class: "row" });
    const input = text("input", undefined, { id: `c-${c.key}`, "data-key": c.key, spellcheck: "false" });
    if (c.text) input.dataset.text = "1";
    input.addEventListener("input", scheduleCheck);
    row.append(text("label", c.key.replaceAll("_", " "), { for: input.id }), input);
    return row;
  }));
  $("c-on").addEventListener("change", scheduleCheck);
  $("member-fields").replaceChildren(...state.catalogue.member.map((key) => {
    const row = text("div", undefined, { class: "row" });
    const input = text("input", undefined, { id: `m-${key}`, "data-key": key, spellcheck: "false" });
    input.addEventListener("input", scheduleCheck);
    row.append(text("label", key.replaceAll("_", " "), { for: input.id }), input);
    return row;
  }));
  $("m-on").addEventListener("change", scheduleCheck);
  $("add-correlation").addEventListener("click", () => { addCorrelation(null); scheduleCheck(); });
  $("add-evidence").addEventListener("click", () => { addEvidence(null); scheduleCheck(); });
  const examples = await api("/api/examples");
  $("example-list").replaceChildren(...examples.map((name) => {
    const li = document.createElement("li");
    const b = text("button", name.replace(/\.toml$/, "").replaceAll("_", " "), { type: "button" });
    b.addEventListener("click", async () => {
      try { fillForm(await api("/api/example", { name })); } catch (e) { say(e.message, true, "start"); }
    });
    li.append(b);
    return li;
  }));
  for (const tab of document.querySelectorAll(".view-tab")) tab.addEventListener("click", () => show(tab.dataset.view));
  $("new-study").addEventListener("click", () => fillForm({
    name: `${newExport.value}.toml`, form: { export: newExport.value, samples: "10000", inputs: [] }, more: "",
  }));
  $("open-local").addEventListener("change", async (e) => {
    const file = e.target.files[0];
    if (!file) return;
    const content = await file.text();
    try {
      const opened = await api("/api/form", { name: file.name, text: content });
      fillForm({ ...opened, name: file.name, text: content });
    } catch (err) { say(err.message, true, "start"); }
  });
  $("f-export").addEventListener("change", () => { buildInputs($("f-export").value, []); scheduleCheck(); });
  for (const id of ["f-name", "f-samples", "f-seed", "f-target", "f-start", "f-end", "f-step", "f-more",
    "f-evidence-file", "f-evidence-sd"])
    $(id).addEventListener("input", scheduleCheck);
  $("f-method").addEventListener("change", scheduleCheck);
  const guarded = (f, view) => async () => {
    try { say("", false, view); await f(); } catch (e) { say(e.message, true, view); }
  };
  $("save-study").addEventListener("click", guarded(saveStudy));
  $("run-study").addEventListener("click", guarded(runStudy));
  $("download-study").addEventListener("click", () => download($("f-name").value.split("/").pop() || "study.toml", studyText()));
  $("run-design").addEventListener("click", guarded(runDesign));
  $("compare-go").addEventListener("click", guarded(compare, "compare"));
  $("alt-go").addEventListener("click", guarded(runAlternatives, "compare"));
  $("results-folder").addEventListener("change", guarded(() => drawResults($("results-folder").value)));
  $("cancel-run").addEventListener("click", guarded(() => api("/api/cancel", { id: Number($("cancel-run").dataset.id) })));
  await refreshFiles();
  showRuns(await api("/api/runs"));
  watchRuns();
}

start().catch((e) => { document.body.prepend(text("p", `The workbench could not start: ${e.message}`, { class: "message error" })); });
