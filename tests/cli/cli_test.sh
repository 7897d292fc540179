#!/usr/bin/env bash
# The command line: exit statuses and messages for good and bad input.
set -u
adrelay=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$(dirname "$0")/check.sh"
printf '{\n  "seed": 1,\n  "script": [\n' >"$work/malformed.json"
printf '{"script": [{"at": 1, "action": "fly"}]}' >"$work/action.json"
printf '{"run_seconds": 1}' >"$work/ok.json"
printf '{"AppID": ' >"$work/broken-config.json"
printf '{"config_file": "broken-config.json"}' >"$work/uses-broken-config.json"
printf '{"config": {"ZanthID": "12x"}}' >"$work/bad-id.json"
printf '{"run_seconds": 1e400}' >"$work/huge.json"
head -c 100000 /dev/zero | tr '\0' '[' >"$work/deep.json"
printf '{"settings": {"A": 18446744073709551615}}' >"$work/wide-int.json"
printf '{"start_utc": "2026-02-31T00:00:00Z"}' >"$work/feb31.json"
printf '\n  ["AppID"]' >"$work/list-config.json"
printf '{"config_file": "list-config.json"}' >"$work/uses-list-config.json"
printf '{"AppID":\n  7}' >"$work/number-config.json"
printf '{"config_file": "number-config.json"}' >"$work/uses-number-config.json"
mkdir "$work/folder.json" "$work/settings-folder.json"
printf '{"run_seconds": 1, "settings_file": "settings-folder.json"}' >"$work/uses-settings-folder.json"
printf '{"run_seconds": 5, "settings_file": "missing/st.json", "networks": {"ogury": {"interstitial": {"answer": "no_fill"}}}}' >"$work/save-fails.json"
long=$work/$(printf '%0300d' 0).json

check "default scenario prints a trace" 0 "0.000 " "$adrelay"
check "json lines" 0 '"kind":' "$adrelay" --json --until 1
check "the default run ends with its summary" 0 "payouts    offerwall: tapjoy 25; survey: pollfish 900" "$adrelay"
# The summary goes to standard error: standard output is the trace alone, every line a record.
"$adrelay" --json >"$work/trace.jsonl" 2>"$work/summary.txt"
python3 -c 'import json, sys; [json.loads(l) for l in open(sys.argv[1])]' "$work/trace.jsonl" ||
  { echo "FAIL: --json output is not pure JSON Lines"; fail=1; }
grep -q "^summary of the run" "$work/summary.txt" || { echo "FAIL: no summary on standard error"; fail=1; }
"$adrelay" 2>/dev/null | grep -vqE '^[0-9]+\.[0-9]{3} ' && { echo "FAIL: a text line that is no record"; fail=1; }
check "help" 0 "run" "$adrelay" --help
# A command's help lists every option it takes; one it would ignore is refused, before or after its name.
help=$("$adrelay" sessions --help)
for want in " -n " " --threads " " --shard " " --json "; do
  grep -qF -- "$want" <<<"$help" || { echo "FAIL: sessions --help lacks$want"; fail=1; }
done
# Labels read once and plainly: "--until SECONDS", "-n N", not "SECONDS:SECONDS" or "UINT:UINT in [1 - ...]".
for command in "" run sessions merge report panel; do
  # shellcheck disable=SC2086
  "$adrelay" $command --help | grep -E ':[A-Z]|[A-Z] in \[|TEXT' && { echo "FAIL: adrelay $command --help: labels above"; fail=1; }
done
check "an option after a command that does not take it" 2 "not expected: --messages" "$adrelay" sessions "$work/ok.json" -n 2 --messages
check "an option before a command that does not take it" 2 "report takes no --json" "$adrelay" --json report --html "$work/r.html"
check "malformed file names the position" 2 "malformed.json:4:1: malformed JSON" "$adrelay" run "$work/malformed.json"
check "unknown action" 2 'unknown action "fly"' "$adrelay" run "$work/action.json"
check "unreadable file" 2 "cannot read" "$adrelay" run "$work/missing.json"
check "an empty file name is no file" 2 "cannot read the file" "$adrelay" run ""
check "negative time" 2 "expected a number of seconds" "$adrelay" --until -1
check "non-numeric time" 2 "expected a number of seconds" "$adrelay" --until soon
check "unknown option" 2 "adrelay:" "$adrelay" --colour
check "malformed configuration" 2 "broken-config.json:1:" "$adrelay" run "$work/uses-broken-config.json"
check "ill-formed identifier" 2 "ZanthID: wrong form (3 characters); expected 7 decimal digits" "$adrelay" run "$work/bad-id.json"
check "number beyond a double" 2 "huge.json:1:17: number out of range: 1e400" "$adrelay" run "$work/huge.json"
check "deep nesting" 2 "deep.json:1:65: nesting deeper than 64 levels" "$adrelay" run "$work/deep.json"
check "integer beyond 32 bits" 2 "wide-int.json:1:20: at /settings/A: expected an integer from" "$adrelay" run "$work/wide-int.json"
check "31 February" 2 "feb31.json:1:15: at /start_utc: expected a day from 1 to 28" "$adrelay" run "$work/feb31.json"
check "configuration not an object" 2 "list-config.json:2:3: at /: expected an object" "$adrelay" run "$work/uses-list-config.json"
check "configuration value not a string" 2 "number-config.json:2:3: at /AppID: expected a string" "$adrelay" run "$work/uses-number-config.json"
check "folder as scenario" 2 "folder.json: cannot read the file: Is a directory" "$adrelay" run "$work/folder.json"
check "name too long" 2 "cannot read the file: File name too long" "$adrelay" run "$long"
check "folder as stored settings" 2 "settings-folder.json: cannot read the stored settings: Is a directory" "$adrelay" run "$work/uses-settings-folder.json"
check "a failing save is a log line and the run goes on" 0 "log save failed: $work/missing/st.json: " "$adrelay" run "$work/save-fails.json"
check "scenario file runs" 0 "0.000 " "$adrelay" run "$work/ok.json"
check "options after the file" 0 '"kind":' "$adrelay" run "$work/ok.json" --json --until 0.5
printf '{"seed": 3, "run_seconds": 30, "networks": {"admob": {"interstitial": {"fill": 0.5, "latency": {"min": 1, "max": 4}}}}}' >"$work/sweep.json"
check "sessions print their figures" 0 "start-up ended at" "$adrelay" sessions "$work/sweep.json" -n 8 --threads 2
check "a count that is no number" 2 '-n: "abc" is not a whole number; expected one from 1 to' "$adrelay" sessions "$work/sweep.json" -n abc
check "the usage hint names the command's help" 2 "(run 'adrelay sessions --help' for usage)" "$adrelay" sessions "$work/sweep.json" -n 0
check "a count with a leading zero is decimal" 0 "10 sessions" "$adrelay" sessions "$work/sweep.json" -n 010 --threads 2
check "a slice out of range" 2 "expected 1 <= K <= M" "$adrelay" sessions "$work/sweep.json" -n 8 --shard 5/4
check "a slice that is not K/M" 2 "expected K/M" "$adrelay" sessions "$work/sweep.json" -n 8 --shard 2
check "sessions of a bad scenario" 2 "malformed.json:4:1:" "$adrelay" sessions "$work/malformed.json" -n 2
# Four slices, each run on its own, merged: the figures of the whole run.
"$adrelay" sessions "$work/sweep.json" -n 30 --json >"$work/whole.json"
for k in 1 2 3 4; do "$adrelay" sessions "$work/sweep.json" -n 30 --json --threads 1 --shard $k/4 >"$work/part$k.json"; done
"$adrelay" merge "$work"/part{4,2,1,3}.json --json >"$work/merged.json"
cmp -s "$work/whole.json" "$work/merged.json" || { echo "FAIL: merged slices differ from the whole run"; diff "$work/whole.json" "$work/merged.json" | head; fail=1; }
# Policies and prices: their figures in the report, its slices merging to the whole, the summary's revenue.
# Every network's interstitial has a price (Zanth Ads' is its "video", Tapjoy's its "Interstitial").
printf '{"seed": 3, "run_seconds": 30, "policies": {"load_timeout_seconds": {"ogury": 5}, "one_reward_per_show": true}, "networks": {"ogury": {"interstitial": {"answer": "never", "ecpm": 4}}, "admob": {"interstitial": {"fill": 0.8, "ecpm": 12.5}}, "ironsource": {"interstitial": {"ecpm": {"min": 5, "max": 9}}}, "vungle": {"interstitial": {"ecpm": 7}}, "applovin": {"interstitial": {"ecpm": 8}}, "adcolony": {"interstitial": {"ecpm": 6}}, "facebook": {"interstitial": {"ecpm": 10}}, "tapjoy": {"Interstitial": {"ecpm": 6.5}}, "zanth_ads": {"video": {"ecpm": 5}}, "appbrain": {"interstitial": {"ecpm": [{"weight": 1, "value": 3}, {"weight": 1, "min": 1, "max": 2}]}}}}' >"$work/priced.json"
"$adrelay" sessions "$work/priced.json" -n 1000 --json >"$work/priced-whole.json"
python3 - "$work/priced-whole.json" <<'PY' || fail=1
import json, sys
r = json.load(open(sys.argv[1]))
problems = [k for k in ("timeouts", "rewards_dropped", "revenue") if k not in r]
problems += [k for k in ("paced", "capped") if k in r]
rev = r.get("revenue", {})
for k in ("mean", "p50", "p90", "p99", "max", "counts"):
    if k not in rev.get("per_session", {}): problems.append("revenue per_session " + k)
if "admob" not in rev.get("per_network", {}): problems.append("revenue per_network admob")
if r.get("timeouts", {}).get("ogury") != 1000: problems.append("ogury's time-outs: %s" % r.get("timeouts"))
for p in problems: print("FAIL: sessions --json with policies:", p)
sys.exit(1 if problems else 0)
PY
for k in 1 2; do "$adrelay" sessions "$work/priced.json" -n 1000 --json --threads 2 --shard $k/2 >"$work/priced$k.json"; done
"$adrelay" merge "$work"/priced{2,1}.json --json >"$work/priced-merged.json"
cmp -s "$work/priced-whole.json" "$work/priced-merged.json" || { echo "FAIL: merged slices with policy figures differ"; fail=1; }
check "a single run's summary tells its revenue" 0 "  revenue    0.01250: admob 0.01250" "$adrelay" run "$work/priced.json"
check "a single run's summary tells what the policies did" 0 "  policies   1 time-out (ogury 1), 0 paced, 0 capped, 0 rewards dropped" "$adrelay" run "$work/priced.json"
check "a slice merged twice" 2 "part1.json: slice 1 of 4 is merged twice" "$adrelay" merge "$work/part1.json" "$work/part1.json"
check "a report that is not one" 2 "ok.json:1:1: at /: expected a field \"scenario\"" "$adrelay" merge "$work/ok.json"
check "report without an output" 2 "expected --html OUT.html, --perfetto OUT.json or both" "$adrelay" report
check "report of a bad scenario" 2 "malformed.json:4:1:" "$adrelay" report "$work/malformed.json" --html "$work/r.html"
check "report into a folder" 2 "cannot write the file" "$adrelay" report --html "$work/folder.json"
# A command that writes a file says which, and its size.
said=$("$adrelay" report --html "$work/said.html" 2>&1 >/dev/null)
size=$(python3 -c 'import os, sys; print(f"{os.path.getsize(sys.argv[1]):,}")' "$work/said.html")
[ "$said" = "adrelay: wrote $work/said.html ($size bytes)" ] || { echo "FAIL: report said \"$said\" ($size bytes)"; fail=1; }
# The Trace Event Format's required fields, and the tracks and slices the timeline promises.
if "$adrelay" report --perfetto "$work/trace.json"; then
  python3 - "$work/trace.json" <<'PY' || fail=1
import json, sys
doc = json.load(open(sys.argv[1]))
events = doc["traceEvents"]
problems = []
for e in events:
    for key in ("name", "ph", "pid", "tid"):
        if key not in e: problems.append(f"{e}: no {key}")
    if e["ph"] not in ("M", "i", "X"): problems.append(f"{e}: phase {e['ph']}")
    if e["ph"] != "M" and not isinstance(e.get("ts"), int): problems.append(f"{e}: no integer ts")
    if e["ph"] == "X" and not (isinstance(e.get("dur"), int) and e["dur"] >= 0): problems.append(f"{e}: no dur")
    if e["ph"] == "i" and e.get("s") not in ("t", "p", "g"): problems.append(f"{e}: instant scope")
tracks = {e["args"]["name"]: e["tid"] for e in events if e["ph"] == "M" and e["name"] == "thread_name"}
for lane in ("start-up", "waterfall", "admob", "ogury", "zanth_ads"):
    if lane not in tracks: problems.append(f"no track {lane}")
slices = [e for e in events if e["ph"] == "X"]
if not any(e["tid"] == tracks.get("waterfall") for e in slices): problems.append("no waterfall run slice")
if not any(e["tid"] == tracks.get("admob") for e in slices): problems.append("no ad on screen slice")
if not any(e["ph"] == "i" for e in events): problems.append("no callback instants")
for p in problems[:5]: print("FAIL: trace events:", p)
sys.exit(1 if problems else 0)
PY
else
  echo "FAIL: adrelay report --perfetto"; fail=1
fi
# A test panel's last GUI pass as a picture: the panel's rows, scaled. The
# ogury2 panel runs past the bottom of the 480 x 420 screen, to 530 px: the
# picture holds it all and marks the screen's bottom; the appbrain panel fits.
panels=$(dirname "$0")/../../scenarios/panels.json
if "$adrelay" panel "$panels" --svg "$work/panel.svg" --panel Panel/ogury2 --until 40; then
  for want in '<svg xmlns="http://www.w3.org/2000/svg" width="480" height="530"' '<title>Panel/ogury2</title>' \
    '<rect width="480" height="420" fill=' 'matrix(2 0 0 2 0 0)' '>Interstitial Ad Ready: True</text>' \
    'width="210" height="20"' '>LaunchWithEula</text>' '>OnAdClosed</text>' \
    '<line class="screen-edge" x1="0" y1="420" x2="480" y2="420"' '>screen bottom, 420 px</text>'; do
    grep -qF -- "$want" "$work/panel.svg" || { echo "FAIL: panel svg lacks $want"; fail=1; }
  done
else
  echo "FAIL: adrelay panel"; fail=1
fi
if "$adrelay" panel "$panels" --svg "$work/fits.svg" --panel Panel/appbraintest; then
  grep -qF '<svg xmlns="http://www.w3.org/2000/svg" width="480" height="420"' "$work/fits.svg" &&
    ! grep -q 'screen-edge' "$work/fits.svg" || { echo "FAIL: a panel within the screen drew more than it"; fail=1; }
else
  echo "FAIL: adrelay panel --panel Panel/appbraintest"; fail=1
fi
check "panel without a panel" 2 "no test panel drew anything" "$adrelay" panel "$work/ok.json" --svg "$work/none.svg"
check "panel of an unknown name" 2 "the panel Panel/x drew nothing" "$adrelay" panel "$panels" --svg "$work/x.svg" --panel Panel/x
check "panel without --svg" 2 "--svg is required" "$adrelay" panel "$panels"
# The playground's port: one line and status 2 before any address or build.
run_sh=$(dirname "$0")/../../scripts/run.sh
check "a playground port that is no number" 2 '"80a" is not a port number' "$run_sh" web 80a
python3 -c 'import socket, time
s = socket.socket(); s.bind(("127.0.0.1", 0)); s.listen(); print(s.getsockname()[1], flush=True); time.sleep(60)' >"$work/port" &
holder=$!
for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.1; done
port=$(cat "$work/port")
said=$("$run_sh" web "$port" 2>&1)
got=$?
[ "$got:$said" = "2:adrelay playground: cannot listen on 127.0.0.1:$port: Address already in use" ] ||
  { echo "FAIL: a playground port in use: status $got, said: $said"; fail=1; }
kill "$holder"
out=$("$adrelay" run "$work/malformed.json" 2>/dev/null)
[ -z "$out" ] || { echo "FAIL: a bad file still ran: $out"; fail=1; }
exit $fail
