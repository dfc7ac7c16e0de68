// The application object's start and end on the simulated printer of a copy of the program folder the build
// writes, with a recording main dialog that does what the main window's start-up does (the board connected, the
// configuration files loaded, the printer initialised): what exists and what the profile holds after each step of
// the start and of the shut-down, in their order.
#include "app/core/bus_service_file.h"
#include "app/core/velkor_app.h"
#include "app/formats/language_pack.h"
#include "jobdriver/kestrin_host.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/instance.h"
#include "platform/kernel/profile.h"
#include "platform/kernel/system.h"
#include "platform/kernel/testing/test_util.h"
#include "platform/ui/resource.h"
#include "platform/ui/testing/uitest.h"
#include "platform/ui/testing/xvfb_fixture.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// What the start and the end change, as seen after one step.
struct Seen
{
    std::string step;
    std::string runFlag;   // "(absent)" when not in the profile
    std::string browseDir; // "(absent)" when not in the profile
    std::string rollMode;  // "(absent)" when not in the profile
    bool serviceFile = false;
    bool programFolder = false;
    bool languagePack = false;
    bool lockHeld = false;
    bool sources = false;
    bool oemSettings = false;
    bool configSet = false;
    bool messageTarget = false;
    bool profileValues = false;
    bool usageInDriver = false;
    bool netPrintOpen = false;
    bool printerUp = false;
    uint32_t usageFileArea = 0; // the printed area the usage file holds
    std::string paramFile;      // the parameter file's bytes
};

constexpr uint32_t kPlantedArea = 1234;
constexpr uint32_t kAreaDuringRun = 100;
constexpr uint32_t kPlantedTaskId = 41;
constexpr const char* kTitle = "Test title";

class CStepRecordingApp : public CVelkorApp
{
  public:
    explicit CStepRecordingApp(std::string home) : m_home(std::move(home)) {}

    std::vector<Seen> seen;
    int connected = 0;
    UINT missing = ~0u;
    int initCode = -1;

  protected:
    void StepDone(const char* step) override
    {
        CVelkorApp::StepDone(step);
        seen.push_back(Now(step));
    }
    BOOL CreateMainDialog() override { return TRUE; }
    // The main window's start-up, on the test's thread: the board, the configuration files, the printer; then a
    // job's worth of printed area in the driver's usage block.
    INT_PTR RunMainDialog() override
    {
        connected = Machine().Driver().ConnectDevice(nullptr, 0, (ProgramFiles().AppDir() + "/").c_str());
        missing = ConfigLoad().LoadConfigFiles();
        Settings().Apply(TRUE, TRUE);
        initCode = PrinterStart().Initialize(1);
        if (tag_Printer_Info* info = Machine().Driver().GetCurPrinterInfo()) info->Usage.dwArea0 += kAreaDuringRun;
        // A setting the operator changed during the run, which the end saves.
        Settings().MutableParam().fStartX += 1.0f;
        return IDOK;
    }
    std::string ProgramPath() const override { return "/opt/velkor/Velkor"; }

  private:
    Seen Now(const char* step)
    {
        Seen s;
        s.step = step;
        const std::string ini = std::string(std::getenv("XDG_CONFIG_HOME")) + "/JQX/Velkor.ini";
        CIniReader profile(ini);
        s.runFlag = profile.GetString("PRINTER", "RunFlag", "(absent)");
        s.browseDir = profile.GetString("PRINTER", "BrowseDir", "(absent)");
        s.rollMode = profile.GetString("Option", "RollMode", "(absent)");
        s.serviceFile = fs::exists(AutomationServiceFilePath());
        s.programFolder = ProgramFiles().AppDir() == m_home;
        s.languagePack = CResourceChain::Get().Module(kLanguagePackModule) != nullptr;
        CInstanceLock other;
        s.lockHeld = !other.TryAcquire(program_start::kInstanceLockName);
        s.sources = MachineConfig().TaskSource() && MachineConfig().PreviewSource();
        s.oemSettings = Oem().GetString(kOemMsgTitle) == kTitle;
        s.configSet = ConfigSet().GetHeader() != nullptr;
        s.messageTarget = Machine().Driver().Context().HandedHost() != nullptr;
        s.profileValues = TaskIds().Get() == kPlantedTaskId && RunSettings().MsgTitle() == kTitle;
        const tag_Printer_Info* info = Machine().Driver().GetCurPrinterInfo();
        s.usageInDriver = info && info->Usage.dwArea0 >= kPlantedArea;
        s.netPrintOpen = NetPrint().IsOpen();
        s.printerUp = StartState().PrinterInited() && Machine().Driver().DeviceIsConnected();
        auto usage = std::make_unique<tag_USAGE_BLOCK>();
        if (!ProgramFiles().UsageFile().empty() && Usage().Load(usage.get())) s.usageFileArea = usage->dwArea0;
        std::ifstream param(JoinPath(m_home, "sysparam.cfg"), std::ios::binary);
        std::ostringstream bytes;
        bytes << param.rdbuf();
        s.paramFile = bytes.str();
        return s;
    }

    std::string m_home;
};

class AppStartSim : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        const char* programFolder = std::getenv("VELKOR_HOME");
        ASSERT_TRUE(programFolder);
        std::string why;
        home = fixture.CopyProgramFolder(programFolder, why);
        ASSERT_FALSE(home.empty()) << why;
        // The simulated printer of the folder's scenario, without the sheet written at exit.
        std::ifstream in(JoinPath(home, "simprinter.cfg"));
        std::ostringstream kept;
        for (std::string line; std::getline(in, line);)
            if (line.rfind("sheet_at_exit", 0) != 0) kept << line << "\n";
        in.close();
        std::ofstream(JoinPath(home, "simprinter.cfg")) << kept.str();
        fs::create_directories(JoinPath(home, "oem"));
        std::ofstream(JoinPath(home, "oem/printer.ini")) << "[JQX]\nMsgTitle=" << kTitle << "\n";
        const std::string folder = fixture.Folder();
        fs::create_directories(folder + "/run");
        ::chmod((folder + "/run").c_str(), 0700);
        for (auto& [name, value] :
             std::vector<std::pair<const char*, std::string>>{{"VELKOR_HOME", home},
                                                              {"XDG_CONFIG_HOME", folder + "/config"},
                                                              {"XDG_DATA_HOME", folder + "/data"},
                                                              {"XDG_RUNTIME_DIR", folder + "/run"},
                                                              {"VELKOR_BOARD", "sim"},
                                                              {"VELKOR_SIM_CONFIG", JoinPath(home, "simprinter.cfg")}})
            env.push_back(std::make_unique<kernel_test::EnvScope>(name, value.c_str()));
        AfxUiInit();
    }

    xvfb_test::CXvfbFixture fixture{"appcore_start_sim"};
    std::string home;
    std::vector<std::unique_ptr<kernel_test::EnvScope>> env;
    // The machine's waits (homing above all) pass this many times as fast.
    CScaledClock clock{20};
    CClockScope clockScope{clock};
};

// Each row: what holds from a step on, and the step from which it no longer holds (null: to the end).
struct Span
{
    const char* what;
    std::function<bool(const Seen&)> holds;
    const char* from;
    const char* until;
};

TEST_F(AppStartSim, EachStepsEffectInItsOrderOnTheSimulatedPrinter)
{
    // A first run (no run flag), with the usage so far and the next task id kept from earlier.
    {
        CProfile profile("Velkor", fixture.Folder() + "/config/JQX/Velkor.ini");
        ASSERT_TRUE(profile.WriteString("PRINTER", "BrowseDir", "/media"));
        ASSERT_TRUE(profile.WriteString("PRINTER", "LastTaskID", std::to_string(kPlantedTaskId)));
    }
    {
        CVelkorApp planter;
        planter.SetRegistryKey(CVelkorApp::kRegistryKey);
        planter.Usage().Choose();
        auto usage = std::make_unique<tag_USAGE_BLOCK>();
        usage->dwArea0 = kPlantedArea;
        ASSERT_TRUE(planter.Usage().Save(usage.get()));
    }

    CStepRecordingApp app(home);
    ASSERT_TRUE(app.InitInstance());
    EXPECT_GT(app.connected, 0);
    EXPECT_EQ(app.missing, 0u);
    EXPECT_EQ(app.initCode, 0);

    const std::vector<std::string> order = {
        "the profile key",
        "the automation registration",
        "the program folder",
        "the language pack",
        "the single-instance lock",
        "the image data sources",
        "the head files, the ink-id table and the OEM settings",
        "the configuration set",
        "the driver's message target",
        "the profile's values",
        "the usage file read",
        "the run flag",
        "the main dialog made",
        "network print",
        "the main dialog ended",
        "network print closed",
        "the driver's message target removed",
        "the usage file saved",
        "the roll mode",
        "the parameter file saved",
        "the language pack released",
        "the image data sources deleted",
        "the single-instance lock released",
        "the main dialog destroyed",
    };
    std::vector<std::string> steps;
    for (const Seen& s : app.seen)
        steps.push_back(s.step);
    ASSERT_EQ(steps, order);

    // The parameter file as the end leaves it: the start-up's own save and the run's change differ from it.
    const std::string paramAtEnd = app.seen.back().paramFile;
    const Span spans[] = {
        {"the bus's service file", [](const Seen& s) { return s.serviceFile; }, "the automation registration", nullptr},
        {"the program folder", [](const Seen& s) { return s.programFolder; }, "the program folder", nullptr},
        {"the language pack", [](const Seen& s) { return s.languagePack; }, "the language pack",
         "the language pack released"},
        {"the instance lock", [](const Seen& s) { return s.lockHeld; }, "the single-instance lock",
         "the single-instance lock released"},
        {"the image data sources", [](const Seen& s) { return s.sources; }, "the image data sources",
         "the image data sources deleted"},
        {"the OEM settings", [](const Seen& s) { return s.oemSettings; },
         "the head files, the ink-id table and the OEM settings", nullptr},
        {"the configuration set", [](const Seen& s) { return s.configSet; }, "the configuration set", nullptr},
        {"the driver's message target", [](const Seen& s) { return s.messageTarget; }, "the driver's message target",
         "the driver's message target removed"},
        {"the task id and title", [](const Seen& s) { return s.profileValues; }, "the profile's values", nullptr},
        {"the usage in the driver", [](const Seen& s) { return s.usageInDriver; }, "the usage file read", nullptr},
        {"the browse folder cleared", [](const Seen& s) { return s.browseDir.empty(); }, "the run flag", nullptr},
        {"the run flag 1", [](const Seen& s) { return s.runFlag == "1"; }, "the run flag", nullptr},
        {"network print open", [](const Seen& s) { return s.netPrintOpen; }, "network print", "network print closed"},
        {"the printer up", [](const Seen& s) { return s.printerUp; }, "the main dialog ended", nullptr},
        {"the usage saved with the run's area",
         [](const Seen& s) { return s.usageFileArea == kPlantedArea + kAreaDuringRun; }, "the usage file saved",
         nullptr},
        {"the roll mode in the profile", [](const Seen& s) { return s.rollMode != "(absent)"; }, "the roll mode",
         nullptr},
        {"the parameter file saved", [&](const Seen& s) { return s.paramFile == paramAtEnd; },
         "the parameter file saved", nullptr},
    };
    for (const Span& span : spans) {
        bool holds = false;
        for (const Seen& s : app.seen) {
            if (s.step == span.from) holds = true;
            if (span.until && s.step == span.until) holds = false;
            EXPECT_EQ(span.holds(s), holds) << span.what << " after \"" << s.step << "\"";
        }
    }
    // What the profile held before the start: the run flag 1 until the start wrote it again, the browse folder.
    EXPECT_EQ(app.seen.front().runFlag, "(absent)");
    EXPECT_EQ(app.seen.front().browseDir, "/media");
    EXPECT_EQ(app.seen.front().rollMode, "(absent)");
    EXPECT_EQ(app.seen.back().rollMode, app.Machine().Driver().Motion().GetRollMode() != 0 ? "1" : "0");
    EXPECT_EQ(app.seen.back().runFlag, "1") << "only the main window's orderly exit writes 0";
}

} // namespace
