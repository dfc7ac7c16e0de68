/*
 * Builds a small running thumbnail of a print job while its lines are read. Get registers the one
 * instance as the image source's line watch. LiveJobOpened sizes per-row line starts, per-column
 * byte offsets and a per-cell, per-plane sum table, and LiveLineRead adds each line into every row
 * that covers it. One mutex guards all state, and Tell posts one window message until Picture or
 * PreviewFileBytes reads the sums.
 */
#include "app/mainwin/internal/live_preview.h"

#include <algorithm>

namespace {

const std::array<uint32_t, 256>& LevelsOf(int bits)
{
    // Each table maps a byte value to a level that is added into the sums; all three are built
    // once, on the first call.
    static const std::array<uint32_t, 256> one = PreviewLevelTable(1), two = PreviewLevelTable(2),
                                           four = PreviewLevelTable(4);
    // Any depth other than 2 or 4 uses the 1-bit table.
    return bits == 2 ? two : bits == 4 ? four : one;
}

} // namespace

CLiveJobPreview& CLiveJobPreview::Get()
{
    // Never freed: the image source's readers may call it until the process ends.
    static CLiveJobPreview* const preview = [] {
        auto* p = new CLiveJobPreview;
        // Registration sits inside the one-time initialiser, so the image source is handed the
        // watch only once.
        CImgDataSrc::SetLiveLineWatch(p);
        return p;
    }();
    return *preview;
}

void CLiveJobPreview::LiveJobOpened(const tag_PRT_IMAGE_INFO& info)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_bOpen = true;
    m_info = info;
    // The previous job is cleared before the checks, so a rejected image leaves m_sums empty and
    // every later call does nothing.
    m_nLinesRead = 0;
    m_rowStart.clear();
    m_byteAt.clear();
    m_sums.clear();
    m_shape = PreviewShape{};
    // The thumbnails' own limits: an image they cannot hold gets no picture.
    if (info.nPlanes < 1 || info.nPlanes > kPreviewPlanes || info.nXDpi <= 0 || info.nYDpi <= 0 ||
        info.nBytesPerLine < 1 || info.nHeight < 1)
        return;
    m_shape = PreviewShapeOf(info.nWidth, info.nHeight, info.nXDpi, info.nYDpi, info.nBitsPerPixel);
    if (m_shape.width < 1 || m_shape.height < 1) return;
    for (int y = 0; y < m_shape.height; ++y)
        m_rowStart.push_back(PreviewRowStart(m_shape, info.nHeight, y));
    // Each column samples one byte offset of a source line; LiveLineRead also adds the byte after
    // it.
    for (int x = 0; x < m_shape.width; ++x)
        m_byteAt.push_back(PreviewByteAt(m_shape, info.nBytesPerLine, x));
    // Cells are row-major with planes interleaved: with 3 planes and width 10, cell (2, 1) of
    // plane 1 is at (1 * 10 + 2) * 3 + 1 = 37.
    m_sums.assign(size_t(m_shape.width) * size_t(m_shape.height) * size_t(info.nPlanes), 0);
    Tell();
}

void CLiveJobPreview::LiveLineRead(int line, int plane, const unsigned char* data)
{
    std::lock_guard<std::mutex> hold(m_lock);
    // Lines after LiveJobClosed, lines for a rejected image and lines out of range are dropped and
    // not counted.
    if (!m_bOpen || m_sums.empty() || plane < 0 || plane >= m_info.nPlanes || line < 0 || line >= m_info.nHeight)
        return;
    ++m_nLinesRead;
    // The thumbnail reads the image from its end: its line numbers count from there.
    const int fromEnd = m_info.nHeight - 1 - line;
    const std::array<uint32_t, 256>& level = LevelsOf(m_shape.bits);
    const int bpl = m_info.nBytesPerLine;
    const size_t planes = size_t(m_info.nPlanes);
    // Rows start lower the higher they lie; those whose lines hold this one come together, from the first that
    // starts at or below it.
    const auto from = std::partition_point(m_rowStart.begin(), m_rowStart.end(), [&](int s) { return s > fromEnd; });
    for (int y = int(from - m_rowStart.begin()); y < m_shape.height; ++y) {
        const int start = m_rowStart[size_t(y)];
        // A row covers start to start + rowLines - 1; once one ends below fromEnd, every later row
        // does too.
        if (fromEnd >= start + m_shape.rowLines) break;
        uint16_t* cell = &m_sums[size_t(y) * size_t(m_shape.width) * planes + size_t(plane)];
        for (int x = 0; x < m_shape.width; ++x, cell += planes) {
            // The second byte counts only while it is inside the line; the uint16_t sum wraps past
            // 65535.
            const int i = m_byteAt[size_t(x)];
            *cell = uint16_t(*cell + level[data[i]] + (i + 1 < bpl ? level[data[i + 1]] : 0));
        }
    }
    Tell();
}

void CLiveJobPreview::LiveJobClosed()
{
    std::lock_guard<std::mutex> hold(m_lock);
    // Only marks the job closed; the sums stay readable.
    m_bOpen = false;
}

void CLiveJobPreview::Tell()
{
    // Runs with m_lock held by its callers; while m_bTold is set, further lines post nothing.
    if (!m_notify || m_bTold) return;
    m_bTold = true;
    (void)::PostMessage(m_notify, m_message, 0, 0);
}

void CLiveJobPreview::SetNotify(HWND window, UINT message)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_notify = window;
    m_message = message;
    m_bTold = false;
}

int CLiveJobPreview::LinesRead() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_nLinesRead;
}

std::vector<uint8_t> CLiveJobPreview::Rows(const tag_PreviewColours& colours) const
{
    // Expects m_lock held, as both callers take it; each row is stride bytes, 3 per pixel, with
    // any rest left 0.
    std::vector<uint8_t> rows(size_t(m_shape.stride) * size_t(m_shape.height), 0);
    const size_t planes = size_t(m_info.nPlanes);
    uint32_t sum[kPreviewPlanes] = {};
    for (int y = 0; y < m_shape.height; ++y) {
        uint8_t* px = &rows[size_t(y) * size_t(m_shape.stride)];
        const uint16_t* cell = &m_sums[size_t(y) * size_t(m_shape.width) * planes];
        for (int x = 0; x < m_shape.width; ++x, px += 3, cell += planes) {
            // Planes beyond the image's count reach MixPreviewPixel as 0.
            std::fill(std::begin(sum), std::end(sum), 0u);
            std::copy(cell, cell + planes, sum);
            MixPreviewPixel(sum, int(planes), colours, px);
        }
    }
    return rows;
}

std::vector<uint8_t> CLiveJobPreview::PreviewFileBytes(const tag_PreviewColours& colours)
{
    std::lock_guard<std::mutex> hold(m_lock);
    // Reading re-arms Tell, so the next line posts again.
    m_bTold = false;
    if (m_sums.empty()) return {};
    std::vector<uint8_t> bytes = PreviewFileHeader(m_shape, m_info.nXDpi, m_info.nYDpi);
    const std::vector<uint8_t> rows = Rows(colours);
    bytes.insert(bytes.end(), rows.begin(), rows.end());
    return bytes;
}

std::unique_ptr<CBitmap> CLiveJobPreview::Picture(const tag_PreviewColours& colours)
{
    std::vector<uint8_t> rows;
    int w = 0, h = 0, stride = 0;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_bTold = false;
        if (m_sums.empty()) return nullptr;
        // Only this copy is made under the lock; the conversion below runs without it.
        rows = Rows(colours);
        w = m_shape.width;
        h = m_shape.height;
        stride = m_shape.stride;
    }
    std::vector<uint32_t> pixels(size_t(w) * size_t(h));
    for (int r = 0; r < h; ++r) {
        // Output row r takes stored row h - 1 - r, which reverses the row order; bytes px[0],
        // px[1] and px[2] become blue, green and red of an opaque pixel.
        const uint8_t* px = &rows[size_t(h - 1 - r) * size_t(stride)];
        for (int x = 0; x < w; ++x, px += 3)
            pixels[size_t(r) * size_t(w) + size_t(x)] =
                0xFF000000u | (uint32_t(px[2]) << 16) | (uint32_t(px[1]) << 8) | uint32_t(px[0]);
    }
    auto bmp = std::make_unique<CBitmap>();
    if (!bmp->CreateBitmap(w, h, pixels.data())) return nullptr;
    return bmp;
}
