// Feeds arbitrary bytes to the side-file reader as the file beside a print file. A task is taken only from a file
// of the exact size with a matching sum, and then as stored, without an address; otherwise nothing changes.
#include "app/formats/task_file.h"
#include "common/checksum.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    tag_PRINT_TASKITEM task;
    std::memset(&task, 0xEE, sizeof task);
    const bool taken = ParseTaskSideFile(data, size, task);
    if (!taken) {
        const auto* b = reinterpret_cast<const uint8_t*>(&task);
        for (size_t i = 0; i < sizeof task; ++i)
            if (b[i] != 0xEE) std::abort();
        return 0;
    }
    if (size != kTaskSideFileSize) std::abort();
    uint32_t sum;
    std::memcpy(&sum, data + sizeof task, sizeof sum);
    if (CalcByteSum(data, sizeof task) != sum) std::abort();
    if (task.qwPrtModeSlot != 0) std::abort();
    if (std::memcmp(&task, data, offsetof(tag_PRINT_TASKITEM, qwPrtModeSlot)) != 0) std::abort();
    return 0;
}
