#pragma once
// Capping and the carriage height: the carriage-height axis (its moves, the height detector, the rule that says
// when the heads are high enough for the carriage to travel), capping and uncapping at the station or by the cap
// lifter, the scraper of the capping station and the correcting X positioning every maintenance operation uses.
//
// Heights are counts of the carriage-height axis, 0x8000 at the top, growing downwards. The operations block
// until the motion is done; abort is a flag another thread may set (null: never aborted). A move the abort flag
// ends is stopped, not failed: CMH_CarMoveTo reports it as done. Every operation that relies on a height being
// reached (the lift to zero, the move to the print height, capping) looks at whether the abort ended the move and
// never takes an aborted move as done, so no caller moves the carriage sideways believing the heads lifted when
// they were not.
#include "jobdriver/kestrin_subsystems.h"
#include "jobdriver/machine/internal/context.h"
#include "jobdriver/results.h"

#include <cstdint>

class CHoming;

class CCapping final : public IKeCapping
{
  public:
    CCapping(const KeMachineContext& context, KeMachineState& state, CHoming& homing, IKeMachinePeers& peers)
        : m_context(context), m_state(state), m_homing(homing), m_peers(peers)
    {
    }

    // 1 when the heads are high enough for the carriage to travel sideways, else 0.
    int CheckCappingHeightIsSafe();
    int CMH_CompareSpecHeight(int count);
    uint32_t CMH_GetModuleState(unsigned& count) override;
    int CMH_SetPosVal(int count) override;
    int CMH_SetDetectorPos(int on) override;
    int CMH_ResetCheck() { return 0; }
    // CMH_CarMoveTo telling apart a move the abort flag ended.
    int CarMoveTo(int target, int* abort, bool& aborted);
    // 1 reached, stopped or aborted (an aborted move is stopped, not failed), 0 failed.
    int CMH_CarMoveTo(int target, int* abort, int unused = 0);
    // Relative move by mm (positive down).
    int CMH_CarMoveTo(float mm, int* abort) override;
    // mm positive up: 1 only when it waited and the move ended (0 when the abort flag or the time-out stopped it).
    int CMH_CarMove(float mm, int wait, int* abort);
    // To the print height (flash: the flash height): 1 there, 0 failed or aborted.
    int CMH_CarVHMovDest(int* abort, int flash) override;
    int CMH_CarVHMovDest_Orbisk(int* abort, int flash);
    // To zero at the top: 1 there, 0 failed or aborted (the capped flag then keeps its value).
    int CMH_CarVHBackZero(int* abort, int unused = 0) override;
    int CMH_CarMoveToZeroNoLmt(int* abort);
    // The medium's surface found with the height detector: a KeHeightDetectResult's code.
    int CMH_AutoDetected(int* abort, int mode) override;
    // X to within tolerance (< 1: the default) of target, correcting for a carriage that travels more or less than
    // commanded: 1, or 0 when it cannot get there.
    int CheckCarriagePosition(int target, int tolerance, int speedIndex);
    // cap 1 caps, 0 uncaps: a KeCapResult's code.
    int DoPrintHeadCapping(int cap, int* abort);
    int DoStdHeadCapping(int cap, int* abort);
    // The cap lifter (gh: both lifter states must read up): a KeLifterCapResult's code.
    int LifterCapping(int cap, int* abort, bool gh);
    int DoGHCapping(int cap, int* abort) { return LifterCapping(cap, abort, true); }
    int DoSSPhCapping(int cap, int* abort) { return LifterCapping(cap, abort, false); }
    // The scraper out and back: a KeScrapeResult's code.
    int DoScrapHead(int* abort);
    // 1 while the heads are capped.
    int GetCappingState() const override { return m_state.capped.load(); }

  private:
    // The interface's spelling of CheckCappingHeightIsSafe and DoPrintHeadCapping.
    int CheckCapingHeightIsSecurity() override { return CheckCappingHeightIsSafe(); }
    int DoPrintHeadCaping(int cap, int* abort) override { return DoPrintHeadCapping(cap, abort); }

    // A height detection stopped by the abort flag: the carriage and the height axis stopped, the detector raised.
    KeHeightDetectResult DetectionStopped();
    // The tail of both height detections: the detector lowered and the height axis run down onto it, polled every
    // 100 ms at most limit times for the detector reading set twice, the detector raised after it. slow: the run
    // settles 10 ms before the first poll, the two readings are 1 ms apart and so are two readings of a stopped axis
    // before it counts as stopped.
    KeHeightDetectResult DescendToDetector(int* abort, int speed, int limit, bool slow);
    uint32_t Lmt() const;
    int Height() const;
    int XPos() const;
    // Bits set on two reads in a row (1 ms apart when gap is set).
    bool TwiceSet(uint32_t bits, bool gap) const;

    const KeMachineContext& m_context;
    KeMachineState& m_state;
    CHoming& m_homing;
    IKeMachinePeers& m_peers;
};
