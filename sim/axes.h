#pragma once
// One pulse-generator axis of the simulated machine: a run emits pulses at a steady rate from the moment it
// starts, and the motor moves the mechanics by countsPerPulse per pulse until a mechanical end stop holds it.
//
// Board behaviours chosen here:
// - A run emits speed pulses per second (the divider is recorded, not applied), so a run of n pulses at speed v
//   lasts n * 1000 / v ms; a speed of 0 emits nothing and the axis reports running with its pulses remaining
//   (a stalled drive).
// - Direction bit 1 moves towards increasing counts (towards home on the carriage axis); a motor wired reversed
//   turns that round.
// - At an end stop the mechanics stop but the generator keeps counting its pulses down: the axis still reads
//   running, with the remaining count falling, while the position stays put.
// - A limit stop (the limit function of an axis) ends the run on the pulse that reaches the limit position: the
//   axis then reads stopped with 0 remaining, as after any stop.
// - A stop (either mode) ends the run at once; the remaining count reads 0 afterwards.
// - A motor that stops short (stopShort counts) stands that far before the end of every run while its generator
//   counts the run out; a held motor (its output disabled) stands while the generator goes on; a stalled drive
//   emits nothing and stays running.
#include "sim/velkor_sim_export.h"
#include <cstdint>
#include <limits>

VELKOR_SIM_INTERFACE_BEGIN

struct SimAxisGeometry
{
    double minStop = -std::numeric_limits<double>::infinity(); // mechanical end stops, physical counts
    double maxStop = std::numeric_limits<double>::infinity();
    double countsPerPulse = 1.0;
    bool reversed = false; // motor wired reversed
    double stopShort = 0;  // every run ends this many counts short of its pulses
};

struct SimAxisRun
{
    uint64_t startMs = 0;
    bool direction = false; // the direction bit as latched
    uint32_t speed = 0;
    uint32_t divider = 0;
    uint32_t pulses = 0;
    bool secondStart = false;
    bool option = false;
};

class CSimAxis
{
  public:
    CSimAxis() = default;
    explicit CSimAxis(const SimAxisGeometry& geometry, double position = 0)
        : m_geometry(geometry), m_startPos(position), m_pos(position)
    {
    }

    // Starts a run at nowMs (the axis must have been advanced to nowMs). A run of 0 pulses ends at once.
    void Start(const SimAxisRun& run);
    void Stop();
    // Moves the state to nowMs. from and to: the physical positions before and after (the path between them
    // is monotonic, since a run moves one way only).
    void AdvanceTo(uint64_t nowMs, double& from, double& to);
    // A limit that ends a run on the pulse that reaches it (towards lower counts at lo, higher at hi); infinite
    // values switch it off.
    // While held the motor stands and the generator's pulses go by it (a disabled output, a stalled motor).
    void SetHeld(bool held) { m_held = held; }
    bool Held() const { return m_held; }
    // A stalled drive: its generator emits nothing and the run stays running with its pulses remaining; freed at
    // nowMs (the axis advanced to it), the run goes on from there.
    void SetStalled(bool stalled, uint64_t nowMs);
    void SetLimitStops(double lo, double hi)
    {
        m_limitLo = lo;
        m_limitHi = hi;
    }

    // Where the axis was at ms, between the start of its last run and the time it was advanced to.
    double PositionAt(uint64_t ms) const;
    // When the last run reached position p (on its path; the ms it was advanced to when it never did).
    uint64_t TimeAtPosition(double p) const;

    bool Running() const { return m_running; }
    uint32_t Remaining() const { return m_running ? m_run.pulses - m_emitted : 0; }
    // +1 when the current or last run moves towards higher counts, -1 otherwise.
    int Sign() const { return m_sign; }
    double Position() const { return m_pos; }
    // Places the axis: its track so far moves with it, so a column that fired while it stood reads the new place.
    void SetPosition(double position)
    {
        m_startPos += position - m_pos;
        m_pos = position;
    }
    const SimAxisRun& LastRun() const { return m_run; }
    const SimAxisGeometry& Geometry() const { return m_geometry; }
    void SetGeometry(const SimAxisGeometry& geometry) { m_geometry = geometry; }

  private:
    double Clamp(double p) const;

    SimAxisGeometry m_geometry;
    SimAxisRun m_run;
    bool m_running = false;
    uint32_t m_emitted = 0;
    uint32_t m_moved = 0;      // pulses of the run that moved the mechanics
    uint32_t m_heldPulses = 0; // pulses of the run that went by while the motor was held
    bool m_held = false;
    bool m_stalled = false;
    double m_startPos = 0;
    double m_pos = 0;
    int m_sign = 1;
    uint64_t m_nowMs = 0;
    double m_limitLo = -std::numeric_limits<double>::infinity();
    double m_limitHi = std::numeric_limits<double>::infinity();
};

VELKOR_SIM_INTERFACE_END
