// Feeds arbitrary bytes to the usage file's load as the file (its mirror missing). A record is taken only whole
// with its check word: then every byte but the dates and the session counters is the file's; otherwise the block
// starts from zero. The load runs on the bytes, as the file reader hands them over: no file is written per input.
#include "app/core/usage_file.h"
#include "common/job_records.h"
#include "platform/kernel/log.h"

#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool quiet = [] {
        SetLogThreshold(LogLevel::Error);
        return true;
    }();
    (void)quiet;
    // As the file reader hands them over: only a file of at most a record's size is read.
    static std::vector<uint8_t> bytes;
    const bool read = size <= sizeof(tag_USAGE_BLOCK);
    if (read) bytes.assign(data, data + size);
    tag_USAGE_BLOCK block;
    std::memset(&block, 0xEE, sizeof block);
    const BOOL valid = CUsageFile::RecordFromBytes(&block, read ? &bytes : nullptr, nullptr);
    if (valid && size != sizeof block) std::abort();
    if (valid && std::memcmp(&block, data, offsetof(tag_USAGE_BLOCK, LastStart)) != 0) std::abort();
    if (!valid && (block.dwArea0 != 0 || block.dwCheck != 0)) std::abort();
    if (block.dwArea1 != 0 || block.wSession[0] != 0) std::abort();
    return 0;
}
