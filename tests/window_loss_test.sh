#!/usr/bin/env bash
# The window under a virtual X server, taken away from the program or
# pressed on at the wrong moment:
#   killed     the window killed by the window system (xdotool windowkill)
#              while a question waits on a terminal;
#   server     the X server itself gone during a run with redirected answers;
#   destroyed  the window destroyed by another client (xdotool windowclose)
#              during such a run, the connection still alive;
#   early_keys keys typed during the closing prompt's pause are dropped, and
#              the prompt waits for a new key;
#   terminated started as the menu starts it (--keyboard, no terminal),
#              SIGTERM at a question breaks off and the closing prompt does
#              not wait for a key that will not come;
#   unwritable a --snapshot-on-wait file that cannot be written is named, and
#              closing the window then ends the program with status 1.
# Each but the last must end with status 0 and the snapshot written; the
# first two with a one-line note on standard error.
# usage: window_loss_test.sh TORVAN_BINARY WORK_DIRECTORY CASE
set -euo pipefail
# shellcheck source=tests/support/window_test_start.sh
. "$(dirname "$0")/support/window_test_start.sh" "$@"
case_name=$3
fail() { echo "$case_name: $*" >&2; for f in *.log *.txt; do [ -f "$f" ] && { echo "--- $f" >&2; cat "$f" >&2; }; done; exit 1; }

# Waits for a file to be written by the program, for up to ten seconds.
wait_for() { for _ in $(seq 100); do [ -s "$1" ] && return 0; sleep 0.1; done; return 1; }

# The program on a terminal, as a user starts it; the status comes after it.
on_terminal() {
  mkfifo terminal-input
  script -qfec "'$torvan' --scale 1 $*; echo \"status \$?\" >status.txt" /dev/null \
    <terminal-input >terminal.log 2>&1 &
  pids+=($!)
  exec 4>terminal-input
}

find_window() {
  local w
  w=$(timeout 20 xdotool search --sync --name '^TORVAN$' | head -n 1) || true
  [ -n "$w" ] || fail "no window appeared"
  echo "$w"
}

case $case_name in
  killed)
    on_terminal --snapshot killed.png
    window=$(find_window)
    sleep 0.5
    xdotool windowkill "$window"
    wait_for status.txt || fail "the program did not end when its window was killed"
    [ "$(cat status.txt)" = "status 0" ] || fail "ended with $(cat status.txt)"
    [ -s killed.png ] || fail "no snapshot"
    grep -q '^torvan: the window is gone' terminal.log || fail "no note of the lost window"
    ! grep -q 'XIO' terminal.log || fail "Xlib's own error report"
    ;;
  server | destroyed)
    printf '10\n60\n1\n7.5, 0.0, 35.0\n0.0, 0.0, -1.0\n32767\n' >answers.txt
    "$torvan" --scale 1 --snapshot server.png <answers.txt >out.txt 2>err.txt &
    program=$!
    pids+=("$program")
    window=$(find_window)
    sleep 1
    if [ "$case_name" = server ]; then kill "$xvfb"; else xdotool windowclose "$window"; fi
    status=0
    for _ in $(seq 100); do kill -0 "$program" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$program" 2>/dev/null && fail "the program did not end when its window went away"
    wait "$program" || status=$?
    [ "$status" = 0 ] || fail "ended with status $status"
    [ -s server.png ] || fail "no snapshot"
    [ "$(grep -c . err.txt)" = 1 ] && grep -q '^torvan: the window is gone' err.txt || fail "not one note on standard error"
    [ ! -s out.txt ] || fail "a report on standard output"
    ;;
  early_keys)
    on_terminal --snapshot early.png
    window=$(find_window)
    xdotool windowfocus --sync "$window"
    sleep 0.5
    # One ring ends the program at once; the two Returns come during the
    # closing prompt's pause and must not answer it.
    xdotool type --delay 30 1
    xdotool key --delay 30 Return
    xdotool type --delay 30 10
    xdotool key --delay 30 Return
    sleep 0.2
    xdotool key --delay 30 Return Return
    sleep 1.5
    [ ! -e status.txt ] || fail "the prompt took a key typed before it: $(cat status.txt)"
    xdotool key space
    wait_for status.txt || fail "the prompt did not take a new key"
    [ "$(cat status.txt)" = "status 0" ] || fail "ended with $(cat status.txt)"
    ;;
  terminated)
    "$torvan" --keyboard --scale 1 --snapshot terminated.png </dev/null >out.txt 2>err.txt &
    program=$!
    pids+=("$program")
    find_window >/dev/null
    sleep 0.5
    kill -TERM "$program"
    # Well within the closing prompt's pause and a second more.
    for _ in $(seq 20); do kill -0 "$program" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$program" 2>/dev/null && fail "the program still waits 2 s after SIGTERM"
    status=0
    wait "$program" || status=$?
    [ "$status" = 0 ] || fail "ended with status $status"
    [ "$(cat out.txt)" = "*Break*" ] || fail "no break report on standard output"
    [ -s terminated.png ] || fail "no snapshot"
    ;;
  unwritable)
    "$torvan" --keyboard --scale 1 --snapshot-on-wait no/such/folder.png </dev/null >out.txt 2>err.txt &
    program=$!
    pids+=("$program")
    window=$(find_window)
    wait_for err.txt || fail "the snapshot that cannot be written was not named"
    xdotool windowclose "$window"
    for _ in $(seq 50); do kill -0 "$program" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$program" 2>/dev/null && fail "the program did not end with its window"
    status=0
    wait "$program" || status=$?
    [ "$status" = 1 ] || fail "ended with status $status, not 1"
    grep -qx "torvan: cannot write the snapshot no/such/folder.png: No such file or directory" err.txt ||
      fail "not the one message naming the file"
    ;;
  *)
    fail "no such case"
    ;;
esac
echo "$case_name: passed"
