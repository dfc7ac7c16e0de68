#pragma once
// Head groups: the channel and head-group bookkeeping from the head layout (channels per group, the valid-data
// masks, the column lengths), the fibre link to the head-board side opened again with the sub-boards and engines
// brought back, and the re-attachment to a board an earlier run initialised. Stands on the motion configuration.
#include "jobdriver/machine/internal/context.h"
#include "jobdriver/results.h"

class CMotion;

class CHeadGroups
{
  public:
    CHeadGroups(const KeMachineContext& context, KeMachineState& state, CMotion& motion)
        : m_context(context), m_state(state), m_motion(motion)
    {
    }

    // Channel and head-group bookkeeping from the head layout; count gets the channels in use. 1.
    int CalCVPDMask(unsigned& count);
    // Each group's column length, worked out from its channels, to that group's engine at the current gray mode,
    // as the gray-mode switch sends it: a job started next reads the engines' lengths as they are.
    void SendColumnLengths();
    // Opens the fibre link again and brings the sub-boards and engines back.
    KeReconnectResult ReconnectFibre();
    // Takes over a board that an earlier run initialised, without initialising it again: 1, or 0 when that is not
    // possible (no board, not initialised, carriage away from home, a failing step).
    int QueryIsSysInited();
    // The channels' fire width: nothing to set on this board family.
    static int FireWidthSet() { return 1; }

  private:
    const KeMachineContext& m_context;
    KeMachineState& m_state;
    CMotion& m_motion;
};
