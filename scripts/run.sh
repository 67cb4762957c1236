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

# Xvfb takes the first free display itself and writes its number once it accepts connections; it writes nothing
# when it cannot start.
mkfifo "$logs/display"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$logs/display" 2>"$logs/Xvfb.log" &
pids+=($!)
number=""
read -r number <"$logs/display" || true
[ -n "$number" ] || fail "Xvfb did not start:" Xvfb
export DISPLAY=":$number"

# Each program shows that it is there through a property of the root window; the wait ends early when it exits, and
# only a broken one takes the minute the wait allows.
openbox --sm-disable >"$logs/openbox.log" 2>&1 &
pids+=($!)
scripts/x11_root_property.py _NET_SUPPORTING_WM_CHECK --pid $! >/dev/null || fail "openbox did not start on $DISPLAY:" openbox

# The panel is the window manager's first client.
trayer --edge top --align right --widthtype request --height 28 --transparent false --tint 0x303030 \
    >"$logs/trayer.log" 2>&1 &
pids+=($!)
scripts/x11_root_property.py _NET_CLIENT_LIST --pid $! >/dev/null || fail "trayer's panel did not appear on $DISPLAY:" trayer

echo "Running on virtual display $DISPLAY (look at it with: DISPLAY=$DISPLAY import -window root shot.png)"
status=0
QT_QPA_PLATFORM=xcb dbus-run-session -- "$app" "${args[@]}" || status=$?
exit "$status"
