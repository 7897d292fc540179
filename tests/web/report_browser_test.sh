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
networks=$("$adrelay" --json | python3 -c '
import json, sys
names = {r["subject"] for r in map(json.loads, sys.stdin) if r["kind"] in ("sdk", "callback", "ad", "banner")}
print("\n".join(sorted(names)))')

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

run_browser --screenshot="$screenshot" --window-size=1400,1000 --hide-scrollbars "file://$work/report.html" \
  >/dev/null 2>&1
[ -s "$screenshot" ] || { echo "FAIL: no screenshot"; fail=1; }
[ $fail -eq 0 ] && echo "lanes drawn: $(echo $networks); screenshot: $screenshot"
exit $fail
