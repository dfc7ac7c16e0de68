// Measuring the medium with the carriage's media sensor, on the simulated printer with the virtual clock.
#include "jobdriver/internal/driver.h"
#include "jobdriver/machine/internal/machine.h"
#include "jobdriver/testing/motion_sim_fixture.h"

#include <cmath>

namespace {

constexpr int kNear = kXHome - 50000; // edge nearer home (counts)
constexpr int kFar = kXHome - 150000; // edge farther from home
constexpr int kEdgeOffset = 1000;

// Escape pressed once the carriage has passed a position on its way out.
class EscapeBeyond : public CScriptedHost
{
  public:
    EscapeBeyond(CSimMachine& machine, double position) : m_machine(machine), m_position(position) {}
    bool EscapeToggled() override
    {
        if (m_pressed || m_machine.Position(0) > m_position) return false;
        m_pressed = true;
        return true;
    }

  private:
    CSimMachine& m_machine;
    double m_position;
    bool m_pressed = false;
};

} // namespace

class MediaSim : public MotionSim
{
  public:
    MediaSim()
    {
        machineConfig.mediaNear = kFar;
        machineConfig.mediaFar = kNear;
        machineConfig.sensorHysteresis = 300;
    }
    void SetUp() override
    {
        MotionSim::SetUp();
        context.Param().nEdgeOffset = kEdgeOffset;
    }
    void ExpectAtHome() { EXPECT_LE(std::abs(machine->Position(0) - kXHome), ke.MachineState().xTolerance); }
};

TEST_F(MediaSim, EdgesAndWidthFromBothScans)
{
    tag_MATERIAL_INFO record{};
    record.nThickness = 1234;
    ASSERT_EQ(ke.Media().MeasureMaterial(&record, 1, kTravel, nullptr), 0);
    // Each scan latched its edges 300 counts late; the mean of the two directions has the true edges.
    EXPECT_NEAR(record.nStartEdge, kNear - kEdgeOffset, 1);
    EXPECT_NEAR(record.nFarEdge, kFar - kEdgeOffset, 1);
    EXPECT_EQ(record.nWidth, record.nStartEdge - record.nFarEdge);
    EXPECT_NEAR(record.nWidth, kNear - kFar, 2);
    EXPECT_EQ(record.nThickness, 1234); // not the measurement's
    ExpectAtHome();
    EXPECT_FALSE(machine->Running(0));
}

TEST_F(MediaSim, EachScanLatchesTheEdgesLateInItsDirection)
{
    PlaceCarriage(kXHome - 1000);
    int out[2] = {};
    ASSERT_EQ(ke.Core().Machine().media.QueryMaterial(0, kTravel, out, 1), 0);
    EXPECT_EQ(out[0], kNear - 300);
    EXPECT_EQ(out[1], kFar - 300);
    EXPECT_FALSE(machine->Running(0)); // stopped once both edges were seen
    int back[2] = {};
    ASSERT_EQ(ke.Core().Machine().media.QueryMaterial(1, int(kXHome - machine->Position(0)), back, 1), 0);
    EXPECT_EQ(back[0], kFar + 300);
    EXPECT_EQ(back[1], kNear + 300);
}

TEST_F(MediaSim, CountOtherThanOneIsRefusedBeforeAnythingMoves)
{
    for (int count : {0, 2, 3, -1}) {
        SCOPED_TRACE(count);
        tag_MATERIAL_INFO record{1, 2, 3, 4};
        const size_t runs = machine->Runs().size();
        EXPECT_EQ(ke.Media().MeasureMaterial(&record, count, kTravel, nullptr), -1);
        EXPECT_EQ(machine->Runs().size(), runs);
        EXPECT_EQ(record.nFarEdge, 1);
        EXPECT_EQ(record.nStartEdge, 2);
        EXPECT_EQ(record.nWidth, 3);
        EXPECT_EQ(record.nThickness, 4);
    }
}

// The scan's failures: their codes, the record untouched, the carriage home.
class MediaFailSim : public MediaSim, public ::testing::WithParamInterface<int>
{
  public:
    MediaFailSim()
    {
        if (GetParam() == 0) {
            machineConfig.mediaNear = 1; // no medium
            machineConfig.mediaFar = 0;
        } else {
            machineConfig.mediaNear = kXHome - 10 * kTravel; // the far edge lies beyond the travel
        }
    }
};

TEST_P(MediaFailSim, FailedScanReturnsItsCodeAndGoesHome)
{
    tag_MATERIAL_INFO record{1, 2, 3, 4};
    EXPECT_EQ(ke.Media().MeasureMaterial(&record, 1, kTravel, nullptr), GetParam() == 0 ? -2 : -3);
    EXPECT_EQ(record.nFarEdge, 1);
    EXPECT_EQ(record.nStartEdge, 2);
    EXPECT_EQ(record.nWidth, 3);
    ExpectAtHome();
    EXPECT_FALSE(machine->Running(0));
}

INSTANTIATE_TEST_SUITE_P(NoEdgeOrOneEdge, MediaFailSim, ::testing::Values(0, 1));

TEST_F(MediaSim, CancelledScanStopsTheCarriageBeforeItGoesHome)
{
    // Escape on the way out, before the first edge.
    EscapeBeyond escape(*machine, kXHome - 35000);
    context.SetHost(&escape);
    tag_MATERIAL_INFO record{};
    EXPECT_EQ(ke.Media().MeasureMaterial(&record, 1, kTravel, nullptr), -2);
    context.SetHost(&host);
    ExpectAtHome();
    // No carriage run was started over a running one: the scan was stopped and seen standing first.
    const auto runs = CarriageRuns();
    ASSERT_GE(runs.size(), 3u);
    for (size_t i = 0; i < runs.size(); ++i)
        EXPECT_EQ(runs[i].startedOver, 0u) << "run " << i;
}

TEST_F(MediaSim, ScanStartsAHundredMillimetresOutWhenTheCleanPositionIsAtHome)
{
    struct Case
    {
        float cleanMm;
        int startCounts;
    };
    // 1 mm is 28 counts at 720 dpi, closer than 100 counts: the scan starts 100 mm out.
    const Case cases[] = {{1.0f, MmToDots(100, kXDpi)}, {50.0f, MmToDots(50, kXDpi)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cleanMm);
        context.Param().fCleanPosMm = c.cleanMm;
        PlaceCarriage(kXHome);
        const size_t before = CarriageRuns().size();
        tag_MATERIAL_INFO record{};
        EXPECT_EQ(ke.Media().MeasureMaterial(&record, 1, kTravel, nullptr), 0);
        const auto runs = CarriageRuns();
        ASSERT_GT(runs.size(), before);
        // The first run goes from home out to the scan start.
        EXPECT_FALSE(runs[before].run.direction);
        EXPECT_EQ(int(runs[before].run.pulses), c.startCounts);
    }
}

TEST_F(MediaSim, UnsafeHeadsThatStayLowStopTheMeasurement)
{
    context.Param().dwConfigOptions = 0x200;
    MakeHeadsUnsafe();
    const size_t runs = machine->Runs().size();
    tag_MATERIAL_INFO record{};
    EXPECT_EQ(ke.Media().MeasureMaterial(&record, 1, kTravel, nullptr), -7);
    EXPECT_EQ(machine->Runs().size(), runs);
}
