#!/usr/bin/env bash
# What a user keeps of a run in a real window under a virtual X server:
# --hold keeps the last frame until a key; Pause stands the run still with
# the title saying so, and the key that ends the pause does not end the run;
# Print Screen writes the screen as it is, into the current folder. The
# answers come from a file given as the argument.
# usage: viewer_window_test.sh TORVAN_BINARY WORK_DIRECTORY
set -euo pipefail
# shellcheck source=tests/support/window_test_start.sh
. "$(dirname "$0")/support/window_test_start.sh" "$@"

same_picture() { compare -metric AE "$1" "$2" diff.png 2>compare.txt; }

# --hold: the Ring sample for 40 steps, typed out from the file.
printf '20\n60\n1.00\n7.5, 0.0, 35.0\n0.0, 0.0, -1.0\n40\n' >ring40.txt
"$torvan" --headless --snapshot headless.png ring40.txt >/dev/null
"$torvan" --hold --scale 1 ring40.txt >hold.log 2>&1 &
held=$!
pids+=($held)
window=$(timeout 20 xdotool search --sync --name '^TORVAN' | head -n 1)
wait_for_title "$window" "TORVAN - finished - press any key"
sleep 1
kill -0 "$held" 2>/dev/null || fail "the held window went away by itself"
import -window "$window" held.png
same_picture held.png headless.png || fail "the held window does not show the last frame: $(cat compare.txt) pixels differ"
xdotool windowfocus --sync "$window"
xdotool key space
for _ in $(seq 50); do kill -0 "$held" 2>/dev/null || break; sleep 0.1; done
kill -0 "$held" 2>/dev/null && fail "a key did not end the held window"
echo "--hold keeps the last frame until a key"

# Pause and Print Screen in a long fast run: the largest field on one
# thread, so that even the fast time step takes several seconds to finish it.
printf '128\n128\n1\n7.5, 0, 35\n0, 0, -1\n30000\n' >long.txt
"$torvan" --fast --threads 1 --scale 1 long.txt >run.log 2>&1 &
run=$!
pids+=($run)
window=$(timeout 20 xdotool search --sync --name '^TORVAN$' | head -n 1)
xdotool windowfocus --sync "$window"
sleep 2  # into the run
xdotool key Pause
wait_for_title "$window" "TORVAN - paused"
import -window "$window" paused-1.png
sleep 1
import -window "$window" paused-2.png
same_picture paused-1.png paused-2.png || fail "the run went on while paused: $(cat compare.txt) pixels differ"
xdotool key Print
for _ in $(seq 50); do ls torvan-*.png >/dev/null 2>&1 && break; sleep 0.1; done
printed=$(ls torvan-*.png 2>/dev/null | head -n 1)
[ -n "$printed" ] || fail "Print Screen wrote no file: $(cat run.log)"
grep -q "Print Screen wrote $printed" run.log || fail "Print Screen did not say what it wrote: $(cat run.log)"
same_picture paused-1.png "$printed" || fail "the printed screen is not the window's: $(cat compare.txt) pixels differ"
# The title names the print for a few seconds.
[ "$(xdotool getwindowname "$window")" = "TORVAN - paused - wrote $printed" ] || fail "Print Screen ended the pause"
xdotool key Escape  # ends the pause, and nothing else
wait_for_title "$window" "TORVAN - wrote $printed"
sleep 1
kill -0 "$run" 2>/dev/null || fail "the key that ended the pause reached the program"
import -window "$window" resumed.png
same_picture paused-1.png resumed.png && fail "the run did not go on after the pause"
xdotool key q
for _ in $(seq 50); do kill -0 "$run" 2>/dev/null || break; sleep 0.1; done
kill -0 "$run" 2>/dev/null && fail "a key did not end the run after the pause"
echo "Pause stands the run still, Print Screen writes the screen"
