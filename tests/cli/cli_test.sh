#!/usr/bin/env bash
# The command line: exit statuses and messages for good and bad input.
set -u
adrelay=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0
check() { # description, expected status, expected text in output, command...
  local what=$1 want=$2 text=$3
  shift 3
  out=$("$@" 2>&1)
  got=$?
  if [ "$got" != "$want" ] || ! grep -qF -- "$text" <<<"$out"; then
    echo "FAIL: $what: status $got (want $want), output:"; echo "$out" | head -5
    fail=1
  fi
}
printf '{\n  "seed": 1,\n  "script": [\n' >"$work/malformed.json"
printf '{"script": [{"at": 1, "action": "fly"}]}' >"$work/action.json"
printf '{"run_seconds": 1}' >"$work/ok.json"
printf '{"AppID": ' >"$work/broken-config.json"
printf '{"config_file": "broken-config.json"}' >"$work/uses-broken-config.json"
printf '{"config": {"ZanthID": "12x"}}' >"$work/bad-id.json"

check "default scenario prints a trace" 0 "0.000 " "$adrelay"
check "json lines" 0 '"kind":' "$adrelay" --json --until 1
check "help" 0 "run" "$adrelay" --help
check "malformed file names the position" 2 "malformed.json:4:1: malformed JSON" "$adrelay" run "$work/malformed.json"
check "unknown action" 2 'unknown action "fly"' "$adrelay" run "$work/action.json"
check "unreadable file" 2 "cannot read" "$adrelay" run "$work/missing.json"
check "negative time" 2 "expected a number of seconds" "$adrelay" --until -1
check "non-numeric time" 2 "expected a number of seconds" "$adrelay" --until soon
check "unknown option" 2 "adrelay:" "$adrelay" --colour
check "malformed configuration" 2 "broken-config.json:1:" "$adrelay" run "$work/uses-broken-config.json"
check "ill-formed identifier" 2 "ZanthID: wrong form (3 characters); expected 7 decimal digits" "$adrelay" run "$work/bad-id.json"
check "scenario file runs" 0 "0.000 " "$adrelay" run "$work/ok.json"
check "options after the file" 0 '"kind":' "$adrelay" run "$work/ok.json" --json --until 0.5
out=$("$adrelay" run "$work/malformed.json" 2>/dev/null)
[ -z "$out" ] || { echo "FAIL: a bad file still ran: $out"; fail=1; }
exit $fail
