// Feeds arbitrary bytes to the dot pattern reader. An accepted pattern's rows must lie inside the file and match
// its bytes (inverted or not); the first byte also picks the lowest height asked for.
#include <cstdlib>
#include <vector>

#include "passproc/internal/screens.h"
#include "platform/kernel/log.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Refusals are what the fuzzer finds most: not worth a log line each.
    static const LogSink stderrSink = SetLogSink([](LogLevel, const char*, const std::string&) {});
    (void)stderrSink;
    const std::vector<uint8_t> file(data, data + size);
    const int minRows = size > 0 ? data[0] % 8 : 0;
    tag_NetDotData record;
    if (!ParseNetDotFile(file, minRows, &record)) return 0;
    if (!record.pData || record.nRows <= 0 || record.nRows < minRows || record.nRowLength < 0) std::abort();
    const size_t stride = uint32_t(record.nDataSize) / uint32_t(record.nRows);
    const bool inverted = file[54] == 0 && file[55] == 0 && file[56] == 0 && record.nDataSize != 0;
    for (int r = 0; r < record.nRows; ++r)
        for (int i = 0; i < record.nRowLength; ++i) {
            const size_t at = 62 + size_t(r) * stride + size_t(i);
            if (at >= size) std::abort();
            const uint8_t expected = inverted ? uint8_t(~file[at]) : file[at];
            if (record.pData[size_t(r) * record.nRowLength + i] != expected) std::abort();
        }
    return 0;
}
