/*
 * Builds older-format configuration files with fixed, patterned contents for tests and fuzz seeds.
 * PatternRecord derives every field from the record's index, and PatternFile gathers a given
 * number of such records under one header. Encode places them by the offsets of an
 * OldFormatLayout: a first word, the header, the records one after another, then a checksum over
 * header and records, which sumDelta can put off.
 */
#include "confmgr/testing/oldformat_writer.h"

#include <cstdio>
#include <cstring>

#include "common/byte_order.h"
#include "common/pcs_file.h"

namespace oldfmt {

// base separates records: record 1 gives channel 1000 + c*100 + g*10 + k, so c=2, g=3, k=4 gives
// 1234.
Record PatternRecord(int index)
{
    Record r;
    const uint32_t base = uint32_t(index) * 1000;
    r.headDpi = 360.0f + float(index);
    for (int i = 0; i < 16; ++i) {
        r.steps[i] = 100.0f + float(i) + float(index) / 2.0f;
        // Pass count i+2 goes in bits 8..15 and bit 0 is set on odd rows, so row 3 gives 0x501.
        r.rows[i] = (uint32_t(i + 2) << 8) | (i % 2 ? 1u : 0u);
        std::snprintf(r.comments[i], 16, "row %d/%d", i, index);
    }
    r.geom[0] = 4 + uint32_t(index);
    for (int c = 0; c < 8; ++c)
        for (int g = 0; g < 4; ++g) {
            r.y[c][g] = int32_t(base + uint32_t(c * 10 + g));
            r.headWord[c][g] = base + 500 + uint32_t(c * 10 + g);
            for (int k = 0; k < 8; ++k) {
                r.channel[c][g][k] = base + uint32_t(c * 100 + g * 10 + k);
                // Positions in dots at 1270 dpi (0.02 mm a dot): 35 dots = 0.7 mm, 15 = 0.3 mm, -3 = -0.06 mm,
                // -2 = -0.04 mm; the rest count up with the entry.
                static const int32_t edge[4] = {35, 15, -3, -2};
                // The other entries count up. For example, c=1, g=2, k=3 in record 0 give 400 + 80
                // + 12 = 492.
                int32_t v = (c == 0 && g == 0 && k < 4) ? edge[k] : int32_t(c * 400 + g * 40 + k * 4 + index);
                r.posA[c][g][k][0] = v;
                // The words are derived differently, so a swap of words or tables changes the
                // values read back.
                r.posA[c][g][k][1] = -v;
                r.posB[c][g][k][0] = v * 2;
                r.posB[c][g][k][1] = v + 1;
            }
        }
    for (int i = 0; i < 64; ++i)
        r.block[i] = (i % 3 == 0) ? 1 : 0;
    for (int i = 0; i < 8; ++i) {
        std::snprintf(r.names[i], 16, "ink%d-%d", i, index);
        r.colours[i] = 0x010203u * uint32_t(i + 1) + uint32_t(index);
    }
    std::snprintf(r.name, sizeof r.name, "older config %d", index);
    return r;
}

File PatternFile(int records)
{
    File f;
    // The text is 31 characters, so with its terminator it fills the 32 bytes copied to header
    // offset 40.
    std::snprintf(f.comment, sizeof f.comment, "a comment of thirty-one chars..");
    f.maxFire = 12000;
    for (int i = 0; i < 8; ++i)
        f.tank[i] = uint32_t(7 - i);
    // Head type 10 is Ricoh-G5 in kHeadTypes.
    f.headType = 10;
    f.machineType = 2;
    for (int i = 0; i < records; ++i)
        f.records.push_back(PatternRecord(i));
    return f;
}

namespace {
void PutF(uint8_t* p, float v)
{
    // Floats are copied in the machine's own byte order, unlike the little-endian integer stores.
    std::memcpy(p, &v, 4);
}
} // namespace

std::vector<uint8_t> Encode(const File& file, const OldFormatLayout& L, uint32_t sumDelta)
{
    const size_t n = file.records.size();
    // The buffer starts zeroed, so any byte the layout does not write stays 0. Its size adds 4 for
    // the first word and 4 for the checksum.
    std::vector<uint8_t> out(4 + L.headerSize + n * L.recordSize + 4, 0);
    StoreLeU32(out.data(), file.firstWord);
    // h points past the first word, so all header and record offsets count from there and the
    // first word lies outside the checksum.
    uint8_t* h = out.data() + 4;
    PutF(h + 0, file.xDpi);
    StoreLeU32(h + 28, uint32_t(n));
    StoreLeU32(h + 36, file.channels);
    std::memcpy(h + 40, file.comment, 32);
    StoreLeU32(h + 72, file.maxFire);
    for (int i = 0; i < 8; ++i)
        StoreLeU32(h + 76 + 4 * i, file.tank[i]);
    StoreLeU32(h + L.headTypeAt, file.headType);
    StoreLeU32(h + L.machineTypeAt, file.machineType);
    for (size_t ri = 0; ri < n; ++ri) {
        const Record& r = file.records[ri];
        uint8_t* p = h + L.headerSize + ri * L.recordSize;
        PutF(p + 0, r.headDpi);
        for (int i = 0; i < 16; ++i) {
            PutF(p + 12 + 4 * i, r.steps[i]);
            StoreLeU32(p + 76 + 4 * i, r.rows[i]);
        }
        for (int i = 0; i < 7; ++i)
            StoreLeU32(p + 140 + 4 * i, r.geom[i]);
        // The 64-word block first: in a ".cfg" record it runs into the position table, which is written after.
        for (int i = 0; i < 64; ++i)
            StoreLeU32(p + L.blockAt + 4 * i, r.block[i]);
        // Channels and positions are written after the block, so where the two overlap these
        // values win.
        for (int c = 0; c < 8; ++c)
            for (int g = 0; g < 4; ++g) {
                size_t head = size_t(c * 4 + g);
                StoreLeI32(p + L.yAt + 4 * head, r.y[c][g]);
                StoreLeU32(p + L.headWordAt + 4 * head, r.headWord[c][g]);
                // Only splitStride splits of each head are stored, and later ones are dropped.
                // With a stride of 8, c=1, g=2, k=3 gives head 6 and e=51, so posA goes at posAAt
                // + 408.
                for (size_t k = 0; k < L.splitStride; ++k) {
                    size_t e = head * L.splitStride + k;
                    StoreLeU32(p + L.channelsAt + 4 * e, r.channel[c][g][k]);
                    for (int w = 0; w < 2; ++w) {
                        StoreLeI32(p + L.posAAt + 8 * e + 4 * size_t(w), r.posA[c][g][k][w]);
                        StoreLeI32(p + L.posBAt + 8 * e + 4 * size_t(w), r.posB[c][g][k][w]);
                    }
                }
            }
        std::memcpy(p + L.commentsAt, r.comments, sizeof r.comments);
        std::memcpy(p + L.namesAt, r.names, sizeof r.names);
        for (int i = 0; i < 8; ++i)
            StoreLeU32(p + L.coloursAt + 4 * i, r.colours[i]);
        std::memcpy(p + L.nameAt, r.name, sizeof r.name);
    }
    // A sumDelta of 1 stores a sum one off, as in the bad-sum seed; unsigned arithmetic wraps on
    // overflow.
    uint32_t sum = CPcsSet::Checksum(h, L.headerSize + n * L.recordSize) + sumDelta;
    StoreLeU32(h + L.headerSize + n * L.recordSize, sum);
    return out;
}

} // namespace oldfmt
