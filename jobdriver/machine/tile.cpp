// The tile-conveyor line. The media axis Y drives a conveyor carrying tiles under the carriage; a Y fixture clamps
// a tile at the entry, an X fixture clamps it in cycles, and a roll clip runs with the conveyor. A host polls
// ProcVeskaTcmTileTransfer; the state between polls is the line's own.
#include "jobdriver/machine/internal/tile.h"

#include "jobdriver/internal/module_state.h"
#include "platform/kernel/clock.h"

#include <climits>

namespace {

// The line's inputs, by bit of the board's input word.
enum TileInput { kEntry, kPosition, kRollClip, kHeight, kRequest };
constexpr int kInputBit[CTileLine::kInputs] = {9, 10, 11, 12, 13};
constexpr int kStable = 3;            // polls an input must exceed in one state to count as stable
constexpr int kRollClipOffPolls = 10; // polls the roll-clip sensor must be off before the roll clip may run
constexpr uint32_t kWrapAt = (1u << 28) + 1;
constexpr uint32_t kWrapTo = 0x80000;
constexpr int kRunDistance = 0x3FFFFFF;

enum TileStage { kClamped = 0, kMeasuring = 2, kCycling = 3, kWaitingRelease = 4, kReleased = 5 };

void Count(int& counter)
{
    if (counter < INT_MAX) ++counter;
}

} // namespace

bool CTileLine::Transfer::StablyOn(int input) const
{
    return on[input] > kStable;
}

bool CTileLine::Transfer::StablyOff(int input) const
{
    return off[input] > kStable;
}

void CTileLine::SetVeskaTcmLineState(int state)
{
    m_state.tileLineState = state;
    if (state != 0) m_state.rollHold = 0;
}

void CTileLine::Debounce()
{
    Transfer& t = m_transfer;
    const uint32_t inputs = m_context.Dev().SYS_GetInputIO();
    for (int i = 0; i < kInputs; ++i) {
        const bool bit = (inputs >> kInputBit[i] & 1) != 0;
        int& current = bit ? t.on[i] : t.off[i];
        Count(current);
        if (current > kStable) {
            (bit ? t.off[i] : t.on[i]) = 0;
            if (i == kHeight) {
                t.on[i] = 0;
                m_state.tileHeightSafe = bit ? 1 : 0;
            }
        }
    }
}

void CTileLine::FollowLineSwitch(int lineState)
{
    Transfer& t = m_transfer;
    if (lineState == t.lastLineState) return;
    t.lastLineState = lineState;
    if (lineState != 0) return;
    const BrindleApi& dev = m_context.Dev();
    dev.SYS_VeskaTcmSetYFixture(0);
    dev.SYS_VeskaTcmSetXFixture(0);
    dev.MOV_StopRollMove();
    t.measuring = false;
    t.xFixture = 0;
    t.yEngaged = false;
    t.tilePassed = false;
}

bool CTileLine::RunConveyor(int64_t& y, bool& wrapped)
{
    const BrindleApi& dev = m_context.Dev();
    Transfer& t = m_transfer;
    if (!m_state.tcmYMoveAllowed) {
        if (t.yEngaged) {
            if (dev.SYS_VeskaTcmSetXFixture(0)) t.xFixture = 0;
            if (dev.SYS_VeskaTcmSetYFixture(0)) t.yEngaged = false;
        }
        return false;
    }
    const bool moving = dev.MOV_YIsMoving(nullptr, nullptr) != 0;
    if (m_state.tileHeightSafe) {
        if (moving && t.StablyOff(kRequest))
            dev.MOV_StopYMove(0);
        else if (!moving && t.StablyOn(kRequest))
            dev.MOV_MoveY(0, 1, kRunDistance, 0, 1);
    } else if (moving) {
        dev.MOV_StopYMove(0);
    }
    if (uint32_t(y) >= kWrapAt && t.StablyOn(kRequest) && !t.tilePassed) {
        dev.MOV_SetYPosition(kWrapTo, 0);
        t.tileStartY = kWrapTo;
        y = kWrapTo;
        wrapped = true;
    }
    return true;
}

bool CTileLine::MeasureCycleRelease(int64_t y, const KeTileDriverState& driver, int32_t& stage)
{
    const BrindleApi& dev = m_context.Dev();
    const tag_PRINT_PARAM& p = m_context.Param();
    Transfer& t = m_transfer;
    const int64_t releaseDistance = int64_t(p.fTileReleaseMm * p.fYFeedScale);
    bool release = false;
    if (!t.StablyOff(kEntry)) {
        if (t.StablyOn(kEntry) && t.releaseDone) t.releaseDone = false;
    } else if (!t.tilePassed) {
        t.tilePassed = true;
        stage = kMeasuring;
        t.measureStartY = y;
        if (t.yEngaged && p.nTileClampCycles > 0) {
            t.measuring = true;
            t.fixtureTickMs = GetTickCount64();
            t.xFixture = 0;
            t.cycles = 0;
            t.releasePending = false;
        } else {
            t.measuring = false;
            t.releasePending = true;
        }
    } else if (t.releasePending && !t.releaseDone) {
        stage = kWaitingRelease;
        if (driver.printing)
            release = driver.headLength + t.tileStartY < y;
        else
            release = releaseDistance + t.measureStartY < y;
    } else if (t.measuring && !t.releasePending && releaseDistance + t.measureStartY < y) {
        stage = kCycling;
        const float holdS = t.xFixture || t.cycles == 0 ? p.fTileClampS : p.fTileClampS2;
        const uint64_t now = GetTickCount64();
        if (now - t.fixtureTickMs >= uint64_t(holdS * 1000.0f)) {
            t.xFixture = t.xFixture ? 0 : 1;
            dev.SYS_VeskaTcmSetXFixture(t.xFixture);
            // The hold counts from when the fixture was switched, not from before the write reached the board.
            t.fixtureTickMs = GetTickCount64();
            if (!t.xFixture && ++t.cycles >= p.nTileClampCycles) {
                Sleep(500);
                t.releasePending = true;
            }
        }
    }
    return release;
}

void CTileLine::KeepRollClipInStep(int64_t y, bool wrapped, const KeTileDriverState& driver)
{
    const BrindleApi& dev = m_context.Dev();
    Transfer& t = m_transfer;
    if (t.StablyOn(kRollClip)) t.rollReferenceY = y;
    if (wrapped) t.rollReferenceY = 0;
    const bool wanted = t.off[kRollClip] > kRollClipOffPolls &&
                        (wrapped || driver.transferDistance < y - t.rollReferenceY) &&
                        dev.MOV_YIsMoving(nullptr, nullptr) != 0 && driver.yxRun != 0;
    const bool want = wanted && !m_state.rollHold;
    if (want != (dev.MOV_RollIsMoving() != 0)) {
        if (want)
            dev.MOV_MoveRollClip(1, 0, 0);
        else
            dev.MOV_StopRollMove();
    }
}

int CTileLine::ProcVeskaTcmTileTransfer(unsigned* out, int)
{
    const BrindleApi& dev = m_context.Dev();
    int32_t& stage = m_context.Info().nTileStage;
    Transfer& t = m_transfer;
    const KeTileDriverState driver = m_peers.TileDriver();

    Debounce();
    FollowLineSwitch(driver.lineState);
    if (driver.lineState == 0) return 0;

    // The conveyor; the Y counter starts again low before it runs out of range between tiles.
    int64_t y = dev.MOV_GetYPosition();
    bool wrapped = false;
    if (!driver.printing && !RunConveyor(y, wrapped)) return 1;

    // Clamp a tile at the entry.
    if (t.StablyOn(kEntry)) {
        t.tilePassed = false;
        if (t.StablyOn(kPosition)) {
            t.tileStartY = y;
            if (dev.SYS_VeskaTcmSetYFixture(1)) t.yEngaged = true;
            stage = kClamped;
        }
    }

    int result = 0;
    if (MeasureCycleRelease(y, driver, stage)) {
        t.releaseDone = true;
        if (dev.SYS_VeskaTcmSetYFixture(0)) t.yEngaged = false;
        // While a job prints the conveyor moves on under the print; the position is taken once the release has
        // settled.
        if (driver.printing) Sleep(1000);
        if (out) *out = dev.MOV_GetYPosition();
        stage = kReleased;
        result = 1;
    }

    // The roll clip runs with the conveyor once the roll-clip sensor has been clear for a while and the conveyor
    // has carried the transfer distance since the sensor last saw the roll.
    KeepRollClipInStep(y, wrapped, driver);
    return result;
}
