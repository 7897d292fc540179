#!/usr/bin/env bash
# Sets up, builds and runs the simulator (arguments go to adrelay; none runs
# the built-in default scenario).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release >/dev/null
exec build/release/tools/adrelay/adrelay "$@"
