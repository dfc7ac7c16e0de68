#include "app/imagework/white_layer.h"

#include "app/imagework/internal/imagework_log.h"
#include "common/byte_order.h"
#include "passproc/imaging/white_bits.h"
#include "platform/kernel/cpu_level.h"
#include "platform/kernel/file_io.h"
#include "platform/kernel/log.h"
#include "platform/kernel/thread.h"

#include <algorithm>
#include <array>
#include <bit>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <set>

namespace {

constexpr uint64_t kWhiteLaneOnes = 0x0101010101010101ull;
constexpr uint64_t kWhiteLow16 = 0x00FF00FF00FF00FFull;
constexpr int kWhiteGroup = 28;        // image pixels a preview pixel
constexpr int kWhiteRandomSpan = 1024; // random offsets into the random line: 0..1023

// Horizontal counts of one row: for each byte, the number of set pixels among each of its 8 pixels and their
// left and right neighbours, one count a byte (byte j the pixel of bit 7 - j), pixels outside the row not counted.
struct CWhiteRowCountTable
{
    std::array<uint64_t, 1024> counts{};
    CWhiteRowCountTable()
    {
        // Index: bit 9 the left neighbour of the byte's first pixel, bits 8..1 the byte, bit 0 the right
        // neighbour of its last pixel.
        for (unsigned idx = 0; idx < 1024; ++idx) {
            uint64_t packed = 0;
            for (int j = 0; j < 8; ++j)
                packed |= uint64_t(std::popcount((idx >> (7 - j)) & 7u)) << (8 * j);
            counts[idx] = packed;
        }
    }
};
const CWhiteRowCountTable kWhiteRowCounts;

void WhiteRowCounts(const uint8_t* row, int bytes, uint64_t* out)
{
    for (int i = 0; i < bytes; ++i) {
        const unsigned left = i > 0 ? row[i - 1] & 1u : 0u;
        const unsigned right = i + 1 < bytes ? row[i + 1] >> 7 : 0u;
        out[i] = kWhiteRowCounts.counts[(left << 9) | (unsigned(row[i]) << 1) | right];
    }
}

// The levels of one line from the 3 x 3 counts of its planes (counts[c][i], eight counts a word).
void WhiteLevelsFromCounts(const uint64_t* const* counts, int planes, int bytes, const CWhiteLevelTable& table,
                           uint8_t* levels)
{
    constexpr uint64_t kWhiteHalfMask = 0x7F7F7F7F7F7F7F7Full;
    for (int i = 0; i < bytes; ++i) {
        uint64_t t[4] = {counts[0][i], planes > 1 ? counts[1][i] : 0, planes > 2 ? counts[2][i] : 0,
                         planes > 3 ? counts[3][i] : 0};
        if (planes >= 6) {
            t[0] += (counts[4][i] >> 1) & kWhiteHalfMask;
            t[1] += (counts[5][i] >> 1) & kWhiteHalfMask;
        }
        // Coverage in hundredths, four pixels to a word of 16-bit lanes (even pixels, then odd ones).
        uint64_t even, odd;
        if (planes == 1) {
            even = 100 * (t[0] & kWhiteLow16);
            odd = 100 * ((t[0] >> 8) & kWhiteLow16);
        } else {
            static constexpr uint64_t kWeights[4] = {30, 59, 11, 100};
            even = odd = 0;
            for (int c = 0; c < 4 && c < planes; ++c) {
                even += kWeights[c] * (t[c] & kWhiteLow16);
                odd += kWeights[c] * ((t[c] >> 8) & kWhiteLow16);
            }
        }
        uint8_t* out = levels + size_t(i) * 8;
        for (int j = 0; j < 4; ++j) {
            out[2 * j] = table[int((even >> (16 * j)) & 0xFFFF)];
            out[2 * j + 1] = table[int((odd >> (16 * j)) & 0xFFFF)];
        }
    }
}

// The high bit of each byte of x, byte 0 into bit 7 of the result.
inline uint8_t WhiteGatherHighBits(uint64_t x)
{
    return uint8_t((((x >> 7) & kWhiteLaneOnes) * 0x8040201008040201ull) >> 56);
}

inline uint64_t WhiteLoadLane(const uint8_t* p)
{
    return uint64_t(LoadLeU32(p)) | uint64_t(LoadLeU32(p + 4)) << 32;
}

// True when the n bytes from p are all zero.
bool AllZero(const uint8_t* p, size_t n)
{
    uint64_t any = 0;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t w;
        std::memcpy(&w, p + i, 8);
        any |= w;
    }
    for (; i < n; ++i)
        any |= p[i];
    return any == 0;
}

// The file of a layer or preview: whole blocks of zeros (at the file's block boundaries) are left as holes, which
// the file reads back as zeros; a white layer is zero wherever the image has nothing under it.
class CWhiteFileSink : public CByteSink
{
  public:
    bool Open(const std::string& path)
    {
        m_offset = 0;
        return m_file.Open(path);
    }
    bool Write(const void* data, size_t size) override
    {
        const auto* p = static_cast<const uint8_t*>(data);
        const uint8_t* const end = p + size;
        const uint8_t* written = p; // bytes before this are in the file
        while (p < end) {
            // The piece up to the next block boundary: a hole when it is a whole block of zeros.
            const size_t piece = std::min(size_t(end - p), kBlock - size_t(m_offset % kBlock));
            if (piece == kBlock && AllZero(p, piece)) {
                if (p > written && !m_file.Write(written, size_t(p - written))) return false;
                if (!m_file.WriteZeros(piece)) return false;
                written = p + piece;
            }
            p += piece;
            m_offset += piece;
        }
        return p == written || m_file.Write(written, size_t(p - written));
    }
    bool Commit() { return m_file.Commit(); }

  private:
    static constexpr size_t kBlock = 4096;
    CAtomicFile m_file;
    uint64_t m_offset = 0;
};

} // namespace

int WhiteColourChannels(const tag_PRINT_PARAM& p)
{
    return int(p.nColours) - int(p.nSpotColours);
}

void CorrectWhiteParams(WhiteLayerParams& params)
{
    if (params.bBinary) params.bRandomFill = false;
    if (params.nMode != 2) params.bPlaneOption = false;
    if (params.bPlaneOption) params.bRandomFill = false;
}

int WhitePreviewStep(int xDpi, int yDpi)
{
    if (xDpi <= 0 || yDpi <= 0) return 1;
    return std::max(1, int(int64_t(yDpi) * kWhiteGroup / xDpi));
}

std::vector<uint8_t> MakeWhiteRandomLine(int bytesPerLine, int bitsPerPixel, float fraction, std::mt19937& random)
{
    if (!(fraction > 0.0f && fraction < 0.99f) || bytesPerLine <= 0) return {};
    const int bpp = std::clamp(bitsPerPixel, 1, 8);
    std::vector<uint8_t> line(size_t(bytesPerLine) + 4096, 0);
    std::fill_n(line.begin(), size_t(bytesPerLine) + 2048, uint8_t(0xFF));
    const double s = 1.0 / (1.0 - double(fraction));
    const int64_t step = int64_t(s) * bpp;
    const int64_t end = int64_t(bytesPerLine) * 8 + 8192;
    // Every step bit positions one pixel of the step loses its last bit; an extra bit position now and then keeps
    // the mean spacing at s.
    int64_t p = 0;
    for (int64_t i = 1; p < end; ++i) {
        const int64_t r = int64_t(random() >> 1);
        const int64_t q = ((p + r % step) / bpp + 1) * bpp - 1;
        if (size_t(q / 8) < line.size()) line[size_t(q / 8)] &= uint8_t(~(1u << (q % 8)));
        p += step;
        if (int64_t(double(i) * s - double(p)) > 1) ++p;
    }
    return line;
}

CWhiteLevelTable::CWhiteLevelTable(const WhiteLayerParams& params) : m_levels(kMaxCoverage + 1)
{
    for (int v = 0; v <= kMaxCoverage; ++v) {
        int level;
        if (params.bBinary)
            level = v >= 100 * params.nThreshold ? 9 : 0;
        else if (v < 100 * params.nThreshold)
            level = 0;
        else
            level = int(std::min(9.0, double(v) * double(params.fGain) / 100.0));
        if (params.nMode == 1) level = 9 - level;
        m_levels[size_t(v)] = uint8_t(level);
    }
}

void ComputeWhiteLevels(const uint8_t* prev, const uint8_t* cur, const uint8_t* next, int planes, int bytesPerLine,
                        const CWhiteLevelTable& table, uint8_t* levels)
{
    const size_t n = size_t(bytesPerLine);
    std::vector<uint64_t> counts(size_t(planes) * n), row(n);
    std::vector<const uint64_t*> perPlane(static_cast<size_t>(planes));
    for (int c = 0; c < planes; ++c) {
        uint64_t* t = counts.data() + size_t(c) * n;
        for (const uint8_t* line : {prev, cur, next}) {
            WhiteRowCounts(line + size_t(c) * n, bytesPerLine, row.data());
            for (size_t i = 0; i < n; ++i)
                t[i] += row[i];
        }
        perPlane[size_t(c)] = t;
    }
    WhiteLevelsFromCounts(perPlane.data(), planes, bytesPerLine, table, levels);
}

void WhiteBitRow(const uint8_t* levels, int bytesPerLine, int k, uint8_t* row)
{
    // level > k exactly when level + 127 - k reaches the byte's high bit (levels stay below 10: no carry).
    const uint64_t bias = kWhiteLaneOnes * uint64_t(127 - k);
    for (int i = 0; i < bytesPerLine; ++i)
        row[i] = WhiteGatherHighBits(WhiteLoadLane(levels + size_t(i) * 8) + bias);
}

bool ThinWhiteLayer(uint8_t* bits, int bytesPerLine, int rows, int minNeighbours, const std::atomic<bool>* stop)
{
    if (rows < 3 || bytesPerLine < 3) return true;
    const size_t n = size_t(bytesPerLine);
    // Counts of the row above and of this row as they were before the pass, and of the row below.
    std::vector<uint64_t> above(n), here(n), below(n);
    WhiteRowCounts(bits, bytesPerLine, above.data());
    WhiteRowCounts(bits + n, bytesPerLine, here.data());
    for (int r = 1; r + 1 < rows; ++r) {
        if (stop && stop->load(std::memory_order_relaxed)) return false;
        uint8_t* row = bits + size_t(r) * n;
        WhiteRowCounts(row + n, bytesPerLine, below.data());
        for (size_t i = 1; i + 1 < n; ++i) {
            if (row[i] == 0) continue;
            uint8_t keep = 0;
            const uint64_t all = above[i] + here[i] + below[i];
            for (int j = 0; j < 8; ++j) {
                const uint8_t bit = uint8_t(0x80u >> j);
                if (!(row[i] & bit)) continue;
                // The 3 x 3 count less the pixel itself.
                const int neighbours = int((all >> (8 * j)) & 0xFF) - 1;
                if (neighbours >= minNeighbours) keep |= bit;
            }
            row[i] = keep;
        }
        std::swap(above, here);
        std::swap(here, below);
    }
    return true;
}

WhitePreviewShape WhitePreviewShapeOf(const tag_PRT_IMAGE_INFO& info)
{
    WhitePreviewShape shape;
    const int levelsPerLine = std::max(0, info.nBytesPerLine) * 8;
    shape.nWidth = std::min(std::max(0, info.nWidth), levelsPerLine) / kWhiteGroup;
    shape.nStep = WhitePreviewStep(info.nXDpi, info.nYDpi);
    shape.nRows = info.nHeight > 0 ? (info.nHeight - 1) / shape.nStep + 1 : 0;
    shape.nStride = (shape.nWidth + 3) / 4 * 4;
    return shape;
}

std::vector<uint8_t> WhitePreviewHeader(const WhitePreviewShape& shape)
{
    std::vector<uint8_t> h(kWhitePreviewDataOffset, 0);
    const uint32_t image = uint32_t(shape.nStride) * uint32_t(shape.nRows);
    h[0] = 'B';
    h[1] = 'M';
    StoreLeU32(&h[2], image + kWhitePreviewDataOffset);
    StoreLeU32(&h[10], kWhitePreviewDataOffset);
    StoreLeU32(&h[14], 40);
    StoreLeI32(&h[18], shape.nWidth);
    StoreLeI32(&h[22], shape.nRows);
    h[26] = 1;
    h[28] = 8;
    StoreLeU32(&h[34], image);
    StoreLeI32(&h[38], 7085);
    StoreLeI32(&h[42], 7085);
    for (int i = 0; i < 256; ++i) {
        uint8_t* e = &h[54 + size_t(i) * 4];
        e[0] = e[1] = e[2] = uint8_t(255 - i);
    }
    return h;
}

void WhitePreviewRow(const uint8_t* levels, const WhitePreviewShape& shape, uint8_t* row)
{
    if (shape.nStride <= 0) return;
    std::memset(row, 0, size_t(shape.nStride));
    for (int g = 0; g < shape.nWidth; ++g) {
        int sum = 0;
        for (int x = 0; x < kWhiteGroup; ++x)
            sum += levels[size_t(g) * kWhiteGroup + size_t(x)];
        row[g] = uint8_t(sum);
    }
}

namespace {

// One run of the generator: the buffers and the reading of the ring.
class CWhiteRun
{
  public:
    CWhiteRun(CImageLines& lines, const WhiteLayerParams& params, std::mt19937& random, CByteSink& wbg, CByteSink& wpv,
              const std::atomic<bool>* stop, const WhiteProgress& progress)
        : m_lines(lines), m_params(params), m_random(random), m_wbg(wbg), m_wpv(wpv), m_stop(stop),
          m_progress(progress), m_table(params)
    {
    }

    WhiteRunResult Run();

  private:
    bool Stopped() const { return m_stop && m_stop->load(std::memory_order_relaxed); }
    void Progress(int value)
    {
        if (value != m_lastProgress && m_progress) m_progress(value);
        m_lastProgress = value;
    }
    int RandomOffset() { return int((m_random() >> 1) % kWhiteRandomSpan); }
    // Line y of the ring's planes into the counts of slot; beyond the image the line is blank.
    bool ReadRing(int y, int slot);
    bool WriteRecord(const uint8_t* rows);

    CImageLines& m_lines;
    WhiteLayerParams m_params;
    std::mt19937& m_random;
    CByteSink& m_wbg;
    CByteSink& m_wpv;
    const std::atomic<bool>* m_stop;
    const WhiteProgress& m_progress;
    CWhiteLevelTable m_table;
    int m_lastProgress = -1;

    // The ring's counts of slot: the row counts of its planes (by words), or the per-byte counts.
    const uint64_t* BitSlot(int slot) const { return m_bitRing.data() + size_t(slot) * size_t(m_planes) * 2 * m_words; }

    int m_bytesPerLine = 0, m_height = 0, m_planeCount = 0, m_planes = 0, m_ringPlane = -1;
    std::vector<uint8_t> m_line;  // one line as read (all planes, or the one plane)
    std::vector<uint64_t> m_ring; // 3 slots x ring planes x B counts
    // Lines computed by words: the rules of the bit-rows, the row counts of 3 slots x ring planes, a row's words.
    std::vector<white_bits::RowRule> m_rules;
    size_t m_words = 0;
    std::vector<uint64_t> m_bitRing, m_scratch;
};

bool CWhiteRun::ReadRing(int y, int slot)
{
    const size_t n = size_t(m_bytesPerLine);
    uint64_t* counts = m_ring.data() + size_t(slot) * size_t(m_planes) * n;
    if (y >= m_height) {
        if (!m_rules.empty())
            std::fill_n(m_bitRing.data() + size_t(slot) * size_t(m_planes) * 2 * m_words,
                        size_t(m_planes) * 2 * m_words, 0);
        else
            std::fill_n(counts, size_t(m_planes) * n, 0);
        return true;
    }
    if (!m_lines.ReadLine(m_line.data(), y, m_ringPlane)) return false;
    if (!m_rules.empty()) {
        for (int c = 0; c < m_planes; ++c)
            white_bits::RowCounts(m_line.data() + size_t(c) * n, n, m_scratch.data(),
                                  m_bitRing.data() + (size_t(slot) * size_t(m_planes) + size_t(c)) * 2 * m_words);
        return true;
    }
    for (int c = 0; c < m_planes; ++c)
        WhiteRowCounts(m_line.data() + size_t(c) * n, m_bytesPerLine, counts + size_t(c) * n);
    return true;
}

bool CWhiteRun::WriteRecord(const uint8_t* rows)
{
    return m_wbg.Write(rows, size_t(m_bytesPerLine) * white_file::kSubLines);
}

WhiteRunResult CWhiteRun::Run()
{
    const tag_PRT_IMAGE_INFO& info = m_lines.Info();
    m_bytesPerLine = std::max(0, info.nBytesPerLine);
    m_height = std::max(0, info.nHeight);
    m_planeCount = std::max(1, info.nPlanes);
    const size_t n = size_t(m_bytesPerLine);
    Progress(0);

    std::vector<uint8_t> randomLine;
    if (m_params.bBinary || m_params.bRandomFill)
        randomLine = MakeWhiteRandomLine(m_bytesPerLine, info.nBitsPerPixel, m_params.fFillFraction, m_random);

    uint8_t head[white_file::kHeaderBytes];
    const uint32_t lineSize = uint32_t(m_bytesPerLine) * uint32_t(m_planeCount);
    white_file::PutHeader(head, {m_params.nMode, m_params.bPlaneOption ? 1u : 0u, lineSize, lineSize});
    const WhitePreviewShape shape = WhitePreviewShapeOf(info);
    const std::vector<uint8_t> previewHead = WhitePreviewHeader(shape);
    if (!m_wbg.Write(head, sizeof head) || !m_wpv.Write(previewHead.data(), previewHead.size()))
        return WhiteRunResult::WriteFailed;

    // The plane mode 2 takes, and the plane before it that the plane option adds.
    int selected = m_planeCount - 1;
    const int extraPlanes = m_planeCount - m_params.nColourChannels;
    if (extraPlanes > 1 && (!m_params.bPlaneOption || extraPlanes > 2)) selected = m_planeCount - 2;
    const bool planeRow = m_params.bPlaneOption && m_params.nMode == 2;
    const bool randomRow = !planeRow && m_params.bRandomFill && !randomLine.empty();
    m_ringPlane = m_params.nMode == 2 ? selected : -1;
    // Planes past the sixth weigh nothing: they are read with the line but never counted.
    m_planes = m_params.nMode == 2 ? 1 : std::min(m_planeCount, 6);
    // By words when every bit-row of the levels switches at most once, unless the CPU feature gate holds the
    // kernels to their plain forms.
    if (m_bytesPerLine > 0 && CpuLevelAllowed(CpuLevel::Baseline))
        m_rules = white_bits::RulesOf(m_table.Levels(), CWhiteLevelTable::kMaxCoverage);

    std::vector<uint8_t> levels, rows, extra, layer, extraLayer, preview;
    try {
        m_line.assign(n * size_t(m_planeCount), 0);
        if (m_rules.empty()) {
            m_ring.assign(3 * size_t(m_planes) * n, 0);
            levels.assign(n * 8 + 8, 0);
        } else {
            m_words = white_bits::WordsOf(n);
            m_bitRing.assign(3 * size_t(m_planes) * 2 * m_words, 0);
            m_scratch.assign(m_words + 2, 0);
        }
        // The preview by words reads a few bytes past the last row.
        rows.assign(n * white_file::kSubLines + 8, 0);
        preview.assign(size_t(shape.nStride), 0);
        if (planeRow || randomRow) extra.assign(n * size_t(m_planeCount), 0);
        if (m_params.bBinary) layer.assign(n * size_t(m_height), 0);
        if (m_params.bBinary && planeRow) extraLayer.assign(n * size_t(m_height), 0);
    } catch (const std::bad_alloc&) {
        return WhiteRunResult::OutOfMemory;
    }

    std::vector<const uint64_t*> counts(static_cast<size_t>(m_planes));
    std::vector<uint64_t> sum(m_rules.empty() ? size_t(m_planes) * n : 0);
    if (!ReadRing(0, 1)) return WhiteRunResult::ReadFailed;
    for (int y = 0; y < m_height; ++y) {
        // The extra row of the lowest level: the plane before the selected one, or a piece of the random line.
        const uint8_t* extraRow = nullptr;
        if (planeRow) {
            if (selected >= 1) {
                if (!m_lines.ReadLine(extra.data(), y, selected - 1)) return WhiteRunResult::ReadFailed;
            }
            extraRow = extra.data();
        } else if (randomRow) {
            extraRow = randomLine.data() + RandomOffset();
        }
        if (Stopped()) return WhiteRunResult::Stopped;
        const int prev = y % 3, cur = (y + 1) % 3, next = (y + 2) % 3;
        if (!ReadRing(y + 1, next)) return WhiteRunResult::ReadFailed;
        const bool previewLine = y % shape.nStep == 0;
        if (!m_rules.empty()) {
            // The bit-rows straight from the counts; the binary layer needs only the first, but for the preview.
            const uint64_t* slots[3] = {BitSlot(prev), BitSlot(cur), BitSlot(next)};
            const int wanted = m_params.bBinary && !previewLine ? 1 : white_file::kSubLines;
            white_bits::LineRows(slots, m_planes, n, m_rules.data(), wanted, rows.data());
            if (previewLine && !preview.empty()) {
                std::fill(preview.begin(), preview.end(), uint8_t(0));
                white_bits::PreviewFromRows(rows.data(), n, shape.nWidth, preview.data());
            }
        } else {
            const size_t slot = size_t(m_planes) * n;
            for (int c = 0; c < m_planes; ++c) {
                const uint64_t* a = m_ring.data() + size_t(prev) * slot + size_t(c) * n;
                const uint64_t* b = m_ring.data() + size_t(cur) * slot + size_t(c) * n;
                const uint64_t* d = m_ring.data() + size_t(next) * slot + size_t(c) * n;
                uint64_t* t = sum.data() + size_t(c) * n;
                for (size_t i = 0; i < n; ++i)
                    t[i] = a[i] + b[i] + d[i];
                counts[size_t(c)] = t;
            }
            WhiteLevelsFromCounts(counts.data(), m_planes, m_bytesPerLine, m_table, levels.data());
            if (previewLine) WhitePreviewRow(levels.data(), shape, preview.data());
        }

        if (!m_params.bBinary) {
            if (m_rules.empty())
                for (int k = 0; k < white_file::kSubLines; ++k)
                    WhiteBitRow(levels.data(), m_bytesPerLine, k, rows.data() + size_t(k) * n);
            if (extraRow)
                for (size_t i = 0; i < n; ++i)
                    rows[i] |= extraRow[i];
            if (!WriteRecord(rows.data())) return WhiteRunResult::WriteFailed;
        } else {
            uint8_t* row = layer.data() + size_t(y) * n;
            if (m_rules.empty())
                WhiteBitRow(levels.data(), m_bytesPerLine, 0, row);
            else
                std::memcpy(row, rows.data(), n);
            if (!randomLine.empty()) {
                const uint8_t* mask = randomLine.data() + RandomOffset();
                for (size_t i = 0; i < n; ++i)
                    row[i] &= mask[i];
            }
            if (!extraLayer.empty()) std::memcpy(extraLayer.data() + size_t(y) * n, extra.data(), n);
        }
        if (previewLine) {
            // An image narrower than one group has rows of no bytes.
            if (!preview.empty() && !m_wpv.Write(preview.data(), preview.size())) return WhiteRunResult::WriteFailed;
        }
        Progress(int(int64_t(90) * y / m_height));
    }

    if (m_params.bBinary) {
        for (int pass = 0; pass < 3; ++pass) {
            if (!ThinWhiteLayer(layer.data(), m_bytesPerLine, m_height, m_params.nMinNeighbours, m_stop))
                return WhiteRunResult::Stopped;
            if (pass < 2) Progress(91 + pass);
        }
        for (int y = 0; y < m_height; ++y) {
            if (Stopped()) return WhiteRunResult::Stopped;
            uint8_t* row = layer.data() + size_t(y) * n;
            if (!extraLayer.empty()) {
                const uint8_t* add = extraLayer.data() + size_t(y) * n;
                for (size_t i = 0; i < n; ++i)
                    row[i] |= add[i];
            }
            for (int k = 0; k < white_file::kSubLines; ++k)
                std::memcpy(rows.data() + size_t(k) * n, row, n);
            if (!WriteRecord(rows.data())) return WhiteRunResult::WriteFailed;
            Progress(93 + int(int64_t(7) * y / m_height));
        }
    }
    return Stopped() ? WhiteRunResult::Stopped : WhiteRunResult::Done;
}

// The writes of a run on a writer thread beside the generation. Each of the run's sinks gathers the bytes it takes
// into a block and hands a full one to the writer, which writes the blocks into their targets in the order they
// were handed over. The blocks come from a small set that is reused: a writer behind the generation holds the
// generator at a hand-over until a block is free again, so memory stays bounded. A failed write is told to the
// generator at its next hand-over; the blocks after it are dropped unwritten.
class CWhiteWriter
{
  public:
    // Blocks small enough to be still in the processor's cache when the writer copies them into the file: with
    // blocks of several MiB that copy took several times as long as the generator's copy of its own records did.
    static constexpr size_t kBlockBytes = 256u << 10;
    // One for each of the two sinks to fill, the rest for the writer to work through.
    static constexpr int kBlocks = 8;

    // A sink of the run whose bytes the writer writes into target.
    class CSink : public CByteSink
    {
      public:
        CSink(CWhiteWriter& writer, CByteSink& target) : m_writer(writer), m_target(target) {}
        bool Write(const void* data, size_t size) override
        {
            const auto* p = static_cast<const uint8_t*>(data);
            while (size > 0) {
                if (m_block.capacity() == 0 && !m_writer.Take(m_block)) return false;
                const size_t n = std::min(size, kBlockBytes - m_block.size());
                m_block.insert(m_block.end(), p, p + n);
                p += n;
                size -= n;
                if (m_block.size() == kBlockBytes && !m_writer.HandOver(m_target, m_block)) return false;
            }
            return true;
        }
        // Hands over the bytes of a block not yet full.
        bool Flush() { return m_block.empty() || m_writer.HandOver(m_target, m_block); }

      private:
        CWhiteWriter& m_writer;
        CByteSink& m_target;
        std::vector<uint8_t> m_block; // the block being filled; none (no capacity) once handed over
    };

    // Joins the thread, the blocks not yet written dropped.
    ~CWhiteWriter() { Stop(true); }

    // Makes the blocks and starts the thread.
    WhiteRunResult Start()
    {
        try {
            m_free.resize(kBlocks);
            for (auto& block : m_free)
                block.reserve(kBlockBytes);
        } catch (const std::bad_alloc&) {
            return WhiteRunResult::OutOfMemory;
        }
        return m_thread.Start([this](CThread&) { Body(); }) ? WhiteRunResult::Done : WhiteRunResult::WriteFailed;
    }
    // Writes every block handed over and joins the thread: true when every write succeeded.
    bool Finish()
    {
        Stop(false);
        return !m_failed;
    }

  private:
    struct Block
    {
        CByteSink* target;
        std::vector<uint8_t> bytes;
    };

    // A free block into block (waiting for one); false when a write failed.
    bool Take(std::vector<uint8_t>& block)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_failed || !m_free.empty(); });
        if (m_failed) return false;
        block = std::move(m_free.back());
        m_free.pop_back();
        return true;
    }
    // Queues block for target and leaves block empty; false when a write failed.
    bool HandOver(CByteSink& target, std::vector<uint8_t>& block)
    {
        std::lock_guard lock(m_mutex);
        if (m_failed) return false;
        m_queue.push_back({&target, std::move(block)});
        block = {};
        m_changed.notify_all();
        return true;
    }
    void Stop(bool drop)
    {
        {
            std::lock_guard lock(m_mutex);
            m_closing = true;
            m_drop = m_drop || drop;
            m_changed.notify_all();
        }
        m_thread.Join();
    }
    void Body()
    {
        for (;;) {
            Block block;
            {
                std::unique_lock lock(m_mutex);
                m_changed.wait(lock, [&] { return m_closing || !m_queue.empty(); });
                if (m_queue.empty()) return;
                block = std::move(m_queue.front());
                m_queue.pop_front();
                if (m_failed || m_drop) block.target = nullptr;
            }
            bool ok = true;
            try {
                ok = !block.target || block.target->Write(block.bytes.data(), block.bytes.size());
            } catch (const std::exception&) {
                ok = false; // a failed write like any other: the generator would otherwise wait on for a block
            }
            std::lock_guard lock(m_mutex);
            m_failed = m_failed || !ok;
            block.bytes.clear();
            m_free.push_back(std::move(block.bytes));
            m_changed.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_changed; // a block handed over or freed, a write failed, or the end asked for
    std::deque<Block> m_queue;
    std::vector<std::vector<uint8_t>> m_free;
    bool m_failed = false;  // a write failed
    bool m_closing = false; // no more blocks come
    bool m_drop = false;    // the blocks not yet written are not wanted
    CThread m_thread;
};

} // namespace

WhiteRunResult GenerateWhiteLayer(CImageLines& lines, const WhiteLayerParams& params, std::mt19937& random,
                                  CByteSink& wbg, CByteSink& wpv, const std::atomic<bool>* stop,
                                  const WhiteProgress& progress)
{
    CWhiteRun run(lines, params, random, wbg, wpv, stop, progress);
    return run.Run();
}

WhiteRunResult GenerateWhiteLayerBesideWrites(CImageLines& lines, const WhiteLayerParams& params, std::mt19937& random,
                                              CByteSink& wbg, CByteSink& wpv, const std::atomic<bool>* stop,
                                              const WhiteProgress& progress)
{
    CWhiteWriter writer;
    WhiteRunResult result = writer.Start();
    if (result != WhiteRunResult::Done) return result;
    CWhiteWriter::CSink wbgBlocks(writer, wbg), wpvBlocks(writer, wpv);
    result = GenerateWhiteLayer(lines, params, random, wbgBlocks, wpvBlocks, stop, progress);
    if (result == WhiteRunResult::Done && !(wbgBlocks.Flush() && wpvBlocks.Flush() && writer.Finish()))
        result = WhiteRunResult::WriteFailed;
    // Any other end joins the writer as it goes out of scope, its blocks not yet written dropped.
    return result;
}

namespace {

// The layers made whose ".wbg" still goes to the disk: one thread of the process syncs each layer and puts it in
// its place, in the order they were made, while the operator goes on. Whoever takes a layer by its name waits for
// its print file's layers first (WaitForWhiteLayerFiles); the process's end waits for them all, so that no layer
// made is lost.
class CWhiteCommits
{
  public:
    static CWhiteCommits& Get()
    {
        static CWhiteCommits commits;
        return commits;
    }
    ~CWhiteCommits()
    {
        {
            std::lock_guard lock(m_mutex);
            m_closing = true;
            m_changed.notify_all();
        }
        m_thread.Join();
    }
    // Queues the layer of printFile; false when no thread could take it (the layer then goes in its place here).
    bool Add(const std::string& printFile, std::unique_ptr<CWhiteFileSink> layer)
    {
        std::unique_lock lock(m_mutex);
        if (!m_thread.IsRunning() && !m_thread.Start([this](CThread&) { Body(); })) {
            lock.unlock();
            return Finish(printFile, *layer);
        }
        m_queue.push_back({printFile, std::move(layer)});
        ++m_pending[printFile];
        m_changed.notify_all();
        return true;
    }
    bool Wait(const std::string& printFile)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_pending.count(printFile) == 0; });
        return m_failed.count(printFile) == 0;
    }

  private:
    struct Layer
    {
        std::string printFile;
        std::unique_ptr<CWhiteFileSink> file;
    };

    static bool Finish(const std::string& printFile, CWhiteFileSink& layer)
    {
        if (layer.Commit()) return true;
        Logf(LogLevel::Error, kAppLogModule, "the white layer of %s could not be put in its place", printFile.c_str());
        return false;
    }
    void Body()
    {
        for (;;) {
            Layer layer;
            {
                std::unique_lock lock(m_mutex);
                m_changed.wait(lock, [&] { return m_closing || !m_queue.empty(); });
                if (m_queue.empty()) return;
                layer = std::move(m_queue.front());
                m_queue.pop_front();
            }
            const bool ok = Finish(layer.printFile, *layer.file);
            layer.file.reset();
            std::lock_guard lock(m_mutex);
            if (ok)
                m_failed.erase(layer.printFile);
            else
                m_failed.insert(layer.printFile);
            if (--m_pending[layer.printFile] == 0) m_pending.erase(layer.printFile);
            m_changed.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_changed; // a layer queued or put in place, or the end asked for
    std::deque<Layer> m_queue;
    std::map<std::string, int> m_pending; // layers queued or being put in place, per print file
    std::set<std::string> m_failed;       // print files whose last layer did not take its place
    bool m_closing = false;
    CThread m_thread;
};

} // namespace

bool WaitForWhiteLayerFiles(const std::string& printFile)
{
    return CWhiteCommits::Get().Wait(printFile);
}

WhiteRunResult WriteWhiteLayerFiles(const std::string& printFile, CImageLines& lines, const WhiteLayerParams& params,
                                    uint32_t seed, const std::atomic<bool>* stop, const WhiteProgress& progress)
{
    // A layer of the same file still on its way to the disk goes in its place before this one is begun.
    (void)WaitForWhiteLayerFiles(printFile);
    auto wbg = std::make_unique<CWhiteFileSink>();
    CWhiteFileSink wpv;
    if (!wbg->Open(printFile + white_file::kSuffix) || !wpv.Open(printFile + kWhitePreviewSuffix))
        return WhiteRunResult::WriteFailed;
    std::mt19937 random(seed);
    const WhiteRunResult result = GenerateWhiteLayerBesideWrites(lines, params, random, *wbg, wpv, stop, progress);
    if (result != WhiteRunResult::Done) return result;
    // The preview first, here (it is small): a layer never stands without its preview. The layer is made: its sync
    // and its taking its name go on off the operator's path.
    if (!wpv.Commit()) return WhiteRunResult::WriteFailed;
    return CWhiteCommits::Get().Add(printFile, std::move(wbg)) ? WhiteRunResult::Done : WhiteRunResult::WriteFailed;
}
