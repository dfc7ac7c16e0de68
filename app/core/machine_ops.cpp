/*
 * Runs the wait dialog's machine operations on the driver and wraps each setting or moving call in
 * the machine-operation lock. RunMachineOperation picks one driver call by operation code and
 * returns its result, with the caller holding the lock. Each CMachineOps member here hands one
 * driver call to Locked, so these calls run one at a time, with each other and with any holder of
 * OperationLock.
 */
#include "app/core/machine_ops.h"

#include "app/core/app_dialogs.h"
#include "platform/ui/wnd.h"

#include <mutex>

// abort goes to each driver call unchanged; kOpDetect passes 0 when detectModeSwitch is set and 1
// otherwise, and an unknown op returns 0 without touching the driver.
int RunMachineOperation(CKeMachineOps& k, const MachineOpParams& p, int* abort)
{
    switch (p.op) {
    case kOpDetect:
        return k.Capping().CMH_AutoDetected(abort, p.detectModeSwitch ? 0 : 1);
    case kOpHeightZero:
        return k.Capping().CMH_CarVHBackZero(abort, 1);
    case kOpHeightPrint:
        return k.Capping().CMH_CarVHMovDest(abort, 0);
    case kOpMoveTo:
        return k.ManualMotion().MoveCMVToSpecialPos(p.targetX, p.targetY, 1, abort);
    case kOpHeightMove:
        return k.Capping().CMH_CarMoveTo(p.distance, abort);
    case kOpCap:
        return k.Capping().DoPrintHeadCaping(1, abort);
    case kOpUncap:
        return k.Capping().DoPrintHeadCaping(0, abort);
    case kOpHeightFlash:
        return k.Capping().CMH_CarVHMovDest(abort, 1);
    case kOpClean:
        return k.Cleaning().CleanHead(abort, 0, p.cleanMode);
    case kOpWaitAxes:
        return k.ManualMotion().WaitXYMovStop(abort);
    default:
        return 0;
    }
}

template <class F> auto CMachineOps::Locked(F&& f)
{
    // The status thread may hold the lock around an idle cleaning whose wait dialog it sends to the UI thread: the
    // UI thread waits serving those sends, or the two would wait on each other.
    if (!m_lock.TryLock()) {
        // On the UI thread the wait keeps serving sent messages and retries TryLock until it
        // succeeds; any other thread blocks in Lock.
        if (AfxIsUiThread())
            AfxWaitServingSends([this] { return m_lock.TryLock(); });
        else
            m_lock.Lock();
    }
    // The lock is already held here; adopt_lock makes the guard release it when f returns or
    // throws, without locking it again.
    std::lock_guard<CCriticalSection> held(m_lock, std::adopt_lock);
    // f's return type becomes the wrapper's: void for the setters below, int for the others.
    return f();
}

int CMachineOps::ManualMove(unsigned axis, int direction, unsigned speed, unsigned distance, unsigned wait,
                            unsigned flags)
{
    return Locked([&] { return m_driver.ManualMotion().ManualMove(axis, direction, speed, distance, wait, flags); });
}

void CMachineOps::SetFlashPrint(int on)
{
    Locked([&] { m_driver.Ink().SetFlashPrint(on); });
}

void CMachineOps::SetTcmSwitch(unsigned switches)
{
    Locked([&] { m_driver.Motion().SetTcmSwitch(switches); });
}

int CMachineOps::SetRollOrFlatMode(int mode)
{
    return Locked([&] { return m_driver.ManualMotion().SetRollOrFlatMode(mode); });
}

int CMachineOps::ShoveInk()
{
    return Locked([&] { return m_driver.Ink().ShoveInk(nullptr, 0); });
}

int CMachineOps::SetChannelFireWidth()
{
    return Locked([&] { return m_driver.SetChannalFireWidth(); });
}

int CMachineOps::ResetUvOrigin()
{
    return Locked([&] { return m_driver.Homing().ResetUvOrigin(); });
}

int CMachineOps::ResetCarriage()
{
    return Locked([&] { return m_driver.Homing().ResetCarriage(); });
}

void CMachineOps::ResetInkCycleCtl()
{
    Locked([&] { m_driver.Ink().ResetInkCycleCtl(); });
}

int CMachineOps::UpdateHeadTemperature()
{
    return Locked([&] { return m_driver.HeadDrive().PH_UpdateTemprature(); });
}

int CMachineOps::UpdateStdVoltage()
{
    return Locked([&] { return m_driver.HeadDrive().VT_UpdateStdVoltage(); });
}

int CMachineOps::UpdateInkCurve()
{
    return Locked([&] { return m_driver.HeadDrive().VT_UpdateInkCurve(); });
}

int CMachineOps::CheckHomePosition(int unused, int withY)
{
    return Locked([&] { return m_driver.Homing().CheckHomePosition(unused, withY); });
}

int CMachineOps::SetDetectorPos(int on)
{
    return Locked([&] { return m_driver.Capping().CMH_SetDetectorPos(on); });
}

void CMachineOps::EnableYXRun(int on)
{
    Locked([&] { m_driver.TileLine().EnableYXRun(on); });
}
