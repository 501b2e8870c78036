#!/usr/bin/env bash
# Renders the window in every theme and state, offscreen, into BUILD/screenshots/<theme>-<state>.png.
# BUILD is the build folder (default: build); the renderer is built there first when needed.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$root/build}

if [[ ! -f "$build/build.ninja" && ! -f "$build/Makefile" ]]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build "$build" --target QuenvaleScreenshots -j "$(nproc)" >/dev/null

renderer=$(find "$build" -name QuenvaleScreenshots -type f -perm -u+x | head -n 1)
rm -rf "$build/screenshots"
"$renderer" "$build/screenshots"
echo "Screenshots in $build/screenshots"
