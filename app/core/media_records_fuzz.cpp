// Feeds arbitrary bytes to the three readers of the media folder as a print mode, a layout and a medium. A
// record is taken only at its exact size with its byte sum; a layout also needs 1..8 layers; a name read never
// runs past its field. The files are written in memory, without a sync: the time goes to the readers.
#include "app/core/layout_man.h"
#include "app/core/medium_man.h"
#include "app/core/prt_mode_man.h"
#include "common/checksum.h"
#include "platform/kernel/log.h"
#include "platform/kernel/system.h"
#include "platform/kernel/testing/fuzz_files.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string folder = [] {
        SetLogThreshold(LogLevel::Error);
        const std::string f = JoinPath(fuzz_files::ScratchFolder(), "media");
        if (mkdir(f.c_str(), 0700) != 0 && errno != EEXIST) std::abort();
        return f;
    }();
    const std::string mode = JoinPath(folder, "fuzz.pmc");
    const std::string layout = JoinPath(folder, "fuzz.lay");
    const std::string medium = JoinPath(folder, "fuzz.mat");
    for (const std::string* path : {&mode, &layout, &medium})
        fuzz_files::Write(*path, data, size);

    if (auto m = CPrtModeMan::ReadFile(mode)) {
        if (size != sizeof *m || m->dwSum != CalcByteSum(data, 760)) std::abort();
        if (std::memchr(m->szName, 0, sizeof m->szName) == nullptr) std::abort();
    }
    if (auto l = CPrtLayOutlMan::ReadLayoutFile(layout)) {
        if (size != sizeof(tag_PrtLayoutFile) || std::memcmp(&l->Data, data, sizeof l->Data) != 0) std::abort();
        if (l->Data.nLayerCount < kMinLayers || l->Data.nLayerCount > kMaxLayers) std::abort();
        if (std::strcmp(l->szName, "fuzz") != 0) std::abort();
    }
    if (auto r = CMediumlMan::ReadMediumFile(medium)) {
        if (size != sizeof *r || r->dwSum != CalcByteSum(data, 396)) std::abort();
        if (std::memchr(r->szName, 0, sizeof r->szName) == nullptr) std::abort();
    }
    // The three files read again through a scan, in a folder of their own.
    CPrtModeMan modes;
    CPrtLayOutlMan layouts;
    CMediumlMan media;
    (void)modes.Load(folder.c_str());
    (void)layouts.Load(folder.c_str());
    (void)media.Load(folder.c_str());
    if (modes.GetCount() > 1 || layouts.GetCount() > 1 || media.GetCount() > 1) std::abort();
    return 0;
}
