#!/usr/bin/env bash
# adrelay compare on the command line: a scenario against itself marks
# nothing, a silent network marks the time to the first interstitial, slices
# merge into the whole run byte for byte, and bad input exits with status 2.
# Usage: compare_test.sh ADRELAY SOURCE_DIR
set -u
adrelay=$1 source_dir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0
default=$source_dir/scenarios/default.json
"$source_dir/tests/cli/silent_admob.sh" "$source_dir" "$work/silent.json"
# FILE NAME...: each figure NAME's "significant" and the sign of its difference.
marks() { python3 - "$@" <<'PY'
import json, sys
doc = json.load(open(sys.argv[1]))
assert set(doc) == {"a", "b", "n", "figures"}, sorted(doc)
by = {f["name"]: f for f in doc["figures"]}
for f in doc["figures"]:
    assert set(f) >= {"name", "a", "b", "difference", "ci95", "significant"}, f
for name in sys.argv[2:]:
    f = by[name]
    print(name, f["significant"], "later" if f["difference"] > 0 else "not later")
PY
}

"$adrelay" compare "$default" "$default" -n 2000 --json >"$work/same.json" || { echo "FAIL: compare A A"; fail=1; }
if grep -q '"significant": true' "$work/same.json"; then
  echo "FAIL: a scenario against itself marks a figure:"; grep -B6 '"significant": true' "$work/same.json" | grep name
  fail=1
fi
"$adrelay" compare "$default" "$work/silent.json" -n 2000 --json >"$work/silent-out.json" ||
  { echo "FAIL: compare A B"; fail=1; }
got=$(marks "$work/silent-out.json" first_interstitial_ms.mean first_interstitial_ms.p50 first_interstitial_ms.p90 \
  first_interstitial_ms.p99 first_interstitial_ms.never) || { echo "FAIL: the comparison's JSON: $got"; fail=1; }
if grep -qv ' True later$' <<<"$got"; then echo "FAIL: a silent AdMob, not marked later:"; echo "$got"; fail=1; fi

# Three slices, on one thread or five, merged in any order: the whole run.
"$adrelay" compare "$default" "$work/silent.json" -n 90 --json >"$work/whole.json"
for k in 1 2 3; do
  "$adrelay" compare "$default" "$work/silent.json" -n 90 --json --threads $((k * 2 - 1)) --shard $k/3 >"$work/part$k.json"
done
"$adrelay" merge "$work"/part{3,1,2}.json --json >"$work/merged.json"
cmp -s "$work/whole.json" "$work/merged.json" ||
  { echo "FAIL: merged slices of a comparison differ from the whole run"; diff "$work/whole.json" "$work/merged.json" | head; fail=1; }
"$adrelay" merge "$work"/part{3,1}.json --json >"$work/part13.json"
"$adrelay" merge "$work/part13.json" "$work/part2.json" --json | cmp -s - "$work/whole.json" ||
  { echo "FAIL: a merge of merged slices differs from the whole run"; fail=1; }
"$adrelay" merge "$work"/part{1,2,3}.json | grep -q '^90 paired sessions' || { echo "FAIL: the merged table"; fail=1; }

check() { # description, expected text in output, command...: status 2 and the text
  local what=$1 text=$2
  shift 2
  out=$("$@" 2>&1)
  got=$?
  if [ "$got" != 2 ] || ! grep -qF -- "$text" <<<"$out"; then
    echo "FAIL: $what: status $got (want 2), output:"; echo "$out" | head -5
    fail=1
  fi
}
printf '{\n  "seed": 1,\n  "script": [\n' >"$work/malformed.json"
"$adrelay" sessions "$default" -n 4 --json --shard 1/3 >"$work/sessions-part.json"
mkdir "$work/folder.html"
check "one scenario" "A B: At least 2 required" "$adrelay" compare "$default" -n 4
check "a missing scenario" "missing.json: cannot read the file" "$adrelay" compare "$default" "$work/missing.json" -n 4
check "a malformed scenario" "malformed.json:4:1: malformed JSON" "$adrelay" compare "$work/malformed.json" "$default" -n 4
check "no count" "-n is required" "$adrelay" compare "$default" "$default"
check "a slice out of range" "expected 1 <= K <= M" "$adrelay" compare "$default" "$default" -n 4 --shard 4/3
check "an option of another command" "takes no --messages" "$adrelay" --messages compare "$default" "$default" -n 4
check "a whole run merged" "only a part of a comparison holds the sessions" "$adrelay" merge "$work/whole.json"
check "a sweep with a comparison" "sessions-part.json:1:1: at /: expected the JSON object of an \"adrelay compare --json\" run" \
  "$adrelay" merge "$work/part2.json" "$work/sessions-part.json"
check "a comparison with a sweep" "expected a field \"scenario\"" "$adrelay" merge "$work/sessions-part.json" "$work/part1.json"
check "a slice merged twice" "part2.json: slice 2 of 3 is merged twice" "$adrelay" merge "$work/part2.json" "$work/part2.json"
check "a page into a folder" "folder.html: cannot write the file" \
  "$adrelay" compare "$default" "$default" -n 4 --html "$work/folder.html"

# The page of a sweep changes nothing of its figures, the policies' among them.
policies=$source_dir/scenarios/silent_ogury_timeout.json
"$adrelay" sessions "$policies" -n 40 --json >"$work/plain.json"
"$adrelay" sessions "$policies" -n 40 --json --html "$work/sessions.html" >"$work/with-page.json" 2>/dev/null
grep -q '"timeouts"' "$work/plain.json" || { echo "FAIL: no policies' figures in the sweep"; fail=1; }
cmp -s "$work/plain.json" "$work/with-page.json" || { echo "FAIL: sessions --html changed the figures"; fail=1; }
[ -s "$work/sessions.html" ] || { echo "FAIL: sessions --html wrote no page"; fail=1; }
exit $fail
