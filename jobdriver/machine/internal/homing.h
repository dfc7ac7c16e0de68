#pragma once
// Homing: the carriage brought to its zero signal alone, with one Y axis, or with a Y table of two synchronised
// motors; the small moves that take the carriage home, to the protected position or Y back to zero; the carriage's
// and the feed's positions as the other operations read them.
//
// After a zero signal has reset a counter it holds 0x10000 at the zero, so a homing adds the zero offset and
// 80,000,000 - 0x10000 to X and 0x70000 to both Y counters. Escape pressed while a homing runs (the host's
// toggle, taken when the homing starts) stops every axis and ends it with 0.
#include "jobdriver/kestrin_subsystems.h"
#include "jobdriver/machine/internal/context.h"

class CCapping;

class CHoming final : public IKeHoming
{
  public:
    CHoming(const KeMachineContext& context, KeMachineState& state, CCapping& capping, IKeMachinePeers& peers)
        : m_context(context), m_state(state), m_capping(capping), m_peers(peers)
    {
    }

    // The origin resets: 1 homed, 0 cancelled, else a KeHomeResult's code.
    int ResetCarriage() override;
    int ResetMecOrigin();
    int ResetUvOrigin() override;
    int ResetPondrelOrigin();
    // The carriage home and (withY, on a table machine) the table back to its zero row: a KeHomeCheckResult's code.
    // Escape, or the axes still moving after a minute, stops them.
    int CheckHomePosition(int unused, int withY) override;
    // The carriage to the protected position when it is within its jog of it: 1, else 0.
    int GoProtectedPos() override;
    // The feed back to its zero signal: 1 there, else 0 (Escape, or the feed still moving after a minute, stops it).
    int BackYZeroPos();
    // Y by the difference to y feed units: 1 there already or not fed backwards on a roll machine, 0 beyond the
    // feed's reach, else the move's result.
    int MoveYToDestPos(int y);
    // The heads up to their top and back off it: a KeCleanLiftResult's code.
    int CarriageMovToCleanPos(int* abort);
    // 1 when the carriage stands within inches of home (after waiting for X to stop with wait).
    int CarriageIsInHome(int wait, float inches) override;
    // Y in feed units from its zero; 0 when not homed or without a feed scale.
    int GetCurYPosition() override;

  private:
    // One homing: the entry every homing shares (a set crash stop refuses it), then the steps on the device table,
    // the block and the run; the caller's integer of their result.
    template <class Steps> int RunHoming(bool usbMotion, Steps&& steps);

    const KeMachineContext& m_context;
    KeMachineState& m_state;
    CCapping& m_capping;
    IKeMachinePeers& m_peers;
};
