#!/usr/bin/env bash
# A sweep run four ways gives one table: all at once, killed part-way and run
# again, through GNU parallel and --collect, and through the Slurm job
# array's script (on a one-node Slurm when one starts here). Every row's shares are those of a headless --stats run of
# its answers; a changed or bad description is refused.
# The worked example shows what the classic studies found.
# usage: sweep_test.sh TORVAN_BINARY WORK_DIRECTORY EXAMPLES_DIRECTORY
set -euo pipefail
torvan=$1
work=$2
examples=$3
rm -rf "$work"
mkdir -p "$work"
cd "$work"
fail() { echo "sweep test: $*" >&2; exit 1; }

# Forty small cells: a sweep of them on one thread lasts long enough to be
# caught part-way.
cat >d.txt <<'END'
# captured share, direct to retrograde, two masses
orbit = pericentre=25,rings=32,stars=32,steps=300
vary inclination = 0:180:20
vary mass-ratio = 0.5, 1
END

"$torvan" --sweep d.txt --out whole 2>whole.err || fail "the sweep ended with $?: $(cat whole.err)"
[ "$(wc -l <whole/cells.csv)" -eq 41 ] || fail "not a header and forty rows: $(cat whole/cells.csv)"
head -1 whole/cells.csv | grep -qx 'inclination,mass-ratio,rings,stars,mass_ratio,x0,y0,z0,vx0,vy0,vz0,steps,bound,captured,pair,escaping,closest,status' \
  || fail "header: $(head -1 whole/cells.csv)"
for picture in map atlas; do
  head -c 8 "whole/$picture.png" | cmp -s - <(printf '\x89PNG\r\n\x1a\n') || fail "no $picture.png"
done
grep -q "^torvan: 40 cells (40 run now" whole.err || fail "summary: $(cat whole.err)"

# Each row against the program's own --stats line for the same answers.
tail -n +2 whole/cells.csv | while IFS=, read -r inc mass rings stars ratio x y z vx vy vz steps b c p e closest status; do
  [ "$status" = ok ] || fail "cell $inc,$mass: $status"
  printf '%s\n%s\n%s\n%s, %s, %s\n%s, %s, %s\n%s\n' "$rings" "$stars" "$ratio" "$x" "$y" "$z" "$vx" "$vy" "$vz" "$steps" >cell.txt
  line=$("$torvan" --headless --stats cell.txt 2>&1 >/dev/null)
  awk -v line="$line" -v b="$b" -v c="$c" -v p="$p" -v e="$e" 'BEGIN {
    n = split(line, w, /[ %]+/)
    # "Stars at step N: B% bound to the target, C% captured by the intruder, P% bound to the pair, E% escaping"
    got[1] = w[5]; got[2] = w[10]; got[3] = w[15]; got[4] = w[20]
    want[1] = b; want[2] = c; want[3] = p; want[4] = e
    for (k = 1; k <= 4; k++) if (100 * want[k] - got[k] > 0.0500001 || got[k] - 100 * want[k] > 0.0500001) exit 1
  }' || fail "cell $inc,$mass: the row says $b $c $p $e, --stats says: $line"
done

# Killed part-way on one thread, with the end of a row torn off, and run again.
"$torvan" --sweep d.txt --out killed --threads 1 2>/dev/null &
sweep=$!
for _ in $(seq 1 2000); do
  [ -f killed/cells.csv ] && [ "$(wc -l <killed/cells.csv)" -ge 3 ] && break
  sleep 0.005
done
kill -KILL "$sweep" 2>/dev/null || true
wait "$sweep" 2>/dev/null || true
rows=$(($(wc -l <killed/cells.csv) - 1))
[ "$rows" -lt 40 ] || fail "the sweep ended before it could be killed"
printf '90,0.5,32,32,0.5,-10,0,' >>killed/cells.csv  # the start of a row, torn
"$torvan" --sweep d.txt --out killed 2>killed.err || fail "the resumed sweep ended with $?: $(cat killed.err)"
grep -q "^torvan: 40 cells ($((40 - rows)) run now" killed.err || fail "resumed: $(cat killed.err)"
cmp -s whole/cells.csv killed/cells.csv \
  || fail "a killed and resumed sweep ends differently: $(diff whole/cells.csv killed/cells.csv)"

# Through GNU parallel, one command a cell, and --collect.
"$torvan" --sweep d.txt --out spread --commands >commands.txt
[ "$(wc -l <commands.txt)" -eq 40 ] || fail "not forty commands: $(cat commands.txt)"
parallel -j 4 <commands.txt || fail "a command failed under GNU parallel"
[ -z "$("$torvan" --sweep d.txt --out spread --commands)" ] || fail "commands for cells already done"
"$torvan" --sweep d.txt --out spread --collect 2>collect.err || fail "--collect ended with $?: $(cat collect.err)"
cmp -s whole/cells.csv spread/cells.csv || fail "GNU parallel and --collect end differently: $(diff whole/cells.csv spread/cells.csv)"
cmp -s whole/map.png spread/map.png || fail "the collected map differs"
cmp -s whole/atlas.png spread/atlas.png || fail "the collected atlas differs"

# The Slurm job array's script: on a one-node Slurm started here, when one
# starts within a minute (Debian's slurmctld, slurmd and munge, as root);
# otherwise each array index set by hand, as Slurm would.
"$torvan" --sweep d.txt --out slurm --slurm 2>slurm.err
grep -q '^#SBATCH --array=1-40$' slurm/sweep.sbatch || fail "the job array: $(cat slurm/sweep.sbatch)"
status=0
"$torvan" --sweep d.txt --out slurm --collect 2>slurm.err || status=$?
[ "$status" -eq 1 ] && grep -q "40 of 40 cells have no row yet (the first is cell 1)" slurm.err \
  || fail "collecting nothing: status $status, $(cat slurm.err)"

cluster=$work/cluster
daemons=()
stop_cluster() {
  for pid in "${daemons[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${daemons[@]}"; do wait "$pid" 2>/dev/null || true; done
  daemons=()
  if [ -f "$cluster/munged.pid" ]; then kill "$(cat "$cluster/munged.pid")" 2>/dev/null || true; fi
}
trap stop_cluster EXIT
start_cluster() {
  [ "$(id -u)" -eq 0 ] || return 1
  command -v munged >/dev/null && command -v slurmctld >/dev/null && command -v slurmd >/dev/null || return 1
  mkdir -p "$cluster/state" "$cluster/spool" "$cluster/munge"
  chmod 700 "$cluster/munge"
  dd if=/dev/urandom of="$cluster/munge/key" bs=1024 count=1 status=none
  chmod 600 "$cluster/munge/key"
  munged -f --socket="$cluster/munge/socket" --key-file="$cluster/munge/key" --log-file="$cluster/munged.log" \
    --pid-file="$cluster/munged.pid" --seed-file="$cluster/munged.seed" || return 1
  local host port
  host=$(hostname -s)
  port=$((20000 + RANDOM % 20000))
  cat >"$cluster/slurm.conf" <<END
ClusterName=torvan
SlurmctldHost=$host
SlurmctldPort=$port
SlurmdPort=$((port + 1))
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
AuthInfo=socket=$cluster/munge/socket
StateSaveLocation=$cluster/state
SlurmdSpoolDir=$cluster/spool
SlurmctldPidFile=$cluster/slurmctld.pid
SlurmdPidFile=$cluster/slurmd.pid
SlurmctldLogFile=$cluster/slurmctld.log
SlurmdLogFile=$cluster/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
MpiDefault=none
ReturnToService=2
NodeName=$host CPUs=$(nproc) State=UNKNOWN
PartitionName=sweep Nodes=$host Default=YES MaxTime=INFINITE State=UP
END
  export SLURM_CONF=$cluster/slurm.conf
  slurmctld -D -f "$SLURM_CONF" >"$cluster/slurmctld.out" 2>&1 &
  daemons+=($!)
  slurmd -D -f "$SLURM_CONF" >"$cluster/slurmd.out" 2>&1 &
  daemons+=($!)
  local began=$SECONDS
  while [ $((SECONDS - began)) -lt 60 ]; do
    timeout 5 sinfo -h -o %t 2>/dev/null | grep -qx idle && return 0
    sleep 1
  done
  return 1
}
if start_cluster; then
  job=$(timeout 30 sbatch --parsable slurm/sweep.sbatch) || fail "sbatch refused the job array"
  # sbatch --wait polls ever more slowly; squeue says at once when it is done.
  began=$SECONDS
  while [ -n "$(timeout 10 squeue -h -j "${job%%;*}" 2>/dev/null)" ]; do
    [ $((SECONDS - began)) -lt 120 ] || fail "the job array did not end on Slurm within two minutes"
    sleep 0.2
  done
  echo "sweep test: the job array ran on a one-node Slurm"
else
  stop_cluster
  for i in $(seq 40 -1 1); do SLURM_ARRAY_TASK_ID=$i sh slurm/sweep.sbatch || fail "array index $i"; done
  echo "sweep test: no Slurm started here; the job array's script ran with each index set by hand"
fi
"$torvan" --sweep d.txt --out slurm --collect 2>/dev/null || fail "--collect after the job array"
cmp -s whole/cells.csv slurm/cells.csv || fail "the job array ends differently: $(diff whole/cells.csv slurm/cells.csv)"

# A changed description in the same folder is refused and changes nothing.
cp whole/cells.csv before.csv
echo "# another comment" >>d.txt
status=0
"$torvan" --sweep d.txt --out whole 2>changed.err || status=$?
[ "$status" -eq 2 ] || fail "a changed description gave status $status"
grep -q "^torvan: whole holds the results of another sweep description (whole/sweep.txt)" changed.err \
  || fail "changed: $(cat changed.err)"
cmp -s before.csv whole/cells.csv || fail "a refused sweep changed the table"

# A bad description names its line, and nothing is made.
printf 'orbit = pericentre=25\nvary inclination = 0:180\n' >bad.txt
status=0
"$torvan" --sweep bad.txt --out bad 2>bad.err || status=$?
[ "$status" -eq 2 ] || fail "a bad description gave status $status"
grep -q "^torvan: bad.txt:2: a range is FROM:TO:COUNT" bad.err || fail "bad: $(cat bad.err)"
[ ! -e bad ] || fail "a bad description made its folder"

# On a terminal, a progress line: cells done, of how many, the time left.
script -qfec "'$torvan' --sweep d.txt --out terminal --threads 1" /dev/null >terminal.log </dev/null
grep -aq 'torvan: [0-9]* of 40 cells, [0-9]* s left' terminal.log || fail "no progress line: $(cat -v terminal.log)"
# The worked example: direct equal-mass passages capture many stars and
# retrograde ones few, the retrograde disc keeps most of its stars, and a
# light intruder captures far fewer than an equal one.
"$torvan" --sweep "$examples/inclination.sweep" --out example 2>/dev/null || fail "the worked example ended with $?"
share() {  # inclination, mass ratio, column (13 bound, 14 captured)
  awk -F, -v i="$1" -v m="$2" -v c="$3" '$1 == i && $2 == m { print $c }' example/cells.csv
}
awk -v direct="$(share 0 1 14)" -v retro="$(share 180 1 14)" -v kept="$(share 180 1 13)" -v light="$(share 0 0.1 14)" \
  'BEGIN { exit !(direct > 0.1 && direct > 5 * retro && kept > 0.75 && light < direct / 2) }' \
  || fail "the worked example does not show the classic results: $(cut -d, -f1,2,13-16 example/cells.csv)"
echo "sweep test: ok"
