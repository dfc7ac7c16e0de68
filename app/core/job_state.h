#pragma once
// CJobState: the running job's flags as the print road sets them and the owners made before it read them (the
// printer settings: the second offset table while a multi-bit job runs, the driver's block while a job prints).
// Only the print road writes them; the status thread reads the printing flag.
#include <atomic>
#include <cstdint>

class CJobState
{
  public:
    CJobState() = default;
    CJobState(const CJobState&) = delete;
    CJobState& operator=(const CJobState&) = delete;

    // A job (or a print outside a job) is on the driver.
    bool Printing() const { return m_bPrinting.load() != 0; }
    // The running job prints more than one bit a dot (or is forced grey).
    bool MultiBitJob() const { return m_bMultiBitJob != 0; }

  private:
    friend class CPrintRoad;
    friend struct CPrintRoadProbe; // tests set the road's state to the case they test (app/core/testing)

    std::atomic<uint32_t> m_bPrinting{0};
    uint32_t m_bMultiBitJob = 0;
};
