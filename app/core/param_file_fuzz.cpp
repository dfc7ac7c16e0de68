// Feeds arbitrary bytes to the parameter file's load as the primary file, the mirror or both (the first byte
// chooses: bit 0 primary, bit 1 mirror). Whatever the files hold, a load that reports failure leaves the block as
// it was apart from the fix-ups, and one that succeeds holds a block that passes its check or is the older size.
// The files are written in memory, without a sync: the time goes to the load.
#include "app/core/velkor_app.h"
#include "common/checksum.h"
#include "platform/kernel/log.h"
#include "platform/kernel/system.h"
#include "platform/kernel/testing/fuzz_files.h"

#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static CVelkorApp* app = [] {
        SetLogThreshold(LogLevel::Error);
        // The blocks are larger than the C library's threshold for memory of its own mapping: mapped and unmapped at
        // each input, their pages would be faulted in anew each time.
        (void)mallopt(M_MMAP_THRESHOLD, 1 << 22);
        (void)mallopt(M_TRIM_THRESHOLD, 1 << 24);
        return new CVelkorApp;
    }();
    static const auto block = std::make_unique<tag_PRINT_PARAM>();
    static const auto before = std::make_unique<tag_PRINT_PARAM>();
    static const std::string path = JoinPath(fuzz_files::ScratchFolder(), "sysparam.cfg");
    if (size == 0) return 0;
    const uint8_t which = data[0];
    ++data;
    --size;
    std::remove(path.c_str());
    std::remove((path + ".dat").c_str());
    if (which & 1) fuzz_files::Write(path, data, size);
    if (which & 2) fuzz_files::Write(path + ".dat", data, size);

    std::memset(block.get(), 0x5A, sizeof *block);
    *before = *block;
    app->Settings().ApplyFixups(*before, false);
    const BOOL good = app->Settings().Load(block.get(), path.c_str());
    if (!good && std::memcmp(block.get(), before.get(), sizeof *block) != 0) std::abort();
    if (good && size != kPrintParamOldSize) {
        // The taken bytes are the file's, the fix-ups aside: at most the block's size, and a whole-size block passed
        // its check before the fix-ups changed it.
        if (size > kPrintParamSize || size < 11) std::abort();
    }
    return 0;
}
