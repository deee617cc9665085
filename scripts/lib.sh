# shellcheck shell=bash
# What the scripts share; sourced after each has set `root` (the repository).

# usage: build_torvan BUILD_DIR [CMAKE_ARGUMENT...] [--target TARGET...]
# Configures BUILD_DIR from the repository (or `source_dir`, the fuzz
# targets' project) with the arguments given, then builds it (every target,
# or those named), quietly. `configure_with` (emcmake) wraps the configure
# step; `jobs` limits the build's jobs (all the cores unless set).
build_torvan() {
  local build=$1
  shift
  local configure=() targets=()
  while [ $# -gt 0 ]; do
    if [ "$1" = --target ]; then
      targets+=(--target "$2")
      shift 2
    else
      configure+=("$1")
      shift
    fi
  done
  # shellcheck disable=SC2086  # configure_with is one word or none
  ${configure_with:-} cmake -S "${source_dir:-$root}" -B "$build" "${configure[@]}" >/dev/null
  cmake --build "$build" -j "${jobs:-$(nproc)}" "${targets[@]}" >/dev/null
}

# usage: ctest_summary STAGE BUILD_DIR CTEST_OUTPUT_FILE
# One line for a ctest run: how many tests passed out of how many, and each
# test that did not run with the reason its output gave (a GoogleTest skip's
# message, from BUILD_DIR's log of the last run).
ctest_summary() {
  local stage=$1 build=$2 output=$3 line skipped=() name reason
  line=$(grep -E '[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$output" | tail -n 1)
  while IFS= read -r name; do
    reason=$(awk -v name="$name" '
      $0 ~ "^[0-9]+/[0-9]+ Test: " && $3 == name { inside = 1; next }
      inside && / Skipped$/ { getline; print; exit }
      inside && /^"[^"]*" end time:/ { exit }' "$build/Testing/Temporary/LastTest.log" 2>/dev/null)
    skipped+=("$name (${reason:-it printed no reason})")
  done < <(sed -n 's/^[[:space:]]*[0-9]* - \(.*\) (Skipped)$/\1/p' "$output")
  local text="$stage: ${line:-no ctest summary}"
  if [ ${#skipped[@]} -gt 0 ]; then
    local joined
    joined=$(printf '; %s' "${skipped[@]}")
    text+="; skipped: ${joined#; }"
  fi
  echo "$text"
}
