#pragma once
// The machine context: what every subsystem of the machine control works on, named once instead of reached
// through the process's records. A context (CKeContext, kestrin_context.h) fills one for the objects built on it; a
// test builds its own over records of its own, a device table and a host of its own, so no test resets the process.
#include "common/job_records.h"
#include "common/print_param.h"

#include "board/brindle/api_table.h"
#include "jobdriver/kestrin_state.h"
#include <cstdint>

class CKestrinHost;
class CMcuVTObj;
class IBoardMemoryWriter;
struct KeModuleState;
struct tag_WaveVolAdjLKT;

struct KeMachineContext
{
    const BrindleApi* api = nullptr; // the device API table
    tag_PRINT_PARAM* param = nullptr;
    tag_Printer_Info* info = nullptr;
    KeModuleState* module = nullptr;
    CKestrinHost* host = nullptr;             // the host (null: none)
    CMcuVTObj* mcu = nullptr;                 // the board microcontrollers' client
    IBoardMemoryWriter* boardWrite = nullptr; // the path into board image memory

    const BrindleApi& Dev() const { return *api; }
    tag_PRINT_PARAM& Param() const { return *param; }
    tag_Printer_Info& Info() const { return *info; }
    KeModuleState& Module() const { return *module; }
    CMcuVTObj& Mcu() const { return *mcu; }
    IBoardMemoryWriter& BoardWrite() const { return *boardWrite; }
    // 1 while the board's USB link is up.
    int Connected() const;
    // The host (null: none).
    CKestrinHost* Host() const { return host; }
    // The operator's Escape toggle through the host; false without one.
    bool EscapeToggled() const;
    // A message box with an OK button through the host; without one the text goes to the log.
    void MessageBox(const char* text, const char* caption) const;
};

// What a subsystem asks of the parts of the machine control that have no subsystem of their own yet.
class IKeMachinePeers
{
  public:
    // The idle flash on (at the parameter block's frequency) or off.
    virtual void SetFlashPrint(int on) = 0;
    // The Y table's synchronisation limit to the board, when it changed.
    virtual void SetYSyncMaxoff() = 0;
    // What the tile line reads of the print-job driver.
    virtual KeTileDriverState TileDriver() const = 0;

  protected:
    ~IKeMachinePeers() = default;
};
