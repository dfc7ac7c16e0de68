#pragma once
// The shared words of the printer information (the context, its module state and its records are
// kestrin_context.h's).
#include "common/job_records.h"
#include "common/print_param.h"
#include "common/task_records.h"

#include "jobdriver/kestrin_context.h"
#include "jobdriver/machine/internal/context.h"
#include <atomic>
#include <cstdint>
#include <memory>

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
