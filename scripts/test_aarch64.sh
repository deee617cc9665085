#!/usr/bin/env bash
# Builds TORVAN for 64-bit ARM, where long double is no x87 format and every
# real is computed in the software extended format, and runs its tests under
# user-mode emulation; then the headless program must end every sample on the
# same picture and state as the native build. Building the window for ARM is
# left out.
# usage: test_aarch64.sh NATIVE_TORVAN   (TORVAN_AARCH64_BUILD_DIR chooses the build)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
native=$1
build=${TORVAN_AARCH64_BUILD_DIR:-$root/build-aarch64}

packages=(g++-aarch64-linux-gnu qemu-user
          libgtest-dev:arm64 libgmock-dev:arm64 zlib1g-dev:arm64 libpng-dev:arm64 libgif-dev:arm64)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "The ARM build needs these Debian packages: ${missing[*]}" >&2
    echo "Install them with: sudo dpkg --add-architecture arm64; sudo apt-get update; sudo apt-get install ${missing[*]}" >&2
    exit 1
  fi
  echo "Installing: ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  dpkg --add-architecture arm64
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# shellcheck disable=SC2086
cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/aarch64-linux-gnu.cmake" \
  -DTORVAN_WINDOW=OFF -DTORVAN_BENCHMARKS=OFF ${TORVAN_CMAKE_FLAGS:-} >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
"$root/scripts/compare_builds.sh" "$native" "qemu-aarch64 -L /usr/aarch64-linux-gnu $build/app/torvan" "$build/compare"
