#!/usr/bin/env bash
# The rules the tree keeps, checked before CI builds it:
#   format   every C/C++ source of ours is as clang-format (the root .clang-format) writes it;
#   layering a room includes from another room only what its declarations allow: the rooms of the libraries its
#            targets link, and of what those link through LIBS (scripts/layering.awk reads the velkor_* calls of
#            each room's CMakeLists.txt). The room's product code goes by its product targets alone; its tests,
#            benchmarks, fuzz programs and test helpers (testing/, bench/, e2e/) by all its targets;
#   qt       nothing outside platform/ui and platform/bus includes Qt;
#   appcore  nothing in app/core includes anything of app/mainwin or app/machine (the windows stand on the core,
#            never the other way round);
#   words    comments say what the code does in its own words: no bare numbered step (`// 6.`, `// 2. and 3.`)
#            nor numbered banner (`// ---- 3. ...`) in C++ sources, and no word that points into an outside
#            document (the name of such a document, or a numbered section of one) in any source or build file.
# The rooms are the folders cmake/rooms.txt lists, the list the build and its format target read.
# Usage: scripts/check_tree.sh [ROOT]   (ROOT: the tree to check, by default the one holding this script)
# Prints each breach and exits 1 when any check fails.
# Each process costs a good part of a second of processor time on a loaded machine, and the tree's test runs this
# script many times: the lists are kept in the shell's own arrays, and each check is one pipeline over them.
set -uo pipefail
here=${BASH_SOURCE[0]%/*}
[ "$here" = "${BASH_SOURCE[0]}" ] && here=.
here=$(cd "$here" && pwd)
root=${1:-$here/..}
cd "$root" || exit 2

# Our source folders: the rooms and the build helpers; build folders and outside code are not ours.
if [ ! -f cmake/rooms.txt ]; then
  echo "check_tree: cmake/rooms.txt (the list of rooms) is missing" >&2
  exit 2
fi
rooms=()
declare -A is_room=()
while IFS= read -r line || [ -n "$line" ]; do
  line=${line%%#*}
  line=${line%"${line##*[![:space:]]}"}
  [ -n "$line" ] && rooms+=("$line") && is_room[$line]=1
done <cmake/rooms.txt
cores=$(nproc)
folders=()
for d in "${rooms[@]}" cmake; do
  [ -d "$d" ] && folders+=("$d")
done
# Listed once; each check reads the list.
srcs=()
[ ${#folders[@]} -gt 0 ] &&
  mapfile -t srcs < <(find "${folders[@]}" -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.c' \) | sort -u)
# The sources, each ended by a zero byte, for xargs -0.
sources() { [ ${#srcs[@]} -gt 0 ] && printf '%s\0' "${srcs[@]}"; }

# Test code: test programs, fuzz programs, benchmarks and test helpers.
is_test_code() {
  case "$1" in
    *_test.cpp | *_test.h | *_fuzz.cpp | */fuzz/* | */bench/* | */testing/*) return 0 ;;
  esac
  return 1
}

failed=()

# format
if ! command -v clang-format >/dev/null; then
  echo "check_tree: clang-format is not installed (scripts/setup.sh installs it)" >&2
  exit 2
fi
# One clang-format per batch of files (one a file is slow on a big tree); it names each file it would change.
mapfile -t unformatted < <(sources | xargs -0 -r -n 40 -P "$cores" clang-format --dry-run -Werror 2>&1 |
  sed -nE 's/^(.+):[0-9]+:[0-9]+: (error|warning): code should be clang-formatted.*/\1/p' | sort -u)
if [ ${#unformatted[@]} -gt 0 ]; then
  echo "format: ${#unformatted[@]} file(s) not formatted (clang-format -i FILE, or ninja -C build format):"
  printf '  %s\n' "${unformatted[@]}"
  failed+=(format)
fi

# layering
breaches=()
cmakefiles=()
[ ${#rooms[@]} -gt 0 ] && mapfile -t cmakefiles < <(find "${rooms[@]}" -name CMakeLists.txt | sort -u)
mapfile -t breaches < <(
  {
    printf 'ROOM %s\n' "${rooms[@]}"
    for room in "${rooms[@]}"; do
      # A room's own file and those of its folders that are not rooms themselves (bench/, e2e/).
      for f in "${cmakefiles[@]}"; do
        [[ $f == "$room"/* ]] || continue
        dir=${f%/CMakeLists.txt}
        if [ "$dir" != "$room" ] && [ -n "${is_room[$dir]:-}" ]; then continue; fi
        echo "FILE $room $dir"
        mapfile -t body <"$f"
        [ ${#body[@]} -gt 0 ] && printf '%s\n' "${body[@]}"
        echo
      done
    done
    echo INCLUDES
    sources | xargs -0 -r grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]' |
      sed -E 's/^([^:]+):([0-9]+):[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]([^">]+)[">].*/\1:\2:\3/'
  } | awk -f "$here/layering.awk" | sort -t: -k1,1 -k2,2n)
if [ ${#breaches[@]} -gt 0 ]; then
  echo "layering: includes that the declarations do not allow (link the library that owns the header):"
  printf '  %s\n' "${breaches[@]}"
  failed+=(layering)
fi

# qt
outside_ui=()
appcore=()
cxx=()
for f in "${srcs[@]}"; do
  case "$f" in platform/ui/* | platform/bus/*) ;; *) outside_ui+=("$f") ;; esac
  case "$f" in app/core/*) appcore+=("$f") ;; esac
  case "$f" in *.cpp | *.h) cxx+=("$f") ;; esac
done
qt=()
[ ${#outside_ui[@]} -gt 0 ] && mapfile -t qt < <(printf '%s\0' "${outside_ui[@]}" |
  xargs -0 -r grep -HnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*<Q[A-Za-z]')
if [ ${#qt[@]} -gt 0 ]; then
  echo "qt: Qt included outside platform/ui and platform/bus (the window layer and the bus room keep it inside):"
  printf '  %s\n' "${qt[@]}"
  failed+=(qt)
fi

# appcore
upward=()
[ ${#appcore[@]} -gt 0 ] && mapfile -t upward < <(printf '%s\0' "${appcore[@]}" |
  xargs -0 -r grep -HnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]app/(mainwin|machine)/')
if [ ${#upward[@]} -gt 0 ]; then
  echo "appcore: app/core includes the main window or the machine pages (they include the core, not the reverse):"
  printf '  %s\n' "${upward[@]}"
  failed+=(appcore)
fi

# words
# The outside words, spelt with a bracket so that this file does not hold them: the document's name (short and
# long) and a numbered section of it, each a whole word in any case.
outside='[s]pec|[s]pecification|[p]art[[:space:]]+[0-9]+\.[0-9]+'
words=()
[ ${#cxx[@]} -gt 0 ] && mapfile -t -O 0 words < <(printf '%s\0' "${cxx[@]}" |
  xargs -0 -r grep -HnE '^[[:space:]]*//[[:space:]]*([0-9]+\.([0-9]+\.)?([[:space:]]|$)|-{2,}[[:space:]]*[0-9]+\.)' |
  sed -E 's/^([^:]*:[^:]*).*/\1 (a numbered step: say what the step does)/')
mapfile -t -O "${#words[@]}" words < <({
  [ ${#srcs[@]} -gt 0 ] && printf '%s\n' "${srcs[@]}"
  [ -f CMakeLists.txt ] && echo CMakeLists.txt
  find "${folders[@]}" -type f \( -name CMakeLists.txt -o -name '*.cmake' \)
} | sort -u | tr '\n' '\0' | xargs -0 -r grep -HniwE "$outside" |
  sed -E 's/^([^:]*:[^:]*).*/\1 (a word of an outside document)/')
if [ ${#words[@]} -gt 0 ]; then
  echo "words: not in the code's own words (name what it does, not a number or a document):"
  printf '  %s\n' "${words[@]}"
  failed+=(words)
fi

if [ ${#failed[@]} -gt 0 ]; then
  echo "check_tree: failed: ${failed[*]}"
  exit 1
fi
echo "check_tree: format, layering, qt, appcore, words: ok"
