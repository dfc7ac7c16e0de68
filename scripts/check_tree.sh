#!/usr/bin/env bash
# The rules the tree keeps, checked before CI builds it:
#   format   every C/C++ source of ours is as clang-format (the root .clang-format) writes it;
#   layering board/ includes nothing from sim/ (the simulator is a module the USB layer loads; the board's tests,
#            benchmarks, fuzz programs and test helpers under testing/ or testkit/ may reach it);
#   qt       nothing outside platform/ui includes Qt.
# Usage: scripts/check_tree.sh [ROOT]   (ROOT: the tree to check, by default the one holding this script)
# Prints each breach and exits 1 when any check fails.
set -uo pipefail
root=${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}
cd "$root" || exit 2

# Our source folders (the ones that exist); build folders and outside code are not ours.
folders=()
for d in common platform sim board imagesrc passproc jobdriver skin app confmgr feather tools cmake bench; do
  [ -d "$d" ] && folders+=("$d")
done
sources() { [ ${#folders[@]} -gt 0 ] && find "${folders[@]}" -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.c' \) | sort; }

# Test code: test programs, fuzz programs, benchmarks and test helpers.
is_test_code() {
  case "$1" in
    *_test.cpp | *_test.h | *_fuzz.cpp | */fuzz/* | */bench/* | */testing/* | */testkit/*) return 0 ;;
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
mapfile -t unformatted < <(sources | tr '\n' '\0' | xargs -0 -r -n 40 -P "$(nproc)" clang-format --dry-run -Werror 2>&1 |
  sed -nE 's/^(.+):[0-9]+:[0-9]+: (error|warning): code should be clang-formatted.*/\1/p' | sort -u)
if [ ${#unformatted[@]} -gt 0 ]; then
  echo "format: ${#unformatted[@]} file(s) not formatted (clang-format -i FILE, or ninja -C build format):"
  printf '  %s\n' "${unformatted[@]}"
  failed+=(format)
fi

# layering
breaches=()
if [ -d board ]; then
  while IFS= read -r line; do
    f=${line%%:*}
    is_test_code "$f" || breaches+=("$line")
  done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]sim/' board --include='*.cpp' --include='*.h' --include='*.c' | sort -t: -k1,1 -k2,2n)
fi
if [ ${#breaches[@]} -gt 0 ]; then
  echo "layering: board/ includes the simulator (only its tests may):"
  printf '  %s\n' "${breaches[@]}"
  failed+=(layering)
fi

# qt
qt=()
while IFS= read -r f; do
  case "$f" in platform/ui/*) continue ;; esac
  while IFS= read -r line; do qt+=("$f:$line"); done \
    < <(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*<Q[A-Za-z]' "$f")
done < <(sources)
if [ ${#qt[@]} -gt 0 ]; then
  echo "qt: Qt included outside platform/ui (the window layer keeps it inside):"
  printf '  %s\n' "${qt[@]}"
  failed+=(qt)
fi

if [ ${#failed[@]} -gt 0 ]; then
  echo "check_tree: failed: ${failed[*]}"
  exit 1
fi
echo "check_tree: format, layering, qt: ok"
