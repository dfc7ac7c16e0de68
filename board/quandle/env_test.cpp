// The running program's way to the simulated board: VELKOR_BOARD=sim with a scenario file, no test hooks.
#include "board/quandle/internal/scramble.h"
#include "board/quandle/internal/transport.h"
#include "board/quandle/quandle.h"

#include "platform/kernel/clock.h"
#include "platform/kernel/system.h"
#include "sim/process.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

// The two environment variables below, not a test hook, are what make SYS_OpenDevice reach the
// simulated board. The board reads the rest from the scenario file.
TEST(QuandleEnvironment, OpensTheBoardOfTheScenarioFile)
{
    CVirtualClock clock;
    CClockScope scope(clock);
    const std::string folder = JoinPath(GetPrivateTempFolder(), "program");
    std::filesystem::create_directories(folder);
    std::vector<uint8_t> firmware(777, 0x3C), fpga(200, 0xA5);
    auto writeScrambled = [&](const char* name, std::vector<uint8_t> bytes) {
        quandle::ScrambleBytes(bytes.data(), bytes.size());
        std::ofstream(JoinPath(folder, name), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    };
    writeScrambled("qvkd.dll", firmware);
    writeScrambled("viru.dll", fpga);
    const std::string config = JoinPath(folder, "board.cfg");
    std::ofstream(config) << "# a cold board on a high-speed link\nmode = bootloader\nsuper_speed = 0\n"
                             "card_version = 0x20240501\n";
    setenv("VELKOR_BOARD", "sim", 1);
    setenv("VELKOR_SIM_CONFIG", config.c_str(), 1);
    SetProgramFolder(VELKOR_SIM_MODULE_FOLDER); // where the USB layer finds the simulator's module

    // The folder passed here is where the scrambled firmware and FPGA files were written.
    ASSERT_EQ(SYS_OpenDevice(nullptr, folder.c_str()), 1);
    auto board = GetSimProcess()->board;
    ASSERT_EQ(board->FirmwareDownloads().size(), 1u);
    EXPECT_EQ(board->FirmwareDownloads()[0], firmware);
    EXPECT_EQ(USB_IsSuperDevice(), 0);
    // Twelve 64-byte pieces and a last one of 32 total 800 bytes: the 200 of the FPGA file plus
    // 600 more.
    std::vector<uint32_t> pieces(12, 64); // 200 + 600 bytes in 64-byte pieces on a high-speed link
    pieces.push_back(32);
    EXPECT_EQ(board->FpgaPieceLengths(), pieces);
    EXPECT_EQ(USB_RegRead(15), 0x20240501u);
    EXPECT_EQ(SYS_CloseDevice(), 1);
    // The program folder is reset so that later tests do not look for modules in the simulator's
    // folder.
    SetProgramFolder("");
}
