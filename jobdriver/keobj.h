#pragma once
// CKeObj: the machine-control class of the print-job library. It connects the control board, brings the machine
// into a printable state after power-on (InitKestrin), carries the machine operations the main program calls
// outside a job, and is the base of the print-job driver. It works on one context (module_state.h): the device
// table every call goes through, the parameter block, the printer information, the module state, the
// microcontrollers' client and the host; the product's one process context unless it is given another.
//
// Threads: the members are used from the main program's threads and the print thread without a lock of their
// own; the flags another thread polls are atomics. Only the Y count bookkeeping takes the Y-count lock.
#include "common/board_records.h"
#include "jobdriver/machine/machine.h"
#include "jobdriver/module_state.h"
#include "jobdriver/results.h"

#include "jobdriver/kestrin_export.h"
#include <atomic>
#include <cstdint>
#include <list>
#include <mutex>
#include <string>
#include <vector>

KESTRIN_INTERFACE_BEGIN

struct HWND__;
using HWND = HWND__*;
struct tag_SPT_CFG;
struct tag_WaveVolAdjLKT;
struct tag_GHWAVETIMESEG;

// The marker word SaveParamToDevice puts into the record it reads back.
constexpr uint32_t kEpromRecordMarker = 0x4B45524Fu;

class CKeObj
{
  public:
    // On the context given, which outlives the object (by default the process's).
    explicit CKeObj(CKeContext& context = KeProcess());
    virtual ~CKeObj();
    CKeObj(const CKeObj&) = delete;
    CKeObj& operator=(const CKeObj&) = delete;

    // ---- Connection and board initialisation
    // Opens the board, timing the open on the kernel clock; a non-zero result means open.
    int ConnectDevice(HWND window, int unused, const char* programFolder);
    int IsFirstPowerOn() const { return m_firstPowerOn; }
    int DeviceIsConnected();
    // The board brought up, InitBoard's result as its caller's integer (KeInitResult): 0 success, or a negative
    // code: the device layer's own (no board), -3 DSP restart, -4 head board link or motion card, -6 / -7 board
    // microcontroller, -8 fibre link, -9 valid-data mask.
    int InitKestrin(const char* unused = nullptr, int unused2 = 0);
    int EnableDrvSet(int on) { return m_machine.headDrive.EnableDrvSet(on); }
    int EnableDrvConnect(int on) { return m_machine.headDrive.EnableDrvConnect(on); }
    // Safe power-down at program exit, after all motion has stopped: 1 done, 0 without a board or initialisation.
    int SecurityExit();
    // The board EEPROM record: written, read back and checked (1), or 0; read (1 when whole and its CRC right).
    int SaveParamToDevice(tag_EPROM_DATA* record);
    int LoadParamFromDevice(tag_EPROM_DATA* record);
    int IsInited() const { return m_initialised.load(); }

    // ---- Small queries and operations that do nothing on this machine
    int CarriageIsInHome(int wait, float inches) { return m_machine.homing.CarriageIsInHome(wait, inches); }
    int GetMediaException();
    int ManualYStart(int) { return 1; }
    int SetChannalFireWidth() { return CHeadGroups::FireWidthSet(); }
    int GetOnlineState() { return 1; }
    void EnableTcmYMove(int on) { m_machine.state.tcmYMoveAllowed = on; }
    int GetTcmTitleHeightIsSafe() const { return m_machine.state.tileHeightSafe; }

    // ---- Head drive (waveforms, voltages, Vcom)
    int EnableRicohVcomOut(int on, int mode) { return m_machine.headDrive.EnableRicohVcomOut(on, mode); }
    int PH_UpdateTemprature() { return m_machine.headDrive.PH_UpdateTemprature(); }
    int SetRicohVoltageOffset(tag_WaveVolAdjLKT* table)
    {
        m_machine.state.voltageTable = table;
        return 1;
    }

    // ---- Head voltage and temperature through the board microcontrollers
    int VT_UpdateStdVoltage() { return m_machine.headDrive.VT_UpdateStdVoltage(); }
    int VT_RefreshData() { return m_machine.headDrive.VT_RefreshData(); }
    int VT_EnableVolAdj(int on) { return m_machine.headDrive.VT_EnableVolAdj(on); }
    int VT_SetADstdVol(float volts) { return m_machine.headDrive.VT_SetADstdVol(volts); }
    int VT_VoltageIsOK() { return 1; }
    int VT_UpdateInkCurve() { return 1; }
    int CheckPhVoltageIsOk() { return m_machine.headDrive.CheckPhVoltageIsOk(); }
    int EnterIdleMode(float volts) { return m_machine.headDrive.EnterIdleMode(volts); }
    // The mask of heads loaded (2 bits a head), 0 when the sub-board is absent, or -1 .. -5 for the failing step.
    int LoadKJ4WaveForm(const char* file, unsigned subBoard, unsigned headMask, unsigned flags)
    {
        return m_machine.headDrive.LoadKJ4WaveForm(file, subBoard, headMask, flags);
    }
    int GetWaveFormData(unsigned subBoard, unsigned head, unsigned char* buffers[2])
    {
        return m_machine.headDrive.GetWaveFormData(subBoard, head, buffers);
    }
    int DownLoadSptPhCfg(tag_SPT_CFG*) { return -1; }
    int DownX1001Cfg(unsigned char*, int) { return 1; }

    // ---- Motion configuration and manual stop
    // The motion record from the parameter block with the dividers worked out, handed to the board; 1.
    int UpdateMovConfig() { return m_machine.motion.UpdateMovConfig(); }
    void SetYSyncMaxoff() { m_machine.motion.SetYSyncMaxoff(); }
    // Axis codes: 0 carriage height, 1 X, 2 Y, 3 all, 6 roll and roll clip.
    void ManualStopMove(unsigned axis, int flag) { m_machine.motion.ManualStopMove(axis, flag); }
    void EnableRollMode(int on) { m_machine.state.rollModeAvailable = on; }
    int ResetDoubleYSyncCtl() { return m_machine.motion.ResetDoubleYSyncCtl(); }
    int ResetCarMovEmgengcy() { return m_machine.motion.ResetCarMovEmgengcy(); }
    void SetTcmSwitch(unsigned switches) { m_machine.motion.SetTcmSwitch(switches); }
    int SetTCDetectorUp(int) { return 1; }
    void Low_ReCountYML() { m_machine.motion.Low_ReCountYML(); }

    // ---- Manual motion, move ranges, travel ratios, roll and flat mode: the machine's manual motion
    // (machine/manual.h) Axis 0 X, 1 Y, 2 carriage height (or the roll clip), 5 station axis (wait: the station axis 1
    // to 4), 6 roll clip. flags: bit 0 lifts the cut to the room, bit 1 clear feeds with the option, bits 2 and 3 clear
    // enable the first and second Y output. 1 started (X, Y: Y always 1); axis 2 the result of its command; else 0.
    int ManualMove(unsigned axis, int direction, unsigned speed, unsigned distance, unsigned wait, unsigned flags)
    {
        return m_machine.manual.ManualMove(axis, direction, speed, distance, wait, flags);
    }
    // X to x counts from home and (machine type 1) Y to y feed units, both cut to their travel; 1.
    int MoveCMVToSpecialPos(int x, int y, int wait, int* abort)
    {
        return m_machine.manual.MoveCMVToSpecialPos(x, y, wait, abort);
    }
    // 1 when X and Y both stand, 0 aborted.
    int WaitXYMovStop(int* abort) { return m_machine.manual.WaitXYMovStop(abort); }
    // Distance in mm to the positive limit (axis 0 X, 1 Y on machine type 1); 0 when not homed, aborted or n/a.
    float CalMovMaxRange(unsigned axis, int* abort) { return m_machine.manual.CalMovMaxRange(axis, abort); }
    // Measured travel over commanded travel of a move of each axis; 1 measured, 0 not.
    int CalculateXMoveModules(float* ratio) { return m_machine.manual.CalculateXMoveModules(ratio); }
    int CalculateYMoveModules(float* ratio) { return m_machine.manual.CalculateYMoveModules(ratio); }
    // The raw Y count of half a nozzle row's feed, averaged over three feeds.
    int CalYResExpiation() { return m_machine.manual.CalYResExpiation(); }
    // 0 the Y encoder counts forward; -1 it stands, -2 it counts backwards, -3 it reads 0, -4 it reads negative,
    // -5 no verdict within 10 s.
    int CheckYEncDev() { return m_machine.manual.CheckYEncDev(); }
    // 1 roll, 0 flat: 1; 0 when the move to the roll position fails; else the board's answer.
    int SetRollOrFlatMode(int mode) { return m_machine.manual.SetRollOrFlatMode(mode); }

    // ---- Media measurement: the machine's media subsystem (machine/media.h)
    // Edges and width of the medium under the carriage into record (count must be 1): 0 measured, -1 a count
    // other than 1 (nothing moved), -6 uncapping failed, -7 still unsafe, -2 no edge, -3 a single edge.
    int MeasureMaterial(tag_MATERIAL_INFO* record, int count, int scanDistance, int* abort)
    {
        return m_machine.media.MeasureMaterial(record, count, scanDistance, abort);
    }
    // Y to within 40 feed units of target, correcting for a feed that travels more or less than commanded: 1, or
    // 0 failed or aborted.
    int CheckYAxisPos(int target, int* abort) { return m_machine.media.CheckYAxisPos(target, abort); }

  protected:
    // 0; or the failure of a scan (-1 none found or cancelled, -2 some found).
    int CheckMaterial(int* edges, int count, int distance)
    {
        return m_machine.media.CheckMaterial(edges, count, distance);
    }
    int QueryMaterial(int direction, int distance, int* edges, int count)
    {
        return m_machine.media.QueryMaterial(direction, distance, edges, count);
    }
    void WaitXStands() { m_machine.media.WaitXStands(); }

  public:
    // ---- Position, switch and state queries
    int GetCarriagePosition() { return m_machine.motion.GetCarriagePosition(); }
    int GetMaterialPosition() { return m_machine.motion.GetMaterialPosition(); }
    int GetAxisYPosition(int& y, int& y2) { return m_machine.motion.GetAxisYPosition(y, y2); }
    int GetCurYPosition() { return m_machine.homing.GetCurYPosition(); }
    int IsYSyncOccurError() { return m_machine.motion.IsYSyncOccurError(); }
    uint32_t GetMotionSwitchState() { return m_machine.motion.GetMotionSwitchState(); }
    uint32_t GetMotionState() { return m_machine.motion.GetMotionState(); }
    uint32_t GetInputDevState() { return m_machine.motion.GetInputDevState(); }
    int IsWorkReady() { return m_machine.motion.IsWorkReady(); }
    int GetSecurityDoorState() { return m_machine.motion.GetSecurityDoorState(); }
    int GetTcDetectoState() { return GetSecurityDoorState(); }
    int GetInkException() { return 0; }
    int GetRollMode() { return m_machine.motion.GetRollMode(); }
    int GetExtKeyState(unsigned short&) { return 0; }
    uint32_t GetTcmSwitch() { return m_machine.motion.GetTcmSwitch(); }
    int UVSafeCheck() { return m_machine.motion.UVSafeCheck(); }
    int QueryMovIsEmgency() { return m_machine.motion.QueryMovIsEmgency(); }

    // ---- Gray modes, waveform download and the voltage look-up table
    // Sets the gray mode (bits a dot) and loads its waveform set into every head-driver channel when it is not
    // there yet; the third argument is not used. 1, or 0 after a failure the operator was told of.
    int SetPhGrayMode(unsigned grayMode, int force, int unused = 0)
    {
        return m_machine.headDrive.SetPhGrayMode(grayMode, force, unused);
    }
    // Measures the voltage look-up table of every mapped channel into the table given by SetRicohVoltageOffset.
    // progress (0..100) and abort may be null; abort is only read. 1 measured, 0 refused, failed or aborted.
    int ReCalRicohVolLKT(int* progress, int* abort) { return m_machine.headDrive.ReCalRicohVolLKT(progress, abort); }
    // The driver setting for volts on channel from the look-up table; 0 without a measured entry.
    int GetRicohVolSetVal(unsigned channel, float volts, int* out)
    {
        return m_machine.headDrive.GetRicohVolSetVal(channel, volts, out);
    }

    // ---- Ink supply, flash jetting and ink pushing
    void SetFlashPrint(int on) { m_machine.ink.SetFlashPrint(on); }
    int GetFlashPrintState() { return m_machine.ink.GetFlashPrintState(); }
    int GetPrintState() { return m_machine.ink.GetPrintState(); }
    // The switch, then the mask of supply channels, as the device layer takes them.
    void EnableInkSupply(int on, unsigned channelMask) { m_machine.ink.EnableInkSupply(on, channelMask); }
    void ResetInkCycleCtl() { m_machine.ink.ResetInkCycleCtl(); }
    int QueryManualPurgePressed() { return m_machine.ink.QueryManualPurgePressed(); }
    int GetInkTankState() { return m_machine.ink.GetInkTankState(); }
    // Pushes ink at the capping position, or with atFarEnd at the far end of the travel. 1, or 0 when the abort
    // flag ended the pump-driven purge.
    int ShoveInk(int* abort, int atFarEnd) { return m_machine.ink.ShoveInk(abort, atFarEnd); }
    // A purge through the carriage's purge outputs (mask); command bit 0 set: a stop. 1.
    int SetShoveInk(unsigned command, unsigned mask, int* abort)
    {
        return m_machine.ink.SetShoveInk(command, mask, abort);
    }
    void SetIdlePumpWork(int) {}
    void SetDischargerState(int) {}
    void SetErrorOutput(int) {}

    // ---- Head cleaning (machine/cleaning.h). The cleanings block on the caller's thread; abort is a flag another
    // thread may set (null: never aborted), only ever read. Where a wipe runs, an Escape toggle ends it.
    // The cleaning in use, by the machine kind: 1 done (on a table machine the table cleaning's result), 0 the
    // carriage did not reach the clean position, the abort flag was set or Y could not be put back.
    int CleanHead(int* abort, int unused, unsigned headGroupMask)
    {
        return m_machine.cleaning.CleanHead(abort, unused, headGroupMask);
    }
    // A table machine's station at the capping position: 1 done; 0 failed or aborted; -2 a move failed or aborted.
    int CleanHead_Veska(int* abort, unsigned unused = 0) { return m_machine.cleaning.CleanHead_Veska(abort, unused); }
    // Cleaning into the capping station: 1 done; 0 failed.
    int CleanHead_Caping(int* abort, int unused1 = 0, unsigned unused2 = 0)
    {
        return m_machine.cleaning.CleanHead_Caping(abort, unused1, unused2);
    }
    // A purge with the heads lifted above zero: 0 done; -2 not at the clean position; -3 lift failed; -4 the
    // heads could not go back to their start height.
    int CleanHead_Gastrel(int* abort, int unused1 = 0, unsigned unused2 = 0)
    {
        return m_machine.cleaning.CleanHead_Gastrel(abort, unused1, unused2);
    }
    // The tile printer's cleaning: purge into the cap, wipe by carriage strokes. 1 done; 0 failed or aborted.
    int CleanHead_VeskaTcm(int* abort, unsigned unused = 0)
    {
        return m_machine.cleaning.CleanHead_VeskaTcm(abort, unused);
    }
    // The high flash into the station, with checkHome after sending the carriage home. 1 flashed; 0 not flashed
    // (not at home, head voltages not confirmed, the flash height not reached, a frequency of 0).
    int HighFlashJet(int* abort, int checkHome) { return m_machine.cleaning.HighFlashJet(abort, checkHome); }

    // ---- Conversions shared by the operations
    // X counts to whole millimetres (half away from zero); dots to millimetres with one decimal.
    static int CountsToMm(int counts, float dpi);
    static float DotsToTenthMm(int dots, float dpi);

    // The machine-control side of the driver's SetPrintParameter, after it has copied the caller's block into the
    // current one: head-group divisor, carriage-height scale, motion option 0x800, the Y synchronisation limit
    // (outside a job) and the motion configuration. 1.
    int SetMachineParameter(int keepMotion);

    // ---- Capping and the carriage-height axis: the machine's capping subsystem (machine/capping.h).
    // 1 when the heads are high enough for the carriage to travel sideways, else 0.
    int CheckCapingHeightIsSecurity() { return Capping().CheckCapingHeightIsSecurity(); }
    // cap 1 caps, 0 uncaps: 1 done or nothing to do, -1 capping refused (not homed), else the capping's code
    // (-2 a failed or aborted height or X move, which never marks the heads capped).
    int DoPrintHeadCaping(int cap, int* abort) { return Capping().DoPrintHeadCaping(cap, abort); }
    // 1 done, 0 aborted before the first stroke, -1 .. -3 a stroke that timed out.
    int DoScrapHead(int* abort) { return Capping().DoScrapHead(abort); }
    int GetCappingState() const { return m_capped.load(); }
    int CheckCarriagePosition(int target, int tolerance, int speedIndex)
    {
        return Capping().CheckCarriagePosition(target, tolerance, speedIndex);
    }
    int CMH_CarMoveTo(int target, int* abort, int unused = 0) { return Capping().CMH_CarMoveTo(target, abort, unused); }
    int CMH_CarMoveTo(float mm, int* abort) { return Capping().CMH_CarMoveTo(mm, abort); }
    int CMH_CarMoveTo_ORBISK(int target, int* abort, int liftFirst)
    {
        return Capping().CMH_CarMoveTo_ORBISK(target, abort, liftFirst);
    }
    int CMH_CarMove(float mm, int wait, int* abort) { return Capping().CMH_CarMove(mm, wait, abort); }
    int CMH_CarVHMovDest(int* abort, int flash) { return Capping().CMH_CarVHMovDest(abort, flash); }
    int CMH_CarVHMovDest_Orbisk(int* abort, int flash) { return Capping().CMH_CarVHMovDest_Orbisk(abort, flash); }
    int CMH_CarVHBackZero(int* abort, int unused = 0) { return Capping().CMH_CarVHBackZero(abort, unused); }
    int CMH_CarMoveToZeroNoLmt(int* abort) { return Capping().CMH_CarMoveToZeroNoLmt(abort); }
    // The medium's surface found with the height detector: 0, or -1 .. -10; the count where the detector met it
    // goes to the printer information.
    int CMH_AutoDetected(int* abort, int mode) { return Capping().CMH_AutoDetected(abort, mode); }
    int CMH_AutoDetected_ORBISK(int* abort, int unused = 0) { return Capping().CMH_AutoDetected_ORBISK(abort, unused); }
    int CMH_CompareSpecHeight(int count) { return Capping().CMH_CompareSpecHeight(count); }
    float CMH_GetCarVMHPos() { return Capping().CMH_GetCarVMHPos(); }
    uint32_t CMH_GetModuleState(unsigned& count) { return Capping().CMH_GetModuleState(count); }
    int CMH_SetPosVal(int count) { return Capping().CMH_SetPosVal(count); }
    int CMH_SetDetectorPos(int on) { return Capping().CMH_SetDetectorPos(on); }
    int CMH_ResetCheck() { return Capping().CMH_ResetCheck(); }

    // ---- Homing and origin resets: the machine's homing subsystem (machine/homing.h). Escape pressed while one
    // runs stops every axis and returns 0.
    int ResetCarriage() { return Homing().ResetCarriage(); }
    int ResetMecOrigin() { return Homing().ResetMecOrigin(); }
    int ResetUvOrigin() { return Homing().ResetUvOrigin(); }
    int ResetPondrelOrigin() { return Homing().ResetPondrelOrigin(); }
    // 1 at home, 0 not safe to move or capped, -1 failed.
    int CheckHomePosition(int unused, int withY) { return Homing().CheckHomePosition(unused, withY); }
    int GoProtectedPos() { return Homing().GoProtectedPos(); }
    int BackYZeroPos() { return Homing().BackYZeroPos(); }
    int MoveYToDestPos(int y) { return Homing().MoveYToDestPos(y); }
    // ---- Sub-board serial link (the machine's link subsystem, machine/link.h), fibre link and re-attachment (its
    // head groups, machine/headgroups.h)
    // Command packets of 8 bytes: 0xA5 or 0xF5, the command, four data bytes (zero when data is null), a check
    // byte (XOR of bytes 0 to 5) and its inverse. RS485SendCmd: 1 sent, else the result of one more write after a
    // reset. RsTxCommand: the channel's write result.
    int RS485SendCmd(unsigned char command, const unsigned char* data)
    {
        return m_machine.link.RS485SendCmd(command, data);
    }
    int RsTxCommand(char command, const unsigned char* data, int resetFirst)
    {
        return m_machine.link.RsTxCommand(command, data, resetFirst);
    }
    // Asks the sub-board to send its last packet again (command 7).
    int RsRequestMcuSendLastPacket() { return m_machine.link.RsRequestMcuSendLastPacket(); }
    // Gathers one 8-byte reply (0xF9, six data bytes, XOR of bytes 0 to 6) from the channel's fragments into out:
    // 0 a valid reply; -1 none after two resend requests; -2 a resend request failed.
    int RsReciveDataPacket(unsigned char* out) { return m_machine.link.RsReciveDataPacket(out); }
    // 1 when the board's serial buffer delivered a packet whose check byte is right (any first byte), else 0.
    int RS485RecvDataPacket(unsigned char* out) { return m_machine.link.RS485RecvDataPacket(out); }
    int UARTClearFIFO(unsigned) { return 0; }
    int IsFiberConnected() { return m_machine.link.IsFiberConnected(); }
    // Opens the fibre link again and brings the sub-boards and engines back (ReconnectFibre; KeReconnectResult): 1;
    // -8 link, -4 a head board or the motion card, -7 fire width.
    int FiberReConnect();
    // Takes over a board that an earlier run initialised, without initialising it again: 1, or 0 when that is not
    // possible (no board, not initialised, carriage away from home, a failing step).
    int QueryIsSysInited() { return m_machine.headGroups.QueryIsSysInited(); }
    int SetCardInitedResult(int value) { return m_machine.link.SetCardInitedResult(value); }

    // ---- The machine control's subsystems and the state they share, on this object's context (machine/)
    CKeMachine& Machine() { return m_machine; }
    const CKeMachine& Machine() const { return m_machine; }
    // The context the object works on: its records, device table and host.
    CKeContext& Context() const { return m_context; }

    // ---- Register report (regreport.cpp)
    // A text dump of the main board's registers, the sub-boards' and the linked head-driver boards' information
    // words into out; 0 and "Usb disconnected" without a board, else 1.
    int GenerateRegValReport(std::string& out);

    // ---- Tile-conveyor transfer: the machine's tile line (machine/tile.h)
    // The line switch: 0 turns the line off (fixtures released, roll stopped); any other value also lifts a
    // manual hold of the roll.
    void SetVeskaTcmLineState(int state) { m_machine.tile.SetVeskaTcmLineState(state); }
    // Allows the roll clip to run with the conveyor.
    void EnableYXRun(int on) { m_machine.state.tileYXRun = on; }
    // One poll of the tile line, called periodically by a host from one thread: debounces the line's inputs, runs
    // the conveyor, clamps, cycles and releases the tile and keeps the roll clip in step; the stage goes to the
    // printer information. 1 when a tile was released during this call (out := the Y position then), and 1
    // without writing out when Y moves are not allowed (the fixtures are released); else 0.
    int PorcVeskaTcmTileTransfer(unsigned* out, int unused)
    {
        return m_machine.tile.PorcVeskaTcmTileTransfer(out, unused);
    }

  protected:
    // The context's device table and records.
    const BrindleApi& Dev() const { return m_machine.context.Dev(); }
    tag_PRINT_PARAM& Param() const { return m_machine.context.Param(); }
    tag_Printer_Info& Info() const { return m_machine.context.Info(); }
    KeModuleState& Module() const { return m_machine.context.Module(); }
    CMcuVTObj& Mcu() const { return m_machine.context.Mcu(); }
    CKestrinHost* Host() const { return m_machine.context.Host(); }

    // What the tile line reads of the print-job driver. The driver overrides it with its own state; this default
    // gives the switches set above, no distance or head length, and the printing flag of this object.
    using TileDriverState = KeTileDriverState;
    virtual TileDriverState TileDriver() const;

    // The work of InitKestrin and FiberReConnect, their results by name.
    KeResult<KeInitResult> InitBoard();
    KeReconnectResult ReconnectFibre() { return m_machine.headGroups.ReconnectFibre(); }

    // Head care and station internals the older tests reach.
    float HighFlashFrequency() const { return m_machine.ink.HighFlashFrequency(); }
    int FireHighFlash(int* abort, float frequency) { return m_machine.ink.FireHighFlash(abort, frequency); }
    int DoCleanShoveInkHead(int* abort, int returnBack) { return m_machine.ink.DoCleanShoveInkHead(abort, returnBack); }
    int CleanHead_STD_WIPE(int* abort, unsigned unused = 0)
    {
        return m_machine.cleaning.CleanHead_STD_WIPE(abort, unused);
    }
    int CleanHead_YorselPondrel(int* abort) { return m_machine.cleaning.CleanHead_YorselPondrel(abort); }
    int CleanMecBackZero(int* abort, int withShade) { return m_machine.stations.CleanMecBackZero(abort, withShade); }
    int CleanHead_JapanRicoh(int* abort, unsigned groupMask)
    {
        return m_machine.stations.CleanHead_JapanRicoh(abort, groupMask);
    }
    int CleanHead_VeskaSc2(int* abort, unsigned colourMask)
    {
        return m_machine.stations.CleanHead_VeskaSc2(abort, colourMask);
    }
    int CleanHead_VeskaSc(int* abort, unsigned unused = 0)
    {
        return m_machine.stations.CleanHead_VeskaSc(abort, unused);
    }
    int CleanRollClipRun(unsigned passes, int* abort) { return m_machine.stations.CleanRollClipRun(passes, abort); }
    int CleanRollClipBackZero(int* abort) { return m_machine.stations.CleanRollClipBackZero(abort); }
    using StationHead = CStations::StationHead;
    std::vector<StationHead> StationHeadList(unsigned groupMask, bool byColourCode, bool allGroups,
                                             uint32_t* outputMask, int* smallest) const
    {
        return m_machine.stations.StationHeadList(groupMask, byColourCode, allGroups, outputMask, smallest);
    }
    void ReleaseStationAxes() { m_machine.stations.ReleaseStationAxes(); }

    // Channel and head-group bookkeeping from the head layout; count gets the channels in use. 1.
    int CalCVPDMask(unsigned& count) { return m_machine.headGroups.CalCVPDMask(count); }
    // Application control word of the head type: bit 0 roll mode available, 1 direction inversion, 2 more than
    // eight ink supplies.
    uint32_t GetAppCtlflag() const;
    void UpdateHeightScale();

    // Capping and homing internals.
    int DoStdHeadCaping(int cap, int* abort) { return Capping().DoStdHeadCaping(cap, abort); }
    int DoGHCaping(int cap, int* abort) { return Capping().DoGHCaping(cap, abort); }
    int DoSSPhCapping(int cap, int* abort) { return Capping().DoSSPhCapping(cap, abort); }
    // 0 done; -1 aborted; -2 time-out; -3 stopped short; -5 crash stop.
    int CarriageMovToCleanPos(int* abort) { return Homing().CarriageMovToCleanPos(abort); }
    // CMH_CarMoveTo telling apart a move the abort flag ended.
    int CarMoveTo(int target, int* abort, bool& aborted) { return Capping().CarMoveTo(target, abort, aborted); }
    int LifterCapping(int cap, int* abort, bool gh) { return Capping().LifterCapping(cap, abort, gh); }
    CHoming& Homing() { return m_machine.homing; }
    CCapping& Capping() { return m_machine.capping; }

    // Head groups (print engines) and their data: the machine's, under their old names.
    uint32_t (&m_channelsPerGroup)[4] = m_machine.state.channelsPerGroup;
    uint32_t (&m_validDataMask)[4] = m_machine.state.validDataMask;
    uint32_t (&m_colDataLen)[4] = m_machine.state.colDataLen;
    int& m_tcmYMoveAllowed = m_machine.state.tcmYMoveAllowed;
    uint32_t& m_groupsInUse = m_machine.state.groupsInUse;
    uint32_t& m_headGroupDivisor = m_machine.state.headGroupDivisor;

  private:
    CKeContext& m_context;
    // What the machine's subsystems ask of the operations that have no subsystem of their own yet.
    class CPeers final : public IKeMachinePeers
    {
      public:
        explicit CPeers(CKeObj& ke) : m_ke(ke) {}
        void SetFlashPrint(int on) override;
        void SetYSyncMaxoff() override;
        KeTileDriverState TileDriver() const override;

      private:
        CKeObj& m_ke;
    };
    CPeers m_peers{*this};

  protected:
    // The machine's subsystems on the object's context, and their shared state under its old names.
    CKeMachine m_machine{m_context.Machine(), m_peers};
    int& m_rollModeAvailable = m_machine.state.rollModeAvailable;
    std::atomic<int>& m_initialised = m_machine.state.initialised;
    std::atomic<int>& m_homed = m_machine.state.homed;
    std::atomic<int>& m_capped = m_machine.state.capped;
    std::atomic<int>& m_printing = m_machine.state.printing;
    int& m_skipNextLeadIn = m_machine.state.skipNextLeadIn;
    float& m_heightScale = m_machine.state.heightScale;
    int& m_xTolerance = m_machine.state.xTolerance;
    // Head drive state.
    uint32_t& m_grayMode = m_machine.state.grayMode;
    int (&m_board160)[32] = m_machine.state.board160;
    int (&m_boardKind)[32] = m_machine.state.boardKind;
    float (&m_stdVoltage)[256] = m_machine.state.stdVoltage;
    uint32_t& m_failedDriverBoards = m_machine.state.failedDriverBoards;
    // Direction value of the last manual move of X, Y and the carriage-height axis (read by GetMotionState).
    std::atomic<int>& m_manualX = m_machine.state.manualX;
    std::atomic<int>& m_manualY = m_machine.state.manualY;
    std::atomic<int>& m_manualHeight = m_machine.state.manualHeight;
    int& m_rollHold = m_machine.state.rollHold;
    std::list<std::vector<uint8_t>> m_rawHeadInfo; // raw head information records, owned
    int m_firstPowerOn = 0;
};

KESTRIN_INTERFACE_END
