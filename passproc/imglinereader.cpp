/*
 * Turns a stored image into print lines held in a ring of line slots, one ring per output channel.
 * Open works out the layout in order: TakeLineScale, then PlaceSourceRect, PlaceCopiesAndStrips
 * and SettleLineSize fill one OpenLayout, and SetUpLineBuffers and SetUpRing allocate the buffers.
 * Start runs ReaderLoop on its own thread: ProduceLine makes one source line (blank, read,
 * 1.5-masked or label) and StoreLine spreads it over the channels' slots. A consumer calls HandOff
 * to wait for a window of lines and LineAddress to fetch slots from it. Both sides share
 * m_nFirstLine, m_nFirstSlot, m_nCount, m_nSkip and m_nMissing under m_lock, and signal each other
 * through m_spaceFree and m_linesReady; Close stops the thread and frees the ring.
 */
#include "passproc/internal/imglinereader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "common/print_grid.h"
#include "common/record_flags.h"
#include "common/units.h"
#include "imagesrc/pellow/image_header.h"
#include "passproc/internal/passlog.h"
#include "passproc/internal/reader_source.h"
#include "passproc/internal/screens.h"
#include "passproc/internal/strips.h"

namespace {

constexpr uint64_t kKeptFree = 1073741824ull; // memory left to the system by the memory check
// Reverse reading walks the source in blocks of this many lines: blocks from the bottom of the
// file upward, the lines inside a block top down (see ReadImageLine and StoreLine).
constexpr int kReverseBlock = 256;

// Rounds up to a multiple of four, so 13 gives 16 and 16 stays 16.
int RoundUp4(int n)
{
    return (n + 3) / 4 * 4;
}

// The image line a print line carries at a line scale (image lines a print line).
int ImageLineOf(int64_t printLine, double scale)
{
    return ImageLineOnGrid(printLine, scale);
}

// The print lines of an image of imageLines lines: every print line from 0 on whose image line lies in the image.
// The height over the scale, truncated, would leave the last image line out wherever a print line is not a whole
// number of image lines (47 lines at 0.75 a print line: 62 print lines, the last of them carrying line 45).
int PrintLinesOf(int imageLines, double scale)
{
    // A negative or NaN scale fails !(scale > 0) and gives no lines, like an empty image.
    if (imageLines <= 0 || !(scale > 0)) return 0;
    // The truncated quotient is only a first guess: the two loops below move it to the first print
    // line whose image line reaches imageLines, given that ImageLineOf grows with the print line.
    int64_t n = int64_t(imageLines / scale);
    while (n > 0 && ImageLineOf(n - 1, scale) >= imageLines)
        --n;
    while (ImageLineOf(n, scale) < imageLines)
        ++n;
    return int(n);
}

// Copies bits bits of src from bit from (most significant bit first) to the start of dst, the bits after them in
// dst's last byte cleared.
void CopyBits(uint8_t* dst, const uint8_t* src, int64_t from, int64_t bits)
{
    if (bits <= 0) return;
    // Whole bytes written: 10 bits take 2 bytes.
    const size_t bytes = size_t((bits + 7) / 8);
    const uint8_t* in = src + from / 8;
    // Bit position of the window's first bit inside its first source byte; zero allows a plain
    // byte copy.
    const int shift = int(from % 8);
    if (shift == 0) {
        std::memcpy(dst, in, bytes);
    } else {
        // The byte after the window's last bit is read only when the window has bits there.
        const size_t last = size_t((shift + bits - 1) / 8);
        for (size_t i = 0; i < bytes; ++i) {
            const unsigned next = i + 1 <= last ? in[i + 1] : 0u;
            dst[i] = uint8_t((unsigned(in[i]) << shift) | (next >> (8 - shift)));
        }
    }
    // Clears the bits past the window in the last output byte. With 10 bits, tail is 2 and 0xFF00
    // >> 2 is 0x3FC0, whose low byte 0xC0 keeps just the two leading bits.
    if (const int tail = int(bits % 8)) dst[bytes - 1] = uint8_t(dst[bytes - 1] & (0xFF00u >> tail));
}

// The image data source behind the reader interface.
class CDataSrcAdapter final : public IReaderSource
{
  public:
    // Holds a reference only, so the wrapped source has to outlive the adapter.
    explicit CDataSrcAdapter(CImgDataSrc& source) : m_source(source) {}
    bool Open(const char* path, unsigned mode) override
    {
        // Only a return of 1 counts as opened. Any other value is logged with the source's own
        // error text and reported as failure.
        if (m_source.OpenImg(path, mode) == 1) return true;
        PassLog(LogLevel::Warning, "image %s not opened: %s", path, ImageOpenErrorText(m_source.GetOpenError()));
        return false;
    }
    tag_PRT_IMAGE_INFO Info() override { return *m_source.GetImageInfo(); }
    bool ReadLine(uint8_t* dst, int line, bool noFlip) override
    {
        // The flag goes to the source as 1 or 0, and only a result of 1 counts as a read line.
        return m_source.GetLineData(dst, line, -1, noFlip ? 1 : 0) == 1;
    }
    void Close() override { m_source.Close(); }
    void CancelRecv() override { m_source.CancelRecv(); }

  private:
    CImgDataSrc& m_source;
};

} // namespace

// The adapter refers to the reader's own m_source, so every open, read and close below reaches
// that member through m_pSource.
CImgLineReader::CImgLineReader() : m_pSource(std::make_unique<CDataSrcAdapter>(m_source)) {}

CImgLineReader::~CImgLineReader()
{
    // Close joins the reader thread before the ring and the sources go away.
    Close();
}

void CImgLineReader::Init(const char* programFolder)
{
    // A null folder is stored as an empty string but handed on to the source unchanged.
    m_programFolder = programFolder ? programFolder : "";
    m_source.Init(programFolder);
}

void CImgLineReader::SetSystemEncDPI(float dpi)
{
    m_source.SetSystemEncDPI(dpi);
}

// Mask rows come in pairs, the first mask then the second, each m_nMaskRowBytes long. Row 5 with
// which 1 starts 11 mask rows in; any nonzero which picks the second mask, and row wraps at
// kMaskRows. Gives null until SetUpLineBuffers has loaded masks.
const uint8_t* CImgLineReader::Mask15(int row, int which) const
{
    if (!m_masks) return nullptr;
    const size_t r = size_t(row % kMaskRows);
    return m_masks.get() + (2 * r + size_t(which != 0)) * size_t(m_nMaskRowBytes);
}

// Puts every layout value back to a single uncropped copy with no bars, strips, label, margin or
// shrink, so nothing from the previous job leaks into the next Open.
void CImgLineReader::ResetGeometry()
{
    m_geometry = {};
    m_b15Active = false;
    m_bCropped = false;
    m_fCopiesDown = 1;
    m_nGapLines = 0;
    m_nCopiesAcross = 1;
    m_nCopyBytes = 0;
    m_nAcrossGapBytes = 0;
    m_nMarginBytes = 0;
    m_nImageOffset = 0;
    m_nShrinkPixels = 0;
    m_nShrinkLines = 0;
    m_bInkLine = false;
    m_bWhite9 = false;
    m_bars = ColourBars{};
    m_strip = ScaleStrip{};
    m_areaStretch = AreaStretch{};
    m_label = LabelGeometry{};
    m_masks.reset();
    m_nMaskRowBytes = 0;
}

// Undoes a partial Open: it closes the image and the white file and frees the ring. It returns
// null so that Open can return its result directly.
const tag_PRT_IMAGE_HEAD* CImgLineReader::FailOpen(const char* why)
{
    PassLog(LogLevel::Error, "reader open: %s", why);
    m_pSource->Close();
    m_white.Close();
    FreeRing();
    return nullptr;
}

// Works out the X resolution of the print and the line scale (image lines per print line). It
// returns a reason text on failure, or null.
const char* CImgLineReader::TakeLineScale(const tag_IMGPROCMODE& mode)
{
    const tag_TASK_SETTINGS& s = mode.Settings;
    const int passes = int(s.nPassCount);
    // X ratio: the print's X resolution is a whole divider of the target resolution.
    const double f = double(s.fMachXDpi) / m_image.nXDpi + 0.1;
    // Rejects an X ratio below 1 or above 200, and an image whose pixels need more bits than its
    // line holds.
    if (f < 1 || f > 200 || int64_t(m_image.nWidth) * m_nBitsPerPixel > int64_t(m_image.nBytesPerLine) * 8)
        return "X resolution ratio or line size out of range";
    // The +0.1 above puts a ratio within 0.1 of a whole number at a fraction under 0.2. 720 over
    // 360 gives 2.1, so the X resolution becomes 720 / 2 = 360. 720 over 300 gives 2.5, so nXDpi
    // keeps what it held.
    if (f - std::floor(f) < 0.2) m_geometry.nXDpi = int(s.fMachXDpi) / int(f);

    // Y ratio: image lines per print line.
    double r = double(m_image.nYDpi) / (passes * double(s.fMachYDpi));
    bool stretch = false;
    double d = 1;
    // The 1.5 scale makes three print lines from every two image lines, so the height, the Y
    // resolution and the ratio all grow by half.
    if (m_bScale15) {
        m_geometry.nYDpi = int(m_geometry.nYDpi * 1.5);
        m_geometry.nHeight = int(m_geometry.nHeight * 1.5);
        r *= 1.5;
        m_b15Active = true;
    } else {
        d = s.fScale;
        // Only a scale from 0.8 to 1.2, other than exactly 1, stretches the height; any other
        // value is treated as 1.
        if (d >= 0.8 && d <= 1.2 && d != 1) {
            m_geometry.nHeight = int(m_geometry.nHeight * d);
            stretch = true;
        } else {
            d = 1;
        }
    }
    m_dLineScale = SnappedLineScale(r, passes, m_b15Active || s.bExactLineScale);
    // The stretch factor is applied after snapping, so the stretched scale is not snapped again.
    if (stretch) m_dLineScale *= d;
    // Print lines per image line, rounded with 0.1 of slack and at least 1. A scale of 0.25 gives
    // 4; a scale of 1.5 gives int(0.77) = 0, raised to 1.
    m_nLinesPerImageLine = std::max(1, int(1 / m_dLineScale + 0.1));
    // Kept apart because SettleLineSize later sets m_geometry.nYDpi to the print resolution, while
    // strips, label, shrink and ring size work in image lines.
    m_nWorkYDpi = m_geometry.nYDpi;
    return nullptr;
}

// Sets the part of each source line and the range of source lines that the job uses. Either the
// whole image or the crop window, given in bits so that a window can start inside a byte.
const char* CImgLineReader::PlaceSourceRect(const tag_IMGPROCMODE& mode, unsigned openMode, OpenLayout& o)
{
    const tag_TASK_SETTINGS& s = mode.Settings;
    const int bpp = m_nBitsPerPixel;
    // Source rectangle: the whole working image.
    o.lineBytes = m_geometry.nBytesPerLine;
    o.width = m_geometry.nWidth;
    o.height = m_geometry.nHeight;
    m_nRectFirst = 0;
    m_nRectLines = o.height;
    m_nRectBitOffset = 0;
    m_nRectBits = int64_t(o.lineBytes) * 8;
    m_nRectBytes = o.lineBytes;

    if (s.dwProcFlags & proc_flag::kCrop) {
        // The window is cut at its pixels, not at the bytes holding them: at 1 or 2 bits a pixel a byte holds
        // 8 or 4 of them, and an edge rounded to a byte would print up to 7 columns outside the window or leave
        // columns of it out. A window that ends past the image by the rounding of the image's size to 0.1 mm (a
        // task stored so) ends at the image's edge.
        const int x0 = MmToDots(s.fCropX0, m_image.nXDpi);
        // Both far edges are clamped to the image, and the near edges are checked below.
        const int x1 = std::min(MmToDots(s.fCropX1, m_image.nXDpi), m_image.nWidth);
        const int y0 = MmToDots(s.fCropY0, m_geometry.nYDpi);
        const int y1 = std::min(MmToDots(s.fCropY1, m_geometry.nYDpi), o.height);
        if (x0 < 0 || x1 <= x0 || y0 < 0 || y1 <= y0) return "crop window outside the image";
        m_bCropped = true;
        // At 2 bits a pixel, a window from x 5 to x 20 starts 10 bits in and spans 30 bits, or 4
        // bytes.
        m_nRectBitOffset = int64_t(x0) * bpp;
        m_nRectBits = int64_t(x1 - x0) * bpp;
        m_nRectBytes = int((m_nRectBits + 7) / 8);
        m_nRectLines = y1 - y0;
        m_nRectFirst = (openMode & kOpenBottomUp) ? o.height - m_nRectLines - y0 : y0;
        o.lineBytes = m_nRectBytes;
        o.width = x1 - x0;
        o.height = m_nRectLines;
    }
    // Until PlaceCopiesAndStrips says otherwise there is one copy down and across, with no gap.
    m_nLinesPerCopy = m_nRectLines;
    m_nTotalImageLines = m_nRectLines;
    m_nCopyBytes = m_nRectBytes;
    return nullptr;
}

// Widens and lengthens the layout for tiled copies, colour bars, scale strips and the label. It
// clears the tiling and colour-bar flags in the caller's mode when this reader handles them
// itself.
void CImgLineReader::PlaceCopiesAndStrips(tag_IMGPROCMODE& mode, OpenLayout& o)
{
    tag_TASK_SETTINGS& s = mode.Settings;
    const int bpp = m_nBitsPerPixel;
    if (s.dwProcFlags & proc_flag::kTiling) {
        // Copies down may be fractional; zero or less means one copy.
        const float c = s.fRepeatY > 0 ? s.fRepeatY : 1.0f;
        m_fCopiesDown = c;
        m_nGapLines = std::max(0, MmToDots(s.fGapY, m_geometry.nYDpi));
        // One copy's share of lines, its gap included, which Start uses to skip whole copies.
        m_nLinesPerCopy = o.height + m_nGapLines;
        // Image lines actually produced: 100 lines at 2.5 copies make 250, the third copy cut half
        // way.
        m_nTotalImageLines = int64_t(double(o.height) * c);
        // Gaps lie only between copies. For 100 lines, 2.5 copies and a 10-line gap, int(3.499) -
        // 1 = 2 gaps, so the height is 20 + 250 = 270.
        o.height = int((int(c + 0.999) - 1) * double(m_nGapLines) + double(o.height) * c);
        if (m_fShear > 0.01f || s.bDoublePrint) {
            const float a = s.fRepeatX;
            if (a > 1) {
                // Whole copies across. A fractional part only adds bytes to the line width, and
                // CopyAcross cuts the last copy to the room left.
                m_nCopiesAcross = int(a);
                m_nCopyBytes = bpp * o.width / 8;
                const int gapPixels = MmToDots(s.fGapX, m_geometry.nXDpi);
                // The gap is reduced by the pad pixels already at the end of each source line,
                // then rounded to bytes with +4; it never goes below zero.
                m_nAcrossGapBytes = std::max(0, ((gapPixels - (o.lineBytes * 8 / bpp - o.width)) * bpp + 4) / 8);
                // The line holds a copies plus int(a + 0.98) - 1 gaps: 2.5 copies make room for
                // 2.5 copy widths and 2 gaps.
                o.lineBytes = int(m_nCopyBytes * double(a) + m_nAcrossGapBytes * double(int(a + 0.98f) - 1));
                o.width = o.lineBytes * 8 / bpp;
            }
            // Across copies are laid here, so the flag is cleared in the caller's mode, which Open
            // copies into m_mode afterwards.
            s.dwProcFlags &= ~proc_flag::kTiling;
        }
    }
    // Records the image area before bars and strips widen the line. SettleLineSize stretches only
    // this part.
    o.imageBytes = o.lineBytes;
    o.imageWidth = o.width;
    // Colour bars: laid here only for angled heads (the processor lays them otherwise), taking one strip a side.
    if ((s.dwProcFlags & proc_flag::kColourBars) && (m_fShear > 0.01f || s.bDoublePrint)) {
        m_bars = ColourBarGeometry(mode, mode.Settings.bMirror != 0, m_geometry.nXDpi, bpp, m_nPrinterChannels);
        // Side 2 adds a strip on each side; any other side adds one.
        if (m_bars.stripBytes > 0) o.lineBytes += m_bars.stripBytes * (m_bars.side == 2 ? 2 : 1);
        s.dwProcFlags &= ~proc_flag::kColourBars;
    }
    m_strip = ScaleStripGeometry(mode, m_geometry.nXDpi, m_nWorkYDpi, bpp, &o.height);
    if (m_strip.on) o.lineBytes += 2 * m_strip.sideBytes;
    // Mirrored or reverse-read jobs take the odd bitmap of each pair in StripRow.
    m_nStripVariant = (mode.Settings.bMirror || mode.Settings.bReverseRead) ? 1 : 0;
    // The label follows the last copy, after its gap.
    m_label = LabelGeometryOf(mode, m_geometry.nXDpi, m_nWorkYDpi, bpp);
    if (m_label.On()) o.height += m_label.lines + m_label.gapLines;
    FinishScaleStrip(m_strip, mode, m_nWorkYDpi, m_bReverseRead != 0, &o.height);
}

// Fixes the final ring line width and the job's geometry. It adds the angled-head margins, applies
// the X stretch, and rounds the line to at least the minimum line bytes and to whole words.
void CImgLineReader::SettleLineSize(const tag_TASK_SETTINGS& s, OpenLayout& o)
{
    const int bpp = m_nBitsPerPixel;
    o.unmarginedBytes = o.lineBytes;
    if (m_fShear > 0.01f) {
        // One margin's bytes. For 360 dpi, a shear of 0.5 and 2 bits a pixel: (180 + 7) * 2 / 8 =
        // 46.75, so 46 bytes on each side.
        m_nMarginBytes = int((m_geometry.nXDpi * double(m_fShear) + 7) * bpp * 0.125);
        o.lineBytes += 2 * m_nMarginBytes;
        o.width += 2 * (m_nMarginBytes * 8 / bpp);
    }
    m_geometry.nLineWidth = o.width;
    // Only factors strictly between 0.8 and 1.2 stretch the line.
    const bool stretch = s.fStretchX > 0.8f && s.fStretchX < 1.2f;
    if (stretch && m_strip.on) {
        // The strips are the printer's scale marks and keep their size: only the image area between them is
        // stretched, here as it is stored, and the line is the strips with their gaps around the stretched area.
        AreaStretch& a = m_areaStretch;
        const int from = o.imageWidth;
        a.toPixels = int(from * double(s.fStretchX));
        if (from > 0 && a.toPixels > 0) {
            a.on = true;
            a.fromBytes = o.imageBytes;
            a.scratch.assign(size_t(a.fromBytes) + 8, 0);
            a.source.resize(size_t(a.toPixels));
            // The nearest pixel, as the pass data stretches a line without strips.
            const double ratio = double(from) / a.toPixels;
            // Source pixel for each output pixel, clamped to the last one. Stretching 4 pixels to
            // 5 (ratio 0.8) reads pixels 0, 1, 2, 2, 3.
            for (int i = 0; i < a.toPixels; ++i)
                a.source[size_t(i)] = std::min(from - 1, int(i * ratio + 0.5));
            // The line grows by only the difference between the stretched area and the stored
            // area, so the strips keep their place around it.
            o.lineBytes += (a.toPixels * bpp + 7) / 8 - o.imageBytes;
        }
    } else if (stretch) {
        o.width = int(o.width * double(s.fStretchX));
        // Without strips the whole line is stretched, and its bytes grow to hold the wider width.
        o.lineBytes = std::max(o.lineBytes, (bpp * o.width + 9) / 8);
    }
    // The slot is also rounded to four bytes in SetUpRing, so lines stay word-sized.
    o.lineBytes = std::max(RoundUp4(o.lineBytes), m_nMinLineBytes);
    // The scale strips (and the colour bars laid with them) widen the ring line on both sides of the image, the
    // right strip flush with the line's end: the pass takes the whole ring line, or it would carry the line's
    // first image width of columns (the left strip) and leave the image and the right strip off the sheet.
    // The ring line holds the image already stretched, so the pass data takes it as it stands.
    if (m_strip.on) m_geometry.nLineWidth = o.width = o.lineBytes * 8 / bpp;
    m_nLineBytes = o.lineBytes;
    m_nTotalHeight = o.height;
    m_geometry.nBytesPerLine = o.lineBytes;
    m_geometry.nWidth = o.width;
    // From here the geometry speaks in print lines: Y is the pass count times the per-pass
    // resolution, and the height comes from the line scale.
    m_geometry.nYDpi = int(int(s.nPassCount) * double(s.fMachYDpi));
    m_geometry.nHeight = PrintLinesOf(o.height, m_dLineScale);
}

// Checks whether the ring fits in free memory. It reports the inches that fit through the notify
// callback or the log when they don't.
bool CImgLineReader::RingFitsMemory(int ringInches, int lineBytes)
{
    // The ring must fit into the free memory with 1 GB left over. Below 1 GB free nothing fits.
    if (!m_freeMemory) return true;
    const uint64_t avail = m_freeMemory();
    const uint64_t spare = avail > kKeptFree ? avail - kKeptFree : 0;
    const uint64_t perInch = uint64_t(m_image.nPlanes) * uint64_t(lineBytes) * uint64_t(m_image.nYDpi);
    // Inches of ring that fit in the spare memory. With 2 GB spare, 4 planes, 10000-byte lines and
    // 600 lines an inch, an inch takes 24,000,000 bytes and 89 inches fit.
    const uint64_t n = perInch ? spare / perInch : 0;
    const uint64_t printInches = uint64_t(m_geometry.nHeight / std::max(1, m_geometry.nYDpi) + 1);
    // Enough room for the requested ring, or for the whole print when that is shorter, is
    // accepted.
    if (n >= uint64_t(ringInches) || n >= printInches) return true;
    char text[160];
    std::snprintf(text, sizeof text,
                  "Memory size is too small! Recommend to replace the larger memory. Also need %dInch  Image "
                  "Data Size Memory",
                  int(std::min<uint64_t>(n, 0x7FFFFFFF)));
    if (m_notify)
        m_notify(text, "Warning");
    else
        PassLog(LogLevel::Warning, "Warning: %s", text);
    return false;
}

// Allocates the per-line work buffers, the 1.5 masks, the white and ink rows and the ring. It
// fixes the image offset in each slot and fills the full-varnish line.
const char* CImgLineReader::SetUpLineBuffers(int ringInches, int unmarginedBytes)
{
    const int bpp = m_nBitsPerPixel;
    // Line buffers; the 1.5 masks cover a whole source line in 32-bit words.
    const int sourceBytes = m_image.nPlanes * m_image.nBytesPerLine;
    m_nMaskRowBytes = RoundUp4(sourceBytes);
    for (auto& b : m_line)
        b.assign(size_t(m_nMaskRowBytes) + 8, 0);
    if (m_b15Active) {
        m_masks = MakeTwoOfThreeMask(m_programFolder, m_nMaskRowBytes, bpp, kMaskRows);
        if (!m_masks) return "no masks for the 1.5 line scale";
    }
    const int planeBytes = m_image.nBytesPerLine;
    // Nine white phases of one plane row when they come from the white file; otherwise room for
    // four plane rows.
    m_whiteLine.assign(m_bWhite9 ? size_t(planeBytes) * CWhiteDataSrc::kSubLines + 2048 : size_t(planeBytes + 2048) * 4,
                       0);
    // In white mode 1 this row stays all set for the whole job. ProduceLine and StoreLine write
    // m_whiteLine only in white modes 2, 3, 4 (the white file) and 5.
    if (m_nWhiteMode == 1) std::memset(m_whiteLine.data(), 0xFF, size_t(planeBytes));
    m_inkLine.assign(size_t(planeBytes) * 2, 0);

    // Ring length in image lines: the working Y resolution times the ring's inches.
    m_nRingLength = m_nWorkYDpi * ringInches;
    // Reverse reading writes lines up to 255 slots ahead of the write slot (see StoreLine). So a
    // whole block of 256 is kept free, and the ring grows by 512 lines to make up for it.
    m_nReserve = m_bReverseRead ? 256 : 1;
    if (m_bReverseRead) m_nRingLength += 512;
    // The image follows the angled-head margin and, when there are left bars, their strip.
    m_nImageOffset = m_nMarginBytes + (m_bars.Left() ? m_bars.stripBytes : m_strip.sideBytes);
    if (m_strip.on) {
        // The strip bitmaps are drawn even when no text raster is available; a null raster is
        // passed on.
        std::unique_ptr<ITextRaster> text = m_textFactory ? m_textFactory("Arial") : nullptr;
        DrawScaleBitmaps(m_strip, m_geometry.nXDpi, m_nWorkYDpi, bpp, text.get());
    }
    if (!SetUpRing()) return "ring not set up";
    if (m_nVarnishMode == 1 || m_nVarnishMode == 3) {
        // Two slots of one line that LineAddress hands out for every line in varnish mode 1. The
        // image area is set, cut to the slot's room.
        m_fullVarnish.assign(size_t(m_nSlotBytes) * 2, 0);
        if (m_nVarnishMode == 1) {
            const int n = std::min(unmarginedBytes, m_nSlotBytes - m_nImageOffset);
            std::memset(m_fullVarnish.data() + m_nImageOffset, 0xFF, size_t(std::max(0, n)));
        }
    }
    return nullptr;
}

// Prepares a job: it closes any earlier one, reads the image information, works out the layout
// step by step and allocates the buffers. It returns the geometry on success, or null after
// FailOpen has released what was taken.
const tag_PRT_IMAGE_HEAD* CImgLineReader::Open(tag_IMGPROCMODE* mode, const tag_TASK_IMAGE* image)
{
    Close();
    ResetGeometry();
    // Null input returns null without logging or opening anything.
    if (!mode || !image) return nullptr;
    tag_TASK_SETTINGS& s = mode->Settings;
    const int passes = int(s.nPassCount);
    if (passes <= 0 || !(s.fMachYDpi > 0)) {
        PassLog(LogLevel::Error, "reader open: pass count %d, Y resolution per pass %g", passes, double(s.fMachYDpi));
        return nullptr;
    }

    // The image and its information.
    char path[sizeof image->szPath + 1] = {};
    std::memcpy(path, image->szPath, sizeof image->szPath);
    if (!m_pSource->Open(path, image->nMode)) return nullptr;
    m_image = m_pSource->Info();
    // A bit depth of zero or less from the source is treated as 1.
    m_nBitsPerPixel = std::max(1, m_image.nBitsPerPixel);
    m_nSourceHeight = m_image.nHeight;
    m_geometry = ImageHeadOf(m_image);
    if (m_image.nXDpi <= 0 || m_image.nYDpi <= 0 || m_image.nPlanes <= 0 || m_image.nBytesPerLine <= 0 ||
        m_image.nHeight <= 0)
        return FailOpen("image information out of range");

    // The line scales, the source rectangle, the copies and strips beside it, and the line they make.
    if (const char* why = TakeLineScale(*mode)) return FailOpen(why);
    // Each step below reads the geometry that the previous one left. PlaceSourceRect needs
    // TakeLineScale's height and Y resolution, and SettleLineSize needs the strips and copies.
    OpenLayout o;
    if (const char* why = PlaceSourceRect(*mode, image->nMode, o)) return FailOpen(why);
    PlaceCopiesAndStrips(*mode, o);
    // Copied after PlaceCopiesAndStrips has cleared the flags that this reader takes over, so the
    // stored mode shows them cleared.
    std::memcpy(&m_mode, mode, sizeof m_mode);
    SettleLineSize(s, o);

    // The nine-phase white file is used only when layer channels exist and the white mode is 4.
    m_bWhite9 = m_nLayerChannels > 0 && m_nWhiteMode == 4;
    if (m_bWhite9 && !m_white.Open(path, unsigned(m_image.nBytesPerLine), image->nMode))
        return FailOpen("no white file for the image");

    int ringInches = m_nRingInches;
    if (m_b15Active) ringInches = int(ringInches * 1.5);
    // Checked before SetUpLineBuffers allocates anything.
    if (!RingFitsMemory(ringInches, o.lineBytes)) return FailOpen("too little memory for the ring");
    if (const char* why = SetUpLineBuffers(ringInches, o.unmarginedBytes)) return FailOpen(why);
    // One shrink width, in dots along the line and in lines down the image.
    if (m_fWhiteShrinkMm != 0) {
        m_nShrinkPixels = MmToDots(m_fWhiteShrinkMm, m_geometry.nXDpi);
        m_nShrinkLines = MmToDots(m_fWhiteShrinkMm, m_nWorkYDpi);
    }
    // The ink row (the union of the colour planes) feeds white modes 2 and 3 and varnish mode 3.
    m_bInkLine = m_nWhiteMode == 2 || m_nWhiteMode == 3 || m_nVarnishMode == 3;
    m_bEnd = false;
    m_nError = 0;
    m_bStop = false;
    // Points at a member, so it stays valid until the next Open resets the geometry.
    return &m_geometry;
}

// Decides how many ring channels there are and which of them hold white and varnish, then
// allocates each channel's ring and its blank line.
bool CImgLineReader::SetUpRing()
{
    FreeRing();
    m_nSlotBytes = RoundUp4(m_nLineBytes);
    const int planes = m_image.nPlanes;
    int channels = std::max(m_nPrinterChannels, planes);
    // With as many layer channels as printer channels, one extra channel is added for white and
    // varnish. When fewer than four channels are left for colour, channels are added up to four:
    // printer 6 with layer 3 gives 7.
    if (m_nPrinterChannels == m_nLayerChannels)
        channels += 1;
    else if (m_nPrinterChannels - m_nLayerChannels < 4)
        channels += 4 - (m_nPrinterChannels - m_nLayerChannels);
    if (channels > kMaxChannels) {
        PassLog(LogLevel::Error, "reader open: %d ring channels, at most %d", channels, kMaxChannels);
        return false;
    }
    m_nChannels = channels;

    m_nColourPlanes = planes;
    if (m_nLayerChannels <= 0) {
        // Without layers the white and varnish indexes point just past the image planes.
        m_nWhiteIndex = m_nVarnishIndex = planes;
    } else if (m_nPrinterChannels == m_nLayerChannels) {
        m_nWhiteIndex = m_nVarnishIndex = channels - 1;
    } else {
        // Planes beyond the colour channels, counting at least four colours. With 8 planes,
        // printer 6 and layer 2, d is 4: white is plane 6 (or plane 5 with two white planes),
        // varnish plane 7, and colour plane 6.
        const int d = planes - std::max(4, m_nPrinterChannels - m_nLayerChannels);
        if (d > 1) {
            m_nWhiteIndex = (m_bTwoWhitePlanes && d >= 3) ? planes - 3 : planes - 2;
            m_nVarnishIndex = planes - 1;
            m_nColourPlanes = planes == 7 ? 6 : planes == 5 ? 4 : planes - 2;
        } else if (d == 1) {
            m_bTwoWhitePlanes = 0;
            // A single extra plane serves white and varnish alike and is not printed as colour.
            m_nWhiteIndex = m_nVarnishIndex = m_nColourPlanes = planes - 1;
        } else {
            m_bTwoWhitePlanes = 0;
            m_nWhiteIndex = m_nPrinterChannels - m_nLayerChannels;
            m_nVarnishIndex = m_nLayerChannels > 1 ? m_nWhiteIndex + 1 : m_nWhiteIndex;
        }
    }
    m_nColourPlanes = std::min(m_nColourPlanes, planes);

    // Ring length times slot bytes, plus 4096 spare bytes.
    const size_t ringBytes = size_t(m_nRingLength) * size_t(m_nSlotBytes) + 4096;
    m_ring.resize(size_t(channels));
    m_blank.resize(size_t(channels));
    for (int c = 0; c < channels; ++c) {
        // The white channel keeps the nine white phases of each line when they come from the white file.
        const size_t bytes = (m_bWhite9 && c == m_nWhiteIndex) ? ringBytes * CWhiteDataSrc::kSubLines : ringBytes;
        // Freshly zeroed, so the ring has no stale data. A failure frees the channels already
        // allocated.
        m_ring[size_t(c)] = AllocZeroedPages(bytes);
        if (!m_ring[size_t(c)]) {
            PassLog(LogLevel::Error, "reader open: no memory for a ring of %zu bytes", bytes);
            FreeRing();
            return false;
        }
        m_blank[size_t(c)].assign(size_t(m_nSlotBytes), 0);
        // Each channel's blank line carries that channel's colour bar. StoreLine starts every slot
        // from it, and LineAddress hands it out for lines outside the ring.
        DrawColourBars(m_bars, m_blank[size_t(c)].data(), m_nSlotBytes, m_nMarginBytes, c, m_nPrinterChannels);
    }
    m_nWriteSlot = 0;
    m_nFirstSlot = 0;
    m_nFirstLine = 0;
    m_nCount = 0;
    m_nMissing = 0;
    m_nSkip = 0;
    return true;
}

// With the ring empty and m_nChannels zero, Start, HandOff and LineAddress refuse to work, and the
// store loops do nothing.
void CImgLineReader::FreeRing()
{
    m_ring.clear();
    m_blank.clear();
    m_fullVarnish.clear();
    m_nChannels = 0;
}

// Starts the reader thread at a print line. It fails when no job is open or a thread is already
// running.
bool CImgLineReader::Start(int startLine)
{
    if (m_ring.empty() || m_thread.IsRunning()) return false;
    m_nCounter = 0;
    m_nProduced = 0;
    m_nPending = 0;
    m_nFirstLine = 0;
    m_bLabelPhase = false;
    m_nLabelRow = 0;
    m_labelBitmap = LabelBitmap{};
    m_nPhase = kPhaseImage;
    // With scale strips the job begins with the top blank lines, where the strips are drawn
    // without image.
    if (m_strip.on) {
        m_nPhase = kPhaseTop;
        m_nPending = m_strip.topBlank;
    }
    if (startLine > 100) {
        const int k = int((startLine - 100) * m_dLineScale) - m_strip.topBlank;
        if (k > 0 && m_nLinesPerCopy > 0) {
            const int copies = std::max(1, int(m_fCopiesDown + 0.999f));
            const int skipped = std::min(k / m_nLinesPerCopy, copies - 1);
            int r = k - skipped * m_nLinesPerCopy;
            // A resume point inside a gap starts that copy from its first line.
            if (r >= m_nRectLines) r = 0;
            m_nCounter = r;
            m_nProduced = int64_t(skipped) * m_nRectLines + r;
            // The ring counts gap lines too, so its first line is the copy's place in the job.
            m_nFirstLine = skipped * m_nLinesPerCopy + r;
            // The skipped copies no longer count for ProduceLine's copy test.
            m_fCopiesDown -= float(skipped);
            // No top blank is made on resume, but the ring's lines still count it, so the first
            // line moves past it.
            m_nFirstLine += m_strip.topBlank;
            m_nPending = 0;
            m_nPhase = kPhaseImage;
        }
    }
    m_bRunning = true;
    m_bStop = false;
    if (!m_thread.Start([this](CThread&) { ReaderLoop(); })) {
        m_bRunning = false;
        PassLog(LogLevel::Error, "reader thread not started");
        return false;
    }
    return true;
}

// Runs on the reader thread. It fills the ring until the job ends or Close sets the stop flag.
// Each pass produces one line and either stores it or drops it as a skip.
void CImgLineReader::ReaderLoop()
{
    SetCurrentThreadPriority(ThreadPriority::Normal);
    bool boosted = false;
    while (!m_bEnd.load() && !m_bStop.load()) {
        bool skip = false;
        bool full = false;
        {
            CSingleLock lock(m_lock);
            skip = m_nSkip > 0;
            // Lines to be skipped take no slot, so they are made even when the ring is full. Full
            // means the reserve would be used too.
            full = !skip && m_nCount + m_nReserve >= m_nRingLength;
        }
        if (full) {
            // Normal priority while waiting for room; the boost is only for when a consumer waits.
            if (boosted) SetCurrentThreadPriority(ThreadPriority::Normal);
            boosted = false;
            // HandOff and Close set this event when they free slots or stop.
            m_spaceFree.Wait(INFINITE);
            continue;
        }
        // Production index before ProduceLine steps it, so the white shrink test in StoreLine sees
        // this line's own index.
        const int64_t shrinkAt = m_nProduced;
        m_bLast = false;
        // Label rows begin once the label's gap lines have all been produced.
        const bool labelRow = m_bLabelPhase && m_nPending == 0;
        if (labelRow) {
            // The label is drawn once, on its first row, as wide as the slot after the image
            // offset and a bar strip.
            if (m_labelBitmap.rows == 0)
                m_labelBitmap =
                    DrawLabel(m_label, m_mode, m_nSlotBytes - m_nImageOffset - m_bars.stripBytes, m_textFactory);
        } else if (!ProduceLine()) {
            // HandOff returns this error minus one to its caller.
            m_nError = -1;
            PassLog(LogLevel::Error, "reader: image line %d not read", m_nCounter + m_nRectFirst);
            break;
        }
        bool store = true;
        {
            CSingleLock lock(m_lock);
            // Checked before storing so that a skipped line doesn't overwrite the slot.
            if (m_nSkip > 0) {
                --m_nSkip;
                store = false;
            }
        }
        if (store && labelRow)
            StoreLabelRow();
        else if (store)
            StoreLine(shrinkAt);
        // The label's last row is the job's last line.
        if (labelRow && ++m_nLabelRow >= m_labelBitmap.rows) m_bLast = true;
        if (store) {
            CSingleLock lock(m_lock);
            // A hand-off may have dropped lines past the ring while this one was being stored: then this line is
            // one of those to skip, and its slot stays free. Deciding here, under the lock that the hand-off
            // takes, keeps the ring's first line and its count in step.
            if (m_nSkip > 0) {
                --m_nSkip;
            } else {
                m_nWriteSlot = (m_nWriteSlot + 1) % m_nRingLength;
                ++m_nCount;
                // m_nMissing counts the lines a waiting HandOff still needs. The last of them
                // wakes it, and the thread is raised to Highest priority while a consumer waits.
                if (m_nMissing > 0) {
                    if (m_nMissing == 1) m_linesReady.Set();
                    --m_nMissing;
                    if (!boosted) SetCurrentThreadPriority(ThreadPriority::Highest);
                    boosted = true;
                }
            }
        }
        if (m_bLast) {
            m_bEnd = true;
            // The image is closed as soon as the last line is in.
            m_pSource->Close();
        }
    }
    m_bRunning = false;
    // Wakes a HandOff still waiting, which then sees that the reader is no longer running and
    // returns what it asked for.
    m_linesReady.Set();
}

// Maps a source line number to a file line, reading in reverse order when asked. Lines outside the
// file come back as all zero and count as read.
bool CImgLineReader::ReadImageLine(uint8_t* dst, int line, int* fileLine)
{
    const size_t bytes = size_t(m_image.nPlanes) * size_t(m_image.nBytesPerLine);
    int at = line;
    if (m_bReverseRead) {
        const int rounded = m_nSourceHeight / kReverseBlock * kReverseBlock;
        if (!m_bCropped && line < rounded)
            at = m_nSourceHeight - kReverseBlock - line / kReverseBlock * kReverseBlock + line % kReverseBlock;
        else
            at = m_nSourceHeight - 1 - line;
    }
    *fileLine = at;
    if (at < 0 || at >= m_nSourceHeight) {
        std::memset(dst, 0, bytes);
        return true;
    }
    return m_pSource->ReadLine(dst, at, true);
}

// Makes the next line of the job in m_line[0]: gap or blank lines as zeros, otherwise a source
// line. It records the phase and pending count for StripRow, and advances the copy, label and
// strip phases at the end of a copy.
bool CImgLineReader::ProduceLine()
{
    uint8_t* line = m_line[0].data();
    const size_t sourceBytes = size_t(m_image.nPlanes) * size_t(m_image.nBytesPerLine);
    m_nFileLine = -1;
    if (m_nPending > 0) {
        std::memset(line, 0, sourceBytes);
        m_nLinePhase = m_nPhase;
        m_nLinePending = m_nPending;
        --m_nPending;
        // Blank lines are not real image lines: StoreLine gives them only the blank slot and the
        // strips.
        m_bLineReal = false;
        // The bottom blank's last line is the job's last: no image line follows it.
        if (m_nPhase == kPhaseBottom && m_nPending == 0) m_bLast = true;
        return true;
    }
    if (m_nPhase == kPhaseTop) m_nPhase = kPhaseImage;
    m_nLinePhase = kPhaseImage;
    m_bLineReal = true;
    const int L = m_nCounter + m_nRectFirst;
    m_nLineL = L;
    if (!m_b15Active) {
        if (!ReadImageLine(line, L, &m_nFileLine)) {
            // A failed read inside the rectangle is an error; past it, the read ends the job.
            if (m_nCounter < m_nRectLines) return false;
            m_bLast = true;
            return true;
        }
    } else {
        // Three print lines from two image lines: every dot of both lines lands on one of the three.
        const int s = int(L / 1.5 + 0.05);
        const uint32_t* m0 = reinterpret_cast<const uint32_t*>(Mask15((m_nCounter / 3) % kMaskRows, 0));
        const uint32_t* m1 = reinterpret_cast<const uint32_t*>(Mask15((m_nCounter / 3) % kMaskRows, 1));
        uint32_t* a = reinterpret_cast<uint32_t*>(line);
        uint32_t* b = reinterpret_cast<uint32_t*>(m_line[1].data());
        const size_t words = size_t(m_nMaskRowBytes) / 4;
        auto read = [&](uint8_t* dst, int at) {
            if (at >= m_nSourceHeight) {
                std::memset(dst, 0, sourceBytes);
                return true;
            }
            // Lines past the file are zeros, and reads here go with the flip allowed, unlike
            // ReadImageLine.
            return m_pSource->ReadLine(dst, at, false);
        };
        switch (m_nCounter % 3) {
        case 0:
            if (!read(line, s)) return false;
            for (size_t w = 0; w < words; ++w)
                a[w] &= m0[w];
            break;
        case 1:
            if (!read(line, s) || !read(m_line[1].data(), s + 1)) return false;
            for (size_t w = 0; w < words; ++w)
                a[w] = (a[w] & ~m0[w]) | (b[w] & ~m1[w]);
            break;
        default:
            // The third line takes 2k+1 from m_line[1], left by case 1, so the counter must step
            // through 0, 1, 2 in order.
            for (size_t w = 0; w < words; ++w)
                a[w] = b[w] & m1[w];
            break;
        }
    }

    if (m_bInkLine) {
        const int bpl = m_image.nBytesPerLine;
        for (int j = 0; j < bpl; ++j) {
            uint8_t v = 0;
            for (int p = 0; p < m_nColourPlanes; ++p)
                v |= line[size_t(p) * size_t(bpl) + size_t(j)];
            if (m_nVarnishMode == 3) m_inkLine[size_t(j)] = v;
            if (m_nWhiteMode == 2) m_whiteLine[size_t(j)] = v;
            if (m_nWhiteMode == 3) m_whiteLine[size_t(j)] = uint8_t(~v);
        }
    }

    // A white file line that can't be read leaves all nine phases clear.
    if (m_bWhite9 && !m_white.ReadLine(m_whiteLine.data(), L))
        std::memset(m_whiteLine.data(), 0, size_t(m_image.nBytesPerLine) * CWhiteDataSrc::kSubLines);

    ++m_nCounter;
    ++m_nProduced;
    if (m_nCounter >= m_nRectLines || m_nProduced >= m_nTotalImageLines) {
        // At the end of a copy the order is: another copy after its gap, then the label after its
        // gap, then the bottom blank, and only then the last line. With 2.5 copies the third copy
        // ends when m_nProduced reaches the total.
        if (m_fCopiesDown > 1 && m_nProduced < m_nTotalImageLines) {
            m_fCopiesDown -= 1;
            m_nPending = m_nGapLines;
            m_nCounter = 0;
        } else if (m_label.On() && !m_bLabelPhase) {
            m_bLabelPhase = true;
            m_nPending = m_label.gapLines;
        } else if (m_strip.bottomBlank > 0 && m_nPhase != kPhaseBottom) {
            m_nPhase = kPhaseBottom;
            m_nPending = m_strip.bottomBlank;
        } else {
            m_bLast = true;
        }
    }
    return true;
}

// Draws the scale strip's row for this line at both ends of the slot. The row and bitmap come from
// the file line for real lines, or from the phase position for blank lines. Top and bottom blank
// lines may also draw dashes across the image area.
void CImgLineReader::StripRow(uint8_t* base, int channel)
{
    // Only channels set in the strip's channel mask, and only the first 32, get strips.
    if (!m_strip.on || channel >= 32 || !((m_strip.channelMask >> channel) & 1u)) return;
    int bitmap = 0, row = 0;
    bool dashed = false;
    const int rows = m_strip.blockRows;
    if (m_bLineReal) {
        const int r = std::max(0, m_nFileLine);
        row = r % rows;
        bitmap = m_nStripVariant + 2 * ((r / rows) % 2);
    } else if (m_nLinePhase == kPhaseTop) {
        bitmap = m_nStripVariant + 2;
        row = m_nLinePending % rows;
        dashed = m_nLinePending >= m_strip.gapRows && row == 0;
    } else if (m_nLinePhase == kPhaseBottom) {
        bitmap = m_nStripVariant + 2;
        const int k = m_strip.bottomBlank - m_nLinePending;
        // k counts lines into the bottom blank, so the strip rows carry on from the image's
        // height.
        row = (m_nTotalHeight - m_strip.bottomBlank + k) % rows;
        dashed = k >= m_strip.gapRows && row == 0;
    } else {
        return; // the gap between copies
    }
    if (dashed) {
        const int stride = m_nCopyBytes + m_nAcrossGapBytes;
        uint8_t* area = ImageArea(base);
        for (int k = 0; k < m_nCopiesAcross; ++k) {
            const int at = k * stride;
            // Bytes of 0xF0 (four set pixels, four clear at 1 bit) dash each copy's area, cut to
            // the room in the area.
            const int n = std::min(m_nRectBytes, ImageAreaRoom() - at);
            if (n > 0) std::memset(area + at, 0xF0, size_t(n));
        }
        PlaceImageArea(base);
    }
    const uint8_t* bits = m_strip.bitmaps[size_t(bitmap)].data() + size_t(row) * size_t(m_strip.bytes);
    const int n = std::min(m_strip.bytes, m_nSlotBytes - m_nMarginBytes);
    if (n <= 0) return;
    std::memcpy(base + m_nMarginBytes, bits, size_t(n));
    // The right strip ends flush with the ring line's end.
    if (m_nLineBytes - m_strip.bytes >= 0) std::memcpy(base + m_nLineBytes - m_strip.bytes, bits, size_t(n));
}

// Writes one label row: every channel's slot is cleared, including all nine white phases, and the
// label goes into channel 0 only, from the slot's start.
void CImgLineReader::StoreLabelRow()
{
    for (int c = 0; c < m_nChannels; ++c) {
        const size_t bytes = size_t(m_nSlotBytes) * ((m_bWhite9 && c == m_nWhiteIndex) ? CWhiteDataSrc::kSubLines : 1);
        std::memset(m_ring[size_t(c)].get() + size_t(m_nWriteSlot) * bytes, 0, bytes);
    }
    const size_t n = std::min(size_t(m_labelBitmap.rowBytes), size_t(m_nSlotBytes));
    if (n > 0 && m_nChannels > 0)
        std::memcpy(m_ring[0].get() + size_t(m_nWriteSlot) * size_t(m_nSlotBytes),
                    m_labelBitmap.bits.data() + size_t(m_nLabelRow) * size_t(m_labelBitmap.rowBytes), n);
}

// With area stretch on, image bytes go to a zeroed scratch line, and PlaceImageArea must follow to
// stretch them into the slot. Otherwise they go straight after the image offset.
uint8_t* CImgLineReader::ImageArea(uint8_t* base)
{
    if (!m_areaStretch.on) return base + m_nImageOffset;
    std::fill(m_areaStretch.scratch.begin(), m_areaStretch.scratch.end(), uint8_t(0));
    return m_areaStretch.scratch.data();
}

int CImgLineReader::ImageAreaRoom() const
{
    return m_areaStretch.on ? m_areaStretch.fromBytes : m_nSlotBytes - m_nImageOffset;
}

// Stretches the scratch line into the slot through the nearest-pixel table; it does nothing
// without area stretch.
void CImgLineReader::PlaceImageArea(uint8_t* base) const
{
    const AreaStretch& a = m_areaStretch;
    if (!a.on) return;
    const int bpp = m_nBitsPerPixel;
    uint8_t* out = base + m_nImageOffset;
    const uint8_t* in = a.scratch.data();
    const int bytes = std::min((a.toPixels * bpp + 7) / 8, m_nSlotBytes - m_nImageOffset);
    if (bytes <= 0) return;
    if (bpp >= 8) {
        const size_t n = size_t(bpp / 8);
        for (int i = 0; i < a.toPixels && int((size_t(i) + 1) * n) <= bytes; ++i)
            std::memcpy(out + size_t(i) * n, in + size_t(a.source[size_t(i)]) * n, n);
        return;
    }
    // Pixels of bpp bits, most significant first.
    const int perByte = 8 / bpp;
    const unsigned mask = (1u << bpp) - 1u;
    std::memset(out, 0, size_t(bytes));
    for (int i = 0; i < a.toPixels; ++i) {
        const int x = a.source[size_t(i)];
        // At 2 bits a pixel, pixel 5 sits in byte 1 at shift 8 - 2 - 2 = 4.
        const unsigned v = (unsigned(in[x / perByte]) >> (8 - bpp - (x % perByte) * bpp)) & mask;
        if (v) out[i / perByte] = uint8_t(out[i / perByte] | (v << (8 - bpp - (i % perByte) * bpp)));
    }
}

// Copies the rectangle's bits from one source plane row into each across copy, one stride apart.
// Each copy is cut to the room left, and copying stops when there is none.
void CImgLineReader::CopyAcross(uint8_t* dst, const uint8_t* src)
{
    const int stride = m_nCopyBytes + m_nAcrossGapBytes;
    uint8_t* area = ImageArea(dst);
    for (int k = 0; k < m_nCopiesAcross; ++k) {
        const int at = k * stride;
        const int n = std::min(m_nRectBytes, ImageAreaRoom() - at);
        if (n <= 0) break;
        CopyBits(area + at, src, m_nRectBitOffset, std::min<int64_t>(m_nRectBits, int64_t(n) * 8));
    }
    PlaceImageArea(dst);
}

// Shrinks white from each run's sides by the shrink width. Runs are found byte by byte, so the
// bits are counted from a run's outer byte edges. At 2 bits a pixel a shrink of 3 pixels clears 6
// bits: the left byte keeps & 0x03, the right byte keeps & 0xC0.
void CImgLineReader::NarrowWhite(uint8_t* line, int bytes) const
{
    const int s = m_nShrinkPixels * m_nBitsPerPixel;
    int j = 0;
    while (j < bytes) {
        if (line[j] == 0) {
            ++j;
            continue;
        }
        int end = j;
        while (end < bytes && line[end] != 0)
            ++end;
        // Clear s bits at each edge of the run [j, end): whole bytes first, then the bits nearest the edge.
        int left = s;
        int k = j;
        while (k < end && left >= 8) {
            line[k++] = 0;
            left -= 8;
        }
        if (k < end && left > 0) line[k] &= uint8_t(0xFFu >> left);
        int right = s;
        k = end - 1;
        while (k >= j && right >= 8) {
            line[k--] = 0;
            right -= 8;
        }
        if (k >= j && right > 0) line[k] &= uint8_t(0xFFu << right);
        j = end;
    }
}

// Spreads the produced line over every channel's slot: blank plus bar first, then colour planes,
// white (plain, nine-phase, derived or from planes), varnish and a second white plane, each by its
// mode.
void CImgLineReader::StoreLine(int64_t produced)
{
    int slot = m_nWriteSlot;
    const int L = m_nLineL;
    // Within reverse blocks, line L from file line f goes to the write slot moved by H - f - L -
    // 1. Since the write slot has moved by L since the block's start, every line lands at ring
    // position H - 1 - f. This is the order of the lines past the blocks, and it is why up to 255
    // slots ahead are reserved.
    if (m_bReverseRead && m_bLineReal && !m_b15Active && !m_bCropped && m_nFileLine >= 0) {
        const int rounded = m_nSourceHeight / kReverseBlock * kReverseBlock;
        if (L >= 0 && L < rounded)
            slot = ((m_nWriteSlot + m_nSourceHeight - m_nFileLine - L - 1) % m_nRingLength + m_nRingLength) %
                   m_nRingLength;
    }
    const uint8_t* src = m_line[0].data();
    const size_t bpl = size_t(m_image.nBytesPerLine);
    const int planes = m_image.nPlanes;
    const bool blank = !m_bLineReal;
    // The first and last shrink-lines of produced image get no white.
    const bool inShrink =
        m_nShrinkLines > 0 && (produced < m_nShrinkLines || produced >= m_nTotalImageLines - m_nShrinkLines);
    for (int c = 0; c < m_nChannels; ++c) {
        if (m_bWhite9 && c == m_nWhiteIndex) {
            const size_t nine = size_t(m_nSlotBytes) * CWhiteDataSrc::kSubLines;
            uint8_t* base = m_ring[size_t(c)].get() + size_t(slot) * nine;
            // All nine phases start from the channel's blank line, even when no white follows.
            for (int k = 0; k < CWhiteDataSrc::kSubLines; ++k)
                std::memcpy(base + size_t(k) * size_t(m_nSlotBytes), m_blank[size_t(c)].data(), size_t(m_nSlotBytes));
            if (blank || inShrink) continue;
            for (int k = 0; k < CWhiteDataSrc::kSubLines; ++k) {
                uint8_t* sub = base + size_t(k) * size_t(m_nSlotBytes);
                CopyAcross(sub, m_whiteLine.data() + size_t(k) * bpl);
                if (m_nShrinkPixels > 0) NarrowWhite(sub + m_nImageOffset, m_nSlotBytes - m_nImageOffset);
            }
            continue;
        }
        uint8_t* base = m_ring[size_t(c)].get() + size_t(slot) * size_t(m_nSlotBytes);
        // The channel's blank line carries its colour bar; the image bytes go over it.
        std::memcpy(base, m_blank[size_t(c)].data(), size_t(m_nSlotBytes));
        // In unlayered jobs every channel takes colour; otherwise only channels below both the
        // white and varnish indexes.
        const bool colour = !m_bLayered || (c < m_nWhiteIndex && c < m_nVarnishIndex);
        if (blank) {
            if (colour) StripRow(base, c);
            continue;
        }
        if (colour) {
            if (c < planes) CopyAcross(base, src + size_t(c) * bpl);
            StripRow(base, c);
            continue;
        }
        // When white and varnish share an index and white mode is 0, the channel falls through to
        // varnish.
        if (c == m_nWhiteIndex && (m_nWhiteMode != 0 || c != m_nVarnishIndex)) {
            if (m_nWhiteMode == 0 || inShrink) continue;
            if (m_nWhiteMode == 5) {
                if (m_nWhiteIndex >= planes) continue;
                uint8_t* white = m_whiteLine.data();
                // Mode 5 takes white from the image plane at the white index, joined with the next
                // plane when there are two white planes.
                std::memcpy(white, src + size_t(m_nWhiteIndex) * bpl, bpl);
                if (m_bTwoWhitePlanes && m_nWhiteIndex + 1 < planes) {
                    const uint8_t* next = src + size_t(m_nWhiteIndex + 1) * bpl;
                    for (size_t j = 0; j < bpl; ++j)
                        white[j] |= next[j];
                }
            }
            CopyAcross(base, m_whiteLine.data());
            if (m_nShrinkPixels > 0) NarrowWhite(base + m_nImageOffset, m_nSlotBytes - m_nImageOffset);
        } else if (c == m_nVarnishIndex) {
            if (m_nVarnishMode == 3)
                CopyAcross(base, m_inkLine.data());
            else if (m_nVarnishMode == 2 && c < planes)
                CopyAcross(base, src + size_t(c) * bpl);
        } else if (m_bTwoWhitePlanes && c == m_nWhiteIndex + 1 && c < planes) {
            CopyAcross(base, src + size_t(c) * bpl);
        }
    }
}

int CImgLineReader::HandOff(int first, int count, const std::atomic<int>* stop, int divider)
{
    if (m_ring.empty()) return -1;
    if (divider > 0) {
        first *= divider;
        count *= divider;
    }
    // A negative start is pushed a little further below zero before truncation.
    int start = int(first * m_dLineScale + (first < 0 ? -0.1 : 0.0));
    // First 100, count 10 at scale 0.5 with reserve 1 gives start 50 and need 7.
    int need = int(count * m_dLineScale) + 1 + m_nReserve;
    {
        CSingleLock lock(m_lock);
        if (start < 0) {
            if (m_nFirstLine > 0) return -1;
            need += start;
            start = 0;
            if (need < 1) return 1;
        }
        if (start < m_nFirstLine) return -2;
    }
    for (;;) {
        int result = 0;
        bool wait = false;
        {
            CSingleLock lock(m_lock);
            const int drop = start - m_nFirstLine;
            const int held = m_nCount;
            if (m_nError.load() < 0) return m_nError.load() - 1;
            if (drop + need > held) {
                if (m_bEnd.load() || !m_bRunning.load()) return need;
                m_linesReady.Reset();
                // Lines before `start` that are not held yet are made and dropped by the reader (skip), so the
                // lines still to come are those of the request not already in the ring.
                m_nMissing = need - std::max(0, held - drop);
                wait = true;
            } else {
                result = need;
            }
            if (drop > 0) {
                const int dropped = std::min(drop, held);
                m_nFirstSlot = (m_nFirstSlot + dropped) % m_nRingLength;
                m_nFirstLine += drop;
                m_nCount -= dropped;
                m_nSkip += drop - dropped;
                m_spaceFree.Set();
            }
        }
        if (m_nError.load() < 0) return m_nError.load() - 1;
        // Waits at most 500 ms before looking again, so a stop request is noticed.
        if (wait) m_linesReady.Wait(500);
        if (result > 0) return result;
        if (stop && stop->load()) return 0;
    }
}

int CImgLineReader::RawLineIndex(int line, int divider, int offset) const
{
    if (divider > 0) {
        int L = int(line * double(divider) * m_dLineScale + 0.01);
        if (offset >= 0) L = L / divider * divider + offset;
        return L;
    }
    return ImageLineOf(line, m_dLineScale);
}

// Slot address for a print line and channel. Outside the ring the channel's blank line is given,
// unless m_bKeepOutsideBlank is set. The pointer holds only while the line stays in the ring,
// because the reader rewrites freed slots.
uint8_t* CImgLineReader::LineAddress(int line, unsigned channel, unsigned kind, int odd, int divider, int offset)
{
    if (line < 0 || m_ring.empty()) return nullptr;
    const int L = RawLineIndex(line, divider, offset);
    int first = 0;
    int slot = 0;
    {
        CSingleLock lock(m_lock);
        const int i = L - m_nFirstLine;
        if (i < 0 || i >= m_nCount) {
            if (m_bKeepOutsideBlank || channel >= m_blank.size()) return nullptr;
            return m_blank[channel].data();
        }
        first = m_nFirstSlot;
        slot = (first + i) % m_nRingLength;
    }
    int ch = int(channel);
    if (kind == kWhite) {
        // White is not given for the first two lines or past the job's height.
        if (L < 2 || L >= m_nTotalHeight) return nullptr;
        if (m_nWhiteMode == 5)
            ch = !m_bTwoWhitePlanes ? m_nWhiteIndex : odd ? m_nWhiteIndex + 1 : int(channel);
        else
            ch = m_nWhiteIndex;
        if (m_bWhite9 && ch == m_nWhiteIndex && ch < m_nChannels) {
            const int k =
                std::min(8, ((line % m_nLinesPerImageLine) / std::max(1, m_nXDivider)) % std::max(1, m_nWhiteRepeat));
            return m_ring[size_t(ch)].get() +
                   (size_t(slot) * CWhiteDataSrc::kSubLines + size_t(k)) * size_t(m_nSlotBytes);
        }
    } else if (kind == kVarnish) {
        if (m_nVarnishMode == 0) return nullptr;
        // Varnish mode 1 gives the same full line for every line.
        if (m_nVarnishMode == 1) return m_fullVarnish.empty() ? nullptr : m_fullVarnish.data();
        ch = m_nVarnishIndex;
    }
    if (ch < 0 || ch >= m_nChannels) return nullptr;
    return m_ring[size_t(ch)].get() + size_t(slot) * size_t(m_nSlotBytes);
}

// Stops and releases a job; it is safe to call with nothing open. The stop flag, receive cancel
// and space signal come before Join so that a reader blocked on a read or on the full ring can
// return. The event is reset afterwards so the next job's thread starts unsignalled.
void CImgLineReader::Close()
{
    m_bStop = true;
    m_pSource->CancelRecv();
    m_spaceFree.Set();
    m_thread.Join();
    m_bRunning = false;
    m_pSource->Close();
    m_white.Close();
    FreeRing();
    m_masks.reset();
    m_bEnd = true;
    m_spaceFree.Reset();
}
