#pragma once
// What the simulated control board is like when a run starts: set from code by tests, or read from the file
// named by VELKOR_SIM_CONFIG (key = value lines, see sim/README.md).
#include "sim/sheet.h"

#include "sim/velkor_sim_export.h"
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

VELKOR_SIM_INTERFACE_BEGIN

enum class SimBoardMode { NoDevice, Bootloader, Application };

// A sub-board behind the mailbox window of the main board.
struct SimSubBoardScenario
{
    bool present = false;          // register 1 bit b
    uint32_t kind = 12;            // firmware board kind: how it reads commands
    uint32_t headKind = 1;         // kind of its head-driver boards
    uint32_t version = 0x20170101; // info item 0
    uint32_t linkedDrivers = 0;    // bit d: head-driver board d is linked
};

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
    SimSubBoardScenario subBoards[2];
    uint32_t bulkBytesPerMs = 0; // image data the board takes per millisecond; 0: no limit
    uint32_t crcReads = 3;       // reads of register 2 until a CRC request reports done
    // What every control transfer costs the board on a virtual clock, in microseconds: polls that read the board
    // without waiting move time on as they would on the wire.
    uint32_t transferCostUs = 0;
    // The machine around the board (machine.* keys, see sim/machine_scenario.h): only the keys given, by name.
    std::map<std::string, double> machine;
    // The heads (heads.* keys): when given, the process's machine decodes every fired column onto a sheet of
    // this geometry.
    std::optional<SimSheetGeometry> heads;
    // The folder the process's sheet is written to when the process ends normally (sheet_at_exit); empty: none.
    // A relative folder counts from the working folder of the process.
    std::string sheetAtExit;
};

// One machine.* or heads.* line; false with why when it is bad (the machine scenario's own parser).
[[nodiscard]] bool ParseSimMachineKey(const std::string& key, const std::string& value, SimScenario& scenario,
                                      std::string& why);

// Parses scenario text over the defaults in scenario. Every bad line adds one problem ("line N: why") and the
// result is false; scenario changes only when every line is good.
[[nodiscard]] bool ParseSimScenario(const std::string& text, SimScenario& scenario, std::vector<std::string>& problems);
// The scenario of the file named by VELKOR_SIM_CONFIG, or the defaults when it is not set. A file that is not a
// readable regular file, or has a bad line, gives nothing: the simulated board does not start on a scenario other
// than the one asked for. Every bad line is logged with the file and its line number.
std::optional<SimScenario> LoadSimScenarioFromEnvironment();

VELKOR_SIM_INTERFACE_END
