#pragma once
// What the simulated control board is like when a run starts: set from code by tests, or read from the file
// named by VELKOR_SIM_CONFIG (key = value lines, see sim/README.md).
#include <array>
#include <cstdint>
#include <map>
#include <string>

enum class SimBoardMode { NoDevice, Bootloader, Application };

struct SimScenario
{
    SimBoardMode mode = SimBoardMode::Application;
    uint16_t bootloaderProductId = 0x00F3; // 0x00F3 or 0x0053
    bool fpgaConfigured = true;            // in application mode at the start
    bool superSpeed = true;
    uint32_t cardVersion = 0x20170101; // register 15 once the FPGA is configured
    uint32_t unconfiguredValue = 0;    // what every register reads while the FPGA is not configured
    std::array<uint8_t, 8> versionBytes{0xB0, 0x03, 0x00, 0x00, 0x00, 0x01, 0x02, 0x03}; // request 0xB0
    bool reenumerate = true;                // a firmware download brings up the application identity
    uint32_t reenumerateMs = 1500;          // time off the bus after a firmware download
    int downloadResult = 0;                 // what the boot loader's RAM download returns (0 success)
    int extraDevices = 0;                   // devices of other identities listed before the board
    std::map<uint16_t, uint32_t> registers; // initial register values
};

// Parses scenario text over the defaults in scenario. False with a message naming the line on the first error.
bool ParseSimScenario(const std::string& text, SimScenario& scenario, std::string& error);
// The scenario of the file named by VELKOR_SIM_CONFIG, or the defaults when it is not set. A file that cannot
// be read or parsed gives the defaults and a message on stderr.
SimScenario LoadSimScenarioFromEnvironment();
