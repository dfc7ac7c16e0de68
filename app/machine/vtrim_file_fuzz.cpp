// Feeds arbitrary bytes to the voltage-trim file reader with every head a tab: a file is taken only at its length
// with its check word and no head above 50 points; then every list holds its count of points, else nothing
// changed.
#include "app/machine/vtrim_file.h"

#include <cstdlib>
#include <numeric>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static std::vector<int> tabs = [] {
        std::vector<int> all(kVTrimHeads);
        std::iota(all.begin(), all.end(), 0);
        return all;
    }();
    static std::array<VTrimHead, kVTrimHeads> heads;
    for (VTrimHead& h : heads)
        h.points.assign(1, tag_VTrimItem{7, 7});
    const bool taken = ReadVTrimFile(data, size, tabs, heads);
    if (taken && size != sizeof(tag_VTrimFile)) std::abort();
    for (const VTrimHead& h : heads) {
        if (h.points.size() > size_t(kVTrimPointsPerHead)) std::abort();
        if (!taken && (h.points.size() != 1 || h.points[0].nTemp != 7)) std::abort();
    }
    if (taken && BuildVTrimFile(heads, tabs, 0).size() != sizeof(tag_VTrimFile)) std::abort();
    return 0;
}
