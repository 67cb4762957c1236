#!/usr/bin/env bash
# Builds and starts the tray application. With --xvfb it starts a virtual X display with a window manager and a
# tray first, for trying it on a machine without a desktop.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh run

use_xvfb=0
args=()
for argument in "$@"; do
    if [ "$argument" = "--xvfb" ]; then use_xvfb=1; else args+=("$argument"); fi
done

cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" --target CorvaneWebsite CorvaneWatchdog corvane-website-sleep-flag
app=build/release/bin/CorvaneWebsite

if [ "$use_xvfb" -eq 1 ]; then
    scripts/install-deps.sh test
    pids=()
    cleanup() { for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done; }
    trap cleanup EXIT
    display=":$((90 + RANDOM % 100))"
    Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 & pids+=($!)
    sleep 1
    DISPLAY=$display openbox >/dev/null 2>&1 & pids+=($!)
    DISPLAY=$display trayer --edge top --align right --widthtype request --height 28 --transparent false \
        --tint 0x303030 >/dev/null 2>&1 & pids+=($!)
    sleep 1
    echo "Running on virtual display $display (look at it with: DISPLAY=$display import -window root shot.png)"
    DISPLAY=$display QT_QPA_PLATFORM=xcb dbus-run-session -- "$app" "${args[@]}"
    exit $?
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "No graphical session (neither DISPLAY nor WAYLAND_DISPLAY is set); try it on a virtual display: scripts/run.sh --xvfb" >&2
    exit 1
fi
exec "$app" "${args[@]}"
