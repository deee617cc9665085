#!/usr/bin/env bash
# The picture in a resized window under a virtual X server, as a person sees
# it: centred in whole multiples of its pixels while the window has room for
# it, reduced as a whole in a smaller window, and black around it. The held
# last frame of the "Ring" sample is compared with a headless run's snapshot
# placed where it belongs (sizes and places worked out by hand).
# usage: window_resize_test.sh TORVAN_BINARY WORK_DIRECTORY
set -euo pipefail
# Room for the picture at scale 2 (the window may grow to only part of the screen).
# shellcheck disable=SC2034  # read by virtual_x.sh
virtual_x_screen=2400x1800x24
# shellcheck source=tests/support/window_test_start.sh
. "$(dirname "$0")/support/window_test_start.sh" "$@"

printf '20\n60\n1.00\n7.5, 0.0, 35.0\n0.0, 0.0, -1.0\n40\n' >ring40.txt
"$torvan" --headless --snapshot headless.png ring40.txt >/dev/null
"$torvan" --hold --fast --scale 1 ring40.txt >hold.log 2>&1 &
pids+=($!)
window=$(timeout 20 xdotool search --sync --name '^TORVAN' | head -n 1)
wait_for_title "$window" "TORVAN - finished - press any key"

# How many pixels of the shown window differ from the snapshot placed at
# $3,$4 as $1 x $2 on black.
differ_from() {
  convert -size "$size" xc:black \( headless.png -sample "$1x$2!" \) -geometry "+$3+$4" -composite expected.png
  compare -metric AE "shown-$size.png" expected.png null: 2>&1 || true
}

# Whether the shown window, as $size, holds the picture at x, y as width x
# height; else why not, in $why.
shows_picture() {
  import -window "$window" "shown-$size.png"
  [ "$(identify -format '%wx%h' "shown-$size.png")" = "$size" ] || { why="the window did not become $size"; return 1; }
  differ=$(differ_from "$width" "$height" "$x" "$y")
  if [ "$width" -ge 640 ]; then
    [ "$differ" = 0 ] && return 0
    why="a $size window does not show the picture as ${width}x${height} at $x,$y: $differ pixels differ"
    return 1
  fi
  # Reduced, the picture is sampled by the window's scaler and by ImageMagick's,
  # which pick a few other pixels: it must match better where it belongs than
  # one pixel off in place or size.
  for off in "$((width - 1)) $height $x $y" "$width $((height - 1)) $x $y" "$width $height $((x + 1)) $y" \
             "$width $height $x $((y + 1))"; do
    # shellcheck disable=SC2086
    other=$(differ_from $off)
    [ "${differ%%.*}" -lt "${other%%.*}" ] || {
      why="a $size window shows the picture no better as ${width}x${height} at $x,$y ($differ pixels differ) than as $off ($other)"
      return 1
    }
  done
}

# window size, then where the picture goes: x, y, width, height. A window
# redrawn after its resize is looked at again for a few seconds before it is
# called wrong: under the sanitizers, on a loaded machine, half a second was
# once too little.
while read -r size x y width height; do
  xdotool windowsize --sync "$window" "${size%x*}" "${size#*x}"
  sleep 0.5
  shown=''
  for _ in $(seq 10); do
    if shows_picture; then shown=1; break; fi
    sleep 0.3
  done
  [ -n "$shown" ] || fail "$why"
done <<'SIZES'
1000x700 180 110 640 480
1290x970 5 5 1280 960
1500x1000 110 20 1280 960
800x400 133 0 533 400
500x400 0 12 500 375
400x300 0 0 400 300
SIZES
echo "a resized window shows the whole picture, in whole multiples while it has room"
