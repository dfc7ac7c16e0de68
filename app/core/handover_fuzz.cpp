// Feeds arbitrary bytes as the record a RIP left in the handover section to the handed-over job's checks and pass
// count. A record the checks take gives a pass count of at least 1 (and never divides by a resolution of 0);
// nothing is queued without the queue, whatever the record.
#include "app/core/velkor_app.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

struct FuzzApp
{
    FuzzApp()
    {
        app.Settings().MutableParam().fXDpi = 720;
        app.Settings().MutableParam().fYDpi = 360;
        for (uint32_t& w : app.Settings().MutableParam().dwPassTable)
            w = 1;
    }
    CVelkorApp app;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FuzzApp fuzz;
    tag_PRT_IMAGE_HEAD record{};
    std::memcpy(&record, data, std::min(size, sizeof record));
    const bool usable = HandoverRecordUsable(record);
    if (usable) {
        const UINT passes = fuzz.app.SpecialTasks().HandoverPassCount(record);
        if (passes < 1) std::abort();
    }
    // Without a main window there is no queue: the job is never started, usable or not.
    if (fuzz.app.SpecialTasks().StartHandoverJob(&record, nullptr)) std::abort();
    return 0;
}
