/*
 * Parses and builds bitmap file images in memory, keeping pixels in CDib as padded bottom-up rows.
 * ReadBmp checks each header field before copying the palette and rows; WriteBmp emits the two
 * headers, the palette and the rows in that order; the file functions wrap these around
 * ReadWholeFile and WriteFileAtomic. The grey helpers go from row-major grey bytes to an 8-bit
 * picture through CreateDib and WriteBmp, and back through ReadBmpFile and ResampleGrey. The
 * readers leave their output untouched on failure.
 */
#include "common/dib.h"

#include <cstring>

#include "platform/kernel/file_io.h"

namespace dib {

namespace {

constexpr int32_t kGreyPelsPerMeter = 2834;

constexpr size_t kFileHeader = 14;
constexpr size_t kInfoHeader = 40;
// Far above any skin picture or feathering image (a picture of 8,000 x 8,000 pixels at 32 bits is 256 MB).
constexpr size_t kMaxBmpFileBytes = size_t{256} << 20;

uint32_t Rd32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t Rd16(const uint8_t* p)
{
    return uint16_t(p[0] | p[1] << 8);
}
void Wr32(std::vector<uint8_t>& v, uint32_t x)
{
    for (int i = 0; i < 4; ++i)
        v.push_back(uint8_t(x >> (8 * i)));
}
void Wr16(std::vector<uint8_t>& v, uint16_t x)
{
    v.push_back(uint8_t(x));
    v.push_back(uint8_t(x >> 8));
}
// Stores the reason only when the caller asked for one and always yields false, so a check can
// return it directly.
bool Fail(std::string* error, const char* why)
{
    if (error) *error = why;
    return false;
}
// Entries a file carries: above 8 bits clrUsed as it is (0 means no palette); up to 8 bits a
// clrUsed of 0 means the full 2^bitCount, e.g. 256 for 8 bits.
size_t PaletteEntries(int bitCount, uint32_t clrUsed)
{
    if (bitCount > 8) return clrUsed;
    return clrUsed ? clrUsed : (size_t(1) << bitCount);
}

} // namespace

uint32_t CDib::GetPixelValue(int x, int y) const
{
    if (x < 0 || y < 0 || x >= width || y >= height) return 0;
    // Rows are stored bottom-up, so y = 0, the top, is stored row height-1.
    const uint8_t* row = bits.data() + size_t(height - 1 - y) * size_t(Stride());
    switch (bitCount) {
    case 1:
        // 1-bit pixels run from the high bit: x = 10 is bit 5 of byte 1.
        return (row[x / 8] >> (7 - x % 8)) & 1;
    case 4:
        // 4-bit pixels put the even column in the high nibble.
        return (row[x / 2] >> (x % 2 ? 0 : 4)) & 0xF;
    case 8:
        return row[x];
    case 24:
        // The bytes are blue, green, red in file order, giving 0xRRGGBB.
        return uint32_t(row[x * 3]) | uint32_t(row[x * 3 + 1]) << 8 | uint32_t(row[x * 3 + 2]) << 16;
    case 32:
        // The fourth byte of a 32-bit pixel is not part of the value.
        return uint32_t(row[x * 4]) | uint32_t(row[x * 4 + 1]) << 8 | uint32_t(row[x * 4 + 2]) << 16;
    default:
        return 0;
    }
}

void CDib::SetPixelValue(int x, int y, uint32_t value)
{
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    uint8_t* row = bits.data() + size_t(height - 1 - y) * size_t(Stride());
    switch (bitCount) {
    case 1: {
        uint8_t m = uint8_t(0x80 >> (x % 8));
        row[x / 8] = uint8_t(value ? (row[x / 8] | m) : (row[x / 8] & ~m));
        break;
    }
    case 4: {
        int sh = x % 2 ? 0 : 4;
        // Only the low 4 bits of value are kept; the neighbouring nibble stays as it was.
        row[x / 2] = uint8_t((row[x / 2] & ~(0xF << sh)) | ((value & 0xF) << sh));
        break;
    }
    case 8:
        row[x] = uint8_t(value);
        break;
    case 24:
        row[x * 3] = uint8_t(value);
        row[x * 3 + 1] = uint8_t(value >> 8);
        row[x * 3 + 2] = uint8_t(value >> 16);
        break;
    case 32:
        row[x * 4] = uint8_t(value);
        row[x * 4 + 1] = uint8_t(value >> 8);
        row[x * 4 + 2] = uint8_t(value >> 16);
        break;
    default:
        break;
    }
}

CDib CreateDib(int width, int height, int bitCount)
{
    CDib d;
    // A bad size or depth returns a default CDib: width 0 and no bits.
    if (width <= 0 || height <= 0 || (bitCount != 1 && bitCount != 8 && bitCount != 24)) return d;
    d.width = width;
    d.height = height;
    d.bitCount = bitCount;
    if (bitCount == 1) d.palette = {{0, 0, 0, 0}, {255, 255, 255, 0}};
    if (bitCount == 8)
        for (int i = 0; i < 256; ++i)
            d.palette.push_back({uint8_t(i), uint8_t(i), uint8_t(i), 0});
    // Zero bits are index 0, black in both built palettes, and black at 24 bits.
    d.bits.assign(size_t(d.Stride()) * size_t(height), 0);
    return d;
}

bool ReadBmp(const std::vector<uint8_t>& f, CDib& out, std::string* error)
{
    if (f.size() < kFileHeader + kInfoHeader) return Fail(error, "file too short for the headers");
    if (f[0] != 'B' || f[1] != 'M') return Fail(error, "not a bitmap file");
    // Byte 10 of the file header: where the pixel rows start.
    uint32_t offBits = Rd32(&f[10]);
    const uint8_t* ih = &f[kFileHeader];
    uint32_t infoSize = Rd32(ih);
    // A longer information header is accepted; the palette then starts after its full size.
    if (infoSize < kInfoHeader || kFileHeader + infoSize > f.size()) return Fail(error, "bad information header");
    int32_t w = int32_t(Rd32(ih + 4));
    int32_t h = int32_t(Rd32(ih + 8));
    uint16_t planes = Rd16(ih + 12);
    uint16_t bpp = Rd16(ih + 14);
    uint32_t compression = Rd32(ih + 16);
    if (planes != 1) return Fail(error, "planes must be 1");
    if (compression != 0) return Fail(error, "compressed bitmaps are not supported");
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32) return Fail(error, "unsupported bit depth");
    // INT32_MIN is refused because its negation overflows; a negative height marks top-down rows.
    if (w <= 0 || h == 0 || h == INT32_MIN || w > 65535 || (h > 0 ? h : -h) > 65535) return Fail(error, kBmpBadSize);
    CDib d;
    d.width = w;
    d.height = h > 0 ? h : -h;
    d.bitCount = bpp;
    d.xPelsPerMeter = int32_t(Rd32(ih + 24));
    d.yPelsPerMeter = int32_t(Rd32(ih + 28));
    d.clrUsed = Rd32(ih + 32);
    d.clrImportant = Rd32(ih + 36);
    size_t entries = PaletteEntries(bpp, d.clrUsed);
    // A 4-bit file with clrUsed 20 is refused here, as is a 24-bit file naming more than 256
    // colours.
    if (bpp <= 8 && entries > (size_t(1) << bpp)) return Fail(error, "palette larger than the depth allows");
    if (bpp > 8 && entries > 256) return Fail(error, "palette too large");
    size_t palStart = kFileHeader + infoSize;
    if (palStart + entries * 4 > f.size()) return Fail(error, "palette truncated");
    for (size_t i = 0; i < entries; ++i)
        d.palette.push_back(
            {f[palStart + i * 4], f[palStart + i * 4 + 1], f[palStart + i * 4 + 2], f[palStart + i * 4 + 3]});
    size_t stride = size_t(d.Stride());
    size_t need = stride * size_t(d.height);
    // The rows may not start inside the palette (only palette depths count its length), and stride
    // x height bytes must fit after offBits.
    if (offBits < palStart + (bpp <= 8 ? entries * 4 : 0) || size_t(offBits) + need > f.size())
        return Fail(error, "pixel data truncated");
    d.bits.resize(need);
    if (h > 0) {
        std::memcpy(d.bits.data(), &f[offBits], need);
    } else {
        // Top-down: file row 0, the top, goes to stored row height-1, keeping the bits bottom-up.
        for (int y = 0; y < d.height; ++y)
            std::memcpy(&d.bits[size_t(d.height - 1 - y) * stride], &f[offBits + size_t(y) * stride], stride);
    }
    out = std::move(d);
    return true;
}

bool ReadBmpFile(const std::string& path, CDib& dib, std::string* error)
{
    // The pictures read from files (skins, feathering images) are small: a file past the limit, or one that is
    // no regular file (a pipe, a device), is refused rather than read.
    std::vector<uint8_t> bytes;
    switch (ReadWholeFile(path, kMaxBmpFileBytes, bytes)) {
    case ReadResult::Ok:
        return ReadBmp(bytes, dib, error);
    case ReadResult::TooLarge:
        return Fail(error, "file larger than a picture this reader takes");
    case ReadResult::Unreadable:
        break;
    }
    return Fail(error, "cannot open the file (missing, or not a regular file)");
}

std::vector<uint8_t> WriteBmp(const CDib& d)
{
    std::vector<uint8_t> v;
    if (d.bitCount != 1 && d.bitCount != 8 && d.bitCount != 24) return v;
    if (d.width <= 0 || d.height <= 0) return v;
    size_t stride = size_t(d.Stride());
    if (d.bits.size() != stride * size_t(d.height)) return v;
    // 24-bit pictures get no palette, and their colours-used field is written as 0.
    size_t entries = d.bitCount <= 8 ? PaletteEntries(d.bitCount, d.clrUsed) : 0;
    if (d.palette.size() < entries) return v;
    // Pixel data start: 14 + 40 + 1024 = 1078 for a full 8-bit palette, 62 for 1 bit, 54 for 24
    // bits.
    uint32_t off = uint32_t(kFileHeader + kInfoHeader + entries * 4);
    uint32_t sizeImage = uint32_t(stride * size_t(d.height));
    v.reserve(off + sizeImage);
    v.push_back('B');
    v.push_back('M');
    Wr32(v, off + sizeImage);
    Wr16(v, 0);
    Wr16(v, 0);
    Wr32(v, off);
    Wr32(v, uint32_t(kInfoHeader));
    Wr32(v, uint32_t(d.width));
    Wr32(v, uint32_t(d.height));
    Wr16(v, 1);
    Wr16(v, uint16_t(d.bitCount));
    Wr32(v, 0);
    Wr32(v, sizeImage);
    Wr32(v, uint32_t(d.xPelsPerMeter));
    Wr32(v, uint32_t(d.yPelsPerMeter));
    Wr32(v, d.bitCount <= 8 ? d.clrUsed : 0);
    Wr32(v, d.clrImportant);
    for (size_t i = 0; i < entries; ++i) {
        const PaletteEntry& q = d.palette[i];
        v.insert(v.end(), {q.blue, q.green, q.red, q.reserved});
    }
    v.insert(v.end(), d.bits.begin(), d.bits.end());
    return v;
}

bool WriteBmpFile(const std::string& path, const CDib& dib)
{
    std::vector<uint8_t> bytes = WriteBmp(dib);
    // An empty image means unsupported or inconsistent input, and then no file is written.
    return !bytes.empty() && WriteFileAtomic(path, bytes.data(), bytes.size());
}

std::vector<uint8_t> GreyBmpBytes(const uint8_t* grey, int width, int height)
{
    if (!grey || width <= 0 || height <= 0) return {};
    CDib d = CreateDib(width, height, 8);
    d.xPelsPerMeter = kGreyPelsPerMeter;
    d.yPelsPerMeter = kGreyPelsPerMeter;
    const size_t stride = size_t(d.Stride());
    for (int r = 0; r < height; ++r)
        std::memcpy(&d.bits[size_t(r) * stride], grey + size_t(r) * size_t(width), size_t(width));
    return WriteBmp(d);
}

bool ResampleGrey(const CDib& d, int width, int height, std::vector<uint8_t>& grey)
{
    if (width <= 0 || height <= 0 || d.width <= 0 || d.height <= 0) return false;
    const size_t stride = size_t(d.Stride());
    // Fewer than 8 bits a pixel: the column index would run past the row.
    if (size_t(d.width) > stride || d.bits.size() < stride * size_t(d.height)) return false;
    std::vector<uint8_t> out(size_t(width) * size_t(height));
    for (int i = 0; i < height; ++i) {
        // 64-bit products keep 65535 x 65535 from overflowing; e.g. 100 stored rows into 40: i =
        // 39 takes row 100 x 39 / 40 = 97.
        const uint8_t* row = d.bits.data() + size_t(int64_t(d.height) * i / height) * stride;
        for (int j = 0; j < width; ++j)
            out[size_t(i) * size_t(width) + size_t(j)] = row[size_t(int64_t(d.width) * j / width)];
    }
    grey = std::move(out);
    return true;
}

int WriteGreyBmpFile(const std::string& path, const uint8_t* grey, int width, int height)
{
    const std::vector<uint8_t> bytes = GreyBmpBytes(grey, width, height);
    return !bytes.empty() && WriteFileAtomic(path, bytes.data(), bytes.size()) ? 0 : 1;
}

bool ReadGreyBmpFile(const std::string& path, int width, int height, std::vector<uint8_t>& grey)
{
    CDib d;
    // ResampleGrey runs only after a successful read, so a failed read leaves grey untouched.
    return ReadBmpFile(path, d) && ResampleGrey(d, width, height, grey);
}

} // namespace dib
