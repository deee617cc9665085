#!/usr/bin/env bash
# A sweep as a hostile user would try it, with tiny cells so that it takes
# seconds: file modes under a umask with many threads, folder names a shell
# would misread, two sweeps on one folder, inputs without end or that block.
# usage: sweep_hostile_test.sh TORVAN_BINARY WORK_DIRECTORY
set -euo pipefail
torvan=$1
work=$2
rm -rf "$work"
mkdir -p "$work"
cd "$work"
fail() { echo "sweep hostile test: $*" >&2; exit 1; }
# status COMMAND...: runs it, its standard error in err.txt, and prints its status.
status() { local s=0; "$@" 2>err.txt || s=$?; echo "$s"; }

printf 'orbit = pericentre=25,rings=2,stars=5,steps=5\nvary inclination = 0:180:30\nvary mass-ratio = 0.5:1:20\n' >tiny.txt

# Under umask 022 and 077, fifteen threads leave no file with a bit the umask excludes.
for mask in 022 077; do
  (umask "$mask" && "$torvan" --sweep tiny.txt --out "mode$mask" --threads 15 2>/dev/null) || fail "the sweep under umask $mask failed"
  open=$(find "mode$mask" -type f -perm "/$mask" | wc -l)
  [ "$open" -eq 0 ] || fail "umask $mask: $open files with bits it excludes, such as $(find "mode$mask" -type f -perm "/$mask" | head -1)"
done

# A folder named with what a shell would misread: every command and the job
# script run it as named, and nothing else.
printf 'orbit = pericentre=25,rings=2,stars=5,steps=5\nvary inclination = 0, 90, 180\n' >three.txt
odd="it's a \"dir\"; \$(touch pwned1) \`touch pwned2\` & x"
"$torvan" --sweep three.txt --out "$odd" --commands >commands.txt || fail "--commands for an odd folder"
sh -e commands.txt || fail "the commands for an odd folder failed"
"$torvan" --sweep three.txt --out "$odd" --collect 2>/dev/null || fail "--collect after the commands"
[ "$(wc -l <"$odd/cells.csv")" -eq 4 ] || fail "the odd folder's table: $(cat "$odd/cells.csv")"
rm -rf "$odd/rows" "$odd/cells.csv"
"$torvan" --sweep three.txt --out "$odd" --slurm 2>/dev/null || fail "--slurm for an odd folder"
grep -q '^#SBATCH --output=/dev/null$' "$odd/sweep.sbatch" || fail "the job script's output line: $(cat "$odd/sweep.sbatch")"
for i in 1 2 3; do SLURM_ARRAY_TASK_ID=$i sh "$odd/sweep.sbatch" || fail "array index $i in an odd folder"; done
"$torvan" --sweep three.txt --out "$odd" --collect 2>/dev/null || fail "--collect after the job script"
ls pwned* >/dev/null 2>&1 && fail "a folder's name ran a command"

# A control character in a path is refused, and nothing is made.
for out in $'dir\ntouch pwned3 #' $'dir\tx' $'dir\x1b[2J'; do
  [ "$(status "$torvan" --sweep three.txt --out "$out" --commands)" -eq 2 ] || fail "--out with a control character: $(cat err.txt)"
  grep -q -- "--out takes a path without control characters" err.txt || fail "control character: $(cat err.txt)"
  [ ! -e "$out" ] || fail "a refused folder was made"
done
cp three.txt $'three\n.txt'
[ "$(status "$torvan" --sweep $'three\n.txt' --out nl --commands)" -eq 2 ] || fail "--sweep with a line end: $(cat err.txt)"
printf 'base = a\x01b.txt\nvary x0 = 1, 2\n' >control.txt
[ "$(status "$torvan" --sweep control.txt --out c)" -eq 2 ] && grep -q "control.txt:1: a control character (byte 01)" err.txt \
  || fail "a control character in a description: $(cat err.txt)"
printf 'orbit = pericentre=25\nvary inclination = 0, 1\x00\x01\n' >nul.txt
[ "$(status "$torvan" --sweep nul.txt --out c)" -eq 2 ] && grep -q "nul.txt:2: a control character (byte 00) in the line" err.txt \
  || fail "a NUL byte in a description: $(cat -v err.txt)"

# One sweep at a time per folder: while one runs, another sweep of it,
# --collect and --cell are refused and change nothing.
printf 'orbit = pericentre=25,rings=2,stars=5,steps=40\nvary inclination = 0:180:200\n' >slow.txt
"$torvan" --sweep slow.txt --out busy --threads 1 2>/dev/null &
sweep=$!
for _ in $(seq 1 2000); do
  [ -f busy/cells.csv ] && [ "$(wc -l <busy/cells.csv)" -ge 3 ] && break
  sleep 0.005
done
for way in "" --collect "--cell 7"; do
  # shellcheck disable=SC2086
  s=$(status "$torvan" --sweep slow.txt --out busy $way)
  [ "$s" -eq 2 ] && grep -q "^torvan: busy is in use by another sweep, --collect or --cell" err.txt \
    || fail "a second '$way' on a busy folder: status $s, $(cat err.txt)"
done
[ ! -e busy/rows/cell-00007.csv ] || fail "a refused --cell wrote its row"
wait "$sweep" || fail "the first sweep of a busy folder failed"
[ "$(wc -l <busy/cells.csv)" -eq 201 ] || fail "the busy folder's table is not whole"

# Two runners of different descriptions starting at once on an empty folder:
# never both take it.
printf 'orbit = pericentre=25,rings=2,stars=5,steps=5\nvary inclination = 0, 90\n' >other.txt
for trial in $(seq 1 10); do
  "$torvan" --sweep three.txt --out "race$trial" --cell 1 2>/dev/null & one=$!
  "$torvan" --sweep other.txt --out "race$trial" --cell 1 2>/dev/null & two=$!
  a=0; b=0
  wait "$one" || a=$?
  wait "$two" || b=$?
  [ "$a" -ne 0 ] || [ "$b" -ne 0 ] || fail "two descriptions' cells both ran in one folder (trial $trial)"
done

# Inputs without end, or that would block, or too long: refused at once
# (each under a time limit, so that one that blocks fails rather than hangs).
mkfifo fifo
printf 'orbit = pericentre=25\nvary inclination = %s0\n' "$(printf '1,%.0s' $(seq 1 5000))" >many.txt
head -c 1100000 /dev/zero | tr '\0' '#' >long.txt
printf '%s\nvary inclination = 0, 90\n' "$(head -c 70000 /dev/zero | tr '\0' '#')" >longline.txt
for base in /dev/zero fifo; do printf 'base = %s\nvary x0 = 1, 2\n' "$base" >"base-${base##*/}.txt"; done
while IFS='|' read -r description reason; do
  s=$(status timeout 10 "$torvan" --sweep "$description" --out endless)
  [ "$s" -eq 2 ] && grep -qF -- "$reason" err.txt || fail "--sweep $description: status $s, $(cat err.txt)"
done <<'END'
/dev/zero|/dev/zero: is not a regular file
fifo|fifo: is not a regular file
.|.: is a folder
base-zero.txt|base-zero.txt:1: the answer file /dev/zero is not a regular file
base-fifo.txt|base-fifo.txt:1: the answer file fifo is not a regular file
long.txt|long.txt: is longer than 1048576 bytes
longline.txt|longline.txt:1: a line longer than 65536 bytes
many.txt|many.txt:2: more than 1000 values
END
[ ! -e endless ] || fail "a refused description made its folder"
# A folder's own files that are not regular files, or too long, are refused, and lose nothing.
mkdir -p held
mkfifo held/sweep.txt
[ "$(status timeout 10 "$torvan" --sweep three.txt --out held)" -eq 2 ] || fail "a FIFO as sweep.txt: $(cat err.txt)"

# Every field of a kept row is checked: a row with its cell's values and junk
# after them is named by its line and its cell run again; a torn or junk row
# file is no row; a lost or spoilt screen is made again.
"$torvan" --sweep three.txt --out clean 2>/dev/null || fail "the clean sweep"
for folder in junk rowfiles; do cp -r clean "$folder"; done
sed -i '3s/^90,.*/90,0.1,x,x,x,x,x,x,x,x,x,x,x,x,x,x,ok/' junk/cells.csv
rm junk/screens/cell-00002.png
printf 'not a picture' >junk/screens/cell-00003.png
[ "$(status "$torvan" --sweep three.txt --out junk)" -eq 0 ] || fail "resuming over a junk row: $(cat err.txt)"
grep -q "^torvan: junk/cells.csv line 3 is not the row of cell 2 (its rings is '0.1')" err.txt || fail "the junk row: $(cat err.txt)"
cmp -s clean/cells.csv junk/cells.csv || fail "a junk row kept: $(diff clean/cells.csv junk/cells.csv)"
for picture in atlas.png screens/cell-00002.png screens/cell-00003.png; do
  cmp -s "clean/$picture" "junk/$picture" || fail "$picture not made again as it was"
done
head -2 clean/cells.csv >rowfiles/cells.csv
tail -n +3 clean/cells.csv | head -1 | head -c 30 >rowfiles/rows/cell-00002.csv  # torn
printf 'junk\n' >rowfiles/rows/cell-00003.csv
"$torvan" --sweep three.txt --out rowfiles --commands >rowcommands.txt || fail "--commands over junk row files"
[ "$(grep -c -- '--cell [23]$' rowcommands.txt)" -eq 2 ] || fail "junk row files counted as done: $(cat rowcommands.txt)"
[ "$(status "$torvan" --sweep three.txt --out rowfiles --collect)" -eq 1 ] \
  && grep -q "2 of 3 cells have no row yet (the first is cell 2)" err.txt || fail "--collect over junk row files: $(cat err.txt)"

# A screen that cannot be written (a folder at its name) stops the sweep and
# says which; the rows before it are in the table, and the sweep run again
# once the folder has gone ends as one never stopped.
mkdir -p blocked/screens/cell-00002.png
[ "$(status "$torvan" --sweep three.txt --out blocked --threads 1)" -eq 1 ] || fail "a folder at a screen's name: $(cat err.txt)"
grep -q "^torvan: cannot write blocked/screens/cell-00002.png: it is a folder; 1 of 3 cells are in blocked/cells.csv$" err.txt ||
  fail "the unwritable screen's message: $(cat err.txt)"
cmp -s blocked/cells.csv <(head -2 clean/cells.csv) || fail "the table after an unwritable screen: $(cat blocked/cells.csv)"
rmdir blocked/screens/cell-00002.png
"$torvan" --sweep three.txt --out blocked 2>/dev/null || fail "the sweep after an unwritable screen"
for file in cells.csv atlas.png screens/cell-00002.png; do
  cmp -s "clean/$file" "blocked/$file" || fail "the sweep after an unwritable screen changed $file"
done
# The same among fifteen threads of tiny cells, which outrun the thread that
# writes screens and write many of their own, three times, as what is under
# way when the sweep stops differs from run to run: whichever wrote them,
# every cell before the unwritable screen is in the table, each row's screen
# whole. Run again, it ends as one never stopped.
for trial in 1 2 3; do
  rm -rf blocked15
  mkdir -p blocked15/screens/cell-00595.png
  [ "$(status "$torvan" --sweep tiny.txt --out blocked15 --threads 15)" -eq 1 ] || fail "fifteen threads, an unwritable screen: $(cat err.txt)"
  grep -q "^torvan: cannot write blocked15/screens/cell-00595.png: it is a folder; 594 of 600 cells are in blocked15/cells.csv$" err.txt ||
    fail "fifteen threads (trial $trial), the unwritable screen's message: $(cat err.txt)"
  cmp -s blocked15/cells.csv <(head -n 595 mode022/cells.csv) || fail "fifteen threads, the table after an unwritable screen"
  screens=$(seq -f 'screens/cell-%05g.png' 1 594)
  # shellcheck disable=SC2086
  cmp -s <(cd mode022 && cat $screens) <(cd blocked15 && cat $screens 2>/dev/null) ||
    fail "fifteen threads: a cell has its row, and its screen is not whole"
done
rmdir blocked15/screens/cell-00595.png
"$torvan" --sweep tiny.txt --out blocked15 --threads 15 2>/dev/null || fail "fifteen threads, the sweep after an unwritable screen"
for file in cells.csv atlas-1.png atlas-2.png; do
  cmp -s "mode022/$file" "blocked15/$file" || fail "fifteen threads, the sweep after an unwritable screen changed $file"
done
# A table that cannot grow (a limit on a file's size, as a full disk would
# refuse it) stops the sweep, which names it and counts the whole rows in it
# (under a time limit, so that a sweep that goes on waiting fails rather
# than hangs); run again without the limit, it ends as one never stopped.
s=$( (ulimit -f 8; trap '' XFSZ; status timeout 20 "$torvan" --sweep tiny.txt --out limited --threads 15) )
rows=$(($(wc -l <limited/cells.csv) - 1))
[ "$s" -eq 1 ] && grep -q "^torvan: cannot write limited/cells.csv: File too large; $rows of 600 cells are in limited/cells.csv$" err.txt ||
  fail "a table that cannot grow: status $s, $(cat err.txt)"
# The row that did not fit is not left torn at the table's end, where
# anything reading the table would take it for a row.
[ "$(tail -c 1 limited/cells.csv | od -An -c | tr -d ' ')" = '\n' ] ||
  fail "a table that cannot grow ends in part of a row: $(tail -c 40 limited/cells.csv)"
"$torvan" --sweep tiny.txt --out limited --threads 15 2>/dev/null || fail "the sweep after a table that could not grow"
for file in cells.csv atlas-1.png atlas-2.png; do
  cmp -s "mode022/$file" "limited/$file" || fail "the sweep after a table that could not grow changed $file"
done

# Killed at random moments, ten times, and run again: the table and the
# pictures of an uninterrupted sweep.
printf 'orbit = pericentre=25,rings=2,stars=5,steps=40\nvary inclination = 0:180:30\nvary mass-ratio = 0.5, 1\n' >kill.txt
"$torvan" --sweep kill.txt --out unbroken --threads 2 2>/dev/null || fail "the unbroken sweep"
for trial in $(seq 1 10); do
  "$torvan" --sweep kill.txt --out killed --threads 2 2>/dev/null &
  sweep=$!
  sleep "0.$(printf '%03d' $((RANDOM % 300)))"
  kill -KILL "$sweep" 2>/dev/null || true
  wait "$sweep" 2>/dev/null || true
done
"$torvan" --sweep kill.txt --out killed --threads 2 2>err.txt || fail "the sweep after ten kills: $(cat err.txt)"
for file in cells.csv map.png $(cd unbroken && ls atlas*.png); do
  cmp -s "unbroken/$file" "killed/$file" || fail "ten kills changed $file"
done
[ -z "$(find killed -name '.torvan-*')" ] || fail "the kills left temporary files behind: $(find killed -name '.torvan-*')"

echo "sweep hostile test: ok"
