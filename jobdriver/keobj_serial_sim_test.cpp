// The serial link to sub-boards, the fibre reconnect, the re-attachment and the register report on the simulated
// printer with the virtual clock.
#include "jobdriver/testing/kestrin_sim_fixture.h"

#include <gmock/gmock.h>

using ::testing::ElementsAreArray;
using Bytes = std::vector<uint8_t>;

namespace {

// Command 0x33 with no data in the 0xF5 form, and the resend request (command 7).
const Bytes kAsk = {0xF5, 0x33, 0, 0, 0, 0, 0xC6, 0x39};
const Bytes kResend = {0xF5, 0x07, 0, 0, 0, 0, 0xF2, 0x0D};
// A reply: 0xF9, six data bytes, the XOR of bytes 0 to 6.
const Bytes kGood = {0xF9, 1, 2, 3, 4, 5, 6, 0xFE};
const Bytes kBadCheck = {0xF9, 1, 2, 3, 4, 5, 6, 0xFF};
const Bytes kWrongHead = {0xFA, 1, 2, 3, 4, 5, 6, 0xFD}; // its check byte is right

size_t Count(const Bytes& haystack, const Bytes& needle)
{
    size_t n = 0;
    for (auto it = haystack.begin();
         (it = std::search(it, haystack.end(), needle.begin(), needle.end())) != haystack.end(); ++it)
        ++n;
    return n;
}

} // namespace

TEST_F(KestrinSim, CommandPacketsOfBothFormsGoOutByteExact)
{
    ASSERT_NE(Connect(), 0);
    const unsigned char data[4] = {1, 2, 3, 4};
    struct Case
    {
        const char* name;
        std::function<int()> send;
        Bytes wire;
    } cases[] = {
        {"0xA5 form", [&] { return ke.RS485SendCmd(0x12, data); }, {0xA5, 0x12, 1, 2, 3, 4, 0xB3, 0x4C}},
        {"0xF5 form", [&] { return ke.RsTxCommand(0x12, data, 0); }, {0xF5, 0x12, 1, 2, 3, 4, 0xE3, 0x1C}},
        {"0xF5 form, no data", [&] { return ke.RsTxCommand(0x33, nullptr, 1); }, kAsk},
        {"resend request", [&] { return ke.RsRequestMcuSendLastPacket(); }, kResend},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t before = machine->SerialTransmitted().size();
        EXPECT_EQ(c.send(), 1);
        const Bytes all = machine->SerialTransmitted();
        EXPECT_EQ(Bytes(all.begin() + long(before), all.end()), c.wire);
    }
}

struct ReplyCase
{
    const char* name;
    Bytes firstReply;
    uint32_t fragmentBytes;
    uint32_t gapMs;
    Bytes resendReply; // empty: the peer does not answer a resend request
    int result;
    size_t resendRequests;
};

class KestrinSerialReply : public KestrinSim, public ::testing::WithParamInterface<ReplyCase>
{
};

TEST_P(KestrinSerialReply, IsGatheredCheckedAndAskedForAgain)
{
    const ReplyCase& c = GetParam();
    ASSERT_NE(Connect(), 0);
    if (!c.firstReply.empty()) machine->AddSerialRule({kAsk, c.firstReply, 20, c.fragmentBytes, c.gapMs});
    if (!c.resendReply.empty()) machine->AddSerialRule({kResend, c.resendReply, 20, 0, 0});
    ASSERT_EQ(ke.RsTxCommand(0x33, nullptr, 1), 1);
    unsigned char out[8] = {};
    EXPECT_EQ(ke.RsReciveDataPacket(out), c.result);
    if (c.result == 0) {
        EXPECT_THAT(out, ElementsAreArray(kGood));
    }
    EXPECT_EQ(Count(machine->SerialTransmitted(), kResend), c.resendRequests);
}

INSTANTIATE_TEST_SUITE_P(
    Peer, KestrinSerialReply,
    ::testing::Values(ReplyCase{"WholeReply", kGood, 0, 0, {}, 0, 0},
                      // Gaps longer than one read of the channel waits: each fragment comes in a read of its own.
                      ReplyCase{"Fragments3And3And2", kGood, 3, 6000, {}, 0, 0},
                      ReplyCase{"ByteByByte", kGood, 1, 5500, {}, 0, 0},
                      ReplyCase{"BadCheckByte", kBadCheck, 0, 0, kGood, 0, 1},
                      ReplyCase{"FirstByteNotF9", kWrongHead, 0, 0, kGood, 0, 1},
                      ReplyCase{"FragmentsStopComing", Bytes(kGood.begin(), kGood.begin() + 5), 0, 0, kGood, 0, 1},
                      ReplyCase{"NeverAValidPacket", kBadCheck, 0, 0, kBadCheck, -1, 2},
                      ReplyCase{"SilentPeer", {}, 0, 0, {}, -1, 2}),
    [](const ::testing::TestParamInfo<ReplyCase>& p) { return std::string(p.param.name); });

TEST_F(KestrinSim, AResendRequestThatCannotBeWrittenEndsTheReplyWithMinusTwo)
{
    ASSERT_NE(Connect(), 0);
    machine->AddSerialRule({kAsk, kBadCheck, 20, 0, 0});
    ASSERT_EQ(ke.RsTxCommand(0x33, nullptr, 1), 1);
    // From now on the transmit register refuses every write.
    board->InjectRegisterFault(65, true, 1000000);
    unsigned char out[8] = {};
    EXPECT_EQ(ke.RsReciveDataPacket(out), -2);
    board->ClearFaults();
}

TEST_F(KestrinSim, FibreReconnectSendsEachGroupsColumnLengthToItsEngine)
{
    ASSERT_EQ(Initialise(), 0);
    ke.m_grayMode = 3;
    EXPECT_EQ(ke.FiberReConnect(), 1);
    // The device layer never learns that the link came up: its fibre state is a flag nothing sets.
    EXPECT_EQ(ke.IsFiberConnected(), 0);
    // Register 32 + 8e bits 16 to 31: the engine's column length in words. Two groups of 4 channels of 128 lines
    // are 16 words a column each, 48 at gray mode 3.
    for (uint16_t e = 0; e < 2; ++e)
        EXPECT_EQ(board->Register(uint16_t(32 + 8 * e)) >> 16, 48u) << "engine " << e;
}

TEST_F(KestrinSim, ReattachTakesOverAnInitialisedBoardWithoutInitialisingItAgain)
{
    ASSERT_EQ(Initialise(), 0);
    ASSERT_EQ(ke.SetCardInitedResult(1), 1);
    ASSERT_EQ(MOV_SetXPosition(kXHome), 1);
    // The program ends without a safe power-down and a new run connects.
    SYS_DestoryDevice();
    brindle::ResetState();
    ResetKestrinModule();
    CTestKeObj next;
    ASSERT_NE(next.ConnectDevice(nullptr, 0, folder.c_str()), 0);
    UseTwoGroupLayout(KeParam());
    next.SetMachineParameter(0);
    next.m_grayMode = 2;
    machine->Update();
    ClearLogs();
    const size_t outputChanges = machine->Outputs().size();
    const int enableEdges = machine->MotionEnableEdges();
    const int64_t y = machine->Counter(1);

    EXPECT_EQ(next.QueryIsSysInited(), 1);
    EXPECT_EQ(next.IsInited(), 1);
    EXPECT_EQ(KePrinterInfo().dwMainFpgaVer, board->Register(15));
    // Nothing of the initialisation: no output switched, the motors neither enabled again nor preset.
    EXPECT_EQ(machine->Outputs().size(), outputChanges);
    EXPECT_EQ(machine->MotionEnableEdges(), enableEdges);
    EXPECT_EQ(machine->Counter(1), y);
    EXPECT_EQ(MOV_GetXPosition(), kXHome);
    EXPECT_EQ(SYS_QueryInitedResult(), 1);
    for (uint16_t e = 0; e < 2; ++e)
        EXPECT_EQ(board->Register(uint16_t(32 + 8 * e)) >> 16, 32u) << "engine " << e;

    // 100 counts from home is too far to take the carriage as homed.
    ASSERT_EQ(MOV_SetXPosition(kXHome + 100), 1);
    CTestKeObj third;
    EXPECT_EQ(third.QueryIsSysInited(), 0);
    EXPECT_EQ(third.IsInited(), 0);
}

TEST_F(KestrinSim, RegisterReportShowsTheSimulatedBoard)
{
    ASSERT_EQ(Initialise(), 0);
    board->WithSubBoard(1, [](CSimSubBoard& s) { s.info[5] = 0x1234ABCD; });
    board->WithSubBoard(0, [](CSimSubBoard& s) { s.drivers[1].info[7] = 0xBEEF; });
    std::string report;
    ke.GenerateRegValReport(report);
    EXPECT_NE(report.find("REG[0F]=20170101\t"), std::string::npos);
    EXPECT_NE(report.find("PrtCard:[0]\r\n"), std::string::npos);
    EXPECT_NE(report.find("PrtCard:[1]\r\nPI[00]=0X20170101\t"), std::string::npos);
    EXPECT_NE(report.find("PI[05]=0X1234ABCD\t"), std::string::npos);
    // Drivers 0 and 1 of sub-board 0 and driver 16 of sub-board 1 are linked.
    EXPECT_NE(report.find("DRV LINK=0x00010003\r\n"), std::string::npos);
    EXPECT_NE(report.find("DRV[1]:Status="), std::string::npos);
    EXPECT_NE(report.find("[I07]=0XBEEF\t"), std::string::npos);
    EXPECT_NE(report.find("DRV[16]:Status="), std::string::npos);
    EXPECT_EQ(report.find("DRV[18]"), std::string::npos);

    board->Unplug();
    EXPECT_EQ(ke.GenerateRegValReport(report), 0);
    EXPECT_EQ(report, "Usb disconnected");
}
