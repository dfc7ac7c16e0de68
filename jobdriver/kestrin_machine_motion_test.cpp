// The machine-control object on the device layer's recording fake: the motion configuration, the motion queries
// and the microcontrollers' block transfers, with their call sequences, arguments and results.
#include "common/units.h"
#include "jobdriver/internal/keobj.h"
#include "jobdriver/internal/mcuvtobj.h"
#include "jobdriver/testing/kestrin_fake_fixture.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>

using ::testing::ElementsAre;

// ---- Motion configuration and queries

namespace {
// File-scope state, because the table slot takes a free function that cannot capture anything;
// CaptureConfig keeps the last record and value passed in and returns 1 as the device layer's
// success.
tag_MOV_CONFIG g_config;
int g_configValue = 0;
int CaptureConfig(const tag_MOV_CONFIG* config, int value)
{
    g_config = *config;
    g_configValue = value;
    return 1;
}
} // namespace

// Each case traced: x divider is int(int(xLength × xDpi / 25.4 + 0.45) × xFactor / 2000), e.g.
// case 2 gives int(56693 × 2.5 / 2000) = 70; y divider is int(48 × int(yLength × yDpi / 25.4 +
// 0.45) × yFactor / 2000), e.g. case 3 gives int(48 × 354 × 3 / 2000) = 25. The value passed works
// out as int(300 × xDpi / 25.4 + 0.45) in every case: 8504 at 720, 17008 at 1440.
TEST_F(KestrinFake, MotionConfigurationDividers)
{
    struct Case
    {
        int32_t xLength;
        float xDpi, xFactor;
        int32_t yLength;
        float yDpi, yFactor;
        uint32_t xDivider, yDivider;
        int value;
    } cases[] = {
        // int(int(300 x 720 / 25.4 + 0.45) x 1 / 2000) = int(8504 / 2000); int(48 x 2126 x 1 / 2000)
        {300, 720, 1.0f, 300, 180, 1.0f, 4, 51, 8504},
        {1000, 1440, 2.5f, 500, 600, 0.75f, 70, 212, 17008},
        {0, 720, 1.0f, 25, 360, 3.0f, 0, 25, 8504},
    };
    // The table is replaced before CKeObj is built, so the object built on the context calls the
    // capture through it.
    BrindleApi api = fake.Api();
    api.MOV_UpdateConfig = &CaptureConfig;
    context.SetDeviceApi(api);
    for (const Case& c : cases) {
        tag_PRINT_PARAM& p = context.Param();
        p.fXDpi = c.xDpi;
        p.fYDpi = c.yDpi;
        p.nXDividerMm = c.xLength;
        p.nYDividerMm = c.yLength;
        p.fXMoveScale = c.xFactor;
        p.fYStepScale = c.yFactor;
        p.dwMotionFlags = 0x880;
        // A snapshot of the whole block, compared bytewise at the end to show UpdateMovConfig
        // reads the block without writing to it.
        const auto before = std::make_unique<tag_PRINT_PARAM>(p);
        CKeObj ke{context};
        EXPECT_EQ(ke.Machine().motion.UpdateMovConfig(), 1);
        EXPECT_EQ(g_config.dwXDivider, c.xDivider);
        EXPECT_EQ(g_config.dwYDivider, c.yDivider);
        EXPECT_EQ(g_configValue, c.value);
        // The rest of the record is the block's motion part, and the block itself is untouched.
        tag_MOV_CONFIG expected;
        // The expected record is the block's bytes from offset 44 with the two dividers
        // overwritten, so the comparison shows the dividers are the only fields UpdateMovConfig
        // computes.
        std::memcpy(&expected, reinterpret_cast<const uint8_t*>(&p) + 44, sizeof expected);
        expected.dwXDivider = c.xDivider;
        expected.dwYDivider = c.yDivider;
        EXPECT_EQ(std::memcmp(&g_config, &expected, sizeof expected), 0);
        EXPECT_EQ(std::memcmp(&p, before.get(), sizeof p), 0);
    }
}

// With 96 channels in 3 groups the divisor is expected to be 32; dwMotionOpt800 = 1 adds 0x800 to
// the flags (0x80 becomes 0x880). Outside a job the configuration is sent twice and the sync limit
// once.
TEST_F(KestrinFake, MachineParameterSideOfTheParameterSetUp)
{
    tag_PRINT_PARAM& p = context.Param();
    p.nChannelCount = 96;
    p.nHeadGroups = 3;
    p.dwMotionFlags = 0x80;
    p.fHeightCountsPerMm1 = 200;
    p.fHeightCountsPerMm = 50;
    p.dwMotionOpt800 = 1;
    p.fYFeedScale = 1.0f;
    CKeObj ke{context};
    // With the link reported up, so the machine parameter step reaches the board.
    fake.SetResult("SYS_UsbComIsOk", 1);
    EXPECT_EQ(ke.SetMachineParameter(0), 1);
    EXPECT_EQ(ke.MachineState().headGroupDivisor, 32u);
    EXPECT_FLOAT_EQ(ke.MachineState().heightScale, 1.0f / 200);
    EXPECT_EQ(p.dwMotionFlags, 0x880u);
    EXPECT_EQ(fake.CallsOf("MOV_UpdateConfig").size(), 2u);
    EXPECT_EQ(fake.CallsOf("MOV_SetMaxSyncOffset").size(), 1u);

    fake.Clear();
    p.dwMotionFlags = 0;
    p.dwMotionOpt800 = 0;
    p.fHeightCountsPerMm = 0.5f; // neither count rate above 1: the scale stays
    // Now inside a job with keepMotion 1 and the option off: 0x800 stays clear, the configuration
    // goes once and the sync limit is not sent.
    ke.MachineState().printing = 1;
    EXPECT_EQ(ke.SetMachineParameter(1), 1);
    EXPECT_FLOAT_EQ(ke.MachineState().heightScale, 1.0f / 200);
    EXPECT_EQ(p.dwMotionFlags & 0x800, 0u);
    EXPECT_EQ(fake.CallsOf("MOV_UpdateConfig").size(), 1u);
    EXPECT_TRUE(fake.CallsOf("MOV_SetMaxSyncOffset").empty());
}

// Each case clears every source and then sets one, so the word shows only the bits that source
// maps to.
TEST_F(KestrinFake, MotionSwitchWordTakesEachSourceToItsBit)
{
    const std::vector<std::string> sources = {
        "MOV_GetXPosiLmt",
        "MOV_GetXNegaLmt",
        "MOV_GetXZeroSignal",
        "MOV_GetYPosiLmt",
        "MOV_GetYNegaLmt",
        "MOV_GetYZeroSignal",
        "MOV_GetZZeroSignal",
        "MCA_GetCarVmLmtState",
        "MOV_GetCrashStopState",
        "SYS_GetCapState",
        "SYS_GetCleanerState",
        "SYS_GetSensor",
        "MOV_GetRollDubleAxisIsReady",
        "SYS_GetWorkReadyState",
        "SYS_GetInputIO",
    };
    struct Case
    {
        const char* source;
        int64_t value;
        uint32_t word;
    } cases[] = {
        {"MOV_GetXPosiLmt", 1, 1u << 0},         {"MOV_GetXNegaLmt", 1, 1u << 1},
        {"MOV_GetXZeroSignal", 1, 1u << 2},      {"MOV_GetYPosiLmt", 1, 1u << 3},
        {"MOV_GetYNegaLmt", 1, 1u << 4},         {"MOV_GetYZeroSignal", 1, 1u << 5},
        {"MOV_GetZZeroSignal", 1, 1u << 6},      {"MCA_GetCarVmLmtState", 0x80, 1u << 7},
        {"MCA_GetCarVmLmtState", 0x40, 1u << 8}, {"MCA_GetCarVmLmtState", 0x20, 1u << 9},
        {"MCA_GetCarVmLmtState", 0x11F, 0},      {"MOV_GetCrashStopState", 1, 1u << 10},
        {"SYS_GetCapState", 4, 1u << 11},        {"SYS_GetCleanerState", 1, 1u << 12},
        {"SYS_GetSensor", 2, 1u << 13},          {"MOV_GetRollDubleAxisIsReady", 7, 3u << 16},
        {"SYS_GetWorkReadyState", 1, 1u << 19},  {"SYS_GetInputIO", 0x12AB34, 0xABu << 24},
    };
    CKeObj ke{context};
    for (const Case& c : cases) {
        for (const std::string& s : sources)
            fake.SetResult(s, 0);
        fake.SetResult(c.source, c.value);
        EXPECT_EQ(ke.Motion().GetMotionSwitchState(), c.word) << c.source << " = " << c.value;
    }
}

// Without the link the word is 0 whatever the axes say; with it, X moving sets 2 and Z moving sets
// 32, while Y standing adds nothing.
TEST_F(KestrinFake, MotionStateWord)
{
    CKeObj ke{context};
    fake.SetResult("SYS_UsbComIsOk", 0);
    EXPECT_EQ(ke.Motion().GetMotionState(), 0u);
    fake.SetResult("SYS_UsbComIsOk", 1);
    fake.SetResult("MOV_XIsMoving", 1);
    fake.SetResult("MOV_YIsMoving", 0);
    fake.SetResult("MOV_ZIsMoving", 1);
    EXPECT_EQ(ke.Motion().GetMotionState(), 2u | 32u);
}

TEST_F(KestrinFake, SmallQueries)
{
    CKeObj ke{context};
    // GetTcmSwitch reads bits 12–15 of the output word: 0xA5F300 gives 0xF and 0x3000 gives 3.
    fake.SetResult("SYS_GetOutputIO", 0xA5F3u << 8);
    EXPECT_EQ(ke.Machine().motion.GetTcmSwitch(), 0xFu);
    fake.SetResult("SYS_GetOutputIO", 0x3000);
    EXPECT_EQ(ke.Machine().motion.GetTcmSwitch(), 3u);
    ke.Motion().SetTcmSwitch(0x5);
    EXPECT_THAT(fake.CallsOf("SYS_VeskaTcmSetSwitch")[0].args, ElementsAre(std::to_string(0x7u << 12)));
    // The door input is a fixed body of the device layer that reads 0.
    EXPECT_EQ(ke.Machine().motion.GetSecurityDoorState(), 0);
    // The medium fault input (3) comes through only while the link is up; with the link down the
    // result is 0.
    fake.SetResult("SYS_GetMediumException", 3);
    fake.SetResult("SYS_UsbComIsOk", 0);
    EXPECT_EQ(ke.GetMediaException(), 0);
    fake.SetResult("SYS_UsbComIsOk", 1);
    EXPECT_EQ(ke.GetMediaException(), 3);
    // The external key query returns 0 and leaves the key passed in as it was.
    unsigned short key = 77;
    EXPECT_EQ(ke.Motion().GetExtKeyState(key), 0);
    EXPECT_EQ(key, 77);
    int y = 0, y2 = 0;
    // GetAxisYPosition returns the raw Y and Z readings with no conversion, the second value taken
    // from the Z axis.
    fake.SetResult("MOV_GetYPosition", 0x80010);
    fake.SetResult("MOV_GetZPosition", 0x80020);
    EXPECT_EQ(ke.Motion().GetAxisYPosition(y, y2), 1);
    EXPECT_EQ(y, 0x80010);
    EXPECT_EQ(y2, 0x80020);
}

TEST_F(KestrinFake, SafetyQueries)
{
    struct Case
    {
        int crash, moving, connected, emergency;
        int uvSafe, emergencyResult;
    } cases[] = {
        {0, 1, 1, 1, 0, 1},
        {1, 1, 1, 0, 1, 0},
        {0, 0, 1, 3, 1, 3},
        {1, 0, 0, 1, 1, 0},
    };
    CKeObj ke{context};
    for (const Case& c : cases) {
        fake.SetResult("MOV_GetCrashStopState", c.crash);
        fake.SetResult("MOV_XIsMoving", c.moving);
        fake.SetResult("SYS_UsbComIsOk", c.connected);
        fake.SetResult("SYS_CarEmgIsValid", c.emergency);
        // The fixture's clock only advances when the code waits, so elapsed time counts the waits
        // exactly.
        const uint64_t start = clock.NowMs();
        EXPECT_EQ(ke.Motion().UVSafeCheck(), c.uvSafe) << c.crash << c.moving;
        // A carriage standing still is looked at once more, 1 ms later.
        EXPECT_EQ(clock.NowMs() - start, c.moving ? 0u : 1u);
        EXPECT_EQ(ke.Motion().QueryMovIsEmgency(), c.emergencyResult) << c.connected << c.emergency;
    }
}

// The feed position is 0 until homed, then the reading's offset from 0x80000 divided by the feed
// scale, truncated toward zero: 1001 / 2 gives 500 and -1001 / 2 gives -500. A scale of 0 gives 0.
TEST_F(KestrinFake, FeedPositionNeedsHoming)
{
    CKeObj ke{context};
    context.Param().fYFeedScale = 2.0f;
    fake.SetResult("MOV_GetYPosition", 0x80000 + 1001);
    EXPECT_EQ(ke.Homing().GetCurYPosition(), 0);
    ke.MachineState().homed = 1;
    EXPECT_EQ(ke.Homing().GetCurYPosition(), 500);
    fake.SetResult("MOV_GetYPosition", 0x80000 - 1001);
    EXPECT_EQ(ke.Homing().GetCurYPosition(), -500);
    context.Param().fYFeedScale = 0;
    EXPECT_EQ(ke.Homing().GetCurYPosition(), 0);
}

// 360 dots at 720 dpi is 12.7 mm, giving 13; 14 dots is about 0.49 mm, giving 0. DotsToMm(100,
// 180) is 14.11 mm, so the expected 14.1 shows the result kept to a tenth of a mm.
TEST_F(KestrinFake, Conversions)
{
    EXPECT_EQ(DotsToWholeMm(360, 720), 13);   // 12.7 rounds up
    EXPECT_EQ(DotsToWholeMm(-360, 720), -13); // and away from zero below it
    EXPECT_EQ(DotsToWholeMm(14, 720), 0);
    EXPECT_FLOAT_EQ(DotsToMm(100, 180), 14.1f);
    EXPECT_FLOAT_EQ(DotsToMm(-100, 180), -14.1f);
}

// ---- Microcontroller transfers

TEST_F(KestrinFake, McuBlocksGoIn32ByteChunksWithOneRetry)
{
    // 70 bytes go as 32 + 32 + 6. The address 0x10800 reaches SYS_McuRead as 2048, its low 16
    // bits, and the 3 passes through to each chunk.
    CMcuVTObj& mcu = context.Mcu();
    uint8_t buffer[70] = {};
    EXPECT_EQ(mcu.ReadMcuBlock(buffer, 0x10800, 70, 3, 0), 1);
    std::vector<std::string> chunks;
    for (const auto& call : fake.CallsOf("SYS_McuRead"))
        chunks.push_back(call.args[1] + "+" + call.args[2] + "@" + call.args[3]);
    EXPECT_THAT(chunks, ElementsAre("2048+32@3", "2080+32@3", "2112+6@3"));

    // A failed chunk is tried once more after 20 ms, then the block fails.
    fake.Clear();
    // With every read failing, the first chunk is tried twice with 20 ms between, and the block
    // then fails without reading the rest.
    fake.SetResult("SYS_McuRead", 0);
    uint64_t start = clock.NowMs();
    EXPECT_EQ(mcu.ReadMcuBlock(buffer, 2048, 64, 3, 0), 0);
    EXPECT_EQ(fake.CallsOf("SYS_McuRead").size(), 2u);
    EXPECT_EQ(clock.NowMs() - start, 20u);
    // The remainder goes once, without a retry.
    fake.Clear();
    // A 6-byte block is only a remainder chunk, so one failed call ends it.
    EXPECT_EQ(mcu.ReadMcuBlock(buffer, 2048, 6, 3, 0), 0);
    EXPECT_EQ(fake.CallsOf("SYS_McuRead").size(), 1u);

    // Writing: 1 ms after each chunk, 1 ms before the retry.
    fake.Clear();
    // 64 bytes make two 32-byte chunks with 1 ms after each, giving 2 ms. In the failing 40-byte
    // write, the first chunk's call and its one retry make the two calls.
    start = clock.NowMs();
    EXPECT_EQ(mcu.WriteMcuBlock(buffer, 6144, 64, -1, 1), 1);
    EXPECT_EQ(fake.CallsOf("SYS_McuWrite").size(), 2u);
    EXPECT_EQ(clock.NowMs() - start, 2u);
    fake.Clear();
    fake.SetResult("SYS_McuWrite", 0);
    EXPECT_EQ(mcu.WriteMcuBlock(buffer, 6144, 40, -1, 1), 0);
    EXPECT_EQ(fake.CallsOf("SYS_McuWrite").size(), 2u);
}

TEST_F(KestrinFake, WaveformFileValueCount)
{
    const std::string dir = ::testing::TempDir() + "kestrin_wave";
    std::filesystem::create_directories(dir);
    // Each file holds the given number of value lines (counting 0–199) followed by the extra text.
    auto write = [&dir](const std::string& name, int values, const char* extra) {
        std::ofstream out(dir + "/" + name);
        for (int i = 0; i < values; ++i)
            out << (i % 200) << "\n";
        out << extra;
        return dir + "/" + name;
    };
    struct Case
    {
        std::string file;
        int result;
    } cases[] = {
        {write("256.txt", 256, ""), 0},         {write("257.txt", 257, ""), -2}, {write("255x.txt", 255, "x\n"), 0},
        {write("256x.txt", 256, "junk\n"), -2}, {dir + "/missing.txt", 0},
    };
    // Only head group 0 is in the mask, so sub-board 1 in the last call lies outside it.
    context.Module().headGroupMask = 1;
    CKeObj ke{context};
    for (const Case& c : cases) {
        fake.Clear();
        EXPECT_EQ(ke.Machine().headDrive.LoadKJ4WaveForm(c.file.c_str(), 0, 0x1, 1), c.result) << c.file;
        // Only a file that was read whole is written to the sub-board.
        const bool written = !fake.CallsOf("SYS_McuWrite").empty();
        EXPECT_EQ(written, c.result == 0 && c.file.find("missing") == std::string::npos) << c.file;
    }
    // A sub-board outside the head-group mask loads nothing.
    fake.Clear();
    EXPECT_EQ(ke.Machine().headDrive.LoadKJ4WaveForm(cases[0].file.c_str(), 1, 0x1, 1), 0);
    EXPECT_TRUE(fake.CallsOf("SYS_McuExecute").empty());
}
