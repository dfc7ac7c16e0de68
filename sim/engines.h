#pragma once
// A print engine of the simulated board: armed by its control register, it fires its columns as the print
// encoder passes their positions, and reads each column from image memory at the moment it fires.
//
// Board behaviours chosen here:
// - Arming (a write that sets control bit 2 after one that had it clear) latches the data address (register
//   34 + 8e times 128), the column count N, the start S, the direction (bit 3: 1 = increasing counts), the rate r
//   (bits 8 to 14, encoder counts per column) and the column length (bits 16 to 31, in 32-bit words).
// - Column j sits at S + j * r (direction 1) or S - j * r (direction 0). It fires when the print encoder, moving
//   in the pass direction, counts onto that position; a carriage standing exactly on S when the engine is armed
//   fires column 0 as soon as it moves on in the pass direction. Movement against the pass direction fires
//   nothing, and the engine stays armed until the encoder passes the next position again: a stall or a reversal
//   leaves it armed with its progress above 0.
// - Encoder jumps (a preset, a zero reset) are not movement and fire nothing.
// - While paused (bit 15) the engine fires nothing and holds its place: it waits at its next column, and a
//   carriage that moved on past it must come back over it.
// - Progress (state bits 0 to 23) is the count of columns not yet fired; after the last column the engine is idle
//   (state bit 31 set, progress 0). Clearing bit 2 idles it at once.
#include "sim/velkor_sim_export.h"
#include <cstdint>
#include <functional>
#include <vector>

VELKOR_SIM_INTERFACE_BEGIN

struct SimFiredColumn
{
    int engine = 0;
    uint32_t column = 0;
    int64_t position = 0; // print encoder value the column fired at
    uint64_t timeMs = 0;  // when the carriage reached it (the machine's clock)
    double feed = 0;      // position of the first feed motor then (physical counts)
    bool direction = false;
    uint64_t address = 0; // image-memory byte address of the column
    std::vector<uint8_t> data;
};

struct SimEngineArming
{
    uint64_t timeMs = 0;
    int engine = 0;
    uint64_t address = 0;
    uint32_t columns = 0;
    int64_t start = 0;
    bool direction = false;
    uint32_t rate = 0;
    uint32_t columnBytes = 0;
    uint32_t fireInterval = 0;
};

// Reads length bytes of image memory at a byte address.
using SimImageReader = std::function<std::vector<uint8_t>(uint64_t address, uint32_t length)>;

class CSimPrintEngine
{
  public:
    explicit CSimPrintEngine(int engine = 0) : m_engine(engine) {}

    // encoder: the print encoder's value when the engine is armed.
    void Arm(const SimEngineArming& arming, int64_t encoder);
    void Disarm() { m_armed = false; }
    void SetPaused(bool paused) { m_paused = paused; }
    // The print encoder moved from from to to (a monotonic path). Fires the columns passed.
    void Feed(int64_t from, int64_t to, uint64_t nowMs, const SimImageReader& reader,
              std::vector<SimFiredColumn>& fired);

    bool Armed() const { return m_armed; }
    uint32_t Progress() const { return m_armed ? m_arming.columns - m_next : 0; }
    // The state register: bit 31 idle, bits 0 to 23 progress.
    uint32_t StateWord() const { return (m_armed ? 0u : 0x80000000u) | (Progress() & 0xFFFFFFu); }
    const SimEngineArming& Arming() const { return m_arming; }

  private:
    int64_t Position(uint32_t column) const;

    int m_engine;
    SimEngineArming m_arming;
    bool m_armed = false;
    bool m_paused = false;
    bool m_fresh = false; // no movement since arming
    int64_t m_armEncoder = 0;
    uint32_t m_next = 0;
};

VELKOR_SIM_INTERFACE_END
