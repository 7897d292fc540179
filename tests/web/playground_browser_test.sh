#!/usr/bin/env bash
# The browser playground in a real browser, served by a local server on
# 127.0.0.1.
#
# full: the trace is byte for byte the native `adrelay --json` trace (three
# scenarios, on the page's thread and in its worker), a bad scenario's error
# is shown at its line and column, the sessions panel's figures are those of
# `adrelay sessions --json`, the page raises no error, and it leaves a
# screenshot. The wasm preset's build is brought up to date first.
#
# quick: one page, the built-in scenario run in the worker and 20 sessions,
# against the native command, in a second or two. The build is taken as it
# is, and the check is skipped when it is older than the sources, so that
# the developer's loop never waits for a WebAssembly build.
#
# The page reports what it shows by a PUT to its own origin (its `report`
# parameter); the server here is Python's http.server with PUT added.
# Usage: playground_browser_test.sh full|quick ADRELAY BROWSER SOURCE_DIR PLAYGROUND_DIR [SCREENSHOT]
set -u
mode=$1 adrelay=$2 browser=$3 source_dir=$4 playground=$5 screenshot=${6:-}
if [ -z "$browser" ] || ! command -v "$browser" >/dev/null; then
  echo "SKIP: no browser (install chromium, or configure with -DADRELAY_BROWSER=/path/to/it)"
  exit 77
fi
# Whether the playground folder is older than the sources: a page file that
# differs from its staged copy, or a source of the module newer than it.
stale() {
  local f
  for f in "$source_dir"/web/playground/* "$source_dir"/web/timeline.js "$source_dir"/web/timeline.css; do
    cmp -s "$f" "$playground/${f##*/}" || return 0
  done
  for f in "$source_dir"/scenarios/*.json; do cmp -s "$f" "$playground/scenarios/${f##*/}" || return 0; done
  [ -n "$(find "$source_dir/src" "$source_dir/web/wasm" "$source_dir/config" "$source_dir/CMakeLists.txt" \
    -newer "$playground/adrelay.js" -print -quit)" ]
}
wasm_preset=false
[ "$playground" = "$source_dir/build/wasm/playground" ] && wasm_preset=true
# The full check brings the wasm preset's folder up to date first; another
# folder is taken as it is.
if [ "$mode" = full ] && $wasm_preset && command -v em++ >/dev/null; then
  (cd "$source_dir" && { [ -f build/wasm/build.ninja ] || cmake --preset wasm >/dev/null; } &&
    cmake --build --preset wasm -j6 >/dev/null) || { echo "FAIL: the wasm build failed"; exit 1; }
fi
if [ ! -f "$playground/adrelay.js" ]; then
  echo "SKIP: no playground build at $playground (install emscripten; the wasm preset builds it)"
  exit 77
fi
if [ "$mode" = quick ] && $wasm_preset && stale; then
  echo "SKIP: the playground build is older than the sources: cmake --build --preset wasm, or run" \
    "playground_browser (label slow), which builds it"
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
# Whether the page's FIELD of report NAME is byte for byte what `adrelay ARGS` prints.
same_as_native() { # NAME FIELD ARGS...
  local name=$1 key=$2
  shift 2
  "$adrelay" "$@" >"$work/$name.$key.native" 2>/dev/null || { echo "FAIL: $name: adrelay $* failed"; fail=1; return; }
  field "$name" "$key" >"$work/$name.$key.page"
  if ! cmp -s "$work/$name.$key.native" "$work/$name.$key.page"; then
    echo "FAIL: $name: the page's $key differs from 'adrelay $*':"
    diff "$work/$name.$key.native" "$work/$name.$key.page" | head -5
    fail=1
  fi
}

if [ "$mode" = quick ]; then
  n=20
  if open_page quick "run=worker&sessions=$n"; then
    same_as_native quick trace --json
    same_as_native quick sessionsJson sessions "$source_dir/scenarios/default.json" -n $n --json
  fi
  [ $fail -eq 0 ] && echo "the built-in scenario's trace and $n sessions as native"
  exit $fail
fi

# The trace, byte for byte, for the built-in scenario and two examples (one
# with named messages, one run in the worker the Run button uses).
while IFS='|' read -r name query args; do
  # shellcheck disable=SC2086
  open_page "$name" "$query" && same_as_native "$name" trace $args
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
if open_page sessions "sessions=$n"; then
  same_as_native sessions sessionsJson sessions "$source_dir/scenarios/default.json" -n $n --json
  [ "$(field sessions progress)" = "[$n, $n]" ] || { echo "FAIL: the progress bar ended at $(field sessions progress)"; fail=1; }
fi

# The picture for docs/playground.md: the built-in scenario run.
"$browser" "${flags[@]}" --user-data-dir="$(mktemp -d -p "$work")" --virtual-time-budget=20000 \
  --screenshot="$screenshot" --window-size=1400,1200 --hide-scrollbars "$origin/index.html?run" >/dev/null 2>&1
[ -s "$screenshot" ] || { echo "FAIL: no screenshot"; fail=1; }
[ $fail -eq 0 ] && echo "traces, errors and sessions as native; screenshot: $screenshot"
exit $fail
