// The re-attachment to a board an earlier run initialised and the register report on the simulated printer with
// the virtual clock: the driver object of the product across runs of the program.
#include "jobdriver/internal/driver.h"
#include "jobdriver/internal/mcuvtobj.h"
#include "jobdriver/machine/internal/machine.h"
#include "jobdriver/testing/kestrin_sim_fixture.h"
#include "jobdriver/testing/recording_peers.h"

#include <memory>

namespace {

// The machine control of a later run of the program: records of its own at their load values with the two-group
// layout, on the real device layer.
class CLaterRun
{
  public:
    explicit CLaterRun(CKestrinHost& host) : m_host(host) {}

    KeMachineContext Context()
    {
        return KeMachineContext{&GetBrindleApi(), block.get(), info.get(), &module, &m_host, &mcu};
    }

  private:
    static std::unique_ptr<tag_PRINT_PARAM> LoadedBlock()
    {
        auto p = std::make_unique<tag_PRINT_PARAM>();
        SetPrintParamLoadDefaults(*p);
        UseTwoGroupLayout(*p);
        return p;
    }
    static std::unique_ptr<tag_Printer_Info> LoadedInfo()
    {
        auto i = std::make_unique<tag_Printer_Info>();
        SetPrinterInfoLoadValues(*i);
        return i;
    }
    CKestrinHost& m_host;

  public:
    std::unique_ptr<tag_PRINT_PARAM> block = LoadedBlock();
    std::unique_ptr<tag_Printer_Info> info = LoadedInfo();
    KeModuleState module;
    CMcuVTObj mcu{KeMachineContext{&GetBrindleApi(), block.get(), info.get(), &module, &m_host}};
    CRecordingPeers peers;
    CKeMachine machine{Context(), peers};
};

} // namespace

TEST_F(KestrinSim, ReattachTakesOverAnInitialisedBoardWithoutInitialisingItAgain)
{
    ASSERT_EQ(Initialise(), 0);
    ASSERT_EQ(ke.Core().Machine().link.SetCardInitedResult(1), 1);
    ASSERT_EQ(MOV_SetXPosition(kXHome), 1);
    // The program ends without a safe power-down and a new run connects.
    SYS_DestoryDevice();
    brindle::ResetState();
    ASSERT_NE(context.Dev().SYS_Initialize(nullptr, folder.c_str()), 0);
    CLaterRun next(host);
    next.machine.state.headGroupDivisor = 64; // 128 channels in two head groups, as the parameter set-up divides
    next.machine.state.grayMode = 2;
    machine->Update();
    ClearLogs();
    const size_t outputChanges = machine->Outputs().size();
    const int enableEdges = machine->MotionEnableEdges();
    const int64_t y = machine->Counter(1);

    EXPECT_EQ(next.machine.headGroups.QueryIsSysInited(), 1);
    EXPECT_EQ(next.machine.state.initialised.load(), 1);
    EXPECT_EQ(next.info->dwMainFpgaVer, board->Register(15));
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
    CLaterRun third(host);
    EXPECT_EQ(third.machine.headGroups.QueryIsSysInited(), 0);
    EXPECT_EQ(third.machine.state.initialised.load(), 0);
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
