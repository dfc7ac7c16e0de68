#!/usr/bin/env bash
# The rules the tree keeps, checked before CI builds it:
#   format   every C/C++ source of ours is as clang-format (the root .clang-format) writes it;
#   layering a room includes from another room only what its declarations allow: the rooms of the libraries its
#            targets link, and of what those link through LIBS (scripts/tree_rules.awk reads the velkor_* calls of
#            each room's CMakeLists.txt). The room's product code goes by its product targets alone; its tests,
#            benchmarks, fuzz programs and test helpers (testing/, bench/, e2e/) by all its targets;
#   floor    the rooms everything stands on include only downwards, whatever their declarations say: platform/kernel
#            includes nothing of the tree, common only platform/kernel. The rest of platform (usb, ui, bus, outside)
#            stands on common like any other room, so platform sits on both sides of common and the direction is one:
#            kernel, then common, then the rest. cmake/rooms.txt lists the floor first, in that order;
#   headers  a room's headers that only the room itself includes are under its internal/ folder: every product header
#            (a .h of a room outside its internal/, testing/, bench/, e2e/ and fuzz/ folders, not of a test-only
#            library) is published: a file of another room includes it, or a published header of its room does, or
#            it is a public header (PUBLIC_HEADERS) of a shared library or module of the program folder that no target
#            links (the program or an outside host loads it by name: it is the library's interface) or that a file
#            of another library includes (what crosses a shared library's boundary is what it exports);
#   qt       nothing outside platform/ui and platform/bus includes Qt;
#   appcore  nothing in app/core includes anything of app/mainwin or app/machine (the windows stand on the core,
#            never the other way round);
#   pages    nothing in app/machine includes anything of app/mainwin (the pages stand on the core and the shared
#            dialogs of app/controls; the main window reaches them through their interface);
#   owners   no owner's header includes the application object's header (app/core/velkor_app.h): each owner takes the
#            other owners it uses, never the application. The owners' headers are known by what they hold: a header
#            directly in app/core (not testing/ nor internal/) that defines a class (a line "class CName" or
#            "struct CName", with or without its bases, not a forward declaration), velkor_app.h itself aside;
#   winapp   no product file of an owner (app/core, the application object's own velkor_app.h and .cpp aside) or of a
#            window room (as appobject) takes the window layer's application (a CWinApp reference or pointer): an
#            owner or a window takes the settings file it reads and writes (CSettingsFile) and the UI thread poster
#            (CUiThreadPoster) of its own, which the application gives;
#   bundles  the owner bundles are built from the application in one place, app/bundles/owner_bundles.h and its
#            source, which the program's top and the windows' tests both use: no other file of app/ (tests and test
#            helpers included) defines a function ...OwnersOf(CVelkorApp&) or ...OwnersOf(CVelkorProgram&), and no
#            other product file of app/ makes a bundle (a MainDlgCalls, a StartupLoads or a ...Owners variable) empty
#            and fills it field by field;
#   length   no function of the program's own code in app/ (its tests, fuzz programs and test helpers aside) is longer
#            than 150 lines from its opening brace to its closing one: a longer one is split into named steps;
#   driver   no file of app/ outside app/core names the application's print-job driver (m_Kestrin): the windows
#            reach the machine through the core's owners (the machine operations, the print road); their product
#            code does not call the machine operations' Driver() either, which is for the core and for tests;
#   appobject no product file of the window rooms (app/mainwin, app/machine, app/taskdlg, app/controls, app/inkdlg)
#            nor of the automation object's (app/automation) names the application object (CVelkorApp): a window
#            takes the owners it uses, which app/bundles builds from the application for the program's top
#            (app/program.cpp, app/internal/program.h, app/main.cpp); tests and test helpers, which make an
#            application of their own, may name it;
#   members  no owner of the main program's core and no program-wide state has a public data member: every class a
#            header of app/core defines (the keyword class; test helpers aside) is an owner or part of one, and the
#            program-wide state is its four groups CProgramFiles, CStartState, CRunSettings and CMachineConfig
#            whichever keyword defines them; a plain record is a struct. Their state is private, read through
#            accessors and changed through setters named after what they change;
#   params   the windows do not write the printer settings' block: the product code of app/ outside app/core names
#            no MutableParam() (the core's own access, for its owners, loaders and tests), writes no member through
#            Param() (assigned, compound-assigned or incremented), binds Param() or a member of it to no reference or
#            pointer that is not to const, and casts no const away on a line that reads it. A window changes the
#            block on a copy of Param() that it hands to the settings' Take or Apply (Param() is const, so handing it
#            to a function that writes its argument does not compile);
#   words    comments say what the code does in its own words: no bare numbered step (`// 6.`, `// 2. and 3.`)
#            nor numbered banner (`// ---- 3. ...`) in C++ sources, and no word that points into an outside
#            document (the name of such a document, or a numbered section of one) in any source or build file;
#   tests    every test file of a room (*_test.cpp) is named after what it tests or is listed by what it covers: its stem
#            (the name without _test.cpp) is a source's of its folder (or of the folder's internal/; for a test in a
#            testing/ or e2e/ folder, of the folder above it or of the room too), or such a source's followed by "_"
#            and an aspect (velkor_dlg_road_test.cpp beside velkor_dlg.cpp), or the room's README.md names the file
#            in backticks (a test of a behaviour that spans several files, in its table of tests by behaviour);
#   readme   every room has a README.md (a few lines: what it builds, what stands on it, where its tests are);
#   paths    every path of the tree a README names is there: a README (README.md or README_*.md, anywhere in the
#            tree) names a file or folder in backticks as a path from its own folder or from the root, or a file
#            alone by its name, found in the README's folder or below it; scripts/readme_paths.awk says which names
#            are taken for the tree's. The tree is every file and folder under the root but .git and the folders
#            .gitignore keeps out at the root (the build folders build*/, .cache/, *_xvfb/);
#   symbols  over a build of the tree: each library of its program folder (BUILD/bin) exports only names that its
#            public headers declare (BUILD/include/NAME, the headers its declaration lists; scripts/product_symbols.awk
#            says how a symbol is matched), and a plug-in, which has none, only its C entry points. Without a build
#            (or without nm) the check is skipped and says why;
#   callers  over a build of the tree: every function a product object defines (global, out of line: what a header
#            defines inline and nothing uses is never compiled, so never seen) has a caller or a test. Called is: named
#            by a reference of some object of the build (a call, an address taken, a virtual table's or a message
#            map's entry: the product objects' relocations outside debug information and coverage tables, the other
#            objects' undefined names), or, since a call the compiler inlined leaves no reference, its name used in
#            its own object's sources or the headers of the tree they include (scripts/product_callers.awk says how);
#            a program's main() is its own; a name scripts/kept_exports.txt lists (a line: the qualified name, then
#            the reason it is kept) needs neither. It cannot see a function called only by other uncalled functions
#            or by itself, one whose name its object's sources use for something else, an operator or a conversion,
#            nor calls to an exported function inside its own object where a compiler binds them without a reference
#            (-fno-semantic-interposition, which the build does not use). The kept list's lines are checked always;
#            without a build (BUILD/objects.txt) or without nm, readelf and c++filt the rest is skipped and says why.
# The rooms are the folders cmake/rooms.txt lists, the list the build and its format target read.
# Usage: scripts/check_tree.sh [ROOT [BUILD]]   (ROOT: the tree to check, by default the one holding this script;
#        BUILD: its build folder, by default ROOT/build)
#        scripts/check_tree.sh --symbols BUILD  (the symbols check alone, as the build's own test runs it)
#        scripts/check_tree.sh --callers BUILD  (the callers check alone, as the build's own test runs it)
# Prints each breach and exits 1 when any check fails.
# Each process costs a good part of a second of processor time on a loaded machine, and the tree's test runs this
# script many times: the lists are kept in the shell's own arrays, clang-format runs over them in batches, one
# awk reads every file once for the checks of the sources, and one find and one awk list the tree and read its
# READMEs for the paths.
set -uo pipefail
here=${BASH_SOURCE[0]%/*}
[ "$here" = "${BASH_SOURCE[0]}" ] && here=.
here=$(cd "$here" && pwd)

# symbols: the names each library of the build's program folder exports beyond what its public headers declare.
# Prints the breaches (after a heading) or the reason the check is skipped; returns 1 on a breach.
check_symbols() {
  local build=$1 so name inc found=() line
  if ! command -v nm >/dev/null; then
    echo "symbols: skipped: nm is not installed"
    return 0
  fi
  local libraries=()
  if [ -d "$build/bin" ]; then
    while IFS= read -r so; do libraries+=("$so"); done < <(find "$build/bin" -name '*.so' -type f | sort)
  fi
  if [ ${#libraries[@]} -eq 0 ]; then
    echo "symbols: skipped: no build in $build (no library in its program folder bin/)"
    return 0
  fi
  for so in "${libraries[@]}"; do
    name=${so##*/lib}
    name=${name%.so}
    # A library's public headers; a library whose objects also make a standalone or a test-only build lists them
    # there (first: a build folder made before the library had such a build still holds the other).
    inc=$build/include/${name}Objects
    [ -d "$inc" ] || inc=$build/include/$name
    while IFS= read -r line; do
      found+=("${so#"$root"/}: $line")
    done < <({
      [ -d "$inc" ] && find -L "$inc" -type f | sort | sed 's/^/HEADER /'
      nm -DC --defined-only "$so" | sed 's/^/SYMBOL /'
    } | awk -v root="$root" -f "$here/product_symbols.awk")
  done
  if [ ${#found[@]} -gt 0 ]; then
    echo "symbols: exported names that no public header declares (hide them: an internal header, no export macro):"
    printf '  %s\n' "${found[@]}"
    return 1
  fi
  echo "symbols: ${#libraries[@]} libraries export only what their public headers declare"
}

# callers: the product functions that nothing calls and no test reaches, over the build's objects (BUILD/objects.txt,
# written by the build: "product PATH" or "other PATH" a line), and the list of names kept on purpose
# (scripts/kept_exports.txt: a name, then why it is kept). Prints the breaches (after a heading) or the reason the
# object part is skipped; returns 1 on a breach.
check_callers() {
  local build=$1 kept=$root/scripts/kept_exports.txt found=() line kind path
  local product=() other=() tool
  declare -A is_product=()
  if [ -f "$build/objects.txt" ]; then
    while read -r kind path; do
      [[ $path == /* ]] || path=$build/$path
      [ -f "$path" ] || continue
      if [ "$kind" = product ]; then
        product+=("$path")
        is_product[$path]=1
      fi
    done < "$build/objects.txt"
    while read -r kind path; do
      [[ $path == /* ]] || path=$build/$path
      [ "$kind" != product ] && [ -f "$path" ] && [ -z "${is_product[$path]:-}" ] && other+=("$path")
    done < "$build/objects.txt"
  fi
  local skipped=""
  for tool in nm readelf c++filt; do
    command -v "$tool" >/dev/null || skipped="$tool is not installed"
  done
  [ ${#product[@]} -eq 0 ] && skipped="no build in $build (no product object in its objects.txt)"
  # The names no reference names (first pass), with c++filt's reading of each (second).
  local candidates=()
  if [ -z "$skipped" ]; then
    while IFS= read -r line; do candidates+=("$line"); done < <({
      printf '%s\0' "${product[@]}" | xargs -0 -r nm -A --defined-only |
        awk '$2 == "T" { obj = $1; sub(/:[0-9a-fA-F]*$/, "", obj); print "DEF\t" obj "\t" $3 }'
      printf '%s\0' "${product[@]}" | xargs -0 -r readelf -rW | awk '
        /^Relocation section/ { skip = ($3 ~ /debug|eh_frame|sancov|patchable|stack_sizes/) }
        !skip && $3 ~ /^R_/ && NF >= 5 { name = $5; sub(/^\.text\./, "", name); print "REF\t" name }'
      [ ${#other[@]} -gt 0 ] && printf '%s\0' "${other[@]}" | xargs -0 -r nm -u | awk 'NF == 2 { print "REF\t" $2 }'
    } | awk -v pass=1 -f "$here/product_callers.awk")
  fi
  while IFS= read -r line; do
    found+=("$line")
  done < <({
    [ -f "$kept" ] && awk -v file="${kept#"$root"/}" '{ print "KEPT\t" file "\t" NR "\t" $0 }' "$kept"
    if [ ${#candidates[@]} -gt 0 ]; then
      printf 'DEF\t%s\n' "${candidates[@]}"
      paste <(printf '%s\n' "${candidates[@]}" | cut -f2) <(printf '%s\n' "${candidates[@]}" | cut -f2 | c++filt) |
        sed 's/^/NAME\t/'
      # The tree's sources, for the functions its macros name (the rooms of cmake/rooms.txt).
      awk '!/^[ \t]*(#|$)/ { print $1 }' "$root/cmake/rooms.txt" | while read -r room; do
        [ -d "$root/$room" ] && find "$root/$room" -type f \( -name '*.h' -o -name '*.cpp' \)
      done | sort -u | sed 's/^/MACROS\t/'
    fi
  } | awk -v root="$root" -v build="$build" -f "$here/product_callers.awk")
  if [ ${#found[@]} -gt 0 ]; then
    echo "callers: product functions that nothing calls and no test reaches (delete them, or test them; a name kept on purpose goes into scripts/kept_exports.txt with its reason):"
    printf '  %s\n' "${found[@]}"
    return 1
  fi
  if [ -n "$skipped" ]; then
    echo "callers: skipped: $skipped"
  else
    echo "callers: every function of ${#product[@]} product objects has a caller or a test"
  fi
}

if [ "${1:-}" = --symbols ]; then
  root=$here/..
  check_symbols "${2:?usage: check_tree.sh --symbols BUILD}" || exit 1
  exit 0
fi
if [ "${1:-}" = --callers ]; then
  root=$(cd "$here/.." && pwd)
  check_callers "${2:?usage: check_tree.sh --callers BUILD}" || exit 1
  exit 0
fi
root=${1:-$here/..}
build=${2:-$root/build}
# Absolute, so that the callers check reads the objects' paths the same whichever way the build was named.
[ -d "$build" ] && build=$(cd "$build" && pwd)
cd "$root" || exit 2
root=$PWD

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
# The floor, bottom first: it must open the list of rooms, in this order.
floor=(platform/kernel common)
for i in "${!floor[@]}"; do
  if [ "${rooms[$i]:-}" != "${floor[$i]}" ]; then
    echo "check_tree: cmake/rooms.txt must list the floor first, in order: ${floor[*]}" >&2
    exit 2
  fi
done
cores=$(nproc)
folders=()
for d in "${rooms[@]}" cmake; do
  [ -d "$d" ] && folders+=("$d")
done
# Listed once; each check reads the list: the sources, and the CMake files of the rooms and the build helpers.
srcs=()
cmakes=()
if [ ${#folders[@]} -gt 0 ]; then
  while IFS= read -r f; do
    case "$f" in *.cpp | *.h | *.c) srcs+=("$f") ;; *) cmakes+=("$f") ;; esac
  done < <(find "${folders[@]}" -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.c' -o -name CMakeLists.txt \
    -o -name '*.cmake' \) | sort -u)
fi
[ -f CMakeLists.txt ] && cmakes+=(CMakeLists.txt)
# The sources, each ended by a zero byte, for xargs -0.
sources() { [ ${#srcs[@]} -gt 0 ] && printf '%s\0' "${srcs[@]}"; }

failed=()

# format
if ! command -v clang-format >/dev/null; then
  echo "check_tree: clang-format is not installed (scripts/setup.sh installs it)" >&2
  exit 2
fi
# One clang-format per batch of files (one a file is slow on a big tree); it names each file it would change.
unformatted=()
declare -A named=()
while IFS= read -r line; do
  if [[ $line =~ ^(.+):[0-9]+:[0-9]+:\ (error|warning):\ code\ should\ be\ clang-formatted ]] &&
    [ -z "${named[${BASH_REMATCH[1]}]:-}" ]; then
    named[${BASH_REMATCH[1]}]=1
    unformatted+=("${BASH_REMATCH[1]}")
  fi
done < <(sources | xargs -0 -r -n 40 -P "$cores" clang-format --dry-run -Werror 2>&1)
if [ ${#unformatted[@]} -gt 0 ]; then
  echo "format: ${#unformatted[@]} file(s) not formatted (clang-format -i FILE, or ninja -C build format):"
  printf '  %s\n' "${unformatted[@]}" | sort
  failed+=(format)
fi

# layering, floor, headers, qt, appcore, pages, owners, winapp, bundles, length, driver, appobject, members, params,
# words, tests: one reading of the files (scripts/tree_rules.awk), each breach tagged by its check.
layering=()
floor_breaches=()
headers=()
qt=()
appcore=()
pages=()
owners=()
winapp=()
bundles=()
length=()
driver=()
appobject=()
members=()
params=()
words=()
tests=()
while IFS=" " read -r check breach; do
  case "$check" in
    layering) layering+=("$breach") ;;
    floor) floor_breaches+=("$breach") ;;
    headers) headers+=("$breach") ;;
    qt) qt+=("$breach") ;;
    appcore) appcore+=("$breach") ;;
    pages) pages+=("$breach") ;;
    owners) owners+=("$breach") ;;
    winapp) winapp+=("$breach") ;;
    bundles) bundles+=("$breach") ;;
    length) length+=("$breach") ;;
    driver) driver+=("$breach") ;;
    appobject) appobject+=("$breach") ;;
    members) members+=("$breach") ;;
    params) params+=("$breach") ;;
    words) words+=("$breach") ;;
    tests) tests+=("$breach") ;;
  esac
done < <({
  [ ${#rooms[@]} -gt 0 ] && printf 'ROOM %s\n' "${rooms[@]}"
  printf 'FLOOR %s\n' "${floor[@]}"
  [ ${#cmakes[@]} -gt 0 ] && printf 'CMAKE %s\n' "${cmakes[@]}"
  [ ${#srcs[@]} -gt 0 ] && printf 'SOURCE %s\n' "${srcs[@]}"
} | awk -f "$here/tree_rules.awk")
if [ ${#layering[@]} -gt 0 ]; then
  echo "layering: includes that the declarations do not allow (link the library that owns the header):"
  printf '  %s\n' "${layering[@]}"
  failed+=(layering)
fi
if [ ${#floor_breaches[@]} -gt 0 ]; then
  echo "floor: includes upwards from the floor (platform/kernel includes nothing of the tree, common only the kernel):"
  printf '  %s\n' "${floor_breaches[@]}"
  failed+=(floor)
fi
if [ ${#headers[@]} -gt 0 ]; then
  echo "headers: headers that only their own room includes (move them into the room's internal/ folder):"
  printf '  %s\n' "${headers[@]}"
  failed+=(headers)
fi
if [ ${#qt[@]} -gt 0 ]; then
  echo "qt: Qt included outside platform/ui and platform/bus (the window layer and the bus room keep it inside):"
  printf '  %s\n' "${qt[@]}"
  failed+=(qt)
fi
if [ ${#appcore[@]} -gt 0 ]; then
  echo "appcore: app/core includes the main window or the machine pages (they include the core, not the reverse):"
  printf '  %s\n' "${appcore[@]}"
  failed+=(appcore)
fi
if [ ${#pages[@]} -gt 0 ]; then
  echo "pages: app/machine includes the main window's room (shared dialogs belong in app/controls):"
  printf '  %s\n' "${pages[@]}"
  failed+=(pages)
fi
if [ ${#owners[@]} -gt 0 ]; then
  echo "owners: an owner's header includes the application object (hand the owner the owners it uses instead):"
  printf '  %s\n' "${owners[@]}"
  failed+=(owners)
fi
if [ ${#winapp[@]} -gt 0 ]; then
  echo "winapp: an owner or a window takes the application (take CSettingsFile and CUiThreadPoster):"
  printf '  %s\n' "${winapp[@]}"
  failed+=(winapp)
fi
if [ ${#bundles[@]} -gt 0 ]; then
  echo "bundles: an owner bundle built outside app/bundles/owner_bundles.h:"
  printf '  %s\n' "${bundles[@]}"
  failed+=(bundles)
fi
if [ ${#length[@]} -gt 0 ]; then
  echo "length: functions of app/ longer than 150 lines:"
  printf '  %s\n' "${length[@]}"
  failed+=(length)
fi
if [ ${#driver[@]} -gt 0 ]; then
  echo "driver: a window reaches the print-job driver past the core's owners:"
  printf '  %s\n' "${driver[@]}"
  failed+=(driver)
fi
if [ ${#appobject[@]} -gt 0 ]; then
  echo "appobject: a window names the application object (take the owners it uses):"
  printf '  %s\n' "${appobject[@]}"
  failed+=(appobject)
fi
if [ ${#members[@]} -gt 0 ]; then
  echo "members: public data members of the core's owners or of the program-wide state:"
  printf '  %s\n' "${members[@]}"
  failed+=(members)
fi
if [ ${#params[@]} -gt 0 ]; then
  echo "params: a window writes through the printer settings' block:"
  printf '  %s\n' "${params[@]}"
  failed+=(params)
fi
if [ ${#words[@]} -gt 0 ]; then
  echo "words: not in the code's own words (name what it does, not a number or a document):"
  printf '  %s\n' "${words[@]}"
  failed+=(words)
fi
if [ ${#tests[@]} -gt 0 ]; then
  echo "tests: test files named after no source of their folder (name it x_test.cpp beside x.cpp) nor listed in their room's README.md (a test by behaviour):"
  printf '  %s\n' "${tests[@]}"
  failed+=(tests)
fi

# readme: a room (its folder there) without its README.md.
readme=()
for d in "${rooms[@]}"; do
  [ -d "$d" ] && [ ! -f "$d/README.md" ] && readme+=("$d/README.md")
done
if [ ${#readme[@]} -gt 0 ]; then
  echo "readme: rooms without a README.md (what the room builds, what stands on it, where its tests are):"
  printf '  %s\n' "${readme[@]}"
  failed+=(readme)
fi

# paths: the READMEs' names of files and folders that are not in the tree. One find lists the tree, one awk reads
# it and every README. A build folder of another name under the root is kept out too.
paths=()
own_build=./build
[[ $build == "$root"/* ]] && own_build=./${build#"$root"/}
while IFS= read -r line; do
  paths+=("$line")
done < <(find . -mindepth 1 \( -path ./.git -o -path ./.cache -o -path './build*' -o -path './*_xvfb' \
  -o -path "$own_build" \) -prune -o -print | awk -f "$here/readme_paths.awk")
if [ ${#paths[@]} -gt 0 ]; then
  echo "paths: READMEs name files or folders that are not in the tree (name them where they are now):"
  printf '  %s\n' "${paths[@]}"
  failed+=(paths)
fi

check_symbols "$build" || failed+=(symbols)
check_callers "$build" || failed+=(callers)

if [ ${#failed[@]} -gt 0 ]; then
  echo "check_tree: failed: ${failed[*]}"
  exit 1
fi
echo "check_tree: format, layering, floor, headers, qt, appcore, pages, owners, winapp, bundles, length, driver, appobject, members, params, words, tests, readme, paths, symbols, callers: ok"
