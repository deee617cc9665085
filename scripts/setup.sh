#!/usr/bin/env bash
# Installs what building and testing TORVAN needs, from Debian's packages.
# As root the missing packages are installed; otherwise they are named.
# With --cross, also what building for 64-bit ARM and running its tests under
# user-mode emulation needs (scripts/test_aarch64.sh).
set -euo pipefail
cross=0
[ "${1:-}" = --cross ] && cross=1

packages=(
  g++ cmake make pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libsdl2-dev libpng-dev zlib1g-dev
  libgif-dev            # the animated GIF of --record
  libx11-dev            # Xlib's handlers, so that a lost X connection does not end the program
  clang libclang-rt-14-dev  # the fuzz targets: libFuzzer with its sanitizers (scripts/fuzz.sh)
  console-data          # the 8 x 16 code-page-437 console font the screen draws with
  xvfb xdotool imagemagick x11-utils bsdutils  # the real-window test
  parallel              # the sweep's commands run by GNU parallel
  slurmctld slurmd slurm-client munge  # the sweep's job array on a one-node Slurm the test starts
  dpkg-dev file lintian desktop-file-utils groff-base man-db  # the Debian package and its checks
  python3-dev pybind11-dev python3-numpy python3-pytest python3-pil  # the Python module (python/) and its tests
  python3-matplotlib python3-nbclient python3-ipykernel   # the worked notebook, executed by the tests
  python3-pandas        # the sweep's table as a DataFrame, checked against pandas' own reader
)
if [ "$cross" = 1 ]; then
  packages+=(g++-aarch64-linux-gnu qemu-user
             libgtest-dev:arm64 libgmock-dev:arm64 zlib1g-dev:arm64 libpng-dev:arm64 libgif-dev:arm64)
fi

# shellcheck source=scripts/apt_packages.sh
. "$(dirname "$0")/apt_packages.sh"
need_packages TORVAN "${packages[@]}"
