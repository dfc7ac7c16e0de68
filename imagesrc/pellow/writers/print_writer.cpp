#include "imagesrc/pellow/writers/print_writer.h"

#include <unistd.h>

#include <cstdio>

#include "common/byte_order.h"
#include "common/image_records.h"
#include "platform/kernel/file_io.h"

namespace {

void Put(std::vector<uint8_t>& h, size_t offset, uint32_t value)
{
    StoreLeU32(h.data() + offset, value);
}
void Put(std::vector<uint8_t>& h, size_t offset, int32_t value)
{
    StoreLeI32(h.data() + offset, value);
}

} // namespace

int32_t BytesPerLineOf(const PrintFileLayout& desc)
{
    if (desc.bytesPerLine) return desc.bytesPerLine;
    return static_cast<int32_t>((static_cast<int64_t>(desc.width) * desc.bitsPerPixel + 7) / 8);
}

uint32_t HeaderSizeOf(const PrintFileLayout& desc)
{
    switch (desc.kind) {
    case PrintHeaderKind::Own48:
    case PrintHeaderKind::Generic48:
        return 48;
    case PrintHeaderKind::Header280:
        return 280;
    case PrintHeaderKind::Header152:
        return 152;
    case PrintHeaderKind::General:
        return desc.headerSize;
    }
    return 48;
}

std::vector<uint8_t> BuildPrintHeader(const PrintFileLayout& s)
{
    std::vector<uint8_t> h(HeaderSizeOf(s), 0);
    const int32_t bpl = BytesPerLineOf(s);
    switch (s.kind) {
    case PrintHeaderKind::Own48:
        Put(h, 0, kSigOwnHeader);
        Put(h, 4, s.xDpi);
        Put(h, 8, s.yDpi);
        Put(h, 12, s.width);
        Put(h, 16, s.height);
        Put(h, 20, bpl);
        Put(h, 24, s.planes);
        Put(h, 36, s.bitsPerPixel);
        break;
    case PrintHeaderKind::Generic48:
        Put(h, 0, s.signature);
        Put(h, 4, s.xDpi);
        Put(h, 8, s.yDpi);
        Put(h, 12, bpl);
        Put(h, 16, s.height);
        Put(h, 20, s.width);
        Put(h, 28, s.planes);
        Put(h, 32, s.extra);
        Put(h, 36, s.bitsPerPixel);
        break;
    case PrintHeaderKind::Header280:
        Put(h, 0, s.xDpi);
        Put(h, 4, s.yDpi);
        Put(h, 8, s.width);
        Put(h, 12, s.height);
        Put(h, 16, s.bitsPerPixel);
        Put(h, 20, s.planes);
        break;
    case PrintHeaderKind::Header152:
        Put(h, 0, s.width);
        Put(h, 4, s.height);
        Put(h, 8, s.xDpi);
        Put(h, 12, s.yDpi);
        Put(h, 16, s.planes);
        Put(h, 24, s.bitsPerPixel);
        break;
    case PrintHeaderKind::General:
        if (h.size() >= 4) Put(h, 0, s.signature);
        if (h.size() >= 12) Put(h, 8, s.width);
        if (h.size() >= 16) Put(h, 12, s.height);
        if (h.size() >= 20) Put(h, 16, s.planes);
        if (h.size() >= 24) Put(h, 20, s.bitsPerPixel);
        if (h.size() >= 28) Put(h, 24, s.xDpi);
        if (h.size() >= 32) Put(h, 28, s.yDpi);
        if (h.size() >= 40) Put(h, 36, bpl);
        if (h.size() >= 48) Put(h, 44, s.extra);
        break;
    }
    return h;
}

bool WritePrintFile(const std::string& path, const PrintFileLayout& desc, const PlaneLineFill& fill)
{
    CAtomicFile file;
    if (!file.Open(path)) return false;
    const std::vector<uint8_t> header = BuildPrintHeader(desc);
    bool ok = file.Write(header.data(), header.size());
    const int32_t bpl = BytesPerLineOf(desc);
    std::vector<uint8_t> line(static_cast<size_t>(bpl > 0 ? bpl : 0) *
                              static_cast<size_t>(desc.planes > 0 ? desc.planes : 0));
    for (int y = 0; ok && y < desc.height && !line.empty(); ++y) {
        for (int p = 0; p < desc.planes; ++p)
            fill(y, p, line.data() + static_cast<size_t>(p) * static_cast<size_t>(bpl));
        ok = file.Write(line.data(), line.size());
    }
    return ok && file.Commit();
}

uint8_t PatternByte(int line, int plane, int column)
{
    const uint32_t v = static_cast<uint32_t>(line) * 2654435761u ^ static_cast<uint32_t>(plane + 1) * 40503u ^
                       static_cast<uint32_t>(column) * 97u;
    return static_cast<uint8_t>(v ^ (v >> 13) ^ (v >> 24));
}

void FillPattern(int line, int filePlane, uint8_t* out, int32_t bytes)
{
    for (int32_t i = 0; i < bytes; ++i)
        out[i] = PatternByte(line, filePlane, i);
}
