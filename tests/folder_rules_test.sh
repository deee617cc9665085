#!/bin/bash
# The README's folder table as the sources keep it: every include in quotes
# names a folder of the table, a folder includes only what its row allows
# (a row without a list may include any folder above it in the table), and
# no file outside frontend/ includes a window or page library.
# Usage: folder_rules_test.sh SOURCE_DIR
set -u
cd "$1" || exit 2

# Each row: the folder, then the folders it may include ("*": any above it).
rules=$(awk -F'|' '
  /^\| `[a-z_\/]+\/` \|/ {
    folder = $2; gsub(/[ `]/, "", folder); sub(/\/$/, "", folder)
    may = $4; list = ""
    if (may ~ /^ *$/ || may ~ /everything/) list = "*"
    else if (match(may, /`[a-z_\/]+\/` and what it may include/)) {
      base = substr(may, RSTART + 1, RLENGTH); sub(/\/`.*/, "", base)
      list = base " " allowed[base]
    } else {
      n = split(may, parts, /`/)
      for (i = 2; i <= n; i += 2) { p = parts[i]; sub(/\/$/, "", p); list = list " " p }
    }
    allowed[folder] = list
    print folder ":" list
  }' README.md)
if [ -z "$rules" ]; then
  echo "no folder table in README.md"
  exit 1
fi

folders=()
declare -A may
while IFS=: read -r folder list; do
  folders+=("$folder")
  may[$folder]="$folder $list"
done <<<"$rules"

# The longest folder that holds PATH (frontend/window before frontend).
folder_of() {
  local best=""
  for f in "${folders[@]}"; do
    if [[ "$1" == "$f/"* && ${#f} -gt ${#best} ]]; then best=$f; fi
  done
  echo "$best"
}

place_of() {
  local i
  for i in "${!folders[@]}"; do
    if [ "${folders[$i]}" = "$1" ]; then echo "$i"; return; fi
  done
}

faults=0
fault() {
  echo "$1"
  faults=$((faults + 1))
}

while IFS= read -r file; do
  own=$(folder_of "$file")
  if [ -z "$own" ]; then
    fault "$file: in no folder of the table"
    continue
  fi
  while IFS=: read -r line text; do
    if [[ "$text" =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\<(SDL|X11/|emscripten) ]]; then
      [[ "$own" == frontend/* ]] || fault "$file:$line: a window or page library outside frontend/"
      continue
    fi
    [[ "$text" =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\"([^\"]+)\" ]] || continue
    included=${BASH_REMATCH[1]}
    target=$(folder_of "$included")
    if [ -z "$target" ]; then
      fault "$file:$line: \"$included\" names no folder"
    elif [ "${may[$own]}" = "$own *" ]; then
      [ "$(place_of "$target")" -le "$(place_of "$own")" ] || fault "$file:$line: $own/ includes $target/, below it in the table"
    elif [[ " ${may[$own]} " != *" $target "* ]]; then
      fault "$file:$line: $own/ includes $target/, which its row does not allow"
    fi
  done < <(grep -n '#[[:space:]]*include' "$file")
done < <(git ls-files '*.h' '*.cpp' 2>/dev/null ||
  find . -path './build*' -prune -o \( -name '*.h' -o -name '*.cpp' \) -print | sed 's|^\./||')

if [ "$faults" -ne 0 ]; then
  echo "$faults includes break the README's folder table"
  exit 1
fi
echo "every include keeps the README's folder table (${#folders[@]} folders)"
