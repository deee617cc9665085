#!/usr/bin/env bash
# Two builds of TORVAN must end every sample on the same picture and the same
# state, bit for bit: the hardware's extended format against the software's,
# or this machine against another one under emulation.
# usage: compare_builds.sh TORVAN_A TORVAN_B WORK_DIRECTORY
# Either program may be a command with words ("qemu-aarch64 -L /usr/aarch64-linux-gnu build/app/torvan --threads 4").
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
read -r -a first <<<"$1"
read -r -a second <<<"$2"
work=$3
rm -rf "$work"
mkdir -p "$work"

# The samples, the gallery, and the largest field the program allows.
answers=("$root"/examples/*.txt)
printf '128\n128\n0.25\n-30, 30, 0\n0, -0.34, 0.34\n120\n' >"$work/largest.txt"
answers+=("$work/largest.txt")

failed=0
for file in "${answers[@]}"; do
  name=$(basename "$file" .txt)
  for side in a b; do
    if [ "$side" = a ]; then program=("${first[@]}"); else program=("${second[@]}"); fi
    "${program[@]}" --headless --snapshot "$work/$name-$side.png" --dump "$work/$name-$side.csv" \
      <"$file" >"$work/$name-$side.out"
  done
  for kind in png csv out; do
    if ! cmp -s "$work/$name-a.$kind" "$work/$name-b.$kind"; then
      echo "$name: the two builds differ in the $kind" >&2
      failed=1
    fi
  done
done
[ "$failed" -eq 0 ] && echo "the two builds agree on ${#answers[@]} runs"
exit "$failed"
