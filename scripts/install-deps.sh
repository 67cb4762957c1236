#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the application or the tests need, only those that are missing.
# Usage: scripts/install-deps.sh build|run|run-xvfb|test
# (run-xvfb: what scripts/run.sh --xvfb needs besides the run set, a virtual display with a window manager and a tray)
set -euo pipefail

build_packages=(cmake ninja-build g++ pkg-config qt6-base-dev qt6-base-private-dev qt6-base-dev-tools qt6-tools-dev qt6-tools-dev-tools
                qt6-l10n-tools qt6-svg-dev libgl-dev libxkbcommon-dev libx11-dev libxcb1-dev libpulse-dev
                libwayland-dev libwayland-bin wayland-protocols librust-wayland-protocols-dev plasma-wayland-protocols libxss-dev
                libssl-dev dpkg-dev libdbus-1-dev)
run_packages=(libqt6svg6 qt6-qpa-plugins qt6-translations-l10n dbus-user-session sudo libpulse0 libwayland-client0)
virtual_display_packages=(xvfb openbox trayer python3-xlib dbus-daemon)
test_packages=(python3 python3-dbus python3-dbusmock dbus systemd xauth x11-utils xdotool imagemagick
               util-linux procps x11-apps xterm libpam-systemd polkitd lintian desktop-file-utils wmctrl pipewire
               pipewire-pulse wireplumber pulseaudio-utils sox sway foot xwayland qt6-wayland kwin-wayland
               libbenchmark-dev clang libclang-rt-dev libglib2.0-bin python3-gi gir1.2-dbusmenu-glib-0.4
               gir1.2-gtk-3.0 librsvg2-common make xfce4-power-manager xscreensaver
               light-locker python3-xlib x11-xserver-utils waybar gnome-shell gnome-session-bin gjs
               gnome-shell-extension-appindicator upower dconf-service python3-numpy plasma-workspace
               plasma-desktop kwin-x11 kded5 kactivitymanagerd powerdevil grim wtype xfce4-panel xfconf tzdata)

case "${1:-build}" in
    build) wanted=("${build_packages[@]}") ;;
    run) wanted=("${build_packages[@]}" "${run_packages[@]}") ;;
    run-xvfb) wanted=("${build_packages[@]}" "${run_packages[@]}" "${virtual_display_packages[@]}") ;;
    test) wanted=("${build_packages[@]}" "${run_packages[@]}" "${virtual_display_packages[@]}" "${test_packages[@]}") ;;
    *) echo "usage: $0 build|run|run-xvfb|test" >&2; exit 2 ;;
esac

missing=()
for package in "${wanted[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$package")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing missing packages: ${missing[*]}"
as_root=()
if [ "$(id -u)" -ne 0 ]; then
    as_root=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
