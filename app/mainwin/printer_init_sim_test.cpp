// The printer's and the carriage lifter's initialisation of the application object on the simulated printer,
// with the real wait dialog and message box: each code from a case that fails only there.
#include "app/bundles/owner_bundles.h"
#include "app/controls/main_win_dialogs.h"
#include "app/controls/msg_box_dlg.h"
#include "app/controls/wait_dlg.h"
#include "app/core/testing/app_fixture.h"
#include "app/mainwin/testing/op_dialogs_pack.h"
#include "board/quandle/testing/waveform_test_util.h"
#include "common/record_flags.h"
#include "jobdriver/testing/kestrin_sim_fixture.h"
#include "platform/kernel/file_io.h"
#include "platform/ui/resource.h"
#include "platform/ui/testing/uitest.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

namespace fs = std::filesystem;

constexpr UINT kLifterQuestion = 51814;

std::vector<uint8_t> Bytes(const void* p, size_t n)
{
    auto b = static_cast<const uint8_t*>(p);
    return std::vector<uint8_t>(b, b + n);
}

class PrinterInitSim : public KestrinSim
{
  public:
    PrinterInitSim() { machineConfig = World(); }
    // The world in which homing runs: the carriage mid-travel, the feeds' zero signals behind them.
    static SimMachineConfig World()
    {
        SimMachineConfig c;
        c.xStart = 79990000;
        c.yZero = {-5000, -4900};
        c.yZero2 = {-5000, -4900};
        return c;
    }
    void SetUp() override
    {
        KestrinSim::SetUp();
        AfxUiInit();
        CResourceChain::Get().AddModule(
            "PrinterInitTest",
            OpDialogsPack({{51748, "喷头架高度归零中，请稍候……"}, {kLifterQuestion, "初始化喷头架升降？"}}), 0);
        (void)ui_test::TakeMessageBoxes();
        app = std::make_unique<AppFixtureBase>(&context);
        CVelkorApp& a = *app->app;
        a.SetRegistryKey(CVelkorApp::kRegistryKey);
        // The head waveform file as the tool writes it for the folder's key, with the cipher library beside it.
        a.ProgramFiles().SetAppDir(wave.str());
        a.ProgramFiles().SetHeadWaveformFile(JoinPath(wave.str(), "ricoh_phcfg.rhdat"));
        const auto table = wavetest::SampleTable();
        const std::string in = wave.Write("table", Bytes(table.get(), sizeof *table));
        const std::string command = std::string(WAVEFILE_EXE) + " --folder " + wave.str() + " " + in + " " +
                                    a.ProgramFiles().HeadWaveformFile();
        ASSERT_EQ(std::system((command + " >/dev/null").c_str()), 0);
        dialogs = std::make_unique<CMainWinDialogs>(MediaDlgOwnersOf(a), nullptr);
        a.Links().SetAppDialogs(dialogs.get());
        a.Links().SetMainDlgLink(&link);
    }
    void TearDown() override
    {
        ui_test::ProcessEvents();
        app->app->Links().SetAppDialogs(nullptr);
        app->app->Links().SetMainDlgLink(nullptr);
        dialogs.reset();
        app.reset();
        CResourceChain::Get().RemoveModule("PrinterInitTest");
        KestrinSim::TearDown();
    }
    CVelkorApp& App() { return *app->app; }

    // Opens the board through the application's driver with the two-group layout, on a machine of type, with
    // or without a carriage-height axis.
    void Open(uint32_t type, bool heightAxis)
    {
        CVelkorApp& a = App();
        ASSERT_GT(a.Machine().Driver().ConnectDevice(nullptr, 0, folder.c_str()), 0);
        tag_PRINT_PARAM& p = *a.Machine().Driver().GetCurrentParameter();
        UseTwoGroupLayout(p);
        p.nMachineType = type;
        p.dwMotionFlags |= motion_flag::kYReverse;
        p.fYFeedScale = 1;
        p.fPassStepFactor = 1;
        // The carriage height: 100 counts a millimetre, jogs of 50 mm at 20 mm/s.
        p.fHeightCountsPerMm = 100;
        p.fHeightJogMm = 50;
        p.fHeightSpeed = 20;
        ASSERT_EQ(a.Machine().Driver().SetPrintParameter(&p, 0), 1);
        a.Settings().MutableParam() = p;
        a.MachineConfig().SetMachineType(type);
        a.MachineConfig().SetConfigOptions(heightAxis ? config_opt::kHeightDetector : 0);
    }

    // Answers the next dialog: a question with answer (noted), the wait dialog left to run on its own (noted).
    void AnswerNext()
    {
        ui_test::AnswerNextDialog([this](CDialog& d) {
            if (auto* box = dynamic_cast<CMsgBoxDlg*>(&d)) {
                shown.push_back(std::string("question ") + box->GetText().GetString());
                d.EndDialog(answer);
            } else {
                shown.push_back("wait");
            }
        });
    }

    wavetest::ProgramFolder wave;
    std::vector<std::string> shown;
    int answer = IDNO;
    std::unique_ptr<AppFixtureBase> app;
    std::unique_ptr<CMainWinDialogs> dialogs;
    CRecordingMainLink link;
};

TEST_F(PrinterInitSim, CodesOfEachStepThatFails)
{
    struct Case
    {
        const char* name;
        std::function<void(PrinterInitSim&)> before; // after the board is open
        int code;
        uint32_t retry;
        uint32_t inited;
        void (*world)(SimMachineConfig&) = nullptr; // the simulated machine, before it is made
    } cases[] = {
        {"every step done", nullptr, init_code::kDone, 1, 1},
        {"the board gone", [](PrinterInitSim& t) { t.board->Unplug(); }, init_code::OfDriver(-1), 1, 0},
        {"the waveform file missing", [](PrinterInitSim& t) { fs::remove(t.App().ProgramFiles().HeadWaveformFile()); },
         init_code::kWaveform, 1, 0},
        {"the waveform file damaged",
         [](PrinterInitSim& t) {
             std::vector<uint8_t> b;
             ASSERT_EQ(ReadWholeFile(t.App().ProgramFiles().HeadWaveformFile(), 1 << 20, b), ReadResult::Ok);
             b[40] ^= 1;
             ASSERT_TRUE(WriteFileAtomic(t.App().ProgramFiles().HeadWaveformFile(), b.data(), b.size()));
         },
         init_code::kWaveform, 1, 0},
        {"the grey mode refused: a board never applies its voltages",
         [](PrinterInitSim& t) {
             std::shared_ptr<SimDriverMcuModel> mcu = t.DriverMcu(1);
             t.board->WithSubBoard(0, [&](CSimSubBoard&) { mcu->applyAfterPolls = -1; });
         },
         init_code::kGrayMode, 1, 0},
        {"the lifter's move stopped by the operator",
         [](PrinterInitSim& t) {
             t.App().MachineConfig().SetConfigOptions(config_opt::kHeightDetector);
             // A count a second: the move is still running when the operator closes the wait dialog.
             t.App().Machine().Driver().GetCurrentParameter()->fHeightSpeed = 0.01f;
             ui_test::AnswerNextDialog([](CDialog& d) {
                 auto& wait = static_cast<CWaitDlg&>(d);
                 while (!wait.IsRunning())
                     ui_test::ProcessEvents();
                 d.SendMessage(WM_CLOSE);
             });
         },
         init_code::kLifter, 1, 0},
        {"homing refused: the carriage's encoder never counts", nullptr, init_code::OfHoming(-2), 1, 0,
         [](SimMachineConfig& m) { m.xCountsPerPulse = 0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        machineConfig = World();
        if (c.world) c.world(machineConfig);
        SetUp();
        Open(0, false);
        if (c.before) c.before(*this);
        if (HasFatalFailure()) return;
        EXPECT_EQ(App().PrinterStart().Initialize(1), c.code);
        EXPECT_EQ(App().StartState().InitRetryAllowed(), c.retry);
        EXPECT_EQ(App().StartState().PrinterInited(), c.inited);
    }
}

// Mode 0 asks for the capping (with nothing to do on this machine, whose heads are not capped by the carriage
// height) and neither initialises the lifter nor homes.
TEST_F(PrinterInitSim, ModeZeroCapsInsteadOfHoming)
{
    Open(0, true);
    const size_t runs = machine->Runs().size();
    EXPECT_EQ(App().PrinterStart().Initialize(0), init_code::kDone);
    EXPECT_EQ(App().StartState().PrinterInited(), 1u);
    // Neither the lifter nor homing: the axes stand as they were.
    EXPECT_EQ(App().StartState().LifterDone(), 0u);
    EXPECT_EQ(machine->Runs().size(), runs);
    EXPECT_TRUE(shown.empty());
}

TEST_F(PrinterInitSim, TheLifterIsAskedForOnlyWhenNothingCallsForIt)
{
    struct Case
    {
        const char* name;
        uint32_t appType;
        uint32_t capOption;
        int asked; // the profile's PRINTER\InitLifter, -1: none written
        int answer;
        std::vector<std::string> shown;
        uint32_t done;
    } cases[] = {
        {"the profile asks (its default)", 0, 0, -1, IDNO, {"wait"}, 1},
        {"nothing calls, answered No", 0, 0, 0, IDNO, {"question 初始化喷头架升降？"}, 0},
        {"nothing calls, answered Yes", 0, 0, 0, IDYES, {"question 初始化喷头架升降？", "wait"}, 1},
        {"the pump-driven application type", 1, 0, 0, IDNO, {"wait"}, 1},
        {"capping by the carriage height", 0, config_opt::kCapByHeight, 0, IDNO, {"wait"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        Open(0, true);
        ASSERT_EQ(App().Machine().Driver().IsFirstPowerOn(), 0) << "the simulated board is no first power-on";
        App().Settings().MutableParam().nAppType = c.appType;
        App().Settings().MutableParam().dwConfigOptions = c.capOption;
        if (c.asked >= 0) {
            ASSERT_TRUE(App().WriteProfileInt("PRINTER", "InitLifter", c.asked));
        }
        answer = c.answer;
        shown.clear();
        for (size_t i = 0; i < c.shown.size(); ++i)
            AnswerNext();
        EXPECT_TRUE(App().PrinterStart().InitLifter());
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(App().StartState().LifterDone(), c.done);
        EXPECT_EQ(App().GetProfileInt("PRINTER", "InitLifter", 7), c.done ? 0u : (c.asked >= 0 ? UINT(c.asked) : 7u));
    }
}

// The roll mode the operator left in the profile comes back at the end of the initialisation on a table machine
// whose configuration offers it, and the main window's roll button is refreshed; a roll machine, or a table
// machine without the offer, keeps the flat mode.
TEST_F(PrinterInitSim, RollModeRestoredOnATableMachine)
{
    struct Case
    {
        const char* name;
        uint32_t type;
        uint32_t offered;
        int rollMode;
        bool refreshed;
    } cases[] = {
        {"a table machine", 1, 1, 1, true},
        {"a table machine without the offer", 1, 0, 0, false},
        {"a roll machine", 2, 1, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        Open(c.type, false);
        App().StartState().SetRollModeSupported(c.offered);
        ASSERT_TRUE(App().WriteProfileInt("Option", "RollMode", 1));
        link.calls.clear();
        EXPECT_EQ(App().PrinterStart().Initialize(1), init_code::kDone);
        EXPECT_EQ(App().Machine().Driver().Motion().GetRollMode(), c.rollMode);
        const bool refreshed =
            std::find(link.calls.begin(), link.calls.end(), "UpdateRollModeButton") != link.calls.end();
        EXPECT_EQ(refreshed, c.refreshed);
    }
}

// The heads go back to the print height only when the carriage stands at home, and only on a machine with a
// carriage-height axis.
TEST_F(PrinterInitSim, CarriageHeightResetOnlyAtHome)
{
    struct Case
    {
        const char* name;
        double xStart;
        bool heightAxis;
        std::vector<std::string> shown;
    } cases[] = {
        {"at home", 80000000, true, {"wait"}},
        {"away from home", 79990000, true, {}},
        {"no carriage-height axis", 80000000, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        machineConfig = World();
        machineConfig.xStart = c.xStart;
        SetUp();
        Open(0, c.heightAxis);
        shown.clear();
        for (size_t i = 0; i < c.shown.size(); ++i)
            AnswerNext();
        EXPECT_TRUE(App().Media().ResetCarriageHeight());
        EXPECT_EQ(shown, c.shown);
        (void)ui_test::TakeMessageBoxes();
    }
}

} // namespace
