#!/usr/bin/env bash
# The unpacked package's desktop entry started as a desktop menu starts it:
# its Exec command in a session of its own with no terminal and standard
# input at /dev/null, under a virtual X server. The answers are typed in the
# window; a ring count of 1 fails, and the closing prompt must then wait for
# a key instead of ending with the window. Standard output goes to a file,
# which is no more a terminal than /dev/null, so that the report can be read.
# usage: desktop_entry_test.sh WORK_DIRECTORY (as package_build.sh left it)
set -euo pipefail
support=$(cd "$(dirname "$0")/support" && pwd)
work=$1
root=$work/root
run=$work/desktop
rm -rf "$run"
mkdir -p "$run"
cd "$run"

# The entry's own command, not one of its actions'.
command=$(sed -n '1,/^\[Desktop Action/s/^Exec=//p' "$root/usr/share/applications/torvan.desktop")
case $command in
  torvan\ *|torvan) ;;
  *) echo "the Exec command '$command' does not start torvan from the PATH" >&2; exit 1 ;;
esac
export PATH="$root/usr/bin:$PATH"

. "$support/virtual_x.sh"

# The command is split into words as a desktop's launcher splits it.
read -ra words <<<"$command"
setsid -w "${words[@]}" </dev/null >stdout.txt 2>stderr.txt &
program=$!
pids+=("$program")

window=$(timeout 20 xdotool search --sync --name '^TORVAN$' | head -n 1) || true
if [ -z "$window" ]; then
  echo "no window stayed open to type in; standard output holds:" >&2
  cat stdout.txt stderr.txt >&2
  exit 1
fi
xdotool windowfocus --sync "$window"
sleep 0.5
xdotool type --delay 30 -- "1"; xdotool key Return
xdotool type --delay 30 -- "60"; xdotool key Return

report="Division by zero in module TORVAN   at address 0001:0001"
for _ in $(seq 100); do grep -qF "$report" stdout.txt && break; sleep 0.1; done
if ! grep -qF "$report" stdout.txt; then
  echo "no report of the typed ring count 1 on standard output; it holds:" >&2
  cat stdout.txt stderr.txt >&2
  exit 1
fi

# Well past the short pause before the prompt: still waiting, window open.
sleep 2
kill -0 "$program" 2>/dev/null || { echo "the program ended without waiting in the closing prompt" >&2; exit 1; }
xdotool search --name '^TORVAN$' >/dev/null || { echo "the window closed before the key" >&2; exit 1; }

xdotool key space
for _ in $(seq 100); do kill -0 "$program" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$program" 2>/dev/null; then echo "a key in the closing prompt did not end the program" >&2; exit 1; fi
status=0
wait "$program" || status=$?
[ "$status" -eq 0 ] || { echo "the program ended with status $status" >&2; exit 1; }
echo "started from its desktop entry, the program took typed answers and waited after the error"
