/*
 * Builds test raster files byte for byte: a header with the given fields, then records whose every
 * byte comes from WispenFileByte, and recomputes where one plane's data bytes sit so tests can
 * compare them with what the driver hands out.
 */
#include "imagesrc/wispen/testing/wispen_file.h"

#include "common/byte_order.h"
#include "platform/kernel/file_io.h"

namespace {

int64_t RecordOf(const WispenFileLayout& desc)
{
    const int64_t b = (static_cast<int64_t>(desc.width) + 7) / 8;
    // Width 100, 3 planes: b = 13, (13 + 8) × 3 + 2 = 65 bytes per record.
    return (b + 8) * desc.planes + 2;
}

} // namespace

uint8_t WispenFileByte(int64_t offset)
{
    return static_cast<uint8_t>((offset * 7 + offset / 251) & 0xFF);
}

std::vector<uint8_t> BuildWispenFile(const WispenFileLayout& desc)
{
    std::vector<uint8_t> bytes(16, 0);
    bytes[0] = desc.magic0;
    bytes[1] = desc.magic1;
    StoreLeI32(bytes.data() + 2, desc.width);
    StoreLeI32(bytes.data() + 6, desc.height);
    bytes[10] = 0xAA; // not read
    bytes[14] = desc.planes;
    bytes[15] = 0xBB; // not read
    // A negative recordsWritten means one record per header line; a smaller count gives a file cut
    // short.
    const int64_t records = desc.recordsWritten < 0 ? desc.height : desc.recordsWritten;
    if (desc.width > 0 && records > 0) {
        const int64_t end = 16 + records * RecordOf(desc);
        bytes.reserve(static_cast<size_t>(end));
        for (int64_t off = 16; off < end; ++off)
            bytes.push_back(WispenFileByte(off));
    }
    return bytes;
}

std::vector<uint8_t> WispenPlaneBytes(const WispenFileLayout& desc, int line, int plane)
{
    const int64_t b = (static_cast<int64_t>(desc.width) + 7) / 8;
    const int64_t start = 16 + line * RecordOf(desc) + plane * (b + 8) + 8;
    std::vector<uint8_t> out(static_cast<size_t>(b));
    for (int64_t i = 0; i < b; ++i)
        out[static_cast<size_t>(i)] = WispenFileByte(start + i);
    return out;
}

bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    return WriteFileAtomic(path, bytes.data(), bytes.size());
}

WispenFileLayout WispenFile(int32_t width, int32_t height, uint8_t planes)
{
    WispenFileLayout desc;
    desc.width = width;
    desc.height = height;
    desc.planes = planes;
    return desc;
}
