#!/usr/bin/env bash
# Builds the Debian package from the build folder, as scripts/package.sh
# does, and unpacks it into a scratch root: the other package tests run what
# the package installs, without touching the machine.
# usage: package_build.sh BUILD_DIRECTORY WORK_DIRECTORY
set -euo pipefail
build=$1
work=$2
rm -rf "$work"
mkdir -p "$work"
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/package" >"$work/cpack.log" 2>&1 \
  || { cat "$work/cpack.log" >&2; exit 1; }
debs=("$work"/package/torvan_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { echo "cpack made no single torvan package" >&2; exit 1; }
ln -s "${debs[0]}" "$work/torvan.deb"
dpkg-deb -x "$work/torvan.deb" "$work/root"
echo "built and unpacked $(basename "${debs[0]}") ($(stat -c %s "${debs[0]}") bytes)"
