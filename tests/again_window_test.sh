#!/usr/bin/env bash
# A run looked at again in a real window under a virtual X server: --again
# holds the finished run, Enter and six Enters repeat it, one edited answer
# changes it; the stepping keys show any of its steps; F12 prints, into the
# current folder or, with --keyboard, the desktop's pictures folder, and the
# title names the print. Every picture is compared with a headless run of
# the same answers for that many steps.
# usage: again_window_test.sh TORVAN_BINARY WORK_DIRECTORY
set -euo pipefail
# shellcheck source=tests/support/window_test_start.sh
. "$(dirname "$0")/support/window_test_start.sh" "$@"

# The Ring sample, and headless pictures of it after as many steps.
ring() { printf '20\n60\n1.00\n7.5, 0.0, 35.0\n0.0, 0.0, -1.0\n%s\n' "$1"; }
ring 40 >ring40.txt
for steps in 0 7 40 70 120; do
  ring "$steps" | "$torvan" --headless --snapshot "headless-$steps.png" >/dev/null
done

# Without a window there is nothing to run again on.
status=0
"$torvan" --again --headless ring40.txt >refused.log 2>&1 || status=$?
[ "$status" = 2 ] || fail "--again --headless ended with status $status, not 2"
grep -q -- "--again needs the window" refused.log || fail "--again --headless did not say why: $(cat refused.log)"
status=0
env -u DISPLAY -u WAYLAND_DISPLAY "$torvan" --again ring40.txt >refused.log 2>&1 || status=$?
[ "$status" = 2 ] || fail "--again without a display ended with status $status, not 2"
grep -q -- "--again needs a window" refused.log || fail "--again without a display did not say why: $(cat refused.log)"
echo "--again without a window is refused with status 2"

# The window shows the picture of a headless run of $2 steps (saved as $3),
# within a few frames of its title saying so: on a loaded machine (the
# sanitizers' run) the title has been seen before the frame was on screen.
shows() {
  for _ in $(seq 30); do
    import -window "$window" "$3"
    compare -metric AE "$3" "headless-$2.png" diff.png 2>compare.txt && return 0
    sleep 0.1
  done
  fail "$3: the window does not show the picture of $2 steps: $(cat compare.txt) pixels differ"
}
keys() { xdotool key --delay 40 "$@"; }

again_title="Enter runs again, any other key ends"
"$torvan" --again --fast --scale 1 --snapshot last.png ring40.txt >again.log 2>&1 &
run=$!
pids+=($run)
window=$(timeout 20 xdotool search --sync --name '^TORVAN' | head -n 1)
wait_for_title "$window" "TORVAN - finished - $again_title"
xdotool windowfocus --sync "$window"
shows "$window" 40 first-run.png

# Replay: the first step, seven steps on, the last again.
keys Home
wait_for_title "$window" "TORVAN - step 0 of 40 - 0 Myr - $again_title"
shows "$window" 0 step-0.png
keys Right Right Right Right Right Right Right
wait_for_title "$window" "TORVAN - step 7 of 40 - 8.4 Myr - $again_title"
shows "$window" 7 step-7.png
keys End
wait_for_title "$window" "TORVAN - step 40 of 40 - 48 Myr - $again_title"
echo "the stepping keys show each step as a run of that many steps ends"

# Enter, then six Enters on the offered answers: the same run again.
keys Return
wait_for_title "$window" "TORVAN"
keys Return Return Return Return Return Return
wait_for_title "$window" "TORVAN - finished - $again_title"
shows "$window" 40 second-run.png
echo "Enter and six Enters end on the same picture as the first run"

# One edited answer: 120 steps instead of 40, then 50 steps back.
keys Return
wait_for_title "$window" "TORVAN"
keys Return Return Return Return Return BackSpace BackSpace
xdotool type --delay 40 "120"
keys Return
wait_for_title "$window" "TORVAN - finished - $again_title"
shows "$window" 120 edited-run.png
keys Prior
wait_for_title "$window" "TORVAN - step 70 of 120 - 84 Myr - $again_title"
shows "$window" 70 step-70.png
echo "an edited answer ends on the picture of those answers; Page Up goes back 50 steps"

# F12 prints into the current folder, and the title names the print for a
# few seconds.
keys F12
for _ in $(seq 50); do ls torvan-*.png >/dev/null 2>&1 && break; sleep 0.1; done
printed=$(ls torvan-*.png 2>/dev/null | head -n 1)
[ -n "$printed" ] || fail "F12 wrote no file: $(cat again.log)"
compare -metric AE "$printed" headless-70.png diff.png 2>compare.txt ||
  fail "F12 printed another picture: $(cat compare.txt) pixels differ"
wait_for_title "$window" "TORVAN - step 70 of 120 - 84 Myr - $again_title - wrote $printed"
wait_for_title "$window" "TORVAN - step 70 of 120 - 84 Myr - $again_title"
echo "F12 prints the screen, and the title names the file for a few seconds"

# Any other key ends; the snapshot is the picture last shown.
keys q
for _ in $(seq 50); do kill -0 "$run" 2>/dev/null || break; sleep 0.1; done
kill -0 "$run" 2>/dev/null && fail "a key other than Enter did not end the held run"
wait "$run" || fail "the program ended with status $?"
compare -metric AE last.png headless-70.png diff.png 2>compare.txt ||
  fail "the snapshot is not the picture last shown: $(cat compare.txt) pixels differ"
echo "any other key ends, on the picture last shown"

# Started as the desktop menu starts it, F12 prints into the pictures folder.
mkdir -p home/.config home/Bilder
printf 'XDG_PICTURES_DIR="$HOME/Bilder"\n' >home/.config/user-dirs.dirs
HOME=$PWD/home XDG_CONFIG_HOME=$PWD/home/.config "$torvan" --keyboard --hold --fast --scale 1 ring40.txt \
  >keyboard.log 2>&1 &
run=$!
pids+=($run)
window=$(timeout 20 xdotool search --sync --name '^TORVAN' | head -n 1)
wait_for_title "$window" "TORVAN - finished - press any key"
xdotool windowfocus --sync "$window"
keys F12
for _ in $(seq 50); do ls home/Bilder/torvan-*.png >/dev/null 2>&1 && break; sleep 0.1; done
printed=$(ls home/Bilder/torvan-*.png 2>/dev/null | head -n 1)
[ -n "$printed" ] || fail "F12 wrote nothing into the pictures folder: $(cat keyboard.log)"
wait_for_title "$window" "TORVAN - finished - press any key - wrote $PWD/$printed"
compare -metric AE "$printed" headless-40.png diff.png 2>compare.txt ||
  fail "F12 printed another picture: $(cat compare.txt) pixels differ"
keys space
for _ in $(seq 50); do kill -0 "$run" 2>/dev/null || break; sleep 0.1; done
kill -0 "$run" 2>/dev/null && fail "a key did not end the held run"
echo "with --keyboard, F12 prints into the desktop's pictures folder"
