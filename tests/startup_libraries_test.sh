#!/usr/bin/env bash
# A run without a window loads neither SDL nor Xlib: they are the window's,
# loaded when it opens, and take longer to load than the rest of the program.
# The loader's own account of the files it opens says so; that it names the
# PNG library, which every run loads, shows that the account is there.
# usage: startup_libraries_test.sh TORVAN_BINARY EXAMPLES_DIRECTORY WORK_DIRECTORY
set -euo pipefail
torvan=$1
examples=$2
work=$3
rm -rf "$work"
mkdir -p "$work"
cd "$work"

status=0
check() {
  local what=$1
  shift
  LD_DEBUG=files "$@" >/dev/null 2>"$what.log" || true
  if ! grep -q 'file=libpng16' "$what.log"; then
    echo "$what: the loader's account names no libpng16; cannot tell what was loaded" >&2
    status=1
  elif grep -E 'file=lib(SDL2|X11)' "$what.log" >&2; then
    echo "$what: loaded the window's libraries" >&2
    status=1
  fi
}
check version "$torvan" --version
check headless "$torvan" --headless --snapshot ring.png <"$examples/ring.txt"
exit $status
