#pragma once
// What the machine's subsystems ask of the operations without a subsystem of their own, recorded instead of done:
// the peers of a machine a test builds on a context of its own.
#include "jobdriver/machine/internal/context.h"

#include <vector>

class CRecordingPeers final : public IKeMachinePeers
{
  public:
    void SetFlashPrint(int on) override { flash.push_back(on); }
    void SetYSyncMaxoff() override { ++syncLimits; }
    KeTileDriverState TileDriver() const override { return tileDriver; }
    std::vector<int> flash; // each switch of the idle flash, in order
    int syncLimits = 0;
    KeTileDriverState tileDriver; // what the tile line reads of the driver, as the test sets it
};
