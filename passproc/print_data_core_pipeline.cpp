// The pass pipeline: each ProcessPass call sends the pass the previous call prepared and prepares the next one:
// where it lies over the image, the lines from the readers, the head data of every channel with its masks,
// the converter threads' head columns collected into the pass buffer, and the trim to the data columns.
// Short jobs keep their passes so that the same job can be printed again without image processing.
#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "common/channel_map.h"
#include "common/head_kinds.h"
#include "common/record_flags.h"
#include "passproc/convert/channel_convert.h"
#include "passproc/internal/head_layout.h"
#include "passproc/internal/passlog.h"
#include "passproc/internal/print_data_core.h"
#include "passproc/phacontroller.h"

namespace {

int FloorTo(int v, int unit)
{
    if (unit <= 1) return v;
    const int q = v / unit;
    return (q * unit > v ? q - 1 : q) * unit;
}

int64_t FloorDiv(int64_t a, int64_t b)
{
    const int64_t q = a / b;
    return (q * b > a) ? q - 1 : q;
}

} // namespace

// ---- ProcessPass ----

int CPrintDataCore::ProcessPass(unsigned pass, tag_PASSIMG_DES** out)
{
    m_passBuffers.WaitForTouch();
    if (m_kept.Replaying()) return ReplayPass(out);
    if (!m_bJobStarted || !m_pParam) {
        PassLog(LogLevel::Error, "pass %u asked for without a started job", pass);
        return 0;
    }
    const tag_PRINT_PARAM& P = *m_pParam;

    // Send the pass the previous call prepared. A refusal changes nothing, so the same call sends it again.
    if (m_workPass.nState == 2) {
        if (m_writeData && !m_workPass.bEmpty) {
            const uint64_t t = m_stages.Start();
            const int taken = m_workPass.pData ? m_writeData(m_writeUser, int(m_workPass.nBank),
                                                             m_workPass.pData + m_workPass.nStartOffset,
                                                             m_workPass.nEndOffset - m_workPass.nStartOffset)
                                               : 0;
            m_stages.Add(&StageTimes::callback, t);
            if (taken == 0) return kPassRefused;
        } else if (!m_writeData) {
            m_workPass.bNotSent = 1;
        }
        m_workPass.nState = 3;
        std::memcpy(&m_returnedPass, &m_workPass, sizeof m_returnedPass);
        // A kept pass is one that was sent: the descriptor of the priming call is no pass of the job and is
        // never kept, and a refused pass is kept only once a repeated call has sent it.
        if (m_geo.passCache) m_kept.KeepSent(m_returnedPass);
    }

    // The buffer of this pass.
    m_workPass.nBufIndex ^= 1u;
    m_bWorkPassZeroed = false;
    if (m_geo.passCache) {
        uint8_t* buffer = m_kept.NewBuffer(size_t(m_geo.passBufferSize), m_passBuffers.ReleaseGuard());
        if (!buffer) {
            PassLog(LogLevel::Error, "pass %u: a pass buffer of %llu bytes could not be allocated", pass,
                    static_cast<unsigned long long>(m_geo.passBufferSize));
            if (out) *out = &m_returnedPass;
            return kPassNoBuffer;
        }
        m_workPass.pData = buffer;
        m_bWorkPassZeroed = true;
    } else {
        m_workPass.pData = m_workPass.nBufIndex ? m_passBuffers.B() : m_passBuffers.A();
    }
    if (!m_workPass.pData) {
        PassLog(LogLevel::Error, "pass %u: the job has no pass buffers", pass);
        if (out) *out = &m_returnedPass;
        return kPassNoBuffer;
    }

    // Direction and bank.
    if (m_bFirstPass) {
        if (!P.bFixedDirection && m_feather.bAlternatingHalves) m_geo.direction = m_nStartHalf == 0 ? 1 : 0;
    } else {
        if (m_job.modeFlags & mode_flag::kFlipDirection) {
            m_geo.direction ^= 1;
        } else if (P.bFixedDirection) {
            m_geo.direction = int(P.nFixedDirection & 1u);
        } else {
            // A trimmed pass without data was not printed: the next one prints in the direction it would have.
            const bool stay = P.bTrimPasses && (P.dwPrintOptions & print_opt::kUvLampMask) == 0 &&
                              !m_feather.bAlternatingHalves && m_nPrevFirstCol >= m_nPrevLastCol;
            if (!stay) m_geo.direction ^= 1;
        }
        m_nBank ^= 1;
    }
    m_workPass.nBank = uint32_t(m_nBank);

    // Prepare this pass; it goes out with the next call.
    const int result = ReadyPassData(int(pass));
    std::fill(std::begin(m_workPass.fInk), std::end(m_workPass.fInk), 0.0f);
    m_nCurrentPass = int(pass);
    if (result > 0) {
        // A kept pass's fresh buffer is written and sent up to its data size: its pages mapped in one call cost
        // less than one stop each (the first three were mapped ahead).
        if (m_geo.passCache && !m_passBuffers.TouchedAhead(m_workPass.pData))
            TouchZeroedPages(m_workPass.pData, size_t(m_geo.passDataSize));
        DistributePrintHeadData(pass);
    } else {
        // Past the end, aborted or failed: the pass is never printed, so it is not sent either.
        m_workPass.bEmpty = 1;
    }
    m_workPass.nState = 2;
    m_nPrevFirstCol = m_workPass.nFirstCol;
    m_nPrevLastCol = m_workPass.nLastCol;
    m_bFirstPassDone = 1;
    m_stages.CountPass();
    if (out) *out = &m_returnedPass;
    // The first pass after the job start is prepared: the third buffer's touch goes now or never (a pass not
    // prepared leaves it to its pass).
    if (m_passBuffers.HasLater()) {
        if (result > 0 && m_geo.passCache)
            m_passBuffers.TouchLater(size_t(m_geo.passDataSize));
        else
            m_passBuffers.DropLater();
    }

    // Report the previous pass's result; a failed job keeps no passes.
    const int previous = m_nLastResult;
    m_nLastResult = result;
    if (m_geo.passCache && result < 0) ClearPassList();
    return previous;
}

int CPrintDataCore::ReplayPass(tag_PASSIMG_DES** out)
{
    // The driver primes the pipeline once before the first pass, as for a prepared job: that call sends nothing.
    if (!m_bFirstPassDone) {
        m_bFirstPassDone = 1;
        return 1;
    }
    // A refused pass stays next: the repeated call sends it, not the next one.
    const int sent = m_kept.SendNext(m_writeData, m_writeUser, m_returnedPass);
    if (sent == 1 && out) *out = &m_returnedPass;
    return sent;
}

// ---- ReadyPassData ----

int CPrintDataCore::ReadyPassData(int pass)
{
    const tag_PRINT_PARAM& P = *m_pParam;
    tag_PASSIMG_DES& d = m_workPass;
    // Reset the descriptor for this pass.
    d.bEmpty = 0;
    d.bStepGroupFirst = 0;
    d.nLineWidth = uint32_t(m_job.passLineWidth + m_geo.maxHeadXOffset);
    d.nState = 1;
    d.nFirstCol = m_job.columnsPerLine - 1;
    d.nLastCol = 0;
    d.nPassIndex = uint32_t(pass);
    const int quantum = std::max(m_job.feedQuantum, 1);
    const int previousBand = FloorTo(m_nBandStart, quantum);
    const int pc = std::max(m_job.passCount, 1);
    const int H = m_geo.imageHeight;

    // The pass of the image: counted from the end in reverse order.
    int p = pass;
    if (m_job.reverseOrder) {
        p = m_geo.totalPasses - pass - 1;
        if (p < 0) {
            m_bEndOfJob = 1;
            d.nFeed = 0;
            return 0;
        }
    }
    // The image line under nozzle 0 and the band start.
    const int v = PassVerticalOffset(p);
    const PassLine pl = ComputePassLine(MakePassLineInput(), p, v);
    if (pl.pastEnd) {
        m_bEndOfJob = 1;
        d.nFeed = 0;
        return 0;
    }
    int line = pl.line;
    m_nStepBandLine = pl.stepBandLine;
    m_nMicroOffset = pl.microOffset;
    if (pl.stepGroupFirst) d.bStepGroupFirst = 1;
    if (pl.hasBandStart) {
        m_nBandStart = line;
        m_bHasBandStart = 1;
    }

    // The vertical image offset of a position change approaches its target pass by pass; lines before the last
    // request are gone from the readers.
    line += m_position.Advance(m_nLastRequestedLine + m_geo.preBufferLines - line);
    if (m_job.modeFlags & mode_flag::kHeadAreaLine) {
        const int stacked = int(std::clamp<uint32_t>(P.nGroups, 1, kMaxStacked));
        line = stacked * m_geo.span.rows * p;
    }
    m_nPassLine = line;

    // Feed position and the column phase of the X divider.
    if (line < H) {
        if (!m_job.reverseOrder)
            d.nFeedPos = line / pc;
        else
            d.nFeedPos = line >= 0 ? (H - line) / pc : H / pc;
    } else {
        d.nFeedPos = m_job.reverseOrder ? 0 : H / pc;
    }
    d.nXPhaseOffset = 0;
    m_nColumnPhase = 0;
    if (m_job.xDivider == 2) {
        m_nColumnPhase = (((line / std::max(m_job.whiteRepeat, 1)) % 2) + 2) % 2;
        // A mirrored job turns the line across X: the file's columns of this phase stand at the other phase's
        // places of the printed image (the pass line is the image rounded up to whole phases, an even width; the
        // conversion takes its columns on the same slots).
        const int printedPhase = m_job.mirror ? 1 - m_nColumnPhase : m_nColumnPhase;
        // The pass line is placed by its last column. Of an odd-width image turned across X the column that makes
        // the phases whole stands first, before the image; unturned it stands last, after the image's last
        // column, and would put every column of the image one column from where the image's own width puts it:
        // the columns move back by that one.
        const int pad = m_job.mirror ? 0 : m_job.padColumns;
        d.nXPhaseOffset = uint32_t(m_geo.xStep * (printedPhase + pad));
    }
    // Direction from the head-area ranges, when they give one.
    if (m_job.headAreaRanges) {
        const int dir = ThePHAController().GetPassDir(line);
        if (dir == 0 || dir == 1) m_geo.direction = dir;
        if (dir >= 0 && P.bHomeRight) m_geo.direction ^= 1;
    }
    d.nDirection = uint32_t(m_geo.direction);
    // Past the last line: the job ends.
    if (!m_job.reverseOrder && line >= H) {
        m_bEndOfJob = 1;
        d.nFeed = 0;
        return 0;
    }
    // The feed from the previous band start, in 48ths of a nozzle row of the pass grid.
    int feed = 0;
    if (m_bFirstPass) {
        m_bFirstPass = 0;
        m_nFeedLines48 = 0;
        m_nFeedCounts = 0;
    } else {
        feed = FloorTo(m_nBandStart, quantum) - previousBand;
    }
    d.nImageLine = line * (m_job.divided ? std::max(m_job.doublePassDivider, 1) : 1);
    // A nozzle row is pass count lines and 48 counts. Where the pass count does not divide 48 a feed is no whole
    // number of counts: each feed moves to the nearest count of where the lines fed so far lie, so the remainder
    // is carried on instead of lost and the feeds of a job add up to its lines.
    m_nFeedLines48 += int64_t(feed) * 48;
    const int64_t position = FloorDiv(2 * m_nFeedLines48 + pc, 2 * int64_t(pc));
    feed = int(position - m_nFeedCounts);
    m_nFeedCounts = position;
    if (m_job.headAreaRanges && feed > 192) {
        const float rate = ThePHAController().GetStepRate();
        if (rate < 0.95f) feed = int(float(feed) * rate);
    }
    d.bNoFeed = 0;
    if (m_job.modeFlags & mode_flag::kNoFeed) {
        d.bNoFeed = 1;
        if (!(m_job.passDivider > 0 && feed <= 192)) feed = 0;
    }
    d.nFeed = feed;

    // The lines of this pass from the readers.
    if (m_bAbort.load(std::memory_order_acquire)) return 0;
    const uint64_t t = m_stages.Start();
    int first =
        m_job.reverseOrder ? H - line - m_geo.marginRows - 1 - m_geo.preBufferLines : line - m_geo.preBufferLines;
    first = std::max(first, m_nLastRequestedLine);
    const int count = m_geo.marginRows + 2 * m_geo.preBufferLines;
    const int divider = m_job.divided ? std::max(m_job.doublePassDivider, 1) : 0;
    int result = 1;
    for (int i = 0; i < m_nJobImages; ++i)
        result = m_readers[size_t(i)].HandOff(first, count, &m_bAbort, divider);
    m_stages.Add(&StageTimes::handOff, t);
    if (result > 0 && m_startPass) m_startPass(m_startPassUser, &m_workPass, &m_bStop);
    m_nLastRequestedLine = first;
    if (result < 0) PassLog(LogLevel::Error, "pass %d: the readers failed with %d", pass, result);
    return result;
}

// ---- Line access ----

int CPrintDataCore::GetClrDataIndex(int headRow, int stacked, int line) const
{
    const int planes = m_pImageInfo ? m_pImageInfo->nPlanes : 0;
    const int rows = m_pParam ? int(std::min<uint32_t>(m_pParam->nColours, kMaxRows)) : 0;
    const int last = std::max(planes - 1, 0);
    if (m_job.headAreaRanges && planes > rows && (headRow == 0 || (m_job.modeFlags & mode_flag::kHeadAreaPlanes))) {
        if (m_job.modeFlags & mode_flag::kLastPlaneFirst) return headRow == 0 && stacked != 0 ? last : headRow;
        const bool b17 = (m_job.modeFlags & mode_flag::kHeadAreaPlanes) != 0;
        if (line == 0 && b17) return last;
        if (line != 0 && b17) return headRow;
        if (stacked > 0) return last;
        if (line > 0 && !(m_job.modeFlags & mode_flag::kKeepPlane)) return last;
        return headRow;
    }
    if (m_pParam && m_pParam->bColourPlaneMap && !m_job.headAreaControl && headRow >= 0 && headRow < kMaxRows)
        return m_pParam->ColourPlane[headRow];
    return headRow;
}

unsigned char* CPrintDataCore::GetLineData(int line, int colourIndex, unsigned rowFlags, int repeatPhase, int stacked,
                                           int image)
{
    unsigned kind = CImgLineReader::kColour;
    if (rowFlags & layer_kind::kColour) {
        if (!m_bColour) return nullptr;
    } else if (rowFlags & layer_kind::kWhite) {
        if (!m_bWhite) return nullptr;
        kind = CImgLineReader::kWhite;
    } else if (rowFlags & layer_kind::kVarnish) {
        if (!m_bVarnish) return nullptr;
        kind = CImgLineReader::kVarnish;
    }
    if (image < 0 || image >= m_nImages || image >= m_nJobImages) return nullptr;
    CImgLineReader& reader = m_readers[size_t(image)];
    int divider = 0;
    int offset = 0;
    if (m_job.divided) {
        divider = std::max(m_job.doublePassDivider, 1);
        offset = m_job.combinedLine ? -1 : m_census.colourColumnIndex[size_t(std::clamp(stacked, 0, 7))];
    }
    const unsigned channel = unsigned(std::max(colourIndex, 0));
    if (m_job.reverseOrder)
        return reader.LineAddress(m_geo.imageHeight - line - 1, channel, kind, repeatPhase, divider, offset);
    if (!m_position.Skews()) return reader.LineAddress(line, channel, kind, repeatPhase, divider, offset);

    // The skew of a position change: each 4-byte word comes from the line its shift names.
    const int bpl = m_pImageInfo ? std::max(m_pImageInfo->nBytesPerLine, 0) : 0;
    const int words = bpl / 4;
    if (size_t(bpl) > m_position.LineSize())
        return reader.LineAddress(line, channel, kind, repeatPhase, divider, offset);
    const uint8_t* source = reader.LineAddress(line, channel, kind, repeatPhase, divider, offset);
    int previous = 0;
    uint8_t* out = m_position.Line();
    for (int i = 0; i < words; ++i) {
        const int shift = std::min(m_position.ShiftAt(i, bpl), m_geo.preBufferLines);
        if (shift != previous && shift > 0) {
            source = reader.LineAddress(line + shift, channel, kind, repeatPhase, divider, offset);
            previous = shift;
        }
        if (source)
            std::memcpy(out + 4 * i, source + 4 * i, 4);
        else
            std::memset(out + 4 * i, 0, 4);
    }
    for (int j = words * 4; j < bpl; ++j)
        out[j] = source ? source[j] : 0;
    return out;
}

// ---- DistributePrintHeadData ----

// What every channel of a pass reads: the head layout of the parameter block, the image line and the pass's
// layer and half rules.
struct CPrintDataCore::PassLayout
{
    uint32_t headType = 0;
    int rows = 0, stacked = 1, lines = 1, nozzles = 0, dataRows = 0, leading = 0, perLine = 1;
    int blockRows = 0; // rows of a slot's source block
    int bpl = 0;       // image bytes per line
    int pc = 1;        // pass count
    int height = 0;    // image height
    int slots = 0;
    int repeat = 1;   // white repeat factor
    bool alt = false; // alternating halves
    int half = 0;     // the half this pass prints in alternating halves
    int directionFlag = 0;
};

// One channel of one head while its nozzles are walked.
struct CPrintDataCore::ChannelRun
{
    int r = 0, c = 0, l = 0;
    uint32_t ch = 0;
    unsigned rowFlags = 0;
    bool colourRow = false;
    const HeadGeom* head = nullptr;
    int headLine = 0;    // image line under the head's first nozzle
    int nextOverlap = 0; // rows the next stacked head shares with this one
    int colourIndex = 0;
    Slot* slot = nullptr;
};

namespace {

// The row of nozzle k (of line channel ch) in a slot's source block, by head type; the heads with their own
// row order place the rows of a line apart.
int SourceRowOf(const tag_PRINT_PARAM& P, uint32_t headType, uint32_t ch, int k, int leading, int perLine, int dataRows)
{
    if (headType == kHeadTypeInterleaved) {
        const int rr = P.bHeadsFlipped ? perLine - k - 1 : k;
        return k % 2 == 0 ? (rr >= 180 ? 185 : 191) - rr / 2 : rr / 2 + (rr < 180 ? 198 : 204);
    }
    if (headType == kHeadTypeHalfSwapped) {
        const bool flipped = (P.bHeadsFlipped != 0) != (ch % 2 == 1);
        const int index = flipped ? leading - k - 1 + perLine : k + leading;
        const int halfLine = perLine / 2;
        return index < halfLine ? index + halfLine : index - halfLine;
    }
    if (headType == kHeadTypeFolded) {
        const int h = dataRows / 2;
        const int halfLine = perLine / 2;
        int row = 0;
        if (!P.bHeadsFlipped) {
            if (k < halfLine)
                row = (ch & 8u) ? h + k : h - k - 1 + halfLine;
            else
                row = (ch & 8u) ? k - halfLine : perLine - k - 1;
        } else {
            row = k < halfLine ? halfLine - k - 1 : h - k - 1 + perLine;
        }
        return leading + row;
    }
    return leading + k;
}

} // namespace

CPrintDataCore::PassLayout CPrintDataCore::MakePassLayout() const
{
    const tag_PRINT_PARAM& P = *m_pParam;
    PassLayout L;
    L.headType = P.nHeadType;
    L.rows = int(std::min<uint32_t>(P.nColours, kMaxRows));
    L.stacked = int(std::clamp<uint32_t>(P.nGroups, 1, kMaxStacked));
    L.lines = int(std::clamp<uint32_t>(P.nSplitCount, 1, kMaxLines));
    L.nozzles = int(std::min<uint32_t>(P.nJetsPerGroup, 1u << 16));
    L.dataRows = int(std::min<uint32_t>(P.nDataLines, 1u << 16));
    L.leading = int(std::min<uint32_t>(P.nDataLineOffset, 1u << 16));
    L.perLine = std::max(L.nozzles / L.lines, 1);
    // Rows of a slot's source block: the staggered head has one per placement entry, more than its column holds.
    L.blockRows = IsStaggeredHead(L.headType) ? int(convert::kPlacementRows) : L.dataRows + 16;
    L.bpl = m_pImageInfo ? std::max(m_pImageInfo->nBytesPerLine, 0) : 0;
    L.pc = std::max(m_job.passCount, 1);
    L.height = m_geo.imageHeight;
    L.slots = SlotCount();
    L.repeat = std::max(m_job.whiteRepeat, 1);
    L.alt = m_feather.bAlternatingHalves != 0;
    L.half = m_nStartHalf ^ m_geo.direction;
    L.directionFlag = L.alt ? L.half : m_geo.direction;
    return L;
}

void CPrintDataCore::BeginPassDistribution(const PassLayout& L)
{
    const tag_PRINT_PARAM& P = *m_pParam;
    tag_PASSIMG_DES& d = m_workPass;
    // The varnish mask's phase of this pass differs from the last one's.
    int phase = 8 * (m_random.Next() % 16);
    if (phase == m_nLastPhase) phase = phase < 120 ? phase + 4 : phase - 4;
    m_nLastPhase = phase;
    m_masks.Layers().nVarnishPhase = phase;

    // Direction of the data, colour-bar ends and the conversion values of the pass.
    m_nDataDirection = m_geo.direction ^ (P.bHomeRight ? 1 : 0);
    m_nFlipBase = m_job.mirror ? m_nDataDirection : (m_nDataDirection ^ 1);
    m_bBarStart = m_bBarEnd = false;
    if (m_job.barSide == 3) {
        m_bBarStart = m_bBarEnd = true;
    } else if (m_job.barSide == 1) {
        (m_nDataDirection == 0 ? m_bBarStart : m_bBarEnd) = true;
    } else if (m_job.barSide == 2) {
        (m_nDataDirection == 0 ? m_bBarEnd : m_bBarStart) = true;
    }
    m_nBarShift = m_bBarStart ? m_job.barTotal : 0;
    const std::array<uint32_t, 5> params{uint32_t(L.bpl), uint32_t(L.dataRows), uint32_t(m_nFlipBase ^ 1),
                                         (uint32_t(L.dataRows) * uint32_t(m_job.bitsPerPixel)) % 32 != 0 ? 1u : 0u,
                                         uint32_t(m_nDataDirection ^ 1)};
    SetPassConversion(params, m_nColumnPhase, m_geo.columnBytes);

    // Clear the pass buffer unless it is fresh from zeroed pages.
    if (d.pData && !m_bWorkPassZeroed) std::memset(d.pData, 0, size_t(m_geo.passDataSize));
    m_bWorkPassZeroed = false;
    m_bAnyActive = 0;
}

void CPrintDataCore::DistributePrintHeadData(unsigned pass)
{
    const tag_PRINT_PARAM& P = *m_pParam;
    tag_PASSIMG_DES& d = m_workPass;
    const uint64_t tDistribute = m_stages.Start();
    const PassLayout L = MakePassLayout();
    BeginPassDistribution(L);
    std::array<uint32_t, 256> slotColumns{};
    if (!m_bNoData && d.pData && L.bpl > 0) {
        // Every channel of every head.
        const ChannelMap map(P, uint32_t(L.slots));
        for (int r = 0; r < L.rows; ++r) {
            ChannelRun run;
            run.r = r;
            run.rowFlags = m_job.headAreaControl ? layer_kind::kColour : unsigned(P.ColourKind[r]);
            run.colourRow = (run.rowFlags & layer_kind::kColour) != 0;
            for (int c = 0; c < L.stacked; ++c) {
                run.c = c;
                run.head = &m_geo.heads[size_t(r)][size_t(c)];
                run.headLine = run.head->nStartLine + m_nPassLine;
                run.nextOverlap = c + 1 < L.stacked ? m_geo.heads[size_t(r)][size_t(c + 1)].nOverlap : 0;
                map.ForEachOfHead(r, c, [&](const MappedChannel& e) {
                    run.l = e.split;
                    run.ch = e.channel;
                    DistributeChannel(L, pass, run, slotColumns);
                });
            }
        }
    }
    m_stages.Add(&StageTimes::distribute, tDistribute);

    // The converted channels into the pass buffer.
    const uint64_t tCollect = m_stages.Start();
    m_pool.Collect([&](int s) { CollectSlot(s, slotColumns); });
    m_stages.Add(&StageTimes::collect, tCollect);
    // Trim the pass to its printed columns.
    TrimPass();
}

void CPrintDataCore::DistributeChannel(const PassLayout& L, unsigned pass, ChannelRun& run,
                                       std::array<uint32_t, 256>& slotColumns)
{
    const tag_PRINT_PARAM& P = *m_pParam;
    tag_PASSIMG_DES& d = m_workPass;
    const uint32_t ch = run.ch;
    Slot& slot = m_pool.At(int(ch));
    if (!slot.source || slot.sourceBytes < m_geo.slotBufferSize) {
        if (!m_pool.PrepareSlot(int(ch), m_geo.slotBufferSize, m_geo.slotBufferSize)) return;
    }
    run.slot = &slot;
    // Where the converted channel goes: the pass buffer itself for the heads with their own conversion.
    const int group = m_census.channelsPerGroup > 0 ? std::min(int(ch) / m_census.channelsPerGroup, 3) : 0;
    const int dense = m_census.denseIndex[ch] - m_census.groupFirst[size_t(group)];
    const int xOffset = m_geo.channelXOffset[ch][size_t(m_nDataDirection)];
    if (HasOwnConversion(L.headType)) {
        const int block = IsAngledHead(L.headType) ? dense / 32 * 32 : dense;
        slot.destination = d.pData + d.nGroupArea[group] + size_t(m_geo.columnBytes) * size_t(block) +
                           size_t(xOffset + m_nBarShift) * m_geo.groupStride[size_t(group)];
        slot.destinationStride = m_geo.groupStride[size_t(group)];
    } else {
        slot.destination = slot.ownedDestination.get();
    }
    slot.rowMap.fill(0);
    run.colourIndex = GetClrDataIndex(run.r, run.c, run.l);
    // Every nozzle of the line.
    for (int n = run.l, k = 0; n < L.nozzles; n += L.lines, ++k)
        FillNozzleRow(L, pass, run, n, k);

    // Channel off: nothing printed. Else the slot's flip by head type, and the slot goes to a converter.
    slot.headRow = uint32_t(run.r);
    slot.inkChannel = P.InkChannel[run.r] & 15u;
    if (P.dwChannelOn[ch] == 0) {
        if (slot.destination && !HasOwnConversion(L.headType)) std::memset(slot.destination, 0, slot.destinationBytes);
        return;
    }
    const bool mounted = P.bHeadsFlipped != 0;
    if (IsParityWiredHead(L.headType))
        slot.flip = ParityRowsReversed(L.headType, ch, mounted) ? 1u : 0u;
    else if (HasFixedRowOrder(L.headType))
        slot.flip = 0;
    else
        slot.flip = mounted ? 0u : 1u;
    slotColumns[ch] = 1;
    m_bAnyActive = 1;
    m_pool.HandOver(int(ch));
}

void CPrintDataCore::FillNozzleRow(const PassLayout& L, unsigned pass, const ChannelRun& run, int n, int k)
{
    const HeadGeom& head = *run.head;
    Slot& slot = *run.slot;
    const int l = run.l;
    // The nozzle's row in its head and in its line.
    int rowInHead = 0;
    int rowInLine = 0;
    if (IsAngledHead(L.headType)) {
        static constexpr int kShift[4] = {0, 97, 34, 131};
        static constexpr int kLead[4] = {4, 1, 3, 0};
        if (k < kLead[l % 4]) return;
        rowInHead = L.lines * k + 4 * (l / 4) + kShift[l % 4];
        rowInLine = n - L.lines * kLead[l % 4];
    } else {
        rowInHead = m_geo.span.multiplier * n - head.nOverlap;
        rowInLine = rowInHead;
    }
    // Destination row of this nozzle in the slot's source block.
    const int destRow = SourceRowOf(*m_pParam, L.headType, run.ch, k, L.leading, L.perLine, L.dataRows);
    if (destRow < 0 || destRow >= L.blockRows) return;
    uint8_t* dst = slot.source.get() + size_t(destRow) * size_t(L.bpl);

    // Over-jet: rows the next stacked head also prints.
    bool noLine = head.bEdge;
    int overJet = 0;
    if (rowInHead < 0) {
        if (run.c == 0)
            noLine = true;
        else
            overJet = rowInHead;
    } else if (run.c + 1 < L.stacked) {
        const int left = head.nRowsUsed - rowInHead;
        if (left <= 0)
            noLine = true;
        else if (left <= run.nextOverlap)
            overJet = left;
    }
    const int imageLine = L.pc * rowInHead + run.headLine;
    const bool inImage = imageLine >= 0 && imageLine < L.height;
    const int layerRow = rowInLine + head.nStartRow - m_nMicroOffset;
    int rowInLayer = 0;
    const uint8_t* fetched = noLine ? nullptr : FetchLayerLine(L, pass, run, layerRow, imageLine, rowInLayer);
    if (!fetched) {
        std::memset(dst, 0, size_t(L.bpl));
        return;
    }
    std::memcpy(dst, fetched, size_t(L.bpl));
    MaskNozzleRow(L, pass, run, dst, n, layerRow, rowInLayer, imageLine, overJet);
    if (inImage && destRow < int(slot.rowMap.size())) slot.rowMap[size_t(destRow)] = 255;
}

const uint8_t* CPrintDataCore::FetchLayerLine(const PassLayout& L, unsigned pass, const ChannelRun& run, int layerRow,
                                              int imageLine, int& rowInLayer)
{
    if (layerRow < 0) return nullptr;
    // The layer of the row: its mask word must name the row's kind, and the white repeat, the halves, the step
    // print band and the head-area ranges may leave the row out.
    const int period = std::max(m_geo.layerPeriod, 1);
    const int layer = m_job.headAreaControl ? 0 : layerRow / period;
    rowInLayer = layerRow % period;
    bool used = layer < m_job.layers && rowInLayer < m_geo.layerRows &&
                (m_job.layerMask[size_t(layer)] & run.rowFlags) != 0 &&
                (L.repeat < 2 || (run.rowFlags & layer_kind::kWhite) || int(pass) % L.repeat == 0);
    if (used && L.alt) {
        const int s = m_geo.stepRows;
        used = L.half == 0 ? rowInLayer < s * L.pc + m_geo.featherJets : rowInLayer >= s;
    }
    if (used && m_feather.bStepPrint && m_bHasBandStart) {
        // The last band, pulled back so as not to run past the image's end, starts among lines the band before
        // it printed: those stay blank, as do the lines before the band's start. A row's place in the band is
        // counted from the band's own first line, where the rows of the band before it end: a pass's micro-jet
        // offset and the pull-back move its nozzles, not its rows, so that the band's first rows (the feather
        // zone the band before prints with its last rows) are the same lines in every pass.
        const int ownStart = std::max(m_nBandStart, m_nStepBandLine);
        if (imageLine < ownStart)
            used = false;
        else
            rowInLayer = (imageLine - ownStart) / L.pc;
    }
    if (used && m_job.headAreaRanges)
        used = ThePHAController().CheckLineMask(imageLine, run.r, run.c, run.l, m_geo.direction == 1 ? 1 : 0) == 1;
    if (!used) return nullptr;
    const int image = int(layer_kind::ImageOf(m_job.layerMask[size_t(layer)]));
    return GetLineData(imageLine, run.colourIndex, run.rowFlags, int(pass) % L.repeat, run.c, image);
}

void CPrintDataCore::MaskNozzleRow(const PassLayout& L, unsigned pass, const ChannelRun& run, uint8_t* dst, int n,
                                   int layerRow, int rowInLayer, int imageLine, int overJet)
{
    m_ink.MaskInkDecData(dst, L.bpl, run.r, run.c, n);
    bool maskBits = true, featherBit = true, overJetBit = true;
    if (const QvSrcDataLineMaskFn lineMask = m_maskExtension.SrcDataLineMask()) {
        lineMask(int(pass), run.c, run.r, layerRow, imageLine, overJet, run.nextOverlap, dst, run.rowFlags);
        maskBits = !(m_geo.extFlags & 2);
        featherBit = !(m_geo.extFlags & 1);
        overJetBit = !(m_geo.extFlags & 4);
    }
    if (maskBits) {
        if (run.colourRow && m_masks.InkLimited())
            m_masks.ApplyPrint(dst, imageLine, run.r, run.c, MaskShape());
        else if (run.rowFlags & layer_kind::kWhite)
            m_masks.ApplyWhite(dst, int(pass), imageLine, run.c, LayerShape());
        else if (run.rowFlags & layer_kind::kVarnish)
            m_masks.ApplyVarnish(dst, rowInLayer, imageLine, LayerShape());
    }
    if (featherBit && m_geo.featherJets > 0)
        m_masks.ApplyFeather(dst, rowInLayer, imageLine, L.bpl, unsigned(run.r), L.directionFlag, run.rowFlags,
                             int(pass), m_feather);
    if (overJetBit && overJet != 0) CInkTables::OverJetProc(dst, overJet, 0, L.bpl);
}

void CPrintDataCore::CollectSlot(int s, const std::array<uint32_t, 256>& /*slotColumns*/)
{
    const tag_PRINT_PARAM& P = *m_pParam;
    tag_PASSIMG_DES& d = m_workPass;
    Slot& slot = m_pool.At(s);
    float ink = slot.ink;
    if (!HasOwnConversion(P.nHeadType) && slot.destination && d.pData) {
        const int group = m_census.channelsPerGroup > 0 ? std::min(s / m_census.channelsPerGroup, 3) : 0;
        const int dense = m_census.denseIndex[size_t(s)] - m_census.groupFirst[size_t(group)];
        const size_t stride = m_geo.groupStride[size_t(group)];
        const size_t cb = size_t(m_geo.columnBytes);
        const int xOffset = m_geo.channelXOffset[size_t(s)][size_t(m_nDataDirection)];
        uint8_t* base = d.pData + d.nGroupArea[group] + size_t(dense) * cb +
                        size_t(xOffset + m_job.ht15Margin + m_nBarShift) * stride;
        const int columns = m_job.columnsPerLine;
        const size_t available = cb > 0 ? slot.destinationBytes / cb : 0;
        const int copyColumns = int(std::min<size_t>(size_t(std::max(columns, 0)), available));
        const uint8_t* src = slot.destination;
        auto copyRange = [&](int at, int from, int count) {
            for (int i = 0; i < count; ++i)
                std::memcpy(base + size_t(at + i) * stride, src + size_t(from + i) * cb, cb);
        };
        const int copies = m_job.tiling ? std::max(m_job.copies, 1) : 1;
        const int partial = m_job.tiling ? std::min(m_job.partialColumns, copyColumns) : 0;
        const int pitch = copyColumns + m_job.gapColumns;
        const int wholeAt = (partial > 0 && m_nFlipBase == 1) ? partial + m_job.gapColumns : 0;
        for (int w = 0; w < copies; ++w)
            copyRange(wholeAt + w * pitch, 0, copyColumns);
        if (partial > 0) {
            if (m_nFlipBase == 0)
                copyRange(copies * pitch, 0, partial);
            else
                copyRange(0, copyColumns - partial, partial);
            ink = ink * float(copies) + (copyColumns > 0 ? ink * float(partial) / float(copyColumns) : 0.0f);
        } else if (copies > 1) {
            ink *= float(copies);
        }
        StampColourBar(slot, d.pData + d.nGroupArea[group] + size_t(dense) * cb, stride, xOffset);
    }
    if (slot.inkChannel < 16) d.fInk[slot.inkChannel] += ink;
}

// The channel's colour bar at the ends of the pass line the pass prints it on: bar r of head row r sits r row steps
// from the line's end (after the type-15 margin), measured from the channel's own X offset so that the bars of
// stacked heads meet on the media. With the bar mask on, a bar keeps its dots only in the rows that printed image
// data in this pass, so that the bar shows which nozzles were in use.
void CPrintDataCore::StampColourBar(Slot& slot, uint8_t* channelBase, size_t stride, int xOffset)
{
    if (!(m_bBarStart || m_bBarEnd) || m_job.barWidth <= 0) return;
    const int cb = m_geo.columnBytes;
    const int barRowBytes = m_masks.LayerMasks().ColourBarRowBytes();
    if (cb <= 0 || barRowBytes < cb) return;
    const uint8_t* bar = m_masks.RestoreColourBar();
    if (!bar) return;
    const int width = std::min(m_job.barWidth, m_masks.LayerMasks().ColourBarSize() / barRowBytes);
    if (m_job.barMask) {
        // One column's pattern of the rows that received image data; the conversion took the rows in reverse
        // order for a flipped slot, and so does the pattern.
        if (m_colourBarMask.size() < size_t(cb)) m_colourBarMask.resize(size_t(cb));
        uint8_t* pattern = m_colourBarMask.data();
        std::memset(pattern, 0, size_t(cb));
        const int bits = std::max(m_job.bitsPerPixel, 1);
        const int rows = cb * 8 / bits;
        for (int q = 0; q < rows && q < int(slot.rowMap.size()); ++q) {
            if (!slot.rowMap[size_t(q)]) continue;
            const int row = slot.flip ? rows - 1 - q : q;
            for (int j = 0; j < bits; ++j) {
                const int bit = row * bits + j;
                pattern[bit / 8] |= uint8_t(1u << (bit % 8));
            }
        }
        for (int i = 0; i < width; ++i) {
            uint8_t* column = m_masks.LayerMasks().ColourBar() + size_t(i) * size_t(barRowBytes);
            for (int b = 0; b < cb; ++b)
                column[b] &= pattern[b];
        }
    }
    const int rowStep = m_job.barRowStep * int(slot.headRow);
    // Columns of the pass line a channel may write: the line and the largest head X offset.
    const int limit = int(m_workPass.nLineWidth);
    auto stamp = [&](int first) {
        for (int i = 0; i < width; ++i) {
            const int column = xOffset + first + i;
            if (column < 0 || column >= limit) continue;
            uint8_t* to = channelBase + size_t(column) * stride;
            const uint8_t* from = bar + size_t(i) * size_t(barRowBytes);
            for (int b = 0; b < cb; ++b)
                to[b] |= from[b];
        }
    };
    if (m_bBarStart) stamp(m_job.ht15Margin + rowStep);
    if (m_bBarEnd) stamp(m_job.passLineWidth - m_job.ht15Margin - rowStep - m_job.barWidth - 1);
}

void CPrintDataCore::TrimPass()
{
    const tag_PRINT_PARAM& P = *m_pParam;
    tag_PASSIMG_DES& d = m_workPass;
    d.nStartOffset = 0;
    std::fill(std::begin(d.nGroupStart), std::end(d.nGroupStart), 0u);
    d.bNotSent = 0;
    // The staggered head's conversion finds no used columns; like the angled head's, its passes count as using
    // the whole line, or trimming would take every one of them for empty and print nothing.
    convert::UsedColumnRange& used = m_pool.UsedColumns();
    if (IsStaggeredHead(P.nHeadType) && m_bAnyActive) used.Merge(0, m_job.columnsPerLine);
    d.nFirstCol = std::min(used.First(), d.nFirstCol);
    d.nLastCol = std::max(used.Last(), d.nLastCol);
    if (!m_bAnyActive) {
        d.nFirstCol = m_job.columnsPerLine - 1;
        d.nLastCol = 0;
    }
    d.bTrimmed = P.bTrimPasses && !m_bNoData && !m_job.headAreaControl ? 1u : 0u;
    if (!d.bTrimmed) return;
    int first = d.nFirstCol;
    int last = d.nLastCol;
    if (first <= last && m_bAnyActive) {
        if (m_job.tiling) {
            const int pitch = m_job.columnsPerLine + m_job.gapColumns;
            last += (std::max(m_job.copies, 1) - 1) * pitch;
            if (m_job.partialColumns > 0) {
                if (m_nFlipBase == 0)
                    last = std::max(last, std::max(m_job.copies, 1) * pitch + m_job.partialColumns - 1);
                else {
                    first = 0;
                    last += m_job.partialColumns + m_job.gapColumns;
                }
            }
        }
        if (m_bBarStart) {
            first = 0;
            last += m_job.barTotal;
        }
        if (m_bBarEnd) last = m_job.passLineWidth - 1;
        d.bEmpty = 0;
    } else {
        d.bEmpty = 1;
    }
    if (!m_bAnyActive) d.bEmpty = 1;
    d.nFirstCol = first;
    d.nLastCol = last;
    if (d.bEmpty) return;
    if (m_census.headGroupCount < 2) {
        d.nStartOffset = m_geo.groupStride[0] * uint32_t(std::max(first, 0));
    } else {
        for (int g = 0; g < 4; ++g) {
            if (!(m_census.headGroupMask & (1u << g))) continue;
            const uint32_t align = std::max<uint32_t>(m_geo.groupAlign[size_t(g)], 1);
            const uint32_t column = uint32_t(std::max(first, 0)) / align * align;
            d.nGroupStart[g] = m_geo.groupStride[size_t(g)] >= 1 ? column * m_geo.groupStride[size_t(g)] : 0;
        }
    }
}

void CPrintDataCore::TouchFirstPassBuffers()
{
    m_passBuffers.TouchFirst(size_t(m_geo.passBufferSize), size_t(m_geo.passDataSize), m_geo.passCache != 0,
                             m_geo.totalPasses);
}

// ---- Job end ----

int CPrintDataCore::StopPrintProc()
{
    m_passBuffers.WaitForTouch();
    m_bStop = 1;
    // Kept passes stay for the next replay.
    if (m_kept.Replaying()) return 0;
    CloseReaders();
    m_bJobStarted = 0;
    m_position.FreeLine();
    FreePassBuffers();
    m_passBuffers.DropLater();
    if (m_geo.passCache) m_kept.DropCurrent();
    m_masks.FreePrintMask();
    m_masks.FreeFeatherAndLayerMasks();
    if (const QvReleaseMaskFn release = m_maskExtension.ReleaseMask()) release();
    ReleaseRcDataMan();
    return 0;
}

void CPrintDataCore::ClearPassList()
{
    m_passBuffers.WaitForTouch();
    m_passBuffers.DropLater();
    if (m_kept.Clear(m_workPass.pData, m_geo.passCache != 0)) m_workPass.pData = nullptr;
    m_geo.passCache = 0;
}
