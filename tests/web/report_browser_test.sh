#!/usr/bin/env bash
# The HTML report in a real browser: the page draws a lane for every network
# of the trace and the interstitial mode as the trace has it, lays itself out
# at 1400 px without scrolling sideways, raises no error, and leaves a
# screenshot.
# Usage: report_browser_test.sh ADRELAY BROWSER SCREENSHOT
set -u
adrelay=$1 browser=$2 screenshot=$3
if [ -z "$browser" ] || ! command -v "$browser" >/dev/null; then
  echo "SKIP: no browser (install chromium, or configure with -DADRELAY_BROWSER=/path/to/it)"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$adrelay" report --html "$work/report.html" || { echo "FAIL: adrelay report exited with $?"; exit 1; }
"$adrelay" --json >"$work/trace.jsonl" 2>/dev/null || { echo "FAIL: adrelay --json exited with $?"; exit 1; }
networks=$(python3 -c '
import json, sys
names = {r["subject"] for r in map(json.loads, open(sys.argv[1])) if r["kind"] in ("sdk", "callback", "ad", "banner")}
print("\n".join(sorted(names)))' "$work/trace.jsonl")
# A long run (400 s, a scenario that only pauses then), whose lanes cannot fit.
python3 - "$work/long.json" <<'PY'
import json, sys
json.dump({"seed": 1, "run_seconds": 401, "script": [{"at": 400, "action": "pause"}]}, open(sys.argv[1], "w"))
PY
"$adrelay" report "$work/long.json" --html "$work/long.html" || { echo "FAIL: adrelay report of a long run"; exit 1; }

# The layout at 1400 px, measured in the page by a probe added to a copy of
# it: the page itself never scrolls sideways; the lanes fit their box, or
# scroll in it when the run is long; the last time label is whole; every bar
# has its label on hover, and the start-up relay and the waterfall runs have
# theirs in sight, beside a bar too short to hold it.
cat >"$work/probe.js" <<'JS'
addEventListener("load", function () {
  var problems = [], page = document.documentElement, box = document.querySelector(".scroll");
  var svg = box.querySelector("svg"), width = svg.width.baseVal.value;
  if (page.scrollWidth > page.clientWidth) problems.push("the page scrolls sideways: " + page.scrollWidth + " px");
  var fits = width <= box.clientWidth;
  if (fits !== (document.body.dataset.want === "fits"))
    problems.push("lanes of " + width + " px in a box of " + box.clientWidth + " px, wanted: " + document.body.dataset.want);
  if (getComputedStyle(box).overflowX !== "auto") problems.push("the lanes' box does not scroll");
  var ticks = svg.querySelectorAll(".tick-label"), last = ticks[ticks.length - 1].getBBox();
  if (last.x + last.width > width) problems.push("the last time label is cut at " + (last.x + last.width) + " px");
  svg.querySelectorAll(".span").forEach(function (g) {
    var title = g.querySelector("title");
    if (!title || !title.textContent) problems.push("a bar without a label on hover");
    if (/startup|waterfall/.test(g.getAttribute("class"))) {
      var text = g.querySelector("text");
      if (!text) problems.push("no label in sight: " + title.textContent);
      else if (text.getBBox().x + text.getBBox().width > width) problems.push("label cut: " + text.textContent);
    }
  });
  document.body.setAttribute("data-problems", problems.join("; "));
});
JS
for page in report:fits long:scrolls; do
  python3 - "$work/${page%%:*}.html" "$work/${page%%:*}.probe.html" "${page#*:}" "$work/probe.js" <<'PY'
import sys
page, probe = open(sys.argv[1]).read(), open(sys.argv[4]).read()
page = page.replace("<body>", f'<body data-want="{sys.argv[3]}">', 1).replace("</body>", f"<script>{probe}</script></body>", 1)
open(sys.argv[2], "w").write(page)
PY
done

# This machine has no network: nothing the browser would fetch by itself.
flags=(--headless --disable-gpu --no-first-run --disable-background-networking --disable-component-update
       --disable-sync --enable-logging=stderr --v=0 --window-size=1400,1000)
[ "$(id -u)" -eq 0 ] && flags+=(--no-sandbox)
run_browser() { timeout 120 "$browser" "${flags[@]}" --user-data-dir="$(mktemp -d -p "$work")" "$@"; }
# The three pages at once: each browser spends most of its time starting.
run_browser --dump-dom "file://$work/report.probe.html" >"$work/report.dom.html" 2>"$work/console.log" &
run_browser --dump-dom "file://$work/long.probe.html" >"$work/long.dom.html" 2>/dev/null &
run_browser --screenshot="$screenshot" --hide-scrollbars "file://$work/report.html" >/dev/null 2>&1 &
wait

fail=0
dom=$work/report.dom.html
grep -q 'data-status="drawn"' "$dom" || { echo "FAIL: the page was not drawn"; fail=1; }
if grep -E 'Uncaught|CONSOLE.*[Ee]rror' "$work/console.log"; then echo "FAIL: the page raised errors"; fail=1; fi
[ -n "$networks" ] || { echo "FAIL: the trace names no network"; fail=1; }
for n in $networks; do
  grep -q "data-lane=\"$n\"" "$dom" || { echo "FAIL: no lane for $n"; fail=1; }
done
for lane in start-up waterfall interstitial banners; do
  grep -q "data-lane=\"$lane\"" "$dom" || { echo "FAIL: no $lane lane"; fail=1; }
done
grep -q 'class="span waterfall"' "$dom" || { echo "FAIL: no waterfall run marked"; fail=1; }
# The interstitial lane: one band per mode of the trace, in order, green
# exactly while `fill` (the code of the network in reserve) is not 0. The
# default scenario keeps reserves of codes other than 1, which a test of
# `fill=1` would miss.
python3 - "$work/trace.jsonl" "$dom" <<'PY' || fail=1
import html, json, re, sys
modes = [r["details"] for r in map(json.loads, open(sys.argv[1])) if r["kind"] == "state" and r["subject"] == "interstitial"]
want = [(d, re.search(r"(?:^| )fill=(\d+)", d).group(1) != "0") for d in modes]
bands = re.findall(r'<g class="span mode( mode-fill)?">.*?<title>(.*?) [0-9.]+–[0-9.]+ s</title>', open(sys.argv[2]).read())
got = [(html.unescape(text), green != "") for green, text in bands]
if not any(green and not re.search(r"(?:^| )fill=1 ", d) for d, green in want):
    print("FAIL: the trace keeps no reserve but of code 1; the interstitial lane goes untested"); sys.exit(1)
if got != want:
    for (d, green), g in zip(want, got + [None] * len(want)):
        if g != (d, green): print(f"FAIL: interstitial lane: {g} where the trace says {d} ({'green' if green else 'grey'})")
    sys.exit(1)
PY
for name in report long; do
  problems=$(python3 -c 'import html, re, sys
m = re.search(r"data-problems=\"([^\"]*)\"", open(sys.argv[1]).read())
print(html.unescape(m.group(1)) if m else "the probe did not run")' "$work/$name.dom.html")
  [ -z "$problems" ] || { echo "FAIL: $name at 1400 px: $problems"; fail=1; }
done
[ -s "$screenshot" ] || { echo "FAIL: no screenshot"; fail=1; }
[ $fail -eq 0 ] && echo "lanes drawn: $(echo $networks); screenshot: $screenshot"
exit $fail
