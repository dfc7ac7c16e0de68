#pragma once
// The tile line: the media axis Y drives a conveyor carrying tiles under the carriage; a Y fixture clamps a tile
// at the entry, an X fixture clamps it in cycles, and a roll clip runs with the conveyor. A host polls the
// transfer from one thread; the state between polls is this object's. What the line reads of the print-job driver
// (its switches, the transfer distance, the head length, whether a job prints) comes through the machine's peers.
#include "jobdriver/kestrin_subsystems.h"
#include "jobdriver/machine/internal/context.h"

#include <cstdint>

class CTileLine final : public IKeTileLine
{
  public:
    CTileLine(const KeMachineContext& context, KeMachineState& state, IKeMachinePeers& peers)
        : m_context(context), m_state(state), m_peers(peers)
    {
    }

    // The line switch: 0 turns the line off (fixtures released, roll stopped); any other value also lifts a
    // manual hold of the roll.
    void SetVeskaTcmLineState(int state) override;
    // One poll of the tile line: debounces the line's inputs, runs the conveyor, clamps, cycles and releases the
    // tile and keeps the roll clip in step; the stage goes to the printer information. 1 when a tile was released
    // during this call (out := the Y position then), and 1 without writing out when Y moves are not allowed (the
    // fixtures are released); else 0.
    int ProcVeskaTcmTileTransfer(unsigned* out, int unused);

    static constexpr int kInputs = 5; // entry, position, roll clip, height, request
    void EnableTcmYMove(int on) override { m_state.tcmYMoveAllowed = on; }
    void EnableYXRun(int on) override { m_state.tileYXRun = on; }

  private:
    // The interface's spelling of ProcVeskaTcmTileTransfer.
    int PorcVeskaTcmTileTransfer(unsigned* out, int unused) override { return ProcVeskaTcmTileTransfer(out, unused); }

    // The transfer's state between polls: the inputs' debounce counts and the tile's progress.
    struct Transfer
    {
        int on[kInputs] = {};
        int off[kInputs] = {};
        int lastLineState = 0;
        bool yEngaged = false;
        bool tilePassed = false;
        bool measuring = false; // clamping cycles run for the tile that passed
        bool releaseDone = false;
        bool releasePending = false;
        int xFixture = 0;
        uint64_t fixtureTickMs = 0;
        uint32_t cycles = 0;
        int64_t tileStartY = 0;
        int64_t measureStartY = 0;
        int64_t rollReferenceY = 0;
        bool StablyOn(int input) const;
        bool StablyOff(int input) const;
    };

    void Debounce();
    // A line switched off releases the fixtures and stops the roll.
    void FollowLineSwitch(int lineState);
    // Outside a job: the conveyor runs on request while the heads are high enough, and Y wraps back low between
    // tiles (y and wrapped follow). False when Y may not move (the fixtures are then released).
    bool RunConveyor(int64_t& y, bool& wrapped);
    // The tile that passed the entry is measured, clamped in cycles and released: true when it is released now.
    bool MeasureCycleRelease(int64_t y, const KeTileDriverState& driver, int32_t& stage);
    void KeepRollClipInStep(int64_t y, bool wrapped, const KeTileDriverState& driver);

    const KeMachineContext& m_context;
    KeMachineState& m_state;
    IKeMachinePeers& m_peers;
    Transfer m_transfer;
};
