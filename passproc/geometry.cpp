// The processing geometry of a job: which nozzle rows a pass uses, the feather band, head offsets, blank lines in
// front of the image, the number of passes, the pass buffers and where each head group's data lies in them.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

#include "common/channel_map.h"
#include "common/head_kinds.h"
#include "common/record_flags.h"
#include "passproc/internal/head_layout.h"
#include "passproc/internal/passlog.h"
#include "passproc/printdataproc.h"

namespace {

constexpr int kMaxPlanes = 32;
constexpr int kMinUsableRows = 10;
constexpr uint64_t kMaxPassSource = 67108864; // one pass of one channel, with its margins
constexpr uint64_t kMemoryReserve = 67108864;
constexpr uint64_t kPassDataSpare = 4718592;
constexpr uint64_t kGroupGap = 131072;
constexpr uint64_t kGroupAlign = 65536;
constexpr int kCacheBelowPasses = 9;
// The largest image line a pass descriptor holds (its nImageLine is an int32).
constexpr int64_t kMaxPassImageLine = INT32_MAX;
constexpr int kStaggeredNozzles = 2656;
constexpr int kStaggeredSourceRows = 2754;
constexpr int kStaggeredMarginRows = 98;
constexpr int kAngledRows = 1920;
constexpr int kEdgeRows = 768; // 16 nozzle rows in 1/48 of a row

bool IsWhiteRow(uint8_t kind)
{
    return (kind & layer_kind::kWhite) != 0;
}
bool IsVarnishRow(uint8_t kind)
{
    return (kind & layer_kind::kVarnish) != 0;
}

int RoundDownTo(int v, int unit)
{
    return unit > 1 ? v / unit * unit : v;
}

} // namespace

bool CPrintDataProc::CheckConfigDivisors() const
{
    if (!m_pParam) {
        PassLog(LogLevel::Error, "job refused: no parameter block");
        return false;
    }
    const struct
    {
        const char* what;
        int64_t value;
    } checks[] = {
        {"pass count", m_nPassCount},
        {"head-group count", m_pParam->nHeadGroups},
        {"nozzle-line count", m_pParam->nSplitCount},
        {"jet rate", m_pParam->nJetRate},
    };
    for (const auto& c : checks) {
        if (c.value <= 0) {
            PassLog(LogLevel::Error, "job refused: the printer configuration has a %s of %lld", c.what,
                    static_cast<long long>(c.value));
            return false;
        }
    }
    return true;
}

void CPrintDataProc::ResolveNozzleSpan()
{
    m_nNozzleSpan = int(std::min<uint32_t>(m_pParam->nJetsPerGroup, 1u << 16));
    m_nRowMultiplier = 1;
    if (m_pParam->nJetRate == 2) {
        m_nNozzleSpan *= 2;
        m_nRowMultiplier = 2;
    }
    if (IsStaggeredHead(m_pParam->nHeadType)) m_nNozzleSpan = kStaggeredNozzles;
}

void CPrintDataProc::FreePassBuffers()
{
    m_passBufA.reset();
    m_passBufB.reset();
    m_workPass.pBufA = nullptr;
    m_workPass.pBufB = nullptr;
    m_workPass.pData = nullptr;
}

int CPrintDataProc::FailGeometry(int code)
{
    FreePassBuffers();
    ReleaseRcDataMan();
    m_nLastResult = code;
    return code;
}

int CPrintDataProc::InitProcParam()
{
    // The job start refuses these before the census; a caller that skipped that check gets the same answer
    // (the job start takes 1 off the geometry's codes) instead of a division by zero.
    if (!CheckConfigDivisors() || !m_pImageInfo) return kStartBadConfig + 1;
    const tag_PRINT_PARAM& P = *m_pParam;
    const tag_PRT_IMAGE_INFO& img = *m_pImageInfo;
    const uint32_t headType = P.nHeadType;
    const int pc = m_nPassCount;
    const int rows = int(std::min<uint32_t>(P.nColours, kMaxRows));
    const int stacked = int(std::min<uint32_t>(P.nGroups, kMaxStacked));
    const int lines = int(std::min<uint32_t>(P.nSplitCount, kMaxLines));
    const int nozzles = int(std::min<uint32_t>(P.nJetsPerGroup, 1u << 16));
    const int dataRows = int(std::min<uint32_t>(P.nDataLines, 1u << 16));
    const int bpl = std::max(img.nBytesPerLine, 0);
    ResolveNozzleSpan();
    const int span = m_nNozzleSpan;

    // Clear what the previous job derived; the image's planes must fit.
    m_nMaxHeadXOffset = 0;
    m_nMaxYOffset = 0;
    m_nMinCorrection = 0;
    m_workPass.nImageLine = 0;
    m_bFirstPass = 1;
    if (img.nPlanes > kMaxPlanes) {
        PassLog(LogLevel::Error, "image of %d planes: at most %d", img.nPlanes, kMaxPlanes);
        return m_nLastResult = -1;
    }
    // Shear of angled heads, extra columns of staggered ones; a line's nozzles must fit the data rows.
    m_nShear = 0;
    m_nExtraColumns = 0;
    if (IsAngledHead(headType)) m_nShear = img.nXDpi * 62 / 1200;
    if (IsStaggeredHead(headType)) {
        m_nExtraColumns = int(double(img.nXDpi) / m_nXDivider / 600.0 * 396.0) + 1;
    } else if (dataRows - nozzles / lines < 0) {
        PassLog(LogLevel::Error, "%d data rows per channel hold fewer than the %d nozzles of a line", dataRows,
                nozzles / lines);
        return m_nLastResult = -9;
    }
    // Stacked heads and the rows each prints.
    m_heads = {};
    m_feather.bSpotFeather = 0;
    std::array<int, kMaxRows> rowNozzles{};
    std::array<bool, kMaxRows> oneHeadRow{};
    int whiteRows = 0;
    for (int r = 0; r < rows; ++r) {
        const uint8_t kind = P.ColourKind[r];
        if (IsWhiteRow(kind)) ++whiteRows;
        auto& heads = m_heads[size_t(r)];
        bool oneHead = false;
        if ((IsWhiteRow(kind) || IsVarnishRow(kind)) && stacked > 1) {
            oneHead = true;
            for (int c = 1; c < stacked; ++c) {
                const int d = P.nHeadYOffset[r][c] - P.nHeadYOffset[r][0];
                if (d < -span * 24 || d > span * 24) oneHead = false;
            }
        }
        if (oneHead) m_feather.bSpotFeather = 1;
        oneHeadRow[size_t(r)] = oneHead;
        int total = span;
        heads[0].nRowsUsed = span;
        for (int c = 1; c < stacked; ++c) {
            int overlap = 0;
            if (m_bOverlap && !oneHead)
                overlap = std::max(0, span - (P.nHeadYOffset[r][c] - P.nHeadYOffset[r][c - 1]) / 48);
            heads[size_t(c)].nOverlap = overlap;
            heads[size_t(c)].nRowsUsed = span - overlap;
            total += span - overlap;
        }
        rowNozzles[size_t(r)] = oneHead ? span : total;
    }
    // White stripe: the nozzle lines of the white heads over the data channels of one head of this type.
    m_nWhiteStripe = lines * stacked * whiteRows / HeadTypeDataChannels(headType);

    // Usable rows.
    int n = 0;
    if (!m_bOverlap) {
        n = IsAngledHead(headType) ? kAngledRows : span - (m_bDivided ? 4 * int(P.nJetRate) : 0);
    } else if (IsAngledHead(headType)) {
        n = nozzles * stacked - 128;
    } else {
        auto smallest = [&](uint8_t bit) {
            int m = 0;
            for (int r = 0; r < rows; ++r) {
                if ((P.ColourKind[r] & bit) == 0) continue;
                if (m == 0 || rowNozzles[size_t(r)] < m) m = rowNozzles[size_t(r)];
            }
            return m;
        };
        n = m_bColour ? smallest(layer_kind::kColour) : 0;
        if (n == 0) {
            n = smallest(layer_kind::kWhite);
            if (n == 0) n = smallest(layer_kind::kVarnish);
            m_bColour = 0;
        }
    }
    n -= m_nMicroJetLines;
    m_nUsableRows = n;
    if (n < kMinUsableRows) {
        PassLog(LogLevel::Error, "%d usable nozzle rows: at least %d", n, kMinUsableRows);
        return m_nLastResult = -2;
    }

    // Image height (per divided pass set) and the rows of one layer.
    m_nImageHeight = img.nHeight / (m_bDivided ? std::max(m_nDoublePassDivider, 1) : 1);
    const int layers = std::max(m_nLayers, 1);
    int q = n / layers;

    // The mask extension may take over feathering and masking.
    m_nExtFlags = 0;
    int extFeather = 0;
    if (m_qvInitTaskMask && !m_bHeadAreaControl) {
        unsigned flags = (m_nXDivider == 2 ? 1u : 0u) | (m_bOverlap ? 2u : 0u) | ((unsigned(stacked) & 15u) << 4) |
                         ((unsigned(m_nWhiteRepeat) & 15u) << 8);
        m_nExtFlags = m_qvInitTaskMask(n, int(m_fInkVolume + 0.1f), m_feather.nType, pc, bpl, m_nBitsPerPixel, rows,
                                       int(P.nSpotColours), flags, &extFeather);
    }

    // Feather split.
    const bool alt = m_feather.bAlternatingHalves != 0;
    const int P1 = pc + (alt ? 1 : 0);
    const int shape = std::max(m_feather.nShape, 1);
    int s = 0, used = 0, feather = 0, f = 0;
    int period = 0;
    if (m_nExtFlags & 1) {
        const int e = std::max(extFeather, 0);
        s = (n - e) / pc;
        used = s * pc + e;
        feather = e;
    } else {
        int t = m_feather.nType;
        int extra = 1;
        if (t >= 0 && t < 4) {
            int k = t == 3 ? P1 : t == 2 ? P1 / 2 : P1 / 4;
            k = std::clamp(k, 1, P1);
            f = k;
            extra = P1 + k;
        } else if (t == 4) {
            extra = pc > 4 ? 2 : 1;
        } else if (t == 5) {
            extra = P1 / 2;
        } else if (t == 6) {
            extra = P1;
        }
        if (m_bExtraNozzle) --q;
        if (m_feather.bStepPrint && t < 4) {
            t = 4;
            f = 0;
            extra = 1;
        }
        if (t < 7 || m_nFeatherNozzleSetting <= 0) {
            if (alt) {
                s = RoundDownTo(q / (P1 + 2), shape);
                feather = s;
                used = (P1 + 2) * s;
            } else {
                s = RoundDownTo(q / (extra + P1), shape);
                used = (extra + P1) * s;
                feather = s * (extra - f);
            }
        } else {
            feather = RoundDownTo(std::min(m_nFeatherNozzleSetting, q / 2), shape);
            s = (q - feather) / P1;
            feather = std::min(feather, P1 * s);
            used = s * P1 + feather;
        }
        // No feathered zone without the feather flag, nor when a step print fits in one band.
        if (!m_bFeatherOn || m_feather.nType == 0) feather = 0;
        if (m_feather.bStepPrint && m_nImageHeight <= q * pc) feather = 0;
        // Without the feather flag, or with feather type 0 (which has no bottom zone), no zone is feathered at
        // all: a top zone without the bottom zone it blends with would print its lines twice, and the feed would
        // not be a whole number of bands.
        if (!m_bFeatherOn || m_feather.nType == 0) f = 0;
    }
    int total = s * f + feather;
    if (total == 0 && !(m_nExtFlags & 1)) {
        if (alt && layers > 1 && P1 % 2 != 0) {
            s = q / (P1 + 1);
            used = s * P1;
            period = s * (P1 + 1);
        } else {
            s = q / P1;
            used = s * P1;
        }
    }
    // Keep the split: rows a step, layer quota, rows used and feathered rows.
    m_nStepRows = s;
    m_nLayerQuota = q;
    m_nJetsUsed = used;
    m_nFeatherJets = total;
    // The extra nozzle row is kept out of the quota above but prints nothing: a pass printing one row more than
    // its class's next pass moves on would print that row's lines a second time.
    m_nLayerRows = used + (IsStaggeredHead(headType) ? kStaggeredMarginRows : 0);
    m_nLayerPeriod = period > 0 ? period : m_nLayerRows;
    m_feather.nBottomRows = feather;
    m_feather.nTopRows = total;
    m_feather.nExtraSteps = f;
    m_feather.nRowsPerStep = s;
    m_feather.nBandRows = m_nLayerRows;
    m_feather.nPassCount = pc;
    const int u = used - total - (alt ? s : 0);
    if (u <= 0) {
        // Too few rows for this pass count and feather: a pass would not move the media at all.
        PassLog(LogLevel::Error, "%d usable rows give no feed with %d passes", n, pc);
        return m_nLastResult = -2;
    }

    // Spot-feather rows.
    for (int kind = 0; kind < 2; ++kind) {
        m_feather.nSpotFeatherLines[kind] = 0;
        m_feather.nSpotBandRows[kind] = 0;
    }
    if (!m_feather.bSpotFeather || total == 0) {
        if (m_bWhite) {
            m_feather.nSpotFeatherLines[0] = feather;
            m_feather.nSpotBandRows[0] = used;
        }
        if (m_bVarnish) {
            m_feather.nSpotFeatherLines[1] = feather;
            m_feather.nSpotBandRows[1] = used;
        }
    } else {
        const int k = s > 0 ? span / s : 0;
        int wFeather = 0, wBand = span;
        if (k < 2) {
            wBand = s;
            wFeather = s < span ? span - s : 0;
        } else {
            wBand = wFeather = (k / 2) * s;
        }
        if (m_bExtraNozzle) {
            ++wBand;
            --wFeather;
        }
        wBand += wFeather;
        if (m_bWhite) {
            m_feather.nSpotFeatherLines[0] = wFeather;
            m_feather.nSpotBandRows[0] = wBand;
        }
        if (m_bVarnish) {
            m_feather.nSpotFeatherLines[1] = k > 1 ? s : 0;
            m_feather.nSpotBandRows[1] = s * k;
        }
    }

    // Encoder dots per column.
    m_nXStep = int(P.fXDpi / float(std::max(img.nXDpi, 1)) + 0.4f);
    if (img.nXDpi <= 0 || m_nXStep == 0) {
        m_nXStep = 1;
        PassLog(LogLevel::Error, "image of %d dpi across on an encoder of %.0f dpi", img.nXDpi, double(P.fXDpi));
        return m_nLastResult = -3;
    }
    m_nXUnit = m_nXDivider * m_nXStep;

    // A line's nozzles must fit the data rows after the leading ones; the channels must fit the slots.
    if (!IsStaggeredHead(headType) && dataRows - int(P.nDataLineOffset) < nozzles / lines) {
        PassLog(LogLevel::Error, "%d data rows after %u leading rows hold fewer than %d nozzles", dataRows,
                P.nDataLineOffset, nozzles / lines);
        return m_nLastResult = -4;
    }
    if (P.nChannelCount > uint32_t(kMaxSlots)) {
        PassLog(LogLevel::Error, "%u channels: at most %d", P.nChannelCount, kMaxSlots);
        return m_nLastResult = -5;
    }
    const int slots = int(P.nChannelCount);
    m_nSlotCount.store(slots, std::memory_order_release);

    // Edge heads next to the white row in the white-edge modes.
    if (m_nWhiteEdgeMode != 0 && whiteRows > 0) {
        int lowest = 0, highest = 0;
        bool any = false;
        for (int r = 0; r < rows; ++r) {
            if (!IsWhiteRow(P.ColourKind[r])) continue;
            for (int c = 0; c < stacked; ++c) {
                const int y = P.nHeadYOffset[r][c];
                lowest = any ? std::min(lowest, y) : y;
                highest = any ? std::max(highest, y) : y;
                any = true;
            }
        }
        for (int r = 0; r < rows; ++r) {
            if (IsWhiteRow(P.ColourKind[r])) continue;
            for (int c = 0; c < stacked; ++c) {
                const int y = P.nHeadYOffset[r][c];
                m_heads[size_t(r)][size_t(c)].bEdge =
                    m_nWhiteEdgeMode == 1 ? y < lowest + kEdgeRows : y > highest - kEdgeRows;
            }
        }
    }

    // Head offsets.
    m_headXOffset = {};
    m_channelXOffset = {};
    ChannelMap(P, uint32_t(slots)).ForEach([&](const MappedChannel& e) {
        for (int d = 0; d < 2; ++d) {
            const int x = std::max(0, (m_nXUnit / 2 + P.nChannelXOffset[e.colour][e.group][e.split][d]) / m_nXUnit);
            m_headXOffset[size_t(e.colour)][size_t(e.group)][size_t(e.split)][size_t(d)] = x;
            m_channelXOffset[e.channel][size_t(d)] = x;
            m_nMaxHeadXOffset = std::max(m_nMaxHeadXOffset, x);
        }
    });
    if (IsStaggeredHead(headType)) m_nMaxHeadXOffset += m_nExtraColumns;
    const bool yRelative = (m_dwModeFlags & mode_flag::kYRelative) != 0;
    auto takesPart = [&](uint8_t kind) {
        if (IsWhiteRow(kind) && (!m_bWhite || m_nWhiteMode == 0)) return false;
        if (IsVarnishRow(kind) && (!m_bVarnish || m_nVarnishMode == 0)) return false;
        return true;
    };
    bool anyLeftOut = false, anyIn = false;
    int smallest = 0, largest = 0;
    for (int r = 0; r < rows; ++r) {
        const bool in = takesPart(P.ColourKind[r]);
        for (int c = 0; c < stacked; ++c) {
            HeadGeom& h = m_heads[size_t(r)][size_t(c)];
            const int y = P.nHeadYOffset[r][c];
            const int y0 = P.nHeadYOffset[r][0];
            if (!in) {
                h.nYOffset = 0;
                anyLeftOut = true;
                continue;
            }
            smallest = anyIn ? std::min(smallest, y) : y;
            largest = anyIn ? std::max(largest, y) : y;
            anyIn = true;
            const bool stackedOverlap = c > 0 && m_bOverlap;
            if (!yRelative) {
                h.nYOffset = stackedOverlap ? (y - y0) / 48 * pc + y0 * pc / 48 : y * pc / 48;
            } else if (stackedOverlap) {
                h.nYOffset = (y - y0) * pc / 48;
            } else if (m_bYOffsetRef) {
                int low = y;
                for (int rr = 0; rr < rows; ++rr)
                    low = std::min(low, int(P.nHeadYOffset[rr][c]));
                h.nYOffset = y - low;
            } else {
                h.nYOffset = 0;
            }
        }
    }
    if (!yRelative) {
        const int corr = smallest * pc / 48;
        for (int r = 0; r < rows; ++r) {
            if (!takesPart(P.ColourKind[r])) continue;
            for (int c = 0; c < stacked; ++c)
                m_heads[size_t(r)][size_t(c)].nYOffset -= corr;
        }
        m_nMinCorrection = anyLeftOut ? -corr : 0;
        m_nMaxYOffset = pc * (largest - smallest) / 48;
    }
    for (int r = 0; r < rows; ++r) {
        const bool oneHead = oneHeadRow[size_t(r)];
        for (int c = 0; c < stacked; ++c) {
            HeadGeom& h = m_heads[size_t(r)][size_t(c)];
            h.nStartLine = h.nOverlap * pc + h.nYOffset;
            const bool first = c == 0 || oneHead || !m_bOverlap;
            h.nStartRow =
                first ? 0 : m_heads[size_t(r)][size_t(c - 1)].nStartRow + m_heads[size_t(r)][size_t(c - 1)].nRowsUsed;
        }
    }

    // Blank lines in front of the image.
    const int bandRows = pc * span;
    const int altS = alt ? s : 0;
    int zero = 0;
    if (!yRelative) {
        zero = bandRows - (used - total - altS) + m_nMaxYOffset;
    } else {
        zero = (pc - 1) * feather + ((layers - 1) * pc + pc - 1) * used + pc - 1 + altS;
    }
    const int maxY = yRelative ? 0 : m_nMaxYOffset;
    m_nMarginRows = bandRows + 15 + maxY;
    if (m_nPassDivider > 0 || (m_dwModeFlags & mode_flag::kBandZeroLines) != 0)
        zero = maxY > 2 * pc && bandRows > 0 ? (maxY + bandRows - 1) / bandRows * bandRows : 0;
    if (m_feather.bStepPrint) zero = (m_nMicroJetLines + 16) * pc;
    zero += m_nYJetOffset * pc;
    if (IsAngledHead(headType)) zero += 128 * pc;
    m_nZeroLines = zero;
    m_nBandMargin = IsStaggeredHead(headType) ? kStaggeredMarginRows * pc : 0;

    // One pass of one channel must stay within its limit.
    m_nColumnBytes = m_nBitsPerPixel * dataRows / 8;
    const uint64_t xMarginBytes = uint64_t(m_nColumnBytes) * uint64_t(m_nMaxHeadXOffset);
    if (uint64_t(bpl) * uint64_t(dataRows) + 65536 + xMarginBytes > kMaxPassSource) {
        PassLog(LogLevel::Error, "one pass would need more than %llu bytes",
                static_cast<unsigned long long>(kMaxPassSource));
        return FailGeometry(-7);
    }
    // Drop the previous job's slot buffers; size the read-ahead, the scratch line and the slot buffers.
    ReleaseRcDataMan();
    m_nPreBufferLines = int(1.5 * m_nImageYDpi);
    m_nScratchLineBytes = bpl + 1024;
    m_nSlotBufferSize = IsStaggeredHead(headType) ? uint32_t(bpl + 3) * kStaggeredSourceRows
                                                  : uint32_t(bpl + 3) * uint32_t(dataRows + 16);

    // A pass descriptor holds the image line under nozzle 0 as an int: the lines to print with the blank ones in
    // front and one pass band more must stay within it (worked out in 64 bits, so that the pass count below
    // cannot overflow either).
    if (int64_t(m_nImageHeight) + zero + u + pc > kMaxPassImageLine) {
        PassLog(LogLevel::Error, "image of %d lines refused: with %d blank lines in front at most %lld lines",
                m_nImageHeight, zero, static_cast<long long>(kMaxPassImageLine - zero - u - pc));
        return FailGeometry(-7);
    }
    // The passes the job needs to print every line.
    m_printingHeads = PrintingHeads();
    const int totalPasses = PassesForHeight(m_nImageHeight);
    m_nTotalPasses = totalPasses;

    // Print direction: the machine's fixed one, unless the mode flips it every pass.
    m_nDirection = 0;
    if (P.bFixedDirection && (m_dwModeFlags & mode_flag::kFlipDirection) == 0) m_nDirection = int(P.nFixedDirection);

    // Pass buffer layout.
    FreePassBuffers();
    const int census = m_nMappedLines > 0 ? m_nMappedLines : slots;
    m_nGroupRowBytes = uint64_t(std::max(m_nPassLineWidth, 0)) * uint64_t(m_nColumnBytes) + 4096 + xMarginBytes;
    m_nPassDataSize = uint64_t(census) * m_nGroupRowBytes + kPassDataSpare;
    m_nPassBufferSize = (uint64_t(P.nHeadGroups) + 2) * kGroupGap + m_nPassDataSize;
    m_workPass.nBufSize = uint32_t(std::min<uint64_t>(m_nPassDataSize, UINT32_MAX));
    m_workPass.nEndOffset = m_workPass.nBufSize;
    m_workPass.dwGroupMask = m_dwHeadGroupMask;
    m_workPass.nHeadGroups = P.nHeadGroups;
    m_bLineParity = IsParityWiredHead(headType) ? 1 : 0;
    m_bPassCache = totalPasses < kCacheBelowPasses && !m_bHeadAreaControl ? 1 : 0;

    // Memory.
    const uint64_t freeBytes = FreeMemory();
    if (m_bPassCache && freeBytes < uint64_t(totalPasses) * m_nPassBufferSize) {
        PassLog(LogLevel::Info, "%llu bytes free: passes are not kept", static_cast<unsigned long long>(freeBytes));
        m_bPassCache = 0;
    }
    if (m_nPassDataSize > UINT32_MAX || freeBytes < 3 * m_nPassBufferSize + kMemoryReserve) {
        PassLog(LogLevel::Error, "%llu bytes free; the job needs %llu", static_cast<unsigned long long>(freeBytes),
                static_cast<unsigned long long>(3 * m_nPassBufferSize + kMemoryReserve));
        return FailGeometry(-8);
    }

    // The two pass buffers, unless every pass gets its own kept buffer.
    m_workPass.nState = 0;
    m_workPass.nBufIndex = 0;
    if (!m_bPassCache) {
        // Zero from the start: the pages are touched only by the passes prepared in them.
        m_passBufA = AllocGuardedPages(size_t(m_nPassBufferSize), m_releaseGuard);
        m_passBufB = AllocGuardedPages(size_t(m_nPassBufferSize), m_releaseGuard);
        m_workPass.pBufA = m_passBufA.get();
        m_workPass.pBufB = m_passBufB.get();
        m_workPass.pData = m_passBufA.get();
    }

    // Head-group areas: each on a 64 KiB boundary after the previous group's data, with a first-column
    // alignment that puts trimmed starts on 128-byte boundaries.
    std::fill(std::begin(m_workPass.nGroupStart), std::end(m_workPass.nGroupStart), 0u);
    std::fill(std::begin(m_workPass.nGroupArea), std::end(m_workPass.nGroupArea), 0u);
    m_groupStride = {};
    m_groupAlign = {};
    int prev = -1;
    for (int g = 0; g < 4; ++g) {
        if ((m_dwHeadGroupMask & (1u << g)) == 0) continue;
        if (prev >= 0) {
            const uint64_t at = uint64_t(m_groupFirst[size_t(g)] - m_groupFirst[size_t(prev)]) * m_nGroupRowBytes +
                                kGroupGap + m_workPass.nGroupArea[prev];
            m_workPass.nGroupArea[g] = uint32_t(at / kGroupAlign * kGroupAlign);
        }
        const uint32_t stride = uint32_t(m_groupChannels[size_t(g)]) * uint32_t(m_nColumnBytes);
        m_groupStride[size_t(g)] = stride;
        uint32_t align = 1;
        while (align < 129 && (uint64_t(stride) * align) % 128 != 0)
            ++align;
        m_groupAlign[size_t(g)] = align;
        prev = g;
    }

    // Start on bank 0; without kept passes both pass buffers must be there.
    m_workPass.nBank = 0;
    m_returnedPass = m_workPass;
    m_nLastResult = 0;
    if (!m_bPassCache && (!m_passBufA || !m_passBufB)) {
        PassLog(LogLevel::Error, "pass buffers of %llu bytes not available",
                static_cast<unsigned long long>(m_nPassBufferSize));
        return FailGeometry(-8);
    }
    return 0;
}

int CPrintDataProc::PassesForHeight(int height) const
{
    const int pc = std::max(m_nPassCount, 1);
    const bool alt = m_feather.bAlternatingHalves != 0;
    const int u = std::max(m_nJetsUsed - m_nFeatherJets - (alt ? m_nStepRows : 0), 1);
    const int zero = m_nZeroLines;
    const int linesToPrint = height - pc + 1 + zero;
    int total = 0;
    if (!m_feather.bStepPrint) {
        total = (linesToPrint + u - 1) / u;
        if (linesToPrint <= 0) total = 0;
        if (total > 0 && height < (total - 1) * u + ((total - 1) % pc) - zero) --total;
    } else {
        total = ((linesToPrint / pc - 1 + u) / u) * pc;
    }
    total = std::max(total, pc);
    // The count above follows the feed alone and can leave the last lines of a residue class to no pass (the
    // vertical pass offsets place the classes' last passes differently): the job gets the passes it needs to
    // print them.
    if (!m_feather.bStepPrint && !alt && !(m_dwModeFlags & mode_flag::kHeadAreaLine)) {
        PassLineInput in = MakePassLineInput();
        in.imageHeight = height;
        total = PassesToCover(in, total, m_printingHeads, [this](int p) { return PassVerticalOffset(p); });
    }
    if (alt) ++total;
    return total;
}

std::vector<HeadReach> CPrintDataProc::PrintingHeads() const
{
    std::vector<HeadReach> heads;
    if (!m_pParam) return heads;
    const tag_PRINT_PARAM& P = *m_pParam;
    const int rows = int(std::min<uint32_t>(P.nColours, kMaxRows));
    const int stacked = int(std::min<uint32_t>(P.nGroups, kMaxStacked));
    for (int r = 0; r < rows; ++r) {
        // The rows whose lines are fetched: a row's kind picks the layer it prints, under head-area control every
        // row prints colour.
        const unsigned kind = m_bHeadAreaControl ? layer_kind::kColour : unsigned(P.ColourKind[r]);
        const bool prints = (kind & layer_kind::kColour)  ? m_bColour != 0
                            : (kind & layer_kind::kWhite) ? m_bWhite != 0
                                                          : (kind & layer_kind::kVarnish) && m_bVarnish;
        if (!prints) continue;
        for (int c = 0; c < stacked; ++c) {
            const HeadGeom& h = m_heads[size_t(r)][size_t(c)];
            if (h.bEdge) continue;
            // The first layer's rows: the layers after it print further down the band.
            const int rowsInLayer = std::min(h.nRowsUsed, m_nLayerRows - h.nStartRow);
            if (rowsInLayer > 0) heads.push_back({r, h.nStartLine, rowsInLayer});
        }
    }
    return heads;
}

int CPrintDataProc::UpdateParam(int /*notUsed*/)
{
    if (!m_bJobStarted || !m_pParam) return 1;
    const tag_PRINT_PARAM& P = *m_pParam;
    const int rows = int(std::min<uint32_t>(P.nColours, kMaxRows));
    const int stacked = int(std::min<uint32_t>(P.nGroups, kMaxStacked));
    const ChannelMap map(P, uint32_t(SlotCount()));
    const int unit = std::max(m_nXUnit, 1);
    int result = 1;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < stacked; ++c) {
            map.ForEachOfHead(r, c, [&](const MappedChannel& e) {
                for (int d = 0; d < 2; ++d) {
                    const int x = (unit / 2 + P.nChannelXOffset[r][c][e.split][d]) / unit;
                    if (x < 0 || x > m_nMaxHeadXOffset) {
                        result = 0;
                        continue;
                    }
                    m_headXOffset[size_t(r)][size_t(c)][size_t(e.split)][size_t(d)] = x;
                    m_channelXOffset[e.channel][size_t(d)] = x;
                }
            });
            const int y = P.nHeadYOffset[r][c] * m_nPassCount / 48;
            if (y > m_nMaxYOffset)
                result = 0;
            else
                m_heads[size_t(r)][size_t(c)].nYOffset = y;
        }
    }
    if (m_bDoublePrint) m_nDoubleYLimit = int(float(m_nImageYDpi) * P.fDoubleYLimitMm / 25.4f + 0.45f);
    if (!result) PassLog(LogLevel::Warning, "head offsets beyond the job's margins were not taken");
    return result;
}

int CPrintDataProc::GetVPassOffset(unsigned k) const
{
    return VPassOffset(k, m_nPassCount, m_nXDivider, m_bSimpleVOffset != 0, m_nPartCount);
}

int CPrintDataProc::PassVerticalOffset(int p) const
{
    if (m_qvGetPassImgLineOff) {
        const int v = m_qvGetPassImgLineOff(p);
        if (v >= 0) return v;
    }
    const int pc = std::max(m_nPassCount, 1);
    return GetVPassOffset(unsigned(((p % pc) + pc) % pc));
}

PassLineInput CPrintDataProc::MakePassLineInput() const
{
    PassLineInput in;
    in.passCount = std::max(m_nPassCount, 1);
    in.usable = m_nJetsUsed - m_nFeatherJets - (m_feather.bAlternatingHalves ? m_nStepRows : 0);
    in.zeroLines = m_nZeroLines;
    in.bandMargin = m_nBandMargin;
    in.imageHeight = m_nImageHeight;
    in.stepPrint = m_feather.bStepPrint != 0;
    in.pairedPasses = m_bPairedPasses != 0;
    in.passDivider = m_nPassDivider;
    in.reLines = m_nPassDivider > 0 ? HeadAreaReLines() : 0;
    in.xDivider = m_nXDivider;
    in.microJetLines = m_nMicroJetLines;
    in.microJetSteps = m_nMicroJetSteps;
    const int stacked = m_pParam ? int(std::min<uint32_t>(m_pParam->nGroups, kMaxStacked)) : 1;
    for (int c = 0; c < stacked; ++c)
        in.rowsUsedRow0.push_back(m_heads[0][size_t(c)].nRowsUsed);
    return in;
}

int CPrintDataProc::GetPassImgStartLine(int pass)
{
    const int p = m_bReverseOrder ? m_nTotalPasses - pass - 1 : pass;
    PassLineInput in = MakePassLineInput();
    in.bandMargin = 0;
    const PassLine pl = ComputePassLine(in, p, PassVerticalOffset(p));
    int first = m_bReverseOrder ? m_nImageHeight - m_nMarginRows - pl.line - 1 : pl.line;
    first -= m_nPreBufferLines;
    return std::max(first, m_nLastRequestedLine);
}

float CPrintDataProc::GetFPDDisToZero(int pass)
{
    const int pc = std::max(m_nPassCount, 1);
    const int p = m_bReverseOrder ? m_nTotalPasses - pass - 1 : pass;
    const int v = PassVerticalOffset(p);
    int line = 0;
    if (m_feather.bStepPrint) {
        const PassLineInput in = MakePassLineInput();
        line = ComputePassLine(in, p, v).line;
    } else {
        const int u = m_nJetsUsed - m_nFeatherJets - (m_feather.bAlternatingHalves ? m_nStepRows : 0);
        line = u * p - m_nZeroLines + m_nMinCorrection + v;
    }
    return float(line) / float(pc);
}

void CPrintDataProc::CaculatePreBufInchLen()
{
    if (!m_pParam) return;
    const tag_PRINT_PARAM& P = *m_pParam;
    int h = 0;
    const int rows = int(std::min<uint32_t>(P.nColours, kMaxRows));
    const int stacked = int(std::min<uint32_t>(P.nGroups, kMaxStacked));
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < stacked; ++c)
            h = std::max(h, P.nHeadYOffset[r][c] / 48);
    if (m_nNozzleSpan == 0) ResolveNozzleSpan();
    const float baseY = P.fYDpi > 0.0f ? P.fYDpi : 1.0f;
    const unsigned inches = unsigned(std::max(0, int(2.0f * float(m_nNozzleSpan + h) / baseY) + 3));
    for (auto& reader : m_readers)
        reader.SetRingInches(inches);
}
