#pragma once
// CKeMachineOps: the machine, the one interface through which the driver's callers reach the machine control: the
// board connection and its initialisation after power-on (InitKestrin), the safe power-down, the EEPROM record, and
// the machine's subsystems (kestrin_subsystems.h: homing, capping and the carriage-height axis, motion, manual
// motion, media, head drive, ink, cleaning, the sub-board link, the tile line), each handed out as the interface of
// the operations the main program calls. The print-job driver (CKestrin, kestrin.h) is one; the subsystems
// themselves are the library's own.
//
// Threads: the operations are called from the main program's threads and the print thread without a lock of their
// own; the flags another thread polls are atomics. Only the Y count bookkeeping takes the Y-count lock.
#include "common/board_records.h"

#include "jobdriver/kestrin_context.h"
#include "jobdriver/kestrin_export.h"
#include "jobdriver/kestrin_state.h"
#include "jobdriver/kestrin_subsystems.h"
#include <cstdint>
#include <string>

// The machine control: declared before the interface block, so that nothing of it is shown.
class CKeObj;

KESTRIN_INTERFACE_BEGIN

struct HWND__;
using HWND = HWND__*;

// The marker word SaveParamToDevice puts into the record it reads back.
constexpr uint32_t kEpromRecordMarker = 0x4B45524Fu;

class CKeMachineOps
{
  public:
    CKeMachineOps(const CKeMachineOps&) = delete;
    CKeMachineOps& operator=(const CKeMachineOps&) = delete;

    // ---- Connection and board initialisation
    // Opens the board, timing the open on the kernel clock; a non-zero result means open.
    int ConnectDevice(HWND window, int unused, const char* programFolder);
    int IsFirstPowerOn() const;
    int DeviceIsConnected();
    // The board brought up, InitBoard's result as its caller's integer (KeInitResult): 0 success, or a negative
    // code: the device layer's own (no board), -3 DSP restart, -4 head board link or motion card, -6 / -7 board
    // microcontroller, -8 fibre link, -9 valid-data mask.
    int InitKestrin(const char* unused = nullptr, int unused2 = 0);
    // Safe power-down at program exit, after all motion has stopped: 1 done, 0 without a board or initialisation.
    int SecurityExit();
    // The board EEPROM record: written, read back and checked (1), or 0; read (1 when whole and its CRC right).
    int SaveParamToDevice(tag_EPROM_DATA* record);
    int LoadParamFromDevice(tag_EPROM_DATA* record);
    // Does nothing; 1.
    int SetChannalFireWidth();
    // The board's media-fault input while the link works, else 0.
    int GetMediaException();

    // The machine-control side of the driver's SetPrintParameter, after it has copied the caller's block into the
    // current one: head-group divisor, carriage-height scale, motion option 0x800, the Y synchronisation limit
    // (outside a job) and the motion configuration. 1.
    int SetMachineParameter(int keepMotion);

    // ---- Register report (regreport.cpp)
    // A text dump of the main board's registers, the sub-boards' and the linked head-driver boards' information
    // words into out; 0 and "Usb disconnected" without a board, else 1.
    int GenerateRegValReport(std::string& out);

    // ---- The machine's subsystems, as their callers reach them (kestrin_subsystems.h).
    IKeHoming& Homing();
    IKeCapping& Capping();
    IKeMotion& Motion();
    IKeManualMotion& ManualMotion();
    IKeMedia& Media();
    IKeHeadDrive& HeadDrive();
    IKeInk& Ink();
    IKeCleaning& Cleaning();
    IKeLink& Link();
    IKeTileLine& TileLine();

    // ---- The state the machine's subsystems share, and the context the operations work on: its records, device
    // table and host.
    KeMachineState& MachineState();
    const KeMachineState& MachineState() const;
    CKeContext& Context() const;

  protected:
    // On the machine control the operations reach (the library's own).
    explicit CKeMachineOps(CKeObj& machine) : m_ke(machine) {}
    ~CKeMachineOps() = default;

  private:
    CKeObj& m_ke;
};

KESTRIN_INTERFACE_END
