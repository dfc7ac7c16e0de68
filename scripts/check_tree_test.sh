#!/usr/bin/env bash
# Shows that scripts/check_tree.sh passes a small tree that keeps the rules (including what the rules allow:
# Qt inside platform/ui, the simulator in the board's tests and test helpers) and fails each check on a breach
# planted in a fresh copy of it. Exit 77 (skipped) without clang-format.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
if ! command -v clang-format >/dev/null; then
  echo "skipped: clang-format is not installed"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

base=$work/base
mkdir -p "$base"/{common,board/quandle/testing,platform/ui,sim}
cp "$here/../.clang-format" "$base/"
printf 'int Answer()\n{\n    return 42;\n}\n' > "$base/common/answer.cpp"
printf '#include "common/answer.h"\n' > "$base/board/quandle/open.cpp"
printf '#include "sim/board.h"\n' > "$base/board/quandle/open_test.cpp"
printf '#include "sim/machine.h"\n' > "$base/board/quandle/testing/fixture.h"
printf '#include <QWidget>\n' > "$base/platform/ui/wnd.cpp"
printf '#pragma once\n' > "$base/sim/board.h"

failures=0
# name | file | content | the check that must fail ("" : the tree passes)
while IFS='|' read -r name file content expect; do
  tree=$work/$name
  cp -r "$base" "$tree"
  if [ -n "$file" ]; then
    mkdir -p "$(dirname "$tree/$file")"
    printf '%b' "$content" > "$tree/$file"
  fi
  set +e
  out=$("$here/check_tree.sh" "$tree" 2>&1)
  rc=$?
  set -e
  if [ -z "$expect" ]; then
    if [ $rc -eq 0 ]; then
      echo "ok   $name"
    else
      echo "FAIL $name: the tree should pass, got $rc:"
      echo "$out"
      failures=$((failures + 1))
    fi
  elif [ $rc -ne 1 ] || ! grep -qx "check_tree: failed: $expect" <<<"$out" || ! grep -qF "$file" <<<"$out"; then
    echo "FAIL $name: expected the $expect check to fail naming $file, got $rc:"
    echo "$out"
    failures=$((failures + 1))
  else
    echo "ok   $name"
  fi
done <<'CASES'
clean|||
sim_in_board_test|board/brindle/io_test.cpp|#include "sim/board.h"\n|
qt_in_ui_split|platform/ui/internal/gdi_p.h|#pragma once\n#include <QPainter>\n|
unformatted|common/bad.cpp|int  Bad( ){return 1;}\n|format
unformatted_header|board/quandle/regmap.h|#pragma once\nstruct  X{int a;};\n|format
board_includes_sim|board/quandle/transport.cpp|#include "sim/usb_backend.h"\n|layering
board_includes_sim_angle|board/brindle/state.h|#pragma once\n#include <sim/board.h>\n|layering
qt_in_common|common/text.cpp|#include <QString>\n|qt
qt_module_path_in_tools|tools/mkprint/picture.cpp|#include <QtGui/QImage>\n|qt
CASES
exit $((failures > 0))
