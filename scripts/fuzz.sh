#!/usr/bin/env bash
# Builds the fuzz targets with clang's libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs each for a bounded time on its seed
# corpus in fuzz/corpus/. A crash, a broken property, a hang or a leak stops
# a target and fails the script; the input that did it is left in
# build-fuzz/findings/.
# usage: fuzz.sh [SECONDS_PER_TARGET] [TARGET...]   (default 20 s, every target)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=scripts/lib.sh
. "$root/scripts/lib.sh"
seconds=${1:-20}
shift || true
build=${TORVAN_FUZZ_BUILD_DIR:-$root/build-fuzz}
"$root/scripts/setup.sh"
source_dir=$root/fuzz build_torvan "$build" -DCMAKE_CXX_COMPILER=clang++
targets=("$@")
# Every target, as fuzz/targets.cmake lists them.
[ ${#targets[@]} -gt 0 ] ||
  read -r -a targets <<<"$(sed -n 's/^set(TORVAN_FUZZ_TARGETS \(.*\))$/\1/p' "$root/fuzz/targets.cmake")"
mkdir -p "$build/findings"
status=0
for target in "${targets[@]}"; do
  # New inputs go to a scratch folder, so the corpus in the repository stays as it is.
  work="$build/corpus/$target"
  mkdir -p "$work"
  log="$build/$target.log"
  max_len=4096
  [ "$target" = font ] && max_len=12000  # a whole font with its table
  if "$build/${target}_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len="$max_len" \
       -artifact_prefix="$build/findings/$target-" -print_final_stats=1 \
       "$work" "$root/fuzz/corpus/$target" >"$log" 2>&1; then
    echo "$target: $(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$') runs, nothing found"
  else
    echo "$target: FAILED (see $log)" >&2
    tail -n 30 "$log" >&2
    status=1
  fi
done
exit $status
