// The board image buffer of the patterns printed from board memory: its layout and the placement of one head's
// page.
#include <algorithm>
#include <cstring>

#include "jobdriver/adjust/adj_pattern_gen.h"
#include "jobdriver/adjust/internal/pattern_common.h"
#include "platform/kernel/log.h"

// Lays out the board image buffer and places one head's page into it. PrepareBoardLayout turns the
// calibration table into per-channel column offsets for each direction, shifted so the smallest is
// zero. It also sets per-engine bank offsets and strides, and allocates a zeroed m_board.
// PlaceHeadBlock then reorders the page's rows for each mapped, enabled channel of one colour and
// group, packs them into columns and ORs each column into m_board at the position the layout
// gives. PrepareBoardLayout must run first: a failed or missing layout leaves m_board empty, and
// PlaceHeadBlock then does nothing.
int CAdjPatternGen::EngineOf(int channel) const
{
    // As the channel map counts them: a channel past the fourth engine belongs to the first.
    const int e = m_nChannelsPerEngine > 0 ? channel / m_nChannelsPerEngine : 0;
    return e > 3 ? 0 : e;
}

void CAdjPatternGen::PrepareBoardLayout(int passWidth, unsigned bitsPerDot, int speed, float resolution)
{
    BoardLayout l;
    // Cleared before any check, so a refused layout leaves the board empty and later placements
    // are skipped.
    m_board.clear();
    if (!m_pParam || resolution <= 0 || bitsPerDot < 1 || bitsPerDot > 8) {
        Log(LogLevel::Error, kAdjModule, "board layout: no parameter block or no pattern resolution");
        m_layout = l;
        return;
    }
    const tag_PRINT_PARAM& p = *m_pParam;
    const int b = int(bitsPerDot);
    l.bitsPerDot = b;
    // Rounds the DPI ratio, with 0.4 added before truncation and at least 1: 720 / 360 gives 2.4,
    // so 2; 1200 / 720 gives 2.07, so 2.
    l.xDivisor = std::max(1, Truncate(p.fXDpi / resolution + 0.4));
    l.slope = 62.0f * resolution / 1200.0f;
    // Clamped to 1..3 because it is used as a 1-based row of the calibration table.
    l.speedRow = std::clamp(speed, 1, 3);

    const auto& table = b == 1 ? p.nCalib0 : p.nCalib1;
    // The sentinel lies above any expected column count, so the first mapped channel replaces it.
    int lo[2] = {0x1F0000, 0x1F0000};
    int hi[2] = {0, 0};
    for (const MappedChannel& e : ChannelMap(p).All()) {
        const uint32_t ch = e.channel;
        for (int d = 0; d < 2; ++d) {
            // Rounds the calibrated value to the nearest column: a value of 7 with divisor 2 gives
            // (1 + 7) / 2 = 4.
            const int columns = (l.xDivisor / 2 + table[l.speedRow - 1][ch][d]) / l.xDivisor;
            l.offset[d][ch] = columns;
            lo[d] = std::min(lo[d], columns);
            hi[d] = std::max(hi[d], columns);
        }
    }
    for (int d = 0; d < 2; ++d) {
        if (lo[d] == 0x1F0000) lo[d] = 0; // no channel in the map
        // Every one of the 256 entries is shifted, so mapped channels end up between 0 and hi -
        // lo.
        for (int ch = 0; ch < 256; ++ch)
            l.offset[d][ch] -= lo[d];
        // The larger spread of the two directions, which widens every pass.
        l.offsetSpan = std::max(l.offsetSpan, hi[d] - lo[d]);
    }

    // Bytes of one column: 2 bits a dot over 64 data lines gives 16 bytes.
    l.lineBytes = int(unsigned(b) * p.nDataLines / 8u);
    l.passWidth = passWidth + l.offsetSpan;
    // One channel's bytes over the widened pass, plus 4096 bytes of gap.
    l.channelBlock = int64_t(l.passWidth) * l.lineBytes + 4096;
    int previous = -1;
    for (int e = 0; e < 4; ++e) {
        // Stride and length are set for every engine, but only enabled engines get a bank.
        l.columnStride[e] = b * m_nEngineColumnWords[e] * 4;
        l.bankOffset[e] = 0;
        if (!(m_dwEngineMask & (1u << e))) continue;
        // Each enabled engine after the first starts past the previous one by their channel
        // difference times channelBlock, plus 0x20000, then rounded down to a multiple of 0x10000.
        // For example, previous 0, channels 0 and 16 and a block of 10000 give 291072, rounded to
        // 262144.
        if (previous >= 0)
            l.bankOffset[e] = (l.bankOffset[previous] +
                               int64_t(m_nEngineFirst[e] - m_nEngineFirst[previous]) * l.channelBlock + 0x20000) &
                              ~int64_t(0xFFFF);
        l.columnLength[e] = b * m_nEngineColumnWords[e];
        previous = e;
    }
    // Space for every used channel plus a fixed margin.
    l.bufferSize = l.channelBlock * m_nUsedChannels + 0x40000;
    m_layout = l;
    // The slack past the written size lets a head's last columns run over the end without a check per byte.
    m_board.assign(size_t(l.bufferSize + 0x80000), 0);
}

void CAdjPatternGen::PlaceHeadBlock(const uint8_t* page, int rowBytes, int bitsPerDot, int colour, int group,
                                    int direction)
{
    if (!m_pParam || !page || rowBytes < 1 || bitsPerDot < 1 || m_board.empty()) return;
    const tag_PRINT_PARAM& p = *m_pParam;
    const BoardLayout& l = m_layout;
    const PatternSizes n = PatternSizes::Of(p);
    // A colour or group outside the block's counts places nothing and logs nothing.
    if (colour < 0 || colour >= n.colours || group < 0 || group >= n.groups || n.splits < 1) return;
    const int jets = int(p.nJetsPerGroup);
    const int rows = int(p.nDataLines);
    // Rows each split part takes: 64 jets in 4 splits gives 16.
    const int perSplit = jets / n.splits;
    // Columns in a page row: 16 bytes at 2 bits a dot gives 64.
    const int columns = rowBytes * 8 / bitsPerDot;
    const unsigned type = p.nHeadType;
    const bool angled = IsAngledHead(type);
    // Packing order follows the direction XORed with the home side, while the offset table is
    // indexed by direction alone.
    const int forward = (direction != 0) != (p.bHomeRight != 0) ? 1 : 0;
    const int dir = direction != 0 ? 1 : 0;
    std::vector<uint8_t> block(size_t(rows) * size_t(rowBytes));
    // The angled head packs a whole 32-channel block's part of each column.
    const int columnBytes = angled ? 32 * l.lineBytes : l.lineBytes;
    std::vector<uint8_t> packed(size_t(columns) * size_t(columnBytes));

    for (const MappedChannel& m : ChannelMap(p).OfHead(colour, group)) {
        const int s = m.split;
        const uint32_t ch = m.channel;
        if (p.dwChannelOn[ch] == 0) continue;
        // Cleared for each channel, because put fills only the rows this channel owns.
        std::memset(block.data(), 0, block.size());
        int flip = p.bHeadsFlipped == 0 ? 1 : 0;
        // Rows outside the page or the block are dropped silently.
        auto put = [&](int pageRow, int blockRow) {
            if (pageRow < 0 || pageRow >= jets || blockRow < 0 || blockRow >= rows) return;
            std::memcpy(&block[size_t(blockRow) * size_t(rowBytes)], page + size_t(pageRow) * size_t(rowBytes),
                        size_t(rowBytes));
        };
        for (int j = 0; j < perSplit; ++j) {
            // Without an angled head, split s takes page rows s, s + splits and so on, so split 1
            // of 4 takes 1, 5, 9 and onward. Angled heads start from a table entry and wrap modulo
            // jets.
            const int pageRow =
                angled ? (j * n.splits + AngledHeadTable()[s % 32]) % std::max(1, jets) : s + j * n.splits;
            // With 16 rows a split and 64 block rows, channels with bit 8 set fill rows 32..39
            // then 0..7 in order, and the others fill the same rows in reverse.
            if (type == kHeadTypeFolded) {
                const bool upper = (ch & 8u) != 0;
                int at;
                if (j < perSplit / 2)
                    at = upper ? rows / 2 + j : perSplit / 2 + rows / 2 - j - 1;
                else
                    at = upper ? j - perSplit / 2 : perSplit - j - 1;
                put(pageRow, at);
            } else {
                put(pageRow, j + int(p.nDataLineOffset));
            }
        }
        if (type == kHeadTypeFolded) flip = 0;
        // Later steps win: folded heads clear the flip, and m_bMirrorOdd overrides both.
        if (m_bMirrorOdd) flip = ParityRowsReversed(type, ch, p.bHeadsFlipped != 0) ? 1 : 0;
        std::memset(packed.data(), 0, packed.size());
        const int e = EngineOf(int(ch));
        int64_t place;
        int packedOk;
        if (angled) {
            packedOk = PackColumnsAngled(block.data(), packed.data(), rowBytes, rows, columnBytes, bitsPerDot, forward,
                                         flip, (int(ch) - m_nEngineFirst[e]) & 31, l.lineBytes, l.slope);
            // Angled packing writes a whole 32-channel block. Channel 45 on an engine starting at
            // 0 goes to block offset 32 * lineBytes as index 13.
            place = int64_t((int(ch) - m_nEngineFirst[e]) & ~31) * l.lineBytes;
        } else {
            packedOk = PackColumns(block.data(), packed.data(), rowBytes, rows, columnBytes, bitsPerDot, forward, flip);
            place = int64_t(m_nCompactIndex[ch] - m_nEngineFirst[e]) * l.lineBytes;
        }
        if (!packedOk) {
            Logf(LogLevel::Warning, kAdjModule, "head block of channel %u: %d data rows cannot be packed", ch, rows);
            // Only this channel is skipped; the head's other channels are still placed.
            continue;
        }
        for (int j = 0; j < columns; ++j) {
            const int64_t at = l.bankOffset[e] + place + int64_t(l.columnStride[e]) * (l.offset[dir][ch] + j);
            // Each column that would start before the board or run past its end is dropped on its
            // own.
            if (at < 0 || at + columnBytes > int64_t(m_board.size())) continue;
            const uint8_t* from = &packed[size_t(j) * size_t(columnBytes)];
            uint8_t* to = &m_board[size_t(at)];
            // Eight bytes at a time: a pattern ORs thousands of columns of a few dozen bytes each.
            int k = 0;
            // memcpy avoids unaligned 64-bit access. OR merges channels that share bytes, which is
            // why the board starts zeroed.
            for (; k + 8 <= columnBytes; k += 8) {
                uint64_t onto, add;
                std::memcpy(&onto, to + k, 8);
                std::memcpy(&add, from + k, 8);
                onto |= add;
                std::memcpy(to + k, &onto, 8);
            }
            // Bytes left over when columnBytes is not a multiple of eight.
            for (; k < columnBytes; ++k)
                to[k] = uint8_t(to[k] | from[k]);
        }
    }
}
