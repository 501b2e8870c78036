#!/usr/bin/env bash
# Starts Quenvale with the given files (paths relative to the folder this is called from), after
# installing what is missing and building the program. QUENVALE_BUILD_DIR names the build folder
# (default: build in the checkout).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${QUENVALE_BUILD_DIR:-$root/build}

if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  echo "Quenvale needs a display to show its window, and none is set (neither DISPLAY nor WAYLAND_DISPLAY)." >&2
  exit 1
fi

"$root/scripts/install-deps.sh"
if [[ ! -f "$build/build.ninja" ]]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" --target quenvale -j "$(nproc)" >/dev/null

# The files stay relative to the caller's folder: the program makes them absolute there.
exec "$build/src/Quenvale/quenvale" "$@"
