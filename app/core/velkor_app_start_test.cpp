// The application object's start and end with a recording main dialog: what exists and what the profile holds when
// the dialog is made and when it runs, the run flag and browse folder over the runs, what the shut-down saves and
// releases, a start that goes on without its optional files, the second instance, and network print.
#include "app/core/bus_service_file.h"
#include "app/core/velkor_app.h"
#include "app/formats/language_pack.h"
#include "platform/kernel/instance.h"
#include "platform/kernel/log.h"
#include "platform/kernel/profile.h"
#include "platform/kernel/testing/test_util.h"
#include "platform/ui/resource.h"
#include "platform/ui/testing/uitest.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

namespace fs = std::filesystem;

namespace {

// What the application object holds at one moment of its start or end.
struct Look
{
    std::string runFlag; // "" when absent
    std::string browseDir;
    bool languagePack = false;
    bool sources = false;
    bool lockHeld = false;
    bool netPrintOpen = false;
    bool usageFile = false;
    std::string waveformPath;
    uint32_t nextTaskId = 0;
};

class CRecordingApp : public CVelkorApp
{
  public:
    std::vector<std::string> steps;
    Look atCreate, atRun;
    std::function<void(CRecordingApp&)> whileRunning;
    std::string programPath;

    Look Now()
    {
        Look l;
        const std::string ini = std::string(std::getenv("XDG_CONFIG_HOME")) + "/JQX/Velkor.ini";
        CIniReader profile(ini);
        l.runFlag = profile.GetString("PRINTER", "RunFlag");
        l.browseDir = profile.GetString("PRINTER", "BrowseDir", "(absent)");
        l.languagePack = CResourceChain::Get().Module(kLanguagePackModule) != nullptr;
        l.sources = MachineConfig().TaskSource() && MachineConfig().PreviewSource();
        CInstanceLock other;
        l.lockHeld = !other.TryAcquire(program_start::kInstanceLockName);
        l.netPrintOpen = NetPrint().IsOpen();
        l.usageFile = fs::exists(ProgramFiles().UsageFile());
        l.waveformPath = ProgramFiles().HeadWaveformFile();
        l.nextTaskId = TaskIds().Get();
        return l;
    }

  protected:
    BOOL CreateMainDialog() override
    {
        steps.push_back("make the main dialog");
        atCreate = Now();
        return TRUE;
    }
    INT_PTR RunMainDialog() override
    {
        steps.push_back("run the main dialog");
        atRun = Now();
        if (whileRunning) whileRunning(*this);
        return IDOK;
    }
    void DestroyMainDialog() override { steps.push_back("destroy the main dialog"); }
    std::string ProgramPath() const override { return programPath; }
};

class AppStart : public ::testing::Test
{
  public:
    AppStart()
        : home("VELKOR_HOME", (scratch / "bin").c_str()), config("XDG_CONFIG_HOME", (scratch / "config").c_str()),
          data("XDG_DATA_HOME", (scratch / "data").c_str()), runtime("XDG_RUNTIME_DIR", (scratch / "run").c_str())
    {
        AfxUiInit();
        fs::create_directories(scratch / "run");
        ::chmod((scratch / "run").c_str(), 0700);
        // The program folder's data as the build writes it.
        fs::create_directories(scratch / "bin/oem");
        for (const char* name : {"Talqua.pack", "globalink.tbl", "PCS.pcm", "sysparam.cfg", "INFODES.edl"})
            fs::copy_file(fs::path(buildFolder) / name, fs::path(scratch / "bin") / name);
        std::ofstream(scratch / "bin/oem/printer.ini") << "[JQX]\nMsgTitle=Test title\n";
    }
    std::string Profile() const { return scratch / "config/JQX/Velkor.ini"; }
    void Write(const std::string& section, const std::string& key, const std::string& value)
    {
        CProfile p("Velkor", Profile());
        ASSERT_TRUE(p.WriteString(section, key, value));
    }

    // The program folder the build writes (the tests' VELKOR_HOME), taken before the test's own replaces it.
    std::string buildFolder = std::getenv("VELKOR_HOME") ? std::getenv("VELKOR_HOME") : "";
    kernel_test::ScratchDir scratch;
    kernel_test::EnvScope home, config, data, runtime;
};

// The steps' effects in their order: before the dialog is made everything the start loads is there and the run
// flag is 1; after the dialog, the usage file and the parameter file are saved and everything is released.
TEST_F(AppStart, TheStartLoadsInOrderAndTheEndSavesAndReleases)
{
    ASSERT_FALSE(buildFolder.empty());
    Write("PRINTER", "LastTaskID", "41");
    Write("PRINTER", "BrowseDir", "/media");
    Write("PRINTER", "RunFlag", "0");
    CRecordingApp app;
    app.programPath = "/opt/velkor/Velkor";
    // While it runs, the dialog's start-up loads the parameter file (so that the end may save it).
    app.whileRunning = [](CRecordingApp& a) { (void)a.Settings().Load(&a.Settings().MutableParam()); };
    ASSERT_TRUE(app.InitInstance());
    EXPECT_EQ(app.steps,
              (std::vector<std::string>{"make the main dialog", "run the main dialog", "destroy the main dialog"}));

    const Look& made = app.atCreate;
    EXPECT_EQ(made.runFlag, "1") << "written before the dialog runs, so that a crash leaves it";
    EXPECT_EQ(made.browseDir, "/media") << "kept after a run that ended in order";
    EXPECT_TRUE(made.languagePack);
    EXPECT_TRUE(made.sources);
    EXPECT_TRUE(made.lockHeld);
    EXPECT_FALSE(made.netPrintOpen) << "network print opens after the dialog is made";
    EXPECT_EQ(made.waveformPath, scratch / "bin/ricoh_phcfg.rhdat");
    EXPECT_EQ(made.nextTaskId, 41u);
    EXPECT_EQ(app.RunSettings().MsgTitle(), "Test title");
    EXPECT_TRUE(app.StartState().InteractiveStart());
    // A normal start writes the bus's service file for the program's path.
    std::ifstream service(AutomationServiceFilePath());
    const std::string text((std::istreambuf_iterator<char>(service)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, AutomationServiceFileText("/opt/velkor/Velkor"));

    const Look ended = app.Now();
    EXPECT_TRUE(ended.usageFile);
    EXPECT_TRUE(fs::exists(scratch / "bin/sysparam.cfg.dat")) << "the parameter file and its mirror saved";
    EXPECT_FALSE(ended.languagePack);
    EXPECT_FALSE(ended.sources);
    EXPECT_FALSE(ended.lockHeld);
    EXPECT_EQ(ended.runFlag, "1") << "only the dialog's orderly exit writes 0";
    // Without a printer brought up the roll mode is not written.
    EXPECT_EQ(CIniReader(Profile()).GetString("Option", "RollMode", "(absent)"), "(absent)");
}

// The run flag over the runs: absent (a first run) and 1 (a run that did not end in order) clear the browse folder,
// 0 keeps it; each start writes 1.
TEST_F(AppStart, TheRunFlagOfTheLastRunDecidesTheBrowseFolder)
{
    struct Case
    {
        const char* runFlag; // null: absent
        const char* browseDir;
    };
    for (const Case& c : {Case{nullptr, ""}, Case{"1", ""}, Case{"0", "/media"}}) {
        fs::remove(Profile());
        Write("PRINTER", "BrowseDir", "/media");
        if (c.runFlag) Write("PRINTER", "RunFlag", c.runFlag);
        CRecordingApp app;
        ASSERT_TRUE(app.InitInstance());
        EXPECT_EQ(app.atCreate.runFlag, "1") << (c.runFlag ? c.runFlag : "absent");
        EXPECT_EQ(app.atCreate.browseDir, c.browseDir) << (c.runFlag ? c.runFlag : "absent");
    }
}

// The OEM settings and the configuration set are each optional: the start goes on without.
TEST_F(AppStart, AStartWithoutAnOptionalFileGoesOn)
{
    for (const char* missing : {"oem/printer.ini", "PCS.pcm"}) {
        const fs::path file = fs::path(scratch / "bin") / missing;
        const fs::path kept = fs::path(scratch / "kept");
        fs::rename(file, kept);
        CRecordingApp app;
        EXPECT_TRUE(app.InitInstance()) << missing;
        EXPECT_EQ(app.steps.size(), 3u) << missing;
        EXPECT_EQ(app.atCreate.runFlag, "1") << missing;
        fs::rename(kept, file);
    }
}

// Without its language pack the program has no window to show: the start is refused, saying which file was looked
// for where, before the instance lock, the profile or any data file is touched.
TEST_F(AppStart, AStartWithoutTheLanguagePackIsRefusedWithWhere)
{
    const fs::path pack = fs::path(scratch / "bin") / kLanguagePackFile;
    fs::remove(pack);
    (void)ui_test::TakeMessageBoxes();
    CRecordingApp app;
    EXPECT_FALSE(app.InitInstance());
    EXPECT_TRUE(app.steps.empty());
    const std::vector<ui_test::MessageBoxRecord> boxes = ui_test::TakeMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find(pack.string()), std::string::npos) << boxes[0].text;
    EXPECT_NE(boxes[0].text.find("missing"), std::string::npos) << boxes[0].text;
    EXPECT_EQ(CIniReader(Profile()).GetString("PRINTER", "RunFlag", "(absent)"), "(absent)");
    CInstanceLock other;
    EXPECT_TRUE(other.TryAcquire(program_start::kInstanceLockName)) << "the lock not taken";
}

// Another instance holds the lock: the start shows its message, runs no dialog and ends with its own status.
TEST_F(AppStart, ASecondInstanceDoesNotStart)
{
    CInstanceLock first;
    ASSERT_TRUE(first.TryAcquire(program_start::kInstanceLockName));
    (void)ui_test::TakeMessageBoxes();
    const std::shared_ptr<CResourcePack> pack = ReadLanguagePack(buildFolder + "/" + kLanguagePackFile);
    ASSERT_TRUE(pack);
    const std::string* said = pack->FindString(program_start::kAnotherInstanceText);
    ASSERT_TRUE(said);
    CRecordingApp app;
    EXPECT_FALSE(app.InitInstance());
    EXPECT_TRUE(app.steps.empty());
    EXPECT_EQ(app.ExitInstance(), program_start::kExitAnotherInstance);
    const std::vector<ui_test::MessageBoxRecord> boxes = ui_test::TakeMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, *said) << "the pack's text";
    EXPECT_FALSE(CResourceChain::Get().Module(kLanguagePackModule)) << "the pack released";
    EXPECT_EQ(CIniReader(Profile()).GetString("PRINTER", "RunFlag", "(absent)"), "(absent)");
}

// A start by the bus writes no service file.
TEST_F(AppStart, AStartByTheBusWritesNoServiceFile)
{
    CRecordingApp app;
    app.programPath = "/opt/velkor/Velkor";
    app.SetStartedByAutomation(true);
    ASSERT_TRUE(app.InitInstance());
    EXPECT_FALSE(app.StartState().InteractiveStart());
    EXPECT_FALSE(fs::exists(AutomationServiceFilePath()));
}

// Network print: the stand-in library opened after the dialog is made and closed at the end, with the flag word's
// address; without it a planted server program is started once, and without either nothing happens.
TEST_F(AppStart, NetworkPrintOpensTheLibraryOrStartsTheServerProgram)
{
    const fs::path bin = fs::path(scratch / "bin");
    const fs::path mark = fs::path(scratch / "server-started");
    {
        fs::copy_file(PELMAR_LIBRARY, bin / "libPelmar.so");
        CLogCapture log;
        CRecordingApp app;
        ASSERT_TRUE(app.InitInstance());
        EXPECT_TRUE(app.atRun.netPrintOpen);
        EXPECT_FALSE(app.NetPrint().IsOpen()) << "closed at the end";
        EXPECT_TRUE(log.Contains("netprint", "opened for port 9100 (flag 0)"));
        EXPECT_TRUE(log.Contains("netprint", "closed"));
        fs::remove(bin / "libPelmar.so");
    }
    {
        std::ofstream(bin / "Vostra") << "#!/bin/sh\necho started >> " << mark.string() << "\n";
        ::chmod((bin / "Vostra").c_str(), 0755);
        CRecordingApp app;
        ASSERT_TRUE(app.InitInstance());
        EXPECT_FALSE(app.atRun.netPrintOpen);
        ASSERT_TRUE(kernel_test::SpinUntil([&] { return fs::exists(mark); }));
        fs::remove(bin / "Vostra");
    }
    {
        CLogCapture log;
        CRecordingApp app;
        ASSERT_TRUE(app.InitInstance());
        EXPECT_FALSE(log.Contains("app", "server program was started"));
    }
    std::ifstream in(mark);
    const std::string said((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(said, "started\n") << "started once";
}

} // namespace
