#!/usr/bin/env bash
# Builds TORVAN with its tests and benchmarks and runs every test, the
# real-window test under a virtual X server among them, then the page's and
# Windows' tests; it ends with one line a stage: what passed, what was
# skipped and why, or where it failed.
# TORVAN_BUILD_DIR and TORVAN_CMAKE_FLAGS choose another build (CI's sanitizer run).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=scripts/lib.sh
. "$root/scripts/lib.sh"
build=${TORVAN_BUILD_DIR:-$root/build}

# The summary, printed however the script ends: each stage's line, and for a
# stage that failed, the stages it kept from running.
summary=()
stage=""
stages_left=(native page Windows)
print_summary() {
  local status=$?
  if [ "$status" -ne 0 ] && [ -n "$stage" ]; then
    summary+=("$stage: FAILED (exit status $status; its output is above)")
    for s in "${stages_left[@]}"; do [ "$s" = "$stage" ] || summary+=("$s: not run, as $stage failed"); done
  fi
  echo
  printf '%s\n' "${summary[@]}"
}
trap print_summary EXIT
begin() {
  stage=$1
  stages_left=("${stages_left[@]:1}")
}
done_with() {
  summary+=("$1")
  stage=""
}

"$root/scripts/setup.sh"
begin native
# shellcheck disable=SC2086
build_torvan "$build" ${TORVAN_CMAKE_FLAGS:-}
mkdir -p "$build/Testing"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" | tee "$build/Testing/native.log"
done_with "$(ctest_summary native "$build" "$build/Testing/native.log")"

# The page and the tests built for the browser.
begin page
if [ "${TORVAN_WEB_TESTS:-1}" = 0 ]; then
  done_with "page: skipped, as TORVAN_WEB_TESTS=0 asks"
else
  "$root/scripts/web_test.sh" | tee "$build/Testing/page.log"
  done_with "$(ctest_summary page "$root/build-web" "$build/Testing/page.log")"
fi

# The Windows program and its unit tests under Wine, where Wine is installed
# (./scripts/windows.sh --setup installs it).
begin Windows
if [ "${TORVAN_WINDOWS_TESTS:-1}" = 0 ]; then
  done_with "Windows: skipped, as TORVAN_WINDOWS_TESTS=0 asks"
elif ! command -v wine >/dev/null; then
  done_with "Windows: skipped, as Wine is not installed (./scripts/windows.sh --setup installs it)"
else
  "$root/scripts/test_windows.sh" "$build/app/torvan" | tee "$build/Testing/windows.log"
  done_with "Windows: passed: $(sed -n 's/^windows unit tests: \[  PASSED  \] //p' "$build/Testing/windows.log" |
    head -n 1 | sed 's/\.$//') under Wine, and the program against the native one"
fi
