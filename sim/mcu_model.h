#pragma once
// Behaviour models of the microcontrollers on the head-driver boards and on the sub-boards, from the boards'
// side: what their firmware does with the memory the host writes and the commands it executes. They hang off a
// CSimMcu's execute and read hooks and run under the board's lock; a test keeps the model it attached (or the
// set AttachMcuModels gives back) and reads or changes it inside board->WithSubBoard(...).
//
// Driver board (memory map by byte address):
// - 2048 identity word (chosen per board; 0xB00D is the family whose readings lie at 2516), 2052 the head
//   status word, four head readings (int32) at 2056 on a board with voltage control whose identity is not
//   0xB00D, else at 2516. The model writes these words whenever a read begins, so a test's change shows at once.
// - 6144 target temperature (float), taken as the applied temperature by command 1.
// - 6148 four standard voltages (floats), applied by command 3; then 6164 reads 1. Knob applyAfterPolls: the
//   status reads 0 for that many reads of 6164 before it reads 1, counted from the command 3 that found no
//   voltages waiting (-1: never applied). Every command 3 clears 6164 first.
// Sub-board (print card) microcontroller:
// - 2048 identity word; 2278 the busy word, 1 for settleMs after every command and 0 after that; 2272 six result
//   bytes, one a head position.
// - 6144 the command parameters. Command 10 opens a waveform load and clears the results; command 1 with a load
//   open stores the 256 values of the record (bytes 8 to 263) as the waveform of every head p whose bit is set in
//   byte 0, and sets result byte p to 3 (0 for a head in failHeads, whose waveform is not stored); command 11
//   closes the load. Command 1 without a load open, and command 2, switch the voltage adjustment on and off.
// - Command 5 + p copies head p's stored waveform as the request at 6144 asks (byte 1 bit 0: values 0 to 223
//   to 2298; bit 1: values 32 to 255 to 2528) and sets result byte p to 3. Knob spoilReadBack: the read-back of
//   a head in that mask has its first value inverted.
#include "sim/subboard.h"

#include "sim/velkor_sim_export.h"
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

VELKOR_SIM_INTERFACE_BEGIN

class CSimBoard;
class CSimHeadDriverModel;

struct SimDriverMcuModel
{
    uint16_t identity = 0x0100;
    uint32_t status = 0;
    int32_t readings[4] = {};
    bool voltageControl = false;
    int applyAfterPolls = 0;
    // Readings that follow the drive (a test's choice): with drive set, reading c is, as a float, the voltage the
    // head-driver board's channel c puts out at its voltage setting x (0..1023, the first field of the channel's
    // voltage word): offset[c] + gain[c] x u (1 + bend u) with u = x / 1023. Monotonic for a positive gain and a
    // bend of 0 or more.
    std::shared_ptr<const CSimHeadDriverModel> drive;
    float gain[4] = {};
    float offset[4] = {};
    float bend = 0;
    // Observation.
    float appliedTemperature = 0;
    int temperatureCommands = 0;
    std::array<float, 4> appliedVoltages{};
    int voltageCommands = 0;

    // Internal: reads of 6164 left before the waiting voltages read as applied (-1: none waiting).
    int pollsLeft = -1;
};

struct SimSubBoardMcuModel
{
    uint16_t identity = 0x5B00;
    uint32_t settleMs = 100;
    uint8_t failHeads = 0;
    uint8_t spoilReadBack = 0;
    // Observation.
    bool loadOpen = false;
    bool voltageAdjust = false;
    std::array<std::vector<uint8_t>, 6> stored; // waveform of each head position (empty: none)
    std::vector<int> commands;                  // every command executed, in order

    // Internal: clock time until which the busy word reads 1.
    uint64_t busyUntilMs = 0;
};

std::shared_ptr<SimDriverMcuModel> AttachDriverMcuModel(CSimMcu& mcu, uint16_t identity);
std::shared_ptr<SimSubBoardMcuModel> AttachSubBoardMcuModel(CSimMcu& mcu, uint16_t identity);

// Models on every microcontroller of a board: sub-board b's as 0x5B00 + b, driver d of sub-board b (global
// board 16 b + d) as 0x0100 + 16 b + d.
struct SimMcuModels
{
    std::shared_ptr<SimSubBoardMcuModel> subBoard[2];
    std::shared_ptr<SimDriverMcuModel> driver[2][CSimSubBoard::kDrivers];
};
SimMcuModels AttachMcuModels(CSimBoard& board);

VELKOR_SIM_INTERFACE_END
