#pragma once
// Stage counters of the pass processor for the benchmarks: nanoseconds summed since the last reset; off they cost
// one test a stage.
#include <chrono>
#include <cstdint>

struct StageTimes
{
    // Pass preparation.
    uint64_t handOff = 0, distribute = 0, convertWait = 0, collect = 0, callback = 0, passes = 0;
    // Job start.
    uint64_t readerOpen = 0, geometry = 0, printMask = 0, white = 0, varnish = 0, feather = 0, colourBar = 0;
};

class CStageTimes
{
  public:
    void Enable(bool on) { m_on = on; }
    void Reset() { m_times = StageTimes{}; }
    // A job start counts its own stages afresh.
    void ResetJobStart()
    {
        m_times.readerOpen = m_times.geometry = m_times.printMask = 0;
        m_times.white = m_times.varnish = m_times.feather = m_times.colourBar = 0;
    }
    // The start of a stage (0 when off) and its time added to field.
    uint64_t Start() const
    {
        if (!m_on) return 0;
        return uint64_t(
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
                .count());
    }
    void Add(uint64_t StageTimes::*field, uint64_t startNs)
    {
        if (!m_on) return;
        m_times.*field += Start() - startNs;
    }
    void CountPass()
    {
        if (m_on) ++m_times.passes;
    }
    const StageTimes& Times() const { return m_times; }

  private:
    bool m_on = false;
    StageTimes m_times;
};
