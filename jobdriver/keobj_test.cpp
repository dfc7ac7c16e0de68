// The machine-control object on the device layer's recording fake: call sequences, arguments and results.
#include "common/checksum.h"
#include "jobdriver/internal/keobj.h"
#include "jobdriver/internal/mcuvtobj.h"
#include "jobdriver/kestrin_host.h"
#include "jobdriver/machine/internal/machine.h"
#include "jobdriver/testing/kestrin_fake_fixture.h"
#include "platform/kernel/log.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cstring>

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace {

// Tests the machine-control object CKeObj against CBrindleFake, a fake device API that records
// each call's name and string arguments and returns results set with SetResult. Each test builds a
// fresh CKeObj on a CKeContext. The context holds the parameter record, the printer info and the
// module state that the object reads and writes. The KestrinFake fixture supplies fake, context,
// clock and host. Some tests replace single entries of the BrindleApi table with local functions,
// driven by file-scope globals: a virtual-clock open, a scripted board-kind read and an EEPROM
// image. SetDeviceApi, SetHost and Reset change what the context hands to its objects.
std::vector<std::string> Args(const CBrindleFake::Call& call)
{
    return call.args;
}

// Reads the 4 bytes at a byte offset into a record in native byte order, with no alignment needed.
// For example, Word(p.reserved115116, 127992 - 115116) reads offset 12876 of that array.
uint32_t Word(const void* record, size_t offset)
{
    uint32_t v;
    std::memcpy(&v, static_cast<const uint8_t*>(record) + offset, 4);
    return v;
}

// A 4-byte field's bits as a 32-bit word, whatever its declared type.
template <class T> uint32_t Bits(const T& field)
{
    // Only 4-byte fields compile, so a wider field can't be silently truncated to a word.
    static_assert(sizeof(T) == 4);
    uint32_t v;
    std::memcpy(&v, &field, 4);
    return v;
}

// One row of the load table: the name streamed on failure, the word read from the record and the
// word it must equal.
struct Load
{
    const char* field;
    uint32_t value;
    uint32_t expected;
};

// Comparing bits rather than float values makes the check exact, and lets a field declared as an
// integer be tested against a float.
uint32_t FloatBits(float f)
{
    uint32_t v;
    std::memcpy(&v, &f, 4);
    return v;
}

} // namespace

// ---- Host seam

TEST(KestrinHost, WithoutAHostABoxIsTracedAndTakesTheSafeAnswer)
{
    // Each button set paired with the answer expected when no host is present: Ok for Ok,
    // otherwise the negative choice (No or Cancel).
    struct Case
    {
        KeBoxButtons buttons;
        KeBoxAnswer answer;
    } cases[] = {{KeBoxButtons::Ok, KeBoxAnswer::Ok},
                 {KeBoxButtons::YesNo, KeBoxAnswer::No},
                 {KeBoxButtons::OkCancel, KeBoxAnswer::Cancel},
                 {KeBoxButtons::RetryCancel, KeBoxAnswer::Cancel}};
    CBrindleFake fake;
    CKeContext context(&fake.Api());
    const KeMachineContext view = context.Machine();
    for (const Case& c : cases) {
        // A fresh capture per case, so each check sees only that box's trace under "kestrin".
        CLogCapture log;
        EXPECT_EQ(KeMessageBox(view.Host(), "Printer will run without Data", "Q", c.buttons), c.answer);
        EXPECT_TRUE(log.Contains("kestrin", "Printer will run without Data"));
    }
    // With no host, the escape query reports false.
    EXPECT_FALSE(view.EscapeToggled());
}

// The objects on a context reach the host its owner hands in, also when it comes after they were built (the main
// program's start-up), and no longer once it is taken back.
TEST(KestrinHost, AHostHandedToTheContextShowsTheBoxAndReportsEscape)
{
    CBrindleFake fake;
    CKeContext context(&fake.Api());
    const KeMachineContext view = context.Machine();
    CScriptedHost host;
    // The host is handed in after the view was taken; the boxes below still reach it, so the view
    // must look the host up at call time.
    context.SetHost(&host);
    EXPECT_EQ(context.HandedHost(), &host);
    host.Answer(KeBoxAnswer::Yes);
    host.PressEscape();
    EXPECT_EQ(KeMessageBox(view.Host(), "run?", "Ricoh", KeBoxButtons::YesNo), KeBoxAnswer::Yes);
    // Only one answer was queued, yet this second box also reaches the host (Boxes has two
    // entries), and it comes back No.
    EXPECT_EQ(KeMessageBox(view.Host(), "again?", "", KeBoxButtons::YesNo), KeBoxAnswer::No);
    EXPECT_TRUE(view.EscapeToggled());
    // The escape press is reported once; the second read finds it cleared.
    EXPECT_FALSE(view.EscapeToggled());
    // Once the host is taken back, its escape press goes unseen and the box falls back to the
    // traced safe answer (Cancel), which is not recorded by the host.
    context.SetHost(nullptr);
    host.PressEscape();
    EXPECT_EQ(KeMessageBox(view.Host(), "gone?", "", KeBoxButtons::OkCancel), KeBoxAnswer::Cancel);
    EXPECT_FALSE(view.EscapeToggled());
    ASSERT_EQ(host.Boxes().size(), 2u);
    EXPECT_EQ(host.Boxes()[0].caption, "Ricoh");
    EXPECT_EQ(host.Boxes()[0].buttons, KeBoxButtons::YesNo);
}

// ---- Module-wide records

TEST(KestrinModule, LoadValuesOfTheRecords)
{
    // Records of the test's own, given their load values as the library gives its own when it loads.
    const auto block = std::make_unique<tag_PRINT_PARAM>();
    // The records go on the heap because they are large; the reserved words below sit more than
    // 128000 bytes in.
    const auto loadedInfo = std::make_unique<tag_Printer_Info>();
    SetPrintParamLoadDefaults(*block);
    SetPrinterInfoLoadValues(*loadedInfo);
    // A default-constructed module state must already hold its load values (checked at the end).
    const KeModuleState module;
    // Sampled array entries follow patterns: dwPassTable[i] is i*256+1 (23*256+1 = 5889).
    // dwChannelMap[c][0][s] is 2c+s up to colour 5, and colour 6 is 0. dwChannelMap2 is the same
    // plus 128 (128+11 = 139). Media.nFarEdge is nStartEdge minus nWidth (79999500 - 56693 =
    // 79942807).
    const tag_PRINT_PARAM& p = *block;
    // Each field by name and the 32-bit word expected in it (a float as its bits; +224 is declared an integer and
    // holds the float 90).
    const Load loads[] = {
        {"fXDpi", Bits(p.fXDpi), FloatBits(720)},
        {"fYDpi", Bits(p.fYDpi), FloatBits(180)},
        {"fYSyncMaxOffset", Bits(p.fYSyncMaxOffset), FloatBits(5)},
        {"nSpeedLevel", Bits(p.nSpeedLevel), 1},
        {"nYSpeedIndex", Bits(p.nYSpeedIndex), 1},
        {"nXJogDots", Bits(p.nXJogDots), 85039},
        {"nXZeroOffset", Bits(p.nXZeroOffset), 2835},
        {"fCleanPosMm", Bits(p.fCleanPosMm), FloatBits(10)},
        {"nXRampDots", Bits(p.nXRampDots), 500},
        {"dwXSpeed[0]", Bits(p.dwXSpeed[0]), 5669},
        {"dwXSpeed[4]", Bits(p.dwXSpeed[4]), 28346},
        {"dwYSpeed[0]", Bits(p.dwYSpeed[0]), 71 * 48},
        {"dwYSpeed[4]", Bits(p.dwYSpeed[4]), 354 * 48},
        {"fXMoveScale", Bits(p.fXMoveScale), FloatBits(1)},
        {"fYStepScale", Bits(p.fYStepScale), FloatBits(1)},
        {"nXDividerMm", Bits(p.nXDividerMm), 300},
        {"nYDividerMm", Bits(p.nYDividerMm), 300},
        {"nHeadGroups", Bits(p.nHeadGroups), 1},
        {"Media.nFarEdge", Bits(p.Media.nFarEdge), 79999500 - 56693},
        {"Media.nStartEdge", Bits(p.Media.nStartEdge), 79999500},
        {"Media.nWidth", Bits(p.Media.nWidth), 56693},
        {"fWhiteRepeat", Bits(p.fWhiteRepeat), FloatBits(1)},
        {"nWhiteDensity", Bits(p.nWhiteDensity), FloatBits(90)},
        {"nEdgeOffset", Bits(p.nEdgeOffset), 850},
        {"fStepFactor[0]", Bits(p.fStepFactor[0]), FloatBits(1)},
        {"fStepFactor[23]", Bits(p.fStepFactor[23]), FloatBits(1)},
        {"dwPassTable[0]", Bits(p.dwPassTable[0]), 1},
        {"dwPassTable[1]", Bits(p.dwPassTable[1]), 257},
        {"dwPassTable[23]", Bits(p.dwPassTable[23]), 23 * 256 + 1},
        {"dwDoublePrintBits", Bits(p.dwDoublePrintBits), 1},
        {"bColourBars", Bits(p.bColourBars), 1},
        {"fColourBarWidthMm", Bits(p.fColourBarWidthMm), FloatBits(10)},
        {"fColourBarPitchMm", Bits(p.fColourBarPitchMm), FloatBits(10)},
        {"nStartMode", Bits(p.nStartMode), 3},
        {"fStartX", Bits(p.fStartX), FloatBits(30)},
        {"fLeadInMm", Bits(p.fLeadInMm), FloatBits(5)},
        {"nColours", Bits(p.nColours), 6},
        {"nGroups", Bits(p.nGroups), 1},
        {"nJetsPerGroup", Bits(p.nJetsPerGroup), 256},
        {"nSplitCount", Bits(p.nSplitCount), 2},
        {"nCombType", Bits(p.nCombType), 1},
        {"nDataLines", Bits(p.nDataLines), 128},
        {"dwChannelMap[0][0][0]", Bits(p.dwChannelMap[0][0][0]), 0},
        {"dwChannelMap[0][0][1]", Bits(p.dwChannelMap[0][0][1]), 1},
        {"dwChannelMap[1][0][0]", Bits(p.dwChannelMap[1][0][0]), 2},
        {"dwChannelMap[5][0][1]", Bits(p.dwChannelMap[5][0][1]), 11},
        {"dwChannelMap[6][0][0]", Bits(p.dwChannelMap[6][0][0]), 0},
        {"dwChannelMap2[0][0][0]", Bits(p.dwChannelMap2[0][0][0]), 128},
        {"dwChannelMap2[5][0][1]", Bits(p.dwChannelMap2[5][0][1]), 139},
        {"nChannelCount", Bits(p.nChannelCount), 0},
        {"fDetectorOffsetMm", Bits(p.fDetectorOffsetMm), FloatBits(1)},
        {"fWipeStrokeMm", Bits(p.fWipeStrokeMm), FloatBits(200)},
        {"nWipeCount", Bits(p.nWipeCount), 3},
        {"nCleanIntervalS", Bits(p.nCleanIntervalS), 300},
        {"fIdleFlashHz", Bits(p.fIdleFlashHz), FloatBits(2)},
        {"dwPrintOptions", Bits(p.dwPrintOptions), 1u << 29},
        {"nXButtonStep", Bits(p.nXButtonStep), 28346},
        {"nYButtonStep", Bits(p.nYButtonStep), 4252 * 48},
        {"nMaxFireHz", Bits(p.nMaxFireHz), 0},
        {"nFirePulseWidth", Bits(p.nFirePulseWidth), 5200},
        {"nYTravel", Bits(p.nYTravel), 7087 * 48},
        {"dwWaveHead", Bits(p.dwWaveHead), 4099},
        {"nInkSupplyCount4", Bits(p.nInkSupplyCount4), 8},
        // Words of the unnamed tail of the waveform block, which the record keeps as reserved bytes.
        {"reserved115116 +12876", Word(p.reserved115116, 127992 - 115116), 0x07150E07},
        {"reserved115116 +12904", Word(p.reserved115116, 128020 - 115116), 0x07150E07},
        {"reserved115116 +12940", Word(p.reserved115116, 128056 - 115116), 7},
        {"reserved24", Word(p.reserved24, 0), 8504},
    };
    // EXPECT rather than ASSERT, so every mismatching row is reported, each by its field name.
    for (const Load& load : loads)
        EXPECT_EQ(load.value, load.expected) << load.field;
    const tag_Printer_Info& info = *loadedInfo;
    EXPECT_EQ(info.dwLoadMark, 8192u);
    EXPECT_EQ(info.nLastYStep, 1000);
    EXPECT_EQ(info.nHeightTrigger, 0x8000);
    // Entry 16 of dwDrvKind160 loads as 16, while its neighbour 15 stays 0.
    EXPECT_EQ(info.dwDrvKind160[16], 16u);
    EXPECT_EQ(info.dwDrvKind160[15], 0u);
    EXPECT_EQ(module.lastWaveSet, 1000u);
    EXPECT_EQ(module.lastPrintStartMargin, -1.0f);
}

// The reset the test fixtures stand on (a table's next case, the main program's tests on the product's context): its
// own test.
TEST(KestrinModule, ResetPutsEveryRecordBack)
{
    CBrindleFake fake;
    CKeContext context(&fake.Api());
    // Reference records are built independently of the context, so Reset is checked against the
    // load routines themselves.
    const auto param = std::make_unique<tag_PRINT_PARAM>();
    const auto info = std::make_unique<tag_Printer_Info>();
    SetPrintParamLoadDefaults(*param);
    SetPrinterInfoLoadValues(*info);
    // One field of every record kind is dirtied, including a nested channel-map entry and the
    // module fields read through load().
    context.Param().fXDpi = 1440;
    context.Param().dwChannelMap[3][0][1] = 99;
    context.Info().nJobStatus = 2;
    context.Info().dwDrvKind160[16] = 0;
    context.Module().headGroupMask = 3;
    context.Module().headVoltageOk = 1;
    context.Module().rotatingBoard = 7;
    context.Module().cleanDue = 1;
    context.Module().lastWaveSet = 3;
    context.Module().lastPrintStartMargin = 5.0f;
    context.Reset();
    // memcmp compares every byte, padding and reserved bytes included, so Reset must reproduce the
    // load values byte for byte.
    EXPECT_EQ(std::memcmp(&context.Param(), param.get(), sizeof *param), 0);
    EXPECT_EQ(std::memcmp(&context.Info(), info.get(), sizeof *info), 0);
    EXPECT_EQ(context.Module().headGroupMask, 0u);
    EXPECT_EQ(context.Module().headVoltageOk.load(), 0);
    EXPECT_EQ(context.Module().rotatingBoard, 0u);
    EXPECT_EQ(context.Module().cleanDue.load(), 0);
    // Reset restores load values, not zeros: lastWaveSet returns to 1000 and the margin to -1.
    EXPECT_EQ(context.Module().lastWaveSet, 1000u);
    EXPECT_EQ(context.Module().lastPrintStartMargin, -1.0f);
}

TEST(KestrinModule, ConstructionValuesOfTheMachineControlObject)
{
    CBrindleFake fake;
    CKeContext context(&fake.Api());
    // Construction alone sets these values; no device call is needed.
    CKeObj ke{context};
    EXPECT_EQ(ke.MachineState().heightScale, 0.1f);
    EXPECT_EQ(ke.MachineState().xTolerance, 180);
    EXPECT_EQ(ke.MachineState().tileHeightSafe, 1);
    EXPECT_EQ(ke.MachineState().initialised.load(), 0);
    EXPECT_EQ(ke.MachineState().tempSetValue[255], 20.0f);
}

// ---- Connection

namespace {
// Set by the test before SYS_Initialize is swapped in; it is null until then.
CVirtualClock* g_openClock = nullptr;
uint64_t g_openMs = 0;
// Stands in for SYS_Initialize. It advances the virtual clock by g_openMs to simulate an open that
// takes that long, and reports success.
int OpenTakingTime(void*, const char*)
{
    g_openClock->Advance(g_openMs);
    return 1;
}
} // namespace

TEST_F(KestrinFake, FirstPowerOnIsAnOpenLongerThanTwoSeconds)
{
    // Open duration paired with the expected first-power-on result. The boundary is strict: 2000
    // ms is not a first power-on, 2001 ms is.
    const std::pair<uint64_t, int> cases[] = {{0, 0}, {2000, 0}, {2001, 1}, {9000, 1}};
    BrindleApi api = fake.Api();
    api.SYS_Initialize = &OpenTakingTime;
    // The patched table must be handed to the context, or the objects would keep calling the
    // fake's own SYS_Initialize.
    context.SetDeviceApi(api);
    g_openClock = &clock;
    // This call's result is copied into Info().bSuperDevice on connect, as the check below and the
    // final case with 0 show.
    fake.SetResult("SYS_IsSuperDeivce", 1);
    for (const auto& [ms, first] : cases) {
        // A fresh object per case, so no first-power-on flag carries over from the previous open.
        CKeObj ke{context};
        g_openMs = ms;
        EXPECT_EQ(ke.ConnectDevice(nullptr, 0, "/prog"), 1);
        EXPECT_EQ(ke.IsFirstPowerOn(), first) << ms << " ms";
        EXPECT_EQ(context.Info().bSuperDevice, 1);
    }
    fake.SetResult("SYS_IsSuperDeivce", 0);
    CKeObj ke{context};
    EXPECT_EQ(ke.ConnectDevice(nullptr, 0, "/prog"), 1);
    EXPECT_EQ(context.Info().bSuperDevice, 0);
}

TEST_F(KestrinFake, CarriageIsInHomeTolerance)
{
    // The tolerance is inches*dpi dots on either side of kXHome, and the distance must be strictly
    // less. For example, 0.5*720 = 360: 359 dots away counts as home, 360 does not. Likewise
    // 600*0.25 = 150.
    struct Case
    {
        float dpi;
        float inches;
        uint32_t x;
        int home;
    } cases[] = {
        {720, 0.5f, kXHome - 359, 1},  {720, 0.5f, kXHome - 360, 0}, {720, 0.5f, kXHome + 359, 1},
        {720, 1.0f, kXHome - 719, 1},  {720, 1.0f, kXHome - 720, 0}, {600, 0.25f, kXHome + 149, 1},
        {600, 0.25f, kXHome + 150, 0},
    };
    CKeObj ke{context};
    for (const Case& c : cases) {
        context.Param().fXDpi = c.dpi;
        // The scripted X position read by CarriageIsInHome.
        fake.SetResult("MOV_GetXPosition", c.x);
        // A first argument of 0 reads the position without waiting, as the call list at the end of
        // this test shows for 1.
        EXPECT_EQ(ke.Homing().CarriageIsInHome(0, c.inches), c.home)
            << c.dpi << " dpi, " << c.inches << " in, x " << c.x;
    }
    fake.Clear();
    ke.Homing().CarriageIsInHome(1, 0.5f);
    // With 1, the object waits for X to stop before it reads the position.
    EXPECT_THAT(fake.Names(), ElementsAre("MOV_WaitUntilXStop", "MOV_GetXPosition"));
}

// ---- Board initialisation

TEST_F(KestrinFake, InitKestrinRunsItsStepsInOrder)
{
    // A two-group layout: masks and column lengths below come once per group.
    UseTwoGroupLayout(context.Param());
    // 2.5 s and 0.75 s reach the pump as 2500 and 750 ms.
    context.Param().fInkCycleTimeA = 2.5f;
    context.Param().fInkCycleTimeB = 0.75f;
    context.Param().nHeadType = 22;
    // A nonzero bHomeRight sets bit 1 of the application control word, hence the "2" in
    // SYS_SetPHType below.
    context.Param().bHomeRight = 1;
    CKeObj ke{context};
    // The machine parameters are applied before InitKestrin, which reads the layout they set up.
    ke.SetMachineParameter(0);
    fake.SetResult("SYS_IsUsb30FirstPower", 0);
    fake.SetResult("SYS_GetDrvLinkState", 0);
    // Both version results are copied into Info, checked at the end.
    fake.SetResult("SYS_GetMainFpgaVerion", 0x20170101);
    fake.SetResult("SYS_QueryUsbVersion", 0x300);
    // Clear drops the setup calls, so only InitKestrin's calls are recorded.
    fake.Clear();

    EXPECT_EQ(ke.InitKestrin(), 0);
    EXPECT_EQ(ke.MachineState().initialised.load(), 1);
    EXPECT_TRUE(host.Boxes().empty());
    // The calls Only keeps; InitKestrin's other calls are left out of the order comparison.
    const std::vector<std::string> steps = {
        "SYS_DevIsLoaded",     "SYS_SetPHType",        "SYS_EnableSupply",     "SYS_ResetControlCard",
        "SYS_SetInkCyclePump", "SYS_RestartDSP",       "SYS_EnableFilberCom",  "SYS_PHBComIsOk",
        "SYS_MovCardInit",     "MOV_UpdateConfig",     "MOV_SetXPosition",     "MOV_SetYPosition",
        "MOV_EnableRun",       "IMG_SetValidDataMask", "IMG_SetColDataLen",    "SYS_SetFireInteVal",
        "SYS_SetRevOutMask",   "SYS_SetTicklingMode",  "SYS_EnableCarEmgStop", "SYS_SetPrtEncodeSrc",
    };
    // Repeats are part of the contract: the supply is switched three times, the head-board link is
    // queried twice, the head type is sent twice, and the mask and column length are sent once per
    // group.
    const std::vector<std::string> expected = {
        "SYS_DevIsLoaded",      "SYS_SetPHType",        "SYS_EnableSupply",     "SYS_ResetControlCard",
        "SYS_EnableSupply",     "SYS_SetInkCyclePump",  "SYS_RestartDSP",       "SYS_EnableFilberCom",
        "SYS_PHBComIsOk",       "SYS_PHBComIsOk",       "SYS_MovCardInit",      "MOV_UpdateConfig",
        "SYS_SetPHType",        "MOV_SetXPosition",     "MOV_SetYPosition",     "MOV_EnableRun",
        "SYS_EnableSupply",     "IMG_SetValidDataMask", "IMG_SetValidDataMask", "IMG_SetColDataLen",
        "IMG_SetColDataLen",    "SYS_SetFireInteVal",   "SYS_SetRevOutMask",    "SYS_SetTicklingMode",
        "SYS_EnableCarEmgStop", "SYS_SetPrtEncodeSrc",
    };
    EXPECT_THAT(Only(fake.Names(), steps), ElementsAreArray(expected));

    // Arguments: head type with the application control word (direction inversion), pump times in ms, the
    // supply off twice then on, positions, masks and column lengths per group, the fire interval.
    for (const auto& call : fake.CallsOf("SYS_SetPHType"))
        EXPECT_THAT(Args(call), ElementsAre("22", "2", "2"));
    EXPECT_THAT(Args(fake.CallsOf("SYS_SetInkCyclePump")[0]), ElementsAre("128", "2500", "750"));
    const auto supply = fake.CallsOf("SYS_EnableSupply");
    ASSERT_EQ(supply.size(), 3u);
    EXPECT_THAT(Args(supply[0]), ElementsAre("0", "255"));
    EXPECT_THAT(Args(supply[2]), ElementsAre("1", "255"));
    EXPECT_THAT(Args(fake.CallsOf("SYS_MovCardInit")[0]), ElementsAre("3"));
    EXPECT_THAT(Args(fake.CallsOf("MOV_SetXPosition")[0]), ElementsAre("40000000"));
    EXPECT_THAT(Args(fake.CallsOf("MOV_SetYPosition")[0]), ElementsAre("262144", "0"));
    const auto masks = fake.CallsOf("IMG_SetValidDataMask");
    // Group 0 gets 0x3 and group 1 gets 0x5, the valid masks the bookkeeping test expects for its
    // two-group case.
    EXPECT_THAT(Args(masks[0]), ElementsAre("3", "0"));
    EXPECT_THAT(Args(masks[1]), ElementsAre("5", "1"));
    const auto lengths = fake.CallsOf("IMG_SetColDataLen");
    EXPECT_THAT(Args(lengths[0]), ElementsAre("16", "0"));
    EXPECT_THAT(Args(lengths[1]), ElementsAre("16", "1"));
    EXPECT_THAT(Args(fake.CallsOf("SYS_SetFireInteVal")[0]), ElementsAre("50000", "0"));
    // SYS_EnableYLimitFun is outside the ordered steps; only its argument is checked.
    EXPECT_THAT(Args(fake.CallsOf("SYS_EnableYLimitFun")[0]), ElementsAre("0"));
    EXPECT_THAT(Args(fake.CallsOf("SYS_SetPrtEncodeSrc")[0]), ElementsAre("1"));
    EXPECT_EQ(context.Info().dwMainFpgaVer, 0x20170101u);
    EXPECT_EQ(context.Info().dwUsbVersion, 0x300u);
    // Initialisation leaves the construction value of xTolerance unchanged.
    EXPECT_EQ(ke.MachineState().xTolerance, 180);
}

TEST_F(KestrinFake, HeadTablesTakeTheirDefaultsOnlyAtTheFirstInitialisation)
{
    tag_PRINT_PARAM& p = context.Param();
    p.fVoltageDefault[5] = 12.5f;
    p.fTempDefault[5] = 31.0f;
    p.fTempSetValue[5] = 40.0f;
    tag_Printer_Info& info = context.Info();
    info.dwChannelClear[5] = 9;
    CKeObj ke{context};
    ASSERT_EQ(ke.InitKestrin(), 0);
    // nHeadReading is an integer field that receives the voltage default's float bits, so the cast
    // compares bits.
    EXPECT_EQ(uint32_t(info.nHeadReading[5]), FloatBits(12.5f));
    EXPECT_EQ(info.dwHeadReading2[5], FloatBits(31.0f));
    EXPECT_EQ(info.dwChannelClear[5], 0u);
    EXPECT_EQ(ke.MachineState().tempSetValue[5], 40.0f);

    // Initialised already: the readings the boards gave stay, the rest is set again.
    info.nHeadReading[5] = 777;
    info.dwChannelClear[5] = 9;
    p.fTempSetValue[5] = 42.0f;
    ASSERT_EQ(ke.InitKestrin(), 0);
    // A reading taken from the boards survives reinitialisation, while dwChannelClear is zeroed
    // and tempSetValue is copied from the parameters again.
    EXPECT_EQ(info.nHeadReading[5], 777);
    EXPECT_EQ(info.dwChannelClear[5], 0u);
    EXPECT_EQ(ke.MachineState().tempSetValue[5], 42.0f);
}

TEST_F(KestrinFake, InitKestrinFailureCodes)
{
    // The device call forced to a result and the code InitKestrin must return. SYS_DevIsLoaded's
    // own negative result passes straight through as the code.
    struct Case
    {
        const char* call;
        int64_t result;
        int code;
    } cases[] = {
        {"SYS_DevIsLoaded", -1, -1},     {"SYS_DevIsLoaded", -2, -2}, {"SYS_RestartDSP", 0, -3},
        {"SYS_EnableFilberCom", 0, -8},  {"SYS_PHBComIsOk", 0, -4},   {"SYS_MovCardInit", 0, -4},
        {"IMG_SetValidDataMask", 0, -9},
    };
    UseTwoGroupLayout(context.Param());
    for (const Case& c : cases) {
        // A fresh fake per case, so Names().back() sees only this case's calls.
        CBrindleFake local;
        context.SetDeviceApi(local.Api());
        // A host per case collects only this case's boxes.
        CScriptedHost boxes;
        context.SetHost(&boxes);
        CKeObj ke{context};
        ke.SetMachineParameter(0);
        ke.MachineState().initialised = 1; // a board initialised before loses the flag when a step fails
        // The default success for the load check. The case's own SetResult follows, so the
        // SYS_DevIsLoaded cases override it.
        local.SetResult("SYS_DevIsLoaded", 0);
        local.SetResult("SYS_IsUsb30FirstPower", 0);
        local.SetResult(c.call, c.result);
        const uint64_t start = clock.NowMs();
        EXPECT_EQ(ke.InitKestrin(), c.code) << c.call;
        EXPECT_EQ(ke.MachineState().initialised.load(), 0) << c.call;
        // A fiber link failure is tried twice, at least 300 ms of virtual time apart, and only
        // this failure shows a box.
        if (c.code == -8) {
            EXPECT_EQ(local.CallsOf("SYS_EnableFilberCom").size(), 2u);
            EXPECT_GE(clock.NowMs() - start, 300u);
            EXPECT_THAT(boxes.Texts(), ElementsAre("Fiber Error"));
        } else {
            EXPECT_TRUE(boxes.Texts().empty()) << c.call;
        }
        // The step that failed is the last one taken (the first power-on query goes with the board check).
        EXPECT_EQ(local.Names().back(), c.code > -3 ? "SYS_IsUsb30FirstPower" : c.call);
    }
    // The scoped host is destroyed at the end of each iteration, so the fixture's host is restored
    // before the context could reach the destroyed one.
    context.SetHost(&host);
}

TEST_F(KestrinFake, InitKestrinOnAFirstPowerOnSwitchesTheOutputsOffEvenWithoutABoard)
{
    fake.SetResult("SYS_IsUsb30FirstPower", 1);
    fake.SetResult("SYS_DevIsLoaded", -1);
    CKeObj ke{context};
    EXPECT_EQ(ke.InitKestrin(), -1);
    // On a first power-on the outputs are switched off (argument 0) even though the load check
    // already failed, and -1 is still returned.
    EXPECT_THAT(fake.Names(), ElementsAre("SYS_DevIsLoaded", "SYS_IsUsb30FirstPower", "SYS_EnableOutput"));
    EXPECT_THAT(Args(fake.CallsOf("SYS_EnableOutput")[0]), ElementsAre("0"));
}

TEST_F(KestrinFake, AHighSpeedLinkIsReportedAndTheInitialisationGoesOn)
{
    fake.SetResult("SYS_DevIsLoaded", 0);
    fake.SetResult("SYS_IsSuperDeivce", 0);
    CKeObj ke{context};
    EXPECT_EQ(ke.InitKestrin(), 0);
    // A zero result from the device-kind query is reported in a box, yet InitKestrin still returns
    // 0.
    EXPECT_THAT(host.Texts(), ElementsAre("Usb2.0 Device"));
}

TEST_F(KestrinFake, ChannelAndHeadGroupBookkeeping)
{
    // Channels are listed as index 2c+s for colour c and split s. The expected values follow group
    // = channel / (channelCount / headGroups) and bit = (channel mod group size) / 4. Channels at
    // or past the channel count are skipped, and a group above 3 is counted as group 0. Example,
    // "four groups of 16": 52, 53 and 60 fall in group 3 with bits 1, 1 and 3, giving mask 0xA and
    // count 3.
    struct Case
    {
        const char* name;
        uint32_t channelCount, headGroups;
        std::vector<uint32_t> channels; // colour c, split s -> channels[2 c + s], one group
        unsigned count;
        uint32_t mask;
        std::array<uint32_t, 4> perGroup, valid;
    } cases[] = {
        {"two groups", 128, 2, {0, 1, 4, 5, 64, 65, 72, 73}, 8, 0x3, {4, 4, 0, 0}, {0x3, 0x5, 0, 0}},
        {"beyond the channel count", 8, 1, {0, 1, 4, 5, 8, 9, 300, 7}, 5, 0x1, {5, 0, 0, 0}, {0x3, 0, 0, 0}},
        {"four groups of 16", 64, 4, {0, 20, 36, 52, 53, 60, 2, 3}, 8, 0xF, {3, 1, 1, 3}, {0x1, 0x2, 0x2, 0xA}},
        {"group above 3 counts as 0", 80, 5, {64, 0, 68, 1, 2, 3, 4, 5}, 8, 0x1, {8, 0, 0, 0}, {0x3, 0, 0, 0}},
    };
    // Every case sets each field the bookkeeping reads, and the bookkeeping starts its counts afresh.
    for (const Case& c : cases) {
        tag_PRINT_PARAM& p = context.Param();
        p.nChannelCount = c.channelCount;
        p.nHeadGroups = c.headGroups;
        p.nColours = uint32_t(c.channels.size() / 2);
        p.nSplitCount = 2;
        for (size_t i = 0; i < c.channels.size(); ++i)
            p.dwChannelMap[i / 2][0][i % 2] = c.channels[i];
        CKeObj ke{context};
        ke.SetMachineParameter(1);
        unsigned count = 0;
        // Twice: the second run must find the same, not add to the first.
        ASSERT_EQ(ke.Machine().headGroups.CalCVPDMask(count), 1);
        // The second run must give the same counts and masks, which shows the bookkeeping restarts
        // rather than accumulates.
        ASSERT_EQ(ke.Machine().headGroups.CalCVPDMask(count), 1);
        EXPECT_EQ(count, c.count) << c.name;
        EXPECT_EQ(context.Module().headGroupMask, c.mask) << c.name;
        for (int g = 0; g < 4; ++g) {
            EXPECT_EQ(ke.MachineState().channelsPerGroup[g], c.perGroup[size_t(g)]) << c.name << " group " << g;
            EXPECT_EQ(ke.MachineState().validDataMask[g], c.valid[size_t(g)]) << c.name << " group " << g;
            // The valid masks are kept both on the object and in the module state, and the two
            // must agree.
            EXPECT_EQ(context.Module().validDataMask[g], c.valid[size_t(g)]) << c.name << " group " << g;
        }
    }
}

TEST_F(KestrinFake, ApplicationControlWord)
{
    // Roll mode sets bit 0 and a nonzero inversion sets bit 1 (5 gives 2). A supply count of 8
    // leaves bit 2 clear, while 9 and 12 set it. So {1, 1, 12} gives 1+2+4 = 7.
    struct Case
    {
        int roll;
        uint32_t inversion, supplies, word;
    } cases[] = {{0, 0, 8, 0}, {1, 0, 8, 1}, {0, 5, 8, 2}, {0, 0, 9, 4}, {1, 1, 12, 7}};
    // The word as the board gets it with the head type when the board is brought up.
    for (const Case& c : cases) {
        CKeObj ke{context};
        ke.ManualMotion().EnableRollMode(c.roll);
        context.Param().bHomeRight = c.inversion;
        context.Param().nInkSupplyCount4 = c.supplies;
        fake.Clear();
        EXPECT_EQ(ke.InitKestrin(), 0);
        const auto types = fake.CallsOf("SYS_SetPHType");
        ASSERT_FALSE(types.empty());
        // The control word is the third argument of the first SYS_SetPHType.
        EXPECT_EQ(types[0].args[2], std::to_string(c.word)) << c.roll << " " << c.inversion << " " << c.supplies;
    }
}

// ---- Head-driver links

namespace {
std::vector<uint32_t> g_kindReads;
size_t g_kindRead = 0;
// Stands in for SYS_QueryDrvInfomation. Item 31 returns the next scripted kind reading, repeating
// the last one when they run out, and counts the reads. Every other item returns 0x11, which ends
// up in dwDrvInfo.
uint32_t KindSequence(int, int item)
{
    if (item != 31) return 0x11;
    const uint32_t v = g_kindReads[std::min(g_kindRead, g_kindReads.size() - 1)];
    ++g_kindRead;
    return v;
}
} // namespace

TEST_F(KestrinFake, DriverBoardKindIsTakenWhenTwoReadingsAgree)
{
    // Readings are taken until two agree, at most three. 0x160 and 0x16F count as agreeing, so the
    // low hex digit is not compared. Only an agreed 0x160 marks the board as that kind: three
    // readings with no agreement, or agreement on 0x150 or 0x120, give 0.
    struct Case
    {
        std::vector<uint32_t> reads;
        size_t readsTaken;
        int is160;
    } cases[] = {
        {{0x160, 0x16F}, 2, 1},        {{0x150, 0x160, 0x161}, 3, 1}, {{0x160, 0x150, 0x170}, 3, 0},
        {{0x160, 0x150, 0x150}, 3, 0}, {{0x120, 0x120}, 2, 0},
    };
    BrindleApi api = fake.Api();
    api.SYS_QueryDrvInfomation = &KindSequence;
    context.SetDeviceApi(api);
    context.Param().nColours = 1;
    // Channel 20 lies on board 5, four channels a board.
    context.Param().dwChannelMap[0][0][0] = 20; // board 5
    fake.SetResult("SYS_GetDrvLinkState", 1 << 5);
    for (const Case& c : cases) {
        g_kindReads = c.reads;
        g_kindRead = 0;
        CKeObj ke{context};
        // The info record lives on the context and outlives each object, so the flag is cleared
        // before every case.
        context.Info().dwDrvKind160[5] = 0;
        EXPECT_EQ(ke.Machine().headDrive.EnableDrvConnect(1), 1);
        EXPECT_EQ(g_kindRead, c.readsTaken);
        EXPECT_EQ(ke.MachineState().board160[5], c.is160);
        // A 0x160 board is recorded as kind 2, any other as 0.
        EXPECT_EQ(ke.MachineState().boardKind[5], c.is160 ? 2 : 0);
        EXPECT_EQ(context.Info().dwDrvKind160[5], uint32_t(c.is160));
        EXPECT_EQ(context.Info().dwDrvInfo[5], 0x11u);
        EXPECT_EQ(context.Info().dwDrvLinkMask, 1u << 5);
    }
}

// A board whose link did not open is not done: the next head on it tries it again.
TEST_F(KestrinFake, DriverConnectVisitsEachLinkedBoardAndMarksTheFailed)
{
    UseTwoGroupLayout(context.Param());
    context.Param().dwChannelMap[1][0][0] = 2;                   // colour 1 on board 0 as well
    // Board 18 carries heads but its link bit is clear, so it is never visited.
    fake.SetResult("SYS_GetDrvLinkState", (1 << 0) | (1 << 16)); // board 18 not linked
    fake.SetResult("SYS_EnableDrvCom", 0);
    CKeObj ke{context};
    EXPECT_EQ(ke.Machine().headDrive.EnableDrvConnect(1), 1);
    std::vector<std::string> boards;
    for (const auto& call : fake.CallsOf("SYS_EnableDrvSet"))
        boards.push_back(call.args[0]);
    // Board 0 is visited twice: its link failed on the first head, so the next head on it tries
    // again.
    EXPECT_THAT(boards, ElementsAre("0", "0", "16"));
    // Six calls over three visits: two communication attempts per visit.
    EXPECT_EQ(fake.CallsOf("SYS_EnableDrvCom").size(), 6u);
    EXPECT_EQ(ke.MachineState().failedDriverBoards, (1u << 0) | (1u << 16));
    // No board information is queried while every link is failing.
    EXPECT_TRUE(fake.CallsOf("SYS_QueryDrvInfomation").empty());

    // Opened: one visit a board however many heads it carries.
    fake.Clear();
    fake.SetResult("SYS_EnableDrvCom", 1);
    EXPECT_EQ(ke.Machine().headDrive.EnableDrvConnect(0), 1);
    boards.clear();
    for (const auto& call : fake.CallsOf("SYS_SetDrvDelay"))
        boards.push_back(call.args[0]);
    // Once each link opens, each linked board is set up once, even though board 0 carries two
    // colours.
    EXPECT_THAT(boards, ElementsAre("0", "16"));
    EXPECT_EQ(ke.MachineState().failedDriverBoards, 0u);
}

TEST_F(KestrinFake, EnableDrvSetTriesARefusedBoardOnceMore)
{
    // Bits 0, 2 and 31 are set, so boards 0, 2 and 31 are visited.
    fake.SetResult("SYS_GetDrvLinkState", 0x80000005);
    fake.SetResult("SYS_EnableDrvSet", 0);
    CKeObj ke{context};
    EXPECT_EQ(ke.Machine().headDrive.EnableDrvSet(1), 1);
    std::vector<std::string> boards;
    for (const auto& call : fake.CallsOf("SYS_EnableDrvSet"))
        boards.push_back(call.args[0] + "/" + call.args[1]);
    // Each refused board is tried once more before the next board.
    EXPECT_THAT(boards, ElementsAre("0/1", "0/1", "2/1", "2/1", "31/1", "31/1"));
}

TEST_F(KestrinFake, VcomOutputOnTheBoardsOfThe0x160Kind)
{
    CKeObj ke{context};
    ke.MachineState().board160[2] = 1;
    // Board 9 is marked as the 0x160 kind but is not linked, so only board 2 gets the Vcom
    // command.
    ke.MachineState().board160[9] = 1; // not linked
    fake.SetResult("SYS_GetDrvLinkState", (1 << 2) | (1 << 3));
    context.Param().nVcomExtra = 1;
    fake.SetResult("IMG_GetPrintState", 0);
    EXPECT_EQ(ke.Machine().headDrive.EnableRicohVcomOut(1, 1), 1);
    // Switching on is repeated four times, each a setting-mode enable and the Vcom command.
    const auto on = fake.CallsOf("SYS_EnableDrvVcomOut");
    ASSERT_EQ(on.size(), 4u);
    EXPECT_THAT(Args(on[0]), ElementsAre("2", "1", "1", "1"));
    EXPECT_EQ(fake.CallsOf("SYS_EnableDrvSet").size(), 4u);
    // Switching on is recorded in the module state as Vcom mode 1.
    EXPECT_EQ(context.Module().vcomMode, 1);

    // Off: once, with three attempts when refused; refused altogether while engine 0 prints.
    fake.Clear();
    fake.SetResult("SYS_EnableDrvVcomOut", 0);
    EXPECT_EQ(ke.Machine().headDrive.EnableRicohVcomOut(0, 0), 1);
    EXPECT_EQ(fake.CallsOf("SYS_EnableDrvVcomOut").size(), 3u);
    EXPECT_THAT(Args(fake.CallsOf("SYS_EnableDrvVcomOut")[0]), ElementsAre("2", "0", "0", "0"));
    fake.Clear();
    fake.SetResult("IMG_GetPrintState", 1);
    // While engine 0 reports printing, switching off returns 0 and sends nothing.
    EXPECT_EQ(ke.Machine().headDrive.EnableRicohVcomOut(0, 0), 0);
    EXPECT_TRUE(fake.CallsOf("SYS_EnableDrvVcomOut").empty());
}

TEST_F(KestrinFake, VoltageFrontOperations)
{
    CKeObj ke{context};
    // Any voltage, even a negative or far too large one, is accepted, and none of these calls
    // issues SYS_McuExecute (only the two below are recorded).
    for (float volts : {-1.0f, 0.0f, 3.2f, 3.5f, 100.0f})
        EXPECT_EQ(ke.Machine().headDrive.VT_SetADstdVol(volts), 1) << volts;
    EXPECT_EQ(ke.Machine().headDrive.VT_EnableVolAdj(1), 1);
    EXPECT_EQ(ke.Machine().headDrive.VT_EnableVolAdj(0), 1);
    const auto commands = fake.CallsOf("SYS_McuExecute");
    ASSERT_EQ(commands.size(), 2u);
    // Enabling sends command 1 and disabling sends command 2, both with -1 and 0.
    EXPECT_THAT(Args(commands[0]), ElementsAre("1", "-1", "0"));
    EXPECT_THAT(Args(commands[1]), ElementsAre("2", "-1", "0"));
    EXPECT_EQ(context.Module().headVoltageOk.load(), 0);
    // The check itself sets the module's headVoltageOk flag from 0 to 1.
    EXPECT_EQ(ke.Machine().headDrive.CheckPhVoltageIsOk(), 1);
    EXPECT_EQ(context.Module().headVoltageOk.load(), 1);
}

// ---- Safe power-down

TEST_F(KestrinFake, SecurityExitWithoutABoardOrInitialisation)
{
    CKeObj ke{context};
    fake.SetResult("SYS_DevIsLoaded", -1);
    EXPECT_EQ(ke.SecurityExit(), 0);
    // With no board loaded, only the load check is made and the exit still returns 0.
    EXPECT_THAT(fake.Names(), ElementsAre("SYS_DevIsLoaded"));
    fake.Clear();
    fake.SetResult("SYS_DevIsLoaded", 0);
    EXPECT_EQ(ke.SecurityExit(), 0);
    // Loaded but never initialised: the inited flag, the supply and the run-out flag are set, and
    // 0 is returned.
    EXPECT_THAT(fake.Names(),
                ElementsAre("SYS_DevIsLoaded", "SYS_SetInitedFlag", "SYS_EnableSupply", "SYS_SetRunOutFlag"));
}

// ---- EEPROM record

TEST_F(KestrinFake, EepromRecordWithoutARecord)
{
    CKeObj ke{context};
    EXPECT_EQ(ke.SaveParamToDevice(nullptr), 0);
    EXPECT_EQ(ke.LoadParamFromDevice(nullptr), 0);
    // A null record returns 0 before any device call is made.
    EXPECT_TRUE(fake.Names().empty());
}

namespace {
// What the EEPROM gives back on the read-back of a save.
enum class ReadBack { Same, Short, WrongCrc, Refused };
ReadBack g_readBack = ReadBack::Same;
// The EEPROM image the fake write stores and the fake read copies back.
std::vector<uint8_t> g_eeprom(1180);
int EepromWrite(const uint8_t* data, uint32_t, int length)
{
    g_eeprom.assign(data, data + length);
    return 1;
}
// Copies *length bytes of the image back, then applies the scripted fault. Short reports 4 bytes
// fewer, WrongCrc flips bit 0 of byte 9, and Refused returns 0 without copying.
int EepromRead(uint8_t* buffer, uint32_t, int* length)
{
    if (g_readBack == ReadBack::Refused) return 0;
    std::memcpy(buffer, g_eeprom.data(), size_t(*length));
    if (g_readBack == ReadBack::Short) *length -= 4;
    if (g_readBack == ReadBack::WrongCrc) buffer[9] ^= 1;
    return 1;
}
} // namespace

TEST_F(KestrinFake, AFailedVerifyLeavesTheCallersRecord)
{
    struct Case
    {
        ReadBack readBack;
        int result;
    } cases[] = {{ReadBack::Same, 1}, {ReadBack::Short, 0}, {ReadBack::WrongCrc, 0}, {ReadBack::Refused, 0}};
    BrindleApi api = fake.Api();
    api.SYS_EPROM_Write = &EepromWrite;
    api.SYS_EPROM_Read = &EepromRead;
    context.SetDeviceApi(api);
    CKeObj ke{context};
    for (const Case& c : cases) {
        g_readBack = c.readBack;
        // A marker and a counting body give the record known content, so any change made by the
        // save shows up in the memcmp.
        tag_EPROM_DATA record{};
        record.dwMarker = 0x600DF00D;
        for (size_t i = 0; i < sizeof record.Body; ++i)
            record.Body[i] = uint8_t(i);
        tag_EPROM_DATA expected = record;
        // The CRC covers the first 1176 bytes, and the save must store it in dwCrc.
        expected.dwCrc = Crc32NoFinalXor(&expected, 1176);
        const uint64_t start = clock.NowMs();
        EXPECT_EQ(ke.SaveParamToDevice(&record), c.result) << int(c.readBack);
        // Whether or not the verify passes, the caller's record comes back with its CRC filled in
        // and its body unchanged.
        EXPECT_EQ(std::memcmp(&record, &expected, sizeof record), 0) << int(c.readBack);
        // The write itself always happens, so the image holds the full record with its CRC in
        // every case.
        EXPECT_EQ(std::memcmp(g_eeprom.data(), &expected, sizeof expected), 0) << int(c.readBack);
        // Each save takes exactly 100 ms of virtual time, including the refused read-back.
        EXPECT_EQ(clock.NowMs() - start, 100u);
    }
}
