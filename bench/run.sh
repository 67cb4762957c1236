#!/usr/bin/env bash
# Builds the release configuration with benchmarks and reports: the hot paths (Google Benchmark), the watchdog
# agent's start-to-exit time against /bin/true (hyperfine), and the tray application's resident memory after start.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh test
dpkg-query -W hyperfine >/dev/null 2>&1 || { apt-get update -qq && apt-get install -y -qq hyperfine; }

cmake --preset release -DCORVANE_BENCHMARKS=ON >/dev/null
cmake --build --preset release -j "$(nproc)"
bin=build/release/bin

"$bin/bench_hot_paths" --benchmark_min_time=0.2

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
echo
echo "Watchdog agent with no lease (its usual run) against /bin/true:"
CORVANE_WEBSITE_LEASE_PATH="$scratch/none.lease" hyperfine -N --warmup 20 --runs 300 "$bin/CorvaneWatchdog" /bin/true

echo
echo "Tray application, resident memory 3 s after start (offscreen):"
# A session bus of its own, stopped by its process id afterwards.
dbus-daemon --session --fork --print-address=3 --print-pid=4 3>"$scratch/bus-address" 4>"$scratch/bus-pid"
bus_address=$(head -n 1 "$scratch/bus-address")
bus_pid=$(head -n 1 "$scratch/bus-pid")
HOME="$scratch" XDG_CONFIG_HOME="$scratch/config" XDG_DATA_HOME="$scratch/data" QT_QPA_PLATFORM=offscreen \
    DBUS_SESSION_BUS_ADDRESS="$bus_address" "$bin/CorvaneWebsite" &
app=$!
sleep 3
grep -E 'VmRSS|VmHWM' "/proc/$app/status"
kill "$app" "$bus_pid" 2>/dev/null || true
wait "$app" 2>/dev/null || true

echo
"$bin/bench_settings_window" --benchmark_min_time=0.2

echo
echo "Tray application with the settings window open, resident memory 3 s after start (offscreen):"
dbus-daemon --session --fork --print-address=3 --print-pid=4 3>"$scratch/bus-address" 4>"$scratch/bus-pid"
bus_address=$(head -n 1 "$scratch/bus-address")
bus_pid=$(head -n 1 "$scratch/bus-pid")
HOME="$scratch" XDG_CONFIG_HOME="$scratch/config" XDG_DATA_HOME="$scratch/data" QT_QPA_PLATFORM=offscreen \
    DBUS_SESSION_BUS_ADDRESS="$bus_address" "$bin/CorvaneWebsite" --show-settings &
app=$!
sleep 3
grep -E 'VmRSS|VmHWM' "/proc/$app/status"
kill "$app" "$bus_pid" 2>/dev/null || true
wait "$app" 2>/dev/null || true
