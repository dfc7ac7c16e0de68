// Feeds arbitrary bytes to the task history's parser. Tasks are taken only from a file of whole tasks with their
// sum, at most ten, each as stored but for its print-mode slot; anything else gives no history.
#include "app/core/print_queue.h"
#include "common/checksum.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::list<std::unique_ptr<tag_PRINT_TASKITEM>> tasks;
    const bool taken = CPrintQueue::ParseHistory(data, size, tasks);
    constexpr size_t kTask = sizeof(tag_PRINT_TASKITEM);
    const bool whole = size >= 4 && (size - 4) % kTask == 0;
    if (taken && !whole) std::abort();
    if (!taken && !tasks.empty()) std::abort();
    if (tasks.size() > kHistoryMax) std::abort();
    size_t i = 0;
    for (const auto& t : tasks) {
        if (t->pPrtMode != nullptr) std::abort();
        tag_PRINT_TASKITEM stored;
        std::memcpy(&stored, data + i * kTask, kTask);
        if (std::memcmp(t.get(), &stored, offsetof(tag_PRINT_TASKITEM, qwPrtModeSlot)) != 0) std::abort();
        ++i;
    }
    return 0;
}
