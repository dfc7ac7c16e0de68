#pragma once
// The context the driver works on: the owner of the records the library's objects share (the printer information
// that the main program reads and writes in place, the driver's current parameter block, the module state and the
// microcontrollers' client), with the device table and the host they reach the board and the operator through. The
// main program makes one for its driver; a test builds one on its fake table and host.
#include "common/job_records.h"
#include "common/print_param.h"
#include "common/task_records.h"

#include "board/brindle/api_table.h"
#include "jobdriver/kestrin_export.h"
#include <atomic>
#include <cstdint>
#include <memory>

// The records of the library's own: declared before the interface block, so that nothing of them is shown.
class CBoardWrite;
class CMcuVTObj;
struct KeMachineContext;

KESTRIN_INTERFACE_BEGIN

class CKestrinHost;

// The module state, the context's record of the module-wide values.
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

// The owner of one set of records: made at their load values, on a device table (null: the real layer,
// GetBrindleApi) and a host (null: none), both handed in by its owner. The objects built on it keep a reference: it
// outlives them, and they reach the table and the host only through it.
class CKeContext
{
  public:
    explicit CKeContext(const BrindleApi* api = nullptr, CKestrinHost* host = nullptr);
    ~CKeContext();
    CKeContext(const CKeContext&) = delete;
    CKeContext& operator=(const CKeContext&) = delete;

    // The device table every object on the context calls through: a copy of the one handed in.
    const BrindleApi& Dev() const { return m_api; }
    // Another table for the objects on the context (a test changing what one call does); none of them may be
    // working meanwhile.
    void SetDeviceApi(const BrindleApi& api) { m_api = api; }
    // The host handed in (null: none). The objects on the context reach it through the context, so a host handed in
    // after they were built (the main program's, at start-up) reaches them too.
    void SetHost(CKestrinHost* host);
    CKestrinHost* HandedHost() const;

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
    class CHostRelay;
    BrindleApi m_api;
    std::unique_ptr<CHostRelay> m_host;
    std::unique_ptr<tag_PRINT_PARAM> m_param;
    std::unique_ptr<tag_Printer_Info> m_info;
    std::unique_ptr<KeModuleState> m_module;
    std::unique_ptr<CBoardWrite> m_boardWrite;
    std::unique_ptr<CMcuVTObj> m_mcu;
};

// The load-time defaults of the parameter block (every other byte 0).
void SetPrintParamLoadDefaults(tag_PRINT_PARAM& block);
// The printer information as loaded: cleared, then its load values.
void SetPrinterInfoLoadValues(tag_Printer_Info& info);

KESTRIN_INTERFACE_END
