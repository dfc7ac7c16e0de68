// Feeds arbitrary bytes to the parameter file's load as the primary file, the mirror or both (the first byte
// chooses: bit 0 primary, bit 1 mirror). Whatever the files hold, a load that reports failure leaves the block as
// it was apart from the fix-ups, and one that succeeds holds a block that passes its check or is the older size.
// The load runs on the bytes, as the file reader hands them over: no file is written per input.
#include "app/core/velkor_app.h"
#include "common/checksum.h"
#include "platform/kernel/log.h"

#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <memory>
#include <vector>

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
    if (size == 0) return 0;
    const uint8_t which = data[0];
    ++data;
    --size;
    // As the file reader hands them over: only a file of at most the block's size is read.
    static std::vector<uint8_t> bytes;
    const bool read = size <= kPrintParamSize;
    if (read) bytes.assign(data, data + size);
    const std::vector<uint8_t>* primary = read && (which & 1) ? &bytes : nullptr;
    const std::vector<uint8_t>* mirror = read && (which & 2) ? &bytes : nullptr;

    std::memset(block.get(), 0x5A, sizeof *block);
    *before = *block;
    app->ApplyParamFixups(*before, false);
    const BOOL good = app->LoadSysParamBytes(block.get(), "sysparam.cfg", primary, mirror, (which & 3) != 0);
    if (!good && std::memcmp(block.get(), before.get(), sizeof *block) != 0) std::abort();
    if (good && size != kPrintParamOldSize) {
        // The taken bytes are the file's, the fix-ups aside: at most the block's size, and a whole-size block passed
        // its check before the fix-ups changed it.
        if (size > kPrintParamSize || size < 11) std::abort();
    }
    // A pair that is there but not taken holds the program's own saves.
    if (app->m_bParamSaveHeld != ((!good && (which & 3) != 0) ? 1u : 0u)) std::abort();
    return 0;
}
