#!/usr/bin/env bash
# Builds the release configuration with benchmarks and reports: the hot paths and the automation (Google Benchmark),
# the watchdog agent's start-to-exit time against /bin/true (hyperfine), the tray application's resident memory after
# start, the command line's start-to-answer time against the running instance, and the application's memory and
# descriptors over thousands of starts and stops through the tray menu. The idle wake-ups take minutes and run apart:
# bench/idle_wakeups.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh test
dpkg-query -W hyperfine >/dev/null 2>&1 || { apt-get update -qq && apt-get install -y -qq hyperfine; }

cmake --preset release -DCORVANE_BENCHMARKS=ON >/dev/null
cmake --build --preset release -j "$(nproc)"
bin=build/release/bin

"$bin/bench_hot_paths" --benchmark_min_time=0.2

echo
echo "Automation (the X11 benchmarks on an Xvfb display of their own):"
xvfb-run -a env QT_QPA_PLATFORM=offscreen "$bin/bench_automation" --benchmark_min_time=0.2

echo
echo "Workspace on a busy desktop (an Xvfb display of its own, no window manager):"
xvfb-run -a "$bin/bench_workspace"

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

echo
echo "Command line against the running instance, start to answer: --status, and --while -- /bin/true against /bin/true:"
DBUS_SESSION_BUS_ADDRESS="$bus_address" hyperfine -N --warmup 5 --runs 100 "$bin/CorvaneWebsite --status" \
    "$bin/CorvaneWebsite --while -- /bin/true" /bin/true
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

echo
echo "Tray menu: thousands of session starts and stops through the menu, in both kinds of tray:"
dbus-run-session -- /usr/bin/python3 bench/tray_menu_cycles.py --app "$bin/CorvaneWebsite"
