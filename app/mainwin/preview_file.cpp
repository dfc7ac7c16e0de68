/*
 * Builds a small 24-bit BMP preview of a print file. PreviewShapeOf turns each 16 x 16-pixel cell
 * into one preview pixel, shrinking by a common scale when either side has more than 640 cells and
 * folding the resolution ratio into the vertical step. PreviewFileHeader writes the 54-byte
 * header. For each preview row, CreatePreviewFile reads 16 lines of every plane, sums two bytes
 * per plane at each column through PreviewLevelTable, and MixPreviewPixel turns those sums into a
 * colour. Row and byte positions come from PreviewRowStart and PreviewByteAt, both counted back
 * from the end of the source's lines and bytes.
 */
#include "app/mainwin/internal/preview_file.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "imagesrc/pellow/imgdatasrc.h"
#include "platform/kernel/file_io.h"

namespace {

// The most cells allowed on either side before PreviewShapeOf shrinks the image by a fractional
// scale.
constexpr int kMaxSide = 640;
constexpr int kGroupLines = 16;
// A 14-byte file header plus a 40-byte info header, with no colour table because pixels are
// 24-bit.
constexpr int kHeaderBytes = 54;

void Put16(std::vector<uint8_t>& out, size_t at, uint32_t v)
{
    out[at] = uint8_t(v);
    out[at + 1] = uint8_t(v >> 8);
}
void Put32(std::vector<uint8_t>& out, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out[at + size_t(i)] = uint8_t(v >> (8 * i));
}

} // namespace

// Gives, for each byte value, the sum of the pixel levels packed into it: 0xFF counts 3 + 3 + 3 +
// 3 = 12 at 2 bits, 15 + 15 = 30 at 4 bits, and 8 set bits otherwise.
std::array<uint32_t, 256> PreviewLevelTable(int bits)
{
    std::array<uint32_t, 256> t{};
    for (uint32_t v = 0; v < 256; ++v) {
        if (bits == 2)
            t[v] = (v & 3) + ((v >> 2) & 3) + ((v >> 4) & 3) + (v >> 6);
        else if (bits == 4)
            t[v] = (v & 15) + (v >> 4);
        else
            t[v] = uint32_t(std::popcount(v));
    }
    return t;
}

namespace {

// The darkness of one ink channel with black laid over it, 0..255.
int InkShade(int x, int k, double offset)
{
    // At x = k = 0 only the offset is left, so an empty cell gives 255 - 2, 255 - 3 and 255 - 4
    // rather than pure white. Large sums are capped at 255.
    const double f = std::pow(double(x), 1.1) + std::pow(double(k), 1.1) - double(x + k) * 0.6 + offset;
    return std::min(int(f), 255);
}

void Send(HWND notify, int w, int l)
{
    if (notify) (void)SendMessage(notify, WM_PREVIEW_PROGRESS, WPARAM(intptr_t(w)), LPARAM(intptr_t(l)));
}

} // namespace

int PreviewRowStart(const PreviewShape& shape, int height, int y)
{
    return std::max(int(double(height) - (double(y) * shape.vstep + 1.0) * 16.0), 1);
}

int PreviewByteAt(const PreviewShape& shape, int bytesPerLine, int x)
{
    // Counts back from the line's end by 2 x bits bytes per 16-pixel cell, times scale. At one bit
    // and 50 bytes a line, column 0 reads bytes 48 and 49, and column 24 reads bytes 0 and 1.
    return std::max(bytesPerLine - 2 - int(double(x) * shape.scale * 2.0 * double(shape.bits)), 0);
}

void MixPreviewPixel(const uint32_t* sum, int planes, const tag_PreviewColours& colours, uint8_t* px)
{
    // Planes 0 to 3 add straight into cyan, magenta, yellow and black. Each further plane adds its
    // composition's percentages of its own sum to all four.
    int c = int(sum[0]), m = int(sum[1]), yl = int(sum[2]), k = int(sum[3]);
    for (int p = 4; p < planes; ++p) {
        const uint32_t e = colours.Composition[colours.PlaneMap[p] % kPreviewPlanes];
        const int s = int(sum[p]);
        c += int(CompositionCyan(e)) * s / 100;
        m += int(CompositionMagenta(e)) * s / 100;
        yl += int(CompositionYellow(e)) * s / 100;
        k += int(CompositionBlack(e)) * s / 100;
    }
    px[0] = uint8_t(255 - InkShade(yl, k, 2.0));
    px[1] = uint8_t(255 - InkShade(m, k, 3.0));
    px[2] = uint8_t(255 - InkShade(c, k, 4.0));
}

PreviewShape PreviewShapeOf(int width, int height, int xDpi, int yDpi, int bitsPerPixel)
{
    PreviewShape s;
    s.bits = std::clamp(bitsPerPixel, 1, 4);
    // Eleven lines at 2 bits keep a full cell near the one-bit range: 11 x 2 bytes x 12 = 264,
    // against 16 x 2 x 8 = 256.
    s.rowLines = s.bits == 2 ? 11 : kGroupLines;
    s.w16 = width / 16;
    s.h16 = int(double(height) * 0.0625);
    // Example: 1000 x 64000 gives 62 x 4000 cells and a scale of 4000 / 640 = 6.25. At equal
    // resolutions the preview is 9 x 640 pixels.
    if (s.w16 > kMaxSide || s.h16 > kMaxSide) s.scale = double(std::max(s.w16, s.h16)) / double(kMaxSide);
    s.vstep = double(yDpi) * s.scale / double(xDpi);
    s.width = int(double(s.w16) / s.scale);
    s.height = int(double(s.h16) / s.vstep);
    // Rows are padded to four bytes, so 9 pixels take 27 bytes and a stride of 28.
    s.stride = ((s.width * 24 + 31) / 32) * 4;
    return s;
}

std::vector<uint8_t> PreviewFileHeader(const PreviewShape& shape, int xDpi, int yDpi)
{
    std::vector<uint8_t> h(kHeaderBytes, 0);
    const uint32_t image = uint32_t(shape.stride) * uint32_t(shape.height);
    h[0] = 'B';
    h[1] = 'M';
    Put32(h, 2, image + kHeaderBytes);
    Put32(h, 10, kHeaderBytes);
    Put32(h, 14, 40);
    Put32(h, 18, uint32_t(shape.width));
    Put32(h, 22, uint32_t(shape.height));
    Put16(h, 26, 1);
    Put16(h, 28, 24);
    Put32(h, 34, image);
    // Pixels per metre, rounded up: 720 dpi is 28346.46, stored as 28347.
    Put32(h, 38, uint32_t(std::ceil(double(xDpi) * 10000.0 / 254.0)));
    Put32(h, 42, uint32_t(std::ceil(double(yDpi) * 10000.0 / 254.0)));
    return h;
}

int CreatePreviewFile(HWND notify, const char* printFile, const char* previewFile, std::atomic<int>* stop,
                      UINT openMode, CImgDataSrc* source, const tag_PreviewColours& colours)
{
    // With no preview name the call returns at once, before any source is opened or any report
    // sent.
    if (!previewFile) return kPreviewOk;
    std::atomic<int> ownStop{0};
    if (!stop) stop = &ownStop;
    // A stop left set before the call is cleared, so only a stop raised during this build ends it.
    stop->store(0);
    if (!source || !printFile || source->OpenImg(printFile, openMode) != 1) {
        Send(notify, -1, kPreviewNoSource);
        return kPreviewOpenFailed;
    }
    const tag_PRT_IMAGE_INFO info = *source->GetImageInfo();
    // An image the buffers and the tables cannot hold, or one without a resolution, is refused before anything is
    // written: more than 16 planes would run past them, a zero resolution would divide by zero.
    if (info.nPlanes < 1 || info.nPlanes > kPreviewPlanes || info.nXDpi == 0 || info.nYDpi == 0 ||
        info.nBytesPerLine < 0 || info.nHeight < 0 || info.nWidth < 0) {
        source->Close();
        Send(notify, -1, kPreviewNoSource);
        return kPreviewOpenFailed;
    }
    Send(notify, 0, 0);

    // The preview is a side file in a folder others may write into: it is made as a new regular file beside its
    // name and renamed over it, so a link or a pipe planted under the name is replaced, never followed or waited on.
    CAtomicFile out;
    if (!out.Open(previewFile)) {
        source->Close();
        Send(notify, -1, kPreviewNoFile);
        return kPreviewCreateFailed;
    }
    int result = kPreviewOk;
    try {
        const PreviewShape shape =
            PreviewShapeOf(info.nWidth, info.nHeight, info.nXDpi, info.nYDpi, info.nBitsPerPixel);
        const std::vector<uint8_t> header = PreviewFileHeader(shape, info.nXDpi, info.nYDpi);
        if (!out.Write(header.data(), header.size())) throw std::runtime_error("w");
        const std::array<uint32_t, 256> level = PreviewLevelTable(shape.bits);
        const size_t bpl = size_t(info.nBytesPerLine);
        const int planes = info.nPlanes;
        // Each plane's 16 lines one after another; the slack past them stays zero.
        const size_t planeBytes = (bpl + 256) * kGroupLines;
        std::vector<uint8_t> lines(planeBytes * size_t(planes), 0);
        std::vector<uint8_t> row(size_t(shape.stride) + 4096, 0);
        std::array<uint32_t, kPreviewPlanes> sum{};
        for (int y = 0; y < shape.height; ++y) {
            const int start = PreviewRowStart(shape, info.nHeight, y);
            for (int p = 0; p < planes; ++p)
                for (int l = 0; l < kGroupLines; ++l)
                    (void)source->GetLineData(&lines[planeBytes * size_t(p) + bpl * size_t(l)], start + l, p, 0);
            uint8_t* px = row.data();
            for (int x = 0; x < shape.width; ++x, px += 3) {
                const int i = PreviewByteAt(shape, int(bpl), x);
                sum.fill(0);
                for (int p = 0; p < planes; ++p) {
                    const uint8_t* plane = &lines[planeBytes * size_t(p)];
                    for (int l = 0; l < shape.rowLines; ++l) {
                        const uint8_t* line = plane + bpl * size_t(l);
                        sum[size_t(p)] += level[line[i]] + level[line[i + 1]];
                    }
                }
                MixPreviewPixel(sum.data(), planes, colours, px);
            }
            if (!out.Write(row.data(), size_t(shape.stride))) throw std::runtime_error("w");
            Send(notify, kPreviewProgress, int(int64_t(y) * 100 / shape.height));
            // The stop is checked after the row is written and reported. A stop therefore keeps
            // every row so far, and the file is still committed as a success, with its header
            // giving the full height.
            if (stop->load()) break;
        }
        if (!out.Commit()) throw std::runtime_error("w");
    } catch (...) {
        result = kPreviewWriteFailed;
    }
    // Runs on success, stop and failure alike, before the source is closed.
    out.Discard();
    source->Close();
    if (result != kPreviewOk) {
        Send(notify, -1, kPreviewFailed);
        return result;
    }
    Send(notify, 0, kPreviewFinished);
    return kPreviewOk;
}
