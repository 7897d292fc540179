// The timeline of one adrelay run: a lane per network, the interstitial
// mode, the start-up relay, waterfall runs and banners, and the trace below,
// filterable by network. Plain script, no libraries: the report inlines it
// into one page that opens from a file, and the browser playground loads it
// as it is.
//
// Records are [time_us, kind, subject, details, depth], as `adrelay report`
// writes them.
(function (global) {
  "use strict";

  var SVG = "http://www.w3.org/2000/svg";
  // RIGHT leaves room for half the widest time label past the last tick.
  var LANE = 26, LEFT = 130, RIGHT = 30, TOP = 28;
  // The fewest pixels a second may take, so that 5 s ticks keep their labels
  // apart; a longer run scrolls in its box rather than squeezing.
  var MIN_PX_PER_S = 8;

  function el(tag, attrs, text) {
    var e = tag.indexOf("svg:") === 0 ? document.createElementNS(SVG, tag.slice(4)) : document.createElement(tag);
    for (var k in attrs || {}) e.setAttribute(k, attrs[k]);
    if (text !== undefined) e.textContent = text;
    return e;
  }

  function seconds(us) { return (us / 1e6).toFixed(3); }

  // What a record means on the timeline: {lane, mark} or null.
  function classify(r, lastActor) {
    var kind = r[1], net = r[2], d = r[3];
    var first = d.split(" ")[0];
    if (kind === "sdk" || kind === "callback" || kind === "banner") {
      if (kind === "banner" || /banner/i.test(first)) return { lane: "banners", mark: "banner", net: net };
      if (kind === "sdk") return { lane: net, mark: /request|load|fetch|is_ready/i.test(first) ? "requested" : "call" };
      if (/fail|not_|error|expir|no_fill/i.test(first) || / false$/.test(d)) return { lane: net, mark: "failed" };
      if (/loaded|available|ready|playable|filled|success|configured|initiali[sz]ed/i.test(first))
        return { lane: net, mark: "filled" };
      return { lane: net, mark: "callback" };
    }
    if (kind === "ad") return { lane: net, mark: / on screen$/.test(d) ? "shown" : "closed" };
    if (kind === "create" && (net === "RewardA" || net === "RewardB") && lastActor)
      return { lane: lastActor, mark: "reward" };
    return null;
  }

  // Networks, marks, ad and waterfall spans, the start-up relay and the
  // interstitial mode, in one pass.
  function analyse(records) {
    var out = { networks: [], marks: [], ads: [], waterfalls: [], modes: [], startup: null, end: 0 };
    var seen = {}, lastActor = "", onScreen = null, run = null, loadGone = -1;
    records.forEach(function (r, i) {
      var t = r[0], kind = r[1], subject = r[2], d = r[3];
      out.end = Math.max(out.end, t);
      if (kind === "sdk" || kind === "callback" || kind === "ad" || kind === "banner") {
        if (!seen[subject]) { seen[subject] = true; out.networks.push(subject); }
      }
      var c = classify(r, lastActor);
      if (c) out.marks.push({ t: t, lane: c.lane, mark: c.mark, net: c.net || c.lane, index: i });
      if (kind === "sdk" || kind === "callback" || kind === "ad") lastActor = subject;
      if (kind === "ad") {
        if (/ on screen$/.test(d)) onScreen = { net: subject, kind: d.split(" ")[0], from: t };
        else if (onScreen) { onScreen.to = t; out.ads.push(onScreen); onScreen = null; }
      }
      if (kind === "state" && subject === "interstitial") out.modes.push({ t: t, text: d });
      if ((kind === "destroy" || kind === "deactivate") && subject === "Load" && loadGone < 0) loadGone = t;
      if (kind === "message" && subject === "more" && d === "moreload" && !run) run = { from: t, found: "" };
      if (kind === "create" && subject === "more game" && run) {
        run.to = t; run.found = lastActor; out.waterfalls.push(run); run = null;
      }
    });
    if (onScreen) { onScreen.to = out.end; out.ads.push(onScreen); }
    if (run) { run.to = out.end; run.found = "(none)"; out.waterfalls.push(run); }
    out.startup = { from: 0, to: loadGone < 0 ? out.end : loadGone, ended: loadGone >= 0 };
    out.networks.sort();
    return out;
  }

  // `avail` is the width of the box the timeline is drawn in (0 when it is
  // not laid out): the timeline takes it all, or scrolls in it when the run
  // is too long to fit.
  function drawTimeline(a, avail) {
    var lanes = ["start-up", "waterfall", "interstitial"].concat(a.networks, ["banners"]);
    var span = Math.max(a.end, 1e6);
    var width = Math.max(avail || 1100, 700, LEFT + RIGHT + Math.ceil(span / 1e6 * MIN_PX_PER_S));
    var x = function (t) { return LEFT + (t / span) * (width - LEFT - RIGHT); };
    var y = function (lane) { return TOP + lanes.indexOf(lane) * LANE; };
    var svg = el("svg:svg", { width: width, height: TOP + lanes.length * LANE + 10, class: "timeline" });

    lanes.forEach(function (lane, i) {
      var g = el("svg:g", { "data-lane": lane, class: "lane" + (i % 2 ? " odd" : "") });
      g.appendChild(el("svg:rect", { x: 0, y: y(lane), width: width, height: LANE, class: "lane-bg" }));
      g.appendChild(el("svg:text", { x: 6, y: y(lane) + 17, class: "lane-name" }, lane));
      svg.appendChild(g);
    });
    // Time axis: a tick every 5 or 10 s, labelled.
    var step = span > 120e6 ? 10e6 : 5e6;
    for (var t = 0; t <= span; t += step) {
      svg.appendChild(el("svg:line", { x1: x(t), x2: x(t), y1: TOP - 4, y2: TOP + lanes.length * LANE, class: "tick" }));
      svg.appendChild(el("svg:text", { x: x(t), y: TOP - 8, class: "tick-label" }, (t / 1e6) + " s"));
    }
    // A bar with its label inside, or else beside it when nothing else of
    // the lane comes before `room` (a time); hovering it shows the label
    // and the times in any case.
    function band(lane, from, to, cls, label, room) {
      var g = el("svg:g", { class: cls });
      g.appendChild(el("svg:title", {}, label + " " + seconds(from) + "–" + seconds(to) + " s"));
      g.appendChild(el("svg:rect", { x: x(from), y: y(lane) + 4, width: Math.max(2, x(to) - x(from)), height: LANE - 8 }));
      var needs = label.length * 6.5 + 8;
      if (x(to) - x(from) > needs) g.appendChild(el("svg:text", { x: x(from) + 4, y: y(lane) + 17 }, label));
      else if (room !== undefined && x(room) - x(to) > needs)
        g.appendChild(el("svg:text", { x: x(to) + 4, y: y(lane) + 17, class: "beside" }, label));
      svg.appendChild(g);
    }
    band("start-up", a.startup.from, a.startup.to, "span startup",
      a.startup.ended ? "start-up relay, \"Load\" gone" : "start-up relay, \"Load\" never removed", span);
    a.waterfalls.forEach(function (w, i) {
      var next = i + 1 < a.waterfalls.length ? a.waterfalls[i + 1].from : span;
      band("waterfall", w.from, w.to, "span waterfall", "run " + (i + 1) + (w.found ? ": " + w.found : ""), next);
    });
    a.modes.forEach(function (m, i) {
      var to = i + 1 < a.modes.length ? a.modes[i + 1].t : a.end;
      // `fill` holds the code of the network whose interstitial is in
      // reserve, 0 when there is none.
      var code = /(?:^| )fill=(\d+)/.exec(m.text);
      var fill = code !== null && Number(code[1]) !== 0;
      band("interstitial", m.t, Math.max(to, m.t + 1), "span mode" + (fill ? " mode-fill" : ""), m.text);
    });
    a.ads.forEach(function (ad) { band(ad.net, ad.from, ad.to, "span ad", ad.kind + " on screen"); });
    a.marks.forEach(function (m) {
      var c = el("svg:circle", { cx: x(m.t), cy: y(m.lane) + LANE / 2, r: 4, class: "mark " + m.mark, "data-index": m.index });
      c.appendChild(el("svg:title", {}, seconds(m.t) + " " + m.mark + (m.lane === "banners" ? " " + m.net : "")));
      svg.appendChild(c);
    });
    return svg;
  }

  function legend() {
    var box = el("div", { class: "legend" });
    ["requested", "filled", "failed", "shown", "closed", "reward", "callback", "banner"].forEach(function (m) {
      var s = el("span", { class: "key" });
      var svg = el("svg:svg", { width: 12, height: 12 });
      svg.appendChild(el("svg:circle", { cx: 6, cy: 6, r: 4, class: "mark " + m }));
      s.appendChild(svg);
      s.appendChild(document.createTextNode(" " + m));
      box.appendChild(s);
    });
    return box;
  }

  function drawTrace(records, networks) {
    var box = el("div", { class: "trace" });
    var select = el("select", { id: "network-filter" });
    ["(all)"].concat(networks, ["(layer)"]).forEach(function (n) { select.appendChild(el("option", { value: n }, n)); });
    var label = el("label", {}, "network ");
    label.appendChild(select);
    box.appendChild(label);
    var search = el("input", { id: "trace-search", type: "search", placeholder: "search the trace" });
    box.appendChild(search);
    var table = el("table");
    var known = {};
    networks.forEach(function (n) { known[n] = true; });
    records.forEach(function (r) {
      var tr = el("tr", { "data-network": known[r[2]] ? r[2] : "(layer)" });
      tr.appendChild(el("td", { class: "t" }, seconds(r[0])));
      var text = el("td", {}, Array(r[4] + 1).join("  ") + [r[1], r[2], r[3]].filter(Boolean).join(" "));
      text.className = "k-" + r[1];
      tr.appendChild(text);
      table.appendChild(tr);
    });
    // A row shows when it is of the chosen network and holds the searched
    // text (any case).
    function filter() {
      var v = select.value, q = search.value.toLowerCase();
      Array.prototype.forEach.call(table.rows, function (row) {
        row.hidden = (v !== "(all)" && row.getAttribute("data-network") !== v) ||
          (q !== "" && row.textContent.toLowerCase().indexOf(q) < 0);
      });
    }
    select.addEventListener("change", filter);
    search.addEventListener("input", filter);
    box.appendChild(table);
    return box;
  }

  // `traceRecords`, when given, is the trace listed below the timeline in
  // place of `records` (the playground lists the trace as run, and draws the
  // timeline from a run with named messages).
  function renderTimeline(container, records, title, traceRecords) {
    var a = analyse(records);
    container.textContent = "";
    container.appendChild(el("h1", {}, title || "adrelay timeline"));
    container.appendChild(el("p", { class: "summary" },
      (traceRecords || records).length + " records, " + seconds(a.end) + " s, networks: " + a.networks.join(", ")));
    container.appendChild(legend());
    var scroll = el("div", { class: "scroll" });
    container.appendChild(scroll);
    container.appendChild(drawTrace(traceRecords || records, a.networks));
    // Measured with the trace in place: the page's scroll bar it brings
    // narrows the box.
    scroll.appendChild(drawTimeline(a, scroll.clientWidth));
    return a;
  }

  global.adrelayTimeline = { render: renderTimeline, analyse: analyse };

  // A report page carries its trace inline; render it as soon as it is read.
  if (typeof document !== "undefined") {
    var data = document.getElementById("adrelay-trace");
    if (data) {
      var page = JSON.parse(data.textContent);
      renderTimeline(document.getElementById("app"), page.records, page.title);
      document.body.setAttribute("data-status", "drawn");
    }
  }
})(this);
