/*
 * These tests run CKeDriver against the simulated board. The fixture gives the pass processor one
 * converter and one group of 256 nozzle rows at a feed scale of 1. Once the device is connected
 * and parameters are set, Initialize returns 0 and marks the machine initialised. Without a
 * connection it returns the layer's -1.
 */
#include "jobdriver/internal/driver.h"
#include "jobdriver/internal/module_state.h"
#include "jobdriver/kestrin.h"

#include "common/pcs_records.h"
#include "jobdriver/testing/kestrin_sim_fixture.h"
#include "jobdriver/testing/test_kestrin.h"

#include <filesystem>
#include <memory>

namespace {

class DriverSim : public KestrinSim
{
  protected:
    void SetUp() override
    {
        KestrinSim::SetUp();
        driver = std::make_unique<CKeDriver>(context);
        // One converter keeps the pass processor's setup small.
        driver->PassProcessor().SetConverterCountOverride(1);
        tag_PRINT_PARAM& p = context.Param();
        // This sets the two-group layout first, then overrides the head size that the head-length
        // check depends on.
        UseTwoGroupLayout(p);
        p.nJetRate = 1;
        p.nJetsPerGroup = 256;
        p.nGroups = 1;
        p.fYFeedScale = 1.0f;
    }
    void TearDown() override
    {
        // The driver is destroyed before the simulator it calls into.
        driver.reset();
        KestrinSim::TearDown();
    }

    std::unique_ptr<CKeDriver> driver;
    std::unique_ptr<tag_PrintHeadOpt> headOpt = std::make_unique<tag_PrintHeadOpt>();
};

TEST_F(DriverSim, InitializeBringsTheBoardUpAndWiresThePatternGenerator)
{
    ASSERT_NE(driver->ConnectDevice(nullptr, 0, folder.c_str()), 0);
    ASSERT_EQ(driver->SetPrintParameter(&context.Param(), 0), 1);
    EXPECT_EQ(driver->Initialize(folder.c_str(), 0, 0, headOpt.get()), 0);
    EXPECT_EQ(driver->MachineState().initialised.load(), 1);
    EXPECT_EQ(context.Module().headVoltageOk.load(), 1);
    EXPECT_EQ(driver->HeadLengthMm(), 36); // 256 nozzle rows at 180 dpi, in whole millimetres
    EXPECT_EQ(driver->GetPrintStatus(), 0);
    EXPECT_EQ(driver->GetLastError(), 0);

    // The library's pattern generator writes under the program folder given to Initialize.
    std::string path = "unchanged";
    EXPECT_EQ(driver->GenerateAdjFile(path, 0, 0, 1, 1), 0);
    EXPECT_TRUE(path.empty());
    // The TstFile folder exists before the type 1 call; the path returned must lie inside it.
    std::filesystem::create_directories(JoinPath(folder, "TstFile"));
    EXPECT_EQ(driver->GenerateAdjFile(path, 1, 0, 1, 1), 1);
    EXPECT_EQ(path.rfind(JoinPath(folder, "TstFile"), 0), 0u) << path;
    EXPECT_TRUE(std::filesystem::exists(path)) << path;
}

TEST_F(DriverSim, InitializeWithoutABoardPassesOnTheLayersCode)
{
    // ConnectDevice was never called, so SYS_DevIsLoaded reports -1. Initialize stops before head
    // voltage is marked.
    EXPECT_EQ(driver->Initialize(folder.c_str(), 0, 0, headOpt.get()), -1);
    EXPECT_EQ(context.Module().headVoltageOk.load(), 0);
}

} // namespace
