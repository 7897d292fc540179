// The figures of many sessions as pictures: the time to the first
// interstitial as a histogram and a cumulative curve, per-network counts as
// bars, revenue per session, and the table of figures, for one sweep or two
// compared (A and B overlaid). Plain script and our own SVG, as the
// timeline: the page that `adrelay sessions --html` or `adrelay compare
// --html` writes inlines it and fetches nothing.
//
// The page's data: {title, sessions, sides: [{name, label}], columns:
// {name: {measure, sides: [{counts: [[value, sessions], ...]}]}}, figures:
// [{name, a, b, difference, ci95, significant, interval}]}.
(function (global) {
  "use strict";

  var SVG = "http://www.w3.org/2000/svg";
  var W = 560, H = 270, M = { left: 58, right: 16, top: 34, bottom: 42 };

  function el(tag, attrs, text) {
    var e = tag.indexOf("svg:") === 0 ? document.createElementNS(SVG, tag.slice(4)) : document.createElement(tag);
    for (var k in attrs || {}) e.setAttribute(k, attrs[k]);
    if (text !== undefined) e.textContent = text;
    return e;
  }

  // As the command line prints them: two decimals from 1 up, four figures below.
  function num(v) {
    if (v === null || v === undefined) return "-";
    var s = Math.abs(v) >= 1 || v === 0 ? v.toFixed(2) : v.toPrecision(4);
    if (s.indexOf(".") >= 0 && s.indexOf("e") < 0) s = s.replace(/0+$/, "").replace(/\.$/, "");
    return s;
  }
  function percent(v) { return (v === 0 ? "0" : (100 * v).toFixed(v < 0.1 ? 1 : 0)) + " %"; }

  // Round steps for an axis from 0 (or lo) to hi: about `count` of them.
  function ticks(lo, hi, count) {
    var span = hi - lo || 1, raw = span / count, mag = Math.pow(10, Math.floor(Math.log10(raw)));
    var step = [1, 2, 5, 10].map(function (m) { return m * mag; }).filter(function (s) { return s >= raw; })[0];
    var out = [];
    for (var t = Math.ceil(lo / step) * step; t <= hi + step * 1e-9; t += step) out.push(+t.toPrecision(12));
    return { step: step, values: out };
  }

  // A frame with its axes: x and y map data to pixels.
  function frame(title, xlabel, ylabel, xr, yr, opts) {
    opts = opts || {};
    var svg = el("svg:svg", { width: W, height: H, class: "plot" });
    svg.appendChild(el("svg:text", { x: M.left, y: 18, class: "plot-title" }, title));
    var x = function (v) { return M.left + (v - xr[0]) / (xr[1] - xr[0] || 1) * (W - M.left - M.right); };
    var y = function (v) { return H - M.bottom - (v - yr[0]) / (yr[1] - yr[0] || 1) * (H - M.top - M.bottom); };
    ticks(yr[0], yr[1], 5).values.forEach(function (t) {
      svg.appendChild(el("svg:line", { x1: M.left, x2: W - M.right, y1: y(t), y2: y(t), class: "grid" }));
      svg.appendChild(el("svg:text", { x: M.left - 6, y: y(t) + 4, class: "tick-label y" },
        opts.yPercent ? percent(t) : num(t)));
    });
    if (!opts.noXTicks)
      ticks(xr[0], xr[1], 8).values.forEach(function (t) {
        svg.appendChild(el("svg:line", { x1: x(t), x2: x(t), y1: H - M.bottom, y2: H - M.bottom + 4, class: "axis" }));
        svg.appendChild(el("svg:text", { x: x(t), y: H - M.bottom + 16, class: "tick-label" }, num(t)));
      });
    svg.appendChild(el("svg:line", { x1: M.left, x2: W - M.right, y1: H - M.bottom, y2: H - M.bottom, class: "axis" }));
    svg.appendChild(el("svg:line", { x1: M.left, x2: M.left, y1: M.top, y2: H - M.bottom, class: "axis" }));
    svg.appendChild(el("svg:text", { x: (M.left + W - M.right) / 2, y: H - 6, class: "axis-label" }, xlabel));
    svg.appendChild(el("svg:text", { x: 14, y: (M.top + H - M.bottom) / 2, class: "axis-label",
      transform: "rotate(-90 14 " + (M.top + H - M.bottom) / 2 + ")" }, ylabel));
    return { svg: svg, x: x, y: y };
  }

  function rect(f, x0, x1, y0, y1, cls, tip) {
    var r = el("svg:rect", { x: f.x(x0), y: f.y(y1), width: Math.max(1, f.x(x1) - f.x(x0)),
      height: Math.max(0, f.y(y0) - f.y(y1)), class: cls });
    r.appendChild(el("svg:title", {}, tip));
    f.svg.appendChild(r);
  }

  function figureBox(kind, svg, note) {
    var box = el("figure", { class: "plot-box", "data-plot": kind });
    box.appendChild(svg);
    if (note) box.appendChild(el("figcaption", {}, note));
    return box;
  }

  // Sessions of each side with a value, and with none, of a time column.
  function timeSides(page, col) {
    return col.sides.map(function (s) {
      var seen = 0;
      s.counts.forEach(function (c) { seen += c[1]; });
      return { counts: s.counts, seen: seen, never: page.sessions - seen };
    });
  }

  function histogram(page, name, col, unit, title, xlabel) {
    var sides = col.measure === "time" ? timeSides(page, col) : col.sides.map(function (s) { return { counts: s.counts }; });
    var hi = 0;
    sides.forEach(function (s) { s.counts.forEach(function (c) { hi = Math.max(hi, c[0] / unit); }); });
    var bins = ticks(0, hi || 1, 36), step = bins.step, n = Math.floor(hi / step) + 1;
    var top = 0;
    sides.forEach(function (s) {
      s.bins = [];
      for (var i = 0; i < n; ++i) s.bins.push(0);
      s.counts.forEach(function (c) { s.bins[Math.min(n - 1, Math.floor(c[0] / unit / step))] += c[1]; });
      s.bins = s.bins.map(function (b) { return b / page.sessions; });
      top = Math.max.apply(null, [top].concat(s.bins));
    });
    var f = frame(title, xlabel, "share of sessions", [0, n * step], [0, top * 1.08 || 1], { yPercent: true });
    sides.forEach(function (s, k) {
      s.bins.forEach(function (b, i) {
        if (b > 0)
          rect(f, i * step, (i + 1) * step, 0, b, "bar side-" + k,
            page.sides[k].name + ": " + num(i * step) + "–" + num((i + 1) * step) + ", " + percent(b));
      });
    });
    var note = col.measure === "time" ? sides.map(function (s, k) {
      return page.sides[k].name + ": none in " + percent(s.never / page.sessions) + " of sessions";
    }).join("; ") : "";
    return figureBox("histogram " + name, f.svg, note);
  }

  function cumulative(page, name, col, title) {
    var sides = timeSides(page, col), hi = 0;
    sides.forEach(function (s) { s.counts.forEach(function (c) { hi = Math.max(hi, c[0] / 1000); }); });
    var f = frame(title, "seconds since start", "sessions with one by then", [0, hi || 1], [0, 1], { yPercent: true });
    sides.forEach(function (s, k) {
      var sum = 0, points = [[f.x(0), f.y(0)]];
      s.counts.forEach(function (c) {
        points.push([f.x(c[0] / 1000), f.y(sum / page.sessions)]);
        sum += c[1];
        points.push([f.x(c[0] / 1000), f.y(sum / page.sessions)]);
      });
      points.push([f.x(hi || 1), f.y(sum / page.sessions)]);
      var line = el("svg:polyline", { points: points.map(function (p) { return p[0].toFixed(1) + "," + p[1].toFixed(1); }).join(" "),
        class: "curve side-" + k });
      line.appendChild(el("svg:title", {}, page.sides[k].name + ": " + percent(sum / page.sessions) + " by the end"));
      f.svg.appendChild(line);
    });
    return figureBox("cumulative " + name, f.svg);
  }

  // The mean per session of each column of a family, one group of bars per member.
  function bars(page, family, members, title) {
    var means = members.map(function (m) {
      return page.columns[m].sides.map(function (s) {
        var sum = 0;
        s.counts.forEach(function (c) { sum += c[0] * c[1]; });
        return sum / page.sessions;
      });
    });
    var top = 0;
    means.forEach(function (g) { top = Math.max.apply(null, [top].concat(g)); });
    var ns = page.sides.length;
    var f = frame(title, "", "per session", [0, members.length], [0, top * 1.1 || 1], { noXTicks: true });
    members.forEach(function (m, i) {
      var label = m.slice(family.length + 1);
      means[i].forEach(function (v, k) {
        var x0 = i + 0.12 + k * 0.76 / ns;
        rect(f, x0, x0 + 0.76 / ns, 0, v, "bar solid side-" + k, page.sides[k].name + " " + label + ": " + num(v));
      });
      f.svg.appendChild(el("svg:text", { x: f.x(i + 0.5), y: H - M.bottom + 14, class: "tick-label" + (members.length > 8 ? " slanted" : ""),
        transform: members.length > 8 ? "rotate(-25 " + f.x(i + 0.5) + " " + (H - M.bottom + 14) + ")" : "" }, label));
    });
    return figureBox("bars " + family, f.svg);
  }

  function legend(page) {
    var box = el("div", { class: "legend" });
    page.sides.forEach(function (s, k) {
      var key = el("span", { class: "key" });
      var svg = el("svg:svg", { width: 12, height: 12 });
      svg.appendChild(el("svg:rect", { x: 1, y: 1, width: 10, height: 10, class: "bar solid side-" + k }));
      key.appendChild(svg);
      key.appendChild(document.createTextNode(" " + (page.sides.length > 1 ? s.name + ": " : "") + s.label));
      box.appendChild(key);
    });
    return box;
  }

  function table(page) {
    var two = page.sides.length > 1;
    var t = el("table", { class: "figures" });
    var head = el("tr");
    (two ? ["figure", "A", "B", "B − A", "95 % interval", "interval", ""] : ["figure", "value"]).forEach(function (h) {
      head.appendChild(el("th", {}, h));
    });
    t.appendChild(head);
    page.figures.forEach(function (f) {
      var tr = el("tr", { "data-figure": f.name, class: f.significant ? "marked" : "" });
      var cells = two ? [f.name, num(f.a), num(f.b), num(f.difference),
        f.ci95 ? "[" + num(f.ci95[0]) + ", " + num(f.ci95[1]) + "]" : "-", f.interval, f.significant ? "excludes 0" : ""]
        : [f.name, num(f.a)];
      cells.forEach(function (c, i) { tr.appendChild(el("td", { class: i === 0 ? "name" : "n" }, c)); });
      t.appendChild(tr);
    });
    return t;
  }

  var FAMILY_TITLES = {
    waterfall_finds: "Waterfall finds per session, by network",
    impressions: "Ads on screen per session, by network",
    rewards_placed: "Rewards placed per session, by slot",
    timeouts: "Load time-outs per session, by network",
    rewards_dropped: "Rewards dropped per session, by network",
    revenue: "Revenue per session, by network"
  };

  function render(container, page) {
    container.textContent = "";
    container.appendChild(el("h1", {}, page.title));
    container.appendChild(el("p", { class: "summary" }, page.sessions + " sessions" +
      (page.sides.length > 1 ? " of each, paired" : "") + "; " + page.figures.length + " figures"));
    container.appendChild(legend(page));
    var plots = el("div", { class: "plots" });
    var first = page.columns.first_interstitial_ms;
    if (first) {
      plots.appendChild(histogram(page, "first_interstitial_ms", first, 1000, "Time to the first interstitial",
        "seconds since start"));
      plots.appendChild(cumulative(page, "first_interstitial_ms", first, "First interstitial on screen by then"));
    }
    // A family of counts with a member per network or slot gets its bars.
    var families = {};
    Object.keys(page.columns).forEach(function (name) {
      var dot = name.indexOf(".");
      if (dot > 0 && page.columns[name].measure === "count") {
        var fam = name.slice(0, dot);
        (families[fam] = families[fam] || []).push(name);
      }
    });
    Object.keys(FAMILY_TITLES).concat(Object.keys(families).filter(function (f) { return !FAMILY_TITLES[f]; }))
      .forEach(function (fam) {
        if (families[fam]) plots.appendChild(bars(page, fam, families[fam].sort(), FAMILY_TITLES[fam] || fam));
      });
    if (page.columns.revenue)
      plots.appendChild(histogram(page, "revenue", page.columns.revenue, 1, "Revenue per session", "revenue"));
    container.appendChild(plots);
    container.appendChild(el("h2", {}, "Figures"));
    container.appendChild(table(page));
    if (page.sides.length > 1)
      container.appendChild(el("p", { class: "note" }, "Marked: the 95 % interval of B − A excludes 0. " +
        "Means: normal interval of the paired per-session differences; quantiles and shares: paired bootstrap. " +
        "Times in milliseconds; a session with none counts at its end, except in the share of nevers."));
  }

  global.adrelayPlots = { render: render };

  if (typeof document !== "undefined") {
    var data = document.getElementById("adrelay-plots");
    if (data) {
      render(document.getElementById("app"), JSON.parse(data.textContent));
      document.body.setAttribute("data-status", "drawn");
    }
  }
})(this);
