#pragma once
// The machine context: what every subsystem of the machine control works on, named once instead of reached
// through the process's records. The product keeps one context over the module-wide records (KeProcessContext);
// a test builds its own over records of its own and a device table of its own, so no test resets the process.
#include "common/job_records.h"
#include "common/print_param.h"

#include "board/brindle/api_table.h"
#include "jobdriver/kestrin_export.h"
#include <atomic>

KESTRIN_INTERFACE_BEGIN

class CKestrinHost;
struct KeModuleState;

// X home position, in encoder counts.
constexpr uint32_t kXHome = 80000000;

struct KeMachineContext
{
    const BrindleApi* api = nullptr; // the device API table; null: the table in force (KeDev)
    tag_PRINT_PARAM* param = nullptr;
    tag_Printer_Info* info = nullptr;
    KeModuleState* module = nullptr;
    CKestrinHost* host = nullptr; // null: the installed host, if any

    const BrindleApi& Dev() const;
    tag_PRINT_PARAM& Param() const { return *param; }
    tag_Printer_Info& Info() const { return *info; }
    KeModuleState& Module() const { return *module; }
    // The operator's Escape toggle through the host; false without one.
    bool EscapeToggled() const;
};

// The product's context: the table in force, the module-wide records and the installed host.
KeMachineContext KeProcessContext();

// The machine's own state, shared by its subsystems and read by the driver's other threads.
struct KeMachineState
{
    std::atomic<int> homed{0};
    std::atomic<int> capped{0};
    std::atomic<int> printing{0};
    float heightScale = 0.1f; // carriage-height millimetres per count
    int xTolerance = 180;     // X counts within which a correcting move takes the carriage as there
    int rollModeAvailable = 0;
};

// What a subsystem asks of the parts of the machine control that have no subsystem of their own yet.
class IKeMachinePeers
{
  public:
    // The idle flash on (at the parameter block's frequency) or off.
    virtual void SetFlashPrint(int on) = 0;
    // The Y table's synchronisation limit to the board, when it changed.
    virtual void SetYSyncMaxoff() = 0;

  protected:
    ~IKeMachinePeers() = default;
};

KESTRIN_INTERFACE_END
