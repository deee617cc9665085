#!/usr/bin/env bash
# Builds TORVAN with its tests and benchmarks and runs every test, the
# real-window test under a virtual X server among them.
# TORVAN_BUILD_DIR and TORVAN_CMAKE_FLAGS choose another build (CI's sanitizer run).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TORVAN_BUILD_DIR:-$root/build}
"$root/scripts/setup.sh"
# shellcheck disable=SC2086
cmake -S "$root" -B "$build" ${TORVAN_CMAKE_FLAGS:-} >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
[ "${TORVAN_WEB_TESTS:-1}" = 0 ] || "$root/scripts/web_test.sh"  # the page and the tests built for the browser
# The Windows program and its unit tests under Wine, where Wine is installed
# (./scripts/windows.sh --setup installs it).
if [ "${TORVAN_WINDOWS_TESTS:-1}" != 0 ] && command -v wine >/dev/null; then
  "$root/scripts/test_windows.sh" "$build/app/torvan"
fi
