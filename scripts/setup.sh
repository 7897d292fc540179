#!/usr/bin/env bash
# Installs the Debian packages the build needs, when any is missing.
set -euo pipefail

# chromium: the headless browser test of the HTML report; clang and
# libclang-rt-14-dev build and run the fuzzers (the fuzz preset); libtsan2
# runs the ThreadSanitizer build (the ci-tsan preset); emscripten builds the
# browser playground (the wasm preset); libjemalloc-dev is the allocator of
# the adrelay command and the benchmarks; pkgconf builds a program against the
# installed adrelay.pc (the package tests).
packages=(cmake ninja-build g++ python3 libgtest-dev libgmock-dev nlohmann-json3-dev libcli11-dev libbenchmark-dev chromium
  clang libclang-rt-14-dev libtsan2 emscripten libjemalloc-dev pkgconf)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

cmd="apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends ${missing[*]}"
if [ "$(id -u)" -ne 0 ]; then
  echo "adrelay needs these Debian packages: ${missing[*]}" >&2
  echo "Run as root:  $cmd" >&2
  exit 1
fi
echo "Installing ${missing[*]}" >&2
apt-get update -q
DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
