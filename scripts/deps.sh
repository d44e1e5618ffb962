#!/usr/bin/env bash
# Installs the Debian packages that are missing, through sudo when not root.
# Usage: scripts/deps.sh build|test
set -euo pipefail

build_packages=(build-essential cmake ninja-build pkg-config qt6-base-dev qt6-base-dev-tools qt6-tools-dev qt6-l10n-tools
                libqt6svg6 qt6-qpa-plugins libgl1-mesa-dev libsqlite3-dev liblz4-dev libxcb1-dev libxcb-damage0-dev fonts-liberation python3)
test_packages=(xvfb xauth chromium firefox-esr zip python3 procps
               desktop-file-utils appstream dpkg-dev file libglib2.0-bin sqlite3
               openbox tint2 xdotool x11-utils imagemagick libqt6sql6-sqlite qt6-translations-l10n
               dbus-daemon at-spi2-core python3-pyatspi sway xwayland grim qt6-wayland xcompmgr syncthing)

wanted=("${build_packages[@]}")
if [ "${1:-build}" = test ]; then
  wanted+=("${test_packages[@]}")
fi

missing=()
for pkg in "${wanted[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
  [ "$status" = "install ok installed" ] || missing+=("$pkg")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
