#!/usr/bin/env bash
# Whole-program headless runs of the three samples and of a 16384-star
# encounter end on the same picture with one thread as with three, eight and
# fifteen.
# usage: threads_test.sh TORVAN_BINARY EXAMPLES_DIRECTORY WORK_DIRECTORY
set -euo pipefail
torvan=$1
examples=$2
work=$3
rm -rf "$work"
mkdir -p "$work"
cd "$work"

printf '128\n128\n0.25\n-30.0, 30.0, 0.0\n0.0, -0.34, 0.34\n120\n' >encounter-16384.txt
cp "$examples"/ring.txt "$examples"/bridge.txt "$examples"/whirlpool.txt .

status=0
for answers in ring.txt bridge.txt whirlpool.txt encounter-16384.txt; do
  name=${answers%.txt}
  for threads in 1 3 8 15; do
    "$torvan" --headless --threads "$threads" --snapshot "$name-$threads.png" <"$answers" >"$name-$threads.log"
  done
  for threads in 3 8 15; do
    if ! cmp -s "$name-1.png" "$name-$threads.png"; then
      echo "$name: the picture with $threads threads differs from the one with 1" >&2
      status=1
    fi
  done
done
# The pictures must show a run, not an empty screen that would match anyway.
if cmp -s whirlpool-1.png ring-1.png; then
  echo "the Whirlpool and Ring pictures are the same: nothing was drawn" >&2
  status=1
fi
exit $status
