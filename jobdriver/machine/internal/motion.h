#pragma once
// Motion configuration: the motion record handed to the board, the Y table's synchronisation limit, stopping
// manual motion, the Y count bookkeeping of the printer information, and the position, switch and state queries
// the other operations and the main program read.
#include "jobdriver/kestrin_subsystems.h"
#include "jobdriver/machine/internal/context.h"

#include <cstdint>

class CMotion final : public IKeMotion
{
  public:
    CMotion(const KeMachineContext& context, KeMachineState& state) : m_context(context), m_state(state) {}

    // The motion record from the parameter block with the dividers worked out, handed to the board; 1.
    int UpdateMovConfig() override;
    // The Y synchronisation limit to the board when the board is connected and the limit changed.
    void SetYSyncMaxoff();
    // Axis codes: 0 carriage height, 1 X, 2 Y, 3 all, 6 roll and roll clip.
    void ManualStopMove(unsigned axis, int flag) override;
    int ResetCarMovEmergency();
    void SetTcmSwitch(unsigned switches) override;
    // The Y count bookkeeping brought up to the counter; a counter far from its zero is set back to it.
    void Low_ReCountYML();

    int GetCarriagePosition() override;
    int GetMaterialPosition();
    int GetAxisYPosition(int& y, int& y2) override;
    int IsYSyncOccurError() override;
    uint32_t GetMotionSwitchState() override;
    uint32_t GetMotionState() override;
    uint32_t GetInputDevState() override;
    int IsWorkReady() override;
    int GetSecurityDoorState();
    int GetRollMode() override;
    uint32_t GetTcmSwitch();
    int UVSafeCheck() override;
    int QueryMovIsEmergency();
    int ManualYStart(int) override { return 1; }
    int GetExtKeyState(unsigned short&) override { return 0; }

  private:
    // The interface's spelling of ResetCarMovEmergency and QueryMovIsEmergency.
    int ResetCarMovEmgengcy() override { return ResetCarMovEmergency(); }
    int QueryMovIsEmgency() override { return QueryMovIsEmergency(); }

    const KeMachineContext& m_context;
    KeMachineState& m_state;
};
