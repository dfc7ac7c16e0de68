// The processing geometry of a job, worked out step by step into one value: the heads and the rows each prints,
// the usable rows, the feather split, the spot-feather rows, the columns and channels, the head offsets, the
// blank lines in front of the image, the pass sizes, the passes, and the pass buffer layout.
#include "passproc/internal/geometry.h"

#include <algorithm>
#include <cstdint>

#include "common/channel_map.h"
#include "common/head_kinds.h"
#include "common/record_flags.h"
#include "passproc/internal/head_layout.h"
#include "passproc/internal/passlog.h"

namespace {

constexpr int kMaxPlanes = 32;
constexpr int kMinUsableRows = 10;
constexpr int kMaxSlotChannels = 256;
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
constexpr int kBadConfig = -18;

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

// One run of the geometry: the inputs, the value being filled, and what one step hands to the next.
class GeometryBuilder
{
  public:
    GeometryBuilder(const tag_PRINT_PARAM& p, const tag_PRT_IMAGE_INFO& image, const ChannelCensus& census,
                    const GeometryInput& in)
        : P(p), img(image), C(census), I(in), headType(p.nHeadType), pc(in.passCount),
          rows(int(std::min<uint32_t>(p.nColours, kMaxRows))), stacked(int(std::min<uint32_t>(p.nGroups, kMaxStacked))),
          lines(int(std::min<uint32_t>(p.nSplitCount, kMaxLines))),
          nozzles(int(std::min<uint32_t>(p.nJetsPerGroup, 1u << 16))),
          dataRows(int(std::min<uint32_t>(p.nDataLines, 1u << 16))), bpl(std::max(image.nBytesPerLine, 0)),
          alt(in.alternatingHalves)
    {
    }

    JobGeometry Run()
    {
        g.colour = I.colour;
        g.span = ResolveNozzleSpan(P);
        if (const ZeroDivisor zero = FindZeroDivisor(P, pc); zero.what) {
            LogZeroDivisor(zero);
            Fail(kBadConfig);
            return std::move(g);
        }
        if (!CheckImage() || !StackHeads() || !UsableRows() || !FeatherSplit()) return std::move(g);
        SpotFeatherRows();
        if (!ColumnsAndChannels()) return std::move(g);
        EdgeHeads();
        HeadOffsets();
        ZeroLines();
        if (PassSizes() && Passes() && BufferLayout()) GroupAreas();
        return std::move(g);
    }

  private:
    bool Fail(int code)
    {
        g.code = code;
        return false;
    }

    // The image's planes must fit; shear of angled heads, extra columns of staggered ones; a line's nozzles must
    // fit the data rows.
    bool CheckImage()
    {
        if (img.nPlanes > kMaxPlanes) {
            PassLog(LogLevel::Error, "image of %d planes: at most %d", img.nPlanes, kMaxPlanes);
            return Fail(-1);
        }
        if (IsAngledHead(headType)) g.shear = img.nXDpi * 62 / 1200;
        if (IsStaggeredHead(headType)) {
            g.extraColumns = int(double(img.nXDpi) / I.xDivider / 600.0 * 396.0) + 1;
        } else if (dataRows - nozzles / lines < 0) {
            PassLog(LogLevel::Error, "%d data rows per channel hold fewer than the %d nozzles of a line", dataRows,
                    nozzles / lines);
            return Fail(-9);
        }
        return true;
    }

    // Stacked heads and the rows each prints; a white or varnish row whose heads lie within half a head of each
    // other counts as one head feathered on its own.
    bool StackHeads()
    {
        const int span = g.span.rows;
        for (int r = 0; r < rows; ++r) {
            const uint8_t kind = P.ColourKind[r];
            if (IsWhiteRow(kind)) ++whiteRows;
            auto& heads = g.heads[size_t(r)];
            bool oneHead = false;
            if ((IsWhiteRow(kind) || IsVarnishRow(kind)) && stacked > 1) {
                oneHead = true;
                for (int c = 1; c < stacked; ++c) {
                    const int d = P.nHeadYOffset[r][c] - P.nHeadYOffset[r][0];
                    if (d < -span * 24 || d > span * 24) oneHead = false;
                }
            }
            if (oneHead) g.spotFeather = 1;
            oneHeadRow[size_t(r)] = oneHead;
            int total = span;
            heads[0].nRowsUsed = span;
            for (int c = 1; c < stacked; ++c) {
                int overlap = 0;
                if (I.overlap && !oneHead)
                    overlap = std::max(0, span - (P.nHeadYOffset[r][c] - P.nHeadYOffset[r][c - 1]) / 48);
                heads[size_t(c)].nOverlap = overlap;
                heads[size_t(c)].nRowsUsed = span - overlap;
                total += span - overlap;
            }
            rowNozzles[size_t(r)] = oneHead ? span : total;
        }
        // White stripe: the nozzle lines of the white heads over the data channels of one head of this type.
        g.whiteStripe = lines * stacked * whiteRows / HeadTypeDataChannels(headType);
        return true;
    }

    // The rows a pass can use: the smallest head row of the printing layer with stacked-head overlap.
    bool UsableRows()
    {
        const int span = g.span.rows;
        if (!I.overlap) {
            n = IsAngledHead(headType) ? kAngledRows : span - (I.divided ? 4 * int(P.nJetRate) : 0);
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
            n = g.colour ? smallest(layer_kind::kColour) : 0;
            if (n == 0) {
                n = smallest(layer_kind::kWhite);
                if (n == 0) n = smallest(layer_kind::kVarnish);
                g.colour = 0;
            }
        }
        n -= I.microJetLines;
        g.usableRows = n;
        if (n < kMinUsableRows) {
            PassLog(LogLevel::Error, "%d usable nozzle rows: at least %d", n, kMinUsableRows);
            return Fail(-2);
        }
        // Image height (per divided pass set) and the rows of one layer.
        g.imageHeight = img.nHeight / (I.divided ? std::max(I.doublePassDivider, 1) : 1);
        layers = std::max(I.layers, 1);
        q = n / layers;
        return true;
    }

    // The mask extension may take over feathering and masking: its feather nozzles, or -1 when it does not.
    int AskMaskExtension()
    {
        int extFeather = 0;
        if (I.initTaskMask && !I.headAreaControl) {
            const unsigned flags = (I.xDivider == 2 ? 1u : 0u) | (I.overlap ? 2u : 0u) |
                                   ((unsigned(stacked) & 15u) << 4) | ((unsigned(I.whiteRepeat) & 15u) << 8);
            g.extFlags = I.initTaskMask(n, int(I.inkVolume + 0.1f), I.featherType, pc, bpl, I.bitsPerPixel, rows,
                                        int(P.nSpotColours), flags, &extFeather);
        }
        return extFeather;
    }

    // The split of the layer's rows by the feather type: rows a step, rows used, the feathered zones.
    void SplitByFeatherType(int P1, int shape)
    {
        int t = I.featherType;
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
        if (I.extraNozzle) --q;
        if (I.stepPrint && t < 4) {
            t = 4;
            f = 0;
            extra = 1;
        }
        if (t < 7 || I.featherNozzles <= 0) {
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
            feather = RoundDownTo(std::min(I.featherNozzles, q / 2), shape);
            s = (q - feather) / P1;
            feather = std::min(feather, P1 * s);
            used = s * P1 + feather;
        }
        // No feathered zone without the feather flag, nor when a step print fits in one band.
        if (!I.featherOn || I.featherType == 0) feather = 0;
        if (I.stepPrint && g.imageHeight <= q * pc) feather = 0;
        // Without the feather flag, or with feather type 0 (which has no bottom zone), no zone is feathered at
        // all: a top zone without the bottom zone it blends with would print its lines twice, and the feed would
        // not be a whole number of bands.
        if (!I.featherOn || I.featherType == 0) f = 0;
    }

    bool FeatherSplit()
    {
        const int extFeather = AskMaskExtension();
        const int P1 = pc + (alt ? 1 : 0);
        const int shape = std::max(I.featherShape, 1);
        int period = 0;
        if (g.extFlags & 1) {
            const int e = std::max(extFeather, 0);
            s = (n - e) / pc;
            used = s * pc + e;
            feather = e;
        } else {
            SplitByFeatherType(P1, shape);
        }
        total = s * f + feather;
        if (total == 0 && !(g.extFlags & 1)) {
            if (alt && layers > 1 && P1 % 2 != 0) {
                s = q / (P1 + 1);
                used = s * P1;
                period = s * (P1 + 1);
            } else {
                s = q / P1;
                used = s * P1;
            }
        }
        g.stepRows = s;
        g.layerQuota = q;
        g.jetsUsed = used;
        g.featherJets = total;
        // The extra nozzle row is kept out of the quota above but prints nothing: a pass printing one row more
        // than its class's next pass moves on would print that row's lines a second time.
        g.layerRows = used + (IsStaggeredHead(headType) ? kStaggeredMarginRows : 0);
        g.layerPeriod = period > 0 ? period : g.layerRows;
        g.bottomRows = feather;
        g.topRows = total;
        g.extraSteps = f;
        g.feed = used - total - (alt ? s : 0);
        if (g.feed <= 0) {
            // Too few rows for this pass count and feather: a pass would not move the media at all.
            PassLog(LogLevel::Error, "%d usable rows give no feed with %d passes", n, pc);
            return Fail(-2);
        }
        return true;
    }

    // Encoder dots per column; a line's nozzles must fit the data rows after the leading ones; the channels must
    // fit the slots.
    bool ColumnsAndChannels()
    {
        g.xStep = int(P.fXDpi / float(std::max(img.nXDpi, 1)) + 0.4f);
        if (img.nXDpi <= 0 || g.xStep == 0) {
            g.xStep = 1;
            PassLog(LogLevel::Error, "image of %d dpi across on an encoder of %.0f dpi", img.nXDpi, double(P.fXDpi));
            return Fail(-3);
        }
        g.xUnit = I.xDivider * g.xStep;
        if (!IsStaggeredHead(headType) && dataRows - int(P.nDataLineOffset) < nozzles / lines) {
            PassLog(LogLevel::Error, "%d data rows after %u leading rows hold fewer than %d nozzles", dataRows,
                    P.nDataLineOffset, nozzles / lines);
            return Fail(-4);
        }
        if (P.nChannelCount > uint32_t(kMaxSlotChannels)) {
            PassLog(LogLevel::Error, "%u channels: at most %d", P.nChannelCount, kMaxSlotChannels);
            return Fail(-5);
        }
        g.slotCount = int(P.nChannelCount);
        return true;
    }

    // Spot-feather rows: the white and varnish rows feather like the colours, or on their own when their heads
    // count as one.
    void SpotFeatherRows()
    {
        const int span = g.span.rows;
        for (int kind = 0; kind < 2; ++kind) {
            g.spotFeatherLines[kind] = 0;
            g.spotBandRows[kind] = 0;
        }
        if (!g.spotFeather || total == 0) {
            if (I.white) {
                g.spotFeatherLines[0] = feather;
                g.spotBandRows[0] = used;
            }
            if (I.varnish) {
                g.spotFeatherLines[1] = feather;
                g.spotBandRows[1] = used;
            }
            return;
        }
        const int k = s > 0 ? span / s : 0;
        int wFeather = 0, wBand = span;
        if (k < 2) {
            wBand = s;
            wFeather = s < span ? span - s : 0;
        } else {
            wBand = wFeather = (k / 2) * s;
        }
        if (I.extraNozzle) {
            ++wBand;
            --wFeather;
        }
        wBand += wFeather;
        if (I.white) {
            g.spotFeatherLines[0] = wFeather;
            g.spotBandRows[0] = wBand;
        }
        if (I.varnish) {
            g.spotFeatherLines[1] = k > 1 ? s : 0;
            g.spotBandRows[1] = s * k;
        }
    }

    // Edge heads next to the white row in the white-edge modes.
    void EdgeHeads()
    {
        if (I.whiteEdgeMode == 0 || whiteRows == 0) return;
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
                g.heads[size_t(r)][size_t(c)].bEdge =
                    I.whiteEdgeMode == 1 ? y < lowest + kEdgeRows : y > highest - kEdgeRows;
            }
        }
    }

    // Whether a head row's layer takes part in the Y offsets.
    bool TakesPart(uint8_t kind) const
    {
        if (IsWhiteRow(kind) && (!I.white || I.whiteMode == 0)) return false;
        if (IsVarnishRow(kind) && (!I.varnish || I.varnishMode == 0)) return false;
        return true;
    }

    void XOffsets()
    {
        ChannelMap(P, uint32_t(g.slotCount)).ForEach([&](const MappedChannel& e) {
            for (int d = 0; d < 2; ++d) {
                const int x = std::max(0, (g.xUnit / 2 + P.nChannelXOffset[e.colour][e.group][e.split][d]) / g.xUnit);
                g.headXOffset[size_t(e.colour)][size_t(e.group)][size_t(e.split)][size_t(d)] = x;
                g.channelXOffset[e.channel][size_t(d)] = x;
                g.maxHeadXOffset = std::max(g.maxHeadXOffset, x);
            }
        });
        if (IsStaggeredHead(headType)) g.maxHeadXOffset += g.extraColumns;
    }

    // The Y offset of every head in lines; without relative offsets the smallest is taken off.
    void YOffsets()
    {
        bool anyLeftOut = false, anyIn = false;
        int smallest = 0, largest = 0;
        for (int r = 0; r < rows; ++r) {
            const bool in = TakesPart(P.ColourKind[r]);
            for (int c = 0; c < stacked; ++c) {
                HeadGeom& h = g.heads[size_t(r)][size_t(c)];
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
                const bool stackedOverlap = c > 0 && I.overlap;
                if (!yRelative) {
                    h.nYOffset = stackedOverlap ? (y - y0) / 48 * pc + y0 * pc / 48 : y * pc / 48;
                } else if (stackedOverlap) {
                    h.nYOffset = (y - y0) * pc / 48;
                } else if (I.yOffsetRef) {
                    int low = y;
                    for (int rr = 0; rr < rows; ++rr)
                        low = std::min(low, int(P.nHeadYOffset[rr][c]));
                    h.nYOffset = y - low;
                } else {
                    h.nYOffset = 0;
                }
            }
        }
        if (yRelative) return;
        const int corr = smallest * pc / 48;
        for (int r = 0; r < rows; ++r) {
            if (!TakesPart(P.ColourKind[r])) continue;
            for (int c = 0; c < stacked; ++c)
                g.heads[size_t(r)][size_t(c)].nYOffset -= corr;
        }
        g.minCorrection = anyLeftOut ? -corr : 0;
        g.maxYOffset = pc * (largest - smallest) / 48;
    }

    void HeadOffsets()
    {
        yRelative = (I.modeFlags & mode_flag::kYRelative) != 0;
        XOffsets();
        YOffsets();
        for (int r = 0; r < rows; ++r) {
            const bool oneHead = oneHeadRow[size_t(r)];
            for (int c = 0; c < stacked; ++c) {
                HeadGeom& h = g.heads[size_t(r)][size_t(c)];
                h.nStartLine = h.nOverlap * pc + h.nYOffset;
                const bool first = c == 0 || oneHead || !I.overlap;
                h.nStartRow =
                    first ? 0
                          : g.heads[size_t(r)][size_t(c - 1)].nStartRow + g.heads[size_t(r)][size_t(c - 1)].nRowsUsed;
            }
        }
    }

    // Blank lines in front of the image.
    void ZeroLines()
    {
        const int bandRows = pc * g.span.rows;
        const int altS = alt ? s : 0;
        int zero = 0;
        if (!yRelative) {
            zero = bandRows - (used - total - altS) + g.maxYOffset;
        } else {
            zero = (pc - 1) * feather + ((layers - 1) * pc + pc - 1) * used + pc - 1 + altS;
        }
        const int maxY = yRelative ? 0 : g.maxYOffset;
        g.marginRows = bandRows + 15 + maxY;
        if (I.passDivider > 0 || (I.modeFlags & mode_flag::kBandZeroLines) != 0)
            zero = maxY > 2 * pc && bandRows > 0 ? (maxY + bandRows - 1) / bandRows * bandRows : 0;
        if (I.stepPrint) zero = (I.microJetLines + 16) * pc;
        zero += I.yJetOffset * pc;
        if (IsAngledHead(headType)) zero += 128 * pc;
        g.zeroLines = zero;
        g.bandMargin = IsStaggeredHead(headType) ? kStaggeredMarginRows * pc : 0;
    }

    // One pass of one channel must stay within its limit; the read-ahead, the scratch line and the slot buffers;
    // the lines to print must fit a pass descriptor.
    bool PassSizes()
    {
        g.columnBytes = I.bitsPerPixel * dataRows / 8;
        xMarginBytes = uint64_t(g.columnBytes) * uint64_t(g.maxHeadXOffset);
        if (uint64_t(bpl) * uint64_t(dataRows) + 65536 + xMarginBytes > kMaxPassSource) {
            PassLog(LogLevel::Error, "one pass would need more than %llu bytes",
                    static_cast<unsigned long long>(kMaxPassSource));
            return Fail(-7);
        }
        g.preBufferLines = int(1.5 * I.imageYDpi);
        g.scratchLineBytes = bpl + 1024;
        g.slotBufferSize = IsStaggeredHead(headType) ? uint32_t(bpl + 3) * kStaggeredSourceRows
                                                     : uint32_t(bpl + 3) * uint32_t(dataRows + 16);
        // A pass descriptor holds the image line under nozzle 0 as an int: the lines to print with the blank ones
        // in front and one pass band more must stay within it (worked out in 64 bits, so that the pass count below
        // cannot overflow either).
        if (int64_t(g.imageHeight) + g.zeroLines + g.feed + pc > kMaxPassImageLine) {
            PassLog(LogLevel::Error, "image of %d lines refused: with %d blank lines in front at most %lld lines",
                    g.imageHeight, g.zeroLines, static_cast<long long>(kMaxPassImageLine - g.zeroLines - g.feed - pc));
            return Fail(-7);
        }
        return true;
    }

    // The passes the job needs to print every line; the print direction: the machine's fixed one, unless the
    // mode flips it every pass.
    bool Passes()
    {
        g.printingHeads = PrintingHeads();
        g.totalPasses = PassesForHeight(g, I, stacked, g.imageHeight);
        if (P.bFixedDirection && (I.modeFlags & mode_flag::kFlipDirection) == 0) g.direction = int(P.nFixedDirection);
        return true;
    }

    std::vector<HeadReach> PrintingHeads() const
    {
        std::vector<HeadReach> heads;
        for (int r = 0; r < rows; ++r) {
            // The rows whose lines are fetched: a row's kind picks the layer it prints, under head-area control
            // every row prints colour.
            const unsigned kind = I.headAreaControl ? layer_kind::kColour : unsigned(P.ColourKind[r]);
            const bool prints = (kind & layer_kind::kColour)  ? g.colour != 0
                                : (kind & layer_kind::kWhite) ? I.white != 0
                                                              : (kind & layer_kind::kVarnish) && I.varnish;
            if (!prints) continue;
            for (int c = 0; c < stacked; ++c) {
                const HeadGeom& h = g.heads[size_t(r)][size_t(c)];
                if (h.bEdge) continue;
                // The first layer's rows: the layers after it print further down the band. Feathered, a line in
                // the rows past the feed is printed in part, the rest of its dots left to the passes after it: only
                // the rows before the feed print a line whole.
                const bool feathered = g.featherJets > 0 && !(g.extFlags & 1) && (kind & layer_kind::kColour);
                const int rowsInLayer = std::min(h.nRowsUsed, (feathered ? g.feed : g.layerRows) - h.nStartRow);
                if (rowsInLayer > 0) heads.push_back({r, h.nStartLine, rowsInLayer});
            }
        }
        return heads;
    }

    // The pass buffer sizes, the cache rule and the memory the job needs.
    bool BufferLayout()
    {
        const int census = C.mappedLines > 0 ? C.mappedLines : g.slotCount;
        g.groupRowBytes = uint64_t(std::max(I.passLineWidth, 0)) * uint64_t(g.columnBytes) + 4096 + xMarginBytes;
        g.passDataSize = uint64_t(census) * g.groupRowBytes + kPassDataSpare;
        g.passBufferSize = (uint64_t(P.nHeadGroups) + 2) * kGroupGap + g.passDataSize;
        g.passBufSize = uint32_t(std::min<uint64_t>(g.passDataSize, UINT32_MAX));
        g.lineParity = IsParityWiredHead(headType);
        g.passCache = g.totalPasses < kCacheBelowPasses && !I.headAreaControl;
        if (g.passCache && I.freeBytes < uint64_t(g.totalPasses) * g.passBufferSize) {
            PassLog(LogLevel::Info, "%llu bytes free: passes are not kept",
                    static_cast<unsigned long long>(I.freeBytes));
            g.passCache = false;
        }
        if (g.passDataSize > UINT32_MAX || I.freeBytes < 3 * g.passBufferSize + kMemoryReserve) {
            PassLog(LogLevel::Error, "%llu bytes free; the job needs %llu",
                    static_cast<unsigned long long>(I.freeBytes),
                    static_cast<unsigned long long>(3 * g.passBufferSize + kMemoryReserve));
            return Fail(-8);
        }
        return true;
    }

    // Head-group areas: each on a 64 KiB boundary after the previous group's data, with a first-column alignment
    // that puts trimmed starts on 128-byte boundaries.
    void GroupAreas()
    {
        int prev = -1;
        for (int gr = 0; gr < 4; ++gr) {
            if ((C.headGroupMask & (1u << gr)) == 0) continue;
            if (prev >= 0) {
                const uint64_t at = uint64_t(C.groupFirst[size_t(gr)] - C.groupFirst[size_t(prev)]) * g.groupRowBytes +
                                    kGroupGap + g.groupArea[size_t(prev)];
                g.groupArea[size_t(gr)] = uint32_t(at / kGroupAlign * kGroupAlign);
            }
            const uint32_t stride = uint32_t(C.groupChannels[size_t(gr)]) * uint32_t(g.columnBytes);
            g.groupStride[size_t(gr)] = stride;
            uint32_t align = 1;
            while (align < 129 && (uint64_t(stride) * align) % 128 != 0)
                ++align;
            g.groupAlign[size_t(gr)] = align;
            prev = gr;
        }
    }

    const tag_PRINT_PARAM& P;
    const tag_PRT_IMAGE_INFO& img;
    const ChannelCensus& C;
    const GeometryInput& I;
    const uint32_t headType;
    const int pc, rows, stacked, lines, nozzles, dataRows, bpl;
    const bool alt;
    JobGeometry g;
    // Handed from step to step.
    std::array<int, kMaxRows> rowNozzles{};
    std::array<bool, kMaxRows> oneHeadRow{};
    int whiteRows = 0;
    int n = 0;      // usable rows
    int layers = 1; // at least 1
    int q = 0;      // rows of one layer
    int s = 0, used = 0, feather = 0, f = 0, total = 0;
    bool yRelative = false;
    uint64_t xMarginBytes = 0;
};

} // namespace

ZeroDivisor FindZeroDivisor(const tag_PRINT_PARAM& P, int passCount)
{
    const ZeroDivisor checks[] = {
        {"pass count", passCount},
        {"head-group count", P.nHeadGroups},
        {"nozzle-line count", P.nSplitCount},
        {"jet rate", P.nJetRate},
    };
    for (const ZeroDivisor& c : checks)
        if (c.value <= 0) return c;
    return {};
}

void LogZeroDivisor(const ZeroDivisor& zero)
{
    PassLog(LogLevel::Error, "job refused: the printer configuration has a %s of %lld", zero.what,
            static_cast<long long>(zero.value));
}

NozzleSpan ResolveNozzleSpan(const tag_PRINT_PARAM& P)
{
    NozzleSpan span;
    span.rows = int(std::min<uint32_t>(P.nJetsPerGroup, 1u << 16));
    if (P.nJetRate == 2) {
        span.rows *= 2;
        span.multiplier = 2;
    }
    if (IsStaggeredHead(P.nHeadType)) span.rows = kStaggeredNozzles;
    return span;
}

ChannelCensus TakeChannelCensus(const tag_PRINT_PARAM& P)
{
    ChannelCensus c;
    c.channelsPerGroup = P.nHeadGroups > 0 ? int(P.nChannelCount / P.nHeadGroups) : 0;
    std::array<bool, 256> used{};
    ChannelMap(P).ForEach([&](const MappedChannel& e) {
        used[e.channel] = true;
        ++c.mappedLines;
        if (P.ColourKind[e.colour] & layer_kind::kColour) c.colourColumnMask |= 1u << e.group;
    });
    int columns = 0;
    for (int j = 0; j < 8; ++j) {
        if (c.colourColumnMask & (1u << j)) c.colourColumnIndex[size_t(j)] = columns++;
    }
    c.colourColumns = std::max(columns, 1);
    int running = 0;
    for (int ch = 0; ch < 256; ++ch) {
        if (!used[size_t(ch)]) continue;
        // Fewer channels than groups leaves no group width: every channel then counts to the first group.
        int q = c.channelsPerGroup > 0 ? ch / c.channelsPerGroup : 0;
        if (q >= 4) q = 0;
        if (c.groupChannels[size_t(q)] == 0) {
            c.groupFirst[size_t(q)] = running;
            c.headGroupMask |= 1u << q;
            ++c.headGroupCount;
        }
        ++c.groupChannels[size_t(q)];
        c.denseIndex[size_t(ch)] = running++;
    }
    return c;
}

JobGeometry ComputeJobGeometry(const tag_PRINT_PARAM& P, const tag_PRT_IMAGE_INFO& image, const ChannelCensus& census,
                               const GeometryInput& in)
{
    return GeometryBuilder(P, image, census, in).Run();
}

PassLineInput PassLineInputOf(const JobGeometry& g, const GeometryInput& in, int stacked)
{
    PassLineInput out;
    out.passCount = std::max(in.passCount, 1);
    out.usable = g.jetsUsed - g.featherJets - (in.alternatingHalves ? g.stepRows : 0);
    out.zeroLines = g.zeroLines;
    out.bandMargin = g.bandMargin;
    out.imageHeight = g.imageHeight;
    out.stepPrint = in.stepPrint;
    out.pairedPasses = in.pairedPasses;
    out.passDivider = in.passDivider;
    out.reLines = in.passDivider > 0 ? in.reLines : 0;
    out.xDivider = in.xDivider;
    out.microJetLines = in.microJetLines;
    out.microJetSteps = in.microJetSteps;
    for (int c = 0; c < stacked; ++c)
        out.rowsUsedRow0.push_back(g.heads[0][size_t(c)].nRowsUsed);
    return out;
}

int PassVerticalOffsetOf(const GeometryInput& in, int p)
{
    if (in.passLineOffset) {
        const int v = in.passLineOffset(p);
        if (v >= 0) return v;
    }
    const int pc = std::max(in.passCount, 1);
    return VPassOffset(unsigned(((p % pc) + pc) % pc), in.passCount, in.xDivider, in.simpleVOffset, in.maskParts);
}

int PassesForHeight(const JobGeometry& g, const GeometryInput& in, int stacked, int height)
{
    const int pc = std::max(in.passCount, 1);
    const bool alt = in.alternatingHalves;
    const int u = std::max(g.jetsUsed - g.featherJets - (alt ? g.stepRows : 0), 1);
    const int zero = g.zeroLines;
    const int linesToPrint = height - pc + 1 + zero;
    int total = 0;
    if (!in.stepPrint) {
        total = (linesToPrint + u - 1) / u;
        if (linesToPrint <= 0) total = 0;
        if (total > 0 && height < (total - 1) * u + ((total - 1) % pc) - zero) --total;
    } else {
        // Band g of step print holds the pass count x u lines from g x pass count x u - zero lines on: the job
        // takes the bands that reach the image's last line.
        const int perClass = (height + zero + pc - 1) / pc;
        total = perClass > 0 ? ((perClass + u - 1) / u) * pc : 0;
    }
    total = std::max(total, pc);
    // The count above follows the feed alone and can leave the last lines of a residue class to no pass (the
    // vertical pass offsets place the classes' last passes differently): the job gets the passes it needs to
    // print them.
    if (!in.stepPrint && !alt && !(in.modeFlags & mode_flag::kHeadAreaLine)) {
        PassLineInput pl = PassLineInputOf(g, in, stacked);
        pl.imageHeight = height;
        total = PassesToCover(pl, total, g.printingHeads, [&in](int p) { return PassVerticalOffsetOf(in, p); });
    }
    if (alt) ++total;
    return total;
}

int ReaderStartLine(const JobGeometry& g, const GeometryInput& in, int stacked, int pass, bool reverseOrder)
{
    const int p = reverseOrder ? g.totalPasses - pass - 1 : pass;
    PassLineInput pl = PassLineInputOf(g, in, stacked);
    pl.bandMargin = 0;
    const int line = ComputePassLine(pl, p, PassVerticalOffsetOf(in, p)).line;
    const int first = reverseOrder ? g.imageHeight - g.marginRows - line - 1 : line;
    return first - g.preBufferLines;
}

float DistanceToZero(const JobGeometry& g, const GeometryInput& in, int stacked, int pass, bool reverseOrder)
{
    const int pc = std::max(in.passCount, 1);
    const int p = reverseOrder ? g.totalPasses - pass - 1 : pass;
    const int v = PassVerticalOffsetOf(in, p);
    int line = 0;
    if (in.stepPrint) {
        line = ComputePassLine(PassLineInputOf(g, in, stacked), p, v).line;
    } else {
        const int u = g.jetsUsed - g.featherJets - (in.alternatingHalves ? g.stepRows : 0);
        line = u * p - g.zeroLines + g.minCorrection + v;
    }
    return float(line) / float(pc);
}
