// The serial link's write retry and the register report's text, on the device layer's recording fake.
#include "jobdriver/internal/keobj.h"
#include "jobdriver/testing/kestrin_fake_fixture.h"

#include <gmock/gmock.h>

#include <fstream>
#include <sstream>

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace {

class KestrinLink : public KestrinFake
{
  protected:
    CKeObj ke{context};
};

} // namespace

TEST_F(KestrinLink, AFailedSerialWriteIsRetriedOnceAfterAReset)
{
    fake.SetResult("SYS_MRS_Write", 0);
    const unsigned char data[4] = {1, 2, 3, 4};
    EXPECT_EQ(ke.Machine().link.RS485SendCmd(0x12, data), 0);
    EXPECT_THAT(fake.Names(), ElementsAre("SYS_MRS_Reset", "SYS_MRS_Write", "SYS_MRS_Reset", "SYS_MRS_Write"));

    fake.Clear();
    fake.SetResult("SYS_MRS_Write", 1);
    const uint64_t before = clock.NowMs();
    EXPECT_EQ(ke.Machine().link.RS485SendCmd(0x12, data), 1);
    EXPECT_THAT(fake.Names(), ElementsAre("SYS_MRS_Reset", "SYS_MRS_Write"));
    EXPECT_EQ(clock.NowMs() - before, 100u); // the sub-board's time to act on the command
}

TEST_F(KestrinLink, SerialBufferPacketsNeedTheBoardToDeliverOne)
{
    unsigned char packet[8] = {9, 9, 9, 9, 9, 9, 9, 9};
    // The device layer's buffer read delivers nothing: nothing is taken and out is left alone.
    EXPECT_EQ(ke.Machine().link.RS485RecvDataPacket(packet), 0);
    EXPECT_THAT(packet, ::testing::Each(9));
    fake.Clear();
    EXPECT_EQ(ke.Link().IsFiberConnected(), 1); // the fake's answer passes through
    fake.SetResult("SYS_SetInitedFlag", 0);
    EXPECT_EQ(ke.Machine().link.SetCardInitedResult(1), 0);
    ASSERT_EQ(fake.CallsOf("SYS_SetInitedFlag").size(), 1u);
    EXPECT_EQ(fake.CallsOf("SYS_SetInitedFlag")[0].args, std::vector<std::string>{"1"});
}

// ---- Register report

namespace {

// A device table whose report calls give chosen values that tell register, index and board apart.
struct ReportBoard
{
    static inline int connected = 1;
    static inline uint32_t linked = 0;
    static int UsbComIsOk() { return connected; }
    static uint32_t Read(uint32_t reg) { return 0xA0000000u | reg * 0x10101u; }
    static uint32_t MovInfo(int item, int board) { return uint32_t(board + 1) << 28 | uint32_t(item) * 0x11u; }
    static uint32_t LinkState() { return linked; }
    static int VcomState(int driver) { return 0x300A0 + driver; }
    static uint32_t DrvInfo(int driver, int item) { return uint32_t(driver) * 0x100u + uint32_t(item); }
};

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace

TEST_F(KestrinLink, RegisterReportMatchesItsGoldenText)
{
    BrindleApi api = fake.Api();
    api.SYS_UsbComIsOk = &ReportBoard::UsbComIsOk;
    api.FPGARead = &ReportBoard::Read;
    api.SYS_QueryMovInfomation = &ReportBoard::MovInfo;
    api.SYS_GetDrvLinkState = &ReportBoard::LinkState;
    api.SYS_GetDrvVcomState = &ReportBoard::VcomState;
    api.SYS_QueryDrvInfomation = &ReportBoard::DrvInfo;
    context.SetDeviceApi(api);
    ke.MachineState().grayMode = 2;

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
        context.Module().headGroupMask = c.groups;
        ReportBoard::linked = c.linked;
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
    EXPECT_NE(report.find("REG[4E]=A04E4E4E\tREG[60]=A0606060\t\r\nREG[61]"), std::string::npos);

    ReportBoard::connected = 0;
    report = "left over";
    EXPECT_EQ(ke.GenerateRegValReport(report), 0);
    EXPECT_EQ(report, "Usb disconnected");
    ReportBoard::connected = 1;
    context.SetDeviceApi(fake.Api());
}
