#!/usr/bin/env bash
# The HTML report in a real browser: the page draws a lane for every network
# of the trace, raises no error, and leaves a screenshot.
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

# This machine has no network: nothing the browser would fetch by itself.
flags=(--headless --disable-gpu --no-first-run --disable-background-networking --disable-component-update
       --disable-sync --enable-logging=stderr --v=0)
[ "$(id -u)" -eq 0 ] && flags+=(--no-sandbox)
run_browser() { timeout 120 "$browser" "${flags[@]}" --user-data-dir="$(mktemp -d -p "$work")" "$@"; }

run_browser --dump-dom "file://$work/report.html" >"$work/dom.html" 2>"$work/console.log"
fail=0
grep -q 'data-status="drawn"' "$work/dom.html" || { echo "FAIL: the page was not drawn"; fail=1; }
if grep -E 'Uncaught|CONSOLE.*[Ee]rror' "$work/console.log"; then echo "FAIL: the page raised errors"; fail=1; fi
[ -n "$networks" ] || { echo "FAIL: the trace names no network"; fail=1; }
for n in $networks; do
  grep -q "data-lane=\"$n\"" "$work/dom.html" || { echo "FAIL: no lane for $n"; fail=1; }
done
for lane in start-up waterfall interstitial banners; do
  grep -q "data-lane=\"$lane\"" "$work/dom.html" || { echo "FAIL: no $lane lane"; fail=1; }
done
grep -q 'class="span waterfall"' "$work/dom.html" || { echo "FAIL: no waterfall run marked"; fail=1; }
# The interstitial lane: one band per mode of the trace, in order, green
# exactly while `fill` (the code of the network in reserve) is not 0. The
# default scenario keeps reserves of codes other than 1, which a test of
# `fill=1` would miss.
python3 - "$work/trace.jsonl" "$work/dom.html" <<'PY' || fail=1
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

run_browser --screenshot="$screenshot" --window-size=1400,1000 --hide-scrollbars "file://$work/report.html" \
  >/dev/null 2>&1
[ -s "$screenshot" ] || { echo "FAIL: no screenshot"; fail=1; }
[ $fail -eq 0 ] && echo "lanes drawn: $(echo $networks); screenshot: $screenshot"
exit $fail
