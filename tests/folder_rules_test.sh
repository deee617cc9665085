#!/bin/bash
# The floor plan as the build states it (cmake/folder_links.cmake writes what
# each target links): every include in quotes names a folder the including
# file's targets link, directly or through others; no folder links round in a
# circle; no library outside app/ stands on app/; no file outside frontend/
# includes a window or page library. The folder tables of the documents say
# the same: each folder of the build has a row, its "may include" is what the
# build lets it include, and a folder is listed after what it stands on.
# Usage: folder_rules_test.sh SOURCE_DIR FOLDER_LINKS_FILE
set -u
links_file=$2
cd "$1" || exit 2
if [ ! -s "$links_file" ]; then
  echo "no list of the build's links in $links_file"
  exit 1
fi

faults=0
fault() {
  echo "$1"
  faults=$((faults + 1))
}

# The targets: their folders, kinds, sources and the project targets they link.
declare -A home kind links compiled_by
targets=()
while IFS=$'\t' read -r name type where sources linked; do
  targets+=("$name")
  home[$name]=$where
  kind[$name]=$type
  links[$name]=$linked
  for source in $sources; do compiled_by[$source]+=" $name"; done
done <"$links_file"

# A folder of the build is a target's home; one inside another's
# (tests/support in tests) belongs to the outer one.
homes=$(printf '%s\n' "${home[@]}" | sort -u)
folders=()
for h in $homes; do
  outer=""
  for other in $homes; do
    [[ "$h" == "$other/"* ]] && outer=$other
  done
  [ -z "$outer" ] && folders+=("$h")
done
folder_of() {
  local best=""
  for f in "${folders[@]}"; do
    if [[ "$1" == "$f/"* && ${#f} -gt ${#best} ]]; then best=$f; fi
  done
  echo "$best"
}
for t in "${targets[@]}"; do home[$t]=$(folder_of "${home[$t]}/"); done

# Each target's closure: the targets it stands on, directly or not.
declare -A closure
close() {
  local t=$1 l
  [ -n "${closure[$t]+set}" ] && return
  closure[$t]=" "
  local all=" "
  for l in ${links[$t]}; do
    close "$l"
    all+="$l ${closure[$l]} "
  done
  closure[$t]=$(tr ' ' '\n' <<<"$all" | sort -u | tr '\n' ' ')
}
for t in "${targets[@]}"; do close "$t"; done

# What a set of targets lets a file include: their folders and their own.
folders_of_targets() {
  local t l
  for t in "$@"; do
    echo "${home[$t]}"
    for l in ${closure[$t]}; do echo "${home[$l]}"; done
  done | sort -u | tr '\n' ' '
}
declare -A folder_targets folder_may
for t in "${targets[@]}"; do folder_targets[${home[$t]}]+=" $t"; done
for f in "${folders[@]}"; do
  # shellcheck disable=SC2086
  folder_may[$f]=$(folders_of_targets ${folder_targets[$f]})
done

# No circles between folders, and no library but app/'s own stands on app/
# (a program may, and so may a module that a program loads, as Python does).
for f in "${folders[@]}"; do
  for t in ${folder_targets[$f]}; do
    for l in ${closure[$t]}; do
      [ "${home[$l]}" = "$f" ] && continue
      # shellcheck disable=SC2086
      if [[ " $(folders_of_targets ${closure[$l]}) " == *" $f "* ]]; then
        fault "$f/ and ${home[$l]}/ link each other, round in a circle (through $t and $l)"
      fi
      if [ "${home[$l]}" = app ] && [ "$f" != app ] && [[ "${kind[$t]}" == *LIBRARY ]] &&
        [ "${kind[$t]}" != MODULE_LIBRARY ]; then
        fault "$t, a library of $f/, links $l of app/"
      fi
    done
  done
done

skipped_files=0
while IFS= read -r file; do
  own=$(folder_of "$file")
  if [ -z "$own" ]; then
    # A folder only another build makes (the page's frontend/web/), or none.
    skipped_files=$((skipped_files + 1))
    continue
  fi
  if [[ "$file" == *.cpp ]]; then
    if [ -z "${compiled_by[$file]:-}" ]; then
      # Compiled only by another build (Windows', the page's).
      skipped_files=$((skipped_files + 1))
      continue
    fi
    # shellcheck disable=SC2086
    may=$(folders_of_targets ${compiled_by[$file]})
  else
    may=${folder_may[$own]}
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
      fault "$file:$line: \"$included\" names no folder of the build"
    elif [[ " $may " != *" $target "* ]]; then
      fault "$file:$line: $own/ includes $target/, which its targets do not link"
    fi
  done < <(grep -n '#[[:space:]]*include' "$file")
done < <(if [ -e .git ]; then git ls-files '*.h' '*.cpp'; else
  find . -path './build*' -prune -o \( -name '*.h' -o -name '*.cpp' \) -print | sed 's|^\./||'; fi)

# The folder table (its header names "may include"), wherever the documents
# keep it: each row's folders in order, with what the row says it may include.
table=$(awk -F'|' '
  /^\| folder \| .* \| may include \|/ { inside = 1; next }
  inside && !/^\|/ { inside = 0 }
  inside && /^\| `[a-z_\/]+\/` \|/ {
    folder = $2; gsub(/[ `]/, "", folder); sub(/\/$/, "", folder)
    may = $4; list = ""
    if (may ~ /everything/) list = "*"
    else if (may ~ /^ *$/) list = "-"
    else {
      n = split(may, parts, /`/)
      for (i = 2; i <= n; i += 2) {
        p = parts[i]; sub(/\/$/, "", p)
        if (p != folder) list = list " " p
        if (parts[i + 1] ~ /^ and what it may include/) list = list " " stated[p]
      }
    }
    stated[folder] = list
    print folder ":" list
  }' README.md docs/*.md)
if [ -z "$table" ]; then
  fault "no folder table (a header with \"may include\") in README.md or docs/"
fi
declare -A row place
i=0
while IFS=: read -r folder list; do
  [ -z "$folder" ] && continue
  row[$folder]=$list
  place[$folder]=$i
  i=$((i + 1))
done <<<"$table"
as_set() { tr ' ' '\n' <<<"$1" | grep -v '^$' | sort -u | tr '\n' ' '; }
for f in "${folders[@]}"; do
  if [ -z "${row[$f]+set}" ]; then
    fault "$f/ is a folder of the build with no row in the folder table"
    continue
  fi
  build=$(as_set "$(tr ' ' '\n' <<<"${folder_may[$f]}" | grep -vx "$f")")
  for g in $build; do
    [ -n "${place[$g]+set}" ] && [ "${place[$g]}" -gt "${place[$f]}" ] &&
      fault "the folder table lists $f/ before $g/, which it stands on"
  done
  case "${row[$f]}" in
  "*" | "-") ;;
  *)
    stated=$(as_set "${row[$f]}")
    [ "$stated" = "$build" ] ||
      fault "the folder table says $f/ may include \"$stated\"; its targets link \"$build\""
    ;;
  esac
done

# The architecture page's drawing: each floor the program stands on, drawn
# above the floors it stands on.
declare -A floor
n=0
while IFS= read -r drawn; do
  n=$((n + 1))
  for f in $(grep -o -E '(^ {4}|\| +)[a-z_]+/' <<<"$drawn" | grep -o -E '[a-z_]+'); do floor[$f]=$n; done
done < <(grep -E '^ {4}[a-z_]+/ ' docs/ARCHITECTURE.md)
top() { echo "${1%%/*}"; }
# shellcheck disable=SC2086
for f in app $(folders_of_targets ${folder_targets[app]}); do
  t=$(top "$f")
  if [ -z "${floor[$t]+set}" ]; then
    fault "docs/ARCHITECTURE.md draws no floor for $t/"
    continue
  fi
  for g in ${folder_may[$f]}; do
    u=$(top "$g")
    [ "$u" = "$t" ] && continue
    [ -n "${floor[$u]+set}" ] && [ "${floor[$u]}" -le "${floor[$t]}" ] &&
      fault "docs/ARCHITECTURE.md draws $u/ at or above $t/, which stands on it"
  done
done

if [ "$faults" -ne 0 ]; then
  echo "$faults faults against the floor plan of the build"
  exit 1
fi
echo "every include keeps the floor plan of the build (${#folders[@]} folders;" \
  "$skipped_files files only other builds compile left to them), and the documents' tables say the same"
