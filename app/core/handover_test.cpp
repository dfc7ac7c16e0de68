// The job a RIP hands over: its record read from the handover section, the refusal of a record no task can hold,
// the pass count of its task; and the bus's service file that starts the program for a caller.
#include "app/core/bus_service_file.h"
#include "app/core/print_queue.h"
#include "app/core/print_road.h"
#include "app/core/testing/app_fixture.h"
#include "common/record_flags.h"
#include "platform/kernel/shmem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class Handover : public AppFixtureBase, public ::testing::Test
{
  public:
    Handover()
    {
        // Each run its own section: tests of other programs may hand jobs over at the same time.
        app->SpecialTasks().SetHandoverSection("#handover-test-" + std::to_string(getpid()) + "#");
    }
    ~Handover() override { CSharedSection::Remove(app->SpecialTasks().HandoverSection()); }
};

tag_PRT_IMAGE_HEAD Record()
{
    tag_PRT_IMAGE_HEAD r{};
    r.dwSignature = 0x1234;
    r.nXDpi = 720;
    r.nYDpi = 600;
    r.nBytesPerLine = 1000;
    r.nHeight = 2000;
    r.nWidth = 8000;
    r.nPlanes = 4;
    r.dwExtra = 0xA5A5A5A5;
    r.nBitsPerPixel = 1;
    r.nLineWidth = 77;
    r.dwFlags = 256;
    return r;
}

TEST_F(Handover, RecordReadByteForByteAndNothingWithoutASection)
{
    tag_PRT_IMAGE_HEAD out{};
    EXPECT_FALSE(app->SpecialTasks().ReadHandoverRecord(&out));

    const tag_PRT_IMAGE_HEAD in = Record();
    CSharedSection section;
    ASSERT_TRUE(section.Create(app->SpecialTasks().HandoverSection(), sizeof in));
    std::memcpy(section.Data(), &in, sizeof in);
    ASSERT_TRUE(app->SpecialTasks().ReadHandoverRecord(&out));
    EXPECT_EQ(std::memcmp(&out, &in, sizeof in), 0);
}

// A section shorter than the record is refused before it is mapped: reading past its end would kill the process,
// so the read runs in a child, which must end normally with the refusal.
TEST_F(Handover, AShortSectionIsRefusedWithoutACrash)
{
    CSharedSection section;
    ASSERT_TRUE(section.Create(app->SpecialTasks().HandoverSection(), 10));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        tag_PRT_IMAGE_HEAD out{};
        _exit(app->SpecialTasks().ReadHandoverRecord(&out) ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the child died of signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the short section was read";
}

// A record no task can hold is refused before anything is built or started; one at the limits goes on to the start.
TEST_F(Handover, RecordsATaskCannotHoldAreRefused)
{
    CPrintQueue& queue = app->Road().Queue();
    CRecordingMainLink withQueue;
    app->Links().SetMainDlgLink(&withQueue);
    app->Settings().MutableParam().fYDpi = 360;
    struct Case
    {
        const char* what;
        void (*change)(tag_PRT_IMAGE_HEAD&);
        bool usable;
    } cases[] = {
        {"as it is", [](tag_PRT_IMAGE_HEAD&) {}, true},
        {"no plane", [](tag_PRT_IMAGE_HEAD& r) { r.nPlanes = 0; }, false},
        {"sixteen planes", [](tag_PRT_IMAGE_HEAD& r) { r.nPlanes = 16; }, true},
        {"seventeen planes", [](tag_PRT_IMAGE_HEAD& r) { r.nPlanes = 17; }, false},
        {"X 49 dpi", [](tag_PRT_IMAGE_HEAD& r) { r.nXDpi = 49; }, false},
        {"X 50 dpi", [](tag_PRT_IMAGE_HEAD& r) { r.nXDpi = 50; }, true},
        {"X 3000 dpi", [](tag_PRT_IMAGE_HEAD& r) { r.nXDpi = 3000; }, true},
        {"X 3001 dpi", [](tag_PRT_IMAGE_HEAD& r) { r.nXDpi = 3001; }, false},
        {"X 0 dpi", [](tag_PRT_IMAGE_HEAD& r) { r.nXDpi = 0; }, false},
        {"Y 9 dpi", [](tag_PRT_IMAGE_HEAD& r) { r.nYDpi = 9; }, false},
        {"Y 10 dpi", [](tag_PRT_IMAGE_HEAD& r) { r.nYDpi = 10; }, true},
        {"Y negative", [](tag_PRT_IMAGE_HEAD& r) { r.nYDpi = -600; }, false},
        {"width 0", [](tag_PRT_IMAGE_HEAD& r) { r.nWidth = 0; }, true},
        {"width -1", [](tag_PRT_IMAGE_HEAD& r) { r.nWidth = -1; }, false},
    };
    for (const Case& c : cases) {
        tag_PRT_IMAGE_HEAD r = Record();
        c.change(r);
        EXPECT_EQ(HandoverRecordUsable(r), c.usable) << c.what;
        withQueue.calls.clear();
        // No printer: a usable record reaches the start, which the driver refuses, and the row goes again.
        EXPECT_FALSE(app->SpecialTasks().StartHandoverJob(&r, nullptr)) << c.what;
        const bool startTried =
            std::find(withQueue.calls.begin(), withQueue.calls.end(), "ClearMessageLine") != withQueue.calls.end();
        EXPECT_EQ(startTried, c.usable) << c.what;
        EXPECT_EQ(queue.RowCount(), 0) << c.what;
    }
    app->Links().SetMainDlgLink(nullptr);
}

// The pass count: the Y resolution over the machine's (from 150 dpi below a whole step), times the X resolution in
// 300s (halved from 2 unless the job halves its X resolution: the wide-job option without a print mode, the mode's
// high-resolution flag with one), times the OEM multiplier where the pass table allows it.
TEST_F(Handover, PassCountOverResolutionsOptionAndMultiplier)
{
    constexpr int kNoMode = -1;
    struct Case
    {
        int32_t xDpi, yDpi;
        bool highRes;
        int modeHighRes;    // the print mode's flag, or kNoMode
        int oem;            // OEM pass multiplier value
        uint32_t allowMask; // pass counts the table allows (bit n-1: n passes)
        uint32_t passes;
    } cases[] = {
        {720, 360, false, kNoMode, 0, ~0u, 1},     // x: trunc(870/300) = 2, halved to 1; y: trunc(510/360) = 1
        {720, 360, true, kNoMode, 0, ~0u, 2},      // the wide-job option keeps x at 2
        {720, 720, false, kNoMode, 0, ~0u, 2},     // y: trunc(870/360) = 2
        {1440, 720, false, kNoMode, 0, ~0u, 4},    // x: trunc(1590/300) = 5, halved to 2
        {1440, 720, true, kNoMode, 0, ~0u, 10},    // x stays 5
        {300, 100, false, kNoMode, 0, ~0u, 1},     // y: trunc(250/360) = 0, at least 1
        {50, 360, false, kNoMode, 0, ~0u, 1},      // x: trunc(200/300) = 0, at least 1
        {720, 720, false, kNoMode, 1, ~0u, 4},     // doubled: 2 x min(1 + 1, 4)
        {720, 720, false, kNoMode, 5, ~0u, 8},     // 2 x min(5 + 1, 4)
        {720, 720, false, kNoMode, 1, 1u << 1, 2}, // 4 passes not in the table: 2 stays
        {720, 720, false, kNoMode, 1, 1u << 3, 4},
        // A print mode in use decides, whatever the option: its columns print in two phases or in one.
        {720, 720, false, 1, 0, ~0u, 4},
        {720, 720, true, 0, 0, ~0u, 2},
        {720, 720, true, 1, 0, ~0u, 4},
    };
    for (const Case& c : cases) {
        const std::string ini = BinPath("printer.ini");
        std::ofstream(ini) << "[OEMSET]\nEnablePassDouble=" << c.oem << "\n";
        app->Oem().Load(ini.c_str());
        app->Settings().MutableParam().fYDpi = 360;
        app->Settings().MutableParam().dwPrintOptions = c.highRes ? print_opt::kHighResolution : 0;
        for (UINT n = 1; n <= 24; ++n)
            app->Settings().MutableParam().dwPassTable[n - 1] = (c.allowMask >> (n - 1)) & 1;
        tag_PRT_IMAGE_HEAD r = Record();
        r.nXDpi = c.xDpi;
        r.nYDpi = c.yDpi;
        tag_PRTMODE_PARAM mode = app->DataFiles().DefaultPrintMode();
        mode.bHighRes = c.modeHighRes == 1 ? 1 : 0;
        EXPECT_EQ(app->SpecialTasks().HandoverPassCount(r, c.modeHighRes == kNoMode ? nullptr : &mode), c.passes)
            << c.xDpi << " x " << c.yDpi << " dpi, option " << c.highRes << ", mode " << c.modeHighRes << ", OEM "
            << c.oem;
    }
}

// The service file that starts the program for a caller: written when missing or when the program moved, left
// alone otherwise; the program's path quoted.
TEST_F(Handover, ServiceFileWrittenOnceRewrittenWhenTheProgramMoves)
{
    const std::string path = AutomationServiceFilePath();
    ASSERT_EQ(path, scratch.Path() + "/data/dbus-1/services/Drovan.Application.service");
    bool written = false;
    ASSERT_TRUE(WriteAutomationServiceFile("/opt/velkor dir/Velkor", &written));
    EXPECT_TRUE(written);
    std::ifstream f(path);
    const std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "[D-BUS Service]\nName=Drovan.Application\nExec=\"/opt/velkor dir/Velkor\" --automation\n");
    const auto stamp = std::filesystem::last_write_time(path);
    // The same program: the file stays as it is (not even rewritten with the same bytes).
    std::filesystem::last_write_time(path, stamp - std::chrono::hours(1));
    const auto older = std::filesystem::last_write_time(path);
    ASSERT_TRUE(WriteAutomationServiceFile("/opt/velkor dir/Velkor", &written));
    EXPECT_FALSE(written);
    EXPECT_EQ(std::filesystem::last_write_time(path), older);
    // Another program path: rewritten.
    ASSERT_TRUE(WriteAutomationServiceFile("/usr/lib/velkor/Vel\"kor", &written));
    EXPECT_TRUE(written);
    EXPECT_EQ(AutomationServiceFileText("/usr/lib/velkor/Vel\"kor"),
              "[D-BUS Service]\nName=Drovan.Application\nExec=\"/usr/lib/velkor/Vel\\\"kor\" --automation\n");
    // A relative path is no program the bus could start.
    EXPECT_FALSE(WriteAutomationServiceFile("Velkor", &written));
    EXPECT_FALSE(written);
}

} // namespace
