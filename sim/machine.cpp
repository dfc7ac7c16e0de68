/*
 * Simulates the machine behind a CSimBoard by hooking reads and writes of its registers. Each hook
 * takes the state mutex, brings the carriage, feed motors, height drives and station axes up to
 * the kernel clock through Update, and then answers from or records into one shared State.
 * Carriage travel feeds both print engines with print-encoder counts, applies zero resets at
 * window edges, latches the media sensor and switches the lamps. The safety monitor in Update
 * records crashes. Test calls go through Locked, which takes the board's lock and then the state
 * mutex, the same order the hooks use. Records such as fired columns, armings, runs, outputs, lamp
 * changes, overspeeds and crashes build up in State until a test reads them.
 */
#include "sim/machine.h"

#include "platform/kernel/clock.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <mutex>

namespace {

// The inputs register; when station axes are configured, its read hook overlays their home
// sensors.
constexpr uint16_t kInputs = 1;
// Register numbers the machine hooks or writes. The two counter registers are zeroed when system
// bits 0 and 1 become set together.
constexpr uint16_t kSystem = 0, kEncoderPrint = 6, kCounter0 = 7, kCounter1 = 8, kLogic = 18, kOutputs = 19;
constexpr uint16_t kEncoderX = 22, kEncoderY1 = 23, kEncoderY2 = 24, kPreset = 25;
// Each remaining-pulses register reads the live remainder of its axis. The sync offset register
// adds the feed motors' distance apart to its stored value.
constexpr uint16_t kMotion = 48, kRemainX = 52, kRemainY1 = 56, kRemainY2 = 57, kSecondY = 72, kSyncOffset = 59;
constexpr uint16_t kSerialCtl = 64, kSerialTx = 65, kSerialRx = 66, kTrigger = 70, kDetect = 30;
constexpr uint16_t kLampWindows = 26; // 26, 27 lamp 1; 28, 29 lamp 2
// System register bit that enables the lamps. With it clear, no lamp is lit whatever the windows
// hold.
constexpr uint32_t kLampDoor = 1u << 6;

// Status bits that the motion hook strips before storing. ReadMotion fills bits 18, 22 and 26 from
// the running axes and bits 24 and 25 from the sync error.
constexpr uint32_t kMotionStatusBits = (1u << 18) | (1u << 22) | (1u << 26) | (1u << 24) | (1u << 25);
// ReadLogic places its bits 0..8 at 12..20. Stored bits 12..19 are always replaced, while bit 20
// is replaced only when the media sensor is modelled and otherwise passes through from the
// register.
constexpr uint32_t kLogicModelBits = 0xFFu << 12; // limits, zeros, the first crash input

// True only on a 0 to 1 change of the bit. With before 0, after 5 and bit 1 it is true; with
// before 1 and after 1 it is false.
bool Rising(uint32_t before, uint32_t after, uint32_t bit)
{
    return !(before & bit) && (after & bit);
}

// llround rounds halves away from zero, so 2.5 gives 3 and -2.5 gives -3.
int64_t Round(double v)
{
    return int64_t(std::llround(v));
}

// The engines' reader when nobody looks at the bytes they fire.
const SimImageReader kNoReader{};

} // namespace

// Every piece of machine state. It is held by shared_ptr in the machine and in each hook lambda,
// so the hooks keep it alive.
struct CSimMachine::State
{
    // Lock order: the board's lock (hooks run under it), then this mutex. Whoever needs both takes the board's
    // first (CSimBoard::WithLock), and nothing takes the board's lock while holding this one.
    std::mutex mutex;
    // Copied at construction; nothing here changes it afterwards.
    SimMachineConfig config;
    // Carriage (0) and the two feed motors (1, 2).
    CSimAxis motors[3];
    // Counter = encoder position + offset, per motor. Zero resets and preset loads rewrite it.
    double counterOffset[3] = {0, 0, 0};
    // Print encoder = carriage position + printOffset.
    double printOffset = 0;
    CSimPrintEngine engines[2] = {CSimPrintEngine(0), CSimPrintEngine(1)};
    CSimSerialPort serial;
    SimImageReader reader;
    // Clock time the state was last advanced to; Update never moves it backwards.
    uint64_t nowMs = 0;
    // Copies of the system, logic, motion and second-feed registers, kept in step by the write
    // hooks.
    uint32_t reg0 = 0, reg18 = 0, reg48 = 0, reg72 = 0;
    uint32_t engineControl[2] = {0, 0};
    // Set by Crash or SetCrash. Together with system bit 7 it arms the emergency stop.
    bool crash = false;
    // Print encoder at the last media-edge crossing. The detect register reads it once hasDetected
    // is set.
    uint32_t detected = 0;
    bool hasDetected = false;
    // Set when the emergency stop halts the carriage. It keeps the stop armed after crash clears,
    // and only sub-board opcode 0x0C clears it.
    bool emergencyLatched = false;
    bool syncError = false;
    // Multiplies yCountsPerPulse each time a feed run starts, so a change takes effect at the next
    // run.
    double feedRatio = 1.0;
    SimEncoderFault feedFault = SimEncoderFault::None;
    uint32_t feedFaultValue = 0;
    double feedFaultBase = 0; // the first feed motor's position when its encoder fault began
    bool xCutUnseen = false;  // the carriage's run was cut and nobody has read the motion status since
    // The carriage's remaining pulses at the cut. StartRun puts it in the next carriage run record
    // if the status was not read in between.
    uint32_t xCutRemaining = 0;
    // Counts rising edges of motion bit 8.
    int motionEnableEdges = 0;
    // The columns kept as they fired. A deque, which grows without moving what it holds: a long print keeps
    // hundreds of thousands, whose doubling vector the test build would map afresh and copy at each growth.
    std::deque<SimFiredColumn> fired;
    std::vector<SimFiredColumn> firing; // the columns of one move, before they are kept (its buffer reused)
    // Each arming, appended in order; CheckSpeed and the overspeed serials refer to the engine's
    // current one.
    std::vector<SimEngineArming> armings;
    std::vector<SimFlashChange> flashes;
    // Runs started on any axis, each with the first feed's remainder at that moment.
    std::vector<SimAxisRunRecord> runs;
    std::vector<SimOutputChange> outputs;
    std::shared_ptr<CSimSheet> sheet;
    bool keepFired = true;
    std::vector<SimOverspeed> overspeeds;
    // Incremented at every arming. CheckSpeed compares it with overspeedSerial so that
    // overspeeding columns of one arming share one record.
    uint64_t armingSerial[2] = {0, 0};
    uint64_t overspeedSerial[2] = {0, 0}; // the arming the engine's last overspeed record belongs to
    // Position in overspeeds of the record that the engine's current arming extends.
    size_t overspeedIndex[2] = {0, 0};
    // Registers 26..29: lamp 1 uses entries 0 and 1, lamp 2 entries 2 and 3, with the bounds in
    // either order. Equal bounds switch that lamp's window off.
    uint32_t lampWindow[4] = {0, 0, 0, 0};
    bool lampOn[2] = {false, false};
    std::vector<SimLampChange> lamps;
    // One carriage-height drive behind a sub-board. It is driven only by the commands the
    // sub-board records.
    struct HeightDrive
    {
        CSimAxis axis;
        double offset = 0; // counter = position + offset
        size_t seen = 0;   // commands of the sub-board already taken
        // Taken from opcodes 0x09, 0x0A and 0x08; opcode 0x0B starts a run with them.
        uint32_t speedWord = 0, pulses = 0, divider = 0;
        // limit comes from opcode 0x0B bit 4. zeroReset resets the counter when the drive rises
        // past the top sensor.
        bool limit = false, zeroReset = false;
        bool detectorOut = false; // reverse output bit 0 or 8 of the sub-board
    };
    HeightDrive heights[2];
    // Station axes 1 to 4 and the axis the carriage's pulse generator drives: 0 the carriage, k station axis k.
    CSimAxis station[4];
    // 0 while the carriage pulse generator drives the carriage, k after station axis k was
    // started.
    int xRoute = 0;
    // The safety monitor and the feed motors' outputs.
    std::vector<SimCrash> crashes;
    // Counts every column fired, kept or not. Update compares it before and after a step to detect
    // firing while capped.
    uint64_t firedTotal = 0;
    bool stalled[5] = {false, false, false, false, false}; // motors 0 to 2, then each height drive
    // Carriage runs started so far, used as the index into xRunRatios.
    size_t carriageRuns = 0;
    bool feedOutputsSet = false; // the host has chosen the feed motors' outputs (until then both drive)
    // Hooks that were on the shared registers before the machine came.
    CSimBoard::WriteHook previousSystemHook;

    // Builds each axis from the configuration and starts the clock at the current time.
    explicit State(const SimMachineConfig& c) : config(c)
    {
        SimAxisGeometry x;
        // The carriage's positive limit lies at the low-count end. With positive limit 100,
        // negative limit 9000 and overtravel 50, the hard stops are at 50 and 9050.
        x.minStop = c.xPositiveLimit - c.xOvertravel;
        x.maxStop = c.xNegativeLimit + c.xOvertravel;
        x.countsPerPulse = c.xCountsPerPulse;
        x.reversed = c.xReversed;
        x.stopShort = c.xStopShort;
        motors[0] = CSimAxis(x, c.xStart);
        // Both feed motors share one geometry with no stops of their own. StartRun sets limit
        // stops only when a run asks for the limit function.
        SimAxisGeometry y;
        y.countsPerPulse = c.yCountsPerPulse;
        motors[1] = CSimAxis(y, c.yStart);
        motors[2] = CSimAxis(y, c.yStart);
        SimAxisGeometry h;
        h.minStop = c.heightTopStop;
        h.maxStop = c.heightBottomStop;
        for (HeightDrive& d : heights) {
            d.axis = CSimAxis(h, c.heightStart);
            // Chosen so that the counter reads heightZero with the drive at the top sensor.
            d.offset = double(c.heightZero) - c.heightTopSensor;
        }
        for (int k = 0; k < 4; ++k) {
            SimAxisGeometry g;
            g.minStop = c.station[k].minStop;
            g.maxStop = c.station[k].maxStop;
            station[k] = CSimAxis(g, c.station[k].start);
            // A stalled station axis is held from the start.
            station[k].SetHeld(c.station[k].stalled);
        }
        nowMs = GetClock().NowMs();
    }

    // The axis the carriage's pulse generator drives now.
    CSimAxis& Generator() { return xRoute == 0 ? motors[0] : station[xRoute - 1]; }
    // The station axis the outputs select (1 to 4), 0 for none.
    int SelectedStation(uint32_t outputs) const
    {
        // Outputs bits 13..16 select station axes 1..4, and the lowest set bit wins: outputs
        // 0x6000 selects axis 1.
        if (!config.stationAxes) return 0;
        for (int k = 1; k <= 4; ++k)
            if (outputs >> (12 + k) & 1u) return k;
        return 0;
    }
    bool StationHome(int k) const { return config.station[k - 1].home.Contains(station[k - 1].Position()); }
    // Register 1 with the home sensors of the station axes on their bits.
    uint32_t StationInputs(uint32_t v) const
    {
        if (!config.stationAxes) return v;
        for (int k = 1; k <= 4; ++k) {
            const int bit = config.station[k - 1].inputBit;
            if (bit < 0 || bit > 31) continue;
            v = StationHome(k) ? v | (1u << bit) : v & ~(1u << bit);
        }
        return v;
    }

    // The carriage zero reset is on with system bit 5 or logic bit 8; the feed zero reset is on
    // with logic bit 9.
    bool XZeroResetOn() const { return (reg0 & (1u << 5)) || (reg18 & (1u << 8)); }
    bool YZeroResetOn() const { return reg18 & (1u << 9); }
    bool SeparateSecondY() const { return reg72 & (1u << 4); }
    // System bit 7 arms the emergency stop only while a crash is flagged or the stop is still
    // latched.
    bool EmergencyArmed() const { return (reg0 & (1u << 7)) && (crash || emergencyLatched); }

    int64_t PrintEncoderAt(double p) const { return Round(p + printOffset); }

    // What a motor's encoder has counted: its position, unless the first feed motor's encoder is faulty.
    double EncoderPosition(int motor) const
    {
        const double p = motors[motor].Position();
        if (motor != 1) return p;
        if (feedFault == SimEncoderFault::StandsStill) return feedFaultBase;
        if (feedFault == SimEncoderFault::CountsBackwards) return 2 * feedFaultBase - p;
        return p;
    }
    int64_t CounterValue(int motor) const
    {
        // ReadsValue returns the injected value as it stands, ignoring the counter offset.
        if (motor == 1 && feedFault == SimEncoderFault::ReadsValue) return int64_t(feedFaultValue);
        return Round(EncoderPosition(motor) + counterOffset[motor]);
    }

    // The sensor's hysteresis as an offset of what it sees, in the direction of the carriage's last run.
    double SensorLag() const { return config.sensorHysteresis * motors[0].Sign(); }

    // The carriage moved from..to: zero reset at the window edge, engines fed on either side of it.
    void CarriageMoved(double from, double to)
    {
        // The reset fires only if it is enabled, the window is not empty, the run started outside
        // the window, and the run reaches the edge it enters by. That edge is lo going up and hi
        // going down.
        if (from == to) return;
        const SimZeroWindow& w = config.xZero;
        double split = NAN;
        if (XZeroResetOn() && w.lo <= w.hi && !w.Contains(from)) {
            const double edge = to > from ? w.lo : w.hi;
            if ((to > from && from < edge && to >= edge) || (to < from && from > edge && to <= edge)) split = edge;
        }
        if (std::isnan(split)) {
            CarriageSegment(from, to);
            return;
        }
        CarriageSegment(from, split);
        // Example: window [500, 600], from 400 to 700. Split is 500. The segment 400..500 is fed
        // with the old offsets. Then counter and print encoder both read zeroResetValue at 500,
        // and 500..700 is fed with the new offsets.
        counterOffset[0] = double(config.zeroResetValue) - split;
        printOffset = double(config.zeroResetValue) - split;
        CarriageSegment(split, to);
    }

    void CarriageSegment(double from, double to)
    {
        // Engines and lamps work on print-encoder counts, so they use the offsets in force for
        // this segment.
        FeedEngines(PrintEncoderAt(from), PrintEncoderAt(to));
        LampsAlong(PrintEncoderAt(from), PrintEncoderAt(to));
        // The media sensor latches the print encoder where it crosses an edge; the last crossing stays. The
        // sensor reads the media over [near, far], both ends included, so an edge is crossed where that reading
        // changes: entering at the first position inside, leaving at the first position outside.
        if (config.mediaNear <= config.mediaFar) {
            const bool up = to > from;
            // Edges are carriage positions, shifted by the hysteresis in the direction of travel.
            // With near 1000, sensorOffset 200 and hysteresis 5 moving up, the near edge is at
            // 805.
            const double lag = config.sensorHysteresis * (up ? 1 : -1);
            const double nearEdge = config.mediaNear - config.sensorOffset + lag;
            const double farEdge = config.mediaFar - config.sensorOffset + lag;
            const bool nearCrossed = up ? from < nearEdge && nearEdge <= to : to < nearEdge && nearEdge <= from;
            const bool farCrossed = up ? from <= farEdge && farEdge < to : to <= farEdge && farEdge < from;
            double last = NAN;
            // When both edges are crossed in one segment, the one farther from the start is
            // crossed later, so it is the one that stays latched.
            for (const auto& [e, crossed] : {std::pair{nearEdge, nearCrossed}, std::pair{farEdge, farCrossed}})
                if (crossed && (std::isnan(last) || std::abs(e - from) > std::abs(last - from))) last = e;
            if (!std::isnan(last)) {
                detected = uint32_t(PrintEncoderAt(last));
                hasDetected = true;
            }
        }
    }

    bool OverMedia() const
    {
        // Removes the lag that the edges add, so this agrees with the crossings latched while
        // moving.
        const double at = motors[0].Position() + config.sensorOffset - SensorLag();
        return config.mediaNear <= config.mediaFar && at >= config.mediaNear && at <= config.mediaFar;
    }

    void FeedEngines(int64_t from, int64_t to)
    {
        firing.clear();
        // Nobody looks at the bytes when no column is kept and no sheet decodes them.
        const SimImageReader& read = keepFired || sheet ? reader : kNoReader;
        for (CSimPrintEngine& e : engines)
            e.Feed(from, to, nowMs, read, firing);
        if (firing.empty()) return;
        // Counted before keepFired is checked, so the capped-firing check works even when columns
        // are not kept.
        firedTotal += firing.size();
        const CSimAxis& x = motors[0];
        // Carriage speed in encoder counts per second, from its last run's speed and the size of
        // its counts per pulse.
        const double countsPerSecond = double(x.LastRun().speed) * std::abs(x.Geometry().countsPerPulse);
        for (SimFiredColumn& c : firing) {
            // The feed motors were brought up to the clock first, so their place at the column's moment is known.
            c.timeMs = x.TimeAtPosition(double(c.position) - printOffset);
            c.feed = motors[1].PositionAt(c.timeMs);
            CheckSpeed(c, countsPerSecond);
            if (sheet) sheet->AddColumn(c);
            // The sheet sees the column before it is moved into the deque.
            if (keepFired) fired.push_back(std::move(c));
        }
    }

    // The allowed gap is fireInterval × 10 ns, and the actual gap is rate counts at the carriage
    // speed. Example: rate 4 at 400000 counts/s gives 10000 ns. With fireInterval 1200 the allowed
    // gap is 12000 ns, so the column is an overspeed.
    void CheckSpeed(const SimFiredColumn& c, double countsPerSecond)
    {
        const SimEngineArming& a = engines[c.engine].Arming();
        // A zero interval or rate disables the check. `!(x > 0)` also stops a NaN or stopped speed
        // here.
        if (a.fireInterval == 0 || a.rate == 0 || !(countsPerSecond > 0)) return;
        const uint64_t allowedNs = uint64_t(a.fireInterval) * 10;
        const uint64_t intervalNs = uint64_t(double(a.rate) * 1e9 / countsPerSecond);
        if (intervalNs >= allowedNs) return;
        const int e = c.engine;
        // A column from the same arming extends that arming's record. The index check keeps the
        // access within the list.
        if (overspeedSerial[e] == armingSerial[e] && overspeedIndex[e] < overspeeds.size()) {
            ++overspeeds[overspeedIndex[e]].columns;
            return;
        }
        overspeedSerial[e] = armingSerial[e];
        overspeedIndex[e] = overspeeds.size();
        overspeeds.push_back({c.timeMs, e, c.column, 1, intervalNs, allowedNs});
    }

    bool InLampWindow(int lamp, int64_t encoder) const
    {
        const int64_t a = lampWindow[2 * lamp], b = lampWindow[2 * lamp + 1];
        // Bounds are inclusive and may come in either order; equal bounds mean no window.
        return a != b && encoder >= std::min(a, b) && encoder <= std::max(a, b);
    }

    // The lamps as they are where the carriage stands now (after a change of the door or a window).
    void LampsHere()
    {
        const int64_t at = PrintEncoderAt(motors[0].Position());
        for (int k = 0; k < 2; ++k) {
            const bool on = (reg0 & kLampDoor) && InLampWindow(k, at);
            // Only a change is recorded, with the encoder position where the carriage now stands.
            if (on != lampOn[k]) lamps.push_back({nowMs, k + 1, on, at});
            lampOn[k] = on;
        }
    }

    // The lamps along a carriage path: each change at the first position in or out of its window.
    void LampsAlong(int64_t from, int64_t to)
    {
        // Nothing lights with the lamp bit clear, and a zero-length path crosses nothing.
        if (!(reg0 & kLampDoor) || from == to) return;
        for (int k = 0; k < 2; ++k) {
            const int64_t a = lampWindow[2 * k], b = lampWindow[2 * k + 1];
            if (a == b) continue;
            const int64_t lo = std::min(a, b), hi = std::max(a, b);
            std::vector<std::pair<int64_t, bool>> changes;
            // Going up, the lamp turns on at lo and off at hi+1. Going down, it turns on at hi and
            // off at lo-1. With window [100, 200] and a run from 50 to 250, it is on at 100 and
            // off at 201.
            if (to > from) {
                if (from < lo && lo <= to) changes.push_back({lo, true});
                if (from <= hi && hi + 1 <= to) changes.push_back({hi + 1, false});
            } else {
                if (from > hi && hi >= to) changes.push_back({hi, true});
                if (from >= lo && lo - 1 >= to) changes.push_back({lo - 1, false});
            }
            // Sorting by distance from the start applies both changes in the order the carriage
            // meets them.
            std::sort(changes.begin(), changes.end(), [&](const auto& p, const auto& q) {
                return std::abs(p.first - from) < std::abs(q.first - from);
            });
            for (const auto& [at, on] : changes) {
                // Skips a change that does not alter the lamp, such as entering a window the lamp
                // is already lit for.
                if (on == lampOn[k]) continue;
                lampOn[k] = on;
                lamps.push_back({motors[0].TimeAtPosition(double(at) - printOffset), k + 1, on, at});
            }
        }
    }

    void FeedMoved(int motor, double from, double to)
    {
        // Motor 1 uses yZero and motor 2 uses yZero2. Only the counter is reset, never the print
        // encoder, and with the same entry-edge rule as the carriage.
        const SimZeroWindow& w = motor == 1 ? config.yZero : config.yZero2;
        if (!YZeroResetOn() || from == to || w.lo > w.hi || w.Contains(from)) return;
        const double edge = to > from ? w.lo : w.hi;
        if ((to > from && from < edge && to >= edge) || (to < from && from > edge && to <= edge))
            counterOffset[motor] = double(config.zeroResetValue) - edge;
    }

    // ---- The world under the carriage and the safety monitor.

    // The highest surface under the carriage anywhere between two of its positions (the smallest count).
    double SurfaceBetween(double a, double b) const
    {
        // Height counts grow downwards, so media on the table raises the surface to heightTable -
        // mediaThickness. Any overlap of the sensor's span with the media counts.
        const double lo = std::min(a, b) + config.sensorOffset, hi = std::max(a, b) + config.sensorOffset;
        const bool media = config.mediaNear <= config.mediaFar && hi >= config.mediaNear && lo <= config.mediaFar;
        return media ? config.heightTable - config.mediaThickness : config.heightTable;
    }
    // A height at or past capHeight, within the cap window, means the heads sit in the cap.
    bool CappedAt(double x, double h) const { return config.capWindow.Contains(x) && h >= config.capHeight; }
    // Status bit 0x40: the detector's tip on the surface under it, or the heads on the station's sensor.
    bool HeightContact(const HeightDrive& d) const
    {
        const double x = motors[0].Position(), h = d.axis.Position();
        // The detector's reach is added to the head height, so contact occurs when the tip reaches
        // or passes the surface.
        if (d.detectorOut && h + config.detectorReach >= SurfaceBetween(x, x)) return true;
        return config.stationWindow.Contains(x) && h >= config.stationHeight;
    }

    // The crash flag stays set until SetCrash(false). Station axes keep running.
    void Crash(const std::string& what, double height, double surface)
    {
        crashes.push_back({nowMs, what, motors[0].Position(), height, surface});
        crash = true;
        for (CSimAxis& m : motors)
            m.Stop();
        for (HeightDrive& d : heights)
            d.axis.Stop();
    }

    // The feed motors' outputs and the stalls of every drive (the machine brought up to the clock first).
    void UpdateFeedHolds()
    {
        for (int m = 1; m < 3; ++m) {
            // Before the host first sets motion bits 12 or 13, both feed motors are enabled.
            // Afterwards motor m needs bit 11+m.
            const bool enabled = !feedOutputsSet || (reg48 & (1u << (11 + m)));
            motors[m].SetHeld(!enabled);
        }
        for (int m = 0; m < 3; ++m)
            motors[m].SetStalled(stalled[m], nowMs);
        for (int b = 0; b < 2; ++b)
            heights[b].axis.SetStalled(stalled[3 + b], nowMs);
    }

    // Steps the whole machine to the clock's time and runs the safety monitor over that step.
    void Update()
    {
        const uint64_t now = GetClock().NowMs();
        // A clock behind the last step is ignored, so no axis moves backwards in time.
        if (now < nowMs) return;
        nowMs = now;
        // Captured before the step, so the monitor judges the capped state where the carriage
        // started.
        const double hBefore = heights[0].axis.Position();
        const bool cappedBefore = CappedAt(motors[0].Position(), hBefore);
        const uint64_t firedBefore = firedTotal;
        Advance(now);
        // The monitor: the carriage moved with the heads capped or their bottom below the surface under it
        // (the lower of the heights before and after), or an engine fired while capped.
        if (motorFrom != motorTo) {
            // The larger count is the lower head, so the worse of the two heights is used.
            const double low = std::max(hBefore, heights[0].axis.Position());
            const double surface = SurfaceBetween(motorFrom, motorTo);
            if (cappedBefore)
                Crash("carriage moved while capped", low, surface);
            else if (low > surface)
                Crash("carriage moved with the heads below the surface", low, surface);
        }
        // Any column fired in this step while capped counts as a crash.
        if (cappedBefore && firedTotal != firedBefore) Crash("engine fired while capped", hBefore, config.heightTable);
    }

    double motorFrom = 0, motorTo = 0; // the carriage's path in the last step

    // The order matters. The feed motors go first so that fired columns can read the feed
    // position. The carriage then feeds the engines, and the height drives and station axes
    // follow.
    void Advance(uint64_t now)
    {
        double from = 0, to = 0;
        // The feed first: a column the carriage fires records where the feed was at that moment.
        for (int m = 1; m < 3; ++m) {
            // from and to are overwritten by each AdvanceTo call with that axis's path in this
            // step.
            motors[m].AdvanceTo(now, from, to);
            FeedMoved(m, from, to);
        }
        motors[0].AdvanceTo(now, from, to);
        motorFrom = from;
        motorTo = to;
        CarriageMoved(from, to);
        // Checked after the carriage moved, so it stops only on the next step after arming.
        if (EmergencyArmed() && motors[0].Running()) {
            motors[0].Stop();
            emergencyLatched = true;
        }
        for (HeightDrive& d : heights) {
            d.axis.AdvanceTo(now, from, to);
            const double top = config.heightTopSensor;
            // Counts grow downwards, so this is the drive rising past the top sensor. With top
            // 100, moving from 120 to 95 resets the counter to heightZero at 100.
            if (d.zeroReset && from > top && to <= top) d.offset = double(config.heightZero) - top;
        }
        for (CSimAxis& a : station)
            a.AdvanceTo(now, from, to);
    }

    // Chooses how opcode 0x0B reads the speed word: newer sub-boards take it as the speed itself.
    static bool NewerSubBoard(CSimSubBoard& sub)
    {
        const uint32_t k = sub.kind;
        const uint32_t version = sub.info.count(0) ? sub.info[0] : 0;
        const uint32_t item31 = sub.info.count(31) ? sub.info[31] : 0;
        return (k == 8 && version > 0x20170101) || k == 12 || k == 13 || k == 14 || (k == 6 && item31 >> 20 == 0x530);
    }

    // Commands the sub-board took since the last look that concern its height drive or the emergency stop.
    void HeightCommands(int b, CSimSubBoard& sub)
    {
        HeightDrive& d = heights[b];
        if (sub.executed.size() < d.seen) d.seen = 0; // a test emptied the record
        for (; d.seen < sub.executed.size(); ++d.seen) {
            const uint32_t command = sub.executed[d.seen];
            const uint32_t k = sub.kind;
            // On kinds 6, 12 and 15, commands with bit 30 set are skipped.
            if ((command & 0x40000000u) && (k == 6 || k == 12 || k == 15)) continue; // for the drivers
            // The opcode is bits 24..29 and the argument is the low 24 bits.
            const uint32_t opcode = (command >> 24) & 0x3F;
            const uint32_t arg = command & 0xFFFFFF;
            switch (opcode) {
            case 0x01:
                if (k == 6 || k == 12) d.zeroReset = arg & 2;
                // On kind 8, zero reset is on while argument bit 3 is clear.
                if (k == 8) d.zeroReset = !(arg & 8);
                break;
            case 0x05:
                if (k == 13 || k == 14) d.zeroReset = arg & 8;
                break;
            case 0x07:
                d.detectorOut = (arg & 0x101) != 0;
                break;
            case 0x08:
                d.divider = arg;
                break;
            case 0x09:
                d.speedWord = arg;
                break;
            case 0x0A:
                d.pulses = arg;
                break;
            case 0x0B: {
                d.limit = arg & 16;
                // With bit 2 clear, the command stops the drive and starts nothing.
                if (!(arg & 4)) {
                    d.axis.Stop();
                    break;
                }
                // The direction is up when exactly one of bits 0 and 3 is set.
                const bool up = ((arg & 1) != 0) != ((arg & 8) != 0);
                SimAxisRun run;
                run.startMs = nowMs;
                run.direction = !up; // counts grow downwards
                // Older sub-boards give a period: speed word 1500 becomes speed 10000. A zero word
                // gives speed 0.
                run.speed = NewerSubBoard(sub) ? d.speedWord : (d.speedWord ? 15000000u / d.speedWord : 0);
                run.divider = d.divider;
                run.pulses = d.pulses;
                // With the limit function on, the drive stops at the top sensor when rising;
                // otherwise it is unbounded.
                d.axis.SetLimitStops(d.limit ? config.heightTopSensor : -INFINITY, INFINITY);
                d.axis.Start(run);
                runs.push_back({3 + b, run, motors[1].Remaining()});
                break;
            }
            case 0x0C:
                emergencyLatched = false;
                break;
            case 0x0D:
                // Loads the counter with the argument's low 23 bits at the drive's present
                // position.
                d.offset = double(arg & 0x7FFFFF) - d.axis.Position();
                break;
            default:
                break;
            }
        }
    }

    uint32_t HeightCounter(int b) const { return uint32_t(Round(heights[b].axis.Position() + heights[b].offset)); }

    // A read of the mailbox window of sub-board b at offset, after the sub-board itself answered v.
    uint32_t HeightRead(int b, CSimSubBoard& sub, int offset, uint32_t v)
    {
        Update();
        HeightCommands(b, sub);
        const HeightDrive& d = heights[b];
        const uint32_t k = sub.kind;
        if (offset == 2) {
            // Status word: running sets 0xC00, at or above the top sensor sets 0xA0, and board 0
            // alone reports contact as 0x40.
            if (d.axis.Running()) v |= 0xC00;
            if (d.axis.Position() <= config.heightTopSensor) v |= 0xA0;
            if (b == 0 && HeightContact(d)) v |= 0x40;
            // On kinds 1, 3 and 5, the status word also carries the low 16 bits of the counter in
            // its upper half.
            if (k == 1 || k == 3 || k == 5) v = (v & 0xFFFF) | HeightCounter(b) << 16;
        } else if (offset == 4 && !sub.executed.empty()) {
            // The reply of an encoder request is the counter as it is now.
            const uint32_t last = sub.executed.back();
            const uint32_t opcode = (last >> 24) & 0x3F;
            const bool forward = last & 0x40000000u;
            // Which opcode and forward flag make up an info request depends on the sub-board kind.
            const bool info = (k == 6 || k == 12)               ? opcode == 0x1D && !forward
                              : (k == 13 || k == 14 || k == 15) ? opcode == 0x03 && !forward
                                                                : opcode == 0x1D && forward;
            const uint32_t item = (k == 6 || k == 12) ? 12 : (k == 7 || k == 14) ? 13 : k == 8 ? 0x12 : 0x100;
            // Only a reply to the request for the counter item is replaced; other replies keep the
            // sub-board's own answer.
            if (info && (last & 0xFF) == item) v = HeightCounter(b);
        } else if (offset == 5) {
            // Remaining pulses, cut to 24 bits.
            v = d.axis.Remaining() & 0xFFFFFF;
        }
        return v;
    }

    // recordAs < 0 starts the run without a record, as for the second feed following the first.
    void StartRun(int motor, const SimAxisRun& run, bool limitFunction, int recordAs)
    {
        CSimAxis& a = motors[motor];
        if (motor > 0) {
            SimAxisGeometry g = a.Geometry();
            // Feed travel per pulse is recomputed from feedRatio at every start.
            g.countsPerPulse = config.yCountsPerPulse * feedRatio;
            a.SetGeometry(g);
        }
        uint32_t over = 0;
        if (motor == 0) {
            // The cut remainder is reported only if no status read came between the cut and this
            // start.
            over = xCutUnseen ? xCutRemaining : 0;
            xCutUnseen = false;
        }
        if (motor == 0 && !config.xRunRatios.empty()) {
            SimAxisGeometry g = a.Geometry();
            // The run count indexes xRunRatios and is clamped to the last entry: with 3 ratios,
            // the fifth run uses the third.
            g.countsPerPulse = config.xRunRatios[std::min(carriageRuns, config.xRunRatios.size() - 1)];
            a.SetGeometry(g);
        }
        if (motor == 0) ++carriageRuns;
        if (motor > 0 && limitFunction)
            a.SetLimitStops(config.yNegativeLimit, config.yPositiveLimit);
        else
            a.SetLimitStops(-INFINITY, INFINITY);
        a.Start(run);
        if (recordAs >= 0) runs.push_back({recordAs, run, motors[1].Remaining(), over});
    }

    // Speed, divider and pulses come from three consecutive registers: 49..51 for the carriage,
    // 53..55 for the first feed, 73..75 for the second.
    SimAxisRun RunFrom(CSimBoard& board, bool direction, uint16_t speedReg, bool secondStart, bool option)
    {
        SimAxisRun run;
        run.startMs = nowMs;
        run.direction = direction;
        run.speed = board.RegisterLocked(speedReg);
        run.divider = board.RegisterLocked(uint16_t(speedReg + 1));
        run.pulses = board.RegisterLocked(uint16_t(speedReg + 2));
        run.secondStart = secondStart;
        run.option = option;
        return run;
    }

    void WriteMotion(CSimBoard& board, uint32_t value)
    {
        Update();
        const uint32_t before = reg48;
        // Status bits are not stored, so ReadMotion alone supplies them.
        reg48 = value & ~kMotionStatusBits;
        board.SetRegisterLocked(kMotion, reg48);
        if (Rising(before, reg48, 1u << 8)) ++motionEnableEdges;
        // Once either feed output bit is written set, the host's choice governs for good.
        if (reg48 & (3u << 12)) feedOutputsSet = true;
        UpdateFeedHolds();
        // Carriage (or the station axis it drives): bit 1 stops at once, clearing bit 0 stops, a rising bit 0
        // starts.
        if ((reg48 & 2) || !(reg48 & 1)) {
            // A cut is remembered only for the carriage itself, not for a station axis on the
            // generator.
            if (xRoute == 0 && motors[0].Running() && motors[0].Remaining() > 0) {
                xCutUnseen = true;
                xCutRemaining = motors[0].Remaining();
            }
            Generator().Stop();
        } else if (Rising(before, reg48, 1)) {
            // The station selection is taken from the outputs at the moment of the rising edge.
            const int k = SelectedStation(board.RegisterLocked(kOutputs));
            const SimAxisRun run = RunFrom(board, reg48 & 4, 49, reg48 & 8, reg48 & (1u << 14));
            // A station run takes the generator from whatever it drove, and is recorded as axis
            // 4+k.
            if (k > 0) {
                Generator().Stop();
                xRoute = k;
                station[k - 1].Start(run);
                runs.push_back({4 + k, run, motors[1].Remaining()});
            } else if (!EmergencyArmed()) {
                if (xRoute != 0) Generator().Stop();
                xRoute = 0;
                StartRun(0, run, false, 0);
            }
        }
        // First feed (and the second with it unless that one has its own drive).
        const bool follow = !SeparateSecondY();
        // The first feed follows the same pattern on bits 4 and 5, with its direction on bit 6.
        if ((reg48 & (1u << 5)) || !(reg48 & (1u << 4))) {
            motors[1].Stop();
            if (follow) motors[2].Stop();
        } else if (Rising(before, reg48, 1u << 4)) {
            const SimAxisRun run = RunFrom(board, reg48 & (1u << 6), 53, reg48 & (1u << 7), reg48 & (1u << 15));
            const bool limit = reg0 & (1u << 9);
            StartRun(1, run, limit, 1);
            if (follow) StartRun(2, run, limit, -1);
        }
    }

    void WriteSecondY(CSimBoard& board, uint32_t value)
    {
        Update();
        const uint32_t before = reg72;
        reg72 = value;
        board.SetRegisterLocked(kSecondY, value);
        // The register is stored, but while bit 4 is clear the second feed follows the first and
        // these bits do nothing.
        if (!SeparateSecondY()) return;
        if ((reg72 & 2) || !(reg72 & 1)) {
            motors[2].Stop();
        } else if (Rising(before, reg72, 1)) {
            StartRun(2, RunFrom(board, reg72 & 4, 73, reg72 & 8, false), reg72 & (1u << 5), 2);
        }
    }

    uint32_t ReadMotion()
    {
        Update();
        // A status read acknowledges a cut carriage run, so the next run record carries no
        // remainder.
        xCutUnseen = false;
        uint32_t v = reg48;
        if (Generator().Running()) v |= 1u << 18;
        if (motors[1].Running()) v |= 1u << 22;
        if (SeparateSecondY() && motors[2].Running()) v |= 1u << 26;
        // A sync error sets both bits 24 and 25.
        if (syncError) v |= 3u << 24;
        return v;
    }

    uint32_t ReadLogic(uint32_t stored)
    {
        Update();
        const SimMachineConfig& c = config;
        const double x = motors[0].Position(), y = motors[1].Position(), y2 = motors[2].Position();
        uint32_t bits = 0;
        // The carriage's positive limit is at low counts, while the feed's positive limit is at
        // high counts.
        if (x <= c.xPositiveLimit) bits |= 1u << 0;
        if (x >= c.xNegativeLimit) bits |= 1u << 1;
        if (y >= c.yPositiveLimit) bits |= 1u << 2;
        if (y <= c.yNegativeLimit) bits |= 1u << 3;
        if (c.xZero.Contains(x)) bits |= 1u << 4;
        if (c.yZero.Contains(y)) bits |= 1u << 5;
        if (c.yZero2.Contains(y2)) bits |= 1u << 6;
        if (crash) bits |= 1u << 7;
        const bool sensorModelled = c.mediaNear <= c.mediaFar;
        if (sensorModelled && OverMedia()) bits |= 1u << 8;
        const uint32_t model = kLogicModelBits | (sensorModelled ? 1u << 20 : 0u);
        return (stored & ~model) | (bits << 12);
    }

    // before and after come from the system hook; after is what the board actually stored.
    void WriteSystem(CSimBoard& board, uint32_t before, uint32_t after)
    {
        Update();
        reg0 = after;
        const uint32_t preset = board.RegisterLocked(kPreset);
        // Rising bits 24, 26, 25 and 27 load the preset register into the carriage, first feed,
        // second feed and print counters. The first feed uses its encoder reading, so a fault is
        // respected.
        if (Rising(before, after, 1u << 24)) counterOffset[0] = double(preset) - motors[0].Position();
        if (Rising(before, after, 1u << 26)) counterOffset[1] = double(preset) - EncoderPosition(1);
        if (Rising(before, after, 1u << 25)) counterOffset[2] = double(preset) - motors[2].Position();
        if (Rising(before, after, 1u << 27)) printOffset = double(preset) - motors[0].Position();
        // Bits 0 and 1 becoming set together zero the counter register chosen by bits 2..3.
        // Selectors 2 and 3 zero nothing.
        if ((after & 3) == 3 && (before & 3) != 3) {
            const uint32_t selector = (after >> 2) & 3;
            if (selector == 0) board.SetRegisterLocked(kCounter0, 0);
            if (selector == 1) board.SetRegisterLocked(kCounter1, 0);
        }
        if (EmergencyArmed() && motors[0].Running()) {
            motors[0].Stop();
            emergencyLatched = true;
        }
        // A change of the lamp bit switches lamps where the carriage stands.
        LampsHere();
    }

    // The control register is 32+8e; the parameters sit at base+2..base+6.
    void WriteEngineControl(CSimBoard& board, int e, uint32_t value)
    {
        Update();
        const uint32_t before = engineControl[e];
        engineControl[e] = value;
        const uint16_t base = uint16_t(32 + 8 * e);
        board.SetRegisterLocked(base, value);
        CSimPrintEngine& engine = engines[e];
        // Bit 15 pauses the engine, clearing bit 2 disarms it, and a rising bit 2 arms it.
        engine.SetPaused(value & (1u << 15));
        if (!(value & 4)) {
            engine.Disarm();
        } else if (Rising(before, value, 4)) {
            SimEngineArming a;
            a.timeMs = nowMs;
            a.engine = e;
            // The image address register counts 128-byte units.
            a.address = uint64_t(board.RegisterLocked(uint16_t(base + 2))) * 128;
            a.columns = board.RegisterLocked(uint16_t(base + 3));
            // Pass positions are encoder counts, which live near 80,000,000: read them unsigned.
            a.start = int64_t(board.RegisterLocked(uint16_t(base + 4)));
            a.direction = value & 8;
            a.rate = (value >> 8) & 0x7F;
            // The upper 16 bits give the column size in 4-byte words.
            a.columnBytes = (value >> 16) * 4;
            a.fireInterval = board.RegisterLocked(uint16_t(base + 6));
            // The engine is armed against the print encoder where the carriage stands now.
            engine.Arm(a, PrintEncoderAt(motors[0].Position()));
            ++armingSerial[e];
            armings.push_back(a);
        }
        // A flash change is recorded whenever bits 4..5 go from all clear to any set or back.
        const bool flashBefore = (before & 0x30) != 0, flashNow = (value & 0x30) != 0;
        if (flashBefore != flashNow) flashes.push_back({nowMs, e, flashNow, PrintEncoderAt(motors[0].Position())});
    }
};

// Installs every hook. From here on, the board's register traffic drives the machine.
CSimMachine::CSimMachine(std::shared_ptr<CSimBoard> simBoard, const SimMachineConfig& config)
    : m_board(std::move(simBoard)), m_state(std::make_shared<State>(config))
{
    std::shared_ptr<State> s = m_state;
    CSimBoard& b = *m_board;
    // Starts from the board's current registers, under both locks in the required order.
    b.WithLock([&](CSimBoard& board) {
        std::lock_guard lock(s->mutex);
        s->reg0 = board.RegisterLocked(kSystem);
        s->reg18 = board.RegisterLocked(kLogic);
        s->reg48 = board.RegisterLocked(kMotion) & ~kMotionStatusBits;
        s->reg72 = board.RegisterLocked(kSecondY);
        s->previousSystemHook = board.GetWriteHook(kSystem);
        s->engineControl[0] = board.RegisterLocked(32);
        s->engineControl[1] = board.RegisterLocked(40);
        for (uint16_t w = 0; w < 4; ++w)
            s->lampWindow[w] = board.RegisterLocked(uint16_t(kLampWindows + w));
    });

    // The previous hook, or the default, decides what the register holds. The machine then reacts
    // to that stored value and to the value before the write.
    b.SetWriteHook(kSystem, [s](CSimBoard& board, uint16_t reg, uint32_t value) {
        const uint32_t before = board.RegisterLocked(reg);
        if (s->previousSystemHook)
            s->previousSystemHook(board, reg, value);
        else
            board.DefaultWriteLocked(reg, value);
        // Taken after the board write, and still under the board's lock, keeping the
        // board-then-state lock order.
        std::lock_guard lock(s->mutex);
        s->WriteSystem(board, before, board.RegisterLocked(reg));
    });

    auto counter = [s](int motor) {
        return [s, motor](CSimBoard&, uint16_t) {
            std::lock_guard lock(s->mutex);
            s->Update();
            return uint32_t(s->CounterValue(motor));
        };
    };
    b.SetReadHook(kEncoderX, counter(0));
    b.SetReadHook(kEncoderY1, counter(1));
    b.SetReadHook(kEncoderY2, counter(2));
    b.SetReadHook(kEncoderPrint, [s](CSimBoard&, uint16_t) {
        std::lock_guard lock(s->mutex);
        s->Update();
        return uint32_t(s->PrintEncoderAt(s->motors[0].Position()));
    });

    b.SetReadHook(kLogic, [s](CSimBoard& board, uint16_t reg) {
        std::lock_guard lock(s->mutex);
        return s->ReadLogic(board.RegisterLocked(reg));
    });
    b.SetWriteHook(kLogic, [s](CSimBoard& board, uint16_t reg, uint32_t value) {
        // Bits 0 to 11 are the host's; the rest are the machine's inputs.
        const uint32_t v = (board.RegisterLocked(reg) & ~0xFFFu) | (value & 0xFFFu);
        board.SetRegisterLocked(reg, v);
        std::lock_guard lock(s->mutex);
        s->Update();
        // reg18 holds the merged value, so the zero-reset bits follow the host's low 12 bits.
        s->reg18 = v;
    });

    b.SetWriteHook(kOutputs, [s](CSimBoard& board, uint16_t reg, uint32_t value) {
        const uint32_t before = board.RegisterLocked(reg);
        board.SetRegisterLocked(reg, value);
        std::lock_guard lock(s->mutex);
        // The first write is always recorded, and after that only changes.
        if (value != before || s->outputs.empty()) s->outputs.push_back({GetClock().NowMs(), value});
    });

    b.SetWriteHook(kMotion, [s](CSimBoard& board, uint16_t, uint32_t value) {
        std::lock_guard lock(s->mutex);
        s->WriteMotion(board, value);
    });
    b.SetReadHook(kMotion, [s](CSimBoard&, uint16_t) {
        std::lock_guard lock(s->mutex);
        return s->ReadMotion();
    });
    b.SetWriteHook(kSecondY, [s](CSimBoard& board, uint16_t, uint32_t value) {
        std::lock_guard lock(s->mutex);
        s->WriteSecondY(board, value);
    });
    auto remaining = [s](int motor) {
        return [s, motor](CSimBoard&, uint16_t) {
            std::lock_guard lock(s->mutex);
            s->Update();
            // Motor 0 reads the generator, so a station run reports its own remainder.
            return motor == 0 ? s->Generator().Remaining() : s->motors[motor].Remaining();
        };
    };
    b.SetReadHook(kRemainX, remaining(0));
    b.SetReadHook(kRemainY1, remaining(1));
    b.SetReadHook(kRemainY2, remaining(2));
    // The synchronisation offset of the two feed motors: how far the first is ahead of the second, plus what is
    // stored in the register (a test's injected offset).
    b.SetReadHook(kSyncOffset, [s](CSimBoard& board, uint16_t reg) {
        std::lock_guard lock(s->mutex);
        s->Update();
        const int64_t apart = Round(s->motors[1].Position() - s->motors[2].Position());
        // The stored value is read as signed 32-bit: stored 0xFFFFFFFE (-2) with the motors 5
        // apart reads 3.
        return uint32_t(int64_t(int32_t(board.RegisterLocked(reg))) + apart);
    });

    for (int e = 0; e < 2; ++e) {
        // Engine e's control register is 32+8e and its state register 33+8e.
        b.SetWriteHook(uint16_t(32 + 8 * e), [s, e](CSimBoard& board, uint16_t, uint32_t value) {
            std::lock_guard lock(s->mutex);
            s->WriteEngineControl(board, e, value);
        });
        b.SetReadHook(uint16_t(33 + 8 * e), [s, e](CSimBoard&, uint16_t) {
            std::lock_guard lock(s->mutex);
            s->Update();
            return s->engines[e].StateWord();
        });
        // The state register is the board's: host writes leave it.
        b.SetWriteHook(uint16_t(33 + 8 * e), [](CSimBoard&, uint16_t, uint32_t) {});
    }

    b.SetReadHook(kSerialCtl, [s](CSimBoard& board, uint16_t reg) {
        std::lock_guard lock(s->mutex);
        return s->serial.ReadControl(board.RegisterLocked(reg), GetClock().NowMs());
    });
    b.SetWriteHook(kSerialCtl, [s](CSimBoard& board, uint16_t reg, uint32_t value) {
        std::lock_guard lock(s->mutex);
        // The serial port decides what the control register holds after the write.
        board.SetRegisterLocked(reg, s->serial.WriteControl(board.RegisterLocked(reg), value));
    });
    b.SetWriteHook(kSerialTx, [s](CSimBoard& board, uint16_t reg, uint32_t value) {
        board.SetRegisterLocked(reg, value);
        std::lock_guard lock(s->mutex);
        s->serial.WriteTx(value, GetClock().NowMs());
    });
    b.SetWriteHook(kSerialRx, [s](CSimBoard& board, uint16_t reg, uint32_t value) {
        std::lock_guard lock(s->mutex);
        board.SetRegisterLocked(reg, s->serial.WriteRxRequest(value, GetClock().NowMs()));
    });

    b.SetReadHook(kDetect, [s](CSimBoard& board, uint16_t reg) {
        std::lock_guard lock(s->mutex);
        s->Update();
        // Until a crossing is latched, the register's stored value is returned.
        return s->hasDetected ? s->detected : board.RegisterLocked(reg);
    });

    for (uint16_t w = 0; w < 4; ++w) {
        // A new window switches the lamps where the carriage stands, not along a path.
        b.SetWriteHook(uint16_t(kLampWindows + w), [s, w](CSimBoard& board, uint16_t reg, uint32_t value) {
            board.SetRegisterLocked(reg, value);
            std::lock_guard lock(s->mutex);
            s->Update();
            s->lampWindow[w] = value;
            s->LampsHere();
        });
    }

    b.SetWriteHook(kTrigger, [](CSimBoard& board, uint16_t reg, uint32_t value) {
        // Bits 8..15 cannot be written by the host; SetTriggerCount alone sets them.
        board.SetRegisterLocked(reg, (value & ~0xFF00u) | (board.RegisterLocked(reg) & 0xFF00u));
    });

    // The carriage-height drives listen on the mailbox windows; the sub-boards answer first.
    for (int sb = 0; sb < 2; ++sb) {
        // Every hooked read, including offsets 0 and 1, advances the machine and applies the
        // sub-board's new commands.
        for (int offset : {0, 1, 2, 4, 5}) {
            b.SetReadHook(uint16_t(96 + 16 * sb + offset), [s, sb, offset](CSimBoard& board, uint16_t reg) {
                const uint32_t v = board.DefaultReadLocked(reg);
                // Register 1 bit sb says whether a sub-board is present; without one, the default
                // answer stands.
                if (!(board.RegisterLocked(1) >> sb & 1)) return v; // no sub-board behind the window
                // Board lock, then sub-board, then state mutex, which is the same order on every
                // read.
                return board.WithSubBoard(sb, [&](CSimSubBoard& sub) {
                    std::lock_guard lock(s->mutex);
                    return s->HeightRead(sb, sub, offset, v);
                });
            });
        }
    }

    // The station axes' home sensors on the inputs.
    if (s->config.stationAxes) {
        // Chains the previous inputs hook, whose answer is the base for the home bits.
        CSimBoard::ReadHook previous = b.GetReadHook(kInputs);
        b.SetReadHook(kInputs, [s, previous](CSimBoard& board, uint16_t reg) {
            const uint32_t v = previous ? previous(board, reg) : board.DefaultReadLocked(reg);
            std::lock_guard lock(s->mutex);
            s->Update();
            return s->StationInputs(v);
        });
    }

    // Columns read the board's image memory as it is when they fire. The board calls the hooks, so it is alive.
    CSimBoard* raw = m_board.get();
    s->reader = [raw](uint64_t address, uint32_t length) { return raw->ImageMemory(uint32_t(address), length); };

    // Engines stand idle until armed.
    b.SetRegister(33, 0x80000000u);
    b.SetRegister(41, 0x80000000u);
}

// Calls from tests take the board's lock first, as the hooks do, so the two locks are always taken in one order.
template <typename F> auto CSimMachine::Locked(F&& f)
{
    return m_board->WithLock([&](CSimBoard&) {
        std::lock_guard lock(m_state->mutex);
        m_state->Update();
        return f(*m_state);
    });
}

CSimMachine::~CSimMachine() = default;

void CSimMachine::SetImageReader(SimImageReader reader)
{
    Locked([&](State& s) { s.reader = std::move(reader); });
}

double CSimMachine::Position(int motor)
{
    // The motor number is taken modulo 3, so 3 reads motor 0.
    return Locked([&](State& s) { return s.motors[motor % 3].Position(); });
}

int64_t CSimMachine::Counter(int motor)
{
    return Locked([&](State& s) { return s.CounterValue(motor % 3); });
}

int64_t CSimMachine::PrintEncoder()
{
    return Locked([&](State& s) { return s.PrintEncoderAt(s.motors[0].Position()); });
}

double CSimMachine::HeightPosition(int board)
{
    // Only the low bit picks the drive, so board 2 reads drive 0.
    return Locked([&](State& s) { return s.heights[board & 1].axis.Position(); });
}

int64_t CSimMachine::HeightCounter(int board)
{
    return Locked([&](State& s) { return int64_t(s.HeightCounter(board & 1)); });
}

bool CSimMachine::Running(int motor)
{
    return Locked([&](State& s) { return s.motors[motor % 3].Running(); });
}

std::vector<SimFiredColumn> CSimMachine::FiredColumns(int engine, size_t first)
{
    return Locked([&](State& s) {
        std::vector<SimFiredColumn> out;
        // first is clamped to the number of kept columns, so a start past the end gives an empty
        // list. A negative engine returns every engine's columns.
        const auto from = s.fired.begin() + std::ptrdiff_t(std::min(first, s.fired.size()));
        if (engine < 0) return std::vector<SimFiredColumn>(from, s.fired.end());
        for (auto c = from; c != s.fired.end(); ++c)
            if (c->engine == engine) out.push_back(*c);
        return out;
    });
}

size_t CSimMachine::FiredColumnCount()
{
    return Locked([](State& s) { return s.fired.size(); });
}

std::vector<SimEngineArming> CSimMachine::Armings()
{
    return Locked([](State& s) { return s.armings; });
}

std::vector<SimFlashChange> CSimMachine::FlashChanges()
{
    return Locked([](State& s) { return s.flashes; });
}

std::vector<SimAxisRunRecord> CSimMachine::Runs()
{
    return Locked([](State& s) { return s.runs; });
}

std::vector<SimOutputChange> CSimMachine::Outputs()
{
    return Locked([](State& s) { return s.outputs; });
}

int CSimMachine::MotionEnableEdges()
{
    return Locked([](State& s) { return s.motionEnableEdges; });
}

std::vector<uint8_t> CSimMachine::SerialTransmitted()
{
    return Locked([](State& s) { return s.serial.Transmitted(); });
}

void CSimMachine::SetPosition(int motor, double position)
{
    Locked([&](State& s) { s.motors[motor % 3].SetPosition(position); });
}

// Setting the crash flag stops a running carriage at once when system bit 7 arms the stop.
void CSimMachine::SetCrash(bool on)
{
    Locked([&](State& s) {
        s.crash = on;
        if (s.EmergencyArmed() && s.motors[0].Running()) {
            s.motors[0].Stop();
            s.emergencyLatched = true;
        }
    });
}

void CSimMachine::SetSyncError(bool on)
{
    Locked([&](State& s) { s.syncError = on; });
}

void CSimMachine::SetStalled(int motor, bool on)
{
    Locked([&](State& s) {
        // 0..2 are the motors and 3..4 the height drives; any other number is ignored.
        if (motor < 0 || motor > 4) return;
        s.stalled[motor] = on;
        s.UpdateFeedHolds();
    });
}

std::vector<SimCrash> CSimMachine::Crashes()
{
    return Locked([](State& s) { return s.crashes; });
}

void CSimMachine::ClearCrashes()
{
    Locked([](State& s) { s.crashes.clear(); });
}

bool CSimMachine::Capped()
{
    return Locked([](State& s) { return s.CappedAt(s.motors[0].Position(), s.heights[0].axis.Position()); });
}

bool CSimMachine::DetectorOut()
{
    return Locked([](State& s) { return s.heights[0].detectorOut; });
}

double CSimMachine::StationPosition(int axis)
{
    // Axes outside 1..4 read 0.
    return Locked([&](State& s) { return axis >= 1 && axis <= 4 ? s.station[axis - 1].Position() : 0.0; });
}

bool CSimMachine::StationHome(int axis)
{
    return Locked([&](State& s) { return axis >= 1 && axis <= 4 && s.StationHome(axis); });
}

void CSimMachine::SetStationPosition(int axis, double position)
{
    Locked([&](State& s) {
        if (axis >= 1 && axis <= 4) s.station[axis - 1].SetPosition(position);
    });
}

void CSimMachine::SetStationStalled(int axis, bool on)
{
    Locked([&](State& s) {
        if (axis >= 1 && axis <= 4) s.station[axis - 1].SetHeld(on);
    });
}

void CSimMachine::AddSerialRule(const SimSerialRule& rule)
{
    Locked([&](State& s) { s.serial.AddRule(rule); });
}

void CSimMachine::SerialSend(const std::vector<uint8_t>& bytes, uint32_t delayMs)
{
    Locked([&](State& s) { s.serial.Send(bytes, GetClock().NowMs(), delayMs); });
}

void CSimMachine::HoldSerialTxFull(uint32_t reads)
{
    Locked([&](State& s) { s.serial.HoldTxFull(reads); });
}

// Takes only the board's lock, since State is not touched. It writes the bits the trigger hook
// keeps from the host.
void CSimMachine::SetTriggerCount(uint8_t count)
{
    m_board->WithLock([&](CSimBoard& board) {
        const uint32_t v = board.RegisterLocked(kTrigger);
        board.SetRegisterLocked(kTrigger, (v & ~0xFF00u) | uint32_t(count) << 8);
    });
}

void CSimMachine::Update()
{
    // Advances the machine to the clock and does nothing else.
    Locked([](State&) {});
}

std::vector<SimOverspeed> CSimMachine::Overspeeds()
{
    return Locked([](State& s) { return s.overspeeds; });
}

std::vector<SimLampChange> CSimMachine::LampChanges()
{
    return Locked([](State& s) { return s.lamps; });
}

bool CSimMachine::LampOn(int lamp)
{
    return Locked([&](State& s) { return lamp >= 1 && lamp <= 2 && s.lampOn[lamp - 1]; });
}

void CSimMachine::AttachSheet(std::shared_ptr<CSimSheet> sheet)
{
    Locked([&](State& s) { s.sheet = std::move(sheet); });
}

void CSimMachine::KeepFiredColumns(bool keep)
{
    Locked([&](State& s) { s.keepFired = keep; });
}

void CSimMachine::RefusePrintState(int engine, int attempts)
{
    // Injects the fault into engine e's control register, 32+8e.
    m_board->InjectRegisterFault(uint16_t(32 + 8 * (engine & 1)), true, attempts, 4, 4);
}

void CSimMachine::RefuseEngineParameters(int engine, int attempts)
{
    // Targets register 34+8e, the engine's image address register.
    m_board->InjectRegisterFault(uint16_t(34 + 8 * (engine & 1)), true, attempts);
}

void CSimMachine::SetFeedTravelRatio(double ratio)
{
    Locked([&](State& s) { s.feedRatio = ratio; });
}

void CSimMachine::SetFeedEncoderFault(SimEncoderFault fault, uint32_t value)
{
    Locked([&](State& s) {
        // The counter keeps reading what it read when the fault began.
        const double reading = s.EncoderPosition(1);
        s.feedFault = fault;
        s.feedFaultValue = value;
        s.feedFaultBase = s.motors[1].Position();
        s.counterOffset[1] += reading - s.EncoderPosition(1);
    });
}
