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
# The build says nothing, so a line says what the wait is for: the first
# build, or one after a source changed.
program=$root/build/app/torvan
if [ ! -x "$program" ]; then
  echo "run.sh: building TORVAN in $root/build (the first build takes about a minute)" >&2
elif [ -n "$(find "$root" -path "$root/build*" -prune -o -newer "$program" \( -name '*.cpp' -o -name '*.h' \
        -o -name CMakeLists.txt \) -print -quit)" ]; then
  echo "run.sh: rebuilding TORVAN in $root/build after a change to its sources" >&2
fi
build_torvan "$root/build" --target torvan
if [ $# -eq 0 ] && [ ! -t 0 ] && [ ! -f /dev/stdin ]; then
  echo "run.sh: standard input is neither a terminal nor a file; type the answers in the window" \
       "(or give an answer file: run.sh FILE)" >&2
  exec "$root/build/app/torvan" --keyboard
fi
exec "$root/build/app/torvan" "$@"
