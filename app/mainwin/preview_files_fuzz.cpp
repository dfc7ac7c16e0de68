// Feeds arbitrary bytes to the picture load of a print file's previews, as the large preview takes "<file>.pvw2"
// and the white-layer dialog "<file>.wpv" (PREVIEW_SUFFIX chooses): a file that is no picture gives none, and a
// picture taken has a size above zero.
#include "platform/kernel/log.h"
#include "platform/kernel/testing/fuzz_files.h"
#include "platform/ui/gdi.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = [] {
        SetLogThreshold(LogLevel::Error);
        // No display: the toolkit draws into memory.
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        return fuzz_files::ScratchFolder() + "/fuzz.prt" PREVIEW_SUFFIX;
    }();
    fuzz_files::Write(path, data, size);
    CBitmap bmp;
    if (!bmp.LoadFile(path.c_str())) return 0;
    const CSize dim = bmp.GetBitmapDimension();
    if (dim.cx <= 0 || dim.cy <= 0) std::abort();
    return 0;
}
