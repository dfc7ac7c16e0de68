#pragma once
// The records the library's objects work on, owned by a context: the printer information that the main program
// reads and writes in place, the driver's current parameter block, the voltage and temperature object and the small
// module-wide values, with the device table and the host they reach the board and the operator through. The
// process keeps one context for the product (KeProcess); the accessors below give its records. A test builds a
// context of its own and the objects on it, so nothing of the process changes.
#include "common/job_records.h"
#include "common/print_param.h"
#include "common/task_records.h"

#include "jobdriver/kestrin_export.h"
#include "jobdriver/machine/context.h"
#include <atomic>
#include <cstdint>
#include <memory>

KESTRIN_INTERFACE_BEGIN

class CBoardWrite;
class CMcuVTObj;

struct KeModuleState
{
    int doorDetect = 0;                     // door-detect flag
    float lastPrintStartMargin = -1.0f;     // print-start margin of the last job
    uint32_t headGroupMask = 0;             // bit g: head group (print engine) g carries channels
    uint32_t channelToHead[256] = {};       // head (colour) of each channel
    uint32_t validDataMask[4] = {};         // per head group: bit per column position that carries a channel
    std::atomic<int> headVoltageOk{0};      // set once the board initialisation got through; jobs refuse while clear
    uint32_t lastWaveSet = 1000;            // waveform set of the last download (1000 = none)
    uint32_t lastWaveStamp = 0;             // waveform stamp of the last download
    int vcomMode = 0;                       // mode of the last Vcom switch
    int rollMode = 0;                       // 1 roll, 0 flat
    uint32_t lastSyncOffset = 0;            // last maximum synchronisation offset sent
    std::atomic<unsigned> rotatingBoard{0}; // board of the next single-board reading (modulo 32)
    tag_PRINT_TASKITEM lastTask{};          // copy of the last started task
    std::atomic<int> cleanDue{0};           // the pass motion's clean-due flag, as the cleaning reads it
};

// The owner of one set of records: made at their load values, on a device table (null: the table in force, KeDev)
// and a host (null: the installed host). The objects built on it keep a reference: it outlives them.
class CKeContext
{
  public:
    explicit CKeContext(const BrindleApi* api = nullptr, CKestrinHost* host = nullptr);
    ~CKeContext();
    CKeContext(const CKeContext&) = delete;
    CKeContext& operator=(const CKeContext&) = delete;

    tag_PRINT_PARAM& Param() { return *m_param; }
    tag_Printer_Info& Info() { return *m_info; }
    KeModuleState& Module() { return *m_module; }
    CMcuVTObj& Mcu() { return *m_mcu; }
    // The path into board image memory on this context's device table.
    CBoardWrite& BoardWrite() { return *m_boardWrite; }
    // The view the machine's subsystems and the job's parts work on.
    KeMachineContext Machine() const;
    // Every record back to its load values. No object on the context may be working meanwhile.
    void Reset();

  private:
    const BrindleApi* m_api;
    CKestrinHost* m_host;
    std::unique_ptr<tag_PRINT_PARAM> m_param;
    std::unique_ptr<tag_Printer_Info> m_info;
    std::unique_ptr<KeModuleState> m_module;
    std::unique_ptr<CBoardWrite> m_boardWrite;
    std::unique_ptr<CMcuVTObj> m_mcu;
};

// The product's context: the table in force, the installed host. CKeObj and CKestrin are built on it unless given
// another.
CKeContext& KeProcess();

// A context of the caller's stands for the process's while the scope lives (tests: the main program's objects made
// meanwhile and the record accessors below reach it, so a test needs no process reset); the one before comes back
// at its end. Scopes nest; no object built on the context may outlive the scope.
class CKeProcessScope
{
  public:
    explicit CKeProcessScope(CKeContext& context);
    ~CKeProcessScope();
    CKeProcessScope(const CKeProcessScope&) = delete;
    CKeProcessScope& operator=(const CKeProcessScope&) = delete;

  private:
    CKeContext* m_previous;
};

// The process context's records (KeProcess()).
tag_Printer_Info& KePrinterInfo();
tag_PRINT_PARAM& KeParam();
KeModuleState& KeModule();
CMcuVTObj& KeMcu();

// A word of the printer information that another thread reads or writes in place (the job status, the
// reconnect handshake with the main program's status thread): every access goes through this.
inline std::atomic_ref<int32_t> KeShared(int32_t& word)
{
    return std::atomic_ref<int32_t>(word);
}
inline std::atomic_ref<uint32_t> KeShared(uint32_t& word)
{
    return std::atomic_ref<uint32_t>(word);
}

// Every record of the process context back to its load values, its board write's lease forgotten. No object of the
// library may be working meanwhile.
void ResetKestrinModule();

// The load-time defaults of the parameter block (every other byte 0).
void SetPrintParamLoadDefaults(tag_PRINT_PARAM& block);
// The printer information as loaded: cleared, then its load values.
void SetPrinterInfoLoadValues(tag_Printer_Info& info);

KESTRIN_INTERFACE_END
