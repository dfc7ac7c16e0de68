// The sub-board mailbox, forwarding to head-driver boards and the microcontroller word protocol, on the wire of
// the simulated board.
#include "board/quandle/internal/lockorder.h"
#include "board/quandle/internal/transport.h"
#include "board/quandle/testing/test_board.h"
#include "platform/kernel/log.h"

#include <functional>
#include <thread>

namespace {

using quandle::LinkMask;

// Values written to W + 0 of a sub-board in order, strobes included, copied out under the
// simulator's access.
std::vector<uint32_t> MailboxWords(CSimBoard& b, int sub = 0)
{
    return b.WithSubBoard(sub, [](CSimSubBoard& s) {
        std::vector<uint32_t> out;
        for (const auto& w : s.mailboxWrites)
            out.push_back(w.value);
        return out;
    });
}

// Commands the sub-board ran; a command strobed again counts again.
std::vector<uint32_t> Executed(CSimBoard& b, int sub = 0)
{
    return b.WithSubBoard(sub, [](CSimSubBoard& s) { return s.executed; });
}

// Empties the logs of both sub-boards and of every driver, so a case that first selects a driver
// counts only the traffic after it.
void ClearMailbox(CSimBoard& b)
{
    for (int sub = 0; sub < 2; ++sub)
        b.WithSubBoard(sub, [](CSimSubBoard& s) {
            s.mailboxWrites.clear();
            s.executed.clear();
            s.mcu.ClearFrames();
            for (auto& d : s.drivers) {
                d.words.clear();
                d.mcu.ClearFrames();
            }
        });
}

class Mailbox : public BoardTest
{
};

} // namespace

// Each case opens the board again. Worked: driver info on kind 12 first selects driver 3 as
// 0x81000000 | 0x09 | 3 << 4 = 0x81000039, then sends strobe, forward bit and opcode 0x1D with
// item 7 as 0xDD000007; head kind 4 uses opcode 0x03 instead, giving 0xC3000007.
TEST_F(Mailbox, CommandsOnTheWire)
{
    struct Case
    {
        const char* name;
        uint32_t boardKind, headKind, flags;
        std::function<uint32_t()> call;
        uint32_t wantResult;
        std::vector<uint32_t> wantWords; // W + 0 writes, strobe included
    };
    const std::vector<Case> cases = {
        {"command", 12, 1, 0, [] { return uint32_t(PRT_SendCommand(0, 0x8A123456)); }, 1, {0x8A123456}},
        {"info, kind 12", 12, 1, 0, [] { return PRT_GetInfo(0, 0x105); }, 0x5005, {0x9D000005}},
        {"info, kind 6", 6, 1, 0, [] { return PRT_GetInfo(0, 5); }, 0x5005, {0x9D000005}},
        {"info, other kind", 3, 1, 0, [] { return PRT_GetInfo(0, 5); }, 0x5005, {0xDD000005}},
        {"info, kind 13", 13, 1, 0, [] { return PRT_GetInfo(0, 5); }, 0x5005, {0x83000005}},
        {"info, kind 15", 15, 1, 0, [] { return PRT_GetInfo(0, 5); }, 0x5005, {0x83000005}},
        {"driver info, kind 12", 12, 1, 0, [] { return DRV_GetInfo(0, 3, 0x47); }, 0xD307, {0x81000039, 0xDD000007}},
        {"driver info, head kind 4", 12, 4, 0, [] { return DRV_GetInfo(0, 3, 7); }, 0xD307, {0x81000039, 0xC3000007}},
        {"select with flags 7 and 10",
         12,
         1,
         (1u << 7) | (1u << 10),
         [] { return uint32_t(DRV_SendCommand(0, 3, 0x05000001)); },
         1,
         {0x8100013D, 0xC5000001}},
        {"kind 15 selects by number",
         15,
         1,
         0,
         [] { return uint32_t(DRV_SendCommand(0, 17, 0x05000001)); },
         1,
         {0x92000011, 0xC5000001}},
        {"kind 6, driver already selected",
         6,
         1,
         0,
         [] { return uint32_t(DRV_SendCommand(0, 2, 0x05000001) + DRV_SendCommand(0, 2, 0x05000002)); },
         2,
         {0x81000029, 0xC5000001, 0xC5000002}},
        {"other kind: no selection",
         3,
         1,
         0,
         [] { return uint32_t(DRV_SendCommand(0, 3, 0x05000001)); },
         1,
         {0xC5000001}},
        {"a direct select is remembered",
         12,
         1,
         0,
         [] { return uint32_t(PRT_SendCommand(0, 0x0100002B) + DRV_SendCommand(0, 2, 0x05000001)); },
         2,
         {0x8100002B, 0xC5000001}},
        {"a word with the select opcode and the forward bit selects nothing",
         12,
         1,
         0,
         [] {
             // Worked: 0xC1002311 carries the forward bit, so although (0x2311 >> 4) & 7 would
             // name driver 1, driver 0 stays remembered and the command to driver 1 needs its
             // select 0x81000019.
             return uint32_t(DRV_SendCommand(0, 0, 0x05000001) + PRT_SendCommand(0, 0xC1002311) +
                             DRV_SendCommand(0, 1, 0x05000002));
         },
         3,
         {0x81000009, 0xC5000001, 0xC1002311, 0x81000019, 0xC5000002}},
        {"unlinked driver on a newer sub-board",
         12,
         1,
         0,
         [] { return uint32_t(DRV_SendCommand(0, 5, 0x05000001)); },
         1,
         {}},
    };
    // Baseline of the process-wide counter; no case may add a lock-order violation.
    const uint64_t violations = quandle::LockOrderViolations();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Drivers 0 to 3 and 16 to 19 linked.
        Open(WithSubBoard(c.boardKind, c.headKind, 0x000F000F), c.boardKind, c.headKind, c.flags);
        // Item 5 of the sub-board and item 7 of driver 3 are what the info rows expect back.
        board->WithSubBoard(0, [](CSimSubBoard& s) {
            s.info[5] = 0x5005;
            s.drivers[3].info[7] = 0xD307;
        });
        EXPECT_EQ(c.call(), c.wantResult);
        EXPECT_EQ(MailboxWords(*board), c.wantWords);
        // Every strobe was taken once.
        EXPECT_EQ(Executed(*board).size(), c.wantWords.size());
        EXPECT_EQ(quandle::LockOrderViolations(), violations);
    }
}

// With no sub-board in the scenario the presence bit is clear, so commands fail before any write
// to register 96, W + 0 of sub-board 0; board 2 and driver 32 are refused by range checks alone.
TEST_F(Mailbox, AnAbsentSubBoardFailsAtOnce)
{
    Open(SimScenario{});
    EXPECT_EQ(PRT_SendCommand(0, 0x0A000000), 0);
    EXPECT_EQ(PRT_GetInfo(1, 0), 0xFFFFFFFFu);
    EXPECT_EQ(DRV_SendCommand(0, 1, 0x05000000), 0);
    EXPECT_TRUE(Writes(96).empty());
    EXPECT_EQ(PRT_SendCommand(2, 0x0A000000), 0);
    EXPECT_EQ(DRV_SendCommand(0, 32, 0x05000000), 0);
}

// Each row sets how many reads the sub-board takes to clear the strobe (take) and to echo (echo),
// and the driver to echo (forward); kNever means never. Worked: echo = 8 counts from the last
// strobe: reads 1 and 2 fail, the re-strobe after the second adds a write and 1 ms, and reads 3 to
// 10 end with the echo, 10 reads in all.
TEST_F(Mailbox, PollCountsAndReStrobes)
{
    struct Case
    {
        const char* name;
        uint32_t take, echo, forward;
        bool driverAnswers;
        bool forwarded;
        int wantResult;
        uint32_t wantCommandReads, wantEchoReads, wantForwardReads;
        size_t wantStrobes;   // W + 0 writes
        size_t wantExecuted;  // commands the sub-board ran
        uint64_t wantPauseMs; // clock time the waits took
    };
    const uint32_t never = CSimSubBoard::kNever;
    const Case cases[] = {
        // 100 take-over polls, a pause on every 20th.
        {"never taken", never, 0, 0, true, false, 0, 100, 0, 0, 1, 0, 5},
        {"taken at the 30th poll", 30, 0, 0, true, false, 1, 30, 1, 0, 1, 1, 2},
        // 1,000 echo polls, the command strobed again with a pause on every 10th: each strobe runs again.
        {"never echoed", 0, never, 0, true, false, 0, 1, 1000, 0, 101, 101, 100},
        {"echoed 8 reads after the last strobe", 0, 8, 0, true, false, 1, 1, 10, 0, 2, 2, 1},
        // 2,000 polls of the driver's echo, the command sent again with a pause on every 200th.
        {"driver never answers", 0, 0, 0, false, true, 0, 1, 1, 2000, 11, 11, 10},
        {"driver answers at the 150th poll", 0, 0, 150, true, true, 1, 1, 1, 150, 1, 1, 0},
        // The command sent again at the 200th poll makes the sub-board hand on the one it held.
        {"driver slower than the re-send", 0, 0, 250, true, true, 1, 1, 1, 201, 2, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // 0x20150101 equals kLinkShortcutVersion rather than exceeding it, so MailboxCommand skips
        // the unlinked-driver check.
        Open(WithSubBoard(12, 1, 0x3, 0x20150101)); // an older sub-board: no unlinked-driver shortcut
        // Drivers 0 and 1 preset as linked, so no link information is read.
        quandle::SetLinkMask(0, 0x3);
        board->WithSubBoard(0, [&](CSimSubBoard& s) {
            s.takeReads = c.take;
            s.echoReads = c.echo;
            s.forwardReads = c.forward;
            s.drivers[1].answers = c.driverAnswers;
        });
        // Driver 1 is selected beforehand and the logs cleared, so the counts below cover only the
        // forwarded command.
        if (c.forwarded) {
            ASSERT_EQ(quandle::SelectDriverBoard(0, 1), 1);
            ClearMailbox(*board);
            board->ClearLogs();
        }
        const uint64_t before = clock.NowMs();
        const int result = c.forwarded ? DRV_SendCommand(0, 1, 0x05000007) : PRT_SendCommand(0, 0x0A000007);
        EXPECT_EQ(result, c.wantResult);
        EXPECT_EQ(board->RegisterReads(96), c.wantCommandReads);
        EXPECT_EQ(board->RegisterReads(97), c.wantEchoReads);
        EXPECT_EQ(board->RegisterReads(103), c.wantForwardReads);
        EXPECT_EQ(MailboxWords(*board).size(), c.wantStrobes);
        EXPECT_EQ(Executed(*board).size(), c.wantExecuted);
        EXPECT_EQ(clock.NowMs() - before, c.wantPauseMs);
        if (c.forwarded) {
            // A driver that never answered is taken for unlinked until the link information is read again.
            EXPECT_EQ((LinkMask(0) >> 1) & 1, c.wantResult ? 1u : 0u);
        }
    }
}

TEST_F(Mailbox, LinkInformationOfKind15)
{
    struct Case
    {
        uint32_t linkInfo;
        uint32_t want;
    };
    // Worked: 0x84 is valid with count 4, giving 0xF; count 16 (0x90) gives 0xFFFF; count 17
    // (0x91), a clear bit 7 (0x04), counts of 0 (0x80 0x80) and count 31 (0x9F) give nothing; an
    // upper byte of 0x82 gives 0x3 shifted onto drivers 16 and 17.
    const Case cases[] = {{0x00840000, 0x0F},    {0x00900000, 0xFFFF},  {0x00910000, 0}, {0x00040000, 0},
                          {0x82000000, 0x30000}, {0x84840000, 0xF000F}, {0x80800000, 0}, {0x9F000000, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(quandle::LinkMaskFromCounts(c.linkInfo), c.want) << std::hex << c.linkInfo;

    // The board reports drivers 0 to 3 and 16: a command to driver 2 learns the mask from it.
    Open(WithSubBoard(15, 1, 0x1000F), 15, 1);
    // The select 0x92000002, kind 15's form with driver 2 in the low bits, goes first; the link
    // read rebuilds the mask as 0x1000F from the board's counts.
    EXPECT_EQ(DRV_SendCommand(0, 2, 0x05000001), 1);
    EXPECT_EQ(LinkMask(0), 0x1000Fu);
    EXPECT_EQ(MailboxWords(*board), (std::vector<uint32_t>{0x92000002, 0xC5000001}));
}

TEST_F(Mailbox, StatusWords)
{
    Open(WithSubBoard(12, 1, 0x0F));
    board->WithSubBoard(0, [](CSimSubBoard& s) {
        s.drivers[3].status = 0x300FF;
        s.status1 = 0x0400;
    });
    // DRV_GetStatus selects driver 3 and reads its status at W + 8.
    EXPECT_EQ(DRV_GetStatus(0, 3), 0x300FF);
    EXPECT_EQ(PRT_GetStatus(0, 1), 0x000F0400u); // W + 2: link mask and status word 1
    board->WithSubBoard(0, [](CSimSubBoard& s) { s.takeReads = CSimSubBoard::kNever; });
    // With the strobe never taken, each of the three select tries fails and -2 comes back.
    EXPECT_EQ(DRV_GetStatus(0, 2), -2);         // the driver cannot be selected
    EXPECT_EQ(MailboxWords(*board).size(), 4u); // the select of driver 3, then three tries for driver 2
    // A failed register read gives all ones.
    board->InjectFault(0xB3, 5, SimFault::Fail);
    EXPECT_EQ(PRT_GetStatus(0, 1), 0xFFFFFFFFu);
}

namespace {

struct McCase
{
    const char* name;
    uint32_t boardKind, headKind;
    int driver; // -1: the sub-board's own microcontroller
};

// Covers the sub-board reply paths of kinds 10, 11, 12, 13 and 15 and both forwarded opcodes (head
// kinds 1, 4 and 5), including a driver above 15 on kind 15.
const McCase kMcCases[] = {
    {"sub-board, kind 12", 12, 1, -1}, {"sub-board, kind 10", 10, 1, -1}, {"sub-board, kind 11", 11, 1, -1},
    {"sub-board, kind 13", 13, 1, -1}, {"sub-board, kind 15", 15, 1, -1}, {"driver, head kind 1", 12, 1, 2},
    {"driver, head kind 4", 12, 4, 2}, {"driver, kind 15", 15, 5, 17},
};

// A negative driver picks the sub-board's own microcontroller.
CSimMcu& McuOf(CSimSubBoard& s, int driver)
{
    return driver < 0 ? s.mcu : s.drivers[driver].mcu;
}

} // namespace

// For every case: eight bytes at 2052 come back as four little-endian words, six bytes written at
// 6148 go as three words, and execute with 3 reaches the microcontroller as command 3; all three
// frames must have checked out and no lock-order violation may be added.
TEST_F(Mailbox, MicrocontrollerReadWriteExecute)
{
    const uint64_t violations = quandle::LockOrderViolations();
    for (const McCase& c : kMcCases) {
        SCOPED_TRACE(c.name);
        Open(WithSubBoard(c.boardKind, c.headKind, 0x000F000F), c.boardKind, c.headKind);
        const std::vector<uint8_t> memory = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
        int executed = 0;
        board->WithSubBoard(0, [&](CSimSubBoard& s) {
            McuOf(s, c.driver).SetMemory(2052, memory);
            // executed is captured by reference and set when the simulated microcontroller runs a
            // command.
            McuOf(s, c.driver).onExecute = [&](CSimMcu&, int command) { executed = command; };
        });

        uint8_t buffer[8] = {};
        ASSERT_EQ(SYS_McRead(buffer, 2052, 8, 0, c.driver), 1);
        EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 8), memory);

        const std::vector<uint8_t> data = {0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6};
        ASSERT_EQ(SYS_McWrite(data.data(), 6148, 6, 0, c.driver), 1);
        ASSERT_EQ(SYS_McExecute(3, 0, c.driver), 1);
        EXPECT_EQ(executed, 3);

        auto frames = board->WithSubBoard(0, [&](CSimSubBoard& s) {
            EXPECT_EQ(McuOf(s, c.driver).Memory(6148, 6), data);
            return McuOf(s, c.driver).Frames();
        });
        ASSERT_EQ(frames.size(), 3u);
        EXPECT_EQ(frames[0].kind, SimMcuFrameKind::Read);
        EXPECT_EQ(frames[0].address, 2052);
        EXPECT_EQ(frames[0].words, (std::vector<uint16_t>{0x2211, 0x4433, 0x6655, 0x8877}));
        EXPECT_EQ(frames[1].kind, SimMcuFrameKind::Write);
        EXPECT_EQ(frames[1].words, (std::vector<uint16_t>{0xB2A1, 0xD4C3, 0xF6E5}));
        EXPECT_EQ(frames[2].kind, SimMcuFrameKind::Execute);
        EXPECT_EQ(frames[2].command, 3);
        for (const auto& f : frames)
            EXPECT_TRUE(f.ok);
        EXPECT_EQ(quandle::LockOrderViolations(), violations);
    }
}

TEST_F(Mailbox, MicrocontrollerWordsOnTheWire)
{
    // The sub-board of kind 12: words go as opcode 0x04, replies come back as info item 1.
    Open(WithSubBoard(12, 1, 0));
    board->WithSubBoard(0, [](CSimSubBoard& s) { s.mcu.SetMemory(0x100, {0x34, 0x12}); });
    uint8_t buffer[2] = {};
    ASSERT_EQ(SYS_McRead(buffer, 0x100, 2, 0, -1), 1);
    // Kind 12 fetches replies as info item 1 with opcode 0x1D. Worked sequence: ready query 0x13,
    // header 0xA540 (one word), address 0x100, a zero word for the data, then 0xA540 ^ 0x0100 =
    // 0xA440 for the check, each query answered through an info read.
    const uint32_t info = 0x1D000001;
    EXPECT_EQ(Executed(*board),
              (std::vector<uint32_t>{0x04000013, info, 0x0400A540, 0x04000100, 0x04000000, info, 0x0400A440, info}));

    // A driver of head kind 4 on kind 12: words forwarded as opcode 0x01; the reply names the word it answers.
    Open(WithSubBoard(12, 4, 0x4), 12, 4);
    board->WithSubBoard(0, [](CSimSubBoard& s) { s.drivers[2].mcu.SetMemory(0x100, {0x34, 0x12}); });
    // Forwarded replies are driver info item 1 with opcode 0x03, the opcode of head kinds 3 to 11.
    ASSERT_EQ(SYS_McRead(buffer, 0x100, 2, 0, 2), 1);
    EXPECT_EQ(board->WithSubBoard(0, [](CSimSubBoard& s) { return s.drivers[2].words; }),
              (std::vector<uint32_t>{0x01000013, 0x03000001, 0x0100A540, 0x01000100, 0x01000000, 0x03000001, 0x0100A440,
                                     0x03000001}));
}

TEST_F(Mailbox, MicrocontrollerLengthsAndRefusals)
{
    Open(WithSubBoard(12, 1, 0));
    std::vector<uint8_t> memory(64);
    for (size_t i = 0; i < memory.size(); ++i)
        memory[i] = uint8_t(i + 1);
    board->WithSubBoard(0, [&](CSimSubBoard& s) { s.mcu.SetMemory(0, memory); });
    auto frames = [&] { return board->WithSubBoard(0, [](CSimSubBoard& s) { return s.mcu.Frames(); }); };

    struct Case
    {
        int length;
        int want;
        size_t wantWords; // 0: no frame
    };
    // Worked: 3 bytes read one word and ignore the last; 40 bytes are cut to 16 words; 0 and 1
    // succeed without any command.
    const Case cases[] = {{3, 1, 1}, {40, 1, 16}, {1, 1, 0}, {0, 1, 0}, {2, 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        board->WithSubBoard(0, [](CSimSubBoard& s) { s.mcu.ClearFrames(); });
        ClearMailbox(*board);
        std::vector<uint8_t> buffer(64, 0xEE);
        EXPECT_EQ(SYS_McRead(buffer.data(), 0, c.length, 0, -1), c.want);
        if (c.wantWords == 0) {
            EXPECT_TRUE(Executed(*board).empty());
            continue;
        }
        ASSERT_EQ(frames().size(), 1u);
        EXPECT_EQ(frames()[0].words.size(), c.wantWords);
        EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + long(2 * c.wantWords)),
                  std::vector<uint8_t>(memory.begin(), memory.begin() + long(2 * c.wantWords)));
        EXPECT_EQ(buffer[2 * c.wantWords], 0xEE); // nothing beyond the words read
    }

    ClearMailbox(*board);
    // A count of 0 fails and sends nothing.
    EXPECT_EQ(SYS_McExecute(0, 0, -1), 0);
    EXPECT_TRUE(Executed(*board).empty());

    // A wrong check word leaves the buffer as it was; a refused write reports failure.
    board->WithSubBoard(0, [](CSimSubBoard& s) { s.mcu.wrongReadCheck = true; });
    std::vector<uint8_t> buffer(4, 0xEE);
    // The read fails at the check word, before any byte is copied out.
    EXPECT_EQ(SYS_McRead(buffer.data(), 0, 4, 0, -1), 0);
    EXPECT_EQ(buffer, std::vector<uint8_t>(4, 0xEE));
    board->WithSubBoard(0, [](CSimSubBoard& s) {
        s.mcu.wrongReadCheck = false;
        s.mcu.refuseWrites = true;
    });
    // A refused write answers the final zero word with something other than kAck.
    EXPECT_EQ(SYS_McWrite(memory.data(), 0, 4, 0, -1), 0);
}

TEST_F(Mailbox, ReadyWaitOnABusyMicrocontroller)
{
    struct Case
    {
        int busyPolls;
        int want;
        size_t wantReadyWords;
        uint64_t wantPauseMs;
    };
    // Worked: 12 busy replies take 13 queries, 12 × 10 ms plus 1 ms before each of the 12th and
    // 13th, 122 ms; busy for ever runs all 20, 200 + 9 = 209 ms.
    const Case cases[] = {
        {0, 1, 1, 0},
        {3, 1, 4, 30},    // 10 ms after each busy reply
        {12, 1, 13, 122}, // and 1 ms before every try after the 11th
        {-1, 0, 20, 209}, // busy for ever: 20 tries
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.busyPolls);
        Open(WithSubBoard(12, 1, 0));
        board->WithSubBoard(0, [&](CSimSubBoard& s) { s.mcu.busyPolls = c.busyPolls; });
        const uint64_t before = clock.NowMs();
        EXPECT_EQ(SYS_McExecute(1, 0, -1), c.want);
        const auto executed = Executed(*board);
        EXPECT_EQ(size_t(std::count(executed.begin(), executed.end(), 0x04000013u)), c.wantReadyWords);
        EXPECT_EQ(clock.NowMs() - before, c.wantPauseMs);
    }
}

// Four threads take the locks along different paths: the sub-board microcontroller, a driver's
// microcontroller plus forwarded commands, info, status and register reads, and image writes. None
// may fail or add a lock-order violation.
TEST_F(Mailbox, LockOrderHoldsUnderConcurrentCallers)
{
    Open(WithSubBoard(12, 1, 0x0F));
    const uint64_t violationsBefore = quandle::LockOrderViolations();
    constexpr int kRounds = 60;
    std::atomic<int> failures{0};
    std::vector<uint8_t> image(0x10000);
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = uint8_t(i * 13);
    auto check = [&](bool ok) {
        if (!ok) ++failures;
    };
    std::vector<std::thread> threads;
    // Sub-board microcontroller: write and read back a region of its own.
    threads.emplace_back([&] {
        for (int i = 0; i < kRounds; ++i) {
            uint8_t out[8] = {uint8_t(i), 1, 2, 3, 4, 5, 6, uint8_t(~i)}, in[8] = {};
            check(SYS_McWrite(out, 0x400, 8, 0, -1) == 1);
            check(SYS_McRead(in, 0x400, 8, 0, -1) == 1);
            check(std::equal(out, out + 8, in));
        }
    });
    // A driver's microcontroller and forwarded commands to other drivers.
    threads.emplace_back([&] {
        for (int i = 0; i < kRounds; ++i) {
            uint8_t out[4] = {uint8_t(i), 9, 8, 7}, in[4] = {};
            check(SYS_McWrite(out, 0x800, 4, 0, 2) == 1);
            check(SYS_McRead(in, 0x800, 4, 0, 2) == 1);
            check(std::equal(out, out + 4, in));
            check(DRV_SendCommand(0, i % 4, 0x05000000u | uint32_t(i)) == 1);
        }
    });
    threads.emplace_back([&] {
        for (int i = 0; i < kRounds; ++i) {
            // The expected values are fixed answers of the simulated board, read in between the
            // other threads' traffic.
            check(DRV_GetInfo(0, 1 + i % 3, 0) == 0);
            check(DRV_GetStatus(0, i % 4) == 0);
            check(PRT_GetInfo(0, 0) == 0x20170101u);
            check(USB_RegRead(15) == 0x20170101u);
        }
    });
    // Image writes beside the control traffic.
    threads.emplace_back([&] {
        for (int i = 0; i < kRounds / 4; ++i) {
            // Every round writes the same image to its own 64 KiB block, so the block at 0x30000,
            // round 3's, can be compared afterwards.
            check(IMG_WriteImgData(image.data(), int(image.size()), uint32_t(i) * 0x10000u) == 1);
            // Spins until the write is done before its result is checked and the next block
            // starts.
            while (!IMG_WriteIsOver())
                std::this_thread::yield();
            check(IMG_CheckLastWdIsOk() == 1);
        }
    });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(quandle::LockOrderViolations(), violationsBefore);
    EXPECT_EQ(board->ImageMemory(0x30000, image.size()), image);
    // Driver 3 receives the forwarded commands of rounds where i % 4 == 3.
    const auto words = board->WithSubBoard(0, [](CSimSubBoard& s) { return s.drivers[3].words.size(); });
    EXPECT_GT(words, 0u);
}

// Taking the mailbox lock twice and then usb, later in the order, adds nothing; taking mcu while
// holding mailbox breaks the order and adds exactly one.
TEST(LockOrder, ATakingOutOfOrderIsCounted)
{
    const uint64_t before = quandle::LockOrderViolations();
    {
        quandle::CBoardLock mailbox(quandle::Locks().mailbox, quandle::LockRank::Mailbox);
        quandle::CBoardLock again(quandle::Locks().mailbox, quandle::LockRank::Mailbox); // re-entry is fine
        quandle::CBoardLock usb(quandle::Locks().usb, quandle::LockRank::Usb);
    }
    EXPECT_EQ(quandle::LockOrderViolations(), before);
    {
        quandle::CBoardLock mailbox(quandle::Locks().mailbox, quandle::LockRank::Mailbox);
        CLogCapture quiet; // the first violation of the process is logged
        quandle::CBoardLock mcu(quandle::Locks().mcu, quandle::LockRank::Mcu);
    }
    EXPECT_EQ(quandle::LockOrderViolations(), before + 1);
}
