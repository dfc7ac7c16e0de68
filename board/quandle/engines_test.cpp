// Print engines against the simulated board and machine: pass set-up, firing on a moving carriage, print state,
// flash jetting, sub-board enabling and the driver link state.
#include "board/quandle/internal/transport.h"
#include "board/quandle/testing/motion_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

using quandle::kModuleEnableGuard;

// IMG_SetPrintParam stores this address in 128-byte units, as 0x400000.
constexpr uint32_t kAddress = 0x20000000; // bank 1
constexpr uint32_t kColumnBytes = 16;

// Fills columns × 16 bytes from the seed and the byte position, so each engine and direction case
// gets different data and each fired column can be matched against its slice.
std::vector<uint8_t> ColumnBytes(uint32_t columns, uint8_t seed)
{
    std::vector<uint8_t> v(size_t(columns) * kColumnBytes);
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = uint8_t(seed + i * 13 + (i >> 4));
    return v;
}

struct PassCase
{
    const char* name;
    int engine;
    int direction; // 1: towards increasing counts
    // start is the print-encoder count of column 0, and rate is the number of counts between
    // columns.
    uint32_t start;
    uint32_t rate;
    uint32_t columns;
};

class EnginePass : public MachineTest, public ::testing::WithParamInterface<PassCase>
{
};

// Arms one engine, moves over every column but the last, rewrites the last column in image memory,
// then finishes the pass. The fired data therefore shows that a column is read at the moment it
// fires, not at arming.
TEST_P(EnginePass, ArmedEngineFiresItsColumnsAsTheCarriagePasses)
{
    const PassCase& c = GetParam();
    OpenMachine();
    const int64_t here = machine->PrintEncoder();
    const std::vector<uint8_t> image = ColumnBytes(c.columns, uint8_t(c.engine * 40 + c.direction));
    board->SetImageMemory(kAddress, image);

    ASSERT_EQ(IMG_SetPrintParam(c.engine, kAddress, c.columns, c.start, c.direction), 1);
    ASSERT_EQ(IMG_SetPrtResolution(c.engine, c.rate, kColumnBytes), 1);
    ASSERT_EQ(IMG_StartPrint(1u << c.engine), 1u << c.engine);
    uint32_t progress = 0;
    // Right after the start, progress equals the whole column count: it counts the columns still
    // to fire.
    EXPECT_EQ(IMG_GetPrtState(c.engine, &progress, nullptr), 1);
    EXPECT_EQ(progress, c.columns);

    // Move to just before the last column and stop: the engine stays armed with one column left.
    const int64_t last = c.direction ? int64_t(c.start) + int64_t(c.rate) * (c.columns - 1)
                                     : int64_t(c.start) - int64_t(c.rate) * (c.columns - 1);
    const int64_t toLast = c.direction ? last - 1 - here : here - (last + 1);
    // Fails when the carriage already stands past the stop point, since the move only goes in the
    // pass direction.
    ASSERT_GT(toLast, 0);
    ASSERT_EQ(MOV_Run(0, c.direction, 50000, int(toLast), 1), 1);
    EXPECT_EQ(IMG_GetPrtState(c.engine, &progress, nullptr), 1);
    EXPECT_EQ(progress, 1u);

    // The last column is read when it fires: change it now.
    std::vector<uint8_t> changed(kColumnBytes, 0xA5);
    board->SetImageMemory(kAddress + (c.columns - 1) * kColumnBytes, changed);
    // 100 more counts take the carriage past the last column, after which the engine is idle with
    // nothing left.
    ASSERT_EQ(MOV_Run(0, c.direction, 50000, 100, 1), 1);
    EXPECT_EQ(IMG_GetPrtState(c.engine, &progress, nullptr), 0);
    EXPECT_EQ(progress, 0u);

    const std::vector<SimFiredColumn> fired = machine->FiredColumns();
    ASSERT_EQ(fired.size(), c.columns);
    for (uint32_t j = 0; j < c.columns; ++j) {
        const int64_t at =
            c.direction ? int64_t(c.start) + int64_t(j) * c.rate : int64_t(c.start) - int64_t(j) * c.rate;
        EXPECT_EQ(fired[j].engine, c.engine);
        EXPECT_EQ(fired[j].column, j);
        EXPECT_EQ(fired[j].position, at);
        const std::vector<uint8_t> want =
            j + 1 == c.columns
                ? changed
                : std::vector<uint8_t>(image.begin() + j * kColumnBytes, image.begin() + (j + 1) * kColumnBytes);
        EXPECT_EQ(fired[j].data, want) << "column " << j;
    }
    // A pass is armed exactly once, with the address, column length and rate as given.
    const std::vector<SimEngineArming> armed = machine->Armings();
    ASSERT_EQ(armed.size(), 1u);
    EXPECT_EQ(armed[0].address, kAddress);
    EXPECT_EQ(armed[0].columnBytes, kColumnBytes);
    EXPECT_EQ(armed[0].rate, c.rate);
}

// The name field becomes the test name. Rates run from 1 to 127, the largest value the 7-bit rate
// field holds.
INSTANTIATE_TEST_SUITE_P(Passes, EnginePass,
                         ::testing::Values(PassCase{"Engine0Forward", 0, 1, 79500100, 3, 20},
                                           PassCase{"Engine0Backward", 0, 0, 79499900, 2, 25},
                                           PassCase{"Engine1Forward", 1, 1, 79500050, 127, 6},
                                           PassCase{"Engine1Backward", 1, 0, 79499000, 1, 40}),
                         [](const ::testing::TestParamInfo<PassCase>& i) { return std::string(i.param.name); });

TEST_F(MachineTest, PausedEngineHoldsItsPlaceAndStopIdlesIt)
{
    OpenMachine();
    // Column 0 lies 10 counts ahead of the carriage, with one count between columns.
    const uint32_t start = uint32_t(machine->PrintEncoder()) + 10;
    ASSERT_EQ(IMG_SetPrintParam(0, kAddress, 5, start, 1), 1);
    ASSERT_EQ(IMG_SetPrtResolution(0, 1, kColumnBytes), 1);
    ASSERT_EQ(IMG_StartPrint(1), 1u);
    ASSERT_EQ(IMG_PausePrint(1), 1u);
    EXPECT_EQ(IMG_GetPrtState(0, nullptr, nullptr), 2);
    ASSERT_EQ(MOV_Run(0, 1, 1000, 12, 1), 1); // passes columns 0 to 2 while paused
    ASSERT_EQ(IMG_ContinuePrint(1), 1u);
    ASSERT_EQ(MOV_Run(0, 1, 1000, 10, 1), 1);
    uint32_t progress = 0;
    EXPECT_EQ(IMG_GetPrtState(0, &progress, nullptr), 1);
    EXPECT_EQ(progress, 5u); // still waiting at column 0, which is behind the carriage
    // Going back 30 counts puts the carriage behind column 0 again, and the 30 counts forward then
    // pass all five columns.
    ASSERT_EQ(MOV_Run(0, 0, 1000, 30, 1), 1);
    ASSERT_EQ(MOV_Run(0, 1, 1000, 30, 1), 1); // back over the pass: one column a count
    EXPECT_EQ(IMG_GetPrtState(0, &progress, nullptr), 0);
    EXPECT_EQ(machine->FiredColumnCount(), 5u);

    // A second start re-arms the idle engine, and a stop returns it to state 0 with progress 0.
    ASSERT_EQ(IMG_StartPrint(1), 1u);
    EXPECT_EQ(IMG_GetPrtState(0, &progress, nullptr), 1);
    ASSERT_EQ(IMG_StopPrint(1), 1u);
    EXPECT_EQ(IMG_GetPrtState(0, &progress, nullptr), 0);
    EXPECT_EQ(progress, 0u);
}

// The main program switches flashing off from its own thread while the print thread starts passes. Such a change
// of an engine's control register, read before a pass start and written after it, must not write back the run bit
// it read clear: the engine would idle at once and the pass be lost. The flash-off stands between its read and its
// write until the pass has started, or for a while when the start has to wait for it.
struct ModifyGap
{
    // Shared between the hook that runs inside the flash-off's read-modify-write and the test
    // thread. Every field is guarded by mutex.
    std::mutex mutex;
    std::condition_variable changed;
    bool inGap = false;
    bool started = false;
    bool used = false;

    static ModifyGap& Get()
    {
        static ModifyGap gap;
        return gap;
    }
    static void Hold(uint16_t reg)
    {
        ModifyGap& g = Get();
        std::unique_lock lock(g.mutex);
        // Only the first modify of register 32, engine 0's control, is held. Other registers and
        // later modifies pass straight through.
        if (reg != 32 || g.used) return;
        g.used = true;
        g.inGap = true;
        g.changed.notify_all();
        // Waits at most 200 ms for the start. If the start is blocked behind the held modify, the
        // timeout lets the flash-off finish so that neither thread waits for ever.
        g.changed.wait_for(lock, std::chrono::milliseconds(200), [&] { return g.started; });
    }
};

TEST_F(MachineTest, ControlChangeOnAnotherThreadKeepsAPassStarted)
{
    OpenMachine();
    const uint32_t start = uint32_t(machine->PrintEncoder()) + 10;
    ASSERT_EQ(IMG_SetPrintParam(0, kAddress, 5, start, 1), 1);
    ASSERT_EQ(IMG_SetPrtResolution(0, 1, kColumnBytes), 1);
    // The stop leaves the run bit clear, which is the value the flash-off reads before the start.
    ASSERT_EQ(IMG_StopPrint(1), 1u); // the run bit clear, as after a stop

    ModifyGap& gap = ModifyGap::Get();
    // The state is static and outlives earlier tests, so it is reset before the hook is set.
    gap.inGap = gap.started = gap.used = false;
    quandle::SetModifyGapHook(&ModifyGap::Hold);
    std::thread flashOff([] { IMG_FlashPrint(0, 1, 0, 1, 1); });
    {
        std::unique_lock lock(gap.mutex);
        // The start is issued only after the flash-off has read the control register and stands in
        // its gap.
        gap.changed.wait(lock, [&] { return gap.inGap; });
    }
    const uint32_t started = IMG_StartPrint(1);
    {
        std::lock_guard lock(gap.mutex);
        gap.started = true;
    }
    gap.changed.notify_all();
    flashOff.join();
    quandle::SetModifyGapHook(nullptr);

    EXPECT_EQ(started, 1u);
    EXPECT_EQ(IMG_GetPrtState(0, nullptr, nullptr), 1); // printing, not idle
    // 0x34 covers the run bit (4) and both flash bits (0x30): run set and flash clear mean both
    // changes took effect.
    EXPECT_EQ(board->Register(32) & 0x34u, 4u);         // run bit set, flashing off
}

TEST_F(MachineTest, EngineRegisterForms)
{
    OpenMachine();
    // Presets bits 0-7 and 15 together with old rate and length fields. The result shows that only
    // bits 8-14 and 16 upward are replaced: 0xFF is cut to 0x7F, and 4000 bytes are stored as
    // 1000.
    board->SetRegister(40, 0x8000u | 0x40u | 0x12u << 8 | 0x55u << 16);
    ASSERT_EQ(IMG_SetPrtResolution(1, 0xFF, 4000), 1);
    EXPECT_EQ(board->Register(40), 0x8000u | 0x40u | 0x7Fu << 8 | 1000u << 16); // bits 0-7 and 15 kept

    struct
    {
        uint32_t interval;
        uint32_t written;
    } intervals[] = {{1500, 200}, {5001, 500}, {0, 200}, {100000, 10000}};
    for (auto c : intervals) {
        ASSERT_EQ(IMG_SetFireInteVal(3, c.interval), 1);
        EXPECT_EQ(board->Register(38), c.written) << c.interval;
        EXPECT_EQ(board->Register(46), c.written) << c.interval;
    }

    board->ClearLogs();
    EXPECT_EQ(IMG_StartPrint(2), 2u);
    // Mask 2 means engine 1 only. Engine 0's register gets no write, and engine 1's gets two: run
    // clear, then run set.
    const std::vector<uint32_t> e0 = Writes(32), e1 = Writes(40);
    EXPECT_TRUE(e0.empty());
    ASSERT_EQ(e1.size(), 2u);
    EXPECT_EQ(e1[0] & 4, 0u);
    EXPECT_EQ(e1[1] & 4, 4u);

    EXPECT_EQ(IMG_SetPrintParam(2, 0, 1, 1, 1), 0); // no engine 2: its registers would be the motion block
    // Bit 2 names no engine, so nothing is done and the mask is 0.
    EXPECT_EQ(IMG_StartPrint(4), 0u);

    // The mask names exactly the engines whose writes went: engine 0's first write fails every attempt.
    board->InjectFault(0xB5, 5, SimFault::Fail);
    EXPECT_EQ(IMG_StartPrint(3), 2u);
    // With engine 0's modify failing, pause reports only engine 1.
    board->InjectFault(0xB3, 5, SimFault::Fail);
    EXPECT_EQ(IMG_PausePrint(3), 2u);
}

// Item 31 with 9 in bits 16-19 gives nine drivers per card, so sub-board 1's two drivers land at
// bits 9 and 10. With 8 they land at bits 8 and 9.
TEST_F(MachineTest, SataMotionCardsLinkStateByDriversPerCard)
{
    struct
    {
        uint32_t item31;
        uint32_t expected;
    } cases[] = {{0x53090000, 0x1FF | 0x3u << 9}, {0x53080000, 0xFF | 0x3u << 8}};
    for (auto c : cases) {
        SimScenario s = WithSubBoard(6, 1, 0x1FF);
        // Sub-board 1 copies sub-board 0's set-up but links only drivers 0 and 1.
        s.subBoards[1] = s.subBoards[0];
        s.subBoards[1].linkedDrivers = 0x3;
        OpenMachine(s, {}, 6);
        for (int b = 0; b < 2; ++b)
            board->WithSubBoard(b, [&](CSimSubBoard& sb) { sb.info[31] = c.item31; });
        ASSERT_EQ(CTL_EnablePrtModule(1), 3u);
        ASSERT_TRUE(quandle::SataMotionCard(1));
        EXPECT_EQ(CTL_GetDrvLinkState(), c.expected) << std::hex << c.item31;
        SYS_CloseDevice();
        // Discovery is global to the library and survives the close, so it is reset before the
        // next case.
        quandle::ResetSubBoardDiscovery();
    }
}

TEST_F(MachineTest, FlashJettingAndStateCodes)
{
    OpenMachine();
    struct
    {
        float f, t1, t2;
        uint32_t period, widths;
    } cases[] = {{0, 1, 1, 2, 0x00010001},
                 {1000, 0.0625f, 0.03125f, 16, 31u << 16 | 31},
                 {100, 0.5f, 0.25f, 160, 25u << 16 | 25},
                 {4, 0.5f, 1.0f, 4000, 4u << 16 | 1},
                 {1, 100000, 0, 16000, 65535}};
    // Example f = 1000, t1 = 0.0625, t2 = 0.03125: period 16, 62.5 truncates to 62 and 31.25 to
    // 31, so second = 31 and first = 62 - 31 = 31. Example f = 1, t1 = 100000: first is capped at
    // 65535, and second is 0.
    for (auto c : cases) {
        ASSERT_EQ(IMG_FlashPrint(1, 1, c.f, c.t1, c.t2), 1);
        EXPECT_EQ(board->Register(16), c.period) << c.f;
        EXPECT_EQ(board->Register(17), c.widths) << c.f;
    }
    // Flash on sets bits 4 and 5 of engine 0's control register.
    EXPECT_EQ(board->Register(32) & 0x30, 0x30u);
    EXPECT_EQ(IMG_GetPrtState(0, nullptr, nullptr), 3); // flash wins over idle
    ASSERT_EQ(IMG_FlashPrint(0, 1, 0, 0, 0), 1);
    EXPECT_EQ(board->Register(32) & 0x30, 0u);
    EXPECT_EQ(IMG_GetPrtState(0, nullptr, nullptr), 0);
    // Five calls with on and one with off produce two recorded changes, so the machine records
    // changes rather than calls.
    ASSERT_EQ(machine->FlashChanges().size(), 2u);

    // Register 37 is engine 0's status word at +5, passed out unchanged.
    board->SetRegister(37, 0x1234);
    uint32_t progress = 0, status = 0;
    EXPECT_EQ(IMG_GetPrtState(0, &progress, &status), 0);
    EXPECT_EQ(status, 0x1234u);
    board->InjectFault(0xB3, 5, SimFault::Fail);
    // With the reads failing, state is 4 and progress keeps the 65535 written first.
    EXPECT_EQ(IMG_GetPrtState(0, &progress, nullptr), 4);
    EXPECT_EQ(progress, 65535u);
}

TEST_F(MachineTest, EncoderIndexAndMotionSubBoardInRegisterZero)
{
    OpenMachine({}, {}, 12, 1u << 16);
    board->SetRegister(0, 0x00C02000u | 1u << 20);
    ASSERT_EQ(SYS_SetPrtEncoderIndex(0x15), 1);
    // Index 0x15 keeps its low 4 bits, so 5 replaces the preset 1 at bit 20. Bits 22 and 23
    // (0xC00000) lie outside the clear mask and stay, and bits 13 and 17 are set from the
    // configuration.
    EXPECT_EQ(board->Register(0), 0x00C00000u | 5u << 20 | 1u << 13 | 1u << 17);
    ASSERT_EQ(SYS_SetCMSigSrc(1), 1);
    // SYS_SetCMSigSrc changes the library's motion sub-board as well as bit 15.
    EXPECT_EQ(quandle::MotionSubBoard(), 1);
    EXPECT_NE(board->Register(0) & 1u << 15, 0u);
    ASSERT_EQ(SYS_SetCMSigSrc(0), 1);
    EXPECT_EQ(board->Register(0) & 1u << 15, 0u);
}

struct KindCase
{
    uint32_t kind;
    uint32_t item31;
    uint32_t enableCommand;
    int perCard;
    bool sata;
};

class ModuleEnable : public MachineTest, public ::testing::WithParamInterface<KindCase>
{
};

// For each kind, checks the first command sub-board 0 ran, its version from info item 0, and the
// driver count and SATA flag learned from item 31.
TEST_P(ModuleEnable, EnablesPresentSubBoardsAndLearnsTheirDrivers)
{
    const KindCase& c = GetParam();
    OpenMachine(WithSubBoard(c.kind, 1, 0), {}, c.kind);
    board->WithSubBoard(0, [&](CSimSubBoard& s) {
        s.info[0] = 0x20190505;
        s.info[31] = c.item31;
    });
    EXPECT_EQ(CTL_EnablePrtModule(1), 1u);
    const std::vector<uint32_t> commands = TakeCommands();
    ASSERT_FALSE(commands.empty());
    EXPECT_EQ(commands[0], c.enableCommand);
    EXPECT_EQ(quandle::SubBoardVersion(0), 0x20190505u);
    EXPECT_EQ(CTL_GetMovDrvMaxCount(), c.perCard);
    EXPECT_EQ(quandle::SataMotionCard(0), c.sata);
    EXPECT_EQ(CTL_EnablePrtModule(0), 1u);
    const std::vector<uint32_t> off = TakeCommands();
    ASSERT_FALSE(off.empty());
    // The disable form follows CTL_EnablePrtModule's split: kinds 6 and 12 get one form and the
    // other kinds another.
    EXPECT_EQ(off[0], (c.kind == 6 || c.kind == 12) ? 0x1B000000u : 0x5B000000u);
}

// Kind 13 is the only case here whose enable gets the forward bit, hence its different high byte.
// The two kind-6 cases differ only in item 31.
INSTANTIATE_TEST_SUITE_P(Kinds, ModuleEnable,
                         ::testing::Values(KindCase{6, 0x53090000, 0x1A000000u | kModuleEnableGuard, 9, true},
                                           KindCase{6, 0x12000000, 0x1A000000u | kModuleEnableGuard, 8, false},
                                           KindCase{12, 0, 0x1A000000u | kModuleEnableGuard, 16, false},
                                           KindCase{15, 0, 0x1A000000u | kModuleEnableGuard, 32, false},
                                           KindCase{13, 0, 0x5A000000u | kModuleEnableGuard, 8, false}));

TEST_F(MachineTest, AbsentSubBoardIsNotEnabled)
{
    OpenMachine();
    EXPECT_EQ(CTL_EnablePrtModule(1), 0u);
    // With no sub-board present, nothing is enabled and the driver count stays at its starting 8.
    EXPECT_EQ(CTL_GetMovDrvMaxCount(), 8);
}

TEST_F(MachineTest, DriverLinkStateByBoardKind)
{
    struct
    {
        uint32_t kind;
        uint32_t linked;
        uint32_t info5;
        uint32_t expected;
    } cases[] = {
        {12, 0x0000A005, 0, 0x0000A005},
        {15, 0x00000007, 0, 0x00000007},
        {5, 0, 0x5A000000, 0x5A},
    };
    // Kind 12 takes the links straight from the status word, kind 15 goes through the count
    // conversion, and kind 5 takes the top byte of info item 5.
    for (auto c : cases) {
        OpenMachine(WithSubBoard(c.kind, 1, c.linked), {}, c.kind);
        board->WithSubBoard(0, [&](CSimSubBoard& s) { s.info[5] = c.info5; });
        EXPECT_EQ(CTL_GetDrvLinkState(), c.expected) << c.kind;
        SYS_CloseDevice();
    }
}

TEST_F(MachineTest, DriverDataParametersAndReverseOutputByKind)
{
    struct
    {
        uint32_t kind;
        std::vector<uint32_t> commands;
        uint32_t rev;
    } cases[] = {
        {15, {0x07005678, 0x07011234, 0x0F000123}, 0x04000155},
        {12, {0x12005678, 0x0F000123}, 0x07000155},
        {14, {0x07005678}, 0x04000155},
        {8, {0x52000078}, 0x07000155},
    };
    for (const auto& c : cases) {
        OpenMachine(WithSubBoard(c.kind, 1, 0), {}, c.kind);
        // 0x12345678 is split into 16-bit halves or cut to 16 or 8 bits according to kind, 0x123
        // keeps 11 bits, and 0x155 keeps 10.
        EXPECT_EQ(IMG_SetPrtDrvDataParam(0, 0x12345678, 0x0123), 1) << c.kind;
        EXPECT_EQ(TakeCommands(), c.commands) << c.kind;
        EXPECT_EQ(PRT_SetRevOutput(0x155), 1);
        EXPECT_EQ(TakeCommands(), std::vector<uint32_t>{c.rev}) << c.kind;
        SYS_CloseDevice();
    }
    OpenMachine(WithSubBoard(3, 1, 0), {}, 3);
    // Kind 3 has no data-parameter form, so 0 is returned.
    EXPECT_EQ(IMG_SetPrtDrvDataParam(0, 1, 2), 0);
}

} // namespace
