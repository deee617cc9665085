#!/usr/bin/env bash
# Builds TORVAN's Debian package and leaves it in the current folder, ready
# for `sudo apt install ./torvan_*.deb`.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=scripts/lib.sh
. "$root/scripts/lib.sh"
"$root/scripts/setup.sh"
build_torvan "$root/build"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cpack -G DEB --config "$root/build/CPackConfig.cmake" -B "$scratch" >"$scratch/cpack.log" 2>&1 \
  || { cat "$scratch/cpack.log" >&2; exit 1; }
cp "$scratch"/torvan_*.deb .
ls torvan_*.deb
