// The high-resolution option (the columns halved into two phases) at every pass count a job may have, on every
// machine profile, both directions and each alone, mirrored and not, an odd and an even width: each sheet equals
// the half of the file the option prints (each line the columns of its own parity), or, at an odd count, the job
// start refuses the job with its reason and nothing prints. Tiny files, one printer a profile, the virtual clock.
//
// Every odd count is refused in each of the twelve settings (direction, mirror, width). An even count prints in
// one of them, taken in turn so that each profile prints in all twelve and each count in six; with
// VELKOR_FULL_SWEEP=1 every even count prints in all twelve on every profile (about ten times the time).
#include "jobdriver/e2e/e2e_files.h"
#include "jobdriver/kestrin.h"
#include "jobdriver/testing/kit_job.h"

#include <gtest/gtest.h>

#include "passproc/printdataproc.h"

#include <cmath>
#include <cstdlib>
#include <string>

namespace {

constexpr int kMostPasses = 24;
// The job start's refusal of halved columns at an odd pass count, as the driver hands it on.
constexpr int kOddPassesRefused = KeCode::PassProcessorStart(CPrintDataProc::kStartOddPassesHalved);

const char* const kProfiles[] = {"S-small", "M-small", "L-small", "S", "M", "L"};

struct Setting
{
    int direction; // -1 both, else the one fixed direction
    bool mirror;
    int width;
};

// The twelve settings: both directions and each alone, mirrored and not, an odd and an even width.
Setting SettingOf(int k)
{
    static const int kDirections[] = {-1, 0, 1};
    return {kDirections[k % 3], (k / 3) % 2 != 0, (k / 6) % 2 != 0 ? 10 : 9};
}

bool FullSweep()
{
    const char* v = std::getenv("VELKOR_FULL_SWEEP");
    return v && std::string(v) == "1";
}

class HalvedColumnsSweep : public ::testing::TestWithParam<int>
{
};

TEST_P(HalvedColumnsSweep, EveryPassCountPrintsTheHalfOrIsRefused)
{
    const int index = GetParam();
    const MachineProfile profile = *FindMachineProfile(kProfiles[index]);
    // Twice the heads' X resolution: above 500 dpi, so the option halves it.
    const int xDpi = int(std::lround(profile.nativeXDpi)) * 2;
    const int headYDpi = int(std::lround(profile.yDpi));
    const bool full = FullSweep();
    CKitPrinter printer(profile);
    std::string error;
    ASSERT_TRUE(printer.BringUp(error)) << error;
    int printed = 0;
    for (int passes = 1; passes <= kMostPasses; ++passes)
        for (int k = 0; k < 12; ++k) {
            const bool odd = passes % 2 != 0;
            // The setting an even count prints in: each profile's twelve even counts take the twelve in turn.
            if (!odd && !full && k != (passes / 2 - 1 + 2 * index) % 12) continue;
            const Setting s = SettingOf(k);
            SCOPED_TRACE(testing::Message() << profile.name << ", " << passes << " passes, direction " << s.direction
                                            << ", width " << s.width << (s.mirror ? ", mirrored" : ""));
            KitFileJob job;
            job.passes = passes;
            job.direction = s.direction;
            job.mirror = s.mirror;
            job.halveX = true;
            ApplyJobToParam(job, printer.Param());
            (void)printer.Driver().SetPrintParameter(&printer.Param(), 1);
            // A pixel a print line, and a line of each residue of the pass count and of both parities.
            const std::string file = printer.Home() + "/sweep.prt";
            ASSERT_TRUE(
                WriteFile(file, {s.width, passes + 2, profile.colours, profile.bitsPerDot, xDpi, headYDpi * passes}));
            KitPrintRun run;
            run.firstColumn = printer.Machine().FiredColumnCount();
            ASSERT_TRUE(StartFileJob(printer, file, job, run, error)) << error;
            if (odd) {
                EXPECT_EQ(run.job.started, kOddPassesRefused);
                EXPECT_EQ(printer.Machine().FiredColumnCount(), run.firstColumn) << "nothing printed";
            }
            if (run.job.started <= 0) continue;
            ++printed;
            EXPECT_EQ(run.job.lastError, 0) << printer.DeviceTrace();
            EXPECT_EQ(run.xDivider, 2);
            SheetComparison cmp;
            ASSERT_TRUE(CompareWithFile(printer, file, run, cmp, error)) << error;
            EXPECT_GT(cmp.fileDots, 0);
            EXPECT_TRUE(cmp.Equal()) << cmp.Summary();
            // The direction asked for is the one the passes printed in.
            EXPECT_EQ(cmp.printed[0], s.direction != 1) << cmp.Summary();
            EXPECT_EQ(cmp.printed[1], s.direction != 0) << cmp.Summary();
        }
    EXPECT_EQ(printed, full ? 12 * kMostPasses / 2 : kMostPasses / 2);
}

INSTANTIATE_TEST_SUITE_P(Profiles, HalvedColumnsSweep, ::testing::Range(0, 6),
                         [](const ::testing::TestParamInfo<int>& p) {
                             std::string name = kProfiles[p.param];
                             if (name.size() > 1) name = name.substr(0, 1) + "Small";
                             return name;
                         });

} // namespace
