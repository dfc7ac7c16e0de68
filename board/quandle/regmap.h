#pragma once
// The main board's register map, the board configuration that decides how commands for the sub-boards and head
// drivers are formed, and the system-control state kept beside them.
#include "board/quandle/quandle_export.h"
#include <atomic>
#include <cstdint>

QUANDLE_INTERFACE_BEGIN

namespace quandle {

// Register numbers of the main board.
namespace reg {
constexpr uint16_t kSystem = 0;
constexpr uint16_t kInputs = 1; // bit b: sub-board b present
constexpr uint16_t kImageControl = 2;
constexpr uint16_t kImageAddress = 3; // 128-byte units
constexpr uint16_t kCrcLength = 4;    // 32-bit words
constexpr uint16_t kCrcResult = 5;
constexpr uint16_t kPrintEncoder = 6;
constexpr uint16_t kVirtualDivider = 12;
constexpr uint16_t kCardVersion = 15;
constexpr uint16_t kLogic = 18; // limit and zero inputs, axis options
constexpr uint16_t kOutputs = 19;
constexpr uint16_t kEncoderPreset = 25;
constexpr uint16_t kMailbox0 = 96;      // + 16 per sub-board
constexpr uint16_t kWritePointer = 136; // 16-byte units
constexpr uint16_t kResetOptions = 144;
constexpr uint16_t kUsageReset = 223;
constexpr uint16_t kUsbConfig = 255;
} // namespace reg

// Register 2 bits.
namespace image {
constexpr uint32_t kCrcStart = 1u << 0;
constexpr uint32_t kWriteMode = 1u << 1;
constexpr uint32_t kWriteBit2 = 1u << 2;
constexpr uint32_t kCrcMode = 1u << 5;
constexpr uint32_t kPointerReset = 1u << 8;
constexpr uint32_t kCrcDone = 1u << 9;
} // namespace image

// Board configuration, set by the head-driver configuration calls.
struct BoardConfiguration
{
    uint32_t modelCode = 0;
    uint32_t reserved = 0;
    uint32_t boardKind = 0;
    uint32_t headKind = 0;
    uint32_t flags = 0;
    bool Flag(int bit) const { return (flags >> bit) & 1; }
};
BoardConfiguration GetBoardConfiguration();
void SetBoardConfiguration(const BoardConfiguration& config);

// The motion sub-board (0 or 1).
int MotionSubBoard();
void SetMotionSubBoard(int board);

// Read-modify-write of a register: 0 and nothing written when the read fails.
int RegModify(uint16_t r, uint32_t clear, uint32_t set);
// RegModify setting bits when on, else clearing them.
int RegSetBits(uint16_t r, uint32_t bits, bool on);

} // namespace quandle

QUANDLE_INTERFACE_END
