// The reference form of the channel-order conversion: plain walks over every bit, kept as the definition the
// fast form is held to. Also the parts both forms share (pass values, range, ink estimate, the heads' tables).
#include "passproc/convert/channel_convert.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "passproc/convert/internal/convert_internal.h"
#include "platform/kernel/file_io.h"
#include "platform/kernel/log.h"

namespace convert {

namespace {

// Module name passed with every warning this file logs.
constexpr const char* kModule = "convert";

// Column offsets (600 dpi) of the staggered head: nozzles 1-664 and 1329-1992 take the first set, nozzles
// 665-1328 and 1993-2656 the second.
constexpr int kOffsetsLow[16] = {0, 18, 60, 72, 78, 90, 130, 142, 148, 160, 202, 214, 220, 232, 272, 290};
// CheckPlacementTable accepts only offsets from the nozzle's own set; 396, the largest, bounds
// largestOffset in MakeConvertPass.
constexpr int kOffsetsHigh[16] = {106, 124, 164, 176, 182, 194, 236, 248, 254, 266, 306, 318, 324, 336, 378, 396};

// Builds 16 map rows of 64 entries: entries 0–3 and 60–63 come from the two edge tables, and
// entries 4 to 59 from a formula on the row t and group m. Example t = 0, m = 1 (base 0): 911,
// 912, 943, 944; m = 14 (base 832): 79, 80, 111, 112.
struct AngleMap
{
    int32_t entries[16][64];
    AngleMap()
    {
        // The edge entries: nozzles 0-3 and 60-63 of each map row.
        static constexpr int32_t kFirst[16][4] = {
            {960, 968, 1000, 1008}, {961, 969, 1001, 1009}, {962, 970, 1002, 1010}, {963, 971, 1003, 1011},
            {964, 972, 1004, 1012}, {965, 973, 1005, 1013}, {966, 974, 1006, 1014}, {967, 975, 1007, 1015},
            {984, 976, 999, 1016},  {985, 977, 998, 1017},  {986, 978, 997, 1018},  {987, 979, 996, 1019},
            {988, 980, 995, 1020},  {989, 981, 994, 1021},  {991, 982, 993, 1022},  {990, 983, 992, 1023}};
        static constexpr int32_t kLast[16][4] = {{15, 22, 55, 62}, {14, 23, 54, 63}, {13, 21, 53, 61}, {12, 20, 52, 60},
                                                 {11, 19, 51, 59}, {10, 18, 50, 58}, {9, 17, 49, 57},  {8, 16, 48, 56},
                                                 {7, 24, 47, 39},  {6, 25, 46, 38},  {5, 26, 45, 37},  {4, 27, 44, 36},
                                                 {3, 28, 43, 35},  {2, 29, 42, 34},  {1, 30, 41, 33},  {0, 31, 40, 32}};
        for (int t = 0; t < 16; ++t) {
            for (int k = 0; k < 4; ++k) {
                entries[t][k] = kFirst[t][k];
                entries[t][60 + k] = kLast[t][k];
            }
            for (int m = 1; m < 15; ++m) {
                int base = 64 * (m - 1);
                entries[t][4 * m] = 911 - base - t;
                entries[t][4 * m + 1] = 912 - base + t;
                entries[t][4 * m + 2] = 943 - base - t;
                entries[t][4 * m + 3] = 944 - base + t;
            }
        }
    }
};

// Assembles a little-endian word from four bytes, reading bytes at or past `stride` as zero so a
// word at the row's end stays inside the row. With stride 10 and byte 8, only bytes 8 and 9 are
// read.
inline uint32_t LoadLe32Bounded(const uint8_t* row, long byte, long stride)
{
    uint32_t v = 0;
    for (int m = 0; m < 4; ++m)
        if (byte + m < stride) v |= static_cast<uint32_t>(row[byte + m]) << (8 * m);
    return v;
}

} // namespace

// ---------------------------------------------------------------------------------------------------------------
// Shared values

void UsedColumnRange::Reset(int columnsPerLine)
{
    // first starts at the last column and last at 0, so any merge moves them.
    m_first.store(columnsPerLine - 1, std::memory_order_release);
    m_last.store(0, std::memory_order_release);
}

// A lock-free minimum of first and maximum of last across converter threads: compare_exchange_weak
// reloads `seen` on failure, and each loop stops once the stored bound is already at least as
// wide.
void UsedColumnRange::Merge(int first, int last)
{
    int seen = m_first.load(std::memory_order_relaxed);
    while (first < seen && !m_first.compare_exchange_weak(seen, first, std::memory_order_acq_rel))
        ;
    seen = m_last.load(std::memory_order_relaxed);
    while (last > seen && !m_last.compare_exchange_weak(seen, last, std::memory_order_acq_rel))
        ;
}

// Null outside 1 to kPlacementNozzles; for example nozzle 700 takes the second set and nozzle 1400
// the first.
const int* PlacementOffsetsFor(int nozzle)
{
    if (nozzle < 1 || nozzle > kPlacementNozzles) return nullptr;
    bool low = (nozzle <= 664) || (nozzle >= 1329 && nozzle <= 1992);
    return low ? kOffsetsLow : kOffsetsHigh;
}

// Requires exactly kPlacementRows entries. Rows of (-1, -1) are unused and skipped; every other
// nozzle must appear once with an offset from its own set. Finally every nozzle from 1 to
// kPlacementNozzles must have been seen. The first failure logs a warning and returns false.
bool CheckPlacementTable(const std::vector<PlacementEntry>& table)
{
    if (table.size() != kPlacementRows) {
        Logf(LogLevel::Warning, kModule, "placement table has %zu entries, not %zu", table.size(), kPlacementRows);
        return false;
    }
    std::vector<bool> seen(kPlacementNozzles + 1, false);
    for (size_t e = 0; e < table.size(); ++e) {
        const PlacementEntry& entry = table[e];
        if (entry.nozzle == -1 && entry.offset == -1) continue;
        const int* offsets = PlacementOffsetsFor(entry.nozzle);
        if (!offsets || seen[entry.nozzle]) {
            Logf(LogLevel::Warning, kModule, "placement row %zu: nozzle %d is out of range or repeated", e,
                 entry.nozzle);
            return false;
        }
        if (std::find(offsets, offsets + 16, entry.offset) == offsets + 16) {
            Logf(LogLevel::Warning, kModule, "placement row %zu: offset %d is not one of nozzle %d's", e, entry.offset,
                 entry.nozzle);
            return false;
        }
        seen[entry.nozzle] = true;
    }
    if (std::count(seen.begin() + 1, seen.end(), true) != kPlacementNozzles) {
        Log(LogLevel::Warning, kModule, "placement table leaves nozzles out");
        return false;
    }
    return true;
}

// The file must be exactly kPlacementRows × 8 bytes: per row, a little-endian signed 32-bit
// nozzle, then an offset. `out` is changed only when the table passes CheckPlacementTable.
bool LoadPlacementTable(const std::string& path, std::vector<PlacementEntry>& out)
{
    std::vector<uint8_t> bytes;
    constexpr size_t kSize = kPlacementRows * 8;
    const ReadResult read = ReadWholeFile(path, kSize, bytes);
    if (read != ReadResult::Ok || bytes.size() != kSize) {
        Logf(LogLevel::Warning, kModule, "placement table %s: not readable or not %zu bytes", path.c_str(), kSize);
        return false;
    }
    std::vector<PlacementEntry> table(kPlacementRows);
    for (size_t e = 0; e < kPlacementRows; ++e) {
        const uint8_t* p = bytes.data() + 8 * e;
        // The top byte is widened to unsigned before the shift, so a value of 0x80 or more does
        // not shift into int's sign bit.
        table[e].nozzle = static_cast<int32_t>(p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24);
        table[e].offset = static_cast<int32_t>(p[4] | p[5] << 8 | p[6] << 16 | static_cast<uint32_t>(p[7]) << 24);
    }
    if (!CheckPlacementTable(table)) return false;
    out = std::move(table);
    return true;
}

// Built once, on the first call.
const int32_t (&AngleNozzleMap())[16][64]
{
    static const AngleMap map;
    return map.entries;
}

// byteWise is set when a column's bits are not whole 32-bit words: 200 rows at 2 bits give 400
// bits, byte-wise; 320 rows give 640, word-wise.
ConvertPass MakeConvertPass(const tag_PRINT_PARAM& param, const tag_PRT_IMAGE_INFO& image, int bitsPerPixel,
                            int divider, int phase, bool forward, bool offsetFlip)
{
    ConvertPass pass;
    pass.headType = static_cast<int>(param.nHeadType);
    pass.bitsPerPixel = bitsPerPixel;
    pass.sourceStride = image.nBytesPerLine;
    pass.rows = static_cast<long>(param.nDataLines);
    pass.forward = forward;
    pass.byteWise = (pass.rows * bitsPerPixel) % 32 != 0;
    pass.offsetFlip = offsetFlip;
    pass.width = image.nWidth;
    pass.divider = divider;
    pass.phase = phase;
    // The stored line is stretched to W when its width before the horizontal scale is known and differs.
    pass.scaled = image.nLineWidth >= 1 && image.nLineWidth != image.nWidth && image.nWidth > 0;
    // For example, a stored line width of 1000 for an image 2000 wide gives ratio 0.5.
    pass.ratio = pass.scaled ? static_cast<double>(image.nLineWidth) / image.nWidth : 1.0;
    pass.trim = param.bTrimPasses != 0;
    if (IsAngledHead(uint32_t(pass.headType)))
        pass.angleShift = static_cast<float>(static_cast<float>(image.nXDpi * 62) / 1200.0);
    if (IsStaggeredHead(uint32_t(pass.headType)) && divider > 0) {
        // At 1200 dpi and divider 1, the scale is 2.0 and largestOffset is int(2 × 396) + 1 = 793.
        pass.offsetScale = static_cast<float>(static_cast<float>(image.nXDpi) / static_cast<float>(divider) / 600.0);
        pass.largestOffset = static_cast<int>(pass.offsetScale * 396.0) + 1;
    }
    DropWeightsFromWord(param.dwDropWeights, pass.dropWeights);
    return pass;
}

// A zero word gives the defaults; otherwise each byte, lowest first, is one weight: 0x0A050302
// gives 2, 3, 5, 10.
void DropWeightsFromWord(uint32_t word, int weights[4])
{
    static constexpr int kDefault[4] = {7, 7, 14, 21};
    for (int i = 0; i < 4; ++i)
        weights[i] = word == 0 ? kDefault[i] : static_cast<int>((word >> (8 * i)) & 0xFF);
}

namespace {

// Counts set bits for 1 bit a pixel, otherwise 2-bit field values. It covers only whole 32-bit
// words of `length`, so 1 to 3 trailing bytes are not counted.
[[gnu::always_inline]] inline float EstimateInkLoop(const uint8_t* data, size_t length, int bitsPerPixel,
                                                    const int* weights)
{
    if (!data) return 0.0f;
    // The counts come from whole 64-bit words and then the last whole 32-bit word: the same fields as counting
    // 16 bits at a time, since a 2-bit field never straddles a 16-bit boundary.
    uint64_t c[4] = {0, 0, 0, 0};
    size_t words = length / 4;
    size_t i = 0;
    auto count = [&](uint64_t w) {
        if (bitsPerPixel < 2) {
            c[0] += std::popcount(w);
        } else {
            // hi holds each field's high bit moved to its low position and lo its low bit, so
            // value 2 goes to c[1], value 1 to c[2] and value 3 to c[3].
            uint64_t hi = (w >> 1) & 0x5555555555555555ull;
            uint64_t lo = w & 0x5555555555555555ull;
            c[1] += std::popcount(hi & ~lo); // value 2
            c[2] += std::popcount(lo & ~hi); // value 1
            c[3] += std::popcount(hi & lo);  // value 3
        }
    };
    for (; i + 2 <= words; i += 2) {
        uint64_t w;
        std::memcpy(&w, data + 4 * i, 8);
        // Blank pairs of words are skipped without counting.
        if (w) count(w);
    }
    // An odd number of words leaves one 32-bit word.
    if (i < words) {
        uint32_t w;
        std::memcpy(&w, data + 4 * i, 4);
        count(w);
    }
    return detail::InkOfCounts(c, weights);
}

} // namespace

float EstimateInk(const uint8_t* data, size_t length, int bitsPerPixel, const int weights[4])
{
    return detail::BaselineAndAvx2<EstimateInkLoop>::Run(data, length, bitsPerPixel, weights);
}

// Returns the sum of count × weight divided by a million: the whole millions and the remainder are
// converted separately. For a sum of 2,500,000 that is 2 + 0.5 = 2.5.
float detail::InkOfCounts(const uint64_t counts[4], const int weights[4])
{
    // A 64-bit sum: a 32-bit one overflows on a large block with heavy drop weights.
    // A weight below 0 weighs nothing (read as unsigned it would add billions for every drop).
    uint64_t sum = 0;
    for (int k = 0; k < 4; ++k)
        sum += counts[k] * static_cast<uint64_t>(std::max(weights[k], 0));
    uint64_t millions = sum / 1000000;
    uint64_t rest = sum % 1000000;
    return static_cast<float>(rest) / 1000000.0f + static_cast<float>(millions);
}

// ---------------------------------------------------------------------------------------------------------------
// Shared steps

namespace detail {

// Clears rows × stride destination bytes before validating, so a slot the checks reject still
// leaves a zeroed destination whenever dest is set and both sizes are positive.
bool GeneralChecksPass(const ConvertPass& pass, const ConvertSlot& slot)
{
    if (slot.dest && pass.rows > 0 && pass.sourceStride > 0)
        std::memset(slot.dest, 0, static_cast<size_t>(pass.rows) * static_cast<size_t>(pass.sourceStride));
    return GeneralArgumentsValid(pass, slot);
}

bool GeneralArgumentsValid(const ConvertPass& pass, const ConvertSlot& slot)
{
    // Rows must be a positive multiple of 8, so each column of rows × b bits fills whole bytes.
    if (!slot.source || !slot.dest || pass.sourceStride < 1 || pass.rows < 8 || pass.rows % 8 != 0) return false;
    return pass.bitsPerPixel == 1 || pass.bitsPerPixel == 2 || pass.bitsPerPixel == 4;
}

// With stride 100 and 2 bits a pixel, at most 400 columns fit.
long GeneralColumns(const ConvertPass& pass, const Sequence& seq)
{
    // A column is R x b / 8 bytes and the destination R x stride bytes.
    long fit = pass.sourceStride * 8 / pass.bitsPerPixel;
    return std::min(seq.count, fit);
}

// Trims the range to the columns holding ink. It scans the destination from each end for the first
// and last non-zero 32-bit words, then divides their byte offsets by the column size. Example: 320
// rows at 2 bits make 80-byte columns, so a first non-zero word at 45 (byte 180) is column 2. An
// all-blank slot merges 4 × words / columnBytes and 0.
void ApplyGeneralRange(const ConvertPass& pass, const uint8_t* dest)
{
    if (!pass.range) return;
    long columnsPerLine = pass.ColumnsPerLine();
    if (!pass.trim) {
        // Without trimming the whole line counts; last is one past the last column, which the pipeline expects.
        pass.range->Merge(0, static_cast<int>(columnsPerLine));
        return;
    }
    long columnBytes = pass.rows * pass.bitsPerPixel / 8;
    // Covers only the converted columns, capped at the destination size; a tail under 4 bytes is
    // not scanned.
    long words = std::min(columnsPerLine * columnBytes, pass.rows * pass.sourceStride) / 4;
    auto word = [&](long w) {
        uint32_t v;
        std::memcpy(&v, dest + 4 * w, 4);
        return v;
    };
    auto pair = [&](long w) {
        uint64_t v;
        std::memcpy(&v, dest + 4 * w, 8);
        return v;
    };
    // Two words at a time over the blank stretches, then word by word.
    long f = 0;
    while (f + 2 <= words && pair(f) == 0)
        f += 2;
    while (f < words && word(f) == 0)
        ++f;
    long l = words - 1;
    // pair(l − 1) covers words l − 1 and l together.
    while (l - 1 >= f && pair(l - 1) == 0)
        l -= 2;
    while (l >= f && word(l) == 0)
        --l;
    bool any = f < words;
    int first = static_cast<int>(4 * f / columnBytes);
    int last = any ? static_cast<int>(4 * l / columnBytes) : 0;
    pass.range->Merge(first, last);
}

int StaggeredOffset(const ConvertPass& pass, int32_t offset)
{
    int o = static_cast<int>(static_cast<double>(static_cast<float>(offset) * pass.offsetScale) + 0.5);
    if (pass.offsetFlip) {
        o = pass.largestOffset - o;
        if (o < 0) o = 0;
    }
    return std::min(o, pass.largestOffset);
}

} // namespace detail

using detail::RowBit;
using detail::Sequence;

// ---------------------------------------------------------------------------------------------------------------
// Reference form

void RCConvertNormal(const ConvertPass& pass, const ConvertSlot& slot)
{
    // Column i holds, for each row r, the b bits of source pixel x at destination bits r × b + j,
    // least significant first in each byte: r = 3, b = 2, j = 1 gives bit 7 of byte 0.
    if (!detail::GeneralChecksPass(pass, slot)) return;
    const long rows = pass.rows;
    const long b = pass.bitsPerPixel;
    const long columnBytes = rows * b / 8;
    Sequence seq(pass);
    long columns = detail::GeneralColumns(pass, seq);
    for (long i = 0; i < columns; ++i) {
        long x = seq.SourcePixel(seq.Column(i));
        // Without a source pixel the column stays as cleared.
        if (x < 0) continue;
        uint8_t* column = slot.dest + i * columnBytes;
        for (long r = 0; r < rows; ++r) {
            // reverseRows reads the source block bottom row first.
            const uint8_t* row = slot.source + (slot.reverseRows ? rows - 1 - r : r) * pass.sourceStride;
            for (long j = 0; j < b; ++j) {
                if (RowBit(row, x * b + j)) {
                    long p = r * b + j;
                    column[p / 8] |= static_cast<uint8_t>(1u << (p % 8));
                }
            }
        }
    }
    detail::ApplyGeneralRange(pass, slot.dest);
}

void RCConvert(const ConvertPass& pass, const ConvertSlot& slot)
{
    const long rows = pass.rows;
    const long b = pass.bitsPerPixel;
    if ((rows * b) % 32 != 0) {
        // Columns that are not whole 32-bit words are the byte-wise form's; the result is the same.
        RCConvertNormal(pass, slot);
        return;
    }
    if (!detail::GeneralChecksPass(pass, slot)) return;
    Sequence seq(pass);
    long columns = detail::GeneralColumns(pass, seq);
    // One cached little-endian source word per row, reloaded only when the word under the column changes.
    std::vector<uint32_t> cache(static_cast<size_t>(rows), 0);
    long cachedWord = -1;
    uint8_t* out = slot.dest;
    for (long i = 0; i < columns; ++i, out += rows * b / 8) {
        long x = seq.SourcePixel(seq.Column(i));
        if (x < 0) continue;
        // For example, x = 20 at 2 bits is bit 40, word 1; neighbouring columns share a word, so
        // rows are reloaded about once per 32 / b columns.
        long wordIndex = (x * b) / 32;
        if (wordIndex != cachedWord) {
            for (long r = 0; r < rows; ++r) {
                const uint8_t* row = slot.source + (slot.reverseRows ? rows - 1 - r : r) * pass.sourceStride;
                cache[r] = LoadLe32Bounded(row, 4 * wordIndex, pass.sourceStride);
            }
            cachedWord = wordIndex;
        }
        uint32_t acc = 0;
        uint8_t* store = out;
        for (long r = 0; r < rows; ++r) {
            uint32_t w = cache[r];
            if (w) {
                for (long j = 0; j < b; ++j) {
                    long bit = x * b + j;
                    // Source bits count from the top bit of each byte, and bytes sit little-endian
                    // in the word: bit 40 is byte 1 of word 1, top bit, so shift 15.
                    int inWord = static_cast<int>(8 * ((bit >> 3) & 3) + 7 - (bit & 7));
                    if ((w >> inWord) & 1) acc |= 1u << ((r * b + j) % 32);
                }
            }
            // Every 32 bits the accumulator is stored as four little-endian bytes, the same layout
            // RCConvertNormal writes bit by bit; since rows × b is a multiple of 32 here, the last
            // store falls on the final row.
            if (((r + 1) * b) % 32 == 0) {
                uint8_t le[4] = {static_cast<uint8_t>(acc), static_cast<uint8_t>(acc >> 8),
                                 static_cast<uint8_t>(acc >> 16), static_cast<uint8_t>(acc >> 24)};
                std::memcpy(store, le, 4);
                store += 4;
                acc = 0;
            }
        }
    }
    detail::ApplyGeneralRange(pass, slot.dest);
}

// Only 1 or 2 bits a pixel. Source row e belongs to placement entry e: its pixels go to bit q = b
// × (nozzle − 1) of destination line o + i, where o is the nozzle's staggered offset. The
// destination is not cleared here. Example: b = 2, nozzle 5 gives q = 8, byte 1, s = 0, mask 3.
void KJXARCConvert(const ConvertPass& pass, const ConvertSlot& slot)
{
    const long b = pass.bitsPerPixel;
    if (b > 2 || b < 1) return;
    if (!slot.source || !slot.dest || !pass.placement || pass.sourceStride < 1) return;
    Sequence seq(pass);
    for (size_t e = 0; e < pass.placementCount; ++e) {
        const PlacementEntry& entry = pass.placement[e];
        if (entry.nozzle < 1) continue; // the row is not printed but still takes its place in the source block
        const uint8_t* row = slot.source + static_cast<long>(e) * pass.sourceStride;
        long q = b * (entry.nozzle - 1);
        int s = static_cast<int>(q % 8);
        int o = detail::StaggeredOffset(pass, entry.offset);
        unsigned mask = (b == 1 ? 1u : 3u) << s;
        for (long i = 0; i < seq.count; ++i) {
            long x = seq.SourcePixel(seq.Column(i));
            if (x < 0) continue;
            unsigned v = row[(x * b) / 8];
            // Moves the pixel's field, which starts at the byte's top bit, down to bit s: b = 2, x
            // = 1 is offset 2, bits 5–4, so with s = 0 h = −4 and v >> 4 leaves bits 1–0.
            int h = static_cast<int>((x * b) % 8) - (b == 1 ? 7 : 6) + s;
            v = h > 0 ? (v << h) & 0xFF : v >> -h;
            slot.dest[(o + i) * static_cast<long>(slot.destLineStride) + q / 8] |= static_cast<uint8_t>(v & mask);
        }
    }
}

// ORs into bytes that the other 15 channels of the half-group share: safe only while one thread converts the
// whole half-group (slots of this head go out in blocks of 16).
void AngleRCConvert(const ConvertPass& pass, const ConvertSlot& slot)
{
    // Each source row k is a nozzle at map entry e, so a pixel's bits land at bits e × b + j of
    // its column's line.
    const long rows = pass.rows;
    const long b = pass.bitsPerPixel;
    int t = detail::AngleMapRow(slot.channelInGroup);
    // The map has 64 nozzles a row: more rows would read past it.
    if (!slot.source || !slot.dest || pass.sourceStride < 1 || rows < 8 || rows % 8 != 0 || rows > 64 || t < 0) return;
    // Channels 16 and above write 16 channel blocks further on and read their map row from the far
    // end.
    const bool fromEnd = slot.channelInGroup >= 16;
    uint8_t* dest = slot.dest + (fromEnd ? 16L * pass.channelBlockSize : 0);
    const auto& map = AngleNozzleMap();
    Sequence seq(pass);
    seq.scaled = false; // the angled head reads the stored line as it is
    for (long i = 0; i < seq.count; ++i) {
        long base = seq.Column(i);
        uint8_t* column = dest + i * static_cast<long>(slot.destLineStride);
        for (long k = 0; k < rows; ++k) {
            // The source column moves with the row: k × angleShift / rows, truncated; angleShift
            // 62, 64 rows and k = 32 give 31.
            long x = base + static_cast<int>(static_cast<float>(k) * pass.angleShift / static_cast<float>(rows));
            // Pixels past the width or the row's bytes are skipped.
            if (x < 0 || x >= pass.width || (x * b) / 8 >= pass.sourceStride) continue;
            long e = fromEnd ? map[t][rows - 1 - k] : map[t][k];
            const uint8_t* row = slot.source + (slot.reverseRows ? rows - 1 - k : k) * pass.sourceStride;
            for (long j = 0; j < b; ++j)
                if (RowBit(row, x * b + j)) column[(e * b) / 8] |= static_cast<uint8_t>(1u << ((e * b + j) % 8));
        }
    }
    // The angled form merges the whole line without trimming.
    if (pass.range) pass.range->Merge(0, pass.ColumnsPerLine());
}

// ---------------------------------------------------------------------------------------------------------------

void ConvertChannelSlot(const ConvertPass& pass, const ConvertSlot& slot, float* ink, ConvertForm form)
{
    // Dispatches on the head type. Only the general heads set *ink; the staggered and angled forms
    // leave it as it was.
    const bool fast = form == ConvertForm::Fast;
    switch (pass.headType) {
    case kHeadTypeStaggered:
        fast ? FastConvertStaggered(pass, slot) : KJXARCConvert(pass, slot);
        return;
    case kHeadTypeAngled:
        fast ? FastConvertAngled(pass, slot) : AngleRCConvert(pass, slot);
        return;
    default:
        if (fast) {
            // The fast form counts the drops as it stores the columns.
            uint64_t counts[4] = {0, 0, 0, 0};
            detail::FastGeneral(pass, slot, counts);
            if (ink) *ink = detail::InkOfCounts(counts, pass.dropWeights);
            return;
        }
        // RCConvert also falls back to the byte-wise form itself when the columns are not whole
        // words.
        if (pass.byteWise)
            RCConvertNormal(pass, slot);
        else
            RCConvert(pass, slot);
        // The estimate reads the converted destination over rows × stride bytes.
        if (ink && pass.rows > 0 && pass.sourceStride > 0)
            *ink = EstimateInk(slot.dest, static_cast<size_t>(pass.rows * pass.sourceStride), pass.bitsPerPixel,
                               pass.dropWeights);
        return;
    }
}

} // namespace convert
