// Feeds arbitrary bytes to the KJ4 waveform text reader as the file. It must take exactly the lines a line-by-line
// stream reader takes, each value the low byte of the line's leading decimal number, and refuse a file of more
// lines than a record holds without storing past it.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <string_view>

#include "jobdriver/internal/mcuvtobj.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // Guards on both sides: the sanitizers see a store past the values as a changed guard too.
    struct
    {
        uint8_t before[16];
        uint8_t values[kKj4MaxValues];
        uint8_t after[16];
    } got;
    std::memset(&got, 0xA5, sizeof got);
    unsigned count = 0;
    const bool taken = ParseKj4WaveText(text, got.values, count);

    std::istringstream in{std::string(text)};
    unsigned lines = 0;
    bool same = true;
    for (std::string line; std::getline(in, line); ++lines)
        if (lines < kKj4MaxValues) same = same && got.values[lines] == uint8_t(std::strtol(line.c_str(), nullptr, 10));
    if (taken != (lines <= kKj4MaxValues) || count != std::min(lines, kKj4MaxValues) || !same) std::abort();
    for (unsigned i = count; i < kKj4MaxValues; ++i)
        if (got.values[i] != 0xA5) std::abort();
    for (int i = 0; i < 16; ++i)
        if (got.before[i] != 0xA5 || got.after[i] != 0xA5) std::abort();
    return 0;
}
