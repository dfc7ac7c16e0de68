#pragma once
// Motion configuration: the motion record handed to the board, the Y table's synchronisation limit, stopping
// manual motion, the Y count bookkeeping of the printer information, and the position, switch and state queries
// the other operations and the main program read.
#include "jobdriver/machine/internal/context.h"

#include <cstdint>

class CMotion
{
  public:
    CMotion(const KeMachineContext& context, KeMachineState& state) : m_context(context), m_state(state) {}

    // The motion record from the parameter block with the dividers worked out, handed to the board; 1.
    int UpdateMovConfig();
    // The Y synchronisation limit to the board when the board is connected and the limit changed.
    void SetYSyncMaxoff();
    // Axis codes: 0 carriage height, 1 X, 2 Y, 3 all, 6 roll and roll clip.
    void ManualStopMove(unsigned axis, int flag);
    int ResetDoubleYSyncCtl();
    int ResetCarMovEmergency();
    void SetTcmSwitch(unsigned switches);
    // The Y count bookkeeping brought up to the counter; a counter far from its zero is set back to it.
    void Low_ReCountYML();

    int GetCarriagePosition();
    int GetMaterialPosition();
    int GetAxisYPosition(int& y, int& y2);
    int IsYSyncOccurError();
    uint32_t GetMotionSwitchState();
    uint32_t GetMotionState();
    uint32_t GetInputDevState();
    int IsWorkReady();
    int GetSecurityDoorState();
    int GetRollMode();
    uint32_t GetTcmSwitch();
    int UVSafeCheck();
    int QueryMovIsEmergency();

  private:
    const KeMachineContext& m_context;
    KeMachineState& m_state;
};
