#!/usr/bin/env bash
# The views the command line chooses, as a user sees them in a real window
# under a virtual X server: a turned eye beside a plane, a zoom and the fates'
# colours with their key. The held window must show the picture a headless
# run of the same answers and options ends on.
# usage: view_window_test.sh TORVAN_BINARY WORK_DIRECTORY
set -euo pipefail
# shellcheck source=tests/support/window_test_start.sh
. "$(dirname "$0")/support/window_test_start.sh" "$@"

views=(--views 30/20,yz --zoom 2 --colour fate)
printf '20\n60\n0.25\n40.0, 10.0, 10.0\n-1.0, 0.0, 0.0\n60\n' >bridge60.txt
"$torvan" --headless "${views[@]}" --snapshot headless.png bridge60.txt >/dev/null
"$torvan" --headless --snapshot plain.png bridge60.txt >/dev/null
compare -metric AE headless.png plain.png /dev/null 2>/dev/null && fail "the options changed nothing in the picture"

"$torvan" --hold --scale 1 "${views[@]}" bridge60.txt >hold.log 2>&1 &
held=$!
pids+=($held)
window=$(timeout 20 xdotool search --sync --name '^TORVAN' | head -n 1)
wait_for_title "$window" "TORVAN - finished - press any key"
sleep 0.5
import -window "$window" window.png
compare -metric AE window.png headless.png diff.png 2>compare.txt \
  || fail "the window shows another picture than the headless run: $(cat compare.txt) pixels differ"
xdotool windowfocus --sync "$window"
xdotool key space
for _ in $(seq 50); do kill -0 "$held" 2>/dev/null || break; sleep 0.1; done
kill -0 "$held" 2>/dev/null && fail "a key did not end the held window"
echo "the window shows the chosen views as the headless run draws them"
