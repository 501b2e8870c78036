#!/usr/bin/env bash
# The whole check: dependencies, the release build with tests and benchmarks, the core, model and interface suites under
# AddressSanitizer and UndefinedBehaviorSanitizer, and a short run of every fuzz target.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

"$root/scripts/install-deps.sh"

jobs=$(nproc)

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs"
(cd build && ctest --output-on-failure -j "$jobs")

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUENVALE_SANITIZE=ON -DQUENVALE_BENCH=OFF \
  -DCMAKE_CXX_COMPILER=clang++-14
cmake --build build-asan -j "$jobs" --target QuenvaleCoreTests QuenvaleModelTests QuenvaleInterfaceTests
# The interface suite too (offscreen): views closed and deleted inside their own signals show up here.
(cd build-asan && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest --output-on-failure -j "$jobs" -L 'core|model|ui' -E '^screenshots$')

"$root/scripts/fuzz.sh" "${FUZZ_SECONDS:-30}"
