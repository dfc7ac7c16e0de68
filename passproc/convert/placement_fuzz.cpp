// Feeds arbitrary bytes to the staggered head's placement table reader as the table file. A table is accepted only
// when it keeps the head's rules, and an accepted table then drives a pass conversion of both forms: they must
// give the same bytes, and the sanitizers watch that no entry makes either write outside the pass buffer.
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "common/print_param.h"
#include "passproc/convert/channel_convert.h"
#include "platform/kernel/log.h"
#include "platform/kernel/system.h"

using namespace convert;

namespace {

bool KeepsTheRules(const std::vector<PlacementEntry>& table)
{
    if (table.size() != kPlacementRows) return false;
    std::vector<int> uses(kPlacementNozzles + 1, 0);
    for (const PlacementEntry& e : table) {
        if (e.nozzle == -1 && e.offset == -1) continue;
        const int* offsets = PlacementOffsetsFor(e.nozzle);
        if (!offsets || ++uses[size_t(e.nozzle)] > 1) return false;
        bool known = false;
        for (int i = 0; i < 16; ++i)
            known = known || offsets[i] == e.offset;
        if (!known) return false;
    }
    for (int n = 1; n <= kPlacementNozzles; ++n)
        if (uses[size_t(n)] != 1) return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The refusals are what the fuzzer finds most: not worth a log line each.
    static const LogSink stderrSink = SetLogSink([](LogLevel, const char*, const std::string&) {});
    static const std::string path = GetPrivateTempFolder() + "/placement-fuzz-" + std::to_string(getpid()) + ".dat";
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    std::vector<PlacementEntry> table;
    const bool loaded = LoadPlacementTable(path, table);
    if (loaded != (size == kPlacementRows * 8 && table.size() == kPlacementRows)) std::abort();
    if (!loaded) return 0;
    (void)stderrSink;
    if (!KeepsTheRules(table)) std::abort();

    // One pass of a narrow image, one bit a pixel, every source bit set.
    tag_PRINT_PARAM param{};
    param.nHeadType = kHeadTypeStaggered;
    param.nDataLines = uint32_t(kPlacementNozzles);
    tag_PRT_IMAGE_INFO info{};
    info.nXDpi = 600;
    info.nWidth = 24;
    info.nBytesPerLine = 4;
    ConvertPass pass = MakeConvertPass(param, info, 1, 1, 0, (data[0] & 1) != 0, (data[1] & 1) != 0);
    pass.placement = table.data();
    pass.placementCount = table.size();
    const std::vector<uint8_t> source(kPlacementRows * size_t(info.nBytesPerLine), 0xFF);
    const long lineStride = kPlacementNozzles * 2 / 8 + 8;
    const size_t destBytes = size_t(info.nWidth + pass.largestOffset + 1) * size_t(lineStride);
    std::vector<uint8_t> ref(destBytes, 0), fast(destBytes, 0);
    ConvertSlot refSlot{source.data(), ref.data(), false, int(lineStride), 0};
    ConvertSlot fastSlot{source.data(), fast.data(), false, int(lineStride), 0};
    ConvertChannelSlot(pass, refSlot, nullptr, ConvertForm::Reference);
    ConvertChannelSlot(pass, fastSlot, nullptr, ConvertForm::Fast);
    if (ref != fast) std::abort();
    return 0;
}
