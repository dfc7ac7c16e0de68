#pragma once
// The device API table every operation of the library calls through: the real layer (GetBrindleApi) in the
// product, a recording fake's table in unit tests.
#include "board/brindle/api_table.h"

#include "jobdriver/kestrin_export.h"
#include <atomic>

KESTRIN_INTERFACE_BEGIN

// The table in force. SetKestrinDeviceApi(nullptr) gives the real layer back; the caller keeps its table alive
// while it is installed.
const BrindleApi& KeDev();
void SetKestrinDeviceApi(const BrindleApi* api);

// An abort flag that the caller may set from another thread while an operation polls it (null: none).
inline bool KeAborted(int* abort)
{
    return abort && std::atomic_ref<int>(*abort).load() != 0;
}

KESTRIN_INTERFACE_END
