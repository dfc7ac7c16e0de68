#pragma once
// The machine around the simulated board: the carriage (X) and the two media-feed (Y) motors moved by the
// board's pulse generators, their limit switches, zero signals and end stops, the two print engines firing as
// the carriage passes, the outputs with their history and the serial port's peer. It hangs off the board's
// register hooks (chaining any hook already in place on a register it shares) and runs on the kernel clock,
// evaluated lazily at every register access, so a virtual clock drives it.
//
// Board and machine behaviours chosen here (see also sim/axes.h, sim/engines.h, sim/io.h):
// - Direction: a direction bit of 1 moves an axis towards increasing counts. On the carriage that is towards
//   home (80,000,000) and is the forward print direction; the carriage's negative limit is on the home side,
//   its positive limit at the far end. On the feed the positive limit is at the high-count end.
// - Carriage limit switches are inputs only: nothing stops the carriage at them. Mechanical end stops a little
//   beyond each switch hold the carriage while its generator keeps counting down.
// - The feed's limit function (register 0 bit 9 for axis 1, register 72 bit 5 for a separate second Y) ends a
//   run at the switch in its direction.
// - Counters: register 22 (carriage), 23 and 24 (the two feed motors) are each motor's position plus an offset.
//   The print encoder (register 6) follows the carriage's position with an offset of its own. The preset strobes
//   of register 0 (bit 24 carriage, 26 first feed, 25 second feed, 27 print encoder) load register 25 into the
//   counter named.
// - Zero reset: with the carriage's zero reset on (register 0 bit 5 or register 18 bit 8), the carriage entering
//   its zero window loads the board constant 0x10000 into both the carriage counter and the print encoder, at
//   the window edge it entered by. The feed's zero reset (register 18 bit 9) does the same for each feed motor
//   at its own zero window (the first at the Y zero signal, the second at the third zero input). The constant is
//   the board's own, not register 25.
// - Without the separate second-Y mode (register 72 bit 4) the second feed motor runs every run of axis 1.
// - Carriage emergency stop: with register 0 bit 7 set, the crash input (register 18 bit 19) stops the
//   carriage and refuses carriage runs until a sub-board takes the emergency reset (opcode 0x0C). The second
//   crash input (bit 21) is left to tests to set; it stops nothing.
// - Signal counters: register 0 bits 0 and 1 set together clear register 7 (selector bits 2 and 3 = 0) or 8
//   (selector 1).
// - Register 70: bits 8 to 15 are the board's trigger count; writes keep them.
// - Media sensor (when the scenario places media): register 18 bit 20 reads 1 while the sensor is over the
//   media (both edges included); register 30 latches the print encoder's value at the exact position of the last
//   edge the sensor crossed (where its reading changed), and holds it until the next crossing (before any
//   crossing it reads as stored). With hysteresis h
//   the sensor reads the media as it lies h counts behind it in the direction of the carriage's last run, so
//   each edge is seen and latched h counts late whichever way the carriage crosses it; a carriage that turns
//   round within h of an edge sees the edge's state change when it starts back.
// - Feed encoder faults (SetFeedEncoderFault) act on register 23 alone: a counter standing still keeps its count
//   (a preset still loads it), one counting backwards mirrors the feed's travel from where the fault began, one
//   reading a value reads it whatever is loaded. The feed's travel ratio applies to runs started after it is set.
// - Carriage-height drive (each present sub-board has one, run by its mailbox commands): opcode 0x08 divider,
//   0x09 speed word (pulses a second on newer sub-boards, else 15,000,000 / word), 0x0A pulse count, 0x0B
//   control (bit 2 starts a run in the direction of bit 0, bit 0 set = up = counts falling, bit 3 turns it
//   round; a control word without bit 2 stops the drive; bit 4 the limit function, which ends an upward run at
//   the top sensor), 0x0D preset of the counter (bits 0 to 22). Zero reset (option bit 1 on kinds 6 and 12,
//   bit 3 on kinds 13 and 14; kind 8: bit 3 clear) loads 0x8000 at the top sensor. Status word 1 bits 10 and 11
//   read 1 while it runs, bits 5 and 7 at the top sensor; status word 4 holds the remaining pulses. The counter
//   is the encoder information item of the kind (12 on kinds 6 and 12, 13 on 7 and 14, 0x12 on 8), or status
//   word 1 bits 16 to 31 on kinds 1, 3 and 5. Mechanical stops hold it at the top and bottom.
// - Station axes (a machine with stationAxes set): outputs 13 to 16 select station axes 1 to 4 (wiper, cap, UV
//   shade, scraper lifter). A run the carriage's pulse generator starts while one of them is set drives that axis
//   instead of the carriage (the lowest selected when several are), and the carriage stands; the generator's
//   status, remaining count and stops are that run's until it ends. A run keeps the axis it started on whatever
//   the outputs do meanwhile. Output 12 selects no station axis (it is the alarm output). Each axis counts pulses
//   (direction bit 1 towards higher counts) between mechanical stops, and its home sensor reads on a bit of
//   register 1 while the axis lies in its home window; a stalled axis stands while its runs count out.
//   Without stationAxes the outputs select nothing and the carriage takes every run. With them, the outputs' other
//   uses select an axis as well: the run-out flag (output 13, set at the end of homing) and roll work mode off
//   (output 14, set at initialisation) leave the wiper or the cap selected, and the carriage stands until the
//   selection is cleared. The cap's home input (bit 12) lies among the device layer's cap state bits 9 to 12, clear
//   of its scraper state's 10 and 11; the UV shade and the scraper lifter have no home input: the device layer's
//   states of them are stubs that read 1.
// - Height detector (sub-board 0's carriage-height drive): it is out while the sub-board's reverse output has bit
//   0 or bit 8 set (command 0x07). Status word 1 bit 0x40 reads 1 while the detector is out and its tip is on or
//   below the surface under the carriage (the media's where the carriage is over them, else the table's), and
//   while the heads are over the cleaning station at or below its sensor's height.
// - Dual feed: the synchronisation offset (register 59) reads how far the first feed motor is ahead of the second,
//   in counts, plus whatever is stored in the register. Register 48 bits 12 and 13 are the two feed motors' output
//   enables: until the host sets either, both drive (the power-on state); after that a motor whose bit is clear
//   stands while its pulses go by. SetSyncError sets the synchronisation error bits (register 48 bits 24 and 25).
// - Safety monitor: at every step of the clock the machine checks the carriage moving while the heads are capped
//   or while the head bottom (the lower of its places before and after the step) is below the highest surface
//   anywhere along the carriage's path, and an engine firing while capped. A crash sets the crash input (register
//   18 bit 19), stops every motor and both carriage-height drives and is recorded (Crashes). The idle flash while
//   capped is no crash: it spits into the cap, which is what it is for.
#include "sim/axes.h"
#include "sim/board.h"
#include "sim/engines.h"
#include "sim/io.h"
#include "sim/sheet.h"

#include "sim/velkor_sim_export.h"
#include <memory>
#include <string>
#include <vector>

VELKOR_SIM_INTERFACE_BEGIN

struct SimZeroWindow
{
    double lo = 1;
    double hi = 0; // empty when hi < lo
    bool Contains(double p) const { return p >= lo && p <= hi; }
};

// A station axis of the cleaning station, in pulses (direction bit 1 towards higher counts).
struct SimStationAxisConfig
{
    double start = 0;
    SimZeroWindow home;                     // its home sensor reads while the axis lies here
    double minStop = -1e12, maxStop = 1e12; // mechanical stops
    int inputBit = -1;                      // register 1 bit of its home sensor; -1: on no input
    bool stalled = false;                   // its motor stalls: every run counts out while the axis stands
};

struct SimMachineConfig
{
    // Carriage, in counts (one count a pulse unless the geometry says otherwise).
    double xStart = 79500000;
    double xNegativeLimit = 80000000; // switch active at and above (home side)
    double xPositiveLimit = 79000000; // switch active at and below (far end)
    double xOvertravel = 2000;        // end stops this far beyond each switch
    SimZeroWindow xZero{79999000, 79999100};
    double xCountsPerPulse = 1.0; // the travel ratio: the machine's counts per commanded count
    bool xReversed = false;
    double xStopShort = 0; // every carriage run ends this many counts short
    // The travel ratio of each carriage run in turn, the last for every run after (empty: xCountsPerPulse).
    std::vector<double> xRunRatios;
    // Feed.
    double yStart = 0;
    double yPositiveLimit = 1e12; // far away unless a test places them
    double yNegativeLimit = -1e12;
    SimZeroWindow yZero;  // first feed motor, Y zero signal
    SimZeroWindow yZero2; // second feed motor, the third zero input
    double yCountsPerPulse = 1.0;
    uint32_t zeroResetValue = 0x10000;
    // Carriage-height drive of each sub-board, in physical counts growing downwards.
    double heightStart = 20000;
    double heightTopStop = 0;     // mechanical stop at the top
    double heightTopSensor = 200; // top sensor active at and above (counts at and below)
    double heightBottomStop = 60000;
    uint32_t heightZero = 0x8000; // counter value the zero reset loads at the top sensor
    // Media under the carriage's sensor, in carriage counts as the sensor sees them (empty when far < near).
    double mediaNear = 1;
    double mediaFar = 0;
    double sensorOffset = 0; // the sensor sees the carriage position plus this
    // The sensor's hysteresis: each edge is seen (and latched) this many counts late in the direction of travel.
    double sensorHysteresis = 0;
    // The world under the carriage-height drive of sub-board 0 (the motion sub-board), in the drive's physical
    // counts growing downwards (the height detector and the safety monitor at the top of this file read it).
    double heightTable = 1e12;   // the head bottom meets the table here (far below: no table)
    double mediaThickness = 0;   // media on the table between the media edges (as the sensor sees them)
    double detectorReach = 0;    // how far the detector's tip, when out, reaches below the head bottom
    SimZeroWindow capWindow;     // carriage positions over the capping station (empty: none)
    double capHeight = 1e12;     // heads at or below this over the station are capped
    SimZeroWindow stationWindow; // carriage positions over the cleaning station's sensor (empty: none)
    double stationHeight = 1e12; // the station sensor reads at or below this
    // Station axes 1 to 4 on the carriage's pulse generator (see the top of this file); off: no station axes.
    bool stationAxes = false;
    SimStationAxisConfig station[4] = {
        {0, {-100, 0}, -100, 1e12, 9, false},  // wiper: home at its low end (where homing runs it), input bit 9
        {0, {0, 100}, -1e12, 100, 12, false},  // cap: home at its high end, input bit 12
        {0, {0, 100}, -1e12, 100, -1, false},  // UV shade: home at its high end, no input the host reads
        {0, {-100, 0}, -100, 1e12, -1, false}, // scraper lifter: home at its low end, no input the host reads
    };
};

// A head crash the safety monitor saw: the carriage moving while the head bottom was below the surface under it
// or the heads were capped, or an engine firing while capped. It set the crash input and stopped every axis.
struct SimCrash
{
    uint64_t timeMs = 0;
    std::string what;
    double carriage = 0; // physical positions when it was seen
    double height = 0;
    double surface = 0;
};

// Faults of the first feed motor's encoder (register 23): a counter that stands still, one that counts the feed
// backwards, or one that reads a fixed value (0, or a value that is negative as a signed count).
enum class SimEncoderFault { None, StandsStill, CountsBackwards, ReadsValue };

struct SimOutputChange
{
    uint64_t timeMs = 0;
    uint32_t value = 0;
};

struct SimAxisRunRecord
{
    // 0 carriage, 1 first feed, 2 second feed (separate drive), 3 + b the carriage-height drive of sub-board b,
    // 4 + k station axis k (1 to 4)
    int axis = 0;
    SimAxisRun run;
    uint32_t feedRemaining = 0; // pulses the first feed motor still had to go when this run started
    // Carriage: pulses the carriage's previous run still had to go when it was cut by this run's own set-up,
    // without the host reading the motion status in between (a run started over a running one); 0 when the
    // carriage was seen standing first or its run had ended.
    uint32_t startedOver = 0;
};

struct SimFlashChange
{
    uint64_t timeMs = 0;
    int engine = 0;
    bool on = false;
    int64_t printEncoder = 0;
};

// Columns of one arming that came faster than the fire interval latched with it (register 38 + 8e, in 10 ns)
// allows: the carriage's speed over the engine's rate gives the time from one column to the next.
struct SimOverspeed
{
    uint64_t timeMs = 0; // the first of them
    int engine = 0;
    uint32_t firstColumn = 0;
    uint32_t columns = 0;
    uint64_t intervalNs = 0; // from one column to the next at the carriage's speed
    uint64_t allowedNs = 0;  // the shortest the fire interval allows
};

// A UV lamp going on or off. Lamp k (1 or 2) is lit while the lamp door (register 0 bit 6) is on and the print
// encoder lies in its window (registers 26, 27 for lamp 1, 28, 29 for lamp 2; either order; a window whose two
// ends are equal is empty). A change along the carriage's path is recorded at the first position in or out.
struct SimLampChange
{
    uint64_t timeMs = 0;
    int lamp = 1;
    bool on = false;
    int64_t printEncoder = 0;
};

class CSimMachine
{
  public:
    // Attaches to board; the machine's hooks stay with the board and keep the machine's state alive.
    explicit CSimMachine(std::shared_ptr<CSimBoard> board, const SimMachineConfig& config = {});
    ~CSimMachine();
    CSimMachine(const CSimMachine&) = delete;
    CSimMachine& operator=(const CSimMachine&) = delete;

    // Where fired columns read image memory (no reader: columns are recorded without data).
    void SetImageReader(SimImageReader reader);

    // ---- Observation (each call first brings the machine up to the clock).
    // Brings the machine up to the clock, as any register access does: an attached sheet then holds every column
    // fired until now.
    void Update();
    double Position(int motor);       // physical position of motor 0 (carriage), 1 or 2 (feed)
    double HeightPosition(int board); // physical position of a sub-board's carriage-height drive
    int64_t HeightCounter(int board);
    int64_t Counter(int motor); // registers 22, 23, 24
    int64_t PrintEncoder();     // register 6
    bool Running(int motor);
    // The kept fired columns from the first-th on (of one engine, or of all): with first taken from
    // FiredColumnCount() before a print, that print's columns alone, without copying those before them.
    std::vector<SimFiredColumn> FiredColumns(int engine = -1, size_t first = 0);
    size_t FiredColumnCount();
    std::vector<SimEngineArming> Armings();
    std::vector<SimFlashChange> FlashChanges();
    std::vector<SimAxisRunRecord> Runs();
    std::vector<SimOutputChange> Outputs();
    std::vector<SimOverspeed> Overspeeds();
    std::vector<SimLampChange> LampChanges();
    bool LampOn(int lamp); // 1 or 2
    int MotionEnableEdges();
    std::vector<uint8_t> SerialTransmitted();
    // The head crashes the safety monitor recorded; every sim-backed test expects none unless it provokes one.
    std::vector<SimCrash> Crashes();
    void ClearCrashes();
    // The heads stand capped: the carriage over the capping station and the head bottom at its height.
    bool Capped();
    // The height-detector output the device layer drives through the motion sub-board.
    bool DetectorOut();
    // Station axis k (1 to 4): its position (pulses), whether its home sensor reads, whether a run drives it.
    double StationPosition(int axis);
    bool StationHome(int axis);

    // Every column fired from now on is also decoded on sheet (null: none); the sheet decodes as the columns
    // fire, so it holds the image memory as each column read it.
    void AttachSheet(std::shared_ptr<CSimSheet> sheet);
    // Off: fired columns are no longer kept for FiredColumns (long runs); an attached sheet still gets them.
    void KeepFiredColumns(bool keep);

    // ---- Set-up and fault injection.
    void SetPosition(int motor, double position);
    void SetCrash(bool on); // register 18 bit 19
    void SetSyncError(bool on);
    // A stalled motor (0 carriage, 1 and 2 the feed motors, 3 + b the carriage-height drive of sub-board b)
    // stands while its pulses go by.
    void SetStalled(int motor, bool on);
    // Station axis k (1 to 4): placed at position (pulses); stalled: it stands while its runs count out, so a run
    // ends short of where it was sent.
    void SetStationPosition(int axis, double position);
    void SetStationStalled(int axis, bool on);
    void AddSerialRule(const SimSerialRule& rule);
    void SerialSend(const std::vector<uint8_t>& bytes, uint32_t delayMs = 0);
    void HoldSerialTxFull(uint32_t reads);
    void SetTriggerCount(uint8_t count);
    // The engine refuses the next attempts writes that start it (control register writes with the run bit set):
    // the transfers fail and the engine stays as it was. The board library tries a register write five times.
    void RefusePrintState(int engine, int attempts);
    // The engine refuses the next attempts writes of its pass parameters (its address register, the first the
    // board library writes).
    void RefuseEngineParameters(int engine, int attempts);
    // Feed runs started from now on move ratio times what their pulses are worth (slip, or a feed that runs long);
    // the encoder follows the media.
    void SetFeedTravelRatio(double ratio);
    // The first feed motor's encoder from now on (value: what ReadsValue reads).
    void SetFeedEncoderFault(SimEncoderFault fault, uint32_t value = 0);

    struct State;

  private:
    template <typename F> auto Locked(F&& f);

    std::shared_ptr<CSimBoard> m_board;
    std::shared_ptr<State> m_state;
};

VELKOR_SIM_INTERFACE_END
