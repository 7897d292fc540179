// The playground page: the scenario editor, Run, the timeline (the report's
// own renderer, timeline.js), the trace, and many sessions in a worker.
//
// The query string drives it without hands, for the browser test and for
// links that open a scenario ready to look at:
//   ?scenario=menu.json   open an example (default: the built-in scenario)
//   ?text=...             open this text instead
//   &run                  run it at once, on the page's thread
//   &run=worker           run it at once, as the Run button does (in a worker)
//   &sessions=N           run N sessions at once
//   &messages             trace named messages and delayed calls
//   &time=K               time K runs of it and say how long one took
//   &report=PATH          then PUT what was shown, as JSON, to PATH on this origin
// When all that is asked is done, <body data-status> is "done".
(function () {
  "use strict";

  var $ = function (id) { return document.getElementById(id); };
  var editor = $("scenario"), gutter = $("gutter"), errorBox = $("error");
  var params = new URLSearchParams(location.search);
  var sim = null;
  var source = "scenario.json"; // the name errors give the text
  var pending = 0;              // tasks the query string asked for, not yet done
  var errorLine = 0;            // the line an error points at, marked in the gutter

  function status(text) { $("status").textContent = text; }

  function taskDone() {
    if (--pending !== 0) return;
    document.body.setAttribute("data-status", "done");
    if (params.has("report")) report(params.get("report"));
  }

  // What the page shows, for a test to read back: sent only to this origin.
  function report(path) {
    var to = new URL(path, location.href);
    if (to.origin !== location.origin) throw new Error("report: " + path + " is not on this page's origin");
    var b = document.body;
    var shown = {
      run: b.getAttribute("data-run"),
      trace: $("jsonl").textContent,
      sessions: b.getAttribute("data-sessions"),
      sessionsJson: $("sessions-json").textContent,
      progress: [$("sessions-progress").value, $("sessions-progress").max],
      error: errorBox.hidden ? null : {
        message: errorBox.querySelector(".message").textContent,
        line: Number(errorBox.getAttribute("data-line") || 0),
        column: Number(errorBox.getAttribute("data-column") || 0),
        marked: Number((gutter.querySelector(".error-line") || { textContent: "0" }).textContent)
      },
      runMs: b.getAttribute("data-run-ms")
    };
    fetch(to, { method: "PUT", body: JSON.stringify(shown) });
  }

  function drawGutter() {
    var lines = editor.value.split("\n").length, before = "", after = "";
    for (var i = 1; i <= lines; i++) {
      if (i < errorLine || !errorLine) before += i + "\n";
      else if (i > errorLine) after += i + "\n";
    }
    gutter.textContent = before;
    if (errorLine) {
      var mark = document.createElement("span");
      mark.className = "error-line";
      mark.textContent = errorLine;
      gutter.appendChild(mark);
      gutter.appendChild(document.createTextNode(after));
    }
    gutter.scrollTop = editor.scrollTop;
  }

  function setText(text, name) {
    editor.value = text;
    source = name || "scenario.json";
    clearError();
    drawGutter();
  }

  function clearError() {
    errorBox.hidden = true;
    errorBox.textContent = "";
    errorBox.removeAttribute("data-line");
    errorBox.removeAttribute("data-column");
    if (errorLine) {
      errorLine = 0;
      drawGutter();
    }
  }

  // The message as the command line gives it, and, when it points into the
  // text, the line with a caret under the column, the line marked in the
  // gutter and the cursor put there.
  function showError(outcome) {
    clearError();
    errorBox.hidden = false;
    var head = document.createElement("div");
    head.className = "message";
    head.textContent = "adrelay: " + outcome.error;
    errorBox.appendChild(head);
    if (outcome.line > 0) {
      errorBox.setAttribute("data-line", outcome.line);
      errorBox.setAttribute("data-column", outcome.column);
      var lines = editor.value.split("\n");
      var line = lines[outcome.line - 1] || "";
      var at = document.createElement("pre");
      at.className = "at";
      var number = outcome.line + " | ";
      at.textContent = number + line + "\n" + " ".repeat(number.length + Math.max(outcome.column - 1, 0)) + "^";
      errorBox.appendChild(at);
      errorLine = outcome.line;
      var offset = 0;
      for (var i = 0; i < outcome.line - 1 && i < lines.length; i++) offset += lines[i].length + 1;
      offset += Math.max(outcome.column - 1, 0);
      editor.focus();
      editor.setSelectionRange(offset, Math.min(offset + 1, editor.value.length));
      var lineHeight = parseFloat(getComputedStyle(editor).lineHeight);
      editor.scrollTop = Math.max(0, (outcome.line - 4) * lineHeight);
      drawGutter();
    }
  }

  // A JSON Lines trace as the renderer's records: [time_us, kind, subject, details, depth].
  function recordsOf(jsonl) {
    return jsonl.split("\n").filter(Boolean).map(function (line) {
      var r = JSON.parse(line);
      return [r.time_us, r.kind, r.subject, r.details, r.depth || 0];
    });
  }

  function showRun(out, drawn, started) {
    if (!out.ok) {
      showError(out);
      status("not run: the scenario has an error");
      document.body.setAttribute("data-run", "error");
      return;
    }
    clearError();
    var trace = recordsOf(out.text);
    adrelayTimeline.render($("timeline"), recordsOf(drawn), "adrelay: " + source, trace);
    $("jsonl").textContent = out.text;
    var link = $("download");
    if (link.href) URL.revokeObjectURL(link.href);
    link.href = URL.createObjectURL(new Blob([out.text], { type: "application/x-ndjson" }));
    status(trace.length + " records in " + Math.round(performance.now() - started) + " ms");
    document.body.setAttribute("data-run", "done");
  }

  // Run and Ctrl+Enter run in a worker, so that a long run leaves the page
  // alive (a run asked for while one is going stops it). Opened with ?run,
  // the page runs at once on its own thread, so that what it shows when it
  // has loaded (a link, a screenshot) is the result.
  var runner = null, running = false;
  function run(onEnd) {
    var messages = $("messages").checked;
    var started = performance.now();
    if (runner && running) {
      runner.terminate();
      runner = null;
    }
    if (!runner) runner = new Worker("worker.js");
    running = true;
    status("running…");
    runner.onmessage = function (e) {
      running = false;
      showRun(e.data.run, e.data.drawn, started);
      if (typeof onEnd === "function") onEnd();
    };
    runner.postMessage({ kind: "run", text: editor.value, source: source, messages: messages });
  }

  function runHere() {
    var messages = $("messages").checked;
    var started = performance.now();
    var out = sim.run(editor.value, source, messages);
    // The waterfall runs are read off named messages, as in the report.
    var drawn = out.ok && !messages ? sim.run(editor.value, source, true).text : out.text;
    showRun(out, drawn, started);
  }

  var worker = null;
  function runSessions(n, onEnd) {
    if (worker) worker.terminate();
    worker = new Worker("worker.js");
    var progress = $("sessions-progress"), count = $("sessions-count");
    progress.max = n;
    progress.value = 0;
    count.textContent = "0/" + n;
    $("sessions-text").textContent = "";
    $("sessions-json").textContent = "";
    var started = performance.now();
    worker.onmessage = function (e) {
      var m = e.data;
      if (m.progress !== undefined) {
        progress.value = m.progress;
        count.textContent = m.progress + "/" + n;
        return;
      }
      worker.terminate();
      worker = null;
      if (m.error) {
        showError(m.error);
        count.textContent = "not run: the scenario has an error";
        document.body.setAttribute("data-sessions", "error");
      } else {
        $("sessions-text").textContent = m.text;
        $("sessions-json").textContent = m.json;
        count.textContent = n + "/" + n + " in " + ((performance.now() - started) / 1000).toFixed(1) + " s";
        document.body.setAttribute("data-sessions", "done");
      }
      if (onEnd) onEnd();
    };
    worker.postMessage({ kind: "sessions", text: editor.value, source: source, n: n });
  }

  function load(name) {
    if (!name) {
      setText(sim.defaultScenario(), "default.json");
      return Promise.resolve();
    }
    return fetch("scenarios/" + encodeURIComponent(name)).then(function (r) {
      if (!r.ok) throw new Error("scenarios/" + name + ": " + r.status + " " + r.statusText);
      return r.text();
    }).then(function (text) { setText(text, name); });
  }

  editor.addEventListener("input", function () { clearError(); drawGutter(); });
  editor.addEventListener("scroll", function () { gutter.scrollTop = editor.scrollTop; });
  editor.addEventListener("keydown", function (e) {
    if (e.key === "Enter" && (e.ctrlKey || e.metaKey)) { e.preventDefault(); run(); }
  });
  $("run").addEventListener("click", function () { run(); });
  $("example").addEventListener("change", function () {
    load($("example").value).catch(function (e) { status(String(e.message)); });
  });
  $("sessions-run").addEventListener("click", function () {
    var n = Math.floor(Number($("sessions-n").value));
    if (!(n >= 1)) { $("sessions-count").textContent = "expected a number of sessions of 1 or more"; return; }
    runSessions(n);
  });

  createAdrelay().then(function (module) {
    sim = module;
    $("run").disabled = false;
    $("sessions-run").disabled = false;
    status("ready (Ctrl+Enter runs)");
    var name = params.get("scenario") || "";
    $("example").value = name;
    var opened = params.has("text") ? Promise.resolve(setText(params.get("text"), name || "scenario.json"))
                                    : load(name);
    return opened.then(function () {
      $("messages").checked = params.has("messages");
      pending = 1;
      if (params.has("run")) {
        pending++;
        if (params.get("run") === "worker") run(taskDone);
        else { runHere(); taskDone(); }
      }
      if (params.has("time")) {
        pending++;
        var k = Math.max(1, Number(params.get("time")) || 1);
        sim.timeRuns(editor.value, 5); // warm up
        var ms = sim.timeRuns(editor.value, k);
        document.body.setAttribute("data-run-ms", ms.toFixed(4));
        status("one run: " + ms.toFixed(3) + " ms (mean of " + k + ")");
        taskDone();
      }
      if (params.has("sessions")) {
        pending++;
        var n = Math.floor(Number(params.get("sessions")));
        $("sessions-n").value = n;
        runSessions(n, taskDone);
      }
      taskDone();
    });
  }).catch(function (e) {
    status("the simulator did not start: " + e.message);
    document.body.setAttribute("data-status", "failed");
    throw e;
  });
})();
