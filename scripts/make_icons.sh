#!/usr/bin/env bash
# Makes the program's icon from its own picture: the "Whirlpool" sample run
# headless, its x-y panel cropped round the torn disc and scaled to the sizes
# of the hicolor icon theme. The icons are kept in docs/icons/ so that
# building and packaging need neither ImageMagick nor a run of the program;
# run this again when the picture of the run changes.
# usage: make_icons.sh [TORVAN_BINARY [OUTPUT_DIRECTORY]]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
torvan=${1:-$root/build/app/torvan}
out=${2:-$root/docs/icons}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

"$torvan" --headless --snapshot "$scratch/run.png" <"$root/examples/whirlpool.txt" >/dev/null
# The disc, its spiral arms and the intruder, 128 x 128 pixels of the screen.
convert "$scratch/run.png" -crop 128x128+104+95 +repage "$scratch/crop.png"

# Smaller icons keep the brightest pixel of each block, so that stars one
# pixel wide survive; the result is mapped back onto the screen's colours.
# Dates and names are left out of the files so that a second run gives the
# same bytes.
for size in 32 48 64 128; do
  block=$(( (128 + size - 1) / size ))
  mkdir -p "$out/hicolor/${size}x${size}/apps"
  convert "$scratch/crop.png" \
    -morphology Dilate "Rectangle:${block}x${block}+0+0" -filter point -resize "${size}x${size}!" \
    +dither -remap "$scratch/run.png" -strip -define png:exclude-chunks=date,time \
    "$out/hicolor/${size}x${size}/apps/torvan.png"
done
