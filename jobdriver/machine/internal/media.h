#pragma once
// Media: the medium's edges measured with the carriage's media sensor, and Y brought to a position by a correcting
// loop. Stands on capping (the heads off the cap and high enough) and homing (the carriage home after the scan).
#include "jobdriver/kestrin_subsystems.h"
#include "jobdriver/machine/internal/context.h"

class CCapping;
class CHoming;

class CMedia final : public IKeMedia
{
  public:
    CMedia(const KeMachineContext& context, CCapping& capping, CHoming& homing, IKeMachinePeers& peers)
        : m_context(context), m_capping(capping), m_homing(homing), m_peers(peers)
    {
    }

    // Edges and width of the medium under the carriage into record (count must be 1): a KeMeasureResult's code.
    int MeasureMaterial(tag_MATERIAL_INFO* record, int count, int scanDistance, int* abort) override;
    // Y to within 40 feed units of target: a KeYPositionResult's code.
    int CheckYAxisPos(int target, int* abort);
    // Out and back over distance, each edge the mean of the two scans: a KeMediaScanResult's code.
    int CheckMaterial(int* edges, int count, int distance);
    // One scan in direction over distance, the sensor's changes into edges: a KeMediaScanResult's code.
    int QueryMaterial(int direction, int distance, int* edges, int count);
    // Waits until the carriage stands.
    void WaitXStands();

  private:
    const KeMachineContext& m_context;
    CCapping& m_capping;
    CHoming& m_homing;
    IKeMachinePeers& m_peers;
};
