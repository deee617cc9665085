#!/usr/bin/env bash
# Rebuilds docs/gallery.png, the contact sheet of the gallery's encounters:
# each answer file in examples/ below is run headless to its last step, and
# the final frames are laid out three by two with the file's name under each.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=scripts/lib.sh
. "$root/scripts/lib.sh"
"$root/scripts/setup.sh"
build_torvan "$root/build" --target torvan

encounters=(prograde retrograde plunge polar capture merger)
frames=$(mktemp -d)
trap 'rm -rf "$frames"' EXIT
tiles=()
for name in "${encounters[@]}"; do
  "$root/build/app/torvan" --headless --snapshot "$frames/$name.png" "$root/examples/$name.txt" >/dev/null
  tiles+=(-label "examples/$name.txt" "$frames/$name.png")
done
montage "${tiles[@]}" -tile 3x2 -geometry 640x480+6+6 -background '#202020' -fill '#d0d0d0' \
  -font DejaVu-Sans -pointsize 18 "$root/docs/gallery.png"
echo "wrote docs/gallery.png"

# The plunge at the step of 1 and at a step that has converged, side by side.
"$root/build/app/torvan" --headless --snapshot "$frames/plunge-1.png" "$root/examples/plunge.txt" >/dev/null
"$root/build/app/torvan" --headless --substeps 8 --snapshot "$frames/plunge-8.png" "$root/examples/plunge.txt" >/dev/null
montage -label "examples/plunge.txt" "$frames/plunge-1.png" -label "examples/plunge.txt --substeps 8" \
  "$frames/plunge-8.png" -tile 2x1 -geometry 640x480+6+6 -background '#202020' -fill '#d0d0d0' \
  -font DejaVu-Sans -pointsize 18 "$root/docs/plunge-substeps.png"
echo "wrote docs/plunge-substeps.png"
