#pragma once
// Manual motion: the operator's moves of each axis, the moves to a typed-in position, the measurement of move
// ranges and travel ratios, the Y encoder check and the roll and flat work mode. Stands on capping (the heads high
// enough before X travels), homing (the feed's position) and media (waiting for X, the Y positioning loop).
#include "jobdriver/kestrin_subsystems.h"
#include "jobdriver/machine/internal/context.h"

class CCapping;
class CHoming;
class CMedia;

class CManualMotion final : public IKeManualMotion
{
  public:
    CManualMotion(const KeMachineContext& context, KeMachineState& state, CCapping& capping, CHoming& homing,
                  CMedia& media)
        : m_context(context), m_state(state), m_capping(capping), m_homing(homing), m_media(media)
    {
    }

    // Axis 0 X, 1 Y, 2 carriage height (or the roll clip), 5 station axis (wait: the station axis 1 to 4), 6 roll
    // clip. flags: bit 0 lifts the cut to the room, bit 1 clear feeds with the option, bits 2 and 3 clear enable
    // the first and second Y output. 1 started (X, Y: Y always 1); axis 2 the result of its command; else 0.
    int ManualMove(unsigned axis, int direction, unsigned speed, unsigned distance, unsigned wait,
                   unsigned flags) override;
    // X to x counts from home and (machine type 1) Y to y feed units, both cut to their travel; 1.
    int MoveCMVToSpecialPos(int x, int y, int wait, int* abort) override;
    // 1 when X and Y both stand, 0 aborted.
    int WaitXYMovStop(int* abort) override;
    // Distance in mm to the positive limit (axis 0 X, 1 Y on machine type 1); 0 when not homed, aborted or n/a.
    float CalMovMaxRange(unsigned axis, int* abort);
    // Measured travel over commanded travel of a move of each axis; 1 measured, 0 not.
    int CalculateXMoveModules(float* ratio) override;
    int CalculateYMoveModules(float* ratio) override;
    // The raw Y count of half a nozzle row's feed, averaged over three feeds.
    int MeasureHalfRowYFeed();
    // 0 the Y encoder counts forward; -1 it stands, -2 it counts backwards, -3 it reads 0, -4 it reads negative,
    // -5 no verdict within 10 s.
    int CheckYEncDev();
    // 1 roll, 0 flat: 1; 0 when the move to the roll position fails; else the board's answer.
    int SetRollOrFlatMode(int mode) override;
    void EnableRollMode(int on) override { m_state.rollModeAvailable = on; }

  private:
    const KeMachineContext& m_context;
    KeMachineState& m_state;
    CCapping& m_capping;
    CHoming& m_homing;
    CMedia& m_media;
};
