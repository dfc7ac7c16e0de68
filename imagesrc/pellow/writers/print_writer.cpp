/*
 * Builds print-file headers from a PrintFileLayout and writes whole print files and test patterns.
 * BuildPrintHeader walks the kind's field table and takes each word from WordOf; WritePrintFile
 * writes that header, then the raster one line at a time with the line's planes side by side, and
 * commits only if every write succeeded. PatternByte and FillPattern make the deterministic bytes
 * that fixtures write and tests compare.
 */
#include "imagesrc/pellow/writers/print_writer.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "common/byte_order.h"
#include "common/image_records.h"
#include "platform/kernel/file_io.h"

namespace {

// Signature and extra are unsigned already; the signed fields are copied bit for bit, so -1
// becomes 0xFFFFFFFF.
uint32_t WordOf(const PrintFileLayout& desc, HeaderField field)
{
    int32_t value = 0;
    switch (field) {
    case HeaderField::Signature:
        return desc.signature;
    case HeaderField::Extra:
        return desc.extra;
    case HeaderField::XDpi:
        value = desc.xDpi;
        break;
    case HeaderField::YDpi:
        value = desc.yDpi;
        break;
    case HeaderField::Width:
        value = desc.width;
        break;
    case HeaderField::Height:
        value = desc.height;
        break;
    case HeaderField::BytesPerLine:
        value = BytesPerLineOf(desc);
        break;
    case HeaderField::Planes:
        value = desc.planes;
        break;
    case HeaderField::BitsPerPixel:
        value = desc.bitsPerPixel;
        break;
    }
    uint32_t word;
    std::memcpy(&word, &value, sizeof word);
    return word;
}

} // namespace

int32_t BytesPerLineOf(const PrintFileLayout& desc)
{
    if (desc.bytesPerLine) return desc.bytesPerLine;
    // Computed in 64 bits so width times bits cannot overflow: width 33 at 1 bit gives 5 bytes,
    // width 120 at 4 bits gives 60.
    return static_cast<int32_t>((static_cast<int64_t>(desc.width) * desc.bitsPerPixel + 7) / 8);
}

uint32_t HeaderSizeOf(const PrintFileLayout& desc)
{
    const uint32_t size = HeaderFormatOf(desc.kind).size;
    // A kind's fixed size wins; only a kind whose format gives size 0 uses desc.headerSize.
    return size ? size : desc.headerSize;
}

std::vector<uint8_t> BuildPrintHeader(const PrintFileLayout& desc)
{
    const PrintHeaderFormat& format = HeaderFormatOf(desc.kind);
    std::vector<uint8_t> h(HeaderSizeOf(desc), 0);
    const auto size = static_cast<uint32_t>(h.size());
    for (const HeaderFieldAt& at : format.fields) {
        // A field that FieldFits rejects for this header size stays zero.
        if (!FieldFits(at, size)) continue;
        // A kind with a signature of its own writes it, whatever desc says.
        const bool ownSignature = at.field == HeaderField::Signature && format.signature != 0;
        StoreLeU32(h.data() + at.offset, ownSignature ? format.signature : WordOf(desc, at.field));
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
    // A negative bytes-per-line or plane count gives an empty buffer, and then only the header is
    // written.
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
    // plane + 1 keeps plane 0 from dropping out of the mix; the shifts fold high bits into the low
    // byte that is kept.
    const uint32_t v = static_cast<uint32_t>(line) * 2654435761u ^ static_cast<uint32_t>(plane + 1) * 40503u ^
                       static_cast<uint32_t>(column) * 97u;
    return static_cast<uint8_t>(v ^ (v >> 13) ^ (v >> 24));
}

void FillPattern(int line, int filePlane, uint8_t* out, int32_t bytes)
{
    for (int32_t i = 0; i < bytes; ++i)
        out[i] = PatternByte(line, filePlane, i);
}
