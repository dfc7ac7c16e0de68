// The motion configuration, the Y synchronisation limit, stopping manual motion, the Y count bookkeeping, and the
// position, switch and state queries.
#include "jobdriver/machine/internal/motion.h"
#include "common/units.h"
#include "jobdriver/internal/machine_words.h"
#include "jobdriver/internal/module_state.h"
#include "platform/kernel/clock.h"

#include <cstring>

namespace {

// Turns a flag into a one-bit mask, for example Bit(true, 3) is 8 and Bit(false, 3) is 0. Callers
// pass masked words such as height & 0x80, and these convert to bool, so any non-zero value sets
// the bit.
uint32_t Bit(bool on, int bit)
{
    return on ? 1u << bit : 0u;
}
} // namespace

// The motion block is copied whole from the print parameters at kPrintParamMotionOffset. Only the
// two dividers are then recomputed: a distance in dots, times a scale, over 2000. The Y divider
// carries an extra factor of 48. It always returns 1.
int CMotion::UpdateMovConfig()
{
    const tag_PRINT_PARAM& p = m_context.Param();
    tag_MOV_CONFIG config;
    std::memcpy(&config, reinterpret_cast<const uint8_t*>(&p) + kPrintParamMotionOffset, sizeof config);
    // The double product is truncated through int64_t before it is narrowed to 32 bits, so any
    // fraction is dropped.
    config.dwXDivider = uint32_t(int64_t(double(MmToDots(p.nXDividerMm, p.fXDpi)) * p.fXMoveScale / 2000));
    config.dwYDivider = uint32_t(int64_t(48.0 * MmToDots(p.nYDividerMm, p.fYDpi) * p.fYStepScale / 2000));
    // The second argument is 300 mm expressed in X dots.
    m_context.Dev().MOV_UpdateConfig(&config, MmToDots(300, p.fXDpi));
    return 1;
}

void CMotion::SetYSyncMaxoff()
{
    if (!m_context.Connected()) return;
    const tag_PRINT_PARAM& p = m_context.Param();
    // Millimetres go to Y dots and then to counts, 48 per dot, times the feed scale. For example,
    // 1 mm at 254 dpi with scale 1 gives 1 * 254 * 48 / 25.4 = 480.
    const uint32_t value = uint32_t(int64_t(p.fYSyncMaxOffset * p.fYDpi * 48 / 25.4 * p.fYFeedScale));
    KeModuleState& module = m_context.Module();
    // The module state caches the last value sent, so repeated calls with an unchanged offset send
    // nothing. The cache is updated only after the send.
    if (value == module.lastSyncOffset) return;
    m_context.Dev().MOV_SetMaxSyncOffset(value);
    module.lastSyncOffset = value;
}

void CMotion::ManualStopMove(unsigned axis, int flag)
{
    const BrindleApi& dev = m_context.Dev();
    // Any axis value with bit 1 set holds the roll and forbids TCM Y moves, including 3 and 6,
    // before the switch runs.
    if (axis & 2) {
        m_state.rollHold = 1;
        m_state.tcmYMoveAllowed = 0;
    }
    // Only the low three bits choose the stop. Value 0 stops the height motion, and only when the
    // height detector option is on. Values 4, 5 and 7 stop nothing.
    switch (axis & 7) {
    case 0:
        if (m_context.Param().dwConfigOptions & config_opt::kHeightDetector) dev.MCA_StopCarVmMov(flag);
        break;
    case 1:
        dev.MOV_StopXMove(flag);
        break;
    case 2:
        dev.MOV_StopYMove(flag);
        break;
    case 3:
        dev.MOV_StopAll(flag);
        break;
    case 6:
        dev.MOV_StopRollMove();
        dev.MOV_StopRollClip();
        break;
    default:
        break;
    }
    // For every axis value, a non-zero flag re-enables the Y output after the stop.
    if (flag) dev.MOV_EnableYOutput(1, 1);
}

int CMotion::ResetCarMovEmergency()
{
    // All motion is stopped first, and the device's answer to the emergency reset is returned.
    m_context.Dev().MOV_StopAll(1);
    return m_context.Dev().SYS_ResetCarEmgSig();
}

void CMotion::SetTcmSwitch(unsigned switches)
{
    // Bit 1 is toggled and the word is placed at bit 12, for example 0 gives 0x2000 and 2 gives 0.
    // GetTcmSwitch reads those output bits back as they stand on the device.
    m_context.Dev().SYS_VeskaTcmSetSwitch((switches ^ 2u) << 12);
}

// Adds each change of the raw Y counter to nYCountSum under yCountLock. The first call, when
// bYCountValid is off, only sets the counter and the sums to their start values.
void CMotion::Low_ReCountYML()
{
    std::lock_guard lock(m_state.yCountLock);
    tag_Printer_Info& info = m_context.Info();
    const int raw = int(m_context.Dev().MOV_GetYPosition());
    if (raw == info.nLastRawY) {
        info.nLastYDelta = 0;
        return;
    }
    if (info.bYCountValid) {
        // For example, with a last value of 0x800000 and a raw value of 0x800100, the delta is
        // 0x100, and that is added to the sum.
        info.nLastYDelta = raw - info.nLastRawY;
        info.nYCountSum += info.nLastYDelta;
        info.nLastRawY = raw;
        // Far from its zero the counter is set back to it, and the bookkeeping follows.
        if (raw > 0xC00000 || raw < 0x400000) {
            // The delta is already in the sum, so setting the counter back loses no travel. The
            // next delta is measured from kYZero.
            m_context.Dev().MOV_SetYPosition(kYZero, 0);
            info.nLastRawY = kYZero;
        }
        return;
    }
    m_context.Dev().MOV_SetYPosition(kYZero, 0);
    info.nLastRawY = kYZero;
    info.nYCountSum = 0;
    info.nLastYDelta = 0;
    info.bYCountValid = 1;
}

int CMotion::GetCarriagePosition()
{
    return int(m_context.Dev().MOV_GetXPosition());
}

int CMotion::GetMaterialPosition()
{
    return int(m_context.Dev().MOV_GetYPosition());
}

int CMotion::GetAxisYPosition(int& y, int& y2)
{
    y = int(m_context.Dev().MOV_GetYPosition());
    y2 = int(m_context.Dev().MOV_GetZPosition());
    return 1;
}

int CMotion::IsYSyncOccurError()
{
    return m_context.Dev().MOV_QuerySyncError();
}

// The word is laid out as follows. Bits 0-2 hold the X limits and zero, 3-5 the Y limits and zero,
// 6 the Z zero, and 7-9 the height limit bits 0x80, 0x40 and 0x20. Bit 10 is the crash stop, 11
// the cap, 12 the cleaner and 13 the sensor. Bits 16-17 are the roll double-axis state, 19 is work
// ready, and 24-31 are input IO bits 8-15. Every other bit stays 0.
uint32_t CMotion::GetMotionSwitchState()
{
    const BrindleApi& dev = m_context.Dev();
    uint32_t word = 0;
    word |= Bit(dev.MOV_GetXPosiLmt(), 0);
    word |= Bit(dev.MOV_GetXNegaLmt(), 1);
    word |= Bit(dev.MOV_GetXZeroSignal(), 2);
    word |= Bit(dev.MOV_GetYPosiLmt(), 3);
    word |= Bit(dev.MOV_GetYNegaLmt(), 4);
    word |= Bit(dev.MOV_GetYZeroSignal(), 5);
    word |= Bit(dev.MOV_GetZZeroSignal(), 6);
    const uint32_t height = dev.MCA_GetCarVmLmtState();
    word |= Bit(height & 0x80, 7);
    word |= Bit(height & 0x40, 8);
    word |= Bit(height & 0x20, 9);
    word |= Bit(dev.MOV_GetCrashStopState(), 10);
    word |= Bit(dev.SYS_GetCapState(), 11);
    word |= Bit(dev.SYS_GetCleanerState(), 12);
    word |= Bit(dev.SYS_GetSensor(), 13);
    word |= uint32_t(dev.MOV_GetRollDubleAxisIsReady() & 3) << 16;
    word |= Bit(dev.SYS_GetWorkReadyState(), 19);
    word |= (dev.SYS_GetInputIO() >> 8 & 0xFF) << 24;
    return word;
}

// Even bits are the manual-move flags held here and odd bits are the device's moving states, for
// X, Y and height in that order. It returns 0 when not connected.
uint32_t CMotion::GetMotionState()
{
    const BrindleApi& dev = m_context.Dev();
    if (!m_context.Connected()) return 0;
    uint32_t word = 0;
    word |= Bit(m_state.manualX != 0, 0);
    word |= Bit(dev.MOV_XIsMoving(nullptr), 1);
    word |= Bit(m_state.manualY != 0, 2);
    word |= Bit(dev.MOV_YIsMoving(nullptr, nullptr), 3);
    word |= Bit(m_state.manualHeight != 0, 4);
    word |= Bit(dev.MOV_ZIsMoving(nullptr, nullptr), 5);
    return word;
}

uint32_t CMotion::GetInputDevState()
{
    return m_context.Dev().SYS_GetInputIO();
}

int CMotion::IsWorkReady()
{
    return m_context.Dev().SYS_GetWorkReadyState();
}

int CMotion::GetSecurityDoorState()
{
    return m_context.Dev().SYS_GetDoorSwitchState();
}

int CMotion::GetRollMode()
{
    return m_context.Module().rollMode;
}

uint32_t CMotion::GetTcmSwitch()
{
    return m_context.Dev().SYS_GetOutputIO() >> 12 & 0xF;
}

int CMotion::UVSafeCheck()
{
    const BrindleApi& dev = m_context.Dev();
    // The crash state is read once and used in both branches.
    const int crash = dev.MOV_GetCrashStopState();
    if (dev.MOV_XIsMoving(nullptr)) return crash != 0 ? 1 : 0;
    // When X is stopped, the result is 1 after 1 ms only if X is still stopped or a crash stop was
    // read. An X that started moving in that time without a crash gives 0.
    Sleep(1);
    return crash || !dev.MOV_XIsMoving(nullptr) ? 1 : 0;
}

int CMotion::QueryMovIsEmergency()
{
    const BrindleApi& dev = m_context.Dev();
    if (!m_context.Connected() || !dev.SYS_CarEmgIsValid()) return 0;
    // The emergency is read a second time, and then only while the USB link reports OK. Otherwise
    // the result is 0.
    return dev.SYS_UsbComIsOk() ? dev.SYS_CarEmgIsValid() : 0;
}
