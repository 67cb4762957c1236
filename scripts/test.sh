#!/usr/bin/env bash
# Builds everything and runs every test: unit, integration and end-to-end tests in a normal build (which builds every
# benchmark too, without running them), then the unit tests and the tray menu's soak again under AddressSanitizer and
# UndefinedBehaviorSanitizer, then each fuzz target for a fixed number of inputs.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh test

jobs=$(nproc)
cmake --preset default
cmake --build --preset default -j "$jobs"
ctest --preset default -j "$jobs"

cmake --preset asan
cmake --build --preset asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --preset asan -j "$jobs"

cmake --preset fuzz
cmake --build --preset fuzz -j "$jobs"
ctest --preset fuzz -j "$jobs"
