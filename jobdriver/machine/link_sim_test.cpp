// The sub-boards' serial link and the fibre reconnect on the simulated printer with the virtual clock, on a
// machine of the test's own: the board opened by the fixture (brought up for the reconnect), then the link on a
// parameter block, printer information and module state that are not the process's.
#include "jobdriver/internal/module_state.h"
#include "jobdriver/machine/internal/machine.h"
#include "jobdriver/testing/kestrin_sim_fixture.h"
#include "jobdriver/testing/recording_peers.h"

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

class LinkSim : public KestrinSim
{
  public:
    // Opens the board (and brings it up when initialise) and builds the machine on copies of the process's block
    // and printer information; a machine on a board brought up has its head groups counted, as the bring-up does.
    void Open(bool initialise)
    {
        if (initialise) {
            ASSERT_EQ(Initialise(), 0);
        } else {
            ASSERT_NE(Connect(), 0);
        }
        *param = context.Param();
        *info = context.Info();
        local = std::make_unique<CKeMachine>(
            KeMachineContext{&context.Dev(), param.get(), info.get(), &module, &host, &context.Mcu()}, peers);
        if (initialise) {
            local->state.headGroupDivisor = param->nChannelCount / param->nHeadGroups;
            unsigned channels = 0;
            local->headGroups.CalCVPDMask(channels);
        }
    }

    std::unique_ptr<tag_PRINT_PARAM> param = std::make_unique<tag_PRINT_PARAM>();
    std::unique_ptr<tag_Printer_Info> info = std::make_unique<tag_Printer_Info>();
    KeModuleState module;
    CRecordingPeers peers;
    std::unique_ptr<CKeMachine> local;
};

} // namespace

TEST_F(LinkSim, CommandPacketsOfBothFormsGoOutByteExact)
{
    Open(false);
    const unsigned char data[4] = {1, 2, 3, 4};
    struct Case
    {
        const char* name;
        std::function<int()> send;
        Bytes wire;
    } cases[] = {
        {"0xA5 form", [&] { return local->link.RS485SendCmd(0x12, data); }, {0xA5, 0x12, 1, 2, 3, 4, 0xB3, 0x4C}},
        {"0xF5 form", [&] { return local->link.RsTxCommand(0x12, data, 0); }, {0xF5, 0x12, 1, 2, 3, 4, 0xE3, 0x1C}},
        {"0xF5 form, no data", [&] { return local->link.RsTxCommand(0x33, nullptr, 1); }, kAsk},
        {"resend request", [&] { return local->link.RsRequestMcuSendLastPacket(); }, kResend},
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

class KestrinSerialReply : public LinkSim, public ::testing::WithParamInterface<ReplyCase>
{
};

TEST_P(KestrinSerialReply, IsGatheredCheckedAndAskedForAgain)
{
    const ReplyCase& c = GetParam();
    Open(false);
    if (!c.firstReply.empty()) machine->AddSerialRule({kAsk, c.firstReply, 20, c.fragmentBytes, c.gapMs});
    if (!c.resendReply.empty()) machine->AddSerialRule({kResend, c.resendReply, 20, 0, 0});
    ASSERT_EQ(local->link.RsTxCommand(0x33, nullptr, 1), 1);
    unsigned char out[8] = {};
    EXPECT_EQ(local->link.RsReceiveDataPacket(out), c.result);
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

TEST_F(LinkSim, AResendRequestThatCannotBeWrittenEndsTheReplyWithMinusTwo)
{
    Open(false);
    machine->AddSerialRule({kAsk, kBadCheck, 20, 0, 0});
    ASSERT_EQ(local->link.RsTxCommand(0x33, nullptr, 1), 1);
    // From now on the transmit register refuses every write.
    board->InjectRegisterFault(65, true, 1000000);
    unsigned char out[8] = {};
    EXPECT_EQ(local->link.RsReceiveDataPacket(out), -2);
    board->ClearFaults();
}

TEST_F(LinkSim, FibreReconnectSendsEachGroupsColumnLengthToItsEngine)
{
    Open(true);
    local->state.grayMode = 3;
    EXPECT_EQ(local->headGroups.ReconnectFibre(), KeReconnectResult::Done);
    // The device layer never learns that the link came up: its fibre state is a flag nothing sets.
    EXPECT_EQ(local->link.IsFiberConnected(), 0);
    // Register 32 + 8e bits 16 to 31: the engine's column length in words. Two groups of 4 channels of 128 lines
    // are 16 words a column each, 48 at gray mode 3.
    for (uint16_t e = 0; e < 2; ++e)
        EXPECT_EQ(board->Register(uint16_t(32 + 8 * e)) >> 16, 48u) << "engine " << e;
}
