#pragma once
// The product's context's records as the library reaches them (the context itself, its module state and its
// public records are kestrin_context.h's), the shared words of the printer information, and the reset of the
// product's context.
#include "common/job_records.h"
#include "common/print_param.h"
#include "common/task_records.h"

#include "jobdriver/kestrin_context.h"
#include "jobdriver/machine/internal/context.h"
#include <atomic>
#include <cstdint>
#include <memory>

// The process context's records (KeProcess(); kestrin_context.h gives its printer information and block).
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
