#!/usr/bin/env bash
# Shows that scripts/check_tree.sh passes a small tree that keeps the rules (including what the rules allow:
# Qt inside platform/ui and platform/bus, the simulator in the board's tests and test helpers, the headers of what
# a library links publicly, the core and the tests naming the driver, the core and the windows' tests naming the
# application object, the core's records and test helpers with public data, the core and the tests writing the printer
# settings' block, the tests named after their sources or listed by behaviour, a README naming files of the tree
# and names that are not the tree's) and fails each check on a breach planted in a fresh copy of it: the allowed includes come from
# the tree's own declarations. The outside words are planted as \x escapes, so that this file does not hold them.
# The symbols check reads a build folder of the copy: a library planted there (build/bin/lib*.so) is compiled from
# the case's text, beside the public headers the base's build lists for it.
# The callers check reads the build's objects: each source planted in a calls/ folder is compiled into the copy's
# build folder (a test's as a test object, the rest as product objects) and listed in its objects.txt.
# Exit 77 (skipped) without clang-format; the symbols and callers cases are skipped without a C++ compiler or the
# binary tools (nm, readelf, c++filt).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
if ! command -v clang-format >/dev/null; then
  echo "skipped: clang-format is not installed"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

base=$work/base
mkdir -p "$base"/{cmake,platform/kernel,common,board/quandle/testing,board/brindle,platform/ui,platform/bus,platform/usb,sim,app/core,app/mainwin,app/machine}
cp "$here/../.clang-format" "$base/"
# The kernel and the records on it at the bottom (the floor), the USB layer, the window layer on the records, the
# board library on the records and the USB layer (privately), the device layer on the board library, the simulator on
# the records; the board's tests link the simulator.
printf '# rooms\nplatform/kernel\ncommon\nplatform/usb\nplatform/ui\nplatform/bus\nsim\nboard/quandle\nboard/brindle\napp/core\napp/automation\napp/mainwin\napp/machine\napp/bundles\n' \
  > "$base/cmake/rooms.txt"
printf 'velkor_library(VelkorKernel SHARED PUBLIC_HEADERS *.h SOURCES clock.cpp)\n' > "$base/platform/kernel/CMakeLists.txt"
printf '#pragma once\n' > "$base/platform/kernel/clock.h"
printf 'velkor_library(VelkorCommon STATIC PUBLIC_HEADERS *.h SOURCES answer.cpp LIBS VelkorKernel)\n' \
  > "$base/common/CMakeLists.txt"
# The window layer stands on the records, as the floor's direction has it.
printf 'velkor_library(VelkorUi SHARED SOURCES wnd.cpp LIBS VelkorCommon)\n' > "$base/platform/ui/CMakeLists.txt"
printf 'velkor_library(VelkorUsb SHARED SOURCES usb.cpp)\n' > "$base/platform/usb/CMakeLists.txt"
printf 'velkor_library(VelkorBus SHARED SOURCES bus.cpp)\n' > "$base/platform/bus/CMakeLists.txt"
printf 'velkor_library(VelkorSim SHARED SOURCES board.cpp\n  LIBS VelkorCommon)\n' > "$base/sim/CMakeLists.txt"
printf '%s\n' '# The board library.' 'velkor_library(Quandle SHARED SOURCES open.cpp LIBS VelkorCommon' \
  '  PRIVATE_LIBS VelkorUsb) # not the simulator' \
  'velkor_test(quandle_test LABEL sim SOURCES open_test.cpp LIBS Quandle VelkorSim)' > "$base/board/quandle/CMakeLists.txt"
printf '%s\n' 'velkor_library(Brindle SHARED SOURCES state.cpp LIBS Quandle)' \
  'velkor_test(brindle_test LABEL sim SOURCES state_test.cpp LIBS Brindle VelkorSim)' > "$base/board/brindle/CMakeLists.txt"
printf 'int Answer()\n{\n    return 42;\n}\n' > "$base/common/answer.cpp"
printf '#pragma once\n' > "$base/common/answer.h"
printf '#pragma once\n' > "$base/platform/usb/usb.h"
printf '#include "common/answer.h"\n#include "platform/usb/usb.h"\n' > "$base/board/quandle/open.cpp"
printf '#include "sim/board.h"\n' > "$base/board/quandle/open_test.cpp"
printf '#include "sim/machine.h"\n' > "$base/board/quandle/testing/fixture.h"
printf '#include <QWidget>\n' > "$base/platform/ui/wnd.cpp"
printf '#pragma once\n#include "common/answer.h"\n' > "$base/sim/board.h"
# The main program's core and its main window on it; the core's test links the main window too, so only the rule
# that keeps the core below its windows stops the test including one.
printf '%s\n' 'velkor_library(VelkorAppCore STATIC SOURCES app.cpp LIBS VelkorCommon)' \
  'velkor_test(appcore_test LABEL unit SOURCES app_test.cpp LIBS VelkorAppCore VelkorMainWin)' > "$base/app/core/CMakeLists.txt"
printf 'velkor_library(VelkorMainWin STATIC SOURCES dlg.cpp LIBS VelkorAppCore)\n' > "$base/app/mainwin/CMakeLists.txt"
printf '#pragma once\n' > "$base/app/core/app.h"
mkdir -p "$base/app/core/internal"
printf '#pragma once\n' > "$base/app/core/internal/keep.h"
printf '#include "app/core/app.h"\n' > "$base/app/core/app.cpp"
printf '#pragma once\n' > "$base/app/mainwin/dlg.h"
printf '#include "app/mainwin/dlg.h"\n\n#include "app/core/app.h"\n' > "$base/app/mainwin/dlg.cpp"
# The machine pages link the main window's room, so only the rule that keeps them off it stops an include of it.
printf 'velkor_library(VelkorMachine STATIC SOURCES page.cpp LIBS VelkorMainWin)\n' > "$base/app/machine/CMakeLists.txt"
printf '#include "app/core/app.h"\n' > "$base/app/machine/page.cpp"
# The automation object on the core, and the owner bundles above every window room, built from the application.
mkdir -p "$base/app/automation" "$base/app/bundles"
printf 'velkor_library(VelkorAutomation STATIC SOURCES automation.cpp LIBS VelkorAppCore)\n' \
  > "$base/app/automation/CMakeLists.txt"
printf 'int Automation();\n' > "$base/app/automation/automation.cpp"
printf 'velkor_library(VelkorOwnerBundles STATIC SOURCES owner_bundles.cpp LIBS VelkorMachine VelkorAutomation)\n' \
  > "$base/app/bundles/CMakeLists.txt"
printf 'int Bundles();\n' > "$base/app/bundles/owner_bundles.cpp"

# A function of lines lines from its opening brace to its closing one.
function_of() {
  local lines=$1 i
  printf 'int Long()\n{\n    int x = 0;\n'
  for ((i = 0; i < lines - 4; i++)); do printf '    x += %d;\n' "$i"; done
  printf '    return x;\n}\n'
}
# A build of the base: the public headers of library "planted" as the build lists them (no library yet: the
# symbols check is skipped), one of them including a header of the tree whose message-map macro declares a member.
mkdir -p "$base/build/include/planted/common"
printf '%s\n' '#pragma once' '#include "common/answer.h"' 'namespace plant {' 'class CDeclared' '{' '  public:' \
  '    int Value();' '    DECLARE_MAP()' '};' 'int Declared();' '} // namespace plant' > "$base/build/include/planted/common/planted.h"
printf '#pragma once\n#define DECLARE_MAP() static int GetThisMap();\n' > "$base/common/answer.h"
symbols_tools=1
for tool in c++ nm readelf c++filt; do
  command -v "$tool" >/dev/null || symbols_tools=0
done
# The names the base keeps on purpose.
mkdir -p "$base/scripts"
printf '%s\n' '# Names kept on purpose.' 'KeptEntry  found by name by the host that loads the library' \
  > "$base/scripts/kept_exports.txt"

# Every room of the base has its README.
while IFS= read -r room; do
  case "$room" in '#'* | '') continue ;; esac
  mkdir -p "$base/$room"
  printf '# %s\n' "$room" > "$base/$room/README.md"
done < "$base/cmake/rooms.txt"
# The core's test of a behaviour that spans several files, listed by its behaviour.
printf '%s\n' '' '| Test | What it covers |' '|---|---|' '| `startup_sweep_test.cpp` | the start over every setting |' \
  >> "$base/app/core/README.md"
# The test it lists is there, as the READMEs' paths must be.
printf 'int X();\n' > "$base/app/core/startup_sweep_test.cpp"

# headers: the base's headers are published, as the rule wants: the main window includes the core's headers the cases
# plant, a test helper of the board the kernel's and the USB layer's, and the main window's own header is the room's
# (internal/). The simulator's room has a source that includes headers of its own the cases plant, libraries whose
# public headers the rule takes as published (a test-only one, a module loaded by name, a shared library another
# library links) and that other library's source.
mkdir -p "$base/app/mainwin/internal" "$base/sim/testing"
mv "$base/app/mainwin/dlg.h" "$base/app/mainwin/internal/dlg.h"
printf '#include "app/mainwin/internal/dlg.h"\n\n#include "app/core/app.h"\n' > "$base/app/mainwin/dlg.cpp"
printf '#include "app/core/%s.h"\n' machine_config monitor owner owners program_files queue record report road \
  run_settings start_state tasks velkor_app > "$base/app/mainwin/owners_used.cpp"
printf '#pragma once\n#include "platform/kernel/clock.h"\n#include "platform/usb/usb.h"\n' \
  > "$base/board/quandle/testing/layers.h"
printf '#include "sim/internal/state.h"\n#include "sim/machine.h"\n#include "sim/state.h"\n' > "$base/sim/board.cpp"
printf '#include "sim/hooks.h"\n' > "$base/sim/testing/hooks_user.cpp"
printf '%s\n' 'velkor_library(VelkorSimArt STATIC TEST_ONLY PUBLIC_HEADERS art/*.h SOURCES art/art.cpp)' \
  'velkor_library(VelkorSimPlugIn MODULE PUBLIC_HEADERS plug_in.h SOURCES plug_in.cpp)' \
  'velkor_library(VelkorSimHooks SHARED PUBLIC_HEADERS hooks.h SOURCES hooks.cpp)' \
  'velkor_library(VelkorSimTesting STATIC TEST_ONLY SOURCES testing/hooks_user.cpp LIBS VelkorSimHooks)' \
  >> "$base/sim/CMakeLists.txt"

# The cases are planted several to a copy of the base tree, so that check_tree.sh runs a few times rather than once a
# case: those the rules allow all in one copy, which must pass, and each breach in the first copy that holds no
# other plant of its file. In a copy with several breaches each is told apart by its file: the checks whose part of
# the output names the planted file must be exactly the case's, and the checks reported failed exactly those of
# the copy's cases.
declare -A tree_of=() file_of=() expect_of=() planted=()
names=()
trees=()
# name | file | content | the checks that must fail, as check_tree.sh lists them ("" : the tree passes)
# (content "function:N": a function of N lines; "absent": the base's file taken away)
while IFS='|' read -r name file content expect; do
  kind=fail
  [ -z "$expect" ] && kind=pass
  n=0
  while [ -n "$file" ] && [ -n "${planted[$kind$n/$file]:-}" ]; do n=$((n + 1)); done
  tree=$kind$n
  if [ ! -d "$work/$tree" ]; then
    cp -r "$base" "$work/$tree"
    trees+=("$tree")
  fi
  if [ -n "$file" ]; then
    planted[$tree/$file]=1
    case "$file" in */*) mkdir -p "$work/$tree/${file%/*}" ;; esac
    case "$content" in
      function:*) function_of "${content#function:}" > "$work/$tree/$file" ;;
      absent) rm -f "$work/$tree/$file" ;;
      *) printf '%b' "$content" > "$work/$tree/$file" ;;
    esac
  fi
  names+=("$name")
  tree_of[$name]=$tree
  file_of[$name]=$file
  expect_of[$name]=$expect
done <<'CASES'
clean|||
sim_in_board_test|board/brindle/state_test.cpp|#include "sim/board.h"\n|
public_dependency_reaches_on|board/brindle/state.cpp|#include "board/quandle/open.h"\n#include "common/answer.h"\n|
qt_in_ui_split|platform/ui/internal/gdi_p.h|#pragma once\n#include <QPainter>\n|
unformatted|common/bad.cpp|int  Bad( ){return 1;}\n|format
unformatted_header|board/quandle/internal/regmap.h|#pragma once\nstruct  X{int a;};\n|format
board_includes_sim|board/quandle/transport.cpp|#include "sim/usb_backend.h"\n|layering
board_includes_sim_angle|board/brindle/internal/state.h|#pragma once\n#include <sim/board.h>\n|layering
private_dependency_stays|board/brindle/state.cpp|#include "platform/usb/usb.h"\n|layering
floor_includes_upward|common/answer.cpp|#include "sim/board.h"\n|layering floor
records_on_kernel|common/units.cpp|#include "platform/kernel/clock.h"\n|
ui_on_records|platform/ui/internal/bmp.h|#pragma once\n#include "common/answer.h"\n|
kernel_includes_records|platform/kernel/file_io.cpp|#include "common/answer.h"\n|layering floor
records_include_ui|common/internal/dib.h|#pragma once\n#include "platform/ui/wnd.h"\n|layering floor
undeclared_room_of_a_test|board/brindle/state_test.cpp|#include "platform/usb/usb.h"\n|layering
qt_in_common|common/text.cpp|#include <QString>\n|qt
qt_in_bus|platform/bus/bus.cpp|#include <QDBusConnection>\n|
qt_in_core|app/core/automation.cpp|#include <QDBusMessage>\n|qt
mainwin_includes_core|app/mainwin/view.cpp|#include "app/core/app.h"\n|
core_includes_mainwin|app/core/app.cpp|#include "app/mainwin/dlg.h"\n|layering appcore
core_test_includes_mainwin|app/core/app_test.cpp|#include "app/mainwin/dlg.h"\n|appcore
core_includes_machine_page|app/core/app.h|#pragma once\n#include "app/machine/page.h"\n|layering appcore
core_calls_the_driver|app/core/road.cpp|void Start(App& a)\n{\n    a.m_Kestrin.Start();\n}\n|
window_calls_the_driver|app/mainwin/move.cpp|void Move(App& a)\n{\n    a.m_Kestrin.ManualMove(1);\n}\n|driver
window_test_names_the_driver|app/mainwin/move_test.cpp|int X(App& a)\n{\n    return a.m_Kestrin.State();\n}\n|driver
window_says_the_driver_in_a_comment|app/mainwin/note.cpp|// Not m_Kestrin: the machine operations.\nint Page();\n|
window_takes_the_driver_itself|app/mainwin/panel.cpp|void Page(App& a)\n{\n    a.Machine().Driver().Stop();\n}\n|driver
window_test_takes_the_driver_itself|app/mainwin/dlg_panel_test.cpp|int X(App& a)\n{\n    return a.Machine().Driver().State();\n}\n|
main_window_threads_take_the_driver_itself|app/mainwin/startup_shutdown.cpp|int Poll(App& a)\n{\n    return a.Machine().Driver().State();\n}\n|driver
window_takes_the_application|app/mainwin/status.cpp|void Show(CVelkorApp& app);\n|appobject
page_header_names_the_application|app/machine/internal/page.h|#pragma once\nclass CVelkorApp;\n|appobject
window_comment_names_the_application|app/mainwin/made.cpp|// Made by CVelkorApp::InitInstance.\nint Made();\n|appobject
window_test_builds_the_application|app/mainwin/dlg_status_test.cpp|CVelkorApp app;\n|
window_test_helper_builds_the_application|app/machine/testing/owners_of.h|#pragma once\nclass CVelkorApp;\n|
core_names_the_application|app/core/owners.h|#pragma once\nclass CVelkorApp;\n|
window_name_that_only_begins_alike|app/mainwin/look.cpp|int CVelkorAppearance();\n|
owner_keeps_its_state_private|app/core/owner.h|#pragma once\nclass COwner\n{\n  public:\n    enum class Kind { A, B };\n    static constexpr int kLevels = 3;\n    using Level = int;\n    explicit COwner(int level) : m_level(level) {}\n    COwner& operator=(const COwner&) = delete;\n    int Level() const { return m_level; }\n    void SetLevel(int level) { m_level = level; }\n    bool Take(const std::vector<int>& levels, int firstLevel, int lastLevel, int stepOfLevels, int countOfLevels,\n              int limit);\n    std::function<void()> Changed() const;\n    struct Row\n    {\n        int nLevel;\n    };\n\n  private:\n    int m_level = 0;\n};\n|
owner_with_a_public_data_member|app/core/owner.h|#pragma once\nclass COwner\n{\n  public:\n    int Level() const { return m_level; }\n\n  private:\n    int m_kept = 0;\n\n  public:\n    int m_level = 0;\n};\n|members
owner_with_a_public_function_member|app/core/road.h|#pragma once\nclass CRoad\n{\n  public:\n    std::function<void()> m_onEnd;\n};\n|members
program_files_as_a_struct|app/core/program_files.h|#pragma once\nstruct CProgramFiles\n{\n    std::string strAppDir;\n};\n|members
start_state_as_a_struct|app/core/start_state.h|#pragma once\nstruct CStartState\n{\n    int bPrinterInited = 0;\n};\n|members
run_settings_as_a_struct|app/core/run_settings.h|#pragma once\nstruct CRunSettings\n{\n    int nAccessLevel = 0;\n};\n|members
machine_config_as_a_struct|app/core/machine_config.h|#pragma once\nstruct CMachineConfig\n{\n    int nMachineType = 0;\n};\n|members
record_of_the_core|app/core/record.h|#pragma once\nstruct tag_Record\n{\n    int nLevel = 0;\n};\n|
class_of_a_window|app/mainwin/internal/view.h|#pragma once\nclass CView\n{\n  public:\n    int m_nShown = 0;\n};\n|
test_helper_of_the_core|app/core/testing/probe.h|#pragma once\nclass CProbe\n{\n  public:\n    int m_nSeen = 0;\n};\n|
window_reads_the_block|app/mainwin/read.cpp|int Speed(const Settings& s)\n{\n    const Block& p = s.Param();\n    const uint32_t* options = &s.Param().dwOptions;\n    return p.nSpeed + (s.Param().nSpeed == 2 ? 1 : 0) + int(*options);\n}\n|
window_changes_a_copy|app/machine/copy.cpp|void Apply(Settings& s)\n{\n    Block changed = s.Param();\n    changed.nSpeed = 2;\n    s.Take(changed);\n}\n|
window_writes_through_the_block|app/mainwin/apply.cpp|void Apply(Settings& s)\n{\n    s.Param().Media.nWidth = 2;\n}\n|params
window_sets_a_bit_through_the_block|app/machine/bits.cpp|void Apply(App& a)\n{\n    a.Settings().Param().dwOptions \x7c= 4;\n}\n|params
window_counts_through_the_block|app/mainwin/count.cpp|void Apply(Settings& s)\n{\n    ++s.Param().nCount;\n}\n|params
window_keeps_the_block_to_write|app/machine/page2.cpp|void Apply(Settings& s)\n{\n    Block& p = s.Param();\n    p.nSpeed = 2;\n}\n|params
window_keeps_a_word_to_write|app/mainwin/word.cpp|void Apply(Settings& s)\n{\n    uint32_t& w = s.Param().dwOptions;\n    w = 0;\n}\n|params
window_casts_the_block|app/mainwin/cast.cpp|void Apply(Settings& s)\n{\n    const_cast<Block&>(s.Param()).nSpeed = 2;\n}\n|params
window_takes_the_core_access|app/mainwin/load.cpp|void Apply(Settings& s)\n{\n    Load(s.MutableParam());\n}\n|params
window_keeps_the_block_as_bytes|app/mainwin/bytes.cpp|void Apply(Settings& s)\n{\n    auto* bytes = reinterpret_cast<uint8_t*>(&s.Param());\n    bytes[0] = 0;\n}\n|params
window_reads_the_block_beside_a_declaration|app/mainwin/shown.cpp|void Show(Settings& s)\n{\n    if (View* view = Found()) view->Set(s.Param().fStartX, s.Param().fStartY);\n}\n|
core_writes_the_block|app/core/load.cpp|void Load(Settings& s)\n{\n    s.MutableParam().nSpeed = 2;\n    Block& p = s.MutableParam();\n    p.nSpeed = 3;\n}\n|
window_test_sets_up_the_block|app/mainwin/dlg_apply_test.cpp|void SetUp(Settings& s)\n{\n    s.MutableParam().nSpeed = 2;\n}\n|
qt_module_path_in_sim|sim/picture.cpp|#include <QtGui/QImage>\n|qt
numbers_that_are_no_steps|common/plain.cpp|// 40 channels, -0.06 mm, 2 bits a pixel; part 3 of 4.\nint \x53pecCount();\n|
bare_step|common/answer.cpp|int Answer()\n{\n    // 6.\n    return 42;\n}\n|words
numbered_step_with_words|sim/board.h|#pragma once\n// 2. and 3. The board's answer.\n|words
numbered_banner|common/answer.h|#pragma once\n// ---- 3. Answers ----\n|words
outside_document|board/quandle/open.cpp|// As the \x73pec asks.\n#include "common/answer.h"\n|words
outside_document_long|common/answer.h|#pragma once\n// The \x53PECIFICATION says 42.\n|words
outside_section|sim/extra.cmake|# As P\x61rt 3.105 asks.\n|words
owner_includes_the_application|app/core/road.h|#pragma once\n#include "app/core/velkor_app.h"\n\nclass CRoad\n{\n  public:\n    explicit CRoad(int n);\n};\n|owners
owner_with_bases_includes_the_application|app/core/monitor.h|#pragma once\n#include "app/core/app.h"\n#include "app/core/velkor_app.h"\n\nclass CMonitor : public CWatch\n{\n};\n|owners
owner_includes_the_owners_it_takes|app/core/tasks.h|#pragma once\n#include "app/core/road.h"\n\nclass CRoad;\n\nclass CTasks\n{\n};\n|
owner_declares_the_application_only_forward|app/core/queue.h|#pragma once\nclass CVelkorApp;\n\nclass CQueue\n{\n};\n|
header_of_no_class_includes_the_application|app/core/report.h|#pragma once\n#include "app/core/velkor_app.h"\n\nclass CVelkorApp;\nint Report(CVelkorApp& app);\n|
source_of_an_owner_includes_the_application|app/core/road.cpp|#include "app/core/road.h"\n#include "app/core/velkor_app.h"\n|
the_application_includes_its_owners|app/core/velkor_app.h|#pragma once\n#include "app/core/road.h"\n\nclass CVelkorApp\n{\n};\n|
owner_takes_the_window_application|app/core/queue.h|#pragma once\nclass CWinApp;\n\nclass CQueue\n{\n  public:\n    explicit CQueue(CWinApp& profile);\n};\n|winapp
owner_source_posts_through_the_application|app/core/monitor.cpp|void Post(CWinApp* thread);\n|winapp
window_takes_the_window_application|app/machine/password.cpp|CPassword::CPassword(CWinApp& profile) : m_profile(profile) {}\n|winapp
automation_takes_the_window_application|app/automation/proxy.cpp|void Make(CWinApp* app);\n|winapp
the_application_is_a_window_application|app/core/velkor_app.cpp|CProfileOfApp::CProfileOfApp(CWinApp& app) : m_app(app) {}\n|
window_comment_names_the_window_application|app/mainwin/settings_note.cpp|// Not a CWinApp& but the settings file.\nint Note();\n|
window_test_makes_a_window_application|app/mainwin/dlg_profile_test.cpp|void Use(CWinApp& app);\n|
owner_takes_the_settings_file|app/core/tasks.cpp|void Read(CSettingsFile& profile, CUiThreadPoster& uiThread);\n|
core_builds_a_bundle_from_the_application|app/core/bundle.cpp|TaskSetupOwners TaskSetupOwnersOf(CVelkorApp& app)\n{\n    return {app.Settings()};\n}\n|bundles
window_test_helper_copies_a_bundle|app/machine/testing/from_app.h|#pragma once\ninline MachinePagesOwners MachinePagesOwnersOf(CVelkorApp& app)\n{\n    return {app.Settings()};\n}\n|bundles
program_builds_a_bundle_from_the_program|app/core/program_top.cpp|MainDlgOwners MainDlgOwnersOf(CVelkorProgram& program)\n{\n    return {program.Settings()};\n}\n|bundles
program_fills_calls_field_by_field|app/core/program_calls.cpp|void Make(App& app)\n{\n    MainDlgCalls calls;\n    calls.ask = Ask;\n}\n|bundles
program_fills_owners_field_by_field|app/core/program_loads.cpp|void Make(App& app)\n{\n    StartupLoads loads{};\n    loads.initializePrinter = Init;\n}\n|bundles
the_bundle_header_builds_the_bundles|app/bundles/owner_bundles.cpp|MainDlgOwners MainDlgOwnersOf(CVelkorApp& app)\n{\n    MainDlgCalls calls;\n    calls.ask = Ask;\n    return {app.Settings(), calls};\n}\n|
a_bundle_builder_is_declared_elsewhere|app/core/report.h|#pragma once\nclass CVelkorApp;\nstruct ReportOwners;\nReportOwners ReportOwnersOf(CVelkorApp& app);\n|
a_window_test_changes_a_built_bundle|app/mainwin/dlg_calls_test.cpp|void Run(CVelkorApp& app)\n{\n    MainDlgOwners owners = MainDlgOwnersOf(app);\n    owners.calls.stop = nullptr;\n}\n|
a_bundle_made_whole_and_compared|app/core/program_equal.cpp|bool Same(App& app)\n{\n    MainDlgCalls calls;\n    return calls.ask == nullptr;\n}\n|
automation_takes_the_application|app/automation/proxy_app.cpp|CProxy::CProxy(CVelkorApp* app) {}\n|appobject
test_helper_of_the_core_includes_the_application|app/core/testing/fixture.h|#pragma once\n#include "app/core/velkor_app.h"\n\nclass CFixture\n{\n};\n|
machine_page_includes_main_window|app/machine/page.cpp|#include "app/mainwin/dlg.h"\n|pages
machine_page_includes_core|app/machine/view.cpp|#include "app/core/app.h"\n|
function_at_the_limit|app/mainwin/long.cpp|function:150|
function_over_the_limit|app/core/long.cpp|function:151|length
long_function_in_a_test|app/mainwin/long_test.cpp|function:400|
long_function_outside_app|common/long.cpp|function:400|
exports_what_is_declared|build/bin/libplanted.so|namespace plant { int Declared() { return 1; } class CDeclared { public: virtual ~CDeclared(); int Value(); static int GetThisMap(); }; CDeclared::~CDeclared() {} int CDeclared::Value() { return 2; } int CDeclared::GetThisMap() { return 3; } }\n|
hides_the_rest|build/bin/libplanted.so|namespace plant { int Declared() { return 1; } }\n__attribute__((visibility("hidden"))) int Helper() { return 2; }\nnamespace { int Local() { return 3; } }\nint UseLocal() __attribute__((visibility("hidden")));\nint UseLocal() { return Local(); }\n|
exports_an_undeclared_function|build/bin/libplanted.so|namespace plant { int Declared() { return 1; } int Undeclared() { return 2; } }\n|symbols
exports_an_undeclared_class|build/bin/libplanted.so|namespace plant { struct CHelper { virtual ~CHelper(); }; CHelper::~CHelper() {} }\n|symbols
exports_a_standard_template_for_a_declared_class|build/bin/libplanted.so|#include <memory>\nnamespace plant { class CDeclared { public: int Value(); }; }\ntemplate plant::CDeclared* std::construct_at(plant::CDeclared*, const plant::CDeclared&);\n|
plug_in_exports_c_entries|build/bin/libplugin.so|extern "C" int PluginEntry() { return 1; }\n|
plug_in_exports_cxx|build/bin/libplugin.so|int PluginHelper() { return 1; }\n|symbols
test_named_after_its_source|app/mainwin/dlg_test.cpp|int X();\n|
test_of_an_aspect|app/core/app_start_test.cpp|int X();\n|
test_of_an_internal_source|app/core/keep_test.cpp|int X();\n|
test_helper_test_named_after_the_room|board/quandle/testing/open_sim_test.cpp|int X();\n|
test_listed_by_behaviour|app/core/startup_sweep_test.cpp|int X();\n|
test_named_after_nothing|app/core/startup_test.cpp|int X();\n|tests
test_listed_in_another_room|app/mainwin/startup_sweep_test.cpp|int X();\n|tests
test_named_after_a_source_elsewhere|app/mainwin/app_test.cpp|int X();\n|tests
room_without_readme|board/brindle/README.md|absent|readme
header_only_its_room_includes|sim/state.h|#pragma once\n|headers
header_another_room_includes|sim/machine.h|#pragma once\n#include "sim/rows.h"\n|
header_a_published_header_includes|sim/rows.h|#pragma once\n|
header_of_the_rooms_own|sim/internal/state.h|#pragma once\n|
header_of_a_test_only_library|sim/art/art.h|#pragma once\n|
header_of_a_module_loaded_by_name|sim/plug_in.h|#pragma once\n|
header_another_library_links|sim/hooks.h|#pragma once\n|
readme_names_what_is_there|board/quandle/README.md|# Board\n\n`open.cpp`, `fixture.h` (in `testing/`), `testing/fixture.h`, `../../common/answer.h`, `sim/board.h`, `./board/quandle/`, `CMakeLists.txt`, `README.md`.\nNot the tree's: `oem/printer.ini`, `Medium/`, `application/x-pcm`, `<name>_test.cpp`, `build/bin/Velkor`, `build/`, `*.h`, `/usr/share/x.h`, `Read()`, `a b.h`.\n```\n`gone.h`\n```\n|
readme_of_a_build_folder|build/_deps/kit/README.md|# Kit\n\n`src/gone.h`, `gone.h`\n|
readme_names_a_missing_file|sim/README.md|# sim\n\nThe board: `board.h`; its scenario: `scenario.h`.\n|paths
readme_names_a_file_of_another_room|board/brindle/README.md|# brindle\n\nOpens through `open.cpp`.\n|paths
readme_names_a_moved_path|app/mainwin/README.md|# mainwin\n\nThe dialog: `app/mainwin/dlg.h`.\n|paths
readme_names_a_missing_path_from_its_folder|app/machine/README.md|# machine\n\nThe pages: `internal/pages.h`.\n|paths
readme_names_a_missing_folder|common/README.md|# common\n\nIts benchmarks: `../common/bench/`.\n|paths
readme_names_a_path_right_from_another_folder|app/core/README.md|# core\n\n\x7c `startup_sweep_test.cpp` \x7c the start \x7c\n\nThe main window: `mainwin/dlg.cpp`.\n|paths
readme_names_a_folder_not_below_it|platform/usb/README.md|# usb\n\nIts test helpers: `testing/`.\n|paths
readme_wraps_a_span_before_a_missing_file|platform/kernel/README.md|# kernel\n\nThe clock (`clock.h`, `the\nclock`) and `gone.h`.\n|paths
other_readme_names_a_missing_file|platform/ui/README_layout.md|# Layout\n\nThe rules: `layout.h`.\n|paths
function_nobody_calls|common/calls/unused.cpp|int Unused()\n{\n    return 1;\n}\n|callers
constructor_nobody_calls|common/calls/lonely.cpp|class CLonely\n{\n  public:\n    CLonely();\n\n  private:\n    int m_n;\n};\n\nCLonely::CLonely() : m_n(1) {}\n|callers
function_a_test_calls|common/calls/inlined_test.cpp|int Quadrupled(int n);\n\nint TestQuadrupled()\n{\n    return Quadrupled(3) == 12 ? 0 : 1;\n}\n|
call_inlined_in_its_own_file|common/calls/inlined.cpp|int Doubled(int n)\n{\n    return 2 * n;\n}\n\nint Quadrupled(int n)\n{\n    return Doubled(Doubled(n));\n}\n|
kept_export|common/calls/kept.cpp|extern "C" int KeptEntry()\n{\n    return 1;\n}\n|
kept_export_without_reason|scripts/kept_exports.txt|KeptEntry\n|callers
virtual_override_through_its_table|common/calls/shape.cpp|struct CShape\n{\n    virtual ~CShape() = default;\n    virtual int Sides() const;\n};\n\nstruct CSquare : CShape\n{\n    int Sides() const override;\n};\n\nint CShape::Sides() const\n{\n    return 0;\n}\n\nint CSquare::Sides() const\n{\n    return 4;\n}\n|
callback_taken_by_address|common/calls/table.cpp|int OnPress()\n{\n    return 1;\n}\n\nint (*const kHandlers[])() = {OnPress};\n|
program_entry|common/calls/main.cpp|int main()\n{\n    return 0;\n}\n|
CASES
# The planted libraries are compiled from their text in place; without the tools their cases are not run.
for name in "${names[@]}"; do
  file=${file_of[$name]}
  [[ $file == build/bin/*.so ]] || continue
  so=$work/${tree_of[$name]}/$file
  if [ $symbols_tools -eq 0 ]; then
    rm -f "$so"
    continue
  fi
  mv "$so" "$so.cpp"
  # As an optimised build compiles them: what is inlined there is not exported.
  c++ -std=c++20 -O1 -shared -fPIC -o "$so" -x c++ "$so.cpp"
  rm "$so.cpp"
done
# The sources planted in a calls/ folder, compiled as the product's libraries are (hidden names, optimised: what is
# inlined leaves no reference) into the copy's build folder, where CMake would put them, and listed by kind.
for name in "${names[@]}"; do
  file=${file_of[$name]} tree=$work/${tree_of[$name]}
  [[ $file == */calls/*.cpp ]] || continue
  [ $symbols_tools -eq 1 ] || continue
  object=build/${file%%/calls/*}/CMakeFiles/Planted.dir/calls/${file##*/}.o
  mkdir -p "$tree/${object%/*}"
  c++ -std=c++20 -O2 -fPIC -fvisibility=hidden -c -o "$tree/$object" "$tree/$file"
  kind=product
  [[ $file == *_test.cpp ]] && kind=other
  printf '%s %s\n' "$kind" "${object#build/}" >> "$tree/build/objects.txt"
done
for tree in "${trees[@]}"; do
  {
    rc=0
    "$here/check_tree.sh" "$work/$tree" > "$work/$tree.out" 2>&1 || rc=$?
    echo $rc > "$work/$tree.rc"
  } &
done
wait

checks=(format layering floor headers qt appcore pages owners winapp bundles length driver appobject members params words tests readme paths symbols callers)
check_names=$(IFS="|"; echo "${checks[*]}")
# The checks (in the order check_tree.sh reports them) whose part of the output OUT names FILE as a breach.
named_by() {
  local out=$1 file=$2 check="" line
  declare -A names=()
  while IFS= read -r line; do
    if [[ $line =~ ^($check_names):\  ]]; then
      check=${BASH_REMATCH[1]}
    elif [ -n "$check" ] && [[ $line == "  $file" || $line == "  $file:"* ]]; then
      names[$check]=1
    fi
  done < "$out"
  local found=()
  for check in "${checks[@]}"; do
    [ -n "${names[$check]:-}" ] && found+=("$check")
  done
  echo "${found[*]}"
}

failures=0
declare -A expected_of_tree=()
for name in "${names[@]}"; do
  tree=${tree_of[$name]} file=${file_of[$name]} expect=${expect_of[$name]}
  rc=$(cat "$work/$tree.rc")
  if [[ $file == build/bin/*.so || $file == */calls/*.cpp ]] && [ $symbols_tools -eq 0 ]; then
    echo "skip $name: no C++ compiler or no nm"
    continue
  fi
  expected_of_tree[$tree]+=" $expect"
  if [ -z "$expect" ]; then
    if [ "$rc" -eq 0 ]; then
      echo "ok   $name"
    else
      printf 'FAIL %s: the tree should pass, got %s:\n%s\n' "$name" "$rc" "$(cat "$work/$tree.out")"
      failures=$((failures + 1))
    fi
  else
    got=$(named_by "$work/$tree.out" "$file")
    if [ "$rc" -eq 1 ] && [ "$got" = "$expect" ]; then
      echo "ok   $name"
    else
      printf 'FAIL %s: expected the %s check(s) to name %s, got %s naming it in [%s]:\n%s\n' "$name" "$expect" \
        "$file" "$rc" "$got" "$(cat "$work/$tree.out")"
      failures=$((failures + 1))
    fi
  fi
done
# No check of a copy fails but those its cases expect.
for tree in "${trees[@]}"; do
  [[ $tree == pass* ]] && continue
  expected=()
  for check in "${checks[@]}"; do
    [[ " ${expected_of_tree[$tree]} " == *" $check "* ]] && expected+=("$check")
  done
  if ! grep -qx "check_tree: failed: ${expected[*]}" "$work/$tree.out"; then
    printf 'FAIL %s: expected exactly these checks to fail: %s; got:\n%s\n' "$tree" "${expected[*]}" \
      "$(cat "$work/$tree.out")"
    failures=$((failures + 1))
  fi
done
exit $((failures > 0))
