/*
 * Checks the scenario text both ways. A config and heads written by SimMachineScenarioText parse
 * back field for field. Each kind of bad line is reported with its line number and leaves the
 * scenario empty. A process started with VELKOR_SIM_CONFIG naming such a file sets up that machine
 * and sheet.
 */
#include "sim/machine_scenario.h"

#include "platform/kernel/system.h"
#include "sim/process.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

// Uses a negative back shift, a fractional feed scale and Y offset, a reversed channel and
// channels on both engines, so the round trip covers signed, fractional and per-engine values.
SimSheetGeometry TwoEngineHeads()
{
    SimSheetGeometry g;
    g.rows = 12;
    g.leadingRows = 1;
    g.bitsPerDot = 2;
    g.nozzlesPerLine = 10;
    g.lines = 2;
    g.nozzlePitch = 48;
    g.feedScale = 0.5;
    g.backShift = -7;
    g.engines[0].push_back({0, 0, 0, 0, 0, false, 0, 0});
    g.engines[0].push_back({1, 0, 0, 1, 0, true, 8, 0});
    g.engines[1].push_back({32, 1, 1, 0, 3, false, 64, 960.5});
    return g;
}

// A machine and heads written as scenario lines come back the same; keys left out keep the defaults.
TEST(SimMachineScenario, WrittenLinesReadBackTheSameMachineAndHeads)
{
    SimMachineConfig config;
    // Large X values with distinct low digits and a fractional yStart would expose any printing
    // with too few digits, since the read-back is compared exactly.
    config.xStart = 79990000;
    config.xPositiveLimit = 79900000;
    config.xZero = {79999500, 79999600};
    config.yZero = {-10, 10};
    config.yStart = 123.25;
    config.mediaNear = 79910000;
    config.mediaFar = 79980000;
    config.xReversed = true;
    config.stationAxes = true;
    config.station[1].start = -250;
    config.station[3].stalled = true;
    const SimSheetGeometry heads = TwoEngineHeads();

    SimScenario s;
    std::vector<std::string> problems;
    // problems.front() is evaluated only when the parse fails, to show the first complaint.
    ASSERT_TRUE(ParseSimScenario(SimMachineScenarioText(config, &heads), s, problems)) << problems.front();
    const SimMachineConfig back = SimMachineConfigOf(s);
    EXPECT_EQ(back.xStart, config.xStart);
    EXPECT_EQ(back.xPositiveLimit, config.xPositiveLimit);
    EXPECT_EQ(back.xNegativeLimit, config.xNegativeLimit);
    EXPECT_EQ(back.xZero.lo, config.xZero.lo);
    EXPECT_EQ(back.xZero.hi, config.xZero.hi);
    EXPECT_EQ(back.yZero.lo, config.yZero.lo);
    EXPECT_EQ(back.yStart, config.yStart);
    EXPECT_EQ(back.mediaNear, config.mediaNear);
    EXPECT_EQ(back.mediaFar, config.mediaFar);
    EXPECT_TRUE(back.xReversed);
    EXPECT_TRUE(back.stationAxes);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(back.station[k].start, config.station[k].start) << k;
        EXPECT_EQ(back.station[k].stalled, config.station[k].stalled) << k;
    }

    ASSERT_TRUE(s.heads.has_value());
    const SimSheetGeometry& g = *s.heads;
    EXPECT_EQ(g.rows, 12);
    EXPECT_EQ(g.leadingRows, 1);
    EXPECT_EQ(g.bitsPerDot, 2);
    EXPECT_EQ(g.nozzlesPerLine, 10);
    EXPECT_EQ(g.lines, 2);
    EXPECT_EQ(g.feedScale, 0.5);
    EXPECT_EQ(g.backShift, -7);
    for (int e = 0; e < 2; ++e) {
        ASSERT_EQ(g.engines[e].size(), heads.engines[e].size());
        for (size_t i = 0; i < g.engines[e].size(); ++i) {
            const SimSheetChannel &a = g.engines[e][i], &b = heads.engines[e][i];
            EXPECT_EQ(a.channel, b.channel);
            EXPECT_EQ(a.colour, b.colour);
            EXPECT_EQ(a.group, b.group);
            EXPECT_EQ(a.part, b.part);
            EXPECT_EQ(a.plane, b.plane);
            EXPECT_EQ(a.reversedRows, b.reversedRows);
            EXPECT_EQ(a.xOffset, b.xOffset);
            EXPECT_EQ(a.yOffset, b.yOffset);
        }
    }

    // With a single machine line, only that field changes, the rest keep SimMachineConfig's
    // defaults, and no heads appear.
    SimScenario plain;
    ASSERT_TRUE(ParseSimScenario("machine.x_start = 5\n", plain, problems));
    EXPECT_EQ(SimMachineConfigOf(plain).xStart, 5);
    EXPECT_EQ(SimMachineConfigOf(plain).xPositiveLimit, SimMachineConfig{}.xPositiveLimit);
    EXPECT_FALSE(plain.heads.has_value());
}

TEST(SimMachineScenario, BadLinesAreNamedAndChangeNothing)
{
    struct Case
    {
        const char* line;
        const char* why;
    };
    // Each heads.channel case breaks a different rule: engine 2, eight words, a fractional X or
    // ten words. All give the same format message, so they are matched by prefix.
    const Case cases[] = {
        {"machine.x_travel = 5", "unknown key \"machine.x_travel\""},
        {"machine.x_start = far", "machine.x_start is a number"},
        {"machine.x_start = nan", "machine.x_start is a number"},
        {"machine.x_counts_per_pulse = 0", "machine.x_counts_per_pulse is above 0"},
        {"machine.x_reversed = 2", "machine.x_reversed is 0 or 1"},
        {"machine.station2_stalled = 3", "machine.station2_stalled is 0 or 1"},
        {"machine.station5_start = 0", "unknown key \"machine.station5_start\""},
        {"heads.bits = 3", "heads.bits is 1, 2 or 4"},
        {"heads.lines = 0", "heads.lines is 1 to 16"},
        {"heads.rows = 1.5", "heads.rows is a whole number 0 to 65536"},
        {"heads.feed_scale = -1", "heads.feed_scale is a number above 0"},
        {"heads.back_shift = 1.5", "heads.back_shift is a whole number of counts"},
        {"heads.colour = 1", "unknown key \"heads.colour\""},
        {"heads.channel = 2 0 0 0 0 0 0 0 0", nullptr},
        {"heads.channel = 0 0 0 0 0 0 0 0", nullptr},
        {"heads.channel = 0 0 0 0 0 0 0 0.5 0", nullptr},
        {"heads.channel = 0 0 0 0 0 0 0 0 0 9", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        SimScenario s;
        std::vector<std::string> problems;
        EXPECT_FALSE(ParseSimScenario(std::string("machine.y_start = 7\n") + c.line + "\n", s, problems));
        ASSERT_EQ(problems.size(), 1u);
        if (c.why)
            EXPECT_EQ(problems[0], std::string("line 2: ") + c.why);
        else
            EXPECT_EQ(problems[0].rfind("line 2: heads.channel is ENGINE", 0), 0u) << problems[0];
        EXPECT_TRUE(s.machine.empty());
        EXPECT_FALSE(s.heads.has_value());
    }
}

// The process's board (VELKOR_BOARD=sim) stands in the machine its scenario file sets up and prints on a sheet of
// the heads it names.
TEST(SimMachineScenario, TheProcessMachineIsTheOneTheFileSetsUp)
{
    const std::string folder = JoinPath(GetPrivateTempFolder(), "sim-machine-scenario");
    std::filesystem::create_directories(folder);
    const std::string path = JoinPath(folder, "machine.cfg");
    SimMachineConfig config;
    config.xStart = 79950000;
    config.yStart = 4800;
    const SimSheetGeometry heads = TwoEngineHeads();
    std::ofstream(path) << "super_speed = 1\n" << SimMachineScenarioText(config, &heads);
    setenv("VELKOR_SIM_CONFIG", path.c_str(), 1);
    const auto process = GetSimProcess();
    // The variable is cleared and the file deleted before any check, so the process must have read
    // the file inside GetSimProcess.
    unsetenv("VELKOR_SIM_CONFIG");
    std::filesystem::remove_all(folder);
    ASSERT_NE(process, nullptr);
    // Position(0) and Position(1) report the X and Y starts written in the file.
    EXPECT_EQ(process->machine->Position(0), 79950000);
    EXPECT_EQ(process->machine->Position(1), 4800);
    ASSERT_NE(process->sheet, nullptr);
    // One channel on engine 1 and 12 rows are TwoEngineHeads' values, so the sheet took the file's
    // geometry.
    EXPECT_EQ(process->sheet->Geometry().engines[1].size(), 1u);
    EXPECT_EQ(process->sheet->Geometry().rows, 12);
}

} // namespace
