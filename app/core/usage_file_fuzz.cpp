// Feeds arbitrary bytes to the usage file's load as the file (its mirror missing). A record is taken only whole
// with its check word: then every byte but the dates and the session counters is the file's; otherwise the block
// starts from zero. The file is written in memory, without a sync: the time goes to the load.
#include "app/core/velkor_app.h"
#include "common/job_records.h"
#include "platform/kernel/log.h"
#include "platform/kernel/system.h"
#include "platform/kernel/testing/fuzz_files.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static CVelkorApp* app = [] {
        SetLogThreshold(LogLevel::Error);
        auto* a = new CVelkorApp;
        a->m_strUsageFile = JoinPath(fuzz_files::ScratchFolder(), "usage.dat");
        return a;
    }();
    fuzz_files::Write(app->m_strUsageFile, data, size);
    tag_USAGE_BLOCK block;
    std::memset(&block, 0xEE, sizeof block);
    const BOOL valid = app->LoadUsageFile(&block);
    if (valid && size != sizeof block) std::abort();
    if (valid && std::memcmp(&block, data, offsetof(tag_USAGE_BLOCK, LastStart)) != 0) std::abort();
    if (!valid && (block.dwArea0 != 0 || block.dwCheck != 0)) std::abort();
    if (block.dwArea1 != 0 || block.wSession[0] != 0) std::abort();
    return 0;
}
