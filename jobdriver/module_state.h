#pragma once
// The records the library holds once per process, outside any object: the printer information that the main
// program reads and writes in place, the driver's current parameter block, the voltage and temperature object
// and the small module-wide values. They are made with their load values when the library loads;
// ResetKestrinModule puts every one of them back (tests).
#include "common/job_records.h"
#include "common/print_param.h"
#include "common/task_records.h"

#include "jobdriver/kestrin_export.h"
#include <atomic>
#include <cstdint>

KESTRIN_INTERFACE_BEGIN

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

// Every module-wide record back to its load values. No object of the library may be working meanwhile.
void ResetKestrinModule();

// The load-time defaults of the parameter block (every other byte 0).
void SetPrintParamLoadDefaults(tag_PRINT_PARAM& block);
// The printer information as loaded: cleared, then its load values.
void SetPrinterInfoLoadValues(tag_Printer_Info& info);

KESTRIN_INTERFACE_END
