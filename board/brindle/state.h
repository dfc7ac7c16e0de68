#pragma once
// The layer's own state, one set a process. The set-up calls write it on the print-job library's threads and the
// machine operations read it without a lock (the board library's locks guard every board access), so each word
// is an atomic of its own.
#include "common/board_records.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace brindle {

// Head-family codes of SYS_SetPHType that select command forms.
constexpr int kHeadKm = 13;

struct State
{
    std::atomic<uint32_t> presentBoards; // bit b: sub-board b took the enable command
    std::atomic<uint32_t> linkedDrivers; // bit g: global head driver g is linked
    std::atomic<int> headType;
    std::atomic<int> headTypeValue;
    std::atomic<uint32_t> option;
    std::atomic<int> channelCount;
    std::atomic<int> phbPower;
    std::atomic<uint32_t> lastMovCardVersion;

    // Motion.
    std::atomic<int> lastXDirection;
    std::atomic<int> lastYDirection;
    std::atomic<int> lastYPulses;
    std::atomic<int> rollWorkMode;
    std::atomic<int> headHeightDetector;
    std::atomic<int> lastSpecialAxis;

    // Print engines.
    std::atomic<int> printRate;
    std::array<std::atomic<int>, 2> columnBytes;

    // Head settings.
    std::array<std::atomic<uint8_t>, 32> vcomOn;     // remembered voltage-output state per global driver
    std::atomic<int> ricohChannel;                   // last selected Ricoh channel, -1 none
    static constexpr int kSgWidths = 64;             // 32 drivers x 2 halves
    std::array<std::atomic<int>, kSgWidths> sgWidth; // width last sent per index, -1 none

    State() { Reset(); }
    // Every word back to its value at load.
    void Reset();
};

State& GetState();
// Back to the state at load (tests: each starts from a freshly loaded layer).
__attribute__((visibility("default"))) void ResetState();

// The kept motion configuration record: zero with flag bit 13 set at load, then copied whole by MOV_UpdateConfig.
// Readers take a copy under a lock of its own (a leaf lock: nothing is called while it is held).
tag_MOV_CONFIG GetMovConfig();
void SetMovConfig(const tag_MOV_CONFIG& config);

// Present boards of mask: bits set in both mask and the present mask, boards 0 and 1 only.
inline uint32_t PresentIn(uint32_t mask)
{
    return mask & GetState().presentBoards.load() & 3u;
}
// trunc(value) as an int; NaN gives 0 and values beyond the int range are pinned to it.
inline int TruncToInt(float value)
{
    if (!(value == value)) return 0;
    if (value >= 2147483520.0f) return 2147483647;
    if (value <= -2147483648.0f) return -2147483647 - 1;
    return int(value);
}

inline bool DriverLinked(int g)
{
    return g >= 0 && g < 32 && (GetState().linkedDrivers.load() >> g & 1u);
}

} // namespace brindle
