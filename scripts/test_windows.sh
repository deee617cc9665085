#!/usr/bin/env bash
# The Windows program under Wine, against the native one: builds it, its
# unit tests and the zip (scripts/windows.sh), runs the unit tests, then
# checks that every sample, the gallery and the
# largest field on 1, 4 and 8 threads end on the same picture, state and
# output as the native program; that a second snapshot to one path replaces
# the first; that the zip, unpacked into a fresh Wine prefix without the drive
# that maps the Linux file system, runs a sample from its own folder; and that
# the window, its answers typed with xdotool under a virtual X server, ends on
# the native program's picture.
# usage: test_windows.sh NATIVE_TORVAN [WORK_DIRECTORY]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
native=$(realpath "$1")
work=$(realpath -m "${2:-$root/build-windows/wine-tests}")
rm -rf "$work"
mkdir -p "$work"

build=${TORVAN_WINDOWS_BUILD:-$root/build-windows}
(cd "$work" && TORVAN_WINDOWS_BUILD=$build "$root/scripts/windows.sh" --tests >/dev/null)
exe=$build/app/torvan.exe
zip=$(ls "$work"/torvan-*-windows-x86_64.zip)

# Wine's own prefix for these tests, without the .NET and browser add-ons it
# would offer to install; every Wine process of it ends with the tests.
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
prefixes=("$WINEPREFIX")
cleanup() {
  for prefix in "${prefixes[@]}"; do WINEPREFIX=$prefix wineserver -k 2>/dev/null || true; done
  [ -z "${xvfb:-}" ] || kill "$xvfb" 2>/dev/null || true
}
trap cleanup EXIT
wineboot -i >/dev/null 2>&1
# A run that hangs is a failure, not a stuck test.
windows() { timeout 120 wine "$exe" "$@"; }
failed=0
fail() { echo "windows: $*" >&2; failed=1; }

# The unit tests that make sense on Windows (tests/CMakeLists.txt).
(cd "$work" && timeout 300 wine "$build/tests/torvan_tests.exe" --gtest_brief=1) >"$work/unit.log" 2>&1 ||
  { tail -n 40 "$work/unit.log" >&2; fail "the unit tests failed under Wine"; }
grep -E '^\[  (PASSED|SKIPPED|FAILED) ' "$work/unit.log" | sed 's/^/windows unit tests: /'

# Every sample, the gallery and the largest field, on the default threads.
"$root/scripts/compare_builds.sh" "$native" "timeout 120 wine $exe" "$work/compare" || failed=1

# The largest field on each of several thread counts.
printf '128\n128\n0.25\n-30, 30, 0\n0, -0.34, 0.34\n120\n' >"$work/largest.txt"
"$native" --headless --threads 1 --snapshot "$work/largest.png" --dump "$work/largest.csv" \
  <"$work/largest.txt" >"$work/largest.out"
for threads in 1 4 8; do
  windows --headless --threads "$threads" --snapshot "$work/largest-$threads.png" --dump "$work/largest-$threads.csv" \
    <"$work/largest.txt" >"$work/largest-$threads.out" || fail "the largest field on $threads threads ended with status $?"
  for kind in png csv out; do
    cmp -s "$work/largest.$kind" "$work/largest-$threads.$kind" ||
      fail "the largest field on $threads threads differs in the $kind"
  done
done

# A snapshot written twice to one path: the second replaces the first, and
# nothing else is left in the folder. The names are not ASCII, and the
# answers come from a file named on the command line.
mkdir -p "$work/twice" "$work/answers"
"$native" --headless --snapshot "$work/twice-ring.png" <"$root/examples/ring.txt" >/dev/null
snapshot="$work/twice/étoiles ★.png"
for sample in whirlpool ring; do
  cp "$root/examples/$sample.txt" "$work/answers/$sample-é.txt"
  windows --headless --snapshot "$snapshot" "$work/answers/$sample-é.txt" >/dev/null 2>"$work/$sample.err" ||
    fail "the snapshot over an old one ended with status $?"
done
cmp -s "$snapshot" "$work/twice-ring.png" || fail "a second snapshot did not replace the first: $(cat "$work/ring.err")"
[ "$(ls -A "$work/twice")" = "$(basename "$snapshot")" ] || fail "writing a snapshot twice left $(ls -A "$work/twice")"

# The zip in a fresh prefix whose drive Z: is gone: the program finds its
# font beside itself and nothing of this machine.
export WINEPREFIX=$work/clean-prefix
prefixes+=("$WINEPREFIX")
wineboot -i >/dev/null 2>&1
rm -f "$WINEPREFIX/dosdevices/z:"
unzip -q "$zip" -d "$WINEPREFIX/drive_c"
folder=$(basename "$zip" .zip)
(cd "$WINEPREFIX/drive_c/$folder" &&
  timeout 120 wine "C:\\$folder\\torvan.exe" --headless --snapshot "C:\\whirlpool.png" "examples\\whirlpool.txt" \
    >"$work/clean.out" 2>"$work/clean.err") || fail "the unpacked zip's program ended with status $?"
cmp -s "$WINEPREFIX/drive_c/whirlpool.png" "$work/compare/whirlpool-a.png" ||
  fail "the unpacked zip's program did not end on the native picture: $(cat "$work/clean.err")"
export WINEPREFIX=$work/prefix

# The window on a virtual X server, its answers typed into it; Print Screen,
# pressed twice at the last question, writes two prints, the second beside
# the first, into the user's Pictures folder, as --keyboard (a start from the
# menu) asks. Wine links that folder to the Linux home; the prefix gets a
# folder of its own so that the prints stay in it.
if command -v Xvfb >/dev/null && command -v xdotool >/dev/null; then
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display.txt" 2>"$work/xvfb.log" &
  xvfb=$!
  for _ in $(seq 100); do [ -s "$work/display.txt" ] && break; sleep 0.1; done
  DISPLAY=":$(cat "$work/display.txt")"
  export DISPLAY
  profile=$(find "$WINEPREFIX/drive_c/users" -mindepth 1 -maxdepth 1 ! -name Public | head -n 1)
  pictures=$profile/Pictures
  rm -rf "$pictures"
  mkdir -p "$pictures" "$work/prints"
  (cd "$work/prints" && exec wine "$exe" --keyboard --fast --scale 1 --snapshot "$work/window.png") \
    </dev/null >"$work/window.out" 2>&1 &
  program=$!
  window=$(timeout 60 xdotool search --sync --name '^TORVAN$' | head -n 1)
  xdotool windowfocus --sync "$window"
  sleep 0.5
  for answer in 20 60 1.00 "7.5, 0.0, 35.0" "0.0, 0.0, -1.0" 40; do
    if [ "$answer" = 40 ]; then
      xdotool key Print Print
      for _ in $(seq 50); do [ "$(find "$pictures" -name 'torvan-*.png' | wc -l)" = 2 ] && break; sleep 0.1; done
    fi
    xdotool type --delay 30 -- "$answer"
    xdotool key Return
  done
  # The run ends by itself after its last step.
  for _ in $(seq 300); do kill -0 "$program" 2>/dev/null || break; sleep 0.1; done
  kill "$program" 2>/dev/null && fail "the window under Wine did not end after its run"
  wait "$program" || fail "the window under Wine ended with status $?"
  printf '20\n60\n1.00\n7.5, 0.0, 35.0\n0.0, 0.0, -1.0\n40\n' | "$native" --headless --snapshot "$work/window-native.png" >/dev/null
  cmp -s "$work/window.png" "$work/window-native.png" ||
    fail "the window under Wine did not end on the native picture: $(cat "$work/window.out")"
  prints=$(find "$pictures" -name 'torvan-*.png' -printf '%f\n' | sort | tr '\n' ' ')
  stamp='torvan-[0-9]{8}-[0-9]{6}'
  [[ "$prints" =~ ^$stamp(-2)?\.png\ $stamp\.png\ $ ]] || fail "Print Screen under Wine wrote ${prints:-nothing}"
  for print in "$pictures"/torvan-*.png; do
    file "$print" | grep -q 'PNG image data, 640 x 480' || fail "Print Screen under Wine wrote $(file "$print")"
  done
fi

[ "$failed" = 0 ] && echo "windows: the program under Wine agrees with the native one"
exit "$failed"
