// The simulator off the page's thread, so that a long run or many sessions
// never freeze it: a run posts its trace; a sweep of sessions runs a slice
// at a time and reports the sessions done after each, then the figures as
// `adrelay sessions` prints them.
/* global createAdrelay */
importScripts("adrelay.js");

var ready = createAdrelay();

// A run: the trace as `adrelay --json` prints it, and, for the timeline,
// the same run with named messages (the waterfall runs are read off them).
function run(sim, job) {
  var out = sim.run(job.text, job.source, job.messages);
  var drawn = out.ok && !job.messages ? sim.run(job.text, job.source, true).text : out.text;
  postMessage({ run: out, drawn: drawn });
}

function sessions(sim, job) {
  // About a hundred progress reports, whatever N is.
  var sweep = new sim.Sweep(job.text, job.source, job.n, Math.min(job.n, 100));
  try {
    while (!sweep.finished()) postMessage({ progress: sweep.step() });
    var error = sweep.error();
    if (error.error) postMessage({ error: error });
    else postMessage({ json: sweep.json(), text: sweep.text() });
  } finally {
    sweep.delete();
  }
}

onmessage = function (e) {
  var job = e.data;
  ready.then(function (sim) {
    if (job.kind === "run") run(sim, job);
    else sessions(sim, job);
  });
};
