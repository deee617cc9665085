#!/usr/bin/env bash
# The peak resident memory of a whole sweep of N x N tiny cells (the
# kernel's own accounting, through GNU time), which should not grow with N
# beyond the table itself.
# usage: bench/sweep_memory.sh TORVAN_BINARY [N [THREADS]]
set -euo pipefail
torvan=$(realpath "$1")
n=${2:-300}
threads=${3:-4}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf 'orbit = pericentre=25,rings=2,stars=5,steps=5\nvary inclination = 0:180:%d\nvary mass-ratio = 0.1:1:%d\n' "$n" "$n" >"$work/d.txt"
/usr/bin/time -f '%M %e' -o "$work/time.txt" "$torvan" --sweep "$work/d.txt" --out "$work/out" --threads "$threads" 2>"$work/err.txt" \
  || { cat "$work/err.txt" >&2; exit 1; }
read -r kib seconds <"$work/time.txt"
echo "sweep of $n x $n tiny cells on $threads threads: peak resident $((kib / 1024)) MiB, $seconds s; $(tail -1 "$work/err.txt")"
