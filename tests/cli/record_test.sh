#!/usr/bin/env bash
# Recording and replay from the command line: the round trip of every
# scenario, identifiers kept out, bad recordings, differences.
set -u
adrelay=$1
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$(dirname "$0")/check.sh"

# run --record then replay: the same trace, byte for byte; no identifier of
# the configuration in any recording.
mapfile -t secrets < <(python3 -c 'import json, sys; [print(v) for v in json.load(open(sys.argv[1])).values()]' \
  "$root/config/sample.json")
for scenario in "$root"/scenarios/*.json; do
  name=$(basename "$scenario" .json)
  "$adrelay" run "$scenario" --record "$work/$name.jsonl" --json >"$work/$name.a" 2>/dev/null ||
    { echo "FAIL: run --record $name"; fail=1; }
  "$adrelay" replay "$work/$name.jsonl" --json >"$work/$name.b" 2>/dev/null ||
    { echo "FAIL: replay $name: status $?"; fail=1; }
  cmp -s "$work/$name.a" "$work/$name.b" || { echo "FAIL: replay of $name differs from its run"; fail=1; }
  for secret in "${secrets[@]}"; do
    if grep -qF -- "$secret" "$work/$name.jsonl"; then echo "FAIL: $name's recording holds $secret"; fail=1; fi
  done
done

rec=$work/default.jsonl
check "the text form too" 0 "116.000 end process ended by the app" "$adrelay" replay "$rec"
check "until" 0 "" "$adrelay" replay "$rec" --until 10
"$adrelay" replay "$rec" --until 10 2>/dev/null | tail -1 | awk '{ exit !($1 <= 10) }' ||
  { echo "FAIL: replay --until 10 went past 10 s"; fail=1; }

# Line 5 made malformed: refused with its place, nothing replayed.
awk 'NR == 5 { print "{\"k\":\"call\",\"t\":"; next } { print }' "$rec" >"$work/bad.jsonl"
check "a malformed line" 2 "bad.jsonl:5:" "$adrelay" replay "$work/bad.jsonl"
[ -z "$("$adrelay" replay "$work/bad.jsonl" 2>/dev/null)" ] || { echo "FAIL: a bad recording still replayed"; fail=1; }
sed '6s/"network":"[a-z_]*"/"network":"nonet"/' "$rec" >"$work/nonet.jsonl"
check "an unknown network" 2 'nonet.jsonl:6:' "$adrelay" replay "$work/nonet.jsonl"
# The same recording cut in the middle of its last line: what a killed app leaves.
size=$(wc -c <"$rec")
last=$(tail -1 "$rec" | wc -c)
head -c $((size - last / 2)) "$rec" >"$work/cut.jsonl"
check "a last line cut short" 0 "the last line is cut short" "$adrelay" replay "$work/cut.jsonl"
sed '1s/"format":1/"format":9/' "$rec" >"$work/newer.jsonl"
check "a newer format" 2 "recorded in format 9 by a newer adrelay" "$adrelay" replay "$work/newer.jsonl"
check "no such recording" 2 "cannot read the recording" "$adrelay" replay "$work/missing.jsonl"

# Against another layer configuration: the first difference, its line, status 3.
check "another seed" 3 "default.jsonl:" "$adrelay" replay "$rec" --seed 7
check "another seed, what differs" 3 "replay differs at" "$adrelay" replay "$rec" --seed 7
python3 -c 'import json, sys; c = json.load(open(sys.argv[1])); c["ZanthID"] = "7654321"; json.dump(c, open(sys.argv[2], "w"))' \
  "$root/config/sample.json" "$work/other-config.json"
check "another identifier set" 3 "default.jsonl:3: replay differs at the start" \
  "$adrelay" replay "$rec" --config "$work/other-config.json"

# As a scenario to edit and run; as a timeline.
check "as a scenario" 0 "" "$adrelay" replay "$rec" --scenario "$work/as.json"
check "the scenario runs" 0 "end process ended by the app" "$adrelay" run "$work/as.json"
check "a recording's timeline" 0 "" "$adrelay" report "$rec" --html "$work/rec.html"
grep -q "moreshow" "$work/rec.html" || { echo "FAIL: the timeline of a recording shows nothing of it"; fail=1; }
exit $fail
