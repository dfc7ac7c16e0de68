#pragma once
// The thumbnail file of a print file: "<print file>.pvw2", a 24-bit bottom-up bitmap file whose longest side is at
// most 640 pixels (before the vertical correction for unequal resolutions). Each pixel samples two bytes of 16
// lines (11 for two bits a pixel) of every plane through a level table and mixes the planes to a colour. The
// preview list's worker and the large preview's builder call it on their own threads; it reports to a window with
// WM_PREVIEW_PROGRESS, sent, so that the window's thread handles each report while the builder waits.
#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

#include "app/core/preview_colours.h"
#include "platform/ui/wnd.h"

class CImgDataSrc;

constexpr UINT WM_PREVIEW_PROGRESS = WM_USER + 777;
// wParam, lParam of the reports.
constexpr int kPreviewStarted = 0;   // (0, 0) the print file is open
constexpr int kPreviewProgress = 1;  // (1, percent) rows written
constexpr int kPreviewFinished = 1;  // (0, 1) done, also after a stop
constexpr int kPreviewNoSource = -1; // (-1, -1) the print file did not open (or is unusable)
constexpr int kPreviewNoFile = -2;   // (-1, -2) the preview file could not be made
constexpr int kPreviewFailed = -3;   // (-1, -3) writing failed
constexpr const char* kPreviewSuffix = ".pvw2";

// Results.
constexpr int kPreviewOk = 0;         // written, or stopped with the rows so far
constexpr int kPreviewOpenFailed = 1; // no source, the file did not open, or its image cannot be previewed
constexpr int kPreviewCreateFailed = 2;
constexpr int kPreviewWriteFailed = 3;

// The geometry of a preview: output size, scale and vertical step.
struct PreviewShape
{
    int w16 = 0, h16 = 0; // the image in 16-pixel cells
    double scale = 1.0;   // image cells per output pixel across
    double vstep = 1.0;   // image cells per output row
    int width = 0, height = 0;
    int stride = 0;    // bytes of one row, padded to four
    int bits = 1;      // bits per pixel, 1..4
    int rowLines = 16; // lines summed per row
};
PreviewShape PreviewShapeOf(int width, int height, int xDpi, int yDpi, int bitsPerPixel);

// Ink level of each byte value: set bits at one bit a pixel, the sum of the fields at two and four.
std::array<uint32_t, 256> PreviewLevelTable(int bits);
// The first of the lines (counted from the image's end) that row y of the preview sums, and the byte of a line
// that column x samples (with the one after it).
int PreviewRowStart(const PreviewShape& shape, int height, int y);
int PreviewByteAt(const PreviewShape& shape, int bytesPerLine, int x);
// One pixel (blue, green, red) from the planes' ink sums, the planes past the fourth mixed in by their colours.
void MixPreviewPixel(const uint32_t* sum, int planes, const tag_PreviewColours& colours, uint8_t* px);

// The 54 header bytes of a preview of that shape.
std::vector<uint8_t> PreviewFileHeader(const PreviewShape& shape, int xDpi, int yDpi);

// Builds previewFile from printFile opened on source with openMode (the list and the large preview read from the
// image's end: image_mode::kPrintFile | kBottomUp). stop is cleared first and polled after each row. previewFile
// null: 0 at once, nothing sent. The source is closed again before the end.
int CreatePreviewFile(HWND notify, const char* printFile, const char* previewFile, std::atomic<int>* stop,
                      UINT openMode, CImgDataSrc* source, const tag_PreviewColours& colours);
