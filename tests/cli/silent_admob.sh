#!/usr/bin/env bash
# Writes the default scenario with AdMob's interstitial never answering: the
# B that the comparison tests set against the default.
# Usage: silent_admob.sh SOURCE_DIR OUT.json
python3 - "$1/scenarios/default.json" "$2" <<'PY'
import json, sys
s = json.load(open(sys.argv[1]))
s["networks"]["admob"]["interstitial"] = {"answer": "never"}
json.dump(s, open(sys.argv[2], "w"), indent=2)
PY
