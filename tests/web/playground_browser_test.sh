#!/usr/bin/env bash
# The browser playground in a real browser, served by a local server on
# 127.0.0.1: its trace is byte for byte the native `adrelay --json` trace, a
# bad scenario's error is shown at its line and column, the sessions panel's
# figures are those of `adrelay sessions --json`, the page raises no error,
# and it leaves a screenshot.
#
# The page reports what it shows by a PUT to its own origin (its `report`
# parameter); the server here is Python's http.server with PUT added.
# Usage: playground_browser_test.sh ADRELAY BROWSER SOURCE_DIR PLAYGROUND_DIR SCREENSHOT
set -u
adrelay=$1 browser=$2 source_dir=$3 playground=$4 screenshot=$5
if [ -z "$browser" ] || ! command -v "$browser" >/dev/null; then
  echo "SKIP: no browser (install chromium, or configure with -DADRELAY_BROWSER=/path/to/it)"
  exit 77
fi
# The wasm preset's folder is brought up to date first; another is taken as it is.
if [ "$playground" = "$source_dir/build/wasm/playground" ] && command -v em++ >/dev/null; then
  (cd "$source_dir" && { [ -f build/wasm/build.ninja ] || cmake --preset wasm >/dev/null; } &&
    cmake --build --preset wasm -j6 >/dev/null) || { echo "FAIL: the wasm build failed"; exit 1; }
fi
if [ ! -f "$playground/adrelay.js" ]; then
  echo "SKIP: no playground build at $playground (install emscripten; the wasm preset builds it)"
  exit 77
fi
work=$(mktemp -d)
server=
trap '[ -n "$server" ] && kill "$server" 2>/dev/null; rm -rf "$work"' EXIT
mkdir "$work/reports"

cat >"$work/server.py" <<'EOF'
import http.server, os, sys
root, reports = sys.argv[1], sys.argv[2]
class Handler(http.server.SimpleHTTPRequestHandler):
    def __init__(self, *args, **kwargs):
        super().__init__(*args, directory=root, **kwargs)
    def do_PUT(self):
        name = os.path.basename(self.path)
        body = self.rfile.read(int(self.headers["Content-Length"]))
        with open(os.path.join(reports, name + ".part"), "wb") as f:
            f.write(body)
        os.rename(os.path.join(reports, name + ".part"), os.path.join(reports, name))
        self.send_response(204)
        self.end_headers()
    def log_message(self, *args):
        pass
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
print(server.server_address[1], flush=True)
server.serve_forever()
EOF
python3 "$work/server.py" "$playground" "$work/reports" >"$work/port" &
server=$!
for _ in $(seq 50); do [ -s "$work/port" ] && break; sleep 0.1; done
origin="http://127.0.0.1:$(cat "$work/port")"

flags=(--headless --disable-gpu --no-first-run --disable-background-networking --disable-component-update
       --disable-sync --enable-logging=stderr --v=0)
[ "$(id -u)" -eq 0 ] && flags+=(--no-sandbox)
fail=0
# Opens the page with QUERY and waits for its report NAME; its console goes
# to NAME.log.
open_page() { # NAME QUERY
  local name=$1 query=$2
  "$browser" "${flags[@]}" --user-data-dir="$(mktemp -d -p "$work")" \
    "$origin/index.html?$query&report=/reports/$name" >/dev/null 2>"$work/$name.log" &
  local pid=$!
  for _ in $(seq 1200); do [ -f "$work/reports/$name" ] && break; sleep 0.1; done
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  [ -f "$work/reports/$name" ] || { echo "FAIL: $name: the page reported nothing in 120 s"; fail=1; return 1; }
  if grep -E 'Uncaught|CONSOLE.*[Ee]rror' "$work/$name.log"; then echo "FAIL: $name: the page raised errors"; fail=1; fi
}
field() { python3 -c 'import json, sys; v = json.load(open(sys.argv[1]))
for k in sys.argv[2].split("."): v = v[k]
sys.stdout.write(v if isinstance(v, str) else json.dumps(v))' "$work/reports/$1" "$2"; }

# The trace, byte for byte, for the built-in scenario and two examples (one
# with named messages, one run in the worker the Run button uses).
while IFS='|' read -r name query args; do
  # shellcheck disable=SC2086
  "$adrelay" $args >"$work/$name.native" 2>/dev/null || { echo "FAIL: $name: adrelay $args failed"; fail=1; continue; }
  open_page "$name" "$query" || continue
  field "$name" trace >"$work/$name.page"
  if ! cmp -s "$work/$name.native" "$work/$name.page"; then
    echo "FAIL: $name: the page's trace differs from 'adrelay $args':"
    diff "$work/$name.native" "$work/$name.page" | head -5
    fail=1
  fi
done <<EOF
default|run|--json
menu|scenario=menu.json&run=worker|run $source_dir/scenarios/menu.json --json
banner_cascade|scenario=banner_cascade.json&run&messages|run $source_dir/scenarios/banner_cascade.json --json --messages
EOF

# Bad scenarios: the command line's message, and the line and column marked
# in the editor.
while IFS='|' read -r name text line column; do
  printf '%b' "$text" >"$work/scenario.json"
  want=$(cd "$work" && "$adrelay" run scenario.json 2>&1 >/dev/null)
  query="text=$(python3 -c 'import sys, urllib.parse; print(urllib.parse.quote(open(sys.argv[1]).read()))' \
    "$work/scenario.json")&run"
  open_page "$name" "$query" || continue
  got="$(field "$name" error.message)|$(field "$name" error.line)|$(field "$name" error.column)|$(field "$name" error.marked)"
  if [ "$got" != "$want|$line|$column|$line" ]; then
    echo "FAIL: $name: the page showed \"$got\", expected \"$want|$line|$column|$line\""
    fail=1
  fi
done <<'EOF'
malformed|{\n  "seed": 1,\n  "script": [\n|4|1
unknown_action|{"seed": 1,\n "script": [{"at": 1, "action": "fly"}]}|2|33
EOF

# The sessions panel (a worker, slice by slice) against the whole sweep at once.
n=250
"$adrelay" sessions "$source_dir/scenarios/default.json" -n $n --json >"$work/sessions.native" 2>/dev/null ||
  { echo "FAIL: adrelay sessions failed"; fail=1; }
if open_page sessions "sessions=$n"; then
  field sessions sessionsJson >"$work/sessions.page"
  cmp -s "$work/sessions.native" "$work/sessions.page" ||
    { echo "FAIL: the sessions panel's figures differ from 'adrelay sessions -n $n --json':"
      diff "$work/sessions.native" "$work/sessions.page" | head -5; fail=1; }
  [ "$(field sessions progress)" = "[$n, $n]" ] || { echo "FAIL: the progress bar ended at $(field sessions progress)"; fail=1; }
fi

# The picture for docs/playground.md: the built-in scenario run.
"$browser" "${flags[@]}" --user-data-dir="$(mktemp -d -p "$work")" --virtual-time-budget=20000 \
  --screenshot="$screenshot" --window-size=1400,1200 --hide-scrollbars "$origin/index.html?run" >/dev/null 2>&1
[ -s "$screenshot" ] || { echo "FAIL: no screenshot"; fail=1; }
[ $fail -eq 0 ] && echo "traces, errors and sessions as native; screenshot: $screenshot"
exit $fail
