// Feeds arbitrary bytes to the bitmap reader. The first two bytes choose the size a read picture is resampled to
// as grey; the rest is the file. A picture that is accepted holds whole rows of its depth, writes back (in the
// depths the writer makes) to a file that reads as the same picture, and resamples as grey exactly when each row
// has a byte for each pixel.
#include <cstdlib>
#include <vector>

#include "common/dib.h"

using namespace dib;

namespace {

// The picture and the fields kept with it. A 24-bit picture's palette (a list of colours to show it with on a
// palette display) is not written: it is not compared.
bool Same(const CDib& a, const CDib& b)
{
    if (a.width != b.width || a.height != b.height || a.bitCount != b.bitCount || a.bits != b.bits ||
        a.xPelsPerMeter != b.xPelsPerMeter || a.yPelsPerMeter != b.yPelsPerMeter || a.clrImportant != b.clrImportant)
        return false;
    if (a.bitCount > 8) return true;
    if (a.clrUsed != b.clrUsed || a.palette.size() != b.palette.size()) return false;
    for (size_t i = 0; i < a.palette.size(); ++i) {
        const PaletteEntry &p = a.palette[i], &q = b.palette[i];
        if (p.blue != q.blue || p.green != q.green || p.red != q.red || p.reserved != q.reserved) return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) return 0;
    const int width = 1 + data[0] % 64, height = 1 + data[1] % 64;
    const std::vector<uint8_t> file(data + 2, data + size);
    CDib dib;
    if (!ReadBmp(file, dib)) return 0;
    if (dib.width <= 0 || dib.height <= 0 || dib.bits.size() != size_t(dib.Stride()) * size_t(dib.height)) std::abort();
    const uint32_t top = dib.GetPixelValue(dib.width - 1, 0), bottom = dib.GetPixelValue(0, dib.height - 1);
    if (dib.bitCount <= 8 && (top >> dib.bitCount != 0 || bottom >> dib.bitCount != 0)) std::abort();

    if (dib.bitCount == 1 || dib.bitCount == 8 || dib.bitCount == 24) {
        const std::vector<uint8_t> again = WriteBmp(dib);
        CDib back;
        if (again.empty() || !ReadBmp(again, back) || !Same(dib, back)) std::abort();
    }
    // A row's bytes count as its pixels: resampled whenever a row has a byte for each pixel.
    std::vector<uint8_t> grey;
    const bool resamples = size_t(dib.width) <= size_t(dib.Stride());
    if (ResampleGrey(dib, width, height, grey) != resamples) std::abort();
    if (resamples && grey.size() != size_t(width) * size_t(height)) std::abort();
    return 0;
}
