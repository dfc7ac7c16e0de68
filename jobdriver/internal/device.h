#pragma once
// What every operation of the library reads of its caller's abort flag. The device API table an operation calls
// through is its context's (KeMachineContext::Dev, CKeContext::Dev): the real layer in the product, a recording
// fake's table in unit tests.
#include "board/brindle/api_table.h"

#include <atomic>

// An abort flag that the caller may set from another thread while an operation polls it (null: none).
inline bool KeAborted(int* abort)
{
    return abort && std::atomic_ref<int>(*abort).load() != 0;
}
