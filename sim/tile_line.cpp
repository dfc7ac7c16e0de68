/*
 * Overlays a simulated tile conveyor onto the board's register 1 reads. The constructor chains a
 * read hook in front of any earlier one. On each read, the hook replaces bits 5 to 9 with ones
 * computed from the shared State, using the machine's feed position and the tile spans. SetRequest
 * and Input share that State, and its mutex guards it.
 */
#include "sim/tile_line.h"

#include <mutex>

struct CSimTileLine::State
{
    SimTileLineConfig config;
    std::weak_ptr<CSimMachine> machine; // the machine holds the board, whose hook holds this state
    double startPosition = 0;
    bool request = false;
    std::mutex mutex;

    // Gives 0 once the machine is gone, so every tile reads at its configured span.
    double Travel()
    {
        const std::shared_ptr<CSimMachine> m = machine.lock();
        return m ? m->Position(1) - startPosition : 0.0;
    }

    bool Covered(double sensor, double travel, bool tooHighOnly)
    {
        for (const SimTile& tile : config.tiles) {
            if (tooHighOnly && !tile.tooHigh) continue;
            const double front = tile.front + travel;
            // For example, a tile with front 9500 and length 600, after a travel of 600, spans
            // [9500, 10100], so an entry sensor at 10000 is covered. Both ends are inclusive.
            if (sensor >= front - tile.length && sensor <= front) return true;
        }
        return false;
    }

    uint32_t Bits()
    {
        const double travel = Travel();
        // Travel reads the machine before the lock is taken, so the machine is never queried while
        // the mutex is held.
        std::lock_guard lock(mutex);
        uint32_t bits = 0;
        if (Covered(config.entrySensor, travel, false)) bits |= 1u << 5;
        if (Covered(config.positionSensor, travel, false)) bits |= 1u << 6;
        if (Covered(config.rollClipSensor, travel, false)) bits |= 1u << 7;
        // The height bit is inverted: it is set unless a tooHigh tile lies under the sensor.
        if (!Covered(config.heightSensor, travel, true)) bits |= 1u << 8;
        if (request) bits |= 1u << 9;
        return bits;
    }
};

namespace {
constexpr uint16_t kInputRegister = 1;
// Covers bits 5 to 9 (0x3E0), exactly the bits Bits can set.
constexpr uint32_t kLineBits = 0x1Fu << 5;
} // namespace

CSimTileLine::CSimTileLine(std::shared_ptr<CSimBoard> board, std::shared_ptr<CSimMachine> machine,
                           const SimTileLineConfig& config)
    : m_board(std::move(board)), m_state(std::make_shared<State>())
{
    m_state->config = config;
    m_state->machine = machine;
    // Travel is measured from the feed position at attach time.
    m_state->startPosition = machine->Position(1);
    // The hook holds its own reference, so the State lives as long as the board keeps the hook,
    // even after this object is destroyed.
    std::shared_ptr<State> s = m_state;
    CSimBoard::ReadHook previous = m_board->GetReadHook(kInputRegister);
    m_board->SetReadHook(kInputRegister, [s, previous](CSimBoard& b, uint16_t reg) {
        const uint32_t value = previous ? previous(b, reg) : b.DefaultReadLocked(reg);
        return (value & ~kLineBits) | s->Bits();
    });
}

CSimTileLine::~CSimTileLine() = default;

void CSimTileLine::SetRequest(bool on)
{
    std::lock_guard lock(m_state->mutex);
    m_state->request = on;
}

bool CSimTileLine::Input(SimTileSensor sensor)
{
    return (m_state->Bits() >> (5 + int(sensor)) & 1u) != 0;
}

double CSimTileLine::Travel()
{
    return m_state->Travel();
}
