#!/usr/bin/env bash
# The program in a real window under a virtual X server, started as a user
# would start it (on a terminal), its answers typed with xdotool through the
# editing keys. Checks that a screenshot of the waiting window equals the
# raster, and that the run ends on the same picture as a headless run of the
# same answers: the "Ring" sample, for 40 steps.
# usage: window_test.sh TORVAN_BINARY WORK_DIRECTORY
set -euo pipefail
# shellcheck source=tests/support/window_test_start.sh
. "$(dirname "$0")/support/window_test_start.sh" "$@"

# A terminal for standard input and output, as when a user starts it. The
# terminal's input is a FIFO that this script holds open until it ends.
mkfifo terminal-input
script -qfec "'$torvan' --scale 1 --fast --snapshot window.png --snapshot-on-wait waiting.png" \
  /dev/null <terminal-input >terminal.log 2>&1 &
pids+=($!)
exec 4>terminal-input

window=$(timeout 20 xdotool search --sync --name '^TORVAN$' | head -n 1)
xdotool windowfocus --sync "$window"
sleep 0.5

keys() { xdotool key --delay 30 "$@"; }
text() { xdotool type --delay 30 -- "$1"; }

text "x5"; keys Home Delete Insert; text "2"; keys End BackSpace; text "0"; keys Return  # 20
text "1234"; keys Escape; text "6077"; keys Left Left ctrl+e Return                    # 60
text "1.50"; keys ctrl+Left; text "0"; keys Return                                     # 1.00
text "7.5, 0.0, 35.0"; keys Right Right Return
text "0.0, 0.0, -1.0"; keys Return

# The program may still be working through the typed keys: compare until the
# window and the raster it last waited on agree, for a while at most.
matched=no
for _ in $(seq 20); do
  sleep 0.5
  import -window "$window" waiting-window.png
  if compare -metric AE waiting-window.png waiting.png diff.png 2>compare.txt; then
    matched=yes
    break
  fi
done
if [ "$matched" != yes ]; then
  echo "the window does not show the raster while it waits: $(cat compare.txt) pixels differ" >&2
  exit 1
fi
echo "window matches the raster at the sixth question"

text "4"; keys F1 Up; text "0"; keys Return                                            # 40
for _ in $(seq 200); do [ -s window.png ] && break; sleep 0.1; done
[ -s window.png ] || { echo "the window run did not end" >&2; cat terminal.log >&2; exit 1; }

printf '20\n60\n1.00\n7.5, 0.0, 35.0\n0.0, 0.0, -1.0\n40\n' | "$torvan" --headless --snapshot headless.png >headless.log
if ! compare -metric AE window.png headless.png diff-run.png 2>compare-run.txt; then
  echo "the window run ended on another picture: $(cat compare-run.txt) pixels differ" >&2
  exit 1
fi
echo "window run and headless run end on the same picture"
