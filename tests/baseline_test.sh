#!/usr/bin/env bash
# The program against a build of the program from before a change: every
# example's headless snapshot, dump, recording and --stats line, and a
# sweep's table, must be byte for byte the same.
# usage: baseline_test.sh BASELINE_BINARY TORVAN_BINARY WORK_DIRECTORY EXAMPLES_DIRECTORY
set -euo pipefail
baseline=$(realpath "$1")
torvan=$(realpath "$2")
work=$3
examples=$(realpath "$4")
rm -rf "$work"
mkdir -p "$work"
cd "$work"
fail() { echo "baseline test: $*" >&2; exit 1; }

for program in baseline torvan; do
  binary=$baseline
  [ "$program" = torvan ] && binary=$torvan
  mkdir -p "$program"
  for answers in "$examples"/*.txt; do
    name=$(basename "$answers" .txt)
    "$binary" --headless --stats --snapshot "$program/$name.png" --dump "$program/$name.csv" --dump-every 50 \
      --record "$program/$name.gif" "$answers" 2>"$program/$name.stats" || fail "$program $name ended with $?"
  done
  cat >"$program.sweep" <<'END'
orbit = pericentre=40,rings=12,stars=24,steps=200
vary inclination = 0:180:3
vary mass-ratio = 0.5, 1
END
  "$binary" --sweep "$program.sweep" --out "$program/sweep" 2>/dev/null || fail "$program's sweep ended with $?"
done
count=0
# The map and the atlas are left out, changed on purpose: the map's colour
# key became a ramp ordered by lightness, and the atlas shows each cell's two
# panels cropped rather than its whole screen.
for file in baseline/*.* baseline/sweep/cells.csv; do
  cmp -s "$file" "torvan/${file#baseline/}" || fail "${file#baseline/} differs from the baseline's"
  count=$((count + 1))
done
[ "$count" -ge 45 ] || fail "only $count files compared"
echo "baseline test: $count files the same"
