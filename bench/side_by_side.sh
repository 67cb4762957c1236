#!/usr/bin/env bash
# Builds the release configuration (with the bare tray the comparison needs) and measures the application and the
# bare tray side by side on a private desktop: bench/side_by_side.sh [--seconds S] [--launches N] [--commands M].
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh test
cmake --preset release -DCORVANE_BENCHMARKS=ON >/dev/null
cmake --build --preset release -j "$(nproc)" --target CorvaneWebsite CorvaneWatchdog bench_bare_tray \
    corvane-website-sleep-flag
exec dbus-run-session -- /usr/bin/python3 bench/side_by_side.py --bin build/release/bin "$@"
