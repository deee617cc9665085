#!/usr/bin/env bash
# folder_rules_test.sh on a small made-up tree with one fault of each kind it
# must find: it must name each, and no other, and fail. (Its clean case is
# the real tree, the ctest folder_rules.)
# usage: folder_rules_faults_test.sh FOLDER_RULES_TEST WORK_DIRECTORY
set -euo pipefail
check=$1
work=$2
rm -rf "$work"
mkdir -p "$work"
cd "$work"

put() { mkdir -p "$(dirname "$1")"; printf '%s\n' "${@:2}" >"$1"; }

# What the build links: app/ stands on sim/ and frontend/window/, both on
# base/; tools/ is a library on app/, python/ a module on it (allowed, as a
# program); loop_a/ and loop_b/ link each other.
printf '%s\t%s\t%s\t%s\t%s\n' \
  lib_base STATIC_LIBRARY base base/text.cpp "" \
  lib_sim STATIC_LIBRARY sim sim/step.cpp lib_base \
  lib_window STATIC_LIBRARY frontend/window frontend/window/window.cpp lib_base \
  lib_app STATIC_LIBRARY app app/options.cpp "lib_sim lib_window" \
  prog EXECUTABLE app app/main.cpp lib_app \
  tests EXECUTABLE tests tests/t.cpp lib_app \
  lib_tool STATIC_LIBRARY tools tools/tool.cpp lib_app \
  module MODULE_LIBRARY python python/module.cpp lib_app \
  lib_loop_a STATIC_LIBRARY loop_a loop_a/a.cpp lib_loop_b \
  lib_loop_b STATIC_LIBRARY loop_b loop_b/b.cpp lib_loop_a >links.tsv

mkdir tree && cd tree
put base/text.h '#include <SDL.h>'
put base/text.cpp '#include "base/text.h"'
put sim/step.h '#include "base/text.h"'
put sim/step.cpp '#include "sim/step.h"' '#include "app/options.h"'
put frontend/window/window.h '#include "base/text.h"'
put frontend/window/window.cpp '#include <SDL.h>' '#include "sim/step.h"'
put app/options.h '#include "sim/step.h"' '#include "frontend/window/window.h"'
put app/options.cpp '#include "app/options.h"'
put app/main.cpp '#include "app/options.h"'
put tests/t.cpp '#include "app/options.h"' '#include "nowhere/x.h"'
put tools/tool.cpp '#include "app/options.h"'
put python/module.cpp '#include "app/options.h"'
put loop_a/a.cpp '#include "loop_b/b.h"'
put loop_b/b.h ''
# Compiled by no target of this build: left to the builds that compile them.
put app/page_main.cpp '#include "web/page.h"'
put web/page.h '#include <emscripten.h>'
# shellcheck disable=SC2016  # the backquotes are the table's own
put README.md \
  '| folder | what it holds | may include |' \
  '|---|---|---|' \
  '| `base/` | text | `base/` only |' \
  '| `sim/` | steps | `base/` |' \
  '| `app/` | the program | everything |' \
  '| `frontend/window/` | the window | `sim/` and what it may include |' \
  '| `tools/` | tools | |' \
  '| `loop_a/` | one | |' \
  '| `loop_b/` | two | |' \
  '| `python/` | a module | |'
put docs/ARCHITECTURE.md \
  '    app/       the program' \
  '    frontend/  window/' \
  '    base/      text' \
  '    sim/       steps'

status=0
bash "$check" . ../links.tsv >../found.txt || status=$?
cd ..
cat >expected.txt <<'EOF'
base/text.h:1: a window or page library outside frontend/
sim/step.cpp:2: sim/ includes app/, which its targets do not link
frontend/window/window.cpp:2: frontend/window/ includes sim/, which its targets do not link
tests/t.cpp:2: "nowhere/x.h" names no folder of the build
lib_tool, a library of tools/, links lib_app of app/
loop_a/ and loop_b/ link each other, round in a circle (through lib_loop_a and lib_loop_b)
loop_b/ and loop_a/ link each other, round in a circle (through lib_loop_b and lib_loop_a)
tests/ is a folder of the build with no row in the folder table
the folder table lists app/ before frontend/window/, which it stands on
the folder table says frontend/window/ may include "base sim "; its targets link "base "
the folder table lists loop_a/ before loop_b/, which it stands on
docs/ARCHITECTURE.md draws base/ at or above sim/, which stands on it
12 faults against the floor plan of the build
EOF
if [ "$status" -ne 1 ] || ! diff <(sort expected.txt) <(sort found.txt); then
  echo "folder_rules_test.sh ended with status $status (1 wanted); above, the faults it should find (<) and" \
    "those it found (>), where they differ" >&2
  exit 1
fi
echo "folder_rules_test.sh finds each of the 12 faults of the made-up tree, and no other"
