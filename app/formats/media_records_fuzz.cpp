// Feeds arbitrary bytes to the three readers of the media folder as a print mode, a layout and a medium. A
// record is taken only at its exact size with its byte sum; a layout also needs 1..8 layers; a name read never
// runs past its field. The readers run on the bytes, as the file readers hand them over: no file is written per
// input.
#include "app/formats/layout_man.h"
#include "app/formats/medium_man.h"
#include "app/formats/prt_mode_man.h"
#include "common/checksum.h"
#include "platform/kernel/log.h"

#include <cstdlib>
#include <cstring>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool quiet = [] {
        SetLogThreshold(LogLevel::Error);
        return true;
    }();
    (void)quiet;
    const std::span<const uint8_t> bytes(data, size);
    if (auto m = CPrtModeMan::FromBytes("media/fuzz.pmc", bytes)) {
        if (size != sizeof *m || m->dwSum != CalcByteSum(data, 760)) std::abort();
        if (std::memchr(m->szName, 0, sizeof m->szName) == nullptr) std::abort();
    }
    if (auto l = CPrtLayoutMan::LayoutFromBytes("media/fuzz.lay", bytes)) {
        if (size != sizeof(tag_PrtLayoutFile) || std::memcmp(&l->Data, data, sizeof l->Data) != 0) std::abort();
        if (l->Data.nLayerCount < kMinLayers || l->Data.nLayerCount > kMaxLayers) std::abort();
        if (std::strcmp(l->szName, "fuzz") != 0) std::abort();
    }
    if (auto r = CMediumMan::MediumFromBytes("media/fuzz.mat", bytes)) {
        if (size != sizeof *r || r->dwSum != CalcByteSum(data, 396)) std::abort();
        if (std::memchr(r->szName, 0, sizeof r->szName) == nullptr) std::abort();
    }
    return 0;
}
