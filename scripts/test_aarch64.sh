#!/usr/bin/env bash
# Builds TORVAN for 64-bit ARM, where long double is no x87 format and every
# real is computed in the software extended format, and runs its tests under
# user-mode emulation; then the headless program must end every sample on the
# same picture and state as the native build. Building the window for ARM is
# left out, and so are threads: a program of this machine's emulation hangs as
# it starts one (a static one crashes instead), so the ARM build takes every
# step on its one thread, which gives the same singles as any thread count.
# usage: test_aarch64.sh NATIVE_TORVAN   (TORVAN_AARCH64_BUILD_DIR chooses the build)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
native=$1
build=${TORVAN_AARCH64_BUILD_DIR:-$root/build-aarch64}

"$root/scripts/setup.sh" --cross

# shellcheck disable=SC2086
cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/aarch64-linux-gnu.cmake" \
  -DTORVAN_WINDOW=OFF -DTORVAN_BENCHMARKS=OFF -DTORVAN_ONE_THREAD=ON ${TORVAN_CMAKE_FLAGS:-} >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
"$root/scripts/compare_builds.sh" "$native" "qemu-aarch64 -L /usr/aarch64-linux-gnu $build/app/torvan" "$build/compare"
