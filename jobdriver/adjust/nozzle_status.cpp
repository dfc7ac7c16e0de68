/*
 * Builds the byte image of one head's block in the nozzle-status pattern and counts the columns
 * the pattern's page needs. HeadBlockShape's methods turn jets, splits, bits per dot and Y
 * resolution into byte positions. BuildHeadBlock lays out jets rows of RowBytes() bytes and fills
 * them through CBlockRows, which clips or drops any write outside the block. CountPageColumns
 * reads only the print parameters. It decides whether spot colours get their own band, marks each
 * head active (2 when it grows a column) and derives the column count from these.
 */
#include "jobdriver/adjust/internal/nozzle_status.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "jobdriver/adjust/internal/pattern_common.h"
#include "jobdriver/adjust/rip_draw_tool.h"

int HeadBlockShape::RowBytes() const
{
    // Rounded down to a multiple of 4. Example: 1 bit and 2 splits give 120 + 8 + 20 = 148; 2 bits
    // and 4 splits give 240 + 16 = 256.
    int rb = bitsPerDot * 120 + 4 * splits;
    if (bitsPerDot == 1) rb += 20;
    if (splits > 8) rb += 80;
    return rb / 4 * 4;
}

int HeadBlockShape::MarksPerRow() const
{
    // Four marks above 380 Y units per jet rate or at exactly 4 splits, otherwise three; the bar
    // and the ladder both start past marksPerRow * MarkBytes() bytes.
    return (yPerRate > 380 || splits == 4) ? 4 : 3;
}

int HeadBlockShape::MarkBytes() const
{
    return bitsPerDot == 1 ? 8 : 16;
}

int HeadBlockShape::AfterRowNumbers() const
{
    // First byte past the split markers: 33 for 1 bit and 2 splits, 76 for 2 bits and 4 splits.
    return bitsPerDot == 1 ? splits + 31 : 3 * splits + 64;
}

int HeadBlockShape::OverlapMarks() const
{
    // Start of the overlap marks; the tick column follows MarkBytes() later. Example: 2 bits and 4
    // splits give 82, with ticks at 98.
    return bitsPerDot == 1 ? splits + 32 : 3 * splits + 70;
}

namespace {

class CBlockRows
{
  public:
    // Keeps a reference to the caller's vector, which must outlive it and already hold rowBytes *
    // rows bytes.
    CBlockRows(std::vector<uint8_t>& bytes, int rowBytes, int rows) : m_bytes(bytes), m_rb(rowBytes), m_rows(rows) {}
    // Writes the inclusive byte range from..to of one row, clipped to the row; rows outside
    // 0..rows-1 are ignored, so bands may run past the block's top or bottom.
    void Set(int row, int from, int to, uint8_t value)
    {
        if (row < 0 || row >= m_rows) return;
        for (int i = std::max(0, from); i <= std::min(to, m_rb - 1); ++i)
            m_bytes[size_t(row) * size_t(m_rb) + size_t(i)] = value;
    }
    // ORs one byte in; a row or byte outside the block is dropped.
    void Or(int row, int at, uint8_t value)
    {
        if (row < 0 || row >= m_rows || at < 0 || at >= m_rb) return;
        m_bytes[size_t(row) * size_t(m_rb) + size_t(at)] |= value;
    }

  private:
    std::vector<uint8_t>& m_bytes;
    int m_rb;
    int m_rows;
};

} // namespace

std::vector<uint8_t> BuildHeadBlock(const HeadBlockShape& shape, CRipDrawTool* tool)
{
    // Negative jets give an empty block, and splits of 0 or less count as 1 here, so row % splits
    // cannot divide by zero.
    const int jets = std::max(0, shape.jets), splits = std::max(1, shape.splits), bitsPerDot = shape.bitsPerDot;
    const int rowBytes = shape.RowBytes(), marksPerRow = shape.MarksPerRow(), markBytes = shape.MarkBytes(),
              afterRowNumbers = shape.AfterRowNumbers();
    // Zero-filled; every mark below is written onto blank rows.
    std::vector<uint8_t> bytes(size_t(jets) * size_t(rowBytes));
    CBlockRows rows(bytes, rowBytes, jets);
    // First byte of the moving bar. Example: 1 bit, 2 splits at 360 give 33 + 3 * 8 + 1 = 58.
    const int barStart = afterRowNumbers + marksPerRow * markBytes + 1;
    for (int row = 0; row < jets; ++row) {
        // Ten 0xFF bytes, rowBytes-20..rowBytes-11, on every row; DrawOverlapMarks clears them
        // again on its top mark rows.
        rows.Set(row, rowBytes - 20, rowBytes - 11, 0xFF);
        rows.Set(row, 10, 24, 0x33);
        if (bitsPerDot == 1) {
            rows.Set(row, 27, 27, 0x01);
            // One byte per split, chosen by row % splits: with 2 splits, even rows mark byte 29
            // and odd rows byte 30.
            rows.Set(row, 29 + row % splits, 29 + row % splits, 0x01);
        } else {
            rows.Set(row, 25, 39, 0x22);
            rows.Set(row, 40, 54, 0x11);
            // Markers 0x01, 0x02 and 0x03 each pair a fixed byte with a byte chosen by row %
            // splits, the fixed bytes spaced splits + 3 apart.
            rows.Set(row, 56, 56, 0x01);
            rows.Set(row, 58 + row % splits, 58 + row % splits, 0x01);
            rows.Set(row, 59 + splits, 59 + splits, 0x02);
            rows.Set(row, 61 + splits + row % splits, 61 + splits + row % splits, 0x02);
            rows.Set(row, 62 + 2 * splits, 62 + 2 * splits, 0x03);
            rows.Set(row, 64 + 2 * splits + row % splits, 64 + 2 * splits + row % splits, 0x03);
            // Value 1, 2 or 3 changing every 32 rows: rows 0-31 get 1, 32-63 get 2, 64-95 get 3,
            // then 1 again.
            rows.Or(row, afterRowNumbers + 2, uint8_t((row / 32) % 3 + 1));
            // Skips the first and last 8 rows; for the rest (row / splits) & 3 cycles 0..3, moving
            // on once every splits rows.
            if (7 < row && row < jets - 8 && splits < 8)
                rows.Or(row, afterRowNumbers + 4 + row % splits, uint8_t((row / splits) & 3));
        }
        if (splits < 8) {
            // The bar moves one place per row over 8 places. Example: 148-byte rows from byte 58
            // give (148 - 58 - 20) / 8 = 8 bytes, so row 9 fills bytes 66..73.
            const int barBytes = (rowBytes - barStart - 20) / 8;
            rows.Set(row, barStart + (row % 8) * barBytes, barStart + (row % 8) * barBytes + barBytes - 1, 0xFF);
        } else {
            // From 9 splits up, the bar steps over splits places instead of 8.
            const int barBytes = (rowBytes - barStart - 20) / splits;
            rows.Set(row, barStart + (row % splits) * barBytes, barStart + (row % splits) * barBytes + barBytes - 1,
                     0xFF);
        }
    }
    // The three bands begin at rows tenth, 4 * tenth and 7 * tenth.
    const int overlapMarks = shape.OverlapMarks(), tickAt = overlapMarks + markBytes, tenth = jets / 10;
    for (int third = 0; third < 3; ++third) {
        const int base = 3 * third * tenth + tenth;
        // The middle row of each band gets bytes tickAt, tickAt+2..tickAt+7 and tickAt+9, leaving
        // tickAt+1 and tickAt+8 blank. Example: 320 jets, 2 bits, 4 splits: tenth 32, band 0 marks
        // row 48 at 98, 100..105 and 107.
        rows.Set(base + tenth / 2, tickAt, tickAt, 0xFF);
        rows.Set(base + tenth / 2, tickAt + 2, tickAt + 7, 0xFF);
        rows.Set(base + tenth / 2, tickAt + 9, tickAt + 9, 0xFF);
        // A one-bit line at tickAt+5 down every row of the band.
        for (int y = base; y < base + tenth; ++y)
            rows.Or(y, tickAt + 5, 0x80);
    }
    // Width in bits, as the drawing calls take it.
    const int width = rowBytes * 8;
    if (splits <= 8) {
        // Ladders are drawn only up to 8 splits. Each ladder's top starts near row 2 * tenth,
        // moves (split % 4) * splits rows down, and moves a further 3 * tenth for splits 4..7.
        const int ladderAt = overlapMarks - 20 + marksPerRow * markBytes;
        // Example: tenth 32 gives 48 ladder rows.
        const int ladderRows = Truncate(1.5 * tenth);
        for (int split = 0; split < splits; ++split) {
            const int ladderTop = (split / 4) * 3 * tenth + 2 * tenth + (split % 4) * splits + tenth / 8;
            for (int step = 0; step < ladderRows; ++step) {
                // The spine at ladderAt gets 0x08 on every ladder row; each split ORs the same
                // bits again, which changes nothing.
                rows.Or(tenth / 8 + 2 * tenth + step, ladderAt, 0x80 >> 4);
                // Split 0 draws only the spine, with no rungs and no label.
                if (split == 0) continue;
                // Two-bit rungs, 3 bytes apart per split: a row is marked when its number is a
                // multiple of splits, and the row splits below when its number modulo splits
                // equals the split. Example: 2 splits, tenth 32: split 1's ladder starts at row
                // 70.
                if ((ladderTop + step) % splits == 0) rows.Or(ladderTop + step, ladderAt + 3 * (split % 4), 0x03);
                if ((ladderTop + step + splits) % splits == split)
                    rows.Or(ladderTop + step + splits, ladderAt + 3 * (split % 4), 0x03);
            }
            // Numbers 2..splits are drawn 16 high just above each ladder top, and only when a tool
            // is given.
            if (split > 0 && tool) {
                char text[16];
                std::snprintf(text, sizeof text, "%d", split + 1);
                LabelInto(*tool, bytes.data(), width, jets, 24 * (split % 4) + 8 + 8 * ladderAt, ladderTop - 1, text,
                          16, 1.0f);
            }
        }
    }
    if (jets > 0) {
        // A cross centred 40 bits right of the tick column on the middle band's marker row, with
        // half arms of min(tenth, 80) / 2. Example: 320 jets, tickAt 98: centre (824, 144), half
        // arm 16.
        const int crossX = 8 * tickAt + 40, crossY = tenth / 2 + 4 * tenth, halfArm = std::min(tenth, 80) / 2;
        CRipDrawTool::DrawLine(bytes.data(), width, jets, {crossX - halfArm, crossY - halfArm},
                               {crossX + halfArm, crossY + halfArm});
        CRipDrawTool::DrawLine(bytes.data(), width, jets, {crossX + halfArm, crossY - halfArm},
                               {crossX - halfArm, crossY + halfArm});
    }
    return bytes;
}

PageColumns CountPageColumns(const tag_PRINT_PARAM& p)
{
    PageColumns out;
    const PatternSizes sizes = PatternSizes::Of(p);
    const int colours = sizes.colours, groups = sizes.groups;
    // Spot colours are the last spot colours, with the count held to 0..colours.
    const int spot = std::clamp(int(p.nSpotColours), 0, colours);
    const int jets = int(p.nJetsPerGroup), jetRate = int(std::max(1u, p.nJetRate));
    if (spot > 0) {
        // Row span of all spot heads, offset / 48: from the highest top to the lowest top plus
        // jets * jetRate rows.
        int spotTop = INT_MAX, spotBottom = INT_MIN;
        for (int colour = colours - spot; colour < colours; ++colour)
            for (int group = 0; group < groups; ++group) {
                spotTop = std::min(spotTop, p.nHeadYOffset[colour][group] / 48);
                spotBottom = std::max(spotBottom, p.nHeadYOffset[colour][group] / 48);
            }
        spotBottom += jets * jetRate;
        bool overlaps = false;
        for (int colour = 0; colour < colours - spot; ++colour)
            for (int group = 0; group < groups; ++group) {
                const int headTop = p.nHeadYOffset[colour][group] / 48;
                // Each other head's span is trimmed by 8 rows at both ends; the comparisons are
                // strict, so spans that only touch do not overlap.
                const int firstRow = headTop + 8, lastRow = headTop + jets * jetRate - 8;
                auto inside = [](int value, int from, int to) { return from < value && value < to; };
                if (inside(spotTop, firstRow, lastRow) || inside(spotBottom, firstRow, lastRow) ||
                    inside(firstRow, spotTop, spotBottom) || inside(lastRow, spotTop, spotBottom))
                    overlaps = true;
            }
        // The spot band is separate only when no non-spot head overlaps the spot span.
        out.separateSpotBand = !overlaps;
    }
    int inactive[8] = {};
    int growth = 0;
    const ChannelMap map(p);
    for (int colour = 0; colour < colours; ++colour)
        for (int group = 0; group < groups; ++group) {
            // A head is active (1) when its split-0 channel is mapped; unmapped heads add to their
            // group's inactive count.
            out.active[colour][group] = map.IsMapped(colour, group, 0) ? 1 : 0;
            if (!out.active[colour][group]) ++inactive[group];
        }
    if (groups > 1)
        for (int colour = 0; colour < colours; ++colour)
            for (int group = 1; group < groups; ++group)
                if (std::abs(p.nHeadYOffset[colour][group] - p.nHeadYOffset[colour][0]) < 144) {
                    // A later group's head within 144 offset units of its group-0 head becomes 2
                    // and adds a column. Example: 2 colours, 2 groups, offset 48: both grow, so 2
                    // + 2 = 4 columns.
                    ++out.active[colour][group];
                    ++growth;
                }
    // Example: 4 colours, 2 groups and 1 spot colour in its own band give max(3, 2) = 3 columns.
    int columns = out.separateSpotBand ? std::max(colours - spot, spot * groups) : colours + growth;
    // Example: colour 3 missing in both of 2 groups gives 1, so 4 - 1 = 3 columns; missing in only
    // one group gives 0 and keeps 4.
    const int fewest = groups > 0 ? *std::min_element(inactive, inactive + groups) : 0;
    // Without spot colours the heads missing from every group still leave their columns out.
    columns -= spot > 0 ? std::min(spot, fewest) : fewest;
    out.columns = std::max(0, columns);
    return out;
}
