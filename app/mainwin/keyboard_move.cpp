/*
 * Starts and stops key moves of the carriage (X) and the media (Y) from the arrows held at each
 * tick, and remembers per axis whether a key move was started, so that only those moves are
 * stopped when their arrows are let go.
 */
#include "app/mainwin/keyboard_move.h"

#include "app/core/machine_ops.h"
#include "app/core/printer_settings.h"

namespace {

// Motion state bits.
constexpr uint32_t kXMoving = 2, kYMoving = 8, kYMask = 12;
constexpr unsigned kAxisX = 0, kAxisY = 1, kStopX = 1, kStopY = 2, kStopAll = 3;

} // namespace

void CKeyboardMove::TurnOff()
{
    m_bOn = 0;
    if (m_bXKeyMove) m_machine.ManualStopMove(kStopAll, 0);
}

void CKeyboardMove::Move(UINT keys, const std::function<BOOL()>& heightSafe)
{
    CMachineOps& ke = m_machine;
    if (keys & (kLeft | kRight)) {
        const uint32_t wanted = (keys & kLeft) ? 3 : 2;
        // A move whose state bits already match the held direction is left running, and heightSafe
        // is asked only before a new one starts.
        if (wanted != (ke.MotionState() & 3)) {
            if (!heightSafe()) return;
            m_bXKeyMove = ke.KeyMove(kAxisX, (keys & kLeft) ? 1 : 0, uint32_t(m_settings.Param().nXJogDots));
        }
    } else if (m_bXKeyMove) {
        if (ke.MotionState() & kXMoving) ke.ManualStopMove(kStopX, 0);
        m_bXKeyMove = 0;
    }
    if (keys & (kUp | kDown)) {
        const uint32_t y = ke.MotionState() & kYMask;
        // Up is compared with 12 and down with 8; while the Y bits match, no new move is sent.
        if (!((keys & kUp) ? y == 12 : y == 8)) m_bYKeyMove = ke.KeyMove(kAxisY, (keys & kUp) ? 1 : 0, 2000000);
    } else if (m_bYKeyMove) {
        if (ke.MotionState() & kYMoving) ke.ManualStopMove(kStopY, 0);
        m_bYKeyMove = 0;
    }
}
