// Every option of a job that shapes its pass data, alone and together, at the pass counts the print modes use, on
// two machine profiles: step print, the high-resolution option (two column phases), the micro option off (the media
// moved in whole image lines), feathering; each in both directions and each alone, mirrored and not, at an odd and
// an even width, one and two bits a pixel, with one print line an image line and with two (the pass count twice
// the file's lines to a line of the heads, as the program's own pass count gives it). Each sheet must equal the file
// on the job's grid, every pixel printed once on its own place, and the image must stand where the plain print of
// the same file puts it: no option moves it across. Tiny files (step print feathered: a few of its bands tall), one
// printer a profile, the virtual clock.
//
// Each option and pass count prints in one of the 48 settings (direction, mirror, width, bits, print lines an image
// line), taken in turn so that every setting comes round; with VELKOR_FULL_SWEEP=1 every one prints in all 48
// (about 48 times the time).
#include "jobdriver/e2e/e2e_files.h"
#include "jobdriver/kestrin.h"
#include "jobdriver/testing/kit_job.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>

namespace {

const char* const kProfiles[] = {"S-small", "M-small"};

struct Options
{
    const char* name;
    bool stepPrint = false;
    bool halveX = false;
    bool wholeLines = false;
    int featherType = 0;
};

const Options kOptions[] = {
    {"plain"},
    {"step print", true},
    {"high resolution", false, true},
    {"micro option off", false, false, true},
    {"step print, micro option off", true, false, true},
    {"step print, high resolution", true, true},
    {"high resolution, micro option off", false, true, true},
    {"step print, high resolution, micro option off", true, true, true},
    {"feathered", false, false, false, 3},
    {"high resolution, feathered, micro option off", false, true, true, 3},
    // Step print feathers only the seams between its bands: the files of these are a few bands tall.
    {"step print, feathered", true, false, false, 3},
    {"step print, high resolution, feathered, micro option off", true, true, true, 3},
    {"step print, feathered over as many rows as passes", true, false, false, 6},
};

// The pass counts of the shipped print modes, and six, which step print reaches on files of three lines to a line
// of the heads.
const int kPassCounts[] = {1, 2, 4, 6, 8};

struct Setting
{
    int direction; // -1 both, else the one fixed direction
    bool mirror;
    bool oddWidth;
    int bits;
    int linesPerLine; // print lines an image line: 1, or 2 as the program's own pass count gives them
};

Setting SettingOf(int k)
{
    static const int kDirections[] = {-1, 0, 1};
    return {kDirections[k % 3], (k / 3) % 2 != 0, (k / 6) % 2 == 0, (k / 12) % 2 != 0 ? 2 : 1, k / 24 + 1};
}
constexpr int kSettings = 48;

bool FullSweep()
{
    const char* v = std::getenv("VELKOR_FULL_SWEEP");
    return v && std::string(v) == "1";
}

class JobOptionsSweep : public ::testing::TestWithParam<int>
{
};

TEST_P(JobOptionsSweep, EveryOptionPrintsEachDotOnceWhereThePlainPrintPutsIt)
{
    const MachineProfile profile = *FindMachineProfile(kProfiles[GetParam()]);
    // Twice the heads' X resolution: above 500 dpi, so the high-resolution option halves it.
    const int xDpi = int(std::lround(profile.nativeXDpi)) * 2;
    const int headYDpi = int(std::lround(profile.yDpi));
    const bool full = FullSweep();
    CKitPrinter printer(profile);
    std::string error;
    ASSERT_TRUE(printer.BringUp(error)) << error;

    // Prints a file of the shape with the job's settings; the comparison, false when the job did not print.
    auto print = [&](const FileShape& shape, const KitFileJob& job, SheetComparison& cmp) {
        ApplyJobToParam(job, printer.Param());
        (void)printer.Driver().SetPrintParameter(&printer.Param(), 1);
        const std::string file = printer.Home() + "/sweep.prt";
        EXPECT_TRUE(WriteFile(file, shape));
        KitPrintRun run;
        run.firstColumn = printer.Machine().FiredColumnCount();
        if (!StartFileJob(printer, file, job, run, error)) {
            ADD_FAILURE() << error;
            return false;
        }
        if (run.job.started <= 0) {
            ADD_FAILURE() << "the job start refused with " << run.job.started;
            return false;
        }
        EXPECT_EQ(run.job.lastError, 0) << printer.DeviceTrace();
        EXPECT_EQ(run.xDivider, job.halveX ? 2 : 1);
        if (!CompareWithFile(printer, file, run, cmp, error)) {
            ADD_FAILURE() << error;
            return false;
        }
        return true;
    };
    // Where the plain print of a file of this width puts its first column: one pass a line, both directions, none
    // of the options.
    std::map<std::pair<int, int>, double> plainOrigin;
    auto plainOriginOf = [&](int width, int bits) {
        const auto key = std::make_pair(width, bits);
        if (auto it = plainOrigin.find(key); it != plainOrigin.end()) return it->second;
        KitFileJob plain;
        plain.passes = 2;
        SheetComparison cmp;
        const bool printed = print({width, 12, profile.colours, bits, xDpi, headYDpi * 2}, plain, cmp);
        EXPECT_TRUE(printed && cmp.Equal()) << "the plain print of width " << width << ": " << cmp.Summary();
        return plainOrigin[key] = cmp.origin;
    };

    int printed = 0, turn = GetParam() * 5;
    for (const Options& o : kOptions)
        for (const int passes : kPassCounts) {
            // Two column phases need an even pass count.
            if (o.halveX && passes % 2 != 0) continue;
            // Odd and even turns: the lines an image line alternate with the rest of the setting.
            turn += 25;
            for (int k = 0; k < kSettings; ++k) {
                if (!full && k != turn % kSettings) continue;
                const Setting s = SettingOf(k);
                const int linesPerLine = s.linesPerLine;
                const int width = s.oddWidth ? 13 : 14;
                SCOPED_TRACE(testing::Message()
                             << profile.name << ", " << o.name << ", " << passes << " passes, " << linesPerLine
                             << " print lines a line, direction " << s.direction << ", width " << width << ", "
                             << s.bits << " bits" << (s.mirror ? ", mirrored" : ""));
                const double origin = plainOriginOf(width, s.bits);
                KitFileJob job;
                job.passes = passes;
                job.direction = s.direction;
                job.mirror = s.mirror;
                job.halveX = o.halveX;
                job.stepPrint = o.stepPrint;
                job.wholeLines = o.wholeLines;
                job.featherType = o.featherType;
                job.feather = o.featherType > 0;
                // Lines enough for several bands of the step print, each line unlike the others. Feathered, a band
                // is at most the heads' nozzles a pass: the file is half as tall again.
                const int height =
                    o.stepPrint && o.featherType > 0 ? profile.jets * passes * 3 / 2 / linesPerLine + 5 : 30;
                const FileShape shape{width, height, profile.colours, s.bits, xDpi, headYDpi * passes / linesPerLine};
                SheetComparison cmp;
                if (!print(shape, job, cmp)) continue;
                ++printed;
                EXPECT_GT(cmp.fileDots, 0);
                EXPECT_TRUE(cmp.Equal()) << cmp.Summary();
                EXPECT_EQ(cmp.origin, origin)
                    << "the image stands " << cmp.origin - origin << " counts from where the plain print puts it";
                // A fixed direction is the only one the passes printed in.
                if (s.direction >= 0) {
                    EXPECT_FALSE(cmp.printed[1 - s.direction]) << cmp.Summary();
                }
            }
        }
    EXPECT_GT(printed, 0);
}

INSTANTIATE_TEST_SUITE_P(Profiles, JobOptionsSweep, ::testing::Range(0, 2), [](const ::testing::TestParamInfo<int>& p) {
    return std::string(1, kProfiles[p.param][0]) + "Small";
});

} // namespace
