#!/usr/bin/env bash
# Builds TORVAN and starts it; any arguments go to the program (try --help).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
cmake -S "$root" -B "$root/build" >/dev/null
cmake --build "$root/build" --target torvan -j "$(nproc)" >/dev/null
exec "$root/build/app/torvan" "$@"
