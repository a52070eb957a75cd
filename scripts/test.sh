#!/usr/bin/env bash
# Installs what the project needs, builds it (with the fuzz targets, built by clang with
# libFuzzer so they keep compiling; scripts/fuzz.sh runs them) and runs every test.
#   PRESET=<preset> scripts/test.sh   (default: default; sanitizers for ASan and UBSan)
#   JOBS=<n> scripts/test.sh          (parallel build and test jobs; default: all cores)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
preset="${PRESET:-default}"
jobs="${JOBS:-$(nproc)}"
cmake --preset "$preset"
cmake --build --preset "$preset" -j "$jobs"
cmake --preset fuzz > /dev/null
cmake --build --preset fuzz -j "$jobs" --target fuzzers
ctest --preset "$preset" -j "$jobs"
