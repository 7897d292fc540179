#!/usr/bin/env bash
# The pages of `adrelay compare --html` and `adrelay sessions --html` in a
# real browser: drawn with every figure of the run and at least three plots,
# no error raised, nothing fetched; a screenshot of the comparison is left.
# Usage: plots_browser_test.sh ADRELAY BROWSER SOURCE_DIR SCREENSHOT
set -u
adrelay=$1 browser=$2 source_dir=$3 screenshot=$4
if [ -z "$browser" ] || ! command -v "$browser" >/dev/null; then
  echo "SKIP: no browser (install chromium, or configure with -DADRELAY_BROWSER=/path/to/it)"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0
default=$source_dir/scenarios/default.json
"$source_dir/tests/cli/silent_admob.sh" "$source_dir" "$work/silent.json"
"$adrelay" compare "$default" "$work/silent.json" -n 400 --json --html "$work/compare.html" >"$work/compare.json" \
  2>/dev/null || { echo "FAIL: adrelay compare --html"; exit 1; }
"$adrelay" sessions "$default" -n 400 --html "$work/sessions.html" >/dev/null 2>&1 ||
  { echo "FAIL: adrelay sessions --html"; exit 1; }

flags=(--headless --disable-gpu --no-first-run --disable-background-networking --disable-component-update
       --disable-sync --enable-logging=stderr --v=0)
[ "$(id -u)" -eq 0 ] && flags+=(--no-sandbox)
run_browser() { timeout 120 "$browser" "${flags[@]}" --user-data-dir="$(mktemp -d -p "$work")" "$@"; }

for page in compare sessions; do
  # Nothing to fetch: no address, no loaded file, no request made by script.
  # (The one address is the SVG namespace, which names and loads nothing.)
  if sed 's|http://www.w3.org/2000/svg||g' "$work/$page.html" |
    grep -nE '<link|<img|<iframe|src=|href=|url\(|@import|https?://|fetch\(|XMLHttpRequest|import\(' | head -3 | grep .; then
    echo "FAIL: $page: the page refers to something to fetch"; fail=1
  fi
  run_browser --dump-dom "file://$work/$page.html" >"$work/$page.dom" 2>"$work/$page.log"
  grep -q 'data-status="drawn"' "$work/$page.dom" || { echo "FAIL: $page: the page was not drawn"; fail=1; }
  if grep -E 'Uncaught|CONSOLE.*[Ee]rror' "$work/$page.log"; then echo "FAIL: $page: the page raised errors"; fail=1; fi
  plots=$(grep -o 'data-plot="[^"]*"' "$work/$page.dom" | sort -u)
  [ "$(grep -c . <<<"$plots")" -ge 3 ] || { echo "FAIL: $page: fewer than three plots: $plots"; fail=1; }
  for want in "histogram first_interstitial_ms" "cumulative first_interstitial_ms" "bars waterfall_finds" "bars impressions"; do
    grep -qF "data-plot=\"$want\"" <<<"$plots" || { echo "FAIL: $page: no plot $want"; fail=1; }
  done
done
# Every figure of the comparison has its row, marked as the JSON says.
python3 - "$work/compare.json" "$work/compare.dom" <<'PY' || fail=1
import json, re, sys
figures = json.load(open(sys.argv[1]))["figures"]
rows = dict(re.findall(r'<tr data-figure="([^"]+)" class="([^"]*)"', open(sys.argv[2]).read()))
bad = [f["name"] for f in figures if rows.get(f["name"]) != ("marked" if f["significant"] else "")]
if bad or len(rows) != len(figures):
    print("FAIL: figure rows missing or marked otherwise than in --json:", bad[:5], len(rows), len(figures))
    sys.exit(1)
PY

run_browser --screenshot="$screenshot" --window-size=1400,1250 --hide-scrollbars "file://$work/compare.html" \
  >/dev/null 2>&1
[ -s "$screenshot" ] || { echo "FAIL: no screenshot"; fail=1; }
[ $fail -eq 0 ] && echo "both pages drawn with their figures and plots; screenshot: $screenshot"
exit $fail
