#!/usr/bin/env bash
# How often the tray application wakes up on an idle desktop with the automation on: the voluntary context switches
# of its threads (from /proc/PID/task/*/status) over an idle period, as wake-ups per minute.
#
# Usage: bench/idle_wakeups.sh [PATH-TO-CorvaneWebsite] [SECONDS]   (defaults: the release build, 300 s)
#
# The desktop is an Xvfb display with openbox and a session bus of its own; the application runs with one
# "frontmost" rule for an application that never runs, the fullscreen and sound triggers on (the sound server, if
# one answers in $XDG_RUNTIME_DIR, is watched), the schedule off and launch behaviour "off", so that its own timers
# (10 s and 30 s) are all that should wake it. Everything started here is stopped by its process id.
set -euo pipefail
cd "$(dirname "$0")/.."
app=${1:-build/release/bin/CorvaneWebsite}
seconds=${2:-300}

scratch=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    rm -rf "$scratch"
}
trap cleanup EXIT

mkfifo "$scratch/display"
Xvfb -displayfd 5 -screen 0 800x600x24 -nolisten tcp 5>"$scratch/display" >/dev/null 2>&1 &
pids+=($!)
read -r display <"$scratch/display"
export DISPLAY=":$display"
openbox --sm-disable >/dev/null 2>&1 &
pids+=($!)
dbus-daemon --session --fork --print-address=3 --print-pid=4 3>"$scratch/bus-address" 4>"$scratch/bus-pid"
pids+=("$(head -n 1 "$scratch/bus-pid")")
export DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$scratch/bus-address")

mkdir -p "$scratch/config/quenmoor"
cat >"$scratch/config/quenmoor/CorvaneWebsite.conf" <<'EOF'
[General]
launchBehavior=off
appWatchRules="@ByteArray([{\"bundleIdentifier\":\"org.example.NeverRuns\",\"displayName\":\"Never\",\"condition\":\"frontmost\"}])"
preventWhileFullscreen=true
preventWhileAudio=true
EOF
HOME="$scratch" XDG_CONFIG_HOME="$scratch/config" XDG_DATA_HOME="$scratch/data" "$app" >/dev/null 2>&1 &
app_pid=$!
pids+=("$app_pid")

# Voluntary context switches are the wake-ups (each is a sleep that ended); involuntary ones are preemptions while
# running, which depend on the machine's load. Printed: main thread voluntary, all threads voluntary, all threads
# involuntary.
switches() {
    local main all=0 preempted=0 task
    main=$(awk '/^voluntary_ctxt_switches/ {print $2}' "/proc/$app_pid/status")
    for task in /proc/"$app_pid"/task/*; do
        all=$((all + $(awk '/^voluntary_ctxt_switches/ {print $2}' "$task/status")))
        preempted=$((preempted + $(awk '/^nonvoluntary_ctxt_switches/ {print $2}' "$task/status")))
    done
    echo "$main $all $preempted"
}

# Start-up and the first ticks settle first.
sleep 5
read -r main_before all_before preempted_before < <(switches)
sleep "$seconds"
read -r main_after all_after preempted_after < <(switches)
awk -v m=$((main_after - main_before)) -v a=$((all_after - all_before)) -v p=$((preempted_after - preempted_before)) \
    -v s="$seconds" 'BEGIN {
    printf "idle %d s: wake-ups of the main thread %d (%.1f per minute), of all threads %d (%.1f per minute); " \
        "preemptions %d\n", s, m, m * 60 / s, a, a * 60 / s, p }'
