#!/usr/bin/env bash
# Sets up, builds from nothing and runs every test: the browser playground's
# WebAssembly build (about a minute; the browser tests of the builds after it
# load it), the warnings-as-errors build, the AddressSanitizer +
# UndefinedBehaviorSanitizer build, the ThreadSanitizer build of the tests
# that post from other threads (under a minute), then each fuzzer for a short
# fixed time (docs/fuzzing.md runs them for hours). Each stage says how long
# it took. It uses every core the process may use: `taskset -c 0-7
# scripts/test.sh` holds it to eight.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
jobs=$(nproc 2>/dev/null || echo 2)
stage() { echo "== $1 (${2}s)" >&2; }
echo "== wasm" >&2
from=$SECONDS
rm -rf build/wasm
cmake --preset wasm
cmake --build --preset wasm -j "$jobs"
stage "wasm built" $((SECONDS - from))
for preset in ci ci-sanitize ci-tsan fuzz; do
  echo "== $preset" >&2
  from=$SECONDS
  rm -rf "build/$preset"
  cmake --preset "$preset"
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs"
  stage "$preset built and tested" $((SECONDS - from))
done
stage "all done" "$SECONDS"
