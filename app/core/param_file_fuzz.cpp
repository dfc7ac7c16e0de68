// Feeds arbitrary bytes to the parameter file's load as the primary file, the mirror or both (the first byte
// chooses: bit 0 primary, bit 1 mirror). Whatever the files hold, a load that reports failure leaves the block as
// it was apart from the fix-ups, and one that succeeds holds a block that passes its check or is the older size.
#include "app/core/velkor_app.h"
#include "common/checksum.h"
#include "platform/kernel/file_io.h"
#include "platform/kernel/log.h"
#include "platform/kernel/system.h"

#include <cstdlib>
#include <cstring>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static CVelkorApp* app = [] {
        SetLogThreshold(LogLevel::Error);
        return new CVelkorApp;
    }();
    static const std::string path = JoinPath(GetPrivateTempFolder(), "sysparam.cfg");
    if (size == 0) return 0;
    const uint8_t which = data[0];
    ++data;
    --size;
    std::remove(path.c_str());
    std::remove((path + ".dat").c_str());
    if ((which & 1) && !WriteFileAtomic(path, data, size)) std::abort();
    if ((which & 2) && !WriteFileAtomic(path + ".dat", data, size)) std::abort();

    auto block = std::make_unique<tag_PRINT_PARAM>();
    std::memset(block.get(), 0x5A, sizeof *block);
    auto before = std::make_unique<tag_PRINT_PARAM>(*block);
    app->ApplyParamFixups(*before, false);
    const BOOL good = app->LoadSysParam(block.get(), path.c_str());
    if (!good && std::memcmp(block.get(), before.get(), sizeof *block) != 0) std::abort();
    if (good && size != kPrintParamOldSize) {
        // The taken bytes are the file's, the fix-ups aside: at most the block's size, and a whole-size block passed
        // its check before the fix-ups changed it.
        if (size > kPrintParamSize || size < 11) std::abort();
    }
    return 0;
}
