// The machine-control object on the simulated printer: board bring-up, the EEPROM record, the safe power-down and
// the microcontroller client, seen from the board's side.
#include "common/checksum.h"
#include "jobdriver/internal/driver.h"
#include "jobdriver/internal/mcuvtobj.h"
#include "jobdriver/machine/internal/machine.h"
#include "jobdriver/testing/kestrin_sim_fixture.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cstring>
#include <fstream>

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::Not;

namespace {

// Time of the first mailbox write of sub-board b whose command (bit 31 clear) satisfies pred; 0 when none.
template <class P> uint64_t MailboxTime(CSimBoard& board, int b, P pred, bool last = false)
{
    return board.WithSubBoard(b, [&](CSimSubBoard& s) {
        uint64_t t = 0;
        for (const SimMailboxWrite& w : s.mailboxWrites)
            if (pred(w.value & 0x7FFFFFFFu)) {
                t = w.timeMs;
                if (!last) break;
            }
        return t;
    });
}

} // namespace

// ---- Bring-up

TEST_F(KestrinSim, InitKestrinBringsTheBoardUp)
{
    ASSERT_EQ(Connect(), 1);
    SetUpParameters();
    context.Param().fTempSetPoint[4 * 1] = 45.5f; // target temperature of driver board 1
    ClearLogs();

    ASSERT_EQ(ke.InitKestrin(), 0);
    EXPECT_EQ(ke.MachineState().initialised.load(), 1);
    EXPECT_TRUE(host.Boxes().empty());

    // Outputs on (register 0 bits 10 and 30), ink supply on (bit 8), run-out off (output 13).
    const uint32_t system = board->Register(0);
    EXPECT_EQ(system & (1u << 10 | 1u << 30), 1u << 10 | 1u << 30);
    EXPECT_NE(system & 1u << 8, 0u);
    EXPECT_EQ(board->Register(19) & 1u << 13, 0u);
    // Counters at their start values.
    EXPECT_EQ(ke.Motion().GetCarriagePosition(), 40000000);
    EXPECT_EQ(machine->Counter(0), 40000000);
    EXPECT_EQ(ke.Core().Machine().motion.GetMaterialPosition(), 0x40000);
    // Each sub-board got the valid-data mask of its own head group (head type 0 takes the 0xDF form, which the
    // sub-board runs with the strobe bit clear).
    const uint32_t maskCommand = 0xDF000000u & 0x7FFFFFFFu;
    EXPECT_THAT(Executed(0), Contains(maskCommand | 0x3));
    EXPECT_THAT(Executed(1), Contains(maskCommand | 0x5));
    EXPECT_THAT(Executed(0), Not(Contains(maskCommand | 0x5)));
    // Column data length of each engine: 4 channels x 128 lines / 32 = 16 words (control bits 16 up, in words);
    // the fire interval of 20 kHz (50,000 ns, the register in 10 ns units) on both engines.
    EXPECT_EQ(board->Register(32) >> 16, 16u);
    EXPECT_EQ(board->Register(40) >> 16, 16u);
    EXPECT_EQ(board->Register(38), 5000u);
    EXPECT_EQ(board->Register(46), 5000u);
    // Versions and the per-board driver tables.
    const tag_Printer_Info& info = context.Info();
    EXPECT_EQ(info.dwMainFpgaVer, scenario.cardVersion);
    EXPECT_EQ(info.dwMcuId, 0x5B00u);
    EXPECT_EQ(info.dwDrvLinkMask, 0x10003u);
    EXPECT_EQ(info.dwDrvMcuVer[0], 0x0100u);
    EXPECT_EQ(info.dwDrvMcuVer[1], 0x0101u);
    EXPECT_EQ(info.dwDrvMcuVer[16], 0x0110u);
    EXPECT_EQ(info.dwDrvMcuVer[18], 0u); // not linked
    EXPECT_EQ(info.dwDrvKind160[0], 0u);
    EXPECT_EQ(info.dwDrvKind160[1], 1u);
    EXPECT_EQ(ke.MachineState().board160[1], 1);
    EXPECT_EQ(ke.MachineState().boardKind[1], 2);
    // The target temperatures went to every linked driver board; the temperature update reports 0, so the
    // initialisation sends them a second time.
    EXPECT_EQ(DriverMcu(1)->appliedTemperature, 45.5f);
    EXPECT_EQ(DriverMcu(1)->temperatureCommands, 2);
    EXPECT_EQ(DriverMcu(16)->temperatureCommands, 2);
    EXPECT_EQ(DriverMcu(18)->temperatureCommands, 0);
    EXPECT_EQ(ke.MachineState().xTolerance, 180);
}

namespace {

// A board that refuses a step of the bring-up: the scenario is changed before the fixture makes the board, so each
// case is a run of its own.
struct Refusal
{
    const char* id;
    void (*change)(SimScenario&);
    bool unplug;
    int code;
    std::vector<std::string> boxes;
};

const Refusal kRefusals[] = {
    {"NoSubBoardAnswersTheFibreLink",
     [](SimScenario& s) { s.subBoards[0].present = s.subBoards[1].present = false; },
     false,
     -8,
     {"Fiber Error"}},
    {"CardVersionOutOfRange", [](SimScenario& s) { s.cardVersion = 0x21000001; }, false, -2, {}},
    {"BoardGone", [](SimScenario&) {}, true, -1, {}},
    {"HighSpeedLink", [](SimScenario& s) { s.superSpeed = false; }, false, 0, {"Usb2.0 Device"}},
};

class InitKestrinRefusal : public KestrinSim, public ::testing::WithParamInterface<Refusal>
{
  public:
    InitKestrinRefusal() { GetParam().change(scenario); }
};

} // namespace

TEST_P(InitKestrinRefusal, CodesFromABoardThatRefuses)
{
    const Refusal& c = GetParam();
    ke.MachineState().initialised = 1; // a board initialised before loses the flag when a step fails
    (void)Connect();
    SetUpParameters();
    if (c.unplug) board->Unplug();
    EXPECT_EQ(ke.InitKestrin(), c.code);
    EXPECT_EQ(ke.MachineState().initialised.load(), c.code == 0 ? 1 : 0);
    EXPECT_EQ(host.Texts(), c.boxes);
}

INSTANTIATE_TEST_SUITE_P(Board, InitKestrinRefusal, ::testing::ValuesIn(kRefusals),
                         [](const ::testing::TestParamInfo<Refusal>& p) { return std::string(p.param.id); });

// ---- EEPROM record

TEST_F(KestrinSim, EepromRecordRoundTrip)
{
    ASSERT_EQ(Connect(), 1);
    tag_EPROM_DATA record{};
    record.dwMarker = 0x12345678;
    for (size_t i = 0; i < sizeof record.Body; ++i)
        record.Body[i] = uint8_t(i * 7 + 3);
    ASSERT_EQ(ke.SaveParamToDevice(&record), 1);
    EXPECT_EQ(record.dwCrc, Crc32NoFinalXor(&record, 1176));
    // Stored byte for byte at address 0 of the EEPROM.
    const std::vector<uint8_t> stored = board->Eeprom(0, 0, sizeof record);
    EXPECT_EQ(std::memcmp(stored.data(), &record, sizeof record), 0);

    tag_EPROM_DATA loaded{};
    EXPECT_EQ(ke.LoadParamFromDevice(&loaded), 1);
    EXPECT_EQ(std::memcmp(&loaded, &record, sizeof record), 0);

    // A wrong CRC is refused.
    std::vector<uint8_t> spoiled = {uint8_t(stored[500] ^ 0x40)};
    board->SetEeprom(0, 500, spoiled);
    EXPECT_EQ(ke.LoadParamFromDevice(&loaded), 0);
    board->SetEeprom(0, 500, {stored[500]});
    EXPECT_EQ(ke.LoadParamFromDevice(&loaded), 1);

    // A read that comes back short is refused, even with the bytes it got right.
    board->InjectFault(0xB9, 1, SimFault::Short);
    EXPECT_EQ(ke.LoadParamFromDevice(&loaded), 0);
}

// ---- Safe power-down

TEST_F(KestrinSim, SecurityExitOnAnInitialisedBoard)
{
    ASSERT_EQ(Initialise(), 0);
    const uint64_t start = clock.NowMs();
    EXPECT_EQ(ke.SecurityExit(), 1);

    // Supply and run-out off first.
    const std::vector<SimRegisterWrite> writes = board->RegisterWrites();
    ASSERT_FALSE(writes.empty());
    uint64_t supplyOff = 0, runOutOff = 0;
    for (const SimRegisterWrite& w : writes) {
        if (!supplyOff && w.reg == 0 && !(w.value & 1u << 8)) supplyOff = w.timeMs;
        if (!runOutOff && w.reg == 19 && !(w.value & 1u << 13)) runOutOff = w.timeMs;
    }
    EXPECT_NE(supplyOff, 0u);
    EXPECT_NE(runOutOff, 0u);
    EXPECT_EQ(board->Register(0) & 1u << 8, 0u);
    // Then the head-driver boards: Vcom off on the 0x160 board and every link closed (forwarded words, bit 30),
    // one second, and the fibre link off (0x1B000000 to each sub-board, not forwarded).
    const auto forwarded = [](uint32_t c) { return (c & 1u << 30) != 0; };
    const auto fibreOff = [](uint32_t c) { return c == 0x1B000000u; };
    const uint64_t firstDriver = MailboxTime(*board, 0, forwarded);
    const uint64_t lastDriver =
        std::max(MailboxTime(*board, 0, forwarded, true), MailboxTime(*board, 1, forwarded, true));
    const uint64_t fibre0 = MailboxTime(*board, 0, fibreOff);
    const uint64_t fibre1 = MailboxTime(*board, 1, fibreOff);
    ASSERT_NE(firstDriver, 0u);
    ASSERT_NE(fibre0, 0u);
    ASSERT_NE(fibre1, 0u);
    EXPECT_GE(firstDriver, std::max(supplyOff, runOutOff));
    EXPECT_GE(fibre0, lastDriver + 1000);
    EXPECT_GE(fibre1, fibre0);
    EXPECT_THAT(Executed(0), Contains(0x1B000000u));
    EXPECT_GE(clock.NowMs() - start, 1010u);
}

TEST_F(KestrinSim, SecurityExitWithoutInitialisationOrBoard)
{
    ASSERT_EQ(Connect(), 1);
    SetUpParameters();
    ClearLogs();
    EXPECT_EQ(ke.SecurityExit(), 0);
    for (const SimRegisterWrite& w : board->RegisterWrites())
        EXPECT_TRUE(w.reg == 0 || w.reg == 14 || w.reg == 19) << "register " << w.reg;
    EXPECT_TRUE(Executed(0).empty());
    EXPECT_TRUE(Executed(1).empty());

    board->Unplug();
    ClearLogs();
    EXPECT_EQ(ke.SecurityExit(), 0);
    EXPECT_TRUE(board->RegisterWrites().empty());
}

// ---- Microcontroller client

TEST_F(KestrinSim, StandardVoltagesWrittenReadBackAndApplied)
{
    ASSERT_EQ(Initialise(), 0);
    tag_PRINT_PARAM& p = context.Param();
    for (int c = 4; c < 6; ++c) {
        p.fVoltage[c] = 20.0f + float(c);
        p.fVoltage2[c] = 0.25f;
    }
    p.fVoltage[0] = 0.5f; // below 1: channel 0 keeps its standard voltage
    ke.MachineState().stdVoltage[0] = 17.0f;
    ASSERT_EQ(ke.HeadDrive().VT_UpdateStdVoltage(), 1);
    EXPECT_EQ(ke.MachineState().stdVoltage[0], 17.0f);
    // Only the 0x160 board (1) gets voltages: written, read back, command 3, the status polled.
    const auto frames = Frames(1);
    std::vector<std::string> trace;
    for (const SimMcuFrame& f : frames)
        if (f.address >= 6148 && f.address < 6168)
            trace.push_back(std::string(f.kind == SimMcuFrameKind::Write ? "W" : "R") + std::to_string(f.address) +
                            "x" + std::to_string(f.words.size()));
        else if (f.kind == SimMcuFrameKind::Execute)
            trace.push_back("X" + std::to_string(f.command));
    EXPECT_THAT(trace, ElementsAre("W6148x8", "R6148x8", "X3", "R6164x1"));
    EXPECT_THAT(DriverMcu(1)->appliedVoltages, ElementsAre(24.25f, 25.25f, 0.0f, 0.0f));
    EXPECT_EQ(context.Mcu().BoardMask(), 0x2u);
    for (int g : {0, 16})
        for (const SimMcuFrame& f : Frames(g))
            EXPECT_FALSE(f.address == 6148) << "board " << g;
}

TEST_F(KestrinSim, VoltageCommandRetriesUntilTheBoardReportsItApplied)
{
    struct Case
    {
        int applyAfterPolls;
        int commands;
        int result;
    } cases[] = {{0, 1, 1}, {2, 3, 1}, {3, 4, 1}, {-1, 4, 0}};
    ASSERT_EQ(Initialise(), 0);
    const float volts[8] = {0, 0, 0, 0, 21.5f, 22.5f, 23.5f, 24.5f};
    for (const Case& c : cases) {
        board->WithSubBoard(0, [&](CSimSubBoard&) {
            DriverMcu(1)->applyAfterPolls = c.applyAfterPolls;
            DriverMcu(1)->voltageCommands = 0;
            return 0;
        });
        EXPECT_EQ(context.Mcu().SendStdVoltage(volts, 0x2), c.result) << c.applyAfterPolls;
        EXPECT_EQ(DriverMcu(1)->voltageCommands, c.commands) << c.applyAfterPolls;
    }
    // A board that is not linked gets nothing and fails nothing.
    ClearLogs();
    EXPECT_EQ(context.Mcu().SendStdVoltage(volts, 1u << 18), 1);
    EXPECT_TRUE(Frames(18).empty());
}

TEST_F(KestrinSim, Kj4WaveformLoadWithItsReadBack)
{
    ASSERT_EQ(Initialise(), 0);
    const std::string file = folder + "/wave.txt";
    std::vector<uint8_t> values;
    {
        std::ofstream out(file);
        for (int i = 0; i < 256; ++i) {
            values.push_back(uint8_t((i * 37 + 11) & 0xFF));
            out << int(values.back()) << "\n";
        }
    }
    struct Case
    {
        const char* name;
        uint8_t failHeads, spoil;
        unsigned mask;
        int result;
        std::vector<int> commands;
    } cases[] = {
        {"heads 0 and 2", 0, 0, 0x5, 0x33, {10, 1, 11, 5, 7}},
        {"head 2 read back wrong", 0, 0x4, 0x5, 0x03, {10, 1, 11, 5, 7}},
        {"head 0 not loaded", 0x1, 0, 0x5, 0x30, {10, 1, 11, 7}},
    };
    for (const Case& c : cases) {
        board->WithSubBoard(0, [&](CSimSubBoard&) {
            mcus.subBoard[0]->failHeads = c.failHeads;
            mcus.subBoard[0]->spoilReadBack = c.spoil;
            mcus.subBoard[0]->commands.clear();
            mcus.subBoard[0]->stored = {};
            return 0;
        });
        ClearLogs();
        EXPECT_EQ(ke.Core().Machine().headDrive.LoadKJ4WaveForm(file.c_str(), 0, c.mask, 1), c.result) << c.name;
        EXPECT_EQ(mcus.subBoard[0]->commands, c.commands) << c.name;
        if (!c.failHeads) {
            EXPECT_EQ(mcus.subBoard[0]->stored[0], values) << c.name;
        }
        // The record went in 32-byte chunks and one of 8 bytes.
        std::vector<size_t> chunks;
        for (const SimMcuFrame& f : Frames(-1))
            if (f.kind == SimMcuFrameKind::Write && f.address >= 6144 && f.address < 6144 + 264 && f.words.size() > 1)
                chunks.push_back(f.words.size());
        EXPECT_EQ(chunks, std::vector<size_t>({16, 16, 16, 16, 16, 16, 16, 16, 4})) << c.name;
    }
    // Both parts read back: the first 224 values at 2298, the last 224 at 2528.
    uint8_t first[224], second[224];
    unsigned char* buffers[2] = {first, second};
    ASSERT_EQ(ke.Core().Machine().headDrive.GetWaveFormData(0, 2, buffers), 1);
    EXPECT_EQ(std::memcmp(first, values.data(), 224), 0);
    EXPECT_EQ(std::memcmp(second, values.data() + 32, 224), 0);
    // A sub-board that stays busy fails the load at its first wait.
    board->WithSubBoard(0, [&](CSimSubBoard&) { return mcus.subBoard[0]->settleMs = 6000; });
    EXPECT_EQ(ke.Core().Machine().headDrive.LoadKJ4WaveForm(file.c_str(), 0, 0x1, 1), -1);
}

TEST_F(KestrinSim, SingleBoardReadingsRotateThroughTheBoards)
{
    ASSERT_EQ(Initialise(), 0);
    board->WithSubBoard(0, [&](CSimSubBoard&) {
        for (int g : {0, 1, 16}) {
            DriverMcu(g)->readings[0] = 1000 + g;
            DriverMcu(g)->readings[3] = 2000 + g;
        }
        DriverMcu(1)->voltageControl = true;
        return 0;
    });
    const float volts[8] = {};
    (void)context.Mcu().SendStdVoltage(volts, 0x2); // board 1 is a voltage board now: its readings lie at 2056
    tag_Printer_Info& info = context.Info();
    for (int call = 0; call < 33; ++call) {
        const int boardRead = call % 32;
        std::memset(info.nHeadReading, 0, sizeof info.nHeadReading);
        EXPECT_EQ(context.Mcu().ReadHeadData(1), 1);
        for (int g : {0, 1, 16}) {
            const bool expected = g == boardRead;
            EXPECT_EQ(info.nHeadReading[4 * g], expected ? 1000 + g : 0) << "call " << call << " board " << g;
            EXPECT_EQ(info.nHeadReading[4 * g + 3], expected ? 2000 + g : 0) << "call " << call << " board " << g;
        }
    }
    // All boards at once, with the head status and its failure flag.
    board->WithSubBoard(0, [&](CSimSubBoard& s) {
        DriverMcu(0)->status = 0xABCD;
        s.drivers[1].mcu.wrongReadCheck = true;
        return 0;
    });
    EXPECT_EQ(ke.HeadDrive().VT_RefreshData(), 1);
    EXPECT_EQ(info.nHeadStatus[0], 0xABCD);
    EXPECT_EQ(info.nHeadStatus[3], 0xABCD);
    EXPECT_EQ(info.nHeadFlags[0] & 4, 0);
    EXPECT_EQ(info.nHeadFlags[4] & 4, 4);
    EXPECT_EQ(info.nHeadReading[4 * 16], 1016);
}

// ---- Connection

TEST_F(KestrinSim, FirstPowerOnIsAnOpenOfMoreThanTwoSeconds)
{
    uint64_t start = clock.NowMs();
    ASSERT_EQ(Connect(), 1);
    const uint64_t base = clock.NowMs() - start;
    ASSERT_LT(base, 2000u);
    EXPECT_EQ(ke.IsFirstPowerOn(), 0);
    EXPECT_EQ(context.Info().bSuperDevice, 1);
    // The board keeps the open waiting on its first version read for the rest of the time asked.
    for (const uint64_t total : {2000u, 2001u}) {
        SYS_DestoryDevice();
        bool first = true;
        const uint64_t extra = total - base;
        board->SetReadHook(15, [&first, extra, this](CSimBoard& b, uint16_t reg) {
            if (first) clock.Advance(extra);
            first = false;
            return b.DefaultReadLocked(reg);
        });
        start = clock.NowMs();
        ASSERT_EQ(Connect(), 1);
        board->SetReadHook(15, nullptr);
        EXPECT_EQ(clock.NowMs() - start, total);
        EXPECT_EQ(ke.IsFirstPowerOn(), total > 2000 ? 1 : 0) << total << " ms";
    }
}

TEST_F(KestrinSim, AChunkThatFailsOnTheWireIsTriedOnceMore)
{
    ASSERT_EQ(Initialise(), 0);
    uint8_t buffer[34] = {};
    // A healthy block: one frame of 16 words, then the remainder of one word.
    ASSERT_EQ(context.Mcu().ReadMcuBlock(buffer, 2048, 34, 0, 0), 1);
    std::vector<size_t> words;
    for (const SimMcuFrame& f : Frames(0))
        words.push_back(f.words.size());
    EXPECT_THAT(words, ElementsAre(16u, 1u));
    EXPECT_EQ(buffer[0] | buffer[1] << 8, 0x0100);

    // Every read of the board comes back with a wrong check: the chunk is tried twice, 20 ms apart, each time
    // with the device layer's own tries; the remainder only once.
    board->WithSubBoard(0, [](CSimSubBoard& s) { return s.drivers[0].mcu.wrongReadCheck = true; });
    ClearLogs();
    const uint64_t start = clock.NowMs();
    EXPECT_EQ(context.Mcu().ReadMcuBlock(buffer, 2048, 32, 0, 0), 0);
    const size_t chunkFrames = Frames(0).size();
    EXPECT_GE(clock.NowMs() - start, 20u);
    ClearLogs();
    EXPECT_EQ(context.Mcu().ReadMcuBlock(buffer, 2048, 2, 0, 0), 0);
    EXPECT_GT(Frames(0).size(), 0u);
    EXPECT_EQ(chunkFrames, 2 * Frames(0).size());
}
