#!/usr/bin/env bash
# Builds and starts the tray application. With --xvfb it starts a virtual X display with a window manager and a
# tray first, for trying it on a machine without a desktop.
set -euo pipefail
cd "$(dirname "$0")/.."

use_xvfb=0
args=()
for argument in "$@"; do
    if [ "$argument" = "--xvfb" ]; then use_xvfb=1; else args+=("$argument"); fi
done

if [ "$use_xvfb" -eq 1 ]; then
    scripts/install-deps.sh run-xvfb
else
    scripts/install-deps.sh run
fi

cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" --target CorvaneWebsite CorvaneWatchdog corvane-website-sleep-flag
app=build/release/bin/CorvaneWebsite

if [ "$use_xvfb" -eq 0 ]; then
    if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
        echo "No graphical session (neither DISPLAY nor WAYLAND_DISPLAY is set); try it on a virtual display: scripts/run.sh --xvfb" >&2
        exit 1
    fi
    exec "$app" "${args[@]}"
fi

# The virtual desktop: each program's output goes to a log of its own, which is shown when the program fails.
logs=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$logs"
}
trap cleanup EXIT

fail() {
    echo "scripts/run.sh: $1" >&2
    [ -s "$logs/$2.log" ] && sed 's/^/    /' "$logs/$2.log" >&2
    exit 1
}

# Waits until the root window's property $1 names a window, as the X server announces it, and fails when the
# program with the process id $2 ends first or after a minute, which only a broken program needs. xprop -spy prints
# the root window's properties now and each one again as it changes; it watches the whole window, since a property
# whose name the server does not know yet cannot be watched by name.
wait_for_root_window_property() {
    local spy found=0 first=""
    exec {spy}< <(exec timeout 60 stdbuf -oL xprop -root -spy)
    local spy_pid=$!
    grep -q -m 1 "^$1(WINDOW): window id # 0x" <&"$spy" &
    local grep_pid=$!
    if kill -0 "$2" 2>/dev/null; then
        wait -n -p first "$grep_pid" "$2" 2>/dev/null || found=$?
    fi
    [ "$first" = "$grep_pid" ] || found=1
    kill "$spy_pid" "$grep_pid" 2>/dev/null || true
    exec {spy}<&-
    return "$found"
}

# Xvfb takes the first free display itself and writes its number once it accepts connections; it writes nothing
# when it cannot start.
mkfifo "$logs/display"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$logs/display" 2>"$logs/Xvfb.log" &
pids+=($!)
number=""
read -r number <"$logs/display" || true
[ -n "$number" ] || fail "Xvfb did not start:" Xvfb
export DISPLAY=":$number"

openbox --sm-disable >"$logs/openbox.log" 2>&1 &
pids+=($!)
wait_for_root_window_property _NET_SUPPORTING_WM_CHECK $! || fail "openbox did not start on $DISPLAY:" openbox

# The panel is the window manager's first client.
trayer --edge top --align right --widthtype request --height 28 --transparent false --tint 0x303030 \
    >"$logs/trayer.log" 2>&1 &
pids+=($!)
wait_for_root_window_property _NET_CLIENT_LIST $! || fail "trayer's panel did not appear on $DISPLAY:" trayer

echo "Running on virtual display $DISPLAY (look at it with: DISPLAY=$DISPLAY import -window root shot.png)"
status=0
QT_QPA_PLATFORM=xcb dbus-run-session -- "$app" "${args[@]}" || status=$?
exit "$status"
