#!/usr/bin/env bash
# The mouse on the panels, as a person uses it in a real window under a
# virtual X server: a drag turns the eye of the panel it starts in (a
# picture pixel a degree), the wheel zooms both, a double click puts the
# start's views back, and the stepping keys step in the view shown. Every
# picture must be the one a headless run with those --views and --zoom from
# the start ends on, the views worked out by hand: the left panel xy is the
# eye 0/90, the right xz the eye 0/0, dragging right raises the azimuth and
# dragging down the elevation, a wheel notch away from the person the next
# of the zooms 1, 1.5, 2. Events outside the panels do nothing, and no burst
# of events delays the key that ends the run.
# usage: pointer_window_test.sh TORVAN_BINARY WORK_DIRECTORY
set -euo pipefail
# shellcheck source=tests/support/window_test_start.sh
. "$(dirname "$0")/support/window_test_start.sh" "$@"

answers() { printf '20\n60\n0.25\n40.0, 10.0, 10.0\n-1.0, 0.0, 0.0\n%s\n' "$1" >"bridge$1.txt"; }
headless() {  # STEPS PNG [VIEW OPTIONS...]
  local steps=$1 png=$2
  shift 2
  "$torvan" --headless --colour fate "$@" --snapshot "$png" "bridge$steps.txt" >/dev/null
}
# The window shows PNG, within 10 s of being asked to (it draws at once; the
# X server may take a moment to hand the picture over).
shows() {
  for _ in $(seq 50); do
    import -window "$window" window.png
    compare -metric AE window.png "$1" diff.png 2>compare.txt && return 0
    sleep 0.2
  done
  fail "$2: the window shows another picture than $1 ($(cat compare.txt) pixels differ)"
}
ended() {
  for _ in $(seq 20); do kill -0 "$1" 2>/dev/null || return 0; sleep 0.1; done
  fail "$2"
}
start() {  # STEPS: a held run in the window, its window in $window
  "$torvan" --hold --scale 1 --colour fate "bridge$1.txt" >hold.log 2>&1 &
  held=$!
  pids+=($held)
  window=$(timeout 20 xdotool search --sync --pid "$held" --name '^TORVAN' | head -n 1)
  xdotool windowfocus --sync "$window"
}
at() { xdotool mousemove --window "$window" "$1" "$2"; }
# Until the run screen is up (its "Time" box as PNG has it): before it, on
# the questions, the pointer asks nothing of the panels.
wait_for_run_screen() {
  convert "$1" -crop 32x16+272+320 +repage time.png
  for _ in $(seq 100); do
    import -window "$window" -crop 32x16+272+320 +repage shown-time.png
    compare -metric AE shown-time.png time.png /dev/null 2>/dev/null && return 0
    sleep 0.1
  done
  fail "the run screen never came"
}

answers 60; answers 59
headless 60 start.png
headless 59 turned.png --views 30/20,0/45 --zoom 2

start 60
wait_for_title "$window" "TORVAN - finished - press any key"
shows start.png "the held run"
# Outside the panels: below the viewport, on the divider, the wheel over the key.
at 100 400; xdotool mousedown 1; at 200 420; at 320 100; xdotool mouseup 1
at 320 150; xdotool mousedown 1; at 330 120; xdotool mouseup 1
at 300 360; xdotool click 4 click 4
sleep 0.5
shows start.png "the pointer outside the panels"
# Left panel from xy (0/90) by 30 across and 70 up; right from xz (0/0) 45
# down; two notches nearer; then a step back.
at 160 160; xdotool mousedown 1; at 175 120; at 190 90; xdotool mouseup 1
at 480 160; xdotool mousedown 1; at 480 205; xdotool mouseup 1
at 400 100; xdotool click 4 click 4
xdotool key Left
wait_for_title "$window" "TORVAN - step 59 of 60 - 70.8 Myr - press any key"
shows turned.png "two drags, the wheel, then Left"
cp window.png turned-window.png
# A double click puts the start's views back; Right steps on in them.
at 200 200; xdotool click --repeat 2 --delay 80 1
xdotool key Right
wait_for_title "$window" "TORVAN - step 60 of 60 - 72 Myr - press any key"
shows start.png "a double click, then Right"
# Thousands of events at once, then a key: the key ends the run at once.
burst=(mousedown 1)
for i in $(seq 2000); do burst+=(mousemove --window "$window" $((100 + i % 200)) $((60 + i % 200))); done
burst+=(mouseup 1)
for i in $(seq 200); do burst+=(click 4 click 5); done
xdotool "${burst[@]}" key space
ended "$held" "a key after a burst of pointer events did not end the held run"
echo "the mouse turns and zooms a held run's views, as --views and --zoom draw them"

# A drag held across the run's end: half of it while the run goes (300
# paced steps, some five seconds), half once it is held; End then shows the
# last step in the view the whole drag asked for.
answers 300
headless 300 across.png --views 40/60,xz
start 300
wait_for_run_screen across.png
at 160 160; xdotool mousedown 1; at 180 145
wait_for_title "$window" "TORVAN - finished - press any key"
at 200 130; xdotool mouseup 1
xdotool key End
wait_for_title "$window" "TORVAN - step 300 of 300 - 360 Myr - press any key"
shows across.png "a drag across the run's end"
xdotool key q
ended "$held" "a key did not end the held run after the drag"
echo "a drag across the run's end turns the eye by the whole drag"

# While the run goes (3000 paced steps, some fifty seconds): a burst of
# drags, then a key, which ends the run within two seconds.
answers 3000
start 3000
wait_for_run_screen across.png
burst=(mousedown 1)
for i in $(seq 2000); do burst+=(mousemove --window "$window" $((400 + i % 150)) $((60 + i % 200))); done
xdotool "${burst[@]}"
xdotool key Escape mouseup 1
for _ in $(seq 20); do kill -0 "$held" 2>/dev/null || break; sleep 0.1; done
kill -0 "$held" 2>/dev/null && fail "a key after a burst of pointer events did not end the run at once"
echo "no burst of pointer events delays a key"
