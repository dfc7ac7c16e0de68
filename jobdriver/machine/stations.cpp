// Stations: cleanings at stations with motors of their own. The station axes (wiper, cap, UV shade, scraper lifter)
// run on the carriage's pulse generator while the outputs select them, so their motion is read and stopped as the
// carriage's; before the carriage itself moves again the selection is cleared and the carriage's own motion set-up
// is put back. The roll-clip wiper of the other station is driven through the device layer's roll-clip calls.
#include "jobdriver/machine/internal/stations.h"
#include "common/channel_map.h"
#include "common/record_flags.h"
#include "jobdriver/adjust/adj_pattern_gen.h"
#include "jobdriver/internal/axis_wait.h"
#include "jobdriver/internal/boardpattern.h"
#include "jobdriver/internal/device.h"
#include "jobdriver/internal/machine_words.h"
#include "jobdriver/internal/module_state.h"
#include "jobdriver/internal/writedata.h"
#include "jobdriver/machine/internal/capping.h"
#include "jobdriver/machine/internal/cleaning.h"
#include "jobdriver/machine/internal/ink.h"
#include "jobdriver/machine/internal/motion.h"
#include "jobdriver/results.h"
#include "platform/kernel/clock.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

constexpr int kReissues = 3;            // re-issues of a station move that stopped short, per homing step
constexpr uint64_t kRollRunMs = 100000; // longest roll-clip wipe run
constexpr uint64_t kRollHomeMs = 60000; // longest roll-clip homing
constexpr int kXNear = 100;             // counts: a carriage this close to its next head is not moved
constexpr int kStationAxisWiper = 1, kStationAxisCap = 2, kStationAxisShade = 3, kStationAxisLifter = 4;

// Waits ms in steps of step ms, the time read again at each step; false when the abort flag ended it.
template <typename Ms> bool WaitReRead(int* abort, Ms ms, uint32_t step)
{
    return KePauseOrAbort(abort, ms, step);
}

// Two reads in a row that agree on non-zero.
template <typename Read> bool Twice(Read read)
{
    // The second read is taken only when the first is non-zero.
    return read() != 0 && read() != 0;
}

// Holds the device and the move parameters of one station axis, so that Move and Pulses need
// nothing else. dev points at the device passed to AxisOf.
struct StationAxis
{
    const BrindleApi* dev;
    int axis;
    int speed; // pulses a second
    float pulsesPerMm;
    int divider;
};

// Speed is a rate in millimetres times pulses per millimetre, for example 20 * 50 = 1000 pulses a
// second. The shade takes its speed as given and one pulse per unit. Any axis number other than
// 1-3 gets the scraper lifter's parameters.
StationAxis AxisOf(const BrindleApi& dev, const tag_PRINT_PARAM& p, int axis)
{
    switch (axis) {
    case kStationAxisWiper:
        return {&dev, axis, int(p.fWiperSpeed * p.fWiperPulsesPerMm), p.fWiperPulsesPerMm, p.nStationDivider[0]};
    case kStationAxisCap:
        return {&dev, axis, int(p.fCapSpeed * p.fCapPulsesPerMm), p.fCapPulsesPerMm, p.nStationDivider[1]};
    case kStationAxisShade:
        return {&dev, axis, int(p.nUvShadeSpeed), 1.0f, p.nStationDivider[2]};
    default:
        return {&dev, axis, int(p.fScraperSpeed * p.fScraperPulsesPerMm), p.fScraperPulsesPerMm, p.nStationDivider[3]};
    }
}

int Move(const StationAxis& a, int direction, int pulses, int wait)
{
    return a.dev->MOV_MoveSpcAxis(a.axis, direction, a.speed, pulses, wait, a.divider);
}

int Pulses(const StationAxis& a, double mm)
{
    // Truncates toward zero, for example 100 mm at 12.5 pulses/mm gives 1250.
    return int(mm * double(a.pulsesPerMm));
}

// One homing step of a station axis: the move, a pause, then polls every 1 ms until home reads. A move that stops
// short is issued again, at most kReissues times; the abort flag stops the axis.
struct HomingStep
{
    StationAxis axis;
    int direction;
    int pulses;
    uint32_t pauseMs;
    KeStationHomeResult startFailed;
    KeStationHomeResult reissueFailed;
    bool (*home)(const BrindleApi&);
};

// The abort is tested before home on each 1 ms poll, and home is tested before a stall. Every exit
// except StalledFourTimes stops the X pulse generator.
KeStationHomeResult RunHomingStep(const HomingStep& s, int* abort)
{
    const BrindleApi& dev = *s.axis.dev;
    if (!Move(s.axis, s.direction, s.pulses, 0)) {
        dev.MOV_StopXMove(1);
        return s.startFailed;
    }
    Sleep(s.pauseMs);
    for (int reissues = 0;;) {
        if (KeAborted(abort)) {
            dev.MOV_StopXMove(1);
            return KeStationHomeResult::Stopped;
        }
        if (s.home(dev)) break;
        if (!dev.MOV_XIsMoving(nullptr)) {
            // The first three stops short are re-issued. On the fourth, reissues reaches 4 and the
            // step ends.
            if (++reissues > kReissues) return KeStationHomeResult::StalledFourTimes;
            if (!Move(s.axis, s.direction, s.pulses, 0)) {
                dev.MOV_StopXMove(1);
                return s.reissueFailed;
            }
        }
        Sleep(1);
    }
    dev.MOV_StopXMove(1);
    return KeStationHomeResult::Home;
}

bool LifterHome(const BrindleApi& dev)
{
    return dev.SYS_GetScraperLifterState() != 0;
}
bool WiperHome(const BrindleApi& dev)
{
    return dev.SYS_GetCleanerState() != 0;
}
bool CapHome(const BrindleApi& dev)
{
    return dev.SYS_GetCapState() != 0;
}
bool ShadeHomeTwice(const BrindleApi& dev)
{
    return Twice([&dev] { return dev.SYS_GetUVShadeState(); });
}

} // namespace

// Clears the output mask that routes the carriage's pulse generator to a station axis, then
// re-sends the carriage's motion set-up. It must run after station moves and before the carriage
// moves.
void CStations::ReleaseStationAxes()
{
    m_context.Dev().SYS_SwitchRicohXAxisMask(0);
    (void)m_motion.UpdateMovConfig();
}

// Lists one entry per head, where four channels form one head, in ascending offset order and
// shifted so the first is 0. For example, offsets 300, 120 and 500 become 0, 180 and 380, and
// smallest receives 120.
std::vector<CStations::StationHead> CStations::StationHeadList(unsigned groupMask, bool byColourCode, bool allGroups,
                                                               uint32_t* outputMask, int* smallest) const
{
    const tag_PRINT_PARAM& p = m_context.Param();
    std::vector<StationHead> list;
    bool listed[32] = {};
    const ChannelMap map(p, kDriverBoardChannels);
    for (int g = 0; g < map.Colours(); ++g) {
        bool selected = allGroups || (groupMask >> g & 1u);
        if (byColourCode) {
            const unsigned code = p.InkChannel[g];
            // With byColourCode, selection depends only on the group's ink code (below 16) and its
            // bit in groupMask, overriding allGroups. Each selected code's purge bit below 32 is
            // also ORed into outputMask.
            selected = code < 16 && (groupMask >> code & 1u);
            if (selected && outputMask && p.PurgeBit[code] < 32) *outputMask |= 1u << p.PurgeBit[code];
        }
        if (!selected) continue;
        for (const MappedChannel& e : map.HeadFirstsOfColour(g)) {
            const uint32_t c = e.channel;
            if (listed[c / 4]) continue;
            listed[c / 4] = true;
            // c & ~3u is the first channel of the head, and its first calibration value is the
            // head's offset.
            list.push_back({g, p.nCalib0[0][c & ~3u][0]});
        }
    }
    // A plain exchange sort by offset, ascending.
    for (size_t i = 0; i < list.size(); ++i)
        for (size_t j = i + 1; j < list.size(); ++j)
            if (list[j].offset < list[i].offset) std::swap(list[i], list[j]);
    // An empty list leaves low, and so smallest, at 0.
    const int low = list.empty() ? 0 : list.front().offset;
    for (StationHead& h : list)
        h.offset -= low;
    if (smallest) *smallest = low;
    return list;
}

// Homes the stations in a fixed order: lifter, cap, shade when asked, then wiper. The first step
// that does not reach home ends the sequence. The station axes are released whatever the outcome.
int CStations::CleanMecBackZero(int* abort, int withShade)
{
    const BrindleApi& dev = m_context.Dev();
    const tag_PRINT_PARAM& p = m_context.Param();
    const StationAxis lifter = AxisOf(dev, p, kStationAxisLifter), cap = AxisOf(dev, p, kStationAxisCap),
                      shade = AxisOf(dev, p, kStationAxisShade), wiper = AxisOf(dev, p, kStationAxisWiper);
    const KeStationHomeResult result = [&] {
        // The lifter step runs when either the lifter or the wiper is off home, yet it succeeds on
        // the lifter's sensor alone.
        if (!(LifterHome(dev) && WiperHome(dev))) {
            const HomingStep s{lifter,
                               0,
                               Pulses(lifter, 100),
                               200,
                               KeStationHomeResult::LifterFailed,
                               KeStationHomeResult::LifterFailed,
                               LifterHome};
            const KeStationHomeResult r = RunHomingStep(s, abort);
            if (r != KeStationHomeResult::Home) return r;
        }
        if (!Twice([&dev] { return CapHome(dev); })) {
            const HomingStep s{cap,
                               0,
                               Pulses(cap, 200),
                               100,
                               KeStationHomeResult::CapStartFailed,
                               KeStationHomeResult::CapReissueFailed,
                               CapHome};
            const KeStationHomeResult r = RunHomingStep(s, abort);
            if (r != KeStationHomeResult::Home) return r;
        }
        if (withShade && !ShadeHomeTwice(dev)) {
            // The shade's start is not checked; a re-issue that fails waits a moment before it reports.
            const HomingStep s{shade,
                               0,
                               int(2 * p.nUvShadeTravel),
                               100,
                               KeStationHomeResult::ShadeReissueFailed,
                               KeStationHomeResult::ShadeReissueFailed,
                               ShadeHomeTwice};
            const KeStationHomeResult r = RunHomingStep(s, abort);
            if (r == KeStationHomeResult::ShadeReissueFailed) Sleep(100);
            if (r != KeStationHomeResult::Home) return r;
        }
        // The wiper is the only axis homed in direction 1.
        if (Twice([&dev] { return WiperHome(dev); })) return KeStationHomeResult::Home;
        const HomingStep s{wiper,
                           1,
                           Pulses(wiper, 100),
                           100,
                           KeStationHomeResult::WiperStartFailed,
                           KeStationHomeResult::WiperReissueFailed,
                           WiperHome};
        return RunHomingStep(s, abort);
    }();
    ReleaseStationAxes();
    return KeCallerCode(result);
}

void CStations::DoJapanRicohPurge(unsigned groupMask, int* abort)
{
    const BrindleApi& dev = m_context.Dev();
    // Group bits are shifted up by two, so group 0 drives output bit 2.
    dev.SYS_SetCarRevOutput(groupMask << 2);
    dev.SYS_SetPumpInk(1);
    (void)WaitReRead(
        abort, [this] { return m_context.Param().nPurgeTime; }, 100);
    // The outputs and the pump are switched off whatever the first wait returned. Both waits
    // re-read their time from the parameters at each 100 ms step.
    dev.SYS_SetCarRevOutput(0);
    dev.SYS_SetPumpInk(0);
    (void)WaitReRead(
        abort, [this] { return int64_t(m_context.Param().fPurgeSettleS * 1000.0f); }, 100);
}

int CStations::CleanHead_JapanRicoh(int* abort, unsigned groupMask)
{
    using R = KeRicohCleanResult;
    const BrindleApi& dev = m_context.Dev();
    const tag_PRINT_PARAM& p = m_context.Param();
    const StationAxis lifter = AxisOf(dev, p, kStationAxisLifter), wiper = AxisOf(dev, p, kStationAxisWiper),
                      shade = AxisOf(dev, p, kStationAxisShade);

    const int homed = CleanMecBackZero(abort, 0);
    // A result below 1 means the stations did not home, and it travels inside the returned code.
    if (homed < 1) {
        dev.MOV_StopXMove(1);
        return KeCallerCode(R::StationNotHomed, homed);
    }
    dev.UV_SetLampDoor(0, 0, 0);
    // A shade reading home is driven out by its travel before the heads are set to height.
    if (dev.SYS_GetUVShadeState()) Move(shade, 1, int(p.nUvShadeTravel), 0);
    if (!m_capping.CMH_CarVHMovDest_Orbisk(abort, 0)) return KeCallerCode(R::HeightFailed);
    dev.MOV_WaitUntilXStop();

    int smallest = 0;
    const std::vector<StationHead> heads = StationHeadList(groupMask, false, false, nullptr, &smallest);
    // X speeds below 20 give 0, and others a quarter, for example 200 gives 50.
    const int xSpeed = p.dwXSpeed[1] < 20 ? 0 : int(p.dwXSpeed[1] / 4);

    Sleep(100);
    dev.MOV_WaitUntilXStop();
    ReleaseStationAxes();
    // Head offsets count back from startX, so head i sits at startX - offset.
    const int startX = m_cleaning.CleanX() - smallest;
    if (!m_capping.CheckCarriagePosition(startX, -1, 0)) return KeCallerCode(R::StartNotReached);

    // For example, a depth of 2 mm, a thickness of 0.5 mm and 100 pulses/mm give (2 + 0.5 - 1) *
    // 100 = 150 pulses.
    const int wipeHeight = int((double(p.fWipeDepthMm) + p.fMediaThicknessMm - 1) * lifter.pulsesPerMm);
    if (!Move(lifter, 1, wipeHeight, 0)) {
        dev.MOV_StopXMove(1);
        return KeCallerCode(R::LiftFailed);
    }
    R result = R::Done;
    bool aborted = false;
    if (p.dwCleanOptions & clean_opt::kWipeStrokes) {
        dev.SYS_SetCleaner(1);
        // A gap above 8 mm leaves 8 mm of the lifter's travel to the purge lift.
        const double shift = p.fPrintGapMm > 8 ? 8 : 0;
        // For example, a 30 mm stroke, a count of 5 and 10 pulses/mm give 300 + 50 = 350 pulses.
        const int wipeRun = int(double(p.fWipeStrokeMm) * wiper.pulsesPerMm + double(p.nWipeCount) * wiper.pulsesPerMm);
        const int stroke = Pulses(wiper, p.fWipeStrokeMm);
        const int raise = Pulses(lifter, p.fPrintGapMm - shift);
        const int purgeLift = Pulses(lifter, p.fPurgeLiftMm + shift);
        // Millimetres go to X dots, rounded with +0.45. For example, 50 mm at 360 dpi gives 708.66
        // + 0.45, so 709.
        const int span = int(double(p.fHeadSpanMm) * p.fXDpi / 25.4 + 0.45);

        dev.MOV_WaitUntilXStop();
        Move(wiper, 0, wipeRun, 1);
        Sleep(100);
        ReleaseStationAxes();
        if (!m_capping.CheckCarriagePosition(startX, -1, 0)) {
            result = R::WipeStartNotReached;
        } else {
            Move(lifter, 1, raise, 1);
            unsigned mask = 0;
            int lastPurgeX = startX;
            bool wiperOut = false;
            for (size_t i = 0; i < heads.size(); ++i) {
                const bool last = i + 1 == heads.size();
                mask |= 1u << heads[i].group;
                // next is the following head's position, or this head's own position for the last
                // head.
                const int next = startX - (last ? heads[i].offset : heads[i + 1].offset);
                // Heads within one head span of the last purge share it.
                if (!(last || next < lastPurgeX - span) || mask == 0) continue;
                // From the second purge on, the wiper first goes one stroke in direction 0, back
                // from the previous purge's stroke.
                if (wiperOut) Move(wiper, 0, stroke, 1);
                Move(lifter, 1, purgeLift, 1);
                DoJapanRicohPurge(mask, abort);
                Move(wiper, 1, stroke, 1);
                wiperOut = true;
                Move(lifter, 0, purgeLift, 0);
                (void)KeWaitArrival(
                    abort, [&dev] { return dev.MOV_XIsMoving(nullptr) != 0; },
                    [&dev] { return Twice([&dev] { return LifterHome(dev); }); }, [&dev] { dev.MOV_StopXMove(1); });
                if (KeAborted(abort)) {
                    aborted = true;
                    break;
                }
                mask = 0;
                ReleaseStationAxes();
                const int dx = XPos(m_context.Dev()) - next;
                // The carriage moves only when it is more than kXNear counts from the next head.
                if (std::abs(dx) > kXNear) dev.MOV_MoveX(0, xSpeed, dx, 1);
                if (!m_capping.CheckCarriagePosition(next, -1, 0)) {
                    result = R::NextHeadNotReached;
                    break;
                }
                if (KeAborted(abort)) {
                    result = R::Stopped;
                    break;
                }
                lastPurgeX = next;
                if (!last) {
                    // The lifter is raised again to wipe height for each head but the last.
                    if (!Move(lifter, 1, wipeHeight, 0)) {
                        dev.MOV_StopXMove(1);
                        result = R::LiftFailed;
                        break;
                    }
                    dev.MOV_WaitUntilXStop();
                }
            }
        }
        dev.SYS_SetPumpInk(0);
    }
    dev.SYS_SetCleaner(0);
    // An abort after a purge ends the cleaning there, with the pump and the wiper off.
    if (aborted) {
        ReleaseStationAxes();
        return KeCallerCode(R::Stopped);
    }

    ReleaseStationAxes();
    if (result == R::Done) {
        const int inch = int(p.fXDpi);
        // For example, with patternX 10000, an inch of 360 and X at 9800, X is above 9640, so the
        // carriage moves 9800 + 360 - 10000 = 160 counts, to patternX - inch.
        const int patternX = int(kXHome) - int((double(p.fPurgeNearMm) + p.fColourBarWidthMm) * p.fXDpi / 25.4 + 0.45);
        if (XPos(m_context.Dev()) > patternX - inch) dev.MOV_MoveX(0, 0, XPos(m_context.Dev()) + inch - patternX, 1);
        dev.MOV_WaitUntilXStop();
        (void)PrintPurgePattern(dev, TheAdjPatternGen(), p, m_context.BoardWrite(), patternX, m_state.grayMode,
                                p.fColourBarWidthMm, 1, 1);
    }
    // The carriage is sent home, and after a second the stations are homed with no abort flag.
    dev.MOV_MoveX(1, 0, int(kXHome) - XPos(m_context.Dev()), 1);
    Sleep(1000);
    const int back = CleanMecBackZero(nullptr, 0);
    // A cleaning that ran to its end or was stopped there reports a station that did not home afterwards.
    if ((result == R::Done || result == R::Stopped) && back < 1) return KeCallerCode(R::StationNotHomedAfter, back);
    return KeCallerCode(result);
}

// Counts passes of the roll-clip wiper over the home sensor. Three home reads in a row after it
// was away complete a pass, and three away reads in a row mark it away. The run also ends when the
// roll stops, after kRollRunMs, or on abort.
int CStations::CleanRollClipRun(unsigned passes, int* abort)
{
    const BrindleApi& dev = m_context.Dev();
    // Starting on the sensor, the first pass counts only after the wiper has left it.
    bool atHome = dev.SYS_GetCleanerState() != 0;
    const uint64_t start = GetTickCount64();
    if (!dev.MOV_MoveRollClip(1, 5000.0, 0)) return 0;
    Sleep(100);
    int homeCount = 0, awayCount = 0;
    auto stop = [&] { dev.MOV_StopRollClip(); };
    const KeWaitEnd end = KeWaitAxis(
        KeWaitRule{start, kRollRunMs, 1, KeStepOrder::BeforeAbort}, [&] { return KeAborted(abort); }, stop,
        [&] { return dev.MOV_RollIsMoving() ? KeWaitEnd::Wait : KeWaitEnd::Done; },
        [&] {
            if (dev.SYS_GetCleanerState()) {
                ++homeCount;
                awayCount = 0;
                if (homeCount > 2 && !atHome) {
                    // One pass over the home sensor is complete.
                    if (passes == 1) return true;
                    // A passes value of 0 decrements to the largest unsigned value. Then only the
                    // roll stopping, the timeout or the abort ends the run.
                    --passes;
                    atHome = true;
                }
            } else if (++awayCount > 2) {
                atHome = false;
                homeCount = 0;
            } else {
                homeCount = 0;
            }
            return false;
        });
    // A roll that stopped before the passes were counted still gives 1.
    if (end == KeWaitEnd::Aborted || end == KeWaitEnd::TimedOut) return 0;
    stop();
    return 1;
}

int CStations::CleanRollClipBackZero(int* abort)
{
    const BrindleApi& dev = m_context.Dev();
    // A set scrap state counts as home at once, with no move.
    if (dev.SYS_GetScrapState()) return 1;
    if (!dev.MOV_MoveRollClip(1, 500.0, 0)) return 0;
    Sleep(100);
    const KeWaitEnd end = KeWaitAxis(
        KeWaitRule{GetTickCount64(), kRollHomeMs, 1, KeStepOrder::BeforeAbort}, [&] { return KeAborted(abort); },
        [&] { dev.MOV_StopRollClip(); },
        [&] {
            const bool home =
                !dev.MOV_RollIsMoving() || Twice([this] { return m_context.Dev().SYS_GetCleanerState(); });
            return home ? KeWaitEnd::Done : KeWaitEnd::Wait;
        });
    if (end != KeWaitEnd::Done) return 0;
    dev.MOV_StopRollClip();
    // The result is the sensor read after the stop, so a roll that stopped short of home gives 0.
    return dev.SYS_GetCleanerState();
}

bool CStations::StrokeOrSettleAfterPurge(int* abort)
{
    const BrindleApi& dev = m_context.Dev();
    const tag_PRINT_PARAM& p = m_context.Param();
    if (p.dwCleanOptions & clean_opt::kWipeStrokes) {
        const uint64_t start = GetTickCount64();
        if (!m_ink.DoCleanShoveInkHead(abort, 1) || !(p.dwCleanOptions & clean_opt::kFlashAfter)) return false;
        // The flash time counts from before the shove, so a long shove shortens the flash.
        dev.IMG_SetFlashPrint(p.fHighFlashHz, 1.0f, 1.0f, 3);
        (void)KeRunFor(
            abort, start, [&] { return int64_t(p.nFlashBeforePatternMs); }, 10);
        dev.IMG_SetFlashPrint(0, 1.0f, 1.0f, 3);
        return false;
    }
    // Without wipe strokes, this is only the settle wait. It gives false when the abort flag ends
    // it.
    return WaitReRead(
        abort, [this] { return int64_t(m_context.Param().fPurgeSettleS * 1000.0f); }, 100);
}

int CStations::StepToStationHead(int x, int& lastX)
{
    const tag_PRINT_PARAM& p = m_context.Param();
    // The head span is in X dots, as in the JapanRicoh cleaning.
    const int span = int(double(p.fHeadSpanMm) * p.fXDpi / 25.4 + 0.45);
    // The tolerance is a twentieth of an inch, for example 18 counts at 360 dpi.
    const int near = int(p.fXDpi / 20);
    // A head within one span of the last wiped position gives 0 and shares that wipe. A carriage
    // that misses x gives -1. Otherwise lastX becomes x and the result is 1.
    if (x > lastX - span) return 0;
    if (std::abs(XPos(m_context.Dev()) - x) > near) {
        m_context.Dev().MOV_MoveX(0, 1, XPos(m_context.Dev()) - x, 1);
        m_context.Dev().MOV_WaitUntilXStop();
        if (!m_capping.CheckCarriagePosition(x, near, 0)) return -1;
    }
    lastX = x;
    return 1;
}

int CStations::CleanHead_VeskaSc2(int* abort, unsigned colourMask)
{
    const KeRollClipCleanResult result = [&]() -> KeRollClipCleanResult {
        const BrindleApi& dev = m_context.Dev();
        const tag_PRINT_PARAM& p = m_context.Param();
        if (!CleanRollClipBackZero(abort)) return KeRollClipCleanResult::RollClipNotHome;
        // For example, a reference of 5, a depth of 2 and a height scale of 0.01 give 300 counts
        // above kHeightZero.
        const int wipeCount = int((p.fRefHeightMm - p.fWipeDepthMm) / m_state.heightScale) + kHeightZero;
        const int above = m_capping.CMH_CompareSpecHeight(wipeCount);

        uint32_t outputs = 0;
        int smallest = 0;
        const std::vector<StationHead> heads = StationHeadList(colourMask, true, false, &outputs, &smallest);
        // When the comparison gives 0, the heads are taken back to their zero height first.
        if (!above && !m_capping.CMH_CarVHBackZero(abort, 1)) return KeRollClipCleanResult::HeadsNotRaised;
        const int capX = int(kXHome) - p.nCapXOffset;
        if (!m_capping.CheckCarriagePosition(capX, -1, 0)) return KeRollClipCleanResult::CapPositionNotReached;

        if ((p.dwCleanOptions & clean_opt::kPurge) && colourMask != 0) {
            dev.SYS_SetPumpInk(1);
            // The purge outputs come from the colour codes' purge bits collected by
            // StationHeadList.
            dev.SYS_SetCarRevOutput(outputs);
            if (!WaitReRead(
                    abort, [this] { return m_context.Param().nPurgeTime; }, 100)) {
                dev.SYS_SetPumpInk(0);
                dev.SYS_SetCarRevOutput(0);
                return KeRollClipCleanResult::PurgeStopped;
            }
            dev.SYS_SetCarRevOutput(0);
            dev.SYS_SetPumpInk(0);
            Sleep(3000);
        }
        if (!StrokeOrSettleAfterPurge(abort)) return KeRollClipCleanResult::AfterPurgeFailed;

        const int xSpeed = p.dwXSpeed[1] < 20 ? 0 : int(p.dwXSpeed[1] / 4);
        const int startX = m_cleaning.CleanX() - smallest;
        if (m_ink.GetFlashPrintState()) m_ink.SetFlashPrint(0);
        dev.MOV_WaitUntilXStop();
        dev.MOV_MoveX(0, xSpeed, XPos(m_context.Dev()) - startX, 1);
        dev.MOV_WaitUntilXStop();
        if (!m_capping.CheckCarriagePosition(startX, int(p.fXDpi / 10), 0))
            return KeRollClipCleanResult::StartNotReached;
        if (!m_capping.CMH_CarMoveTo(wipeCount, abort)) {
            (void)m_capping.CMH_CarVHBackZero(nullptr, 1);
            return KeRollClipCleanResult::WipeHeightNotReached;
        }

        int lastX = startX;
        for (size_t t = 0; t < heads.size(); ++t) {
            if (t > 0) {
                const int step = StepToStationHead(startX - heads[t].offset, lastX);
                if (step < 0) return KeRollClipCleanResult::NextHeadNotReached;
                if (step == 0) continue;
            }
            dev.SYS_SetCleaner(1);
            Sleep(1000);
            // A negative wipe count is run as 0 passes.
            const int wiped = CleanRollClipRun(unsigned(std::max(0, int(p.nWipeCount))), abort);
            dev.SYS_SetCleaner(0);
            Sleep(1000);
            // A failed run or an abort ends the head loop. The roll clip is still homed and the
            // result is Done.
            if (!wiped || KeAborted(abort)) break;
        }
        if (!CleanRollClipBackZero(abort)) return KeRollClipCleanResult::RollClipNotHome;
        // The high flash runs only when the carriage is within an inch of the cap position.
        if (m_capping.CheckCarriagePosition(capX, int(p.fXDpi), 0)) (void)m_cleaning.HighFlashJet(abort, 1);
        return KeRollClipCleanResult::Done;
    }();
    return KeCallerCode(result);
}

int CStations::CleanHead_VeskaSc(int* abort, unsigned)
{
    const KeRollClipCleanResult result = [&]() -> KeRollClipCleanResult {
        const BrindleApi& dev = m_context.Dev();
        const tag_PRINT_PARAM& p = m_context.Param();
        const auto wiperHomeTwice = [&dev] { return Twice([&dev] { return dev.SYS_GetCleanerState(); }); };
        // Runs the roll clip back until the wiper reads home; false when the abort flag stopped it.
        const auto rollHome = [&] {
            // The roll clip runs back, while the wait and its stop use the Y axis calls.
            dev.MOV_MoveRollClip(0, 0, 0);
            Sleep(1);
            return KeWaitArrival(
                abort, [&] { return dev.MOV_YIsMoving(nullptr, nullptr) != 0; }, wiperHomeTwice,
                [&] { dev.MOV_StopYMove(1); });
        };
        if (!dev.SYS_GetCleanerState()) {
            if (!rollHome()) return KeRollClipCleanResult::RollClipNotHome;
            dev.MOV_StopYMove(1);
        }
        if (!wiperHomeTwice()) return KeRollClipCleanResult::WiperNotAtHome;
        const int capX = int(kXHome) - p.nCapXOffset;
        if (!m_capping.CheckCarriagePosition(capX, -1, 0)) return KeRollClipCleanResult::CapPositionNotReached;

        if (p.dwCleanOptions & clean_opt::kPurge) {
            dev.SYS_SetPumpInk(1);
            if (!WaitReRead(
                    abort, [this] { return m_context.Param().nPurgeTime; }, 100)) {
                dev.SYS_SetPumpInk(0);
                return KeRollClipCleanResult::PurgeStopped;
            }
            dev.SYS_SetPumpInk(0);
            Sleep(3000);
        }
        if (!StrokeOrSettleAfterPurge(abort)) return KeRollClipCleanResult::AfterPurgeFailed;

        const int cleanX = m_cleaning.CleanX();
        // Ten inches past the clean position, capped at kXHome, for example 3600 counts at 360
        // dpi.
        const int farX = int(std::min<int64_t>(int64_t(cleanX) + int64_t(10 * p.fXDpi), int64_t(kXHome)));
        const int xSpeed = p.dwXSpeed[1] < 20 ? 0 : int(p.dwXSpeed[1] / 4);
        if (m_ink.GetFlashPrintState()) m_ink.SetFlashPrint(0);
        dev.MOV_MoveX(0, xSpeed, XPos(m_context.Dev()) - cleanX, 1);
        if (!m_capping.CheckCarriagePosition(cleanX, int(p.fXDpi / 10), 0))
            return KeRollClipCleanResult::StartNotReached;

        // All groups are listed, and cleanX itself is the start, with offsets relative to the
        // lowest head.
        const std::vector<StationHead> heads = StationHeadList(0, false, true, nullptr, nullptr);
        int lastX = cleanX;
        bool stopped = false;
        for (size_t t = 0; t < heads.size() && !stopped; ++t) {
            if (t > 0) {
                const int step = StepToStationHead(cleanX - heads[t].offset, lastX);
                if (step < 0) return KeRollClipCleanResult::NextHeadNotReached;
                if (step == 0) continue;
            }
            Sleep(100);
            dev.MOV_MoveRollClip(1, double(p.fWipeStrokeMm), 0);
            Sleep(500);
            // The roll-out ends with the feed's stroke; the abort stops it where it is.
            if (!KeWaitArrival(
                    abort, [&] { return dev.MOV_RollIsMoving() != 0; },
                    [&] {
                        int remaining = 0;
                        // The roll-out counts as done when Y stops or reports no steps remaining.
                        return !dev.MOV_YIsMoving(nullptr, &remaining) || remaining == 0;
                    },
                    [&] { dev.MOV_StopRollClip(); }))
                stopped = true;
            // After each roll-out, the carriage drives to farX over the wiper, then the roll
            // returns until the wiper reads home twice.
            dev.MOV_MoveX(1, 1, farX - XPos(m_context.Dev()), 1);
            Sleep(1);
            dev.MOV_MoveRollClip(0, 0, 1);
            Sleep(100);
            if (!KeWaitArrival(
                    abort, [&] { return dev.MOV_RollIsMoving() != 0; }, wiperHomeTwice,
                    [&] { dev.MOV_StopRollClip(); }))
                stopped = true;
        }
        // A roll clip off home is reported before a stop is.
        if (!dev.SYS_GetCleanerState() && !rollHome()) return KeRollClipCleanResult::RollClipNotHomeAfter;
        dev.MOV_StopRollClip();
        if (stopped) return KeRollClipCleanResult::Stopped;
        // The high flash runs only when the carriage's current position passes the check with an
        // inch of tolerance.
        if (m_capping.CheckCarriagePosition(XPos(m_context.Dev()), int(p.fXDpi), 0))
            (void)m_cleaning.HighFlashJet(abort, 1);
        return KeRollClipCleanResult::Done;
    }();
    return KeCallerCode(result);
}
