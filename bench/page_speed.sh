#!/usr/bin/env bash
# The page's step and frame beside the native program's, one after the
# other on one thread: the timing program of bench/page_timing.cpp from a
# native build and from the page's build (under Node), then each page kernel
# as a ratio to the native portable and best kernels.
# usage: page_speed.sh [NATIVE_BUILD [WEB_BUILD]]   (defaults: build, build-web)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
native=${1:-$root/build}
web=${2:-$root/build-web}
for f in "$native/bench/torvan_page_timing" "$web/bench/torvan_page_timing.js" "$web/default8x16.psf"; do
  [ -e "$f" ] || { echo "page_speed.sh: $f is missing: build both first" >&2; exit 2; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
rounds=${TORVAN_ROUNDS:-3}
for ((round = 0; round < rounds; round++)); do
  "$native/bench/torvan_page_timing" >>"$work/native.all"
  node "$web/bench/torvan_page_timing.js" "$web/default8x16.psf" >>"$work/web.all"
done
XX

# The rate of one kind and kernel in a result file, in M stars a second.
rate() { awk -v what="$2" -v kernel="$3" '$1 == what && $2 == kernel { print $3 }' "$1"; }

printf '%-6s %-8s %-10s %12s\n' "" kernel build "M stars/s"
for what in step frame; do
  while read -r _ kernel value; do printf '%-6s %-8s %-10s %12s\n' "$what" "$kernel" native "$value"; done \
    < <(grep "^$what " "$work/native")
  while read -r _ kernel value; do printf '%-6s %-8s %-10s %12s\n' "$what" "$kernel" page "$value"; done \
    < <(grep "^$what " "$work/web")
done
echo
for what in step frame; do
  page=$(rate "$work/web" "$what" simd128)
  portable=$(rate "$work/native" "$what" portable)
  best=$(rate "$work/native" "$what" avx512)
  [ -n "$best" ] || best=$(rate "$work/native" "$what" avx2)
  best=${best:-$portable}
  printf '%s: the page (simd128) at %.2fx the native portable kernel, %.2fx the native best\n' "$what" \
    "$(echo "$page / $portable" | bc -l)" "$(echo "$page / $best" | bc -l)"
done
