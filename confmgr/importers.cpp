/*
 * Reads two older binary formats into a CPcsSet. In both formats the bytes after the first word
 * share one shape, and only the offsets held in an OldFormatLayout differ. Import checks the
 * length against the record count, builds a plain set with a zeroed header, and reads each record
 * through ReadRecord, which spreads the old 8-colour by 4-group grid into the new arrays and turns
 * dot positions into micrometres at the encoder resolution. The set takes the result and is marked
 * converted only when the summed checksums match the stored word.
 */
#include "confmgr/internal/importers.h"

#include <cstring>

#include "common/byte_order.h"

const OldFormatLayout kCfgLayout = {164, 4168, 120, 140, 4, 168, 1192, 1320, 2344, 2472, 3496, 3624, 3880, 4008, 4136};
const OldFormatLayout kHlnLayout = {196,  13960, 152,   172,   8,     168,   4264, 4520,
                                    8616, 8872,  12968, 13224, 13480, 13736, 13928};

// Converts dots to millimetres, rounds half away from zero to tenths by adding 0.05 with the sign
// and truncating, then passes through single precision, so a micrometre can be lost. For example,
// 35 dots at 1270 dpi is 0.7 mm; adding 0.05 gives 0.75, which truncates to 7 tenths; 0.7f lies
// just below 0.7, so the result is 699. Likewise -3 dots gives -0.11, which truncates to -1 tenth,
// giving -100.
int32_t OldDotsToMicrometres(int32_t dots, float xDpi)
{
    double mm = double(dots) * 25.4 / double(xDpi);
    mm += dots >= 0 ? 0.05 : -0.05;
    const float tenths = float(static_cast<int32_t>(mm * 10)) / 10.0f;
    return static_cast<int32_t>(double(tenths) * 1000.0);
}

namespace {

uint32_t Sum(const uint8_t* p, size_t n)
{
    return CPcsSet::Checksum(p, n);
}

bool ConvertibleDpi(float dpi)
{
    // A resolution of zero, a negative one or not a number gives no position at all; positions stay 0 then.
    return dpi > 0.0f;
}

// The dpi must be positive, so NaN also gives 0. Beyond two million millimetres, the later
// multiplication by 1000 would no longer fit an int32, so the result saturates at INT32_MAX or
// INT32_MIN.
int32_t ConvertPosition(int32_t dots, float xDpi)
{
    if (!ConvertibleDpi(xDpi)) return 0;
    double mm = double(dots) * 25.4 / double(xDpi);
    // Far beyond any carriage: keep the conversion inside the word instead of overflowing it.
    if (mm > 2.0e6 || mm < -2.0e6) return mm > 0 ? INT32_MAX : INT32_MIN;
    return OldDotsToMicrometres(dots, xDpi);
}

// Fills one new record from the old record at r. The fields in the first 168 bytes sit at the same
// offsets in both formats, and the rest come from the layout's offsets. Everything that is not
// read stays zero from the memset.
void ReadRecord(const uint8_t* r, const OldFormatLayout& L, float xDpi, tag_PrintHeadOpt& out)
{
    std::memset(&out, 0, sizeof out);
    std::memcpy(&out.fHeadDpi, r + 0, 4);
    for (int i = 0; i < 16; ++i) {
        std::memcpy(&out.fStdStep[i], r + 12 + 4 * i, 4);
        out.dwPassRow[i] = LoadLeU32(r + 76 + 4 * i);
    }
    out.nColours = LoadLeU32(r + 140);
    out.nGroups = LoadLeU32(r + 144);
    out.nJetsPerGroup = LoadLeU32(r + 148);
    out.nSplitCount = LoadLeU32(r + 152);
    out.nCombType = LoadLeU32(r + 156);
    out.nDataLines = LoadLeU32(r + 160);
    out.nDataLineOffset = LoadLeU32(r + 164);
    for (int i = 0; i < 64; ++i)
        out.dwChannelInUse[i] = LoadLeU32(r + L.blockAt + 4 * i);
    for (int c = 0; c < 8; ++c)
        for (int g = 0; g < 4; ++g) {
            // New heads are numbered colour*8+group with 16 split entries each, while old heads
            // are colour*4+group. Only splits 0 to 3 are read, and splitStride steps over however
            // many entries an old head holds.
            const int head = c * 8 + g;
            const size_t oldHead = size_t(c * 4 + g);
            out.nHeadYOffset[head] = LoadLeI32(r + L.yAt + 4 * oldHead);
            out.dwHeadWord[head] = LoadLeU32(r + L.headWordAt + 4 * oldHead);
            for (int k = 0; k < 4; ++k) {
                const int e = head * 16 + k;
                const size_t oldEntry = oldHead * L.splitStride + size_t(k);
                out.dwChannel[e] = LoadLeU32(r + L.channelsAt + 4 * oldEntry);
                for (int w = 0; w < 2; ++w) {
                    // Each old entry holds two 32-bit positions, hence 8 bytes per entry.
                    out.nPosA[e][w] = ConvertPosition(LoadLeI32(r + L.posAAt + 8 * oldEntry + 4 * size_t(w)), xDpi);
                    out.nPosB[e][w] = ConvertPosition(LoadLeI32(r + L.posBAt + 8 * oldEntry + 4 * size_t(w)), xDpi);
                }
            }
        }
    std::memcpy(out.szPassComment, r + L.commentsAt, 16 * 16);
    std::memcpy(out.szColourName, r + L.namesAt, 8 * 16);
    for (int i = 0; i < 8; ++i)
        out.dwColourRGB[i] = LoadLeU32(r + L.coloursAt + 4 * i);
    std::memcpy(out.szName, r + L.nameAt, 32);
    // All 16 colour slots get kind 1, and their ink and data index equal the slot, even though
    // only 8 names and colours are read.
    for (int slot = 0; slot < 16; ++slot) {
        out.ColourKind[slot] = 1;
        out.InkId[slot] = uint8_t(slot);
        out.DataIndex[slot] = uint8_t(slot);
    }
}

// p starts after the file's first word, and n counts the bytes from there. Returns 1 when the set
// took the file, else 0.
int Import(CPcsSet& set, const uint8_t* p, size_t n, const OldFormatLayout& L)
{
    if (!p || n < L.headerSize + 4) return 0;
    const uint32_t count = LoadLeU32(p + 28);
    // Every record and the sum must be there; nothing is guessed about a short file.
    if (count > (n - L.headerSize - 4) / L.recordSize) return 0;

    PcsSet out;
    std::memset(&out.header, 0, sizeof out.header);
    tag_PCSHeader& h = out.header;
    float xDpi;
    std::memcpy(&xDpi, p + 0, 4);
    h.fEncoderDpi = xDpi;
    h.nRecordCount = count;
    h.nChannelCount = LoadLeU32(p + 36);
    std::memcpy(h.szComment, p + 40, 32); // both halves of the older 32-byte comment
    h.nMaxFireHz = LoadLeU32(p + 72);
    for (int i = 0; i < 8; ++i)
        h.dwTankTable[i] = LoadLeU32(p + 76 + 4 * i);
    h.nHeadType = LoadLeU32(p + L.headTypeAt);
    h.nMachineType = LoadLeU32(p + L.machineTypeAt);
    h.nControlGroups = 1;
    h.dwImported = 1;
    h.nRowsUnit = 1;
    h.dwDeviceCode = 0;

    // The stored word must equal the uint32 total of the header's checksum and each record's
    // checksum, wrapping on overflow.
    uint32_t sum = Sum(p, L.headerSize);
    out.records.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* r = p + L.headerSize + size_t(i) * L.recordSize;
        sum += Sum(r, L.recordSize);
        ReadRecord(r, L, xDpi, out.records[i]);
    }
    const uint32_t stored = LoadLeU32(p + L.headerSize + size_t(count) * L.recordSize);
    // The set is touched only after this check, so a refused file leaves it exactly as it was.
    if (stored != sum) return 0;
    set.FromPlain(out);
    set.SetConverted(1);
    return 1;
}

} // namespace

int ImportCfg(CPcsSet& set, const uint8_t* rest, size_t size)
{
    return Import(set, rest, size, kCfgLayout);
}

int ImportHln(CPcsSet& set, const uint8_t* rest, size_t size)
{
    return Import(set, rest, size, kHlnLayout);
}
