// The job start's height check on the simulated machine: heads too low for the carriage to travel are raised to
// the print height by the capping automation before the start goes on, and refuse the job without it.
//
// The carriage-height drive's physical counts grow downwards, its top sensor at 200 (the counter reads 0x8000
// there), 10 counts a millimetre; the table lies 50 mm below zero with 1 mm media on it and a 2 mm print gap, so
// the print height is physical 670.
#include "jobdriver/internal/driver.h"
#include "jobdriver/kestrin.h"
#include "jobdriver/machine/internal/machine.h"

#include "jobdriver/testing/kestrin_sim_fixture.h"

#include <cstdio>
#include <memory>

namespace {

constexpr double kTop = 200;

int CountAt(double physical)
{
    return int(physical - kTop) + 0x8000;
}

class JobStartSim : public KestrinSim
{
  public:
    JobStartSim()
    {
        machineConfig.xStart = 79990000;
        machineConfig.heightTopStop = 0;
        machineConfig.heightTopSensor = kTop;
        machineConfig.heightBottomStop = 1000;
        machineConfig.heightStart = 670;
        machineConfig.heightTable = 700;
        machineConfig.mediaThickness = 10;
    }

    void Start(uint32_t options)
    {
        ASSERT_EQ(Initialise(), 0);
        tag_PRINT_PARAM& p = context.Param();
        p.fRefHeightMm = 50;
        p.fPrintGapMm = 2;
        p.fMediaThicknessMm = 1;
        p.fHeightCountsPerMm = 10;
        p.fHeightJogMm = 60;
        p.fHeightSpeed = 20;
        p.dwConfigOptions = options;
        p.nJetRate = 1; // a configuration the pass processor takes
        ke.SetMachineParameter(0);
        context.Dev().MOV_SetXPosition(uint32_t(machineConfig.xStart));
        context.Module().headVoltageOk = 1;
        driver = std::make_unique<CKeDriver>(context);
        driver->SetMachineParameter(1);
        // Heads low enough that the carriage may not travel.
        ASSERT_EQ(ke.Core().Machine().capping.CMH_CarMoveTo(CountAt(690), nullptr), 1);
        ASSERT_EQ(driver->Capping().CheckCapingHeightIsSecurity(), 0);
        ClearLogs();
    }
    void TearDown() override
    {
        driver.reset();
        KestrinSim::TearDown();
    }

    std::unique_ptr<CKeDriver> driver;
};

TEST_F(JobStartSim, UnsafeHeadsAreRaisedToThePrintHeightOnlyWithTheCappingAutomation)
{
    struct Case
    {
        uint32_t options;
        int code;
        double height; // physical, after the start
    };
    // With the automation the start gets past the height and stops only at the image, which is not there.
    const Case cases[] = {{0x200, KeCode::PassProcessorStart(-1), 670}, {0, KeCode::kHeightUnsafe, 690}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        TearDown();
        SetUp();
        Start(c.options);
        auto task = std::make_unique<tag_PRINT_TASKITEM>();
        task->nImageCount = 1;
        task->Images[0].nMode = 1;
        std::snprintf(task->Images[0].szPath, sizeof task->Images[0].szPath, "%s/none.prt", folder.c_str());
        task->Settings.Layers.nLayerCount = 1;
        task->Settings.Layers.dwLayer[0] = 255;
        task->Settings.bCaption = 1;
        task->Settings.nPassCount = 2;
        std::snprintf(task->szName, sizeof task->szName, "none.prt");

        EXPECT_EQ(driver->PrintTask(task.get()), c.code);
        machine->Update();
        EXPECT_NEAR(machine->HeightPosition(0), c.height, 1.0);
        EXPECT_EQ(driver->Capping().CheckCapingHeightIsSecurity(), c.code == KeCode::kHeightUnsafe ? 0 : 1);
        EXPECT_EQ(task->Settings.szCaption[0] != 0, c.code != KeCode::kHeightUnsafe);
        EXPECT_EQ(driver->GetPrintStatus(), 0);
    }
}

} // namespace
