#!/usr/bin/env bash
# Sets up, builds and runs the simulator (arguments go to adrelay; none runs
# the built-in default scenario). `scripts/run.sh web [PORT]` builds the
# browser playground instead and serves it on 127.0.0.1.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
if [ "${1:-}" = web ]; then
  port=${2:-8000}
  cmake --preset wasm >/dev/null
  cmake --build --preset wasm >/dev/null
  echo "adrelay playground: http://127.0.0.1:$port/ (Ctrl+C stops it)"
  exec python3 -m http.server "$port" --bind 127.0.0.1 --directory build/wasm/playground
fi
cmake --preset release >/dev/null
cmake --build --preset release >/dev/null
exec build/release/tools/adrelay/adrelay "$@"
