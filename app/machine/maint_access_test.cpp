// The maintenance password dialog on the simulated printer with the language pack as it ships: which level a code
// opens, what a wrong code and the password change do, the wait after repeated wrong codes, the expanding lower
// part; with the service settings absent, as shipped or open to others no level opens, and no code or pattern ever
// reaches the log.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "app/machine/maint_access.h"
#include "app/machine/password_dlg.h"
#include "app/machine/testing/maint_sim_fixture.h"
#include "common/job_records.h"
#include "platform/kernel/log.h"

namespace {

constexpr const char* kSettings = "[Maintenance]\n"
                                  "Level1Code=271828\n"
                                  "Level2Pattern=SrVkA%03d\n"
                                  "Level3Pattern=Q%05X\n"
                                  "MachineNumber=0x5ABCDE\n";
// What the settings above make: the low 20 bits of the machine number in five hex digits.
constexpr const char* kLevel3 = "QABCDE";

class PasswordSim : public MachineSim
{
  public:
    void SetUp() override
    {
        MachineSim::SetUp();
        WriteServiceSettings(kSettings);
    }
    uint32_t BoardId() { return App().Machine().Driver().GetCurPrinterInfo()->dwHeadBoardId; }
    std::string Level2()
    {
        return "SrVkA" + std::string(BoardId() < 10 ? "00" : BoardId() < 100 ? "0" : "") + std::to_string(BoardId());
    }
    // Runs the dialog with the level-3 code; body drives it; returns the level it gave (0: cancelled).
    UINT Run(const std::string& level3, std::function<void(CPasswordDlg&)> body)
    {
        ui_test::AnswerNextDialog([body](CDialog& d) {
            auto& dlg = dynamic_cast<CPasswordDlg&>(d);
            body(dlg);
            if (dlg.ContinueModal()) dlg.EndDialog(IDCANCEL);
        });
        return AskMaintAccessLevel(App().Machine(), App().ProgramFiles(), App().RunSettings(), App().Profile(), nullptr,
                                   level3);
    }
    static void Click(CDialog& d, UINT id) { d.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
    static std::string ItemText(CDialog& d, UINT id)
    {
        CString s;
        d.GetDlgItemText(int(id), s);
        return s.GetString();
    }

    CLogCapture log;
};

TEST_F(PasswordSim, CodesOpenTheirLevelsInTheirOrder)
{
    struct Case
    {
        const char* name;
        std::string entered;
        std::string level3; // what the caller hands the dialog
        BOOL matched;
        UINT level;
    };
    const std::string level2 = Level2();
    const std::string longCode(kPwMaxCode, 'k');
    const Case cases[] = {
        {"one character, even when it is the level-3 code", "q", "q", FALSE, 0},
        {"the level-1 code", "271828", kLevel3, TRUE, 1},
        {"the level-2 code of the board, in other case", "sRvKa" + level2.substr(5), kLevel3, TRUE, 2},
        {"the level-3 code, in lower case", "qabcde", kLevel3, TRUE, 3},
        {"level 2 before level 3", level2, level2, TRUE, 2},
        {"level 1 before level 3", "271828", "271828", TRUE, 1},
        {"a code with one character more", "2718281", kLevel3, FALSE, 0},
        {"a code with one character less", "27182", kLevel3, FALSE, 0},
        {"nothing", "", kLevel3, FALSE, 0},
    };
    for (const Case& c : cases) {
        const UINT level = Run(c.level3, [&c](CPasswordDlg& d) {
            d.m_nLevel = 0;
            EXPECT_EQ(d.CheckCode(c.entered.c_str(), int(c.entered.size())), c.matched) << c.name;
            EXPECT_EQ(d.m_nLevel, c.level) << c.name;
        });
        EXPECT_EQ(level, 0u) << c.name << ": cancelled";
    }
    // The typed code is trimmed and cut to its first 100 characters before the check.
    EXPECT_EQ(Run(longCode,
                  [&](CPasswordDlg& d) {
                      d.SetDlgItemText(kPwCode, ("  " + longCode + "XYZ").c_str());
                      Click(d, IDOK);
                  }),
              3u);
    // A board identification number of four digits fills the field whole.
    App().Machine().Driver().GetCurPrinterInfo()->dwHeadBoardId = 1234;
    EXPECT_EQ(Run(kLevel3,
                  [](CPasswordDlg& d) {
                      d.SetDlgItemText(kPwCode, "SRVKA1234");
                      Click(d, IDOK);
                  }),
              2u);
    for (const CLogCapture::Line& l : log.Lines())
        for (const std::string& secret : {std::string("271828"), std::string("SrVkA"), std::string("ABCDE")})
            EXPECT_EQ(l.message.find(secret), std::string::npos) << l.message;
}

// A wrong code is told and the dialog stays with what was typed; every field hides what is typed.
TEST_F(PasswordSim, WrongCodeIsToldAndTheDialogStays)
{
    const UINT level = Run(kLevel3, [this](CPasswordDlg& d) {
        AnswerBox(IDOK);
        for (UINT id : {kPwCode, kPwNewPassword, kPwRepeat})
            EXPECT_TRUE(d.GetDlgItem(int(id))->GetStyle() & ES_PASSWORD) << id;
        d.SetDlgItemText(kPwCode, "123456");
        Click(d, IDOK);
        ASSERT_TRUE(d.ContinueModal());
        EXPECT_EQ(ItemText(d, kPwCode), "123456");
        d.SetDlgItemText(kPwCode, " 271828 ");
        Click(d, IDOK);
    });
    EXPECT_EQ(boxes, std::vector<std::string>{Text(kPwWrongCode)});
    EXPECT_EQ(level, 1u);
}

// Changing the password: a different repetition is told and stores nothing; a wrong code is told; a right code
// stores the sum of the new password's bytes taken as signed and grants the code's level.
TEST_F(PasswordSim, ChangePasswordStoresTheSumAndGrantsTheLevel)
{
    const UINT level = Run(kLevel3, [this](CPasswordDlg& d) {
        AnswerBox(IDOK);
        AnswerBox(IDOK);
        d.SetDlgItemText(kPwCode, kLevel3);
        d.SetDlgItemText(kPwNewPassword, "Abc");
        d.SetDlgItemText(kPwRepeat, "abc");
        Click(d, kPwChange);
        EXPECT_EQ(App().GetProfileInt("SEC", "PWD", 777), 777u) << "nothing stored";
        d.SetDlgItemText(kPwCode, "nothing");
        d.SetDlgItemText(kPwRepeat, "Abc");
        Click(d, kPwChange);
        EXPECT_EQ(App().GetProfileInt("SEC", "PWD", 777), 777u) << "nothing stored";
        d.SetDlgItemText(kPwCode, kLevel3);
        // UTF-8 E4 B8 AD E6 96 87, as signed bytes -28 - 72 - 83 - 26 - 106 - 121.
        d.SetDlgItemText(kPwNewPassword, " 中文");
        d.SetDlgItemText(kPwRepeat, "中文 ");
        Click(d, kPwChange);
    });
    EXPECT_EQ(boxes, (std::vector<std::string>{Text(kPwRepeatDiffers), Text(kPwWrongCode)}));
    EXPECT_EQ(level, 3u);
    EXPECT_EQ(int(App().GetProfileInt("SEC", "PWD", 0)), -436);
}

// The lower part opens and closes with its button: the full height or half of it, the button's text telling.
TEST_F(PasswordSim, LowerPartExpandsAndCollapses)
{
    Run(kLevel3, [](CPasswordDlg& d) {
        CRect r;
        d.GetWindowRect(&r);
        EXPECT_EQ(ItemText(d, kPwExpand), ">>");
        EXPECT_EQ(r.Height(), d.m_rcFull.Height() / 2);
        Click(d, kPwExpand);
        d.GetWindowRect(&r);
        EXPECT_EQ(ItemText(d, kPwExpand), "<<");
        EXPECT_EQ(r.Height(), d.m_rcFull.Height());
        EXPECT_EQ(r.Width(), d.m_rcFull.Width());
        Click(d, kPwExpand);
        d.GetWindowRect(&r);
        EXPECT_EQ(r.Height(), d.m_rcFull.Height() / 2);
    });
}

// Without the service settings, or with settings not of their form, no code opens a level: nothing is built in.
TEST_F(PasswordSim, WithoutUsableSettingsNoLevelOpens)
{
    const char* broken = "[Maintenance]\nLevel1Code=27182x\nLevel2Pattern=SrVkA%s\nLevel3Pattern=QQ%05X\n"
                         "MachineNumber=1\n";
    for (const char* settings : {static_cast<const char*>(nullptr), broken}) {
        WriteServiceSettings(settings);
        const std::string level3 = MaintLevel3Code(App().ProgramFiles());
        EXPECT_EQ(level3, "");
        Run(level3, [this](CPasswordDlg& d) {
            for (const std::string& code : {std::string("271828"), std::string("27182x"), Level2(), std::string(""),
                                            std::string("SrVkA%s"), std::string("QQ00001")})
                EXPECT_FALSE(d.CheckCode(code.c_str(), int(code.size()))) << code;
        });
    }
    // The settings as shipped close every level: the engineer sets the codes.
    const MaintCodes shipped = [] {
        const std::string folder =
            std::string(VELKOR_SERVICE_SETTINGS)
                .substr(0, std::string(VELKOR_SERVICE_SETTINGS).size() - std::string("/oem/service.ini").size());
        return LoadMaintCodes(folder);
    }();
    EXPECT_EQ(shipped.level1, "");
    EXPECT_EQ(Level2Code(shipped, 7), "");
    EXPECT_EQ(Level3Code(shipped), "");
}

// The commissioning as the README has it: the engineer sets the level-1 code in the service settings the build
// installed, then the program is built again as ./run.sh builds it at every start (the build's step that puts the
// service settings into the program folder, on this test's program folder), and the code opens level 1.
TEST_F(PasswordSim, CodeSetAtCommissioningOutlivesTheNextBuild)
{
    const std::string folder = App().ProgramFiles().AppDir();
    const std::string settings = folder + "/" + kServiceSettingsFile;
    const std::string record = folder + "/../program_files_record";
    WriteServiceSettings(nullptr);
    const auto build = [&] {
        const std::string command = std::string("'") + VELKOR_CMAKE + "' -DMANIFEST='" + VELKOR_SERVICE_MANIFEST +
                                    "' -DFOLDER='" + folder + "' -DRECORD='" + record + "' -P '" +
                                    VELKOR_PROGRAM_FILES_SCRIPT + "' >/dev/null";
        return std::system(command.c_str());
    };
    ASSERT_EQ(build(), 0);
    ASSERT_EQ(MaintLevel3Code(App().ProgramFiles()), "");
    EXPECT_EQ(Run("", [](CPasswordDlg& d) { EXPECT_FALSE(d.CheckCode("314159", 6)); }), 0u);

    // The engineer's edit: the level-1 code in place of the empty one, the file's mode kept.
    std::string text;
    {
        std::ifstream in(settings);
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const size_t at = text.find("Level1Code=\n");
    ASSERT_NE(at, std::string::npos) << text;
    text.insert(at + std::strlen("Level1Code="), "314159");
    std::ofstream(settings, std::ios::trunc) << text;
    ASSERT_EQ(build(), 0);
    EXPECT_EQ(std::filesystem::status(settings).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    // Typed and taken with OK (only once the code is known to match: a wrong one would be told in a box).
    EXPECT_EQ(Run("",
                  [](CPasswordDlg& d) {
                      d.m_nLevel = 0;
                      if (!d.CheckCode("314159", 6)) return;
                      d.SetDlgItemText(kPwCode, "314159");
                      Click(d, IDOK);
                  }),
              1u);
}

// A settings file that others than its owner may read or write is refused, with its mode on the log: no level
// opens. Its owner's read and write bits alone are taken.
TEST_F(PasswordSim, SettingsOthersMayReadOrWriteAreRefused)
{
    namespace fs = std::filesystem;
    const struct
    {
        fs::perms mode;
        const char* logged; // the mode as the log tells it; null: taken
    } cases[] = {
        {fs::perms::owner_read | fs::perms::owner_write, nullptr},
        {fs::perms::owner_read, nullptr},
        {fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read, "0644"},
        {fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_write, "0620"},
        {fs::perms::owner_read | fs::perms::others_write, "0402"},
        {fs::perms::all & ~fs::perms::owner_exec & ~fs::perms::group_exec & ~fs::perms::others_exec, "0666"},
    };
    for (const auto& c : cases) {
        WriteServiceSettings(kSettings, c.mode);
        const CLogCapture lines;
        const MaintCodes codes = LoadMaintCodes(App().ProgramFiles().AppDir());
        EXPECT_EQ(codes.level1, c.logged ? "" : "271828") << int(c.mode);
        EXPECT_EQ(MaintLevel3Code(App().ProgramFiles()), c.logged ? "" : kLevel3) << int(c.mode);
        if (c.logged) {
            EXPECT_TRUE(lines.Contains("maint", std::string("(mode ") + c.logged + ")")) << c.logged;
        }
        for (const CLogCapture::Line& l : lines.Lines())
            EXPECT_EQ(l.message.find("271828"), std::string::npos) << l.message;
    }
}

// After three wrong codes in a row no code is checked for a second, then for twice as long with each further
// wrong code, at most a minute; a right code clears the count. The dialog shows the wait as disabled buttons,
// also when it is opened again during the wait.
TEST_F(PasswordSim, RepeatedWrongCodesWaitLongerEachTime)
{
    const uint32_t waits[] = {0, 0, 0, 1000, 2000, 4000, 8000, 16000, 32000, 60000, 60000};
    for (uint32_t n = 0; n < std::size(waits); ++n)
        EXPECT_EQ(WrongCodeWaitMs(n), waits[n]) << n;
    EXPECT_EQ(WrongCodeWaitMs(UINT32_MAX), kMaxCodeWaitMs);

    const auto okEnabled = [](CDialog& d) { return d.GetDlgItem(IDOK)->IsWindowEnabled() != FALSE; };
    const UINT level = Run(kLevel3, [&](CPasswordDlg& d) {
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(okEnabled(d)) << i;
            AnswerBox(IDOK);
            d.SetDlgItemText(kPwCode, "000000");
            Click(d, IDOK);
        }
        EXPECT_EQ(boxes.size(), 3u);
        EXPECT_FALSE(okEnabled(d));
        EXPECT_FALSE(d.GetDlgItem(kPwChange)->IsWindowEnabled());
        EXPECT_GT(CodeWaitLeftMs(App().RunSettings()), 0u);
        EXPECT_LE(CodeWaitLeftMs(App().RunSettings()), 1000u);
        // The right code is not even checked during the wait.
        d.SetDlgItemText(kPwCode, "271828");
        Click(d, IDOK);
        EXPECT_TRUE(d.ContinueModal());
        EXPECT_EQ(boxes.size(), 3u);
    });
    EXPECT_EQ(level, 0u);
    EXPECT_EQ(App().RunSettings().WrongCodes(), 3u);
    // Opened again during the wait: the buttons stay disabled until the wait's timer finds it over.
    EXPECT_EQ(Run(kLevel3,
                  [&](CPasswordDlg& d) {
                      EXPECT_FALSE(okEnabled(d));
                      App().RunSettings().SetCodeRetryTick(0);
                      d.SendMessage(WM_TIMER, kPwWaitTimer, 0);
                      EXPECT_TRUE(okEnabled(d));
                      AnswerBox(IDOK);
                      d.SetDlgItemText(kPwCode, "000000");
                      Click(d, IDOK);
                      EXPECT_FALSE(okEnabled(d));
                      EXPECT_GT(CodeWaitLeftMs(App().RunSettings()), 1000u)
                          << "the fourth wrong code waits two seconds";
                      App().RunSettings().SetCodeRetryTick(0);
                      d.SendMessage(WM_TIMER, kPwWaitTimer, 0);
                      d.SetDlgItemText(kPwCode, "271828");
                      Click(d, IDOK);
                  }),
              1u);
    EXPECT_EQ(App().RunSettings().WrongCodes(), 0u);
    EXPECT_EQ(CodeWaitLeftMs(App().RunSettings()), 0u);
}

// The wait after wrong codes outlives the run: the count and the time of the last wrong code stay in the user's
// profile (never the code), and a dialog of a run started again waits out what is left.
TEST_F(PasswordSim, TheWaitAfterWrongCodesSurvivesARestart)
{
    const auto okEnabled = [](CDialog& d) { return d.GetDlgItem(IDOK)->IsWindowEnabled() != FALSE; };
    EXPECT_EQ(Run(kLevel3,
                  [&](CPasswordDlg& d) {
                      for (int i = 0; i < 3; ++i) {
                          AnswerBox(IDOK);
                          d.SetDlgItemText(kPwCode, "000000");
                          Click(d, IDOK);
                      }
                      EXPECT_FALSE(okEnabled(d));
                  }),
              0u);
    // The program starts again: nothing of the run is left in memory.
    App().RunSettings().SetWrongCodes(0);
    App().RunSettings().SetCodeRetryTick(0);
    EXPECT_EQ(Run(kLevel3,
                  [&](CPasswordDlg& d) {
                      EXPECT_FALSE(okEnabled(d)) << "the wait goes on after the restart";
                      EXPECT_EQ(App().RunSettings().WrongCodes(), 3u);
                      EXPECT_GT(CodeWaitLeftMs(App().RunSettings()), 0u);
                      EXPECT_LE(CodeWaitLeftMs(App().RunSettings()), 1000u);
                      // The wait over, a right code opens its level and clears what the profile keeps.
                      App().RunSettings().SetCodeRetryTick(0);
                      d.SendMessage(WM_TIMER, kPwWaitTimer, 0);
                      d.SetDlgItemText(kPwCode, "271828");
                      Click(d, IDOK);
                  }),
              1u);
    EXPECT_EQ(App().GetProfileInt("SEC", "WrongCodes", -1), 0u);
    App().RunSettings().SetWrongCodes(0);
    EXPECT_EQ(Run(kLevel3, [&](CPasswordDlg& d) { EXPECT_TRUE(okEnabled(d)); }), 0u);

    // What is left of a stored wait: the count's wait from the last wrong code, never more.
    const struct
    {
        uint32_t count;
        int64_t last, now;
        uint32_t left;
    } cases[] = {{2, 1000, 1000, 0},    {3, 1000, 1400, 600},    {3, 1000, 2000, 0},         {4, 1000, 1000, 2000},
                 {3, 5000, 1000, 1000}, {50, 0, 30'000, 30'000}, {UINT32_MAX, 0, 0, 60'000}, {3, 0, INT64_MAX, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(StoredCodeWaitLeftMs(c.count, c.last, c.now), c.left) << c.count << " " << c.last << " " << c.now;
}

} // namespace
