// CKeDriver: the nozzle-status pattern printed on the operator's request, outside a job.
#include "common/record_flags.h"
#include "common/units.h"
#include "jobdriver/adjust/adj_pattern_gen.h"
#include "jobdriver/internal/boardpattern.h"
#include "jobdriver/internal/device.h"
#include "jobdriver/internal/driver.h"
#include "jobdriver/internal/module_state.h"
#include "jobdriver/internal/writedata.h"
#include "jobdriver/machine/internal/machine.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/log.h"

#include <algorithm>

namespace {

// Feed counts of a length in millimetres: 48 a dot row.
int FeedCounts(double mm, float yDpi)
{
    return MmToDots(mm, yDpi) * 48;
}

} // namespace

// Runs each precondition and step in order inside the lambda, and a refusal returns its result
// before any later step. The code after the lambda runs for every result: homing when homed, lamps
// off, a warning when nothing printed.
int CKeDriver::PrintPHStatus(int grayMode, int direction, int speed)
{
    const BrindleApi& dev = Dev();
    const tag_PRINT_PARAM& p = Param();
    const KeNozzlePatternResult result = [&] {
        // The gray mode is set before any other check, so a refused mode stops the pattern before
        // anything moves.
        if (!m_machine.headDrive.SetPhGrayMode(unsigned(grayMode), 0, 0)) return KeNozzlePatternResult::GrayModeRefused;
        if (!m_homed) return KeNozzlePatternResult::NotHomed;
        // Unsafe heads are capped only when kCapByHeight is set, and the height is checked again
        // after capping.
        if (!m_machine.capping.CheckCappingHeightIsSafe()) {
            if (!(p.dwConfigOptions & config_opt::kCapByHeight)) return KeNozzlePatternResult::HeightUnsafe;
            if (m_machine.capping.DoPrintHeadCapping(0, nullptr) < 0 || !m_machine.capping.CheckCappingHeightIsSafe())
                return KeNozzlePatternResult::CappingFailed;
        }
        if (!m_machine.capping.CheckCarriagePosition(int(kXHome), -1, 0)) return KeNozzlePatternResult::NotAtHome;
        // Flashes at fHighFlashHz for nFlashBeforePatternMs, then sets the flash rate back to
        // zero.
        if (p.dwPrintOptions & print_opt::kHighFlashAfterPause) {
            dev.IMG_SetFlashPrint(p.fHighFlashHz, 1.0f, 1.0f, 3);
            Sleep(p.nFlashBeforePatternMs);
            dev.IMG_SetFlashPrint(0, 1.0f, 1.0f, 3);
        }
        m_machine.ink.SetFlashPrint(0);

        // Feed the media clear of what was printed before the pattern.
        const int headLength = int(p.nJetsPerGroup * p.nGroups * 48 * p.nJetRate);
        const int y = m_machine.homing.GetCurYPosition();
        // Type 1 feeds to an absolute target, so the current y is subtracted. In the non-app-1
        // branch, target 5000, y 4800 and headLength 1000 move max(200, 1000) = 1000 counts.
        if (p.nMachineType == 1) {
            const double mm = double(p.fMediaWidthMm) + (p.nAppType == 1 ? double(p.fStartY) : 0.0);
            const int target = FeedCounts(mm, p.fYDpi);
            if (p.nAppType == 1)
                dev.MOV_MoveY(0, int(p.nYSpeedIndex), target - y, 0, 1);
            else
                dev.MOV_MoveY(0, 1, std::max(target - y, headLength), 0, 1);
        } else {
            float& margin = Module().lastPrintStartMargin;
            // A negative margin means none was recorded. The feed happens only then or when the
            // start margin repeats, and the new margin is stored either way.
            if (margin == p.fStartX || margin < 0) dev.MOV_MoveY(0, 1, headLength, 0, 1);
            margin = p.fStartX;
        }

        m_move.EnableUvLamps(0);
        // Raises the alarm flag for one second before the pattern fires.
        dev.SYS_SetAlarmFlag(1);
        Sleep(1000);
        dev.SYS_SetAlarmFlag(0);

        if (!PrintNozzleStatus(dev, TheAdjPatternGen(), p, m_boardWrite, unsigned(grayMode), direction, speed))
            return KeNozzlePatternResult::PatternFailed;
        // Ink flash printing comes back on only after a printed pattern.
        m_machine.ink.SetFlashPrint(1);
        return KeNozzlePatternResult::Printed;
    }();
    // Every return leaves the lamps off; a carriage that was never homed is not sent to a home it has not found.
    if (m_homed) (void)m_machine.homing.CheckHomePosition(1, 0);
    dev.UV_SetLamp1WorkRange(0, 0);
    dev.UV_SetLamp2WorkRange(0, 0);
    dev.UV_SetLampDoor(0, 0, 0);
    if (result != KeNozzlePatternResult::Printed)
        Logf(LogLevel::Warning, "kestrin", "nozzle-status pattern not printed: %s", KeResultText(result));
    // KeCallerCode turns the result into the integer the caller receives.
    return KeCallerCode(result);
}
