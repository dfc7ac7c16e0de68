// A small RIP image driver for tests. It reads files of its own format through the host stream callbacks:
// "TIGD", then width, height and plane count (i32 each), then per line the planes one after another at one bit a
// pixel. It delivers planes in the reverse of the file order (the host must not reorder driver lines), reports
// 300 dpi both ways and no bit depth. A path containing "nostart" makes IGD_Start fail.
#include <cstring>
#include <vector>

#include "imagesrc/pellow/igd.h"

namespace {

struct State
{
    bool open = false;
    tag_IGD_START_PARAM block{};
    tag_PRT_IMAGE_INFO info{};
    int bytesPerLine = 0;
    std::vector<unsigned char> line;
};
State g;

} // namespace

VELKOR_IGD_EXPORT int IGD_Start(tag_IGD_START_PARAM* block)
{
    if (g.open || !block || block->nVersion != kIgdVersion || std::strstr(block->szPath, "nostart")) return 0;
    g.block = *block;
    if (!g.block.pfnOpen(g.block.szPath, g.block.dwMode)) return 0;
    int32_t header[4] = {};
    if (g.block.pfnRead(reinterpret_cast<char*>(header), sizeof header) != sizeof header ||
        std::memcmp(header, "TIGD", 4) != 0 || header[1] <= 0 || header[2] < 0 || header[3] < 1 || header[3] > 15) {
        g.block.pfnClose();
        return 0;
    }
    std::memset(&g.info, 0, sizeof g.info);
    std::memcpy(&g.info.dwSignature, "TIGD", 4);
    g.info.nXDpi = 300;
    g.info.nYDpi = 300;
    g.info.nWidth = header[1];
    g.info.nHeight = header[2];
    g.info.nPlanes = header[3];
    g.bytesPerLine = (header[1] + 7) / 8;
    g.info.nBytesPerLine = g.bytesPerLine;
    g.info.dwExtra = 1;
    g.info.nBitsPerPixel = 0;
    g.line.assign(static_cast<size_t>(g.bytesPerLine) * static_cast<size_t>(header[3]), 0);
    g.open = true;
    return 1;
}

VELKOR_IGD_EXPORT int IGD_GetImageInfo(tag_PRT_IMAGE_INFO* info)
{
    if (!g.open || !info) return 0;
    *info = g.info;
    return 1;
}

VELKOR_IGD_EXPORT int IGD_GetLineData(unsigned char* dst, int line, int plane)
{
    if (!g.open || line < 0 || line >= g.info.nHeight || plane >= g.info.nPlanes) return 0;
    const int64_t offset = 16 + static_cast<int64_t>(line) * static_cast<int64_t>(g.line.size());
    if (g.block.pfnSeek(offset, 0) != offset ||
        g.block.pfnRead(reinterpret_cast<char*>(g.line.data()), static_cast<unsigned>(g.line.size())) !=
            static_cast<int>(g.line.size()))
        return 0;
    const size_t bpl = static_cast<size_t>(g.bytesPerLine);
    const int planes = g.info.nPlanes;
    if (plane < 0) {
        for (int c = 0; c < planes; ++c)
            std::memcpy(dst + static_cast<size_t>(c) * bpl, g.line.data() + static_cast<size_t>(planes - 1 - c) * bpl,
                        bpl);
    } else {
        std::memcpy(dst, g.line.data() + static_cast<size_t>(planes - 1 - plane) * bpl, bpl);
    }
    return 1;
}

VELKOR_IGD_EXPORT void IGD_Close()
{
    if (!g.open) return;
    g.block.pfnClose();
    g.line.clear();
    g.open = false;
}
