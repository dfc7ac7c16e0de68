#pragma once
// The machine's subsystems as the driver's callers reach them (CKeMachineOps hands them out, kestrin_machine.h): one
// narrow interface a subsystem, with the operations the main program calls outside a job and the tile line's poll a
// host calls. The subsystems themselves (machine/internal/) are the library's own and implement these; what they
// do besides is the library's.
//
// Threads: the operations are called from the main program's threads and the print thread without a lock of their
// own; the flags another thread polls are atomics. A blocking operation takes an abort flag another thread may set
// (null: never aborted), only ever read. Names that end in a misspelling keep the spelling the main program calls.
#include "common/board_records.h"

#include "jobdriver/kestrin_export.h"
#include <cstdint>

KESTRIN_INTERFACE_BEGIN

struct tag_WaveVolAdjLKT;

// Homing and origin resets (machine/internal/homing.h). Escape pressed while one runs stops every axis and
// returns 0.
class IKeHoming
{
  public:
    // 1 success, 0 aborted, negative failure.
    virtual int ResetCarriage() = 0;
    virtual int ResetUvOrigin() = 0;
    // 1 at home, 0 not safe to move or capped, -1 failed.
    virtual int CheckHomePosition(int unused, int withY) = 0;
    // 1 moved to the protected X position, 0 not.
    virtual int GoProtectedPos() = 0;
    // 1 when the carriage stands within inches of home (wait: after X stopped).
    virtual int CarriageIsInHome(int wait, float inches) = 0;
    // The feed position in feed units; 0 while Y is not homed.
    virtual int GetCurYPosition() = 0;

  protected:
    ~IKeHoming() = default;
};

// Capping and the carriage-height axis (machine/internal/capping.h).
class IKeCapping
{
  public:
    // 1 when the heads are high enough for the carriage to travel sideways, else 0.
    virtual int CheckCapingHeightIsSecurity() = 0;
    // cap 1 caps, 0 uncaps: 1 done or nothing to do, -1 capping refused (not homed), else the capping's code
    // (-2 a failed or aborted height or X move, which never marks the heads capped).
    virtual int DoPrintHeadCaping(int cap, int* abort) = 0;
    // 1 while the heads are capped.
    virtual int GetCappingState() const = 0;
    // Relative move of the carriage height by mm (positive down): 1 reached, stopped or aborted, 0 failed.
    virtual int CMH_CarMoveTo(float mm, int* abort) = 0;
    // To the print height (flash: the flash height): 1 there, 0 failed or aborted.
    virtual int CMH_CarVHMovDest(int* abort, int flash) = 0;
    // To zero at the top: 1 there, 0 failed or aborted.
    virtual int CMH_CarVHBackZero(int* abort, int unused) = 0;
    // The medium's surface found with the height detector: 0, or -1 .. -10; the count where the detector met it
    // goes to the printer information.
    virtual int CMH_AutoDetected(int* abort, int mode) = 0;
    // The height module's state bits, its position count into count.
    virtual uint32_t CMH_GetModuleState(unsigned& count) = 0;
    virtual int CMH_SetPosVal(int count) = 0;
    virtual int CMH_SetDetectorPos(int on) = 0;

  protected:
    ~IKeCapping() = default;
};

// Motion configuration, stopping manual motion, and the position, switch and state queries
// (machine/internal/motion.h).
class IKeMotion
{
  public:
    // The motion record from the parameter block with the dividers worked out, handed to the board; 1.
    virtual int UpdateMovConfig() = 0;
    // Axis codes: 0 carriage height, 1 X, 2 Y, 3 all, 6 roll and roll clip.
    virtual void ManualStopMove(unsigned axis, int flag) = 0;
    // 1; the argument has no effect.
    virtual int ManualYStart(int allowed) = 0;
    // Stops every axis and resets the carriage emergency signal.
    virtual int ResetCarMovEmgengcy() = 0;
    // The tile line's switches: bits 0..3 to the board's output bits 12..15, bit 1 inverted.
    virtual void SetTcmSwitch(unsigned switches) = 0;
    virtual int GetCarriagePosition() = 0;
    virtual int GetAxisYPosition(int& y, int& y2) = 0;
    virtual int IsYSyncOccurError() = 0;
    virtual uint32_t GetMotionSwitchState() = 0;
    virtual uint32_t GetMotionState() = 0;
    virtual uint32_t GetInputDevState() = 0;
    virtual int IsWorkReady() = 0;
    virtual int GetRollMode() = 0;
    // 0, the key word left unchanged.
    virtual int GetExtKeyState(unsigned short& key) = 0;
    virtual int UVSafeCheck() = 0;
    virtual int QueryMovIsEmgency() = 0;

  protected:
    ~IKeMotion() = default;
};

// Manual motion, move ranges, travel ratios, roll and flat mode (machine/internal/manual.h).
class IKeManualMotion
{
  public:
    // Axis 0 X, 1 Y, 2 carriage height (or the roll clip), 5 station axis (wait: the station axis 1 to 4), 6 roll
    // clip. flags: bit 0 lifts the cut to the room, bit 1 clear feeds with the option, bits 2 and 3 clear enable the
    // first and second Y output. 1 started (X, Y: Y always 1); axis 2 the result of its command; else 0.
    virtual int ManualMove(unsigned axis, int direction, unsigned speed, unsigned distance, unsigned wait,
                           unsigned flags) = 0;
    // X to x counts from home and (machine type 1) Y to y feed units, both cut to their travel; 1.
    virtual int MoveCMVToSpecialPos(int x, int y, int wait, int* abort) = 0;
    // 1 when X and Y both stand, 0 aborted.
    virtual int WaitXYMovStop(int* abort) = 0;
    // Measured travel over commanded travel of a move of each axis; 1 measured, 0 not.
    virtual int CalculateXMoveModules(float* ratio) = 0;
    virtual int CalculateYMoveModules(float* ratio) = 0;
    // 1 roll, 0 flat: 1; 0 when the move to the roll position fails; else the board's answer.
    virtual int SetRollOrFlatMode(int mode) = 0;
    // Whether the roll mode is available.
    virtual void EnableRollMode(int on) = 0;

  protected:
    ~IKeManualMotion() = default;
};

// The media measurement (machine/internal/media.h).
class IKeMedia
{
  public:
    // Edges and width of the medium under the carriage into record (count must be 1): 0 measured, -1 a count
    // other than 1 (nothing moved), -6 uncapping failed, -7 still unsafe, -2 no edge, -3 a single edge.
    virtual int MeasureMaterial(tag_MATERIAL_INFO* record, int count, int scanDistance, int* abort) = 0;

  protected:
    ~IKeMedia() = default;
};

// Head drive: gray modes with the waveform download, voltages, temperatures (machine/internal/headdrive.h).
class IKeHeadDrive
{
  public:
    // Sets the gray mode (bits a dot) and loads its waveform set into every head-driver channel when it is not
    // there yet; the third argument is not used. 1, or 0 after a failure the operator was told of.
    virtual int SetPhGrayMode(unsigned grayMode, int force, int unused) = 0;
    // Keeps the head voltage offsets' address (the caller keeps them alive); 1.
    virtual int SetRicohVoltageOffset(tag_WaveVolAdjLKT* table) = 0;
    virtual int PH_UpdateTemprature() = 0;
    virtual int VT_UpdateStdVoltage() = 0;
    virtual int VT_RefreshData() = 0;
    // 1, nothing sent.
    virtual int VT_UpdateInkCurve() = 0;

  protected:
    ~IKeHeadDrive() = default;
};

// Ink supply, flash jetting and ink pushing (machine/internal/ink.h).
class IKeInk
{
  public:
    virtual void SetFlashPrint(int on) = 0;
    virtual int GetFlashPrintState() = 0;
    // The switch, then the mask of supply channels, as the device layer takes them.
    virtual void EnableInkSupply(int on, unsigned channelMask) = 0;
    virtual void ResetInkCycleCtl() = 0;
    virtual int QueryManualPurgePressed() = 0;
    // Pushes ink at the capping position, or with atFarEnd at the far end of the travel. 1, or 0 when the abort
    // flag ended the pump-driven purge.
    virtual int ShoveInk(int* abort, int atFarEnd) = 0;
    // Does nothing.
    virtual void SetErrorOutput(int on) = 0;

  protected:
    ~IKeInk() = default;
};

// Head cleaning (machine/internal/cleaning.h). Where a wipe runs, an Escape toggle ends it.
class IKeCleaning
{
  public:
    // The cleaning in use, by the machine kind: 1 done (on a table machine the table cleaning's result), 0 the
    // carriage did not reach the clean position, the abort flag was set or Y could not be put back.
    virtual int CleanHead(int* abort, int unused, unsigned headGroupMask) = 0;
    // The high flash into the station, with checkHome after sending the carriage home. 1 flashed; 0 not flashed
    // (not at home, head voltages not confirmed, the flash height not reached, a frequency of 0).
    virtual int HighFlashJet(int* abort, int checkHome) = 0;

  protected:
    ~IKeCleaning() = default;
};

// The sub-boards' serial link and the fibre link (machine/internal/link.h).
class IKeLink
{
  public:
    virtual int IsFiberConnected() = 0;

  protected:
    ~IKeLink() = default;
};

// The tile-conveyor line (machine/internal/tile.h): the main program's three switches and the poll a host runs.
class IKeTileLine
{
  public:
    // The line switch: 0 turns the line off (fixtures released, roll stopped); any other value also lifts a
    // manual hold of the roll.
    virtual void SetVeskaTcmLineState(int state) = 0;
    // Allows Y moves of the line.
    virtual void EnableTcmYMove(int on) = 0;
    // Allows the roll clip to run with the conveyor.
    virtual void EnableYXRun(int on) = 0;
    // One poll of the tile line, called periodically by a host from one thread: debounces the line's inputs, runs
    // the conveyor, clamps, cycles and releases the tile and keeps the roll clip in step; the stage goes to the
    // printer information. 1 when a tile was released during this call (out := the Y position then), and 1
    // without writing out when Y moves are not allowed (the fixtures are released); else 0.
    virtual int PorcVeskaTcmTileTransfer(unsigned* out, int unused) = 0;

  protected:
    ~IKeTileLine() = default;
};

KESTRIN_INTERFACE_END
