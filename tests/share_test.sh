#!/usr/bin/env bash
# The sharing options from the command line, headless: the Whirlpool sample
# recorded, dumped and its stars' fates told; then files that cannot be
# written, which are named while the run goes on to its end, with status 1.
# Usage: share_test.sh TORVAN SOURCE_DIR WORK_DIR (needs ImageMagick's identify)
set -euo pipefail
torvan=$1
source_dir=$2
work=$3
rm -rf "$work"
mkdir -p "$work"
fail() { echo "share test: $*" >&2; exit 1; }

"$torvan" --headless --record "$work/run.gif" --dump "$work/run.csv" --stats \
  < "$source_dir/examples/whirlpool.txt" > "$work/out" 2> "$work/err" || fail "exit status $?"
grep -Eq '^Stars at step 300: [0-9]+\.[0-9]% bound to the target, [0-9]+\.[0-9]% captured by the intruder, [0-9]+\.[0-9]% bound to the pair, [0-9]+\.[0-9]% escaping$' "$work/err" \
  || fail "no fates line: $(cat "$work/err")"
[ "$(wc -l < "$work/err")" -eq 1 ] || fail "more than the fates on standard error: $(cat "$work/err")"
# The first frame and one for each of the 300 steps.
[ "$(identify "$work/run.gif" | wc -l)" -eq 301 ] || fail "the recording does not have 301 frames"
size=$(stat -c %s "$work/run.gif")
[ "$size" -lt 5000000 ] || fail "the recording takes $size bytes, more than a sample should"
# Eight comment lines, the header, the two centres and 1200 stars, the fates.
[ "$(wc -l < "$work/run.csv")" -eq 1212 ] || fail "the dump has $(wc -l < "$work/run.csv") lines"
[ "$(tail -n 1 "$work/run.csv")" = "# $(cat "$work/err")" ] || fail "the dump does not end with the fates"

status=0
"$torvan" --headless --record /dev/full --dump "$work/no/such/folder.csv" \
  < "$source_dir/examples/whirlpool.txt" > "$work/out" 2> "$work/err" || status=$?
[ "$status" -eq 1 ] || fail "exit status $status, not 1, with unwritable files"
grep -qx "torvan: cannot write the recording /dev/full: it is not a regular file" "$work/err" || fail "$(cat "$work/err")"
grep -qx "torvan: cannot write the dump $work/no/such/folder.csv: No such file or directory" "$work/err" \
  || fail "$(cat "$work/err")"
[ ! -e "$work/no" ] || fail "a folder was made"
echo "share test: passed"
