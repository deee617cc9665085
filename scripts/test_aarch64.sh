#!/usr/bin/env bash
# Builds TORVAN for 64-bit ARM, where long double is no x87 format and every
# real is computed in the software extended format, and runs its tests under
# user-mode emulation; then the headless program must end every sample on the
# same picture and state as the native build, the ARM one on 4 threads.
# Building the window for ARM is left out. The emulator gets the loader and
# the C library of one version (see cmake/aarch64-linux-gnu.cmake).
# usage: test_aarch64.sh NATIVE_TORVAN   (TORVAN_AARCH64_BUILD_DIR chooses the build)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=scripts/lib.sh
. "$root/scripts/lib.sh"
native=$1
build=${TORVAN_AARCH64_BUILD_DIR:-$root/build-aarch64}

"$root/scripts/setup.sh" --cross

# shellcheck disable=SC2086
build_torvan "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/aarch64-linux-gnu.cmake" \
  -DTORVAN_WINDOW=OFF -DTORVAN_BENCHMARKS=OFF ${TORVAN_CMAKE_FLAGS:-}
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
emulator="qemu-aarch64 -L /usr/aarch64-linux-gnu -E LD_LIBRARY_PATH=/usr/aarch64-linux-gnu/lib"
"$root/scripts/compare_builds.sh" "$native" "$emulator $build/app/torvan --threads 4" "$build/compare"
