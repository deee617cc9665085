#!/usr/bin/env bash
# Builds the page and the platform-free tests with emscripten and runs them:
# the unit tests under Node, the page in headless Chromium against the native
# program's snapshots. The native program is built first (TORVAN_BUILD_DIR).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=scripts/lib.sh
. "$root/scripts/lib.sh"
build=${TORVAN_BUILD_DIR:-$root/build}
web_build=$root/build-web
"$root/scripts/web_setup.sh" --tests
build_torvan "$build" --target torvan
werror=${CI:+-DCMAKE_COMPILE_WARNING_AS_ERROR=ON}
configure_with=emcmake build_torvan "$web_build" -DCMAKE_BUILD_TYPE=Release \
  -DTORVAN_NATIVE_PROGRAM="$build/app/torvan" ${werror}
ctest --test-dir "$web_build" --output-on-failure
