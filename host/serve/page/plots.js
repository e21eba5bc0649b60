// Plots drawn in the page from the results, as SVG: black and greys with
// dashes and markers, so that they read in grey scale and in print, and
// each point's values on hover.
"use strict";

const Plots = (() => {
  const NS = "http://www.w3.org/2000/svg";
  const W = 640, H = 320, M = { left: 64, right: 16, top: 16, bottom: 44 };
  const STYLES = [
    { stroke: "#000", dash: "", marker: "circle" },
    { stroke: "#555", dash: "6 4", marker: "square" },
    { stroke: "#333", dash: "2 3", marker: "triangle" },
    { stroke: "#777", dash: "10 3 2 3", marker: "diamond" },
  ];

  function el(name, attrs, parent) {
    const e = document.createElementNS(NS, name);
    for (const [k, v] of Object.entries(attrs || {})) e.setAttribute(k, v);
    if (parent) parent.appendChild(e);
    return e;
  }

  function fmt(x) {
    if (x === null || x === undefined || !isFinite(x)) return "–";
    const a = Math.abs(x);
    return a !== 0 && (a < 1e-3 || a >= 1e6) ? x.toExponential(3) : String(Number(x.toPrecision(4)));
  }

  function ticks(lo, hi, n) {
    if (!(hi > lo)) return [lo];
    const raw = (hi - lo) / n, mag = Math.pow(10, Math.floor(Math.log10(raw)));
    const step = [1, 2, 5, 10].map((m) => m * mag).find((s) => s >= raw);
    const out = [];
    for (let t = Math.ceil(lo / step) * step; t <= hi + step * 1e-9; t += step) out.push(Number(t.toPrecision(12)));
    return out;
  }

  function frame(svg, xs, ys, labels) {
    svg.setAttribute("viewBox", `0 0 ${W} ${H}`);
    svg.setAttribute("role", "img");
    let [x0, x1] = xs, [y0, y1] = ys;
    if (x1 === x0) x1 = x0 + 1;
    if (y1 === y0) { y0 -= 1; y1 += 1; }
    const sx = (x) => M.left + (x - x0) / (x1 - x0) * (W - M.left - M.right);
    const sy = (y) => H - M.bottom - (y - y0) / (y1 - y0) * (H - M.top - M.bottom);
    const axes = el("g", { class: "axes" }, svg);
    el("rect", { x: M.left, y: M.top, width: W - M.left - M.right, height: H - M.top - M.bottom, fill: "none", stroke: "#000" }, axes);
    for (const t of ticks(x0, x1, 8)) {
      el("line", { x1: sx(t), x2: sx(t), y1: H - M.bottom, y2: H - M.bottom + 4, stroke: "#000" }, axes);
      el("text", { x: sx(t), y: H - M.bottom + 16, "text-anchor": "middle" }, axes).textContent = fmt(t);
    }
    for (const t of ticks(y0, y1, 6)) {
      el("line", { x1: M.left - 4, x2: W - M.right, y1: sy(t), y2: sy(t), stroke: "#ddd" }, axes);
      el("text", { x: M.left - 6, y: sy(t) + 4, "text-anchor": "end" }, axes).textContent = fmt(t);
    }
    el("text", { x: (W + M.left) / 2, y: H - 6, "text-anchor": "middle" }, axes).textContent = labels.x;
    el("text", { x: 14, y: (H - M.bottom) / 2, transform: `rotate(-90 14 ${(H - M.bottom) / 2})`, "text-anchor": "middle" }, axes).textContent = labels.y;
    return { sx, sy, x0, x1, y0, y1 };
  }

  function marker(g, kind, x, y, stroke) {
    const r = 3;
    if (kind === "square") return el("rect", { x: x - r, y: y - r, width: 2 * r, height: 2 * r, fill: "#fff", stroke }, g);
    if (kind === "triangle") return el("path", { d: `M${x} ${y - r}L${x + r} ${y + r}L${x - r} ${y + r}Z`, fill: "#fff", stroke }, g);
    if (kind === "diamond") return el("path", { d: `M${x} ${y - r}L${x + r} ${y}L${x} ${y + r}L${x - r} ${y}Z`, fill: "#fff", stroke }, g);
    return el("circle", { cx: x, cy: y, r, fill: "#fff", stroke }, g);
  }

  // series: [{label, points: [[x, y]], band: [[x, lo, hi]]}]; options:
  // {x, y, title, hlines: [{y, label}], vlines: [{x, label}]}.
  function lines(svg, series, options) {
    svg.replaceChildren();
    const all = series.flatMap((s) => s.points.concat((s.band || []).flatMap((b) => [[b[0], b[1]], [b[0], b[2]]])))
      .filter((p) => isFinite(p[0]) && isFinite(p[1]));
    for (const h of options.hlines || []) if (isFinite(h.y)) all.push([all.length ? all[0][0] : 0, h.y]);
    if (!all.length) { el("text", { x: 20, y: 30 }, svg).textContent = "Nothing to draw."; return; }
    const xs = all.map((p) => p[0]), ys = all.map((p) => p[1]);
    const f = frame(svg, [Math.min(...xs), Math.max(...xs)], [Math.min(...ys), Math.max(...ys)], options);
    el("title", {}, svg).textContent = options.title || "";
    // Nothing is drawn outside the axes: a band that opens to infinity ends there.
    const clip = `clip-${Math.random().toString(36).slice(2)}`;
    el("rect", { x: M.left, y: M.top, width: W - M.left - M.right, height: H - M.top - M.bottom },
      el("clipPath", { id: clip }, el("defs", {}, svg)));
    series.forEach((s, k) => {
      const st = STYLES[k % STYLES.length];
      const g = el("g", { class: "series", "clip-path": `url(#${clip})` }, svg);
      if (s.band && s.band.length) {
        const ok = s.band.filter((b) => b.every(isFinite));
        const d = ok.map((b, i) => `${i ? "L" : "M"}${f.sx(b[0])} ${f.sy(b[2])}`).join("") +
          ok.slice().reverse().map((b) => `L${f.sx(b[0])} ${f.sy(b[1])}`).join("") + "Z";
        el("path", { d, fill: "#000", "fill-opacity": 0.1, stroke: "none" }, g);
      }
      let d = "", open = false;
      for (const p of s.points) {
        if (!isFinite(p[1])) { open = false; continue; }
        d += `${open ? "L" : "M"}${f.sx(p[0])} ${f.sy(p[1])}`;
        open = true;
      }
      el("path", { d, fill: "none", stroke: st.stroke, "stroke-width": 2, "stroke-dasharray": st.dash }, g);
      const every = Math.max(1, Math.ceil(s.points.length / 40));
      s.points.forEach((p, i) => {
        if (!isFinite(p[1])) return;
        const m = marker(g, st.marker, f.sx(p[0]), f.sy(p[1]), st.stroke);
        if (i % every !== 0) m.setAttribute("opacity", 0);
        el("title", {}, m).textContent = `${s.label}: ${options.x} ${fmt(p[0])}, ${options.y} ${fmt(p[1])}`;
      });
    });
    for (const h of options.hlines || []) {
      if (!isFinite(h.y)) continue;
      el("line", { x1: M.left, x2: W - M.right, y1: f.sy(h.y), y2: f.sy(h.y), stroke: "#000", "stroke-dasharray": "3 3" }, svg);
      el("text", { x: W - M.right - 4, y: f.sy(h.y) - 4, "text-anchor": "end" }, svg).textContent = h.label;
    }
    for (const v of options.vlines || []) {
      if (!isFinite(v.x)) continue;
      el("line", { x1: f.sx(v.x), x2: f.sx(v.x), y1: M.top, y2: H - M.bottom, stroke: "#000", "stroke-dasharray": "1 3" }, svg);
      const right = f.sx(v.x) > (W + M.left) / 2;
      el("text", { x: f.sx(v.x) + (right ? -4 : 4), y: M.top + 14, "text-anchor": right ? "end" : "start" }, svg).textContent = v.label;
    }
    if (series.length > 1) {
      series.forEach((s, k) => {
        const st = STYLES[k % STYLES.length], y = M.top + 14 + 16 * k, x = M.left + 12;
        el("line", { x1: x, x2: x + 28, y1: y, y2: y, stroke: st.stroke, "stroke-width": 2, "stroke-dasharray": st.dash }, svg);
        marker(svg, st.marker, x + 14, y, st.stroke);
        el("text", { x: x + 34, y: y + 4 }, svg).textContent = s.label;
      });
    }
  }

  // bars: [{label, value}], horizontal, from zero.
  function bars(svg, bars, options) {
    svg.replaceChildren();
    const h = Math.max(120, 28 * bars.length + M.top + M.bottom);
    svg.setAttribute("viewBox", `0 0 ${W} ${h}`);
    svg.setAttribute("role", "img");
    el("title", {}, svg).textContent = options.title || "";
    const lo = Math.min(0, ...bars.map((b) => b.value)), hi = Math.max(0, ...bars.map((b) => b.value));
    const left = 120, right = W - M.right;
    const sx = (x) => left + (x - lo) / ((hi - lo) || 1) * (right - left);
    bars.forEach((b, i) => {
      const y = M.top + 28 * i;
      el("text", { x: left - 6, y: y + 16, "text-anchor": "end" }, svg).textContent = b.label;
      const r = el("rect", { x: Math.min(sx(0), sx(b.value)), y: y + 4, width: Math.abs(sx(b.value) - sx(0)), height: 18,
        fill: b.value < 0 ? "#fff" : "#555", stroke: "#000" }, svg);
      el("title", {}, r).textContent = `${b.label}: ${fmt(b.value)}`;
      el("text", { x: sx(b.value) + (b.value < 0 ? -4 : 4), y: y + 17, "text-anchor": b.value < 0 ? "end" : "start" }, svg).textContent = fmt(b.value);
    });
    el("line", { x1: sx(0), x2: sx(0), y1: M.top, y2: h - M.bottom + 8, stroke: "#000" }, svg);
    el("text", { x: (left + right) / 2, y: h - 8, "text-anchor": "middle" }, svg).textContent = options.x || "";
  }

  // bins: [[centre, count]]
  function histogram(svg, bins, options) {
    svg.replaceChildren();
    if (!bins.length) { el("text", { x: 20, y: 30 }, svg).textContent = "No histogram."; return; }
    const width = bins.length > 1 ? bins[1][0] - bins[0][0] : 1;
    const f = frame(svg, [bins[0][0] - width / 2, bins[bins.length - 1][0] + width / 2], [0, Math.max(...bins.map((b) => b[1]))], options);
    el("title", {}, svg).textContent = options.title || "";
    for (const [c, n] of bins) {
      const r = el("rect", { x: f.sx(c - width / 2), y: f.sy(n), width: Math.max(0.5, f.sx(c + width / 2) - f.sx(c - width / 2)),
        height: f.sy(0) - f.sy(n), fill: "#888", stroke: "#000", "stroke-width": 0.5 }, svg);
      el("title", {}, r).textContent = `${fmt(c - width / 2)} to ${fmt(c + width / 2)}: ${n}`;
    }
  }

  // A small density for an input's row.
  function density(svg, points, quantiles) {
    svg.replaceChildren();
    svg.setAttribute("viewBox", "0 0 120 36");
    svg.setAttribute("role", "img");
    if (!points.length) return;
    const x0 = points[0][0], x1 = points[points.length - 1][0], top = Math.max(...points.map((p) => p[1])) || 1;
    const sx = (x) => 2 + (x - x0) / ((x1 - x0) || 1) * 116, sy = (y) => 34 - y / top * 30;
    el("path", { d: points.map((p, i) => `${i ? "L" : "M"}${sx(p[0])} ${sy(p[1])}`).join(""), fill: "none", stroke: "#000" }, svg);
    for (const q of quantiles) el("line", { x1: sx(q), x2: sx(q), y1: 34, y2: 4, stroke: "#777", "stroke-dasharray": "2 2" }, svg);
    el("title", {}, svg).textContent = `5 %: ${fmt(quantiles[0])}, 50 %: ${fmt(quantiles[1])}, 95 %: ${fmt(quantiles[2])}`;
  }

  return { lines, bars, histogram, density, fmt };
})();
