#!/usr/bin/env bash
# Builds TORVAN and starts it; any arguments go to the program (try --help).
# Started without a terminal and without arguments (from a launcher, an
# editor's run button), standard input has no answers to give: they are
# typed in the window instead, and a line on standard error says so. A file
# of answers on standard input is still read as answers.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=scripts/lib.sh
. "$root/scripts/lib.sh"
"$root/scripts/setup.sh"
build_torvan "$root/build" --target torvan
if [ $# -eq 0 ] && [ ! -t 0 ] && [ ! -f /dev/stdin ]; then
  echo "run.sh: standard input is neither a terminal nor a file; type the answers in the window" \
       "(or give an answer file: run.sh FILE)" >&2
  exec "$root/build/app/torvan" --keyboard
fi
exec "$root/build/app/torvan" "$@"
