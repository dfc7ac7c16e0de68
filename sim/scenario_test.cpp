#include "sim/scenario.h"

#include <gtest/gtest.h>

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
)";
    SimScenario s;
    std::string error;
    ASSERT_TRUE(ParseSimScenario(text, s, error)) << error;
    EXPECT_EQ(s.mode, SimBoardMode::Bootloader);
    EXPECT_EQ(s.bootloaderProductId, 0x0053);
    EXPECT_FALSE(s.fpgaConfigured);
    EXPECT_FALSE(s.superSpeed);
    EXPECT_EQ(s.cardVersion, 0x20190304u);
    EXPECT_EQ(s.unconfiguredValue, 0xFFFFFFFFu);
    EXPECT_EQ(s.versionBytes, (std::array<uint8_t, 8>{0xB0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_FALSE(s.reenumerate);
    EXPECT_EQ(s.reenumerateMs, 2500u);
    EXPECT_EQ(s.downloadResult, -3);
    EXPECT_EQ(s.extraDevices, 2);
    EXPECT_EQ(s.registers.at(223), 0x12u);
}

TEST(SimScenario, DefaultsAreAReadyBoardOnSuperSpeed)
{
    SimScenario s;
    std::string error;
    ASSERT_TRUE(ParseSimScenario("\n  # nothing\n", s, error));
    EXPECT_EQ(s.mode, SimBoardMode::Application);
    EXPECT_TRUE(s.fpgaConfigured);
    EXPECT_TRUE(s.superSpeed);
}

TEST(SimScenario, RefusesBadLinesNamingThem)
{
    const char* bad[] = {
        "mode = sleeping",   "bootloader_pid = 0x1234", "super_speed = maybe", "card_version = 0x100000000",
        "card_version = -1", "reg.70000 = 1",           "reg.x = 1",           "version_bytes = 01 02",
        "no equals sign",    "colour = blue",           "extra_devices = 99",
    };
    for (const char* line : bad) {
        SimScenario s;
        std::string error;
        EXPECT_FALSE(ParseSimScenario(std::string("mode = application\n") + line + "\n", s, error)) << line;
        EXPECT_NE(error.find("line 2"), std::string::npos) << error;
    }
}
