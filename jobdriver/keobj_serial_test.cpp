// The serial link's write retry, the fibre reconnect and the re-attachment step by step, and the register report's
// text, on the device layer's recording fake.
#include "jobdriver/testing/kestrin_fake_fixture.h"

#include <gmock/gmock.h>

#include <fstream>
#include <sstream>

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace {

// The current gray mode of any machine-control object.
struct GrayModeAccess : CKeObj
{
    // Taking the address through the derived struct is how a protected member's pointer can be
    // formed outside CKeObj; the result still has type uint32_t CKeObj::*, so `ke.*member` reaches
    // the gray mode of any CKeObj.
    static constexpr uint32_t CKeObj::*member = &GrayModeAccess::m_grayMode;
};

class KestrinLink : public KestrinFake
{
  protected:
    // A fresh CTestKeObj for each test; it talks to the recording fake that KestrinFake sets up,
    // under the fixture's virtual clock.
    CTestKeObj ke;
};

} // namespace

TEST_F(KestrinLink, AFailedSerialWriteIsRetriedOnceAfterAReset)
{
    // With every write refused, the send makes exactly two reset-then-write rounds and then gives
    // up with 0.
    fake.SetResult("SYS_MRS_Write", 0);
    const unsigned char data[4] = {1, 2, 3, 4};
    EXPECT_EQ(ke.RS485SendCmd(0x12, data), 0);
    EXPECT_THAT(fake.Names(), ElementsAre("SYS_MRS_Reset", "SYS_MRS_Write", "SYS_MRS_Reset", "SYS_MRS_Write"));

    fake.Clear();
    fake.SetResult("SYS_MRS_Write", 1);
    // Taken on the virtual clock, so the 100 ms checked below is the send's own wait after a good
    // write, not real time.
    const uint64_t before = clock.NowMs();
    EXPECT_EQ(ke.RS485SendCmd(0x12, data), 1);
    EXPECT_THAT(fake.Names(), ElementsAre("SYS_MRS_Reset", "SYS_MRS_Write"));
    EXPECT_EQ(clock.NowMs() - before, 100u); // the sub-board's time to act on the command
}

TEST_F(KestrinLink, SerialBufferPacketsNeedTheBoardToDeliverOne)
{
    // Filled with 9s so that any byte the receive writes into the packet would show.
    unsigned char packet[8] = {9, 9, 9, 9, 9, 9, 9, 9};
    // The device layer's buffer read delivers nothing: nothing is taken and out is left alone.
    EXPECT_EQ(ke.RS485RecvDataPacket(packet), 0);
    EXPECT_THAT(packet, ::testing::Each(9));
    fake.Clear();
    EXPECT_EQ(ke.UARTClearFIFO(0), 0);
    EXPECT_TRUE(fake.Names().empty());   // the FIFO is left to the device layer
    // Whatever the fake answers for the fibre state comes back unchanged.
    EXPECT_EQ(ke.IsFiberConnected(), 1); // the fake's answer passes through
    fake.SetResult("SYS_SetInitedFlag", 0);
    EXPECT_EQ(ke.SetCardInitedResult(1), 0);
    ASSERT_EQ(fake.CallsOf("SYS_SetInitedFlag").size(), 1u);
    EXPECT_EQ(fake.CallsOf("SYS_SetInitedFlag")[0].args, std::vector<std::string>{"1"});
}

TEST_F(KestrinLink, FibreReconnectStopsAtTheFirstFailingStepWithItsCode)
{
    struct Case
    {
        const char* failing;
        int result;
        // The order of `steps` makes the last call name the step that stopped the reconnect; on
        // success it is the final column-length write.
        const char* lastCall; // the last of the steps' calls made
    } cases[] = {{"", 1, "IMG_SetColDataLen"},
                 {"SYS_EnableFilberCom", -8, "SYS_EnableFilberCom"},
                 {"SYS_PHBComIsOk", -4, "SYS_PHBComIsOk"},
                 {"SYS_MovCardInit", -4, "SYS_MovCardInit"}};
    const std::vector<std::string> steps = {"IMG_SetPrintState", "IMG_SetFlashPrint", "SYS_EnableFilberCom",
                                            "SYS_PHBComIsOk",    "SYS_MovCardInit",   "SYS_EnableSupply",
                                            "IMG_SetColDataLen"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failing);
        ResetKestrinModule();
        CTestKeObj obj;
        UseTwoGroupLayout(KeParam());
        obj.SetMachineParameter(0);
        // The reconnect builds column lengths from the per-group channel counts, which CalCVPDMask
        // works out from the layout.
        unsigned channels = 0;
        obj.CalCVPDMask(channels);
        fake.Clear();
        // Each step succeeds by default, so only the one named in the case fails.
        for (const std::string& s : steps)
            fake.SetResult(s, 1);
        if (*c.failing) fake.SetResult(c.failing, 0);
        EXPECT_EQ(obj.FiberReConnect(), c.result);
        const std::vector<std::string> made = Only(fake.Names(), steps);
        ASSERT_FALSE(made.empty());
        EXPECT_EQ(made.back(), c.lastCall);
        EXPECT_EQ(made.front(), "IMG_SetPrintState");
        if (c.result == 1) {
            // One column length for each of the two groups in the two-group layout's head-group
            // mask.
            EXPECT_EQ(fake.CallsOf("IMG_SetColDataLen").size(), 2u);
        }
    }
}

TEST_F(KestrinLink, ColumnLengthsAfterAReconnectGoToEachGroupsEngineAtTheGrayMode)
{
    UseTwoGroupLayout(KeParam());
    // This map entry is overwritten so that group 1 ends up with 3 channels while group 0 keeps 4.
    KeParam().dwChannelMap[3][0][1] = 300; // group 1 one channel short: 3 channels
    ke.SetMachineParameter(0);
    ke.*GrayModeAccess::member = 3;
    // The re-attachment needs a loaded board and the carriage at home; the reconnect ignores both
    // answers.
    fake.SetResult("SYS_DevIsLoaded", 0);
    fake.SetResult("MOV_GetXPosition", kXHome);
    // Both paths must send the same lengths to the same engines, so the check runs once per
    // member-function pointer.
    for (int (CKeObj::*operation)() : {&CKeObj::FiberReConnect, &CKeObj::QueryIsSysInited}) {
        fake.Clear();
        ASSERT_EQ((ke.*operation)(), 1);
        std::vector<std::vector<std::string>> lengths;
        for (const CBrindleFake::Call& call : fake.CallsOf("IMG_SetColDataLen"))
            lengths.push_back(call.args);
        // 4 and 3 channels of 128 data lines are 16 and 12 words a column; three times that at gray mode 3.
        EXPECT_THAT(lengths, ElementsAre(ElementsAre("48", "0"), ElementsAre("36", "1")));
    }
}

TEST_F(KestrinLink, ReattachRefusesOrStopsAtTheFailingStep)
{
    struct Case
    {
        const char* name;
        const char* call;
        int64_t value;
        int result;
        bool initialised;
    } cases[] = {
        {"re-attached", "", 0, 1, true},
        {"no board", "SYS_DevIsLoaded", -1, 0, false},
        {"board not initialised", "SYS_QueryInitedResult", 0, 0, false},
        {"99 counts from home", "MOV_GetXPosition", kXHome - 99, 1, true},
        {"100 counts from home", "MOV_GetXPosition", kXHome + 100, 0, false},
        {"100 counts on the other side", "MOV_GetXPosition", kXHome - 100, 0, false},
        {"fibre link", "SYS_EnableFilberCom", 0, 0, false},
        {"valid-data mask", "IMG_SetValidDataMask", 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetKestrinModule();
        CTestKeObj obj;
        UseTwoGroupLayout(KeParam());
        obj.SetMachineParameter(0);
        fake.Clear();
        // These defaults let every step succeed, and each case then overrides a single answer.
        fake.SetResult("SYS_DevIsLoaded", 0);
        fake.SetResult("SYS_QueryInitedResult", 1);
        fake.SetResult("MOV_GetXPosition", kXHome);
        fake.SetResult("SYS_EnableFilberCom", 1);
        fake.SetResult("IMG_SetValidDataMask", 1);
        fake.SetResult("SYS_GetMainFpgaVerion", 0x20190101);
        if (*c.call) fake.SetResult(c.call, c.value);
        EXPECT_EQ(obj.QueryIsSysInited(), c.result);
        // IsInited reads 1 only when the re-attachment ran through to its end, after the
        // valid-data masks and column lengths were sent.
        EXPECT_EQ(obj.IsInited(), c.initialised ? 1 : 0);
        // The board is never brought up again: no reset, no output switching, no position preset.
        for (const char* never : {"SYS_ResetControlCard", "SYS_EnableOutput", "MOV_SetXPosition", "MOV_SetYPosition",
                                  "SYS_RestartDSP", "MOV_EnableRun"})
            EXPECT_TRUE(fake.CallsOf(never).empty()) << never;
        if (c.result) {
            // The main FPGA version is read from the board and stored only on the path that gets
            // past the home check.
            EXPECT_EQ(KePrinterInfo().dwMainFpgaVer, 0x20190101u);
        }
    }
}

// ---- Register report

namespace {

// A device table whose report calls give chosen values that tell register, index and board apart.
struct ReportBoard
{
    // Static members keep their values across tests, so connected is set back to 1 at the end of
    // the test.
    static inline int connected = 1;
    static inline uint32_t linked = 0;
    static int UsbComIsOk() { return connected; }
    // Gives every register a value that shows its number, for example register 0x4E reads 0x4E *
    // 0x10101 = 0x4E4E4E, so A04E4E4E.
    static uint32_t Read(uint32_t reg) { return 0xA0000000u | reg * 0x10101u; }
    // The board number plus one sits in the top four bits and the item index in the low byte, so
    // two boards cannot give the same value.
    static uint32_t MovInfo(int item, int board) { return uint32_t(board + 1) << 28 | uint32_t(item) * 0x11u; }
    static uint32_t LinkState() { return linked; }
    static int VcomState(int driver) { return 0x300A0 + driver; }
    static uint32_t DrvInfo(int driver, int item) { return uint32_t(driver) * 0x100u + uint32_t(item); }
};

std::string ReadText(const std::string& path)
{
    // A missing file leaves the stream empty and the returned text empty, which the ASSERT_FALSE
    // below catches.
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace

TEST_F(KestrinLink, RegisterReportMatchesItsGoldenText)
{
    // A copy of the fake's table in which only the report's calls are replaced; the original table
    // is put back at the end.
    BrindleApi api = fake.Api();
    api.SYS_UsbComIsOk = &ReportBoard::UsbComIsOk;
    api.FPGARead = &ReportBoard::Read;
    api.SYS_QueryMovInfomation = &ReportBoard::MovInfo;
    api.SYS_GetDrvLinkState = &ReportBoard::LinkState;
    api.SYS_GetDrvVcomState = &ReportBoard::VcomState;
    api.SYS_QueryDrvInfomation = &ReportBoard::DrvInfo;
    SetKestrinDeviceApi(&api);
    ke.*GrayModeAccess::member = 2;

    struct Case
    {
        const char* golden;
        uint32_t groups;
        uint32_t linked;
    } cases[] = {{"regreport_no_drivers.txt", 1, 0},
                 {"regreport_one_driver.txt", 3, 1u << 3},
                 {"regreport_two_drivers.txt", 2, 1u | 1u << 17}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.golden);
        KeModule().headGroupMask = c.groups;
        ReportBoard::linked = c.linked;
        // Seeded with text so that a report appended to the string, rather than replacing it,
        // would fail the golden comparison.
        std::string report = "left over";
        ke.GenerateRegValReport(report);
        const std::string path = std::string(KESTRIN_TESTDATA) + "/" + c.golden;
        const std::string expected = ReadText(path);
        ASSERT_FALSE(expected.empty()) << path;
        EXPECT_EQ(report, expected);
    }

    // The layout rules, stated apart from the golden files: five entries on a group's first line, four later,
    // and the second register group breaks first after register 96.
    std::string report;
    ke.GenerateRegValReport(report);
    EXPECT_NE(report.find("REG[04]=A0040404\t\r\nREG[05]"), std::string::npos);
    EXPECT_NE(report.find("REG[08]=A0080808\t\r\nREG[09]"), std::string::npos);
    // No register between 0x4E and 0x60 is listed, and 0x60 (96) closes the line.
    EXPECT_NE(report.find("REG[4E]=A04E4E4E\tREG[60]=A0606060\t\r\nREG[61]"), std::string::npos);

    ReportBoard::connected = 0;
    // Shows that even a disconnected board replaces the earlier text rather than leaving it.
    report = "left over";
    EXPECT_EQ(ke.GenerateRegValReport(report), 0);
    EXPECT_EQ(report, "Usb disconnected");
    ReportBoard::connected = 1;
    // Puts the fake's own table back, so later tests do not call ReportBoard.
    SetKestrinDeviceApi(&fake.Api());
}
