#!/usr/bin/env bash
# Installs the Debian packages the build, the program and the tests need, when any is missing,
# and the extra packages named as arguments.
# With --print, installs nothing and prints the apt-get line that installs the list (the README
# shows that line; a test keeps the two the same).
set -euo pipefail

packages=(
    cmake g++ make
    qt6-base-dev qt6-base-dev-tools libgl-dev
    espeak-ng             # the speech tool on Linux
    fonts-liberation2     # metric-compatible stand-in for Arial
    fonts-dejavu-core     # the sans-serif font of the menus and windows (else a monospace one)
    xvfb xauth xdotool x11-utils  # a display for the whole-program checks
    libglib2.0-dev libxcb1-dev    # GSettings and the X display, followed for quiet
    dbus-daemon libglib2.0-bin    # a private session bus and schemas for the tests of quiet
    trayer                        # an X tray that comes and goes, for the tray's test
    libwayland-dev        # the Wayland compositor's layer shell and window list
    plasma-wayland-protocols      # KWin's window list
)

if [ "${1:-}" = --print ]; then
    echo "apt-get install ${packages[*]}"
    exit 0
fi
packages+=("$@") # extra packages a caller needs
# From Debian 13 (Qt 6.6 or newer): the main window on the layer shell, with Qt's Wayland
# platform that it runs on. Optional for the build, so not in the list above.
if [ "$(. /etc/os-release 2>/dev/null && echo "${VERSION_ID%%.*}")" -ge 13 ] 2>/dev/null; then
    packages+=(liblayershellqtinterface-dev qt6-wayland)
fi

missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' \
        || missing+=("$package")
done
if ((${#missing[@]})); then
    # As root apt-get runs as it is; otherwise through sudo, where there is one.
    sudo=""
    if [ "$(id -u)" -ne 0 ]; then
        if ! command -v sudo >/dev/null; then
            echo "Missing packages, and no sudo to install them. As root, run:" >&2
            echo "  apt-get install ${missing[*]}" >&2
            exit 1
        fi
        sudo="sudo"
    fi
    echo "Installing: ${missing[*]}"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends \
        "${missing[@]}" >/dev/null
fi
