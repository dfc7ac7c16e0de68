// Feeds arbitrary bytes as a white-layer file. The first two bytes choose the plane line size B and whether the
// image is bottom-up; the rest is the file. Every line the source delivers must be a whole line of the file at
// the place the line count promises; every other line is refused.
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "imagesrc/pellow/imgdatasrc.h"
#include "passproc/whitedatasrc.h"
#include "platform/kernel/log.h"
#include "platform/kernel/system.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) return 0;
    // Refusals are what the fuzzer finds most: dropped, not printed nor kept.
    static const LogSink stderrSink = SetLogSink([](LogLevel, const char*, const std::string&) {});
    (void)stderrSink;
    static const std::string image = GetPrivateTempFolder() + "/wbg-fuzz-" + std::to_string(getpid());
    const unsigned bpl = 1 + data[0] % 64;
    const bool bottomUp = data[1] & 1;
    {
        std::ofstream out(image + ".wbg", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data + 2), std::streamsize(size - 2));
    }
    const size_t fileSize = size - 2;
    CWhiteDataSrc src;
    const bool opened = src.Open(image.c_str(), bpl, kOpenFile | (bottomUp ? kOpenBottomUp : 0));
    if (opened != (fileSize >= 16)) std::abort();
    if (!opened) return 0;
    const size_t lineBytes = size_t(bpl) * 9;
    const int lines = int((fileSize - 16) / lineBytes);
    if (src.Lines() != lines) std::abort();
    std::vector<uint8_t> got(lineBytes);
    for (int line = -1; line <= lines; ++line) {
        const bool ok = src.ReadLine(got.data(), line);
        if (ok != (line >= 0 && line < lines)) std::abort();
        if (!ok) continue;
        const int at = bottomUp ? lines - 1 - line : line;
        if (std::memcmp(got.data(), data + 2 + 16 + size_t(at) * lineBytes, lineBytes) != 0) std::abort();
    }
    return 0;
}
