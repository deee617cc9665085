#!/usr/bin/env bash
# Builds TORVAN for 64-bit Windows and makes torvan-VERSION-windows-x86_64.zip
# in the current folder.
#
# The tool chain is Debian's MinGW-w64 compiler; zlib is Debian's
# libz-mingw-w64-dev; libpng, giflib and SDL2 are built from Debian's own
# source packages (apt-get source) into a cache outside the repository,
# TORVAN_WINDOWS_CACHE (default ~/.cache/torvan-windows), and built again only
# when Debian's version of one changes. Everything is linked statically, the
# C++ run time too, so the zip holds one program and no DLL.
#
# usage: windows.sh [--setup] [--headless] [--no-zip] [--tests]
#   --setup      only install the tool chain and Wine (as root)
#   --headless   the program without its window (no SDL2)
#   --no-zip     build only
#   --tests      also the unit tests, with Debian's GoogleTest sources built
#                for Windows (scripts/test_windows.sh runs them under Wine)
# TORVAN_WINDOWS_BUILD sets the build folder (default build-windows).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=scripts/lib.sh
. "$root/scripts/lib.sh"
# shellcheck source=scripts/apt_packages.sh
. "$root/scripts/apt_packages.sh"
cache=${TORVAN_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/torvan-windows}
build=${TORVAN_WINDOWS_BUILD:-$root/build-windows}
window=ON
zip=1
tests=OFF
setup=0
for argument in "$@"; do
  case $argument in
    --headless) window=OFF ;;
    --no-zip) zip=0 ;;
    --tests) tests=ON ;;
    --setup) setup=1 ;;
    *) echo "usage: windows.sh [--setup] [--headless] [--no-zip] [--tests]" >&2; exit 2 ;;
  esac
done
jobs=$(nproc)
[ "$jobs" -le 6 ] || jobs=6
host=x86_64-w64-mingw32
prefix=$cache/prefix
sources=$cache/sources

# --- the tool chain --------------------------------------------------------
# Source packages are fetched through a deb-src entry beside the system's.
src_list=/etc/apt/sources.list.d/torvan-deb-src.sources
if [ ! -e "$src_list" ] && ! grep -rqs '^Types:.*deb-src\|^deb-src' /etc/apt/sources.list /etc/apt/sources.list.d/; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "windows.sh: needs a deb-src entry for Debian's source packages; run it as root once to add it" >&2
    exit 1
  fi
  suites=$(. /etc/os-release && echo "$VERSION_CODENAME $VERSION_CODENAME-updates")
  printf 'Types: deb-src\nURIs: http://deb.debian.org/debian\nSuites: %s\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
    "$suites" >"$src_list"
  apt-get update -qq
fi
need_packages --with-recommends "TORVAN's Windows build" g++-mingw-w64-x86-64-posix libz-mingw-w64-dev wine wine64 dpkg-dev cmake \
  ninja-build pkg-config zip unzip googletest

[ "$setup" = 0 ] || exit 0

# --- the libraries from Debian's sources -----------------------------------
source_version() { apt-cache showsrc "$1" | awk '/^Version:/ {print $2}' | sort -V | tail -n 1; }

# Unpacks Debian's source package $1 at version $2 into $sources; prints its folder.
fetch_source() {
  local folder=$sources/$1-$2
  if [ ! -d "$folder" ]; then
    rm -rf "$sources/download" && mkdir -p "$sources/download"
    (cd "$sources/download" && apt-get source -qq "$1=$2" >/dev/null 2>&1) || {
      apt-get update -qq && (cd "$sources/download" && apt-get source -qq "$1=$2" >/dev/null)
    }
    mv "$(find "$sources/download" -mindepth 1 -maxdepth 1 -type d | head -n 1)" "$folder"
    rm -rf "$sources/download"
  fi
  echo "$folder"
}

# The recipe's own revision is part of the stamp, so that a changed recipe
# builds again as a changed version would.
recipe=1
built() { [ "$(cat "$prefix/.built-$1" 2>/dev/null)" = "$2 $recipe" ]; }
mark_built() { echo "$2 $recipe" >"$prefix/.built-$1"; }
mkdir -p "$prefix/lib" "$prefix/include" "$sources"
toolchain=$root/cmake/$host.cmake
export TORVAN_WINDOWS_PREFIX=$prefix

# Builds the CMake project in folder $2 for Windows and installs it into the
# prefix, with the settings that follow; $1 names its scratch build folder.
install_library() {
  local scratch=$cache/$1-build source=$2
  shift 2
  rm -rf "$scratch"
  cmake -S "$source" -B "$scratch" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" "$@" >/dev/null
  cmake --build "$scratch" -j "$jobs" >/dev/null
  cmake --install "$scratch" >/dev/null
  rm -rf "$scratch"
}

version=$(source_version giflib)
if ! built giflib "$version"; then
  folder=$(fetch_source giflib "$version")
  # giflib's Makefile builds Unix shared libraries; the library is a few files.
  rm -rf "$cache/giflib-build" && mkdir -p "$cache/giflib-build"
  for file in dgif_lib egif_lib gifalloc gif_err gif_font gif_hash openbsd-reallocarray quantize; do
    $host-gcc-posix -O2 -c "$folder/$file.c" -o "$cache/giflib-build/$file.o"
  done
  rm -f "$prefix/lib/libgif.a"
  $host-ar rcs "$prefix/lib/libgif.a" "$cache/giflib-build"/*.o
  cp "$folder/gif_lib.h" "$prefix/include/"
  rm -rf "$cache/giflib-build"
  mark_built giflib "$version"
fi

version=$(source_version libpng1.6)
if ! built libpng "$version"; then
  folder=$(fetch_source libpng1.6 "$version")
  install_library libpng "$folder" \
    -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF -DSKIP_INSTALL_PROGRAMS=ON \
    -DZLIB_INCLUDE_DIR=/usr/$host/include -DZLIB_LIBRARY=/usr/$host/lib/libz.a
  mark_built libpng "$version"
fi

if [ "$window" = ON ]; then
  version=$(source_version libsdl2)
  if ! built sdl2 "$version"; then
    folder=$(fetch_source libsdl2 "$version")
    # Only what the window uses: video, events, the renderer and the beep.
    install_library sdl2 "$folder" \
      -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL2_DISABLE_SDL2MAIN=ON \
      -DSDL_JOYSTICK=OFF -DSDL_HAPTIC=OFF -DSDL_HIDAPI=OFF -DSDL_SENSOR=OFF -DSDL_POWER=OFF \
      -DSDL_LOCALE=OFF -DSDL_MISC=OFF -DSDL_FILE=OFF -DSDL_FILESYSTEM=OFF
    mark_built sdl2 "$version"
  fi
fi

if [ "$tests" = ON ]; then
  # Debian's googletest package is its source, in /usr/src/googletest.
  version=$(dpkg-query -W -f='${Version}' googletest)
  if ! built googletest "$version"; then
    install_library googletest /usr/src/googletest -DBUILD_GMOCK=OFF
    mark_built googletest "$version"
  fi
fi

# --- the program -----------------------------------------------------------
# -O2, as the native build: GCC 12's -O3 warns falsely (-Wrestrict) in
# std::string, and CI makes warnings errors.
targets=(--target torvan)
[ "$tests" = OFF ] || targets+=(--target torvan_tests)
# shellcheck disable=SC2086
build_torvan "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
  -DTORVAN_WINDOW="$window" -DTORVAN_TESTS="$tests" -DTORVAN_BENCHMARKS=OFF ${TORVAN_CMAKE_FLAGS:-} "${targets[@]}"
[ "$zip" = 1 ] || exit 0

# --- the zip ---------------------------------------------------------------
version=$(sed -n 's/^project(torvan VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
name=torvan-$version-windows-x86_64
stage=$build/$name
rm -rf "$stage" && mkdir -p "$stage/examples"
cp "$build/app/torvan.exe" "$stage/"
$host-strip "$stage/torvan.exe"
# The console font of Debian's console-data package, with its licence.
cp /usr/share/consolefonts/default8x16.psf.gz "$stage/"
cp /usr/share/doc/console-data/copyright "$stage/default8x16-LICENSE.txt"
# Every example: the answer files and the sweep description.
cp "$root"/examples/*.txt "$root"/examples/*.sweep "$stage/examples/"
[ ! -e "$root/examples/README" ] || cp "$root/examples/README" "$stage/examples/README.txt"
cp "$root/packaging/windows/README.txt" "$stage/README.txt"
[ ! -e "$root/LICENSE" ] || cp "$root/LICENSE" "$stage/LICENSE.txt"
# Text files with the line ends every Windows editor shows.
for file in "$stage"/*.txt "$stage"/examples/*.txt; do sed -i 's/\r*$/\r/' "$file"; done
rm -f "$PWD/$name.zip"
(cd "$build" && zip -qr -X "$OLDPWD/$name.zip" "$name")
echo "$PWD/$name.zip"
