#!/usr/bin/env bash
# The unpacked package against the build: lintian finds no error, the desktop
# entry and the manual page pass their checkers, the manual page and --help
# name the same options, the version is the project's, and a headless run of
# an installed example ends on the same picture as the build's program; the
# manual and the examples' README tell of every installed example, and the
# copyright file names the licence.
# A build without the window installs no desktop entry and no icons.
# With PYTHON, the installed Python module, found where Debian's Python looks,
# ends the same example on the same picture.
# usage: package_test.sh BUILD_TORVAN WORK_DIRECTORY PROJECT_VERSION WITH_WINDOW(1 or 0) [PYTHON]
set -euo pipefail
build_torvan=$1
work=$2
version=$3
with_window=$4
python=${5:-}
root=$work/root
torvan=$root/usr/bin/torvan
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }

lintian --tag-display-limit 0 "$work/torvan.deb" >"$work/lintian.txt" 2>&1 || true
if grep -q '^E:' "$work/lintian.txt"; then fail "lintian reports errors:"; grep '^E:' "$work/lintian.txt" >&2; fi
grep '^W:' "$work/lintian.txt" || true

desktop=$root/usr/share/applications/torvan.desktop
if [ "$with_window" = 1 ]; then
  desktop-file-validate "$desktop" || fail "desktop-file-validate refuses the desktop entry"
  icon=$(sed -n 's/^Icon=//p' "$desktop")
  for size in 32 48 64 128; do
    png=$root/usr/share/icons/hicolor/${size}x${size}/apps/$icon.png
    [ "$(identify -format %wx%h "$png" 2>/dev/null)" = "${size}x${size}" ] || fail "no ${size}x${size} icon named $icon"
  done
else
  [ ! -e "$desktop" ] || fail "a build without the window installs a desktop entry"
fi

manual=$root/usr/share/man/man1/torvan.1.gz
warnings=$(zcat "$manual" | groff -ww -z -man 2>&1) || fail "groff fails on the manual page"
[ -z "$warnings" ] || fail "groff warns about the manual page: $warnings"
warnings=$(MANWIDTH=80 man --warnings -l "$manual" 2>&1 >/dev/null) || fail "man -l fails"
[ -z "$warnings" ] || fail "man -l warns: $warnings"

# The long options of each: in --help the lines that begin with an option, in
# the manual page the tags of its OPTIONS section.
"$torvan" --help | grep -E '^ +-' | grep -oE -- '--[a-z][a-z-]*' | sort -u >"$work/help-options.txt"
zcat "$manual" | groff -man -Tascii -P-cbou 2>/dev/null \
  | sed -n '/^OPTIONS/,/^[A-Z]/p' | grep -E '^ {7}-' | grep -oE -- '--[a-z][a-z-]*' | sort -u >"$work/manual-options.txt"
[ -s "$work/help-options.txt" ] || fail "--help names no options"
diff -u "$work/help-options.txt" "$work/manual-options.txt" >"$work/options.diff" \
  || fail "--help (-) and the manual page (+) name different options: $(cat "$work/options.diff")"

# The Windows zip's README tells every option too.
zip_readme=$(dirname "$0")/../packaging/windows/README.txt
while read -r option; do
  grep -qE -- "$option( |,|$)" "$zip_readme" || fail "the Windows zip's README does not tell $option"
done <"$work/help-options.txt"

reported=$("$torvan" --version | head -n 1)
[ "$reported" = "torvan $version" ] || fail "the installed program says '$reported', the project's version is $version"

examples=$root/usr/share/torvan/examples
[ -f "$examples/whirlpool.txt" ] || fail "no installed examples"
"$torvan" --headless --snapshot "$work/installed.png" <"$examples/whirlpool.txt" >"$work/installed.log"
"$build_torvan" --headless --snapshot "$work/build.png" <"$examples/whirlpool.txt" >"$work/build.log"
cmp -s "$work/installed.png" "$work/build.png" || fail "the installed program ends on another picture than the build's"

# Every installed example is told of where a reader looks for it: the
# manual's FILES section and the examples' README.
[ -f "$examples/README" ] || fail "the examples' README is not installed"
zcat "$manual" | groff -man -Tascii -P-cbou 2>/dev/null | sed -n '/^FILES/,/^[A-Z]/p' >"$work/manual-files.txt"
for example in "$(dirname "$0")"/../examples/*; do
  [ -f "$examples/$(basename "$example")" ] || fail "the example $(basename "$example") is not installed"
done
for example in "$examples"/*.txt "$examples"/*.sweep; do
  name=$(basename "$example")
  grep -qF "$name" "$work/manual-files.txt" || fail "the manual's FILES section does not name $name"
  grep -qF "$name" "$examples/README" || fail "the examples' README does not describe $name"
done

if [ -n "$python" ]; then
  module=$root/usr/lib/python3/dist-packages
  [ -f "$module/torvan/__init__.pyi" ] || fail "the Python module's stubs are not installed"
  PYTHONPATH=$module "$python" -c '
import os, sys, numpy, torvan
from PIL import Image
assert torvan.__file__.startswith(os.path.realpath(sys.argv[1])), torvan.__file__
screen = torvan.run(answers=sys.argv[2]).screen()
sys.exit(0 if numpy.array_equal(screen, numpy.array(Image.open(sys.argv[3]))) else 1)
' "$module" "$examples/whirlpool.txt" "$work/build.png" || fail "the installed Python module ends on another picture"
fi

# --example finds every answer file in the install prefix by its name, and
# lists them all; the desktop entry's actions start examples it lists.
"$torvan" --example list | cut -d' ' -f1 | sort >"$work/listed.txt"
(cd "$examples" && ls *.txt | sed 's/\.txt$//' | sort) >"$work/example-files.txt"
diff -u "$work/example-files.txt" "$work/listed.txt" >"$work/examples.diff" \
  || fail "--example list (+) and the installed answer files (-) differ: $(cat "$work/examples.diff")"
"$torvan" --headless --example whirlpool --snapshot "$work/example.png" >/dev/null || fail "--example whirlpool failed"
cmp -s "$work/example.png" "$work/installed.png" || fail "--example whirlpool is not the run of whirlpool.txt"
if [ "$with_window" = 1 ]; then
  actions=$(sed -n 's/^Actions=//p' "$desktop" | tr ';' ' ')
  [ -n "$actions" ] || fail "the desktop entry offers no actions"
  for action in $actions; do
    command=$(sed -n "/^\[Desktop Action $action\]/,/^\[/s/^Exec=//p" "$desktop")
    [ "$command" = "torvan --keyboard --example $action" ] || fail "the action $action runs '$command'"
    grep -qx "$action" "$work/listed.txt" || fail "the action $action is no example --example lists"
  done
fi

grep -q '^License: Expat$' "$root/usr/share/doc/torvan/copyright" || fail "the copyright file names no licence"

[ "$failed" -eq 0 ] && echo "the installed program and its files pass"
exit "$failed"
