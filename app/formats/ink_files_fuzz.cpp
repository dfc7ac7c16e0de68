// Feeds arbitrary bytes to the ink configuration reader as an ".ifg" file: a file is taken only at its whole size
// with its byte sum, and what is taken is written back to the same bytes.
#include "app/formats/ink_files.h"
#include "platform/kernel/log.h"
#include "platform/kernel/testing/fuzz_files.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = [] {
        SetLogThreshold(LogLevel::Error);
        return fuzz_files::ScratchFolder() + "/fuzz" + kInkCurveExt;
    }();
    fuzz_files::Write(path, data, size);
    CInkCurveFileMan man;
    tag_InkCurveCfg cfg{};
    if (!man.ReadInkFile(path.c_str(), &cfg, 1)) return 0;
    // Only the file's first bytes are read: a longer file is its first kInkCurveFileBytes.
    if (size < kInkCurveFileBytes || cfg.bLoaded != 1) std::abort();
    // Written back (with the loaded flag as the file had it), the configuration is the file's bytes again: the
    // curves' rotation on reading is undone on writing.
    tag_InkCurveCfg back = cfg;
    std::memcpy(&back.bLoaded, data + offsetof(tag_InkCurveCfg, bLoaded), sizeof back.bLoaded);
    if (InkCurveFileBytes(back) != std::vector<uint8_t>(data, data + kInkCurveFileBytes)) std::abort();
    return 0;
}
