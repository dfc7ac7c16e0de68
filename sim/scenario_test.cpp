/*
 * Tests the scenario parser and the environment loader. They cover every key read over the
 * defaults, blank input, each kind of bad line refused with its line number, several bad lines all
 * reported while none is taken, and a bad file that starts no simulated process.
 */
#include "sim/scenario.h"

#include "platform/kernel/log.h"
#include "platform/kernel/system.h"
#include "sim/process.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

TEST(SimScenario, ParsesEveryKeyOverTheDefaults)
{
    const std::string text = R"(# a cold board on a high-speed link
mode = bootloader
bootloader_pid = 0x0053
fpga_configured = 0
super_speed = no
card_version = 0x20190304
unconfigured_value = 0xFFFFFFFF
version_bytes = B0 01 02 03 04 05 06 07
reenumerate = 0
reenumerate_ms = 2500
download_result = -3
extra_devices = 2
reg.223 = 0x12   # usage-reset word
transfer_cost_us = 125
sheet_at_exit = out/sheet
)";
    SimScenario s;
    std::vector<std::string> problems;
    // When the parse fails there is at least one problem, so front() has a message to print.
    ASSERT_TRUE(ParseSimScenario(text, s, problems)) << problems.front();
    EXPECT_EQ(s.mode, SimBoardMode::Bootloader);
    EXPECT_EQ(s.bootloaderProductId, 0x0053);
    EXPECT_FALSE(s.fpgaConfigured);
    EXPECT_FALSE(s.superSpeed);
    EXPECT_EQ(s.cardVersion, 0x20190304u);
    EXPECT_EQ(s.unconfiguredValue, 0xFFFFFFFFu);
    // The bytes are written without 0x and still read as hex.
    EXPECT_EQ(s.versionBytes, (std::array<uint8_t, 8>{0xB0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_FALSE(s.reenumerate);
    EXPECT_EQ(s.reenumerateMs, 2500u);
    EXPECT_EQ(s.downloadResult, -3);
    EXPECT_EQ(s.extraDevices, 2);
    EXPECT_EQ(s.registers.at(223), 0x12u);
    EXPECT_EQ(s.transferCostUs, 125u);
    EXPECT_EQ(s.sheetAtExit, "out/sheet");
}

TEST(SimScenario, DefaultsAreAReadyBoardOnSuperSpeed)
{
    SimScenario s;
    std::vector<std::string> problems;
    // Text made only of blanks and a comment is accepted and leaves the defaults as they are.
    ASSERT_TRUE(ParseSimScenario("\n  # nothing\n", s, problems));
    EXPECT_EQ(s.mode, SimBoardMode::Application);
    EXPECT_TRUE(s.fpgaConfigured);
    EXPECT_TRUE(s.superSpeed);
}

TEST(SimScenario, RefusesBadLinesNamingThem)
{
    // Each case trips a different check: a value outside its list, a number past its range, a
    // negative, a register past 16 bits, a register that is not a number, too few version bytes, a
    // line without '=', an unknown key and an empty folder.
    const char* bad[] = {
        "mode = sleeping",   "bootloader_pid = 0x1234", "super_speed = maybe", "card_version = 0x100000000",
        "card_version = -1", "reg.70000 = 1",           "reg.x = 1",           "version_bytes = 01 02",
        "no equals sign",    "colour = blue",           "extra_devices = 99",  "transfer_cost_us = 1001",
        "sheet_at_exit =",
    };
    for (const char* line : bad) {
        SimScenario s;
        std::vector<std::string> problems;
        EXPECT_FALSE(ParseSimScenario(std::string("mode = application\n") + line + "\n", s, problems)) << line;
        ASSERT_EQ(problems.size(), 1u) << line;
        EXPECT_EQ(problems[0].rfind("line 2: ", 0), 0u) << problems[0];
    }
}

TEST(SimScenario, ReportsEveryBadLineAndKeepsTheScenarioWhole)
{
    SimScenario s;
    std::vector<std::string> problems;
    EXPECT_FALSE(ParseSimScenario("super_speed = 0\nmode = sleeping\n# fine\ncolour = blue\nextra_devices = 2\n"
                                  "crc_reads = x\n",
                                  s, problems));
    ASSERT_EQ(problems.size(), 3u);
    EXPECT_EQ(problems[0].rfind("line 2: mode", 0), 0u) << problems[0];
    EXPECT_EQ(problems[1], "line 4: unknown key \"colour\"");
    EXPECT_EQ(problems[2].rfind("line 6: crc_reads", 0), 0u) << problems[2];
    // Nothing of a refused text is taken, not even its good lines.
    EXPECT_TRUE(s.superSpeed);
    EXPECT_EQ(s.extraDevices, 0);
}

// A program asked for the board of a file: a file that is missing, not a regular file, or has a bad line starts no
// board (the log names the file and each bad line) rather than running the default board in its place.
TEST(SimScenario, ABadScenarioFileStartsNoBoard)
{
    const std::string folder = GetPrivateTempFolder();
    const std::string bad = JoinPath(folder, "bad.cfg"), good = JoinPath(folder, "good.cfg");
    std::ofstream(bad) << "mode = bootloader\nsuper_speed = maybe\n\nreg.x = 1\n";
    std::ofstream(good) << "super_speed = 0\n";
    struct Case
    {
        std::string path;
        std::vector<std::string> lines; // what the log must say
    } cases[] = {
        {bad, {bad + ": line 2: super_speed", bad + ": line 4: reg.N", bad + ": 2 bad line(s)"}},
        {JoinPath(folder, "missing.cfg"), {"missing.cfg: No such file"}},
        {folder, {"not a regular file"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        setenv("VELKOR_SIM_CONFIG", c.path.c_str(), 1);
        CLogCapture log;
        EXPECT_FALSE(LoadSimScenarioFromEnvironment());
        // A refusal leaves GetSimProcess with no process, so each call reads the file again. That
        // is what lets the good file below still make one.
        EXPECT_EQ(GetSimProcess(), nullptr);
        for (const std::string& text : c.lines)
            EXPECT_TRUE(log.Contains("sim", text)) << text;
    }
    setenv("VELKOR_SIM_CONFIG", good.c_str(), 1);
    const auto process = GetSimProcess();
    ASSERT_NE(process, nullptr);
    // The good file sets super_speed = 0, so a board that is not on super speed shows it was built
    // from that file.
    EXPECT_FALSE(process->board->IsSuperSpeed());
    unsetenv("VELKOR_SIM_CONFIG");
    // With the variable unset, the loader gives the defaults instead of nothing.
    EXPECT_TRUE(LoadSimScenarioFromEnvironment());
}
