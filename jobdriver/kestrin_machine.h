#pragma once
// CKeMachineOps: the machine's operations, the one interface through which the driver's callers reach the machine
// control: the board connection and its initialisation after power-on (InitKestrin), the safe power-down, the EEPROM
// record, and the operations of the machine's subsystems (head drive, motion, manual motion, media, head care and
// cleaning, capping and the carriage-height axis, homing, the sub-board serial link, the tile line), each with its
// signature and result. The print-job driver (CKestrin, kestrin.h) is one; the subsystems themselves are the
// library's own.
//
// Threads: the operations are called from the main program's threads and the print thread without a lock of their
// own; the flags another thread polls are atomics. Only the Y count bookkeeping takes the Y-count lock.
#include "common/board_records.h"
#include "common/job_records.h"
#include "common/print_param.h"

#include "jobdriver/kestrin_context.h"
#include "jobdriver/kestrin_export.h"
#include "jobdriver/kestrin_state.h"
#include <cstdint>
#include <string>

// The machine control: declared before the interface block, so that nothing of it is shown.
class CKeObj;

KESTRIN_INTERFACE_BEGIN

struct HWND__;
using HWND = HWND__*;
struct tag_SPT_CFG;
struct tag_WaveVolAdjLKT;
struct tag_GHWAVETIMESEG;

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
    int EnableDrvSet(int on);
    int EnableDrvConnect(int on);
    // Safe power-down at program exit, after all motion has stopped: 1 done, 0 without a board or initialisation.
    int SecurityExit();
    // The board EEPROM record: written, read back and checked (1), or 0; read (1 when whole and its CRC right).
    int SaveParamToDevice(tag_EPROM_DATA* record);
    int LoadParamFromDevice(tag_EPROM_DATA* record);
    int IsInited() const;

    // ---- Small queries and operations that do nothing on this machine
    int CarriageIsInHome(int wait, float inches);
    int GetMediaException();
    int ManualYStart(int) { return 1; }
    int SetChannalFireWidth();
    int GetOnlineState() { return 1; }
    void EnableTcmYMove(int on);
    int GetTcmTitleHeightIsSafe() const;

    // ---- Head drive (waveforms, voltages, Vcom)
    int EnableRicohVcomOut(int on, int mode);
    int PH_UpdateTemprature();
    int SetRicohVoltageOffset(tag_WaveVolAdjLKT* table);

    // ---- Head voltage and temperature through the board microcontrollers
    int VT_UpdateStdVoltage();
    int VT_RefreshData();
    int VT_EnableVolAdj(int on);
    int VT_SetADstdVol(float volts);
    int VT_VoltageIsOK() { return 1; }
    int VT_UpdateInkCurve() { return 1; }
    int CheckPhVoltageIsOk();
    int EnterIdleMode(float volts);
    // The mask of heads loaded (2 bits a head), 0 when the sub-board is absent, or -1 .. -5 for the failing step.
    int LoadKJ4WaveForm(const char* file, unsigned subBoard, unsigned headMask, unsigned flags);
    int GetWaveFormData(unsigned subBoard, unsigned head, unsigned char* buffers[2]);
    int DownLoadSptPhCfg(tag_SPT_CFG*) { return -1; }
    int DownX1001Cfg(unsigned char*, int) { return 1; }

    // ---- Motion configuration and manual stop
    // The motion record from the parameter block with the dividers worked out, handed to the board; 1.
    int UpdateMovConfig();
    void SetYSyncMaxoff();
    // Axis codes: 0 carriage height, 1 X, 2 Y, 3 all, 6 roll and roll clip.
    void ManualStopMove(unsigned axis, int flag);
    void EnableRollMode(int on);
    int ResetDoubleYSyncCtl();
    int ResetCarMovEmgengcy();
    void SetTcmSwitch(unsigned switches);
    int SetTCDetectorUp(int) { return 1; }
    void Low_ReCountYML();

    // ---- Manual motion, move ranges, travel ratios, roll and flat mode: the machine's manual motion
    // (machine/internal/manual.h) Axis 0 X, 1 Y, 2 carriage height (or the roll clip), 5 station axis (wait: the
    // station axis 1 to 4), 6 roll clip. flags: bit 0 lifts the cut to the room, bit 1 clear feeds with the option,
    // bits 2 and 3 clear enable the first and second Y output. 1 started (X, Y: Y always 1); axis 2 the result of its
    // command; else 0.
    int ManualMove(unsigned axis, int direction, unsigned speed, unsigned distance, unsigned wait, unsigned flags);
    // X to x counts from home and (machine type 1) Y to y feed units, both cut to their travel; 1.
    int MoveCMVToSpecialPos(int x, int y, int wait, int* abort);
    // 1 when X and Y both stand, 0 aborted.
    int WaitXYMovStop(int* abort);
    // Distance in mm to the positive limit (axis 0 X, 1 Y on machine type 1); 0 when not homed, aborted or n/a.
    float CalMovMaxRange(unsigned axis, int* abort);
    // Measured travel over commanded travel of a move of each axis; 1 measured, 0 not.
    int CalculateXMoveModules(float* ratio);
    int CalculateYMoveModules(float* ratio);
    // The raw Y count of half a nozzle row's feed, averaged over three feeds.
    int CalYResExpiation();
    // 0 the Y encoder counts forward; -1 it stands, -2 it counts backwards, -3 it reads 0, -4 it reads negative,
    // -5 no verdict within 10 s.
    int CheckYEncDev();
    // 1 roll, 0 flat: 1; 0 when the move to the roll position fails; else the board's answer.
    int SetRollOrFlatMode(int mode);

    // ---- Media measurement: the machine's media subsystem (machine/internal/media.h)
    // Edges and width of the medium under the carriage into record (count must be 1): 0 measured, -1 a count
    // other than 1 (nothing moved), -6 uncapping failed, -7 still unsafe, -2 no edge, -3 a single edge.
    int MeasureMaterial(tag_MATERIAL_INFO* record, int count, int scanDistance, int* abort);
    // Y to within 40 feed units of target, correcting for a feed that travels more or less than commanded: 1, or
    // 0 failed or aborted.
    int CheckYAxisPos(int target, int* abort);

    // ---- Position, switch and state queries
    int GetCarriagePosition();
    int GetMaterialPosition();
    int GetAxisYPosition(int& y, int& y2);
    int GetCurYPosition();
    int IsYSyncOccurError();
    uint32_t GetMotionSwitchState();
    uint32_t GetMotionState();
    uint32_t GetInputDevState();
    int IsWorkReady();
    int GetSecurityDoorState();
    int GetTcDetectoState() { return GetSecurityDoorState(); }
    int GetInkException() { return 0; }
    int GetRollMode();
    int GetExtKeyState(unsigned short&) { return 0; }
    uint32_t GetTcmSwitch();
    int UVSafeCheck();
    int QueryMovIsEmgency();

    // ---- Gray modes, waveform download and the voltage look-up table
    // Sets the gray mode (bits a dot) and loads its waveform set into every head-driver channel when it is not
    // there yet; the third argument is not used. 1, or 0 after a failure the operator was told of.
    int SetPhGrayMode(unsigned grayMode, int force, int unused = 0);
    // Measures the voltage look-up table of every mapped channel into the table given by SetRicohVoltageOffset.
    // progress (0..100) and abort may be null; abort is only read. 1 measured, 0 refused, failed or aborted.
    int ReCalRicohVolLKT(int* progress, int* abort);
    // The driver setting for volts on channel from the look-up table; 0 without a measured entry.
    int GetRicohVolSetVal(unsigned channel, float volts, int* out);

    // ---- Ink supply, flash jetting and ink pushing
    void SetFlashPrint(int on);
    int GetFlashPrintState();
    int GetPrintState();
    // The switch, then the mask of supply channels, as the device layer takes them.
    void EnableInkSupply(int on, unsigned channelMask);
    void ResetInkCycleCtl();
    int QueryManualPurgePressed();
    int GetInkTankState();
    // Pushes ink at the capping position, or with atFarEnd at the far end of the travel. 1, or 0 when the abort
    // flag ended the pump-driven purge.
    int ShoveInk(int* abort, int atFarEnd);
    // A purge through the carriage's purge outputs (mask); command bit 0 set: a stop. 1.
    int SetShoveInk(unsigned command, unsigned mask, int* abort);
    void SetIdlePumpWork(int) {}
    void SetDischargerState(int) {}
    void SetErrorOutput(int) {}

    // ---- Head cleaning (machine/internal/cleaning.h). The cleanings block on the caller's thread; abort is a flag
    // another thread may set (null: never aborted), only ever read. Where a wipe runs, an Escape toggle ends it. The
    // cleaning in use, by the machine kind: 1 done (on a table machine the table cleaning's result), 0 the carriage did
    // not reach the clean position, the abort flag was set or Y could not be put back.
    int CleanHead(int* abort, int unused, unsigned headGroupMask);
    // A table machine's station at the capping position: 1 done; 0 failed or aborted; -2 a move failed or aborted.
    int CleanHead_Veska(int* abort, unsigned unused = 0);
    // Cleaning into the capping station: 1 done; 0 failed.
    int CleanHead_Caping(int* abort, int unused1 = 0, unsigned unused2 = 0);
    // A purge with the heads lifted above zero: 0 done; -2 not at the clean position; -3 lift failed; -4 the
    // heads could not go back to their start height.
    int CleanHead_Gastrel(int* abort, int unused1 = 0, unsigned unused2 = 0);
    // The tile printer's cleaning: purge into the cap, wipe by carriage strokes. 1 done; 0 failed or aborted.
    int CleanHead_VeskaTcm(int* abort, unsigned unused = 0);
    // The high flash into the station, with checkHome after sending the carriage home. 1 flashed; 0 not flashed
    // (not at home, head voltages not confirmed, the flash height not reached, a frequency of 0).
    int HighFlashJet(int* abort, int checkHome);

    // ---- Conversions shared by the operations
    // X counts to whole millimetres (half away from zero); dots to millimetres with one decimal.
    static int CountsToMm(int counts, float dpi);
    static float DotsToTenthMm(int dots, float dpi);

    // The machine-control side of the driver's SetPrintParameter, after it has copied the caller's block into the
    // current one: head-group divisor, carriage-height scale, motion option 0x800, the Y synchronisation limit
    // (outside a job) and the motion configuration. 1.
    int SetMachineParameter(int keepMotion);

    // ---- Capping and the carriage-height axis: the machine's capping subsystem (machine/internal/capping.h).
    // 1 when the heads are high enough for the carriage to travel sideways, else 0.
    int CheckCapingHeightIsSecurity();
    // cap 1 caps, 0 uncaps: 1 done or nothing to do, -1 capping refused (not homed), else the capping's code
    // (-2 a failed or aborted height or X move, which never marks the heads capped).
    int DoPrintHeadCaping(int cap, int* abort);
    // 1 done, 0 aborted before the first stroke, -1 .. -3 a stroke that timed out.
    int DoScrapHead(int* abort);
    int GetCappingState() const;
    int CheckCarriagePosition(int target, int tolerance, int speedIndex);
    int CMH_CarMoveTo(int target, int* abort, int unused = 0);
    int CMH_CarMoveTo(float mm, int* abort);
    int CMH_CarMoveTo_ORBISK(int target, int* abort, int liftFirst);
    int CMH_CarMove(float mm, int wait, int* abort);
    int CMH_CarVHMovDest(int* abort, int flash);
    int CMH_CarVHMovDest_Orbisk(int* abort, int flash);
    int CMH_CarVHBackZero(int* abort, int unused = 0);
    int CMH_CarMoveToZeroNoLmt(int* abort);
    // The medium's surface found with the height detector: 0, or -1 .. -10; the count where the detector met it
    // goes to the printer information.
    int CMH_AutoDetected(int* abort, int mode);
    int CMH_AutoDetected_ORBISK(int* abort, int unused = 0);
    int CMH_CompareSpecHeight(int count);
    float CMH_GetCarVMHPos();
    uint32_t CMH_GetModuleState(unsigned& count);
    int CMH_SetPosVal(int count);
    int CMH_SetDetectorPos(int on);
    int CMH_ResetCheck();

    // ---- Homing and origin resets: the machine's homing subsystem (machine/internal/homing.h). Escape pressed while
    // one runs stops every axis and returns 0.
    int ResetCarriage();
    int ResetMecOrigin();
    int ResetUvOrigin();
    int ResetPondrelOrigin();
    // 1 at home, 0 not safe to move or capped, -1 failed.
    int CheckHomePosition(int unused, int withY);
    int GoProtectedPos();
    int BackYZeroPos();
    int MoveYToDestPos(int y);
    // ---- Sub-board serial link (the machine's link subsystem, machine/internal/link.h), fibre link and re-attachment
    // (its head groups, machine/internal/headgroups.h) Command packets of 8 bytes: 0xA5 or 0xF5, the command, four data
    // bytes (zero when data is null), a check byte (XOR of bytes 0 to 5) and its inverse. RS485SendCmd: 1 sent, else
    // the result of one more write after a reset. RsTxCommand: the channel's write result.
    int RS485SendCmd(unsigned char command, const unsigned char* data);
    int RsTxCommand(char command, const unsigned char* data, int resetFirst);
    // Asks the sub-board to send its last packet again (command 7).
    int RsRequestMcuSendLastPacket();
    // Gathers one 8-byte reply (0xF9, six data bytes, XOR of bytes 0 to 6) from the channel's fragments into out:
    // 0 a valid reply; -1 none after two resend requests; -2 a resend request failed.
    int RsReciveDataPacket(unsigned char* out);
    // 1 when the board's serial buffer delivered a packet whose check byte is right (any first byte), else 0.
    int RS485RecvDataPacket(unsigned char* out);
    int UARTClearFIFO(unsigned) { return 0; }
    int IsFiberConnected();
    // Opens the fibre link again and brings the sub-boards and engines back (ReconnectFibre; KeReconnectResult): 1;
    // -8 link, -4 a head board or the motion card, -7 fire width.
    int FiberReConnect();
    // Takes over a board that an earlier run initialised, without initialising it again: 1, or 0 when that is not
    // possible (no board, not initialised, carriage away from home, a failing step).
    int QueryIsSysInited();
    int SetCardInitedResult(int value);

    // ---- Register report (regreport.cpp)
    // A text dump of the main board's registers, the sub-boards' and the linked head-driver boards' information
    // words into out; 0 and "Usb disconnected" without a board, else 1.
    int GenerateRegValReport(std::string& out);

    // ---- Tile-conveyor transfer: the machine's tile line (machine/internal/tile.h)
    // The line switch: 0 turns the line off (fixtures released, roll stopped); any other value also lifts a
    // manual hold of the roll.
    void SetVeskaTcmLineState(int state);
    // Allows the roll clip to run with the conveyor.
    void EnableYXRun(int on);
    // One poll of the tile line, called periodically by a host from one thread: debounces the line's inputs, runs
    // the conveyor, clamps, cycles and releases the tile and keeps the roll clip in step; the stage goes to the
    // printer information. 1 when a tile was released during this call (out := the Y position then), and 1
    // without writing out when Y moves are not allowed (the fixtures are released); else 0.
    int PorcVeskaTcmTileTransfer(unsigned* out, int unused);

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
