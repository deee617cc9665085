#!/usr/bin/env bash
# Answer files given as the argument, and what a headless run says on a
# terminal. An answer file gives the same run as the same lines on standard
# input; one that cannot be read is named, with the reason, and the status is
# 2. On a terminal (a pseudo-terminal made by script) a long headless run
# shows a progress line and ends with a summary, both on standard error
# only, beside any refused answer line; with standard error a pipe it says
# nothing at all.
# usage: answer_file_test.sh TORVAN_BINARY WORK_DIRECTORY
set -euo pipefail
torvan=$1
work=$2
rm -rf "$work"
mkdir -p "$work"
cd "$work"
fail() { echo "$*" >&2; exit 1; }

printf '20\n60\n1.00\n7.5, 0.0, 35.0\n0.0, 0.0, -1.0\n40\n' >ring40.txt
"$torvan" --headless --snapshot from-argument.png ring40.txt >argument.out
"$torvan" --headless --snapshot from-input.png <ring40.txt >input.out
cmp -s from-argument.png from-input.png || fail "an answer file and the same lines on standard input end differently"
cmp -s argument.out input.out || fail "an answer file and standard input write different standard output"

# A file that ends early: the question it does not answer meets the end of input.
printf '20\n60\n' >short.txt
status=0
"$torvan" --headless short.txt >short.out || status=$?
[ "$status" -eq 4 ] || fail "an answer file that ends early gave status $status, not 4"
grep -q '^Input past end of file in module TORVAN   at address 0002:0004$' short.out ||
  fail "an answer file that ends early: $(cat short.out)"

refused() {  # file, reason
  local status=0
  "$torvan" --headless "$1" >refused.out 2>refused.err </dev/null || status=$?
  [ "$status" -eq 2 ] || fail "'$1' gave status $status, not 2"
  grep -qF "torvan: cannot read the answer file $1: $2" refused.err || fail "'$1': $(cat refused.err)"
  [ ! -s refused.out ] || fail "'$1' wrote to standard output"
}
refused missing.txt "No such file or directory"
mkdir folder
refused folder "Is a directory"
cp ring40.txt locked.txt
chmod 000 locked.txt
if [ "$(id -u)" -ne 0 ]; then
  refused locked.txt "Permission denied"
elif command -v setpriv >/dev/null; then
  # Root reads any file; as nobody the locked file is locked again.
  status=0
  setpriv --reuid=65534 --regid=65534 --clear-groups "$torvan" --headless "$PWD/locked.txt" \
    >/dev/null 2>locked.err </dev/null || status=$?
  [ "$status" -eq 2 ] && grep -qF "Permission denied" locked.err || fail "an unreadable file: status $status, $(cat locked.err)"
fi

# Long enough to pass the quiet first second on any build, even with the
# fast time step and no frame drawn but the last: one thread, many stars,
# four substeps a step.
printf '128\n128\n1\n7.5, 0, 35\n0, 0, -1\n20000\n' >long.txt
script -qfec "'$torvan' --headless --threads 1 --substeps 4 --snapshot long.png long.txt >terminal.out" /dev/null >terminal.log </dev/null
grep -qa 'step [0-9]* of 20000, 16384 stars, [0-9]* steps/s' terminal.log || fail "no progress line on the terminal"
grep -qa 'torvan: 20000 steps, 16384 stars, [0-9.]* s; wrote long.png' terminal.log || fail "no summary line on the terminal"
[ ! -s terminal.out ] || fail "progress or summary on standard output: $(cat terminal.out)"
# The progress line is cleared before the summary takes its place.
tr '\r' '\n' <terminal.log | grep -a 'torvan: 20000 steps' | grep -qa 'step ' && fail "the summary shares the progress line"
# A refused answer line is told on the terminal as well as the summary.
printf '20\n2,5\n60\n1.00\n7.5, 0.0, 35.0\n0.0, 0.0, -1.0\n4\n' >comma.txt
script -qfec "'$torvan' --headless comma.txt >comma.out" /dev/null >comma.log </dev/null
grep -qaF 'torvan: No. of Stars per Ring: "2,5" refused: Redo from start' comma.log ||
  fail "a refused answer is not told on the terminal: $(cat comma.log)"
grep -qa 'torvan: 4 steps, 1200 stars' comma.log || fail "no summary after a refused answer: $(cat comma.log)"

"$torvan" --headless long.txt >pipe.out 2>pipe.err
[ ! -s pipe.err ] || fail "standard error is a file, yet the run wrote there: $(head -c 200 pipe.err)"
[ ! -s pipe.out ] || fail "standard output got something"
echo "answer files and the headless terminal lines behave"
