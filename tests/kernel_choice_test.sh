#!/usr/bin/env bash
# TORVAN_KERNEL as a benchmark or a test uses it: --version names the step
# and frame kernels it forces, a name it does not know is said on standard
# error and the fastest kernels are used, and a whole headless run ends on the
# same picture and screen text whichever kernel this processor has is forced.
# usage: kernel_choice_test.sh TORVAN_BINARY EXAMPLES_DIRECTORY WORK_DIRECTORY
set -euo pipefail
torvan=$1
examples=$2
work=$3
rm -rf "$work"
mkdir -p "$work"
cd "$work"

status=0
fail() {
  echo "$*" >&2
  status=1
}

fastest=$("$torvan" --version | sed -n 2p)
[[ $fastest == "step kernel: "*", frame kernel: "* ]] || fail "--version names no kernels: '$fastest'"

# The kernel each name forces, and the frame's nearest.
check_version() {
  local name=$1 expected=$2 said
  said=$(TORVAN_KERNEL=$name "$torvan" --version 2>version.err | sed -n 2p)
  [ "$said" = "$expected" ] || fail "TORVAN_KERNEL=$name: --version says '$said', not '$expected'"
  [ ! -s version.err ] || fail "TORVAN_KERNEL=$name: --version complains: $(cat version.err)"
}
check_version plain "step kernel: plain, frame kernel: plain"
check_version portable "step kernel: portable, frame kernel: portable"
check_version eight "step kernel: eight, frame kernel: portable"
has() { grep -qw "$1" /proc/cpuinfo 2>/dev/null; }
if has avx2 && has fma; then check_version avx2 "step kernel: avx2, frame kernel: avx2"; fi
if has avx512f && has avx512dq && has avx512vl; then
  check_version avx512 "step kernel: avx512, frame kernel: avx2"
fi

said=$(TORVAN_KERNEL=nonsense "$torvan" --version 2>nonsense.err | sed -n 2p)
[ "$said" = "$fastest" ] || fail "TORVAN_KERNEL=nonsense: '$said', not the fastest '$fastest'"
grep -q "TORVAN_KERNEL=nonsense: no such kernel" nonsense.err || fail "TORVAN_KERNEL=nonsense is not refused"

cp "$examples"/whirlpool.txt .
kernels="plain portable eight"
if has avx2 && has fma; then kernels="$kernels avx2"; fi
if has avx512f && has avx512dq && has avx512vl; then kernels="$kernels avx512"; fi
for kernel in $kernels; do
  TORVAN_KERNEL=$kernel "$torvan" --headless --threads 3 --snapshot "$kernel.png" <whirlpool.txt >"$kernel.log"
  cmp -s plain.png "$kernel.png" || fail "the picture with the $kernel kernel differs from the plain one's"
  cmp -s plain.log "$kernel.log" || fail "the screen text with the $kernel kernel differs from the plain one's"
done
exit $status
