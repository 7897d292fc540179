// Many sessions off the page's thread: the sweep runs a slice at a time and
// reports the sessions done after each, then the figures as `adrelay
// sessions` prints them.
/* global createAdrelay */
importScripts("adrelay.js");

var ready = createAdrelay();

onmessage = function (e) {
  var job = e.data;
  ready.then(function (sim) {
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
  });
};
