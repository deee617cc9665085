#!/usr/bin/env bash
# Builds the page and the platform-free tests with emscripten and runs them:
# the unit tests under Node, the page in headless Chromium against the native
# program's snapshots. The native program is built first (TORVAN_BUILD_DIR).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TORVAN_BUILD_DIR:-$root/build}
web_build=$root/build-web
"$root/scripts/web_setup.sh" --tests
[ -f "$build/CMakeCache.txt" ] || cmake -S "$root" -B "$build" >/dev/null
cmake --build "$build" --target torvan -j "$(nproc)" >/dev/null
werror=${CI:+-DCMAKE_COMPILE_WARNING_AS_ERROR=ON}
emcmake cmake -S "$root" -B "$web_build" -DCMAKE_BUILD_TYPE=Release \
  -DTORVAN_NATIVE_PROGRAM="$build/app/torvan" ${werror} >/dev/null
cmake --build "$web_build" -j "$(nproc)" >/dev/null
ctest --test-dir "$web_build" --output-on-failure
