#!/usr/bin/env bash
# Whole headless runs of the program, as a user starts them: the set-up of a
# 16384-star encounter alone (no steps) and the encounter with 1500 steps, on
# 1, 2, 4, 8 and all threads, each the median of a few runs; with a second
# program (an earlier build, which may not know --threads), the ratios to it.
# Headless, the program draws only the frames that could end the run and its
# last: the figures are the step's, the set-up's and the process's start.
# usage: whole_runs.sh TORVAN [EARLIER_TORVAN]   (TORVAN_RUNS: runs of each, default 5)
set -euo pipefail
torvan=$1
earlier=${2:-}
runs=${TORVAN_RUNS:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '128\n128\n0.25\n-30.0, 30.0, 0.0\n0.0, -0.34, 0.34\n0\n' >"$work/setup.txt"
printf '128\n128\n0.25\n-30.0, 30.0, 0.0\n0.0, -0.34, 0.34\n1500\n' >"$work/run.txt"

# The median wall time of $runs runs, in seconds: not the best, which a
# quiet moment favours.
median() {
  local answers=$1 start end median_ns
  local -a times=()
  shift
  for ((i = 0; i < runs; i++)); do
    start=$(date +%s%N)
    "$@" --headless <"$answers" >/dev/null
    end=$(date +%s%N)
    times+=($((end - start)))
  done
  median_ns=$(printf '%s\n' "${times[@]}" | sort -n | awk '{ v[NR] = $1 } END {
    print (NR % 2 ? v[(NR + 1) / 2] : int((v[NR / 2] + v[NR / 2 + 1]) / 2)) }')
  echo "scale=4; $median_ns / 1000000000" | bc
}

all=$(nproc)
before_setup='' before_run=''
if [ -n "$earlier" ]; then
  before_setup=$(median "$work/setup.txt" "$earlier")
  before_run=$(median "$work/run.txt" "$earlier")
  printf '%-28s %9s %9s\n' "earlier program" "${before_setup}s" "${before_run}s"
fi
printf '%-28s %9s %9s %10s %10s\n' "" "set-up" "run" "run ratio" "to 1 thr."
one=''
for threads in 1 2 4 8 "$all"; do
  setup=$(median "$work/setup.txt" "$torvan" --threads "$threads")
  run=$(median "$work/run.txt" "$torvan" --threads "$threads")
  [ -z "$one" ] && one=$run
  ratio=''
  [ -n "$before_run" ] && ratio=$(echo "scale=2; $before_run / $run" | bc)x
  printf '%-28s %9s %9s %10s %9sx\n' "--threads $threads" "${setup}s" "${run}s" "$ratio" \
    "$(echo "scale=2; $one / $run" | bc)"
done
