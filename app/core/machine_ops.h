#pragma once
// CMachineOps: the machine operations outside a job, as the windows ask them (the toolbar and move pad, the
// maintenance pages, the media dialogs, the wait dialog's operations) and the machine's state they show. The
// windows reach the print-job driver only through this owner and the print road; the application object keeps the
// driver.
//
// Lock: the machine-operation lock (OperationLock). The wait dialog's operations hold it for their whole run; the
// operations below that move or set the machine take it for their call (on the UI thread in a wait that serves
// the sends of the thread holding it), but for the main window's own (its board connection, key moves, timer and
// start-up and shut-down steps); a stop never waits for it, so that it can end a move at once; the queries read
// the driver's state words without it. Lock order: the machine-operation lock before the print start's and
// the waiting list's (CPrintRoad); a thread holding one of those never takes this one.
#include "common/print_param.h"
#include "jobdriver/kestrin.h"
#include "platform/kernel/sync.h"

#include <atomic>
#include <cstdint>
#include <string>

struct MachineOpParams;
class CKeMachineOps;

// Runs one operation of the wait dialog on the driver with abort as its abort flag; 0 for an operation outside
// the table.
int RunMachineOperation(CKeMachineOps& driver, const MachineOpParams& p, int* abort);

class CMachineOps
{
  public:
    explicit CMachineOps(CKestrin& driver) : m_driver(driver) {}
    CMachineOps(const CMachineOps&) = delete;
    CMachineOps& operator=(const CMachineOps&) = delete;

    // ---- The lock and the wait dialog's operations.
    CCriticalSection& OperationLock() { return m_lock; }
    // Runs one operation of the wait dialog on the driver (the caller holds the lock); its result, 0 for none.
    int RunOperation(const MachineOpParams& params, int* abort) { return RunMachineOperation(m_driver, params, abort); }
    // A wait dialog's operation runs (set by the dialog's worker while it holds the lock; the status thread reads
    // it).
    bool OperationRunning() const { return m_running.load() != 0; }
    void SetOperationRunning(bool on) { m_running.store(on ? 1u : 0u); }

    // A head-state refresh asked for the status thread's next poll (the head page's apply after a voltage or ink
    // change): asked on the UI thread, taken (read and cleared) by the status thread, which then refreshes once.
    void AskHeadRefresh() { m_headRefreshAsked.store(1u); }
    bool TakeHeadRefreshAsk() { return m_headRefreshAsked.exchange(0u) != 0; }

    // ---- The machine's state (no lock).
    tag_Printer_Info* PrinterInfo() { return m_driver.GetCurPrinterInfo(); }
    // The driver's copy of the parameter block (null before the parameters were handed over); the media dialogs
    // and the work view set single fields in it beside the application's block.
    tag_PRINT_PARAM* DriverParameter() { return m_driver.GetCurrentParameter(); }
    int PrintStatus() const { return m_driver.GetPrintStatus(); }
    int CarriagePosition() { return m_driver.Motion().GetCarriagePosition(); }
    int CurYPosition() { return m_driver.Homing().GetCurYPosition(); }
    int AxisYPosition(int& y, int& y2) { return m_driver.Motion().GetAxisYPosition(y, y2); }
    int RollMode() { return m_driver.Motion().GetRollMode(); }
    uint32_t MotionState() { return m_driver.Motion().GetMotionState(); }
    uint32_t MotionSwitchState() { return m_driver.Motion().GetMotionSwitchState(); }
    int CappingState() const { return m_driver.Capping().GetCappingState(); }
    int FlashPrintState() { return m_driver.Ink().GetFlashPrintState(); }
    int IsWorkReady() { return m_driver.Motion().IsWorkReady(); }
    // Whether the carriage height is safe for a move over the capping station.
    int CappingHeightSafe() { return m_driver.Capping().CheckCapingHeightIsSecurity(); }
    uint32_t HeightModuleState(unsigned& count) { return m_driver.Capping().CMH_GetModuleState(count); }
    int XMoveModules(float* ratio) { return m_driver.ManualMotion().CalculateXMoveModules(ratio); }
    int YMoveModules(float* ratio) { return m_driver.ManualMotion().CalculateYMoveModules(ratio); }
    int RegisterReport(std::string& out) { return m_driver.GenerateRegValReport(out); }

    // ---- Operations that move or set the machine (each under the lock).
    int ManualMove(unsigned axis, int direction, unsigned speed, unsigned distance, unsigned wait, unsigned flags);
    // Never waits for the lock.
    void ManualStopMove(unsigned axis, int flag) { m_driver.Motion().ManualStopMove(axis, flag); }
    void SetFlashPrint(int on);
    void SetTcmSwitch(unsigned switches);
    int SetRollOrFlatMode(int mode);
    int ShoveInk();
    int SetChannelFireWidth();
    int ResetUvOrigin();
    int ResetCarriage();
    void ResetInkCycleCtl();
    int UpdateHeadTemperature();
    int UpdateStdVoltage();
    int UpdateInkCurve();
    int CheckHomePosition(int unused, int withY);
    int SetDetectorPos(int on);
    void EnableYXRun(int on);

    // ---- The main window's start-up and shut-down threads, its timer, its status display and the board arriving
    // and leaving. These take no lock, as the main window has always called them.
    // Opens the board for the window (folder: the program folder to connect from, or null); non-zero when open.
    int ConnectBoard(HWND window, const char* folder) { return m_driver.ConnectDevice(window, 0, folder); }
    int BoardConnected() { return m_driver.DeviceIsConnected(); }
    // Whether the last board opened took long enough to be a first power-on.
    int FirstPowerOn() const { return m_driver.IsFirstPowerOn(); }
    // Whether the printer is an extended device (as the last board opened said).
    int ExtendedDevice() { return m_driver.GetCurPrinterInfo()->bSuperDevice; }
    void SetErrorOutput(int on) { m_driver.Ink().SetErrorOutput(on); }
    int YSyncError() { return m_driver.Motion().IsYSyncOccurError(); }
    int ExtKeyState(unsigned short& key) { return m_driver.Motion().GetExtKeyState(key); }
    // Whether the carriage stands within an inch of home, without waiting for the X axis to stop.
    int CarriageNearHome() { return m_driver.Homing().CarriageIsInHome(0, 1.0f); }
    int FiberConnected() { return m_driver.Link().IsFiberConnected(); }
    // A move the arrow keys start: the axis in the direction by distance (speed, wait and flags 0).
    int KeyMove(unsigned axis, int direction, unsigned distance)
    {
        return m_driver.ManualMotion().ManualMove(axis, direction, 0, distance, 0, 0);
    }
    void FlashPrintOff() { m_driver.Ink().SetFlashPrint(0); }
    // Caps the heads at the station, without an abort flag.
    int CapHeads() { return m_driver.Capping().DoPrintHeadCaping(1, nullptr); }
    int GoProtectedPosition() { return m_driver.Homing().GoProtectedPos(); }
    // The safe power-down at the program's exit, after all motion has stopped: 1 done, 0 without a board or
    // initialisation.
    int SecurityExit() { return m_driver.SecurityExit(); }

    // ---- The core's road to the driver: the printer start, the parameter hand-over, the status thread's polls and
    // the media measurement. These take no lock, as the core has always called them; the windows call the
    // operations and queries above.
    // Sets the driver up and brings the board up (CKestrin::Initialize).
    int Initialize(const char* folder, unsigned uiThreadId, int mode, tag_PrintHeadOpt* headOpt)
    {
        return m_driver.Initialize(folder, uiThreadId, mode, headOpt);
    }
    // Copies block into the driver's parameter block; keepMotion leaves the motion set-up as it is. 1.
    int SetPrintParameter(const tag_PRINT_PARAM* block, int keepMotion)
    {
        return m_driver.SetPrintParameter(block, keepMotion);
    }
    int LastJobError() const { return m_driver.GetLastError(); }
    void PauseJob() { m_driver.Pause(); }
    int ContinueJob() { return m_driver.Continue(); }
    int MediaException() { return m_driver.GetMediaException(); }
    IKeHoming& Homing() { return m_driver.Homing(); }
    IKeCapping& Capping() { return m_driver.Capping(); }
    IKeMotion& Motion() { return m_driver.Motion(); }
    IKeManualMotion& ManualMotion() { return m_driver.ManualMotion(); }
    IKeMedia& Media() { return m_driver.Media(); }
    IKeHeadDrive& HeadDrive() { return m_driver.HeadDrive(); }
    IKeInk& Ink() { return m_driver.Ink(); }

    // The driver itself, for tests' checks; the core and the windows call the operations above (the tree check
    // keeps the windows off it).
    CKestrin& Driver() { return m_driver; }

  private:
    // Runs f under the lock.
    template <class F> auto Locked(F&& f);

    CKestrin& m_driver;
    CCriticalSection m_lock;
    std::atomic<uint32_t> m_running{0};
    std::atomic<uint32_t> m_headRefreshAsked{0};
};
