#!/usr/bin/env bash
# Installs what is missing, builds Purlnote and starts it from the project folder.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh build
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target purlnote purlnote-bridge
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "No display found: Purlnote runs on Qt's offscreen platform (no window will be seen)."
  export QT_QPA_PLATFORM=offscreen
fi
exec build/purlnote "$@"
