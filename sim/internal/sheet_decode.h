#pragma once
// How the sheet decodes a column's bytes into dots, shared by the sheet's own parts (its dots, its picture): not
// for other users, who read the dots through CSimSheet.
#include "sim/sheet.h"

#include "platform/kernel/log.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

namespace sim_sheet {

// How a column of an engine reads under a geometry: the depth it carries, the heads' depth, its channels' blocks.
struct ColumnLayout
{
    const std::vector<SimSheetChannel>* channels = nullptr; // null: the engine has none
    int depth = 1;                                          // bits a pixel in the column
    int heads = 1;                                          // bits a dot the heads fire
    size_t blockBytes = 0;                                  // a channel's block; 0: nothing to decode
    size_t slots = 0; // whole blocks the column holds, up to the engine's channels
    bool wrongLength = false;
};

inline ColumnLayout LayoutOf(const SimSheetGeometry& g, int engine, size_t size)
{
    ColumnLayout l;
    if (engine < 0 || engine > 1 || g.engines[engine].empty()) return l;
    const std::vector<SimSheetChannel>& channels = g.engines[engine];
    l.channels = &channels;
    // The heads fire at their own depth; the column carries the depth of the gray mode they are driven at, which
    // its length gives (a channel's block is rows x bits / 8 bytes). A column of no such length is read at the
    // heads' depth.
    l.heads = g.bitsPerDot;
    l.depth = l.heads;
    const size_t rowBits = size_t(std::max(0, g.rows)) * channels.size();
    if (rowBits > 0 && size * 8 % rowBits == 0) {
        const size_t depth = size * 8 / rowBits;
        if (depth == 1 || depth == 2 || depth == 4 || depth == 8) l.depth = int(depth);
    }
    l.blockBytes = size_t(std::max(0, g.rows)) * size_t(std::max(0, l.depth)) / 8;
    if (l.blockBytes == 0) return l;
    l.wrongLength = size != l.blockBytes * channels.size();
    l.slots = std::min(channels.size(), size / l.blockBytes);
    return l;
}

// Decodes a column's bytes into dots (onDot(const SimDot&)) and the set bits on rows that drive no nozzle
// (onNoNozzle(channel, data row)), in slot order, then data row order.
template <typename OnDot, typename OnNoNozzle>
void DecodeColumn(const SimSheetGeometry& g, const ColumnLayout& l, int engine, uint32_t columnIndex, int64_t position,
                  double feedCounts, bool direction, const uint8_t* data, OnDot&& onDot, OnNoNozzle&& onNoNozzle)
{
    if (!l.channels || l.blockBytes == 0) return;
    const int b = l.depth, h = l.heads;
    const double feed = feedCounts / (g.feedScale != 0 ? g.feedScale : 1.0);
    SimDot dot;
    dot.engine = engine;
    dot.column = columnIndex;
    dot.direction = direction;
    const int64_t x = position + (direction ? g.backShift : 0);
    for (size_t s = 0; s < l.slots; ++s) {
        const SimSheetChannel& ch = (*l.channels)[s];
        const uint8_t* block = data + s * l.blockBytes;
        dot.plane = ch.plane;
        dot.channel = ch.channel;
        dot.x = x + ch.xOffset;
        const double y0 = feed + ch.yOffset;
        auto decode = [&](int p) {
            unsigned value = 0;
            for (int q = 0; q < b; ++q) {
                const size_t bit = size_t(p) * size_t(b) + size_t(q);
                value = (value << 1) | ((block[bit / 8] >> (bit % 8)) & 1u);
            }
            // The heads take a dot's most significant bits: a deeper value loses its low bits, a shallower one
            // stands at the top of the heads' range (one bit 1 of two is 2).
            value = b > h ? value >> (b - h) : value << (h - b);
            if (!value) return;
            const int source = ch.reversedRows ? g.rows - 1 - p : p;
            const int k = source - g.leadingRows;
            if (k < 0 || k >= g.nozzlesPerLine) {
                onNoNozzle(ch.channel, p);
                return;
            }
            dot.nozzle = ch.part + g.lines * k;
            dot.y = y0 + g.nozzlePitch * dot.nozzle;
            dot.value = uint8_t(value);
            onDot(static_cast<const SimDot&>(dot));
        };
        int p = 0;
        if (b > 0 && 8 % b == 0) {
            // Most of a column is blank: when a byte holds whole pixels, an empty byte is passed over whole.
            const int perByte = 8 / b;
            for (size_t byte = 0; byte < l.blockBytes; ++byte, p += perByte) {
                if (block[byte] == 0) continue;
                for (int i = 0; i < perByte; ++i)
                    decode(p + i);
            }
        }
        for (; p < g.rows; ++p)
            decode(p);
    }
}

// A kept column's record, as the sheet keeps it and as the dots file holds it, little-endian: geometry index u32,
// column index u32, print encoder position i64, feed position f64 (feed-axis counts), engine u8, direction u8, byte
// count u32; then the column's bytes.
inline constexpr size_t kRecordBytes = 4 + 4 + 8 + 8 + 1 + 1 + 4;
static_assert(std::endian::native == std::endian::little, "the column records are kept as the host holds them");

template <typename T> void Put(uint8_t*& at, T value)
{
    std::memcpy(at, &value, sizeof value);
    at += sizeof value;
}

template <typename T> T Take(const uint8_t*& at)
{
    T value;
    std::memcpy(&value, at, sizeof value);
    at += sizeof value;
    return value;
}

inline void PutRecord(uint8_t* at, const SimSheetColumn& c)
{
    Put(at, uint32_t(c.geometry));
    Put(at, c.column);
    Put(at, c.position);
    Put(at, c.feed);
    Put(at, uint8_t(c.engine));
    Put(at, uint8_t(c.direction));
    Put(at, uint32_t(c.size));
}

// The record at `at` (its bytes follow it).
inline SimSheetColumn TakeRecord(const uint8_t* at)
{
    SimSheetColumn c;
    c.geometry = Take<uint32_t>(at);
    c.column = Take<uint32_t>(at);
    c.position = Take<int64_t>(at);
    c.feed = Take<double>(at);
    c.engine = Take<uint8_t>(at);
    c.direction = Take<uint8_t>(at) != 0;
    c.size = Take<uint32_t>(at);
    c.data = at;
    return c;
}

// Reads size bytes at offset of a file; false when the file does not give them all.
bool ReadAt(int fd, int64_t offset, uint8_t* into, size_t size);

} // namespace sim_sheet

template <typename Visit> bool CSimSheet::EachColumnLocked(Visit&& visit, size_t first, size_t last) const
{
    last = std::min(last, m_kept);
    if (first >= last) return true;
    // The chunk that holds the first column.
    size_t k = size_t(std::upper_bound(m_chunks.begin(), m_chunks.begin() + ptrdiff_t(m_chunk + 1), first,
                                       [](size_t column, const Chunk& c) { return column < c.first; }) -
                      m_chunks.begin()) -
               1;
    std::vector<uint8_t> read; // a chunk read back from the file
    for (size_t index = m_chunks[k].first; index < last && k <= m_chunk; ++k) {
        const Chunk& chunk = m_chunks[k];
        const uint8_t* bytes = chunk.bytes.get();
        if (!bytes) {
            read.resize(chunk.used);
            if (!sim_sheet::ReadAt(m_file, chunk.at, read.data(), chunk.used)) {
                Logf(LogLevel::Error, "sim", "the sheet's columns cannot be read back from their file in %s",
                     m_fileFolder.c_str());
                return false;
            }
            bytes = read.data();
        }
        for (size_t at = 0; at < chunk.used && index < last; ++index) {
            const SimSheetColumn c = sim_sheet::TakeRecord(bytes + at);
            at += sim_sheet::kRecordBytes + c.size;
            if (index >= first) visit(c);
        }
    }
    return true;
}

// Each dot of the kept columns [first, last) in the order Dots() lists them (with the lock held).
template <typename Visit> bool CSimSheet::EachDotLocked(Visit&& visit, size_t first, size_t last) const
{
    return EachColumnLocked(
        [&](const SimSheetColumn& c) {
            const SimSheetGeometry& g = m_geometries[c.geometry];
            sim_sheet::DecodeColumn(g, sim_sheet::LayoutOf(g, c.engine, c.size), c.engine, c.column, c.position, c.feed,
                                    c.direction, c.data, visit, [](int, int) {});
        },
        first, last);
}
