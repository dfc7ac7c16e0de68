// The nozzle-status pattern's pages: one head block per active head, placed in its column of the page, with the
// overlap marks towards the neighbouring groups, the comb and head-mate marks of heads that print two colours,
// the head's label and the title.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "jobdriver/adjust/adj_pattern_gen.h"
#include "jobdriver/adjust/internal/nozzle_status.h"
#include "jobdriver/adjust/internal/pattern_common.h"
#include "platform/kernel/log.h"

namespace {

// A zero-filled rows * rowBytes buffer, used for both a block and a page, whose writes are
// bounds-checked.
class CPage
{
  public:
    CPage(int rowBytes, int rows) : bytes(size_t(rowBytes) * size_t(rows)), rb(rowBytes), rows(rows) {}
    // Unlike the head block's writer, this takes a count: bytes from..from+count-1, clipped to the
    // row; rows outside are ignored.
    void Set(int row, int from, int count, uint8_t value)
    {
        if (row < 0 || row >= rows) return;
        for (int i = std::max(0, from); i < std::min(from + count, rb); ++i)
            bytes[At(row, i)] = value;
    }
    // A byte outside the buffer is dropped.
    void Or(int row, int at, uint8_t value)
    {
        if (row >= 0 && row < rows && at >= 0 && at < rb) bytes[At(row, at)] |= value;
    }
    // Unchecked index; the memcpy of whole rows relies on the column fitting in the page.
    size_t At(int row, int i) const { return size_t(row) * size_t(rb) + size_t(i); }
    std::vector<uint8_t> bytes;
    int rb;
    int rows;
};

// What every head's page of the pattern shares: the block's counts, the page's sizes and the label placement.
struct StatusPageContext
{
    // Holds references to the parameters and the tool, so it must not outlive them;
    // PlaceNozzleStatus fills the sizes below before any drawing helper runs.
    StatusPageContext(const tag_PRINT_PARAM& param, CRipDrawTool& drawTool, const tag_PrintHeadOpt* opt)
        : p(param), tool(drawTool), map(param), headOpt(opt)
    {
    }
    const tag_PRINT_PARAM& p;
    CRipDrawTool& tool;
    const ChannelMap map;
    const tag_PrintHeadOpt* headOpt;
    // channelsPerSplit above 1 turns on head-mate ordering and the comb.
    int channelsPerSplit = 1, channelsPerSlot = 0;
    int colours = 0, groups = 0, splits = 0, bits = 1, jets = 0, jetRate = 1;
    int rowBytes = 0, markBytes = 0, overlapMarks = 0, tickAt = 0, tenth = 0;
    PageColumns layout;
    int pageColumns = 1, spot = 0;
    bool spotBand = false;
    int pageBytes = 0, pageWidth = 0;
    int yLabel = 0, labelHeight = 48;
    int delta[16] = {}; // rows each colour's head sits from the first colour's, when near it
    // Byte of a fully inked mark: 0xFF at 1 bit, 0x55 at 2 bits.
    uint8_t full = 0xFF;

    int YOffset(int colour, int group) const { return p.nHeadYOffset[colour][group]; }
    // At jet rate 1, colours share a head when their split-0 channels fall in the same run of
    // perHead: with perHead 2, channels 0 and 1 do and channel 2 does not. At jet rate 2,
    // DataIndex decides, and with no head options no colours share.
    bool SameHead(int one, int other, int group, int perHead) const
    {
        if (jetRate < 2)
            return map.Entry(one, group, 0) / unsigned(perHead) == map.Entry(other, group, 0) / unsigned(perHead);
        return headOpt && headOpt->DataIndex[one] == headOpt->DataIndex[other];
    }
};

// The label's place and height by the Y resolution, and how far each colour's head sits from the first's.
void SetLabelsAndDeltas(StatusPageContext& ctx)
{
    // Example: 48 jets at 360 Y dpi give yLabel 4 and labelHeight min(48, 4) = 4; above 1000 dpi
    // the label moves to jets / 8.
    ctx.yLabel = ctx.jets / 11;
    ctx.labelHeight = 48;
    if (ctx.p.fYDpi > 1000) {
        ctx.yLabel = ctx.jets / 8;
        ctx.labelHeight = 96;
    } else if (ctx.p.fYDpi > 500) {
        ctx.labelHeight = 72;
    }
    ctx.labelHeight = std::min(ctx.labelHeight, ctx.yLabel);
    for (int colour = 1; colour < ctx.colours; ++colour) {
        // Offsets are in 48ths of a row, and heads 10 or more rows from colour 0 get delta 0.
        // Example: 96 against 0 gives 2 rows, or 1 at jet rate 2; delta[0] stays 0.
        const int rowsApart = (ctx.YOffset(colour, 0) - ctx.YOffset(0, 0)) / 48;
        ctx.delta[colour] = std::abs(rowsApart) < 10 ? rowsApart / ctx.jetRate : 0;
    }
}

// The colours of a group in page order: two colours of one head side by side, the higher one first.
void OrderHeadMates(const StatusPageContext& ctx, int group, int order[16])
{
    // The order stays the identity unless a head prints more than one colour.
    for (int place = 0; place < ctx.colours; ++place)
        order[place] = place;
    if (ctx.channelsPerSplit <= 1) return;
    bool placed[16] = {};
    int filled = 0;
    // Each unplaced colour takes the first later unplaced colour on its head, with splits *
    // channelsPerSplit channels a head; a colour with no mate keeps a place to itself.
    for (int first = 0; first < ctx.colours; ++first) {
        if (placed[first]) continue;
        placed[first] = true;
        int mate = -1;
        for (int colour = first + 1; colour < ctx.colours && mate < 0; ++colour)
            if (!placed[colour] && ctx.SameHead(colour, first, group, ctx.splits * ctx.channelsPerSplit)) mate = colour;
        if (mate < 0) {
            order[filled++] = first;
            continue;
        }
        placed[mate] = true;
        // Group 0's offsets decide for every group, and ties put the lower colour first. Example:
        // offsets 96 and 0 for colours 0 and 1 give order 1, 0.
        const bool firstAbove = ctx.YOffset(first, 0) <= ctx.YOffset(mate, 0);
        order[filled++] = firstAbove ? first : mate;
        order[filled++] = firstAbove ? mate : first;
    }
}

// The overlap marks towards the neighbouring groups (or the spot band) at the block's top and bottom; returns the
// rows marked at the top.
int DrawOverlapMarks(const StatusPageContext& ctx, CPage& block, int colour, int group, bool spotPosition)
{
    const int jets = ctx.jets, groups = ctx.groups, markBytes = ctx.markBytes, bits = ctx.bits;
    // Rows shared with another group: jets minus their offset gap in rows. Example: 48 jets and a
    // gap of 48 * 44 at jet rate 1 give 4.
    auto overlapRowsWith = [&](int other) {
        int overlapRows = 4;
        if (other >= 0 && other < groups)
            overlapRows =
                jets - (ctx.YOffset(colour, std::max(group, other)) - ctx.YOffset(colour, std::min(group, other))) /
                           (48 * ctx.jetRate);
        // With no valid neighbour, or a result below 16 - jets, the count falls back to 4; a
        // single group beside a spot band uses 3.
        if (overlapRows < 16 - jets) overlapRows = 4;
        if (groups == 1 && ctx.spotBand) overlapRows = 3;
        return overlapRows;
    };
    // Mark spacing: 3 * markBytes spread over 4 or more rows, otherwise markBytes. Example: 4 rows
    // with 8-byte marks give 6.
    auto stride = [&](int overlapRows) { return overlapRows < 4 ? markBytes : 3 * markBytes / overlapRows; };
    int topRows = 0;
    if (group > 0 || ctx.spotBand) {
        const int overlapRows = group > 0 ? overlapRowsWith(group - 1) : overlapRowsWith(-1);
        // Only 1 to 4 shared rows are marked; any other count leaves that edge alone.
        if (overlapRows > 0 && overlapRows < 5) {
            const int markStride = stride(overlapRows);
            for (int mark = 0; mark < overlapRows; ++mark) {
                // Each top mark row loses its left markers and reference stripe, then gets
                // markStride / 2 + bits full bytes at its own step. Example: stride 6 at 1 bit
                // puts 4 bytes at overlapMarks, +6, +12 and +18.
                block.Set(mark, 0, bits == 1 ? 25 : 55, 0);
                block.Set(mark, ctx.rowBytes - 20, 20, 0);
                block.Set(mark, ctx.overlapMarks + mark * markStride, markStride / 2 + bits, ctx.full);
            }
            char text[16];
            // The printed number is in jets at the head's rate: overlapRows * jetRate.
            std::snprintf(text, sizeof text, "%d", overlapRows * ctx.jetRate);
            LabelInto(ctx.tool, block.bytes.data(), ctx.rowBytes * 8, jets, 8 * ctx.overlapMarks + 16, 21, text, 20,
                      1.0f);
            // Only top rows are counted; DrawMateComb moves a later group's comb down by them.
            topRows += overlapRows;
        }
    }
    if (group < groups - 1 || ctx.spotBand) {
        // A spot head and the last group use the default neighbour; other heads use the next
        // group.
        const int overlapRows =
            (spotPosition || group + 1 >= groups) ? overlapRowsWith(-1) : overlapRowsWith(group + 1);
        if (overlapRows > 0 && overlapRows < 5) {
            const int markStride = stride(overlapRows);
            // Bottom marks fill the last overlapRows rows, start markStride / 2 - 3 bytes later
            // than the top marks, and clear nothing.
            for (int mark = 0; mark < overlapRows; ++mark)
                block.Set(jets - overlapRows + mark, ctx.overlapMarks + mark * markStride + markStride / 2 - 3,
                          markStride / 2, ctx.full);
        }
    }
    return topRows;
}

// The head's label: the colour's name, with the group's number when there are several.
void DrawHeadLabel(const StatusPageContext& ctx, CPage& block, const std::string& name, int group)
{
    char label[48];
    // Example: colour K in group 1 of 2 reads K-2; snprintf cuts names longer than 47 characters.
    if (ctx.groups > 1)
        std::snprintf(label, sizeof label, "%s-%d", name.c_str(), group + 1);
    else
        std::snprintf(label, sizeof label, "%s", name.c_str());
    // Placed 160 bits right of the tick column, at row yLabel.
    LabelInto(ctx.tool, block.bytes.data(), ctx.rowBytes * 8, ctx.jets, 8 * ctx.tickAt + 160, ctx.yLabel, label,
              ctx.labelHeight, 1.0f);
}

// The comb beside a head that prints two colours: three bands of bars every 1, 3 and 5 rows on the side towards
// its mate, half a step down when the mate sits lower.
void DrawMateComb(const StatusPageContext& ctx, CPage& page, const int order[16], int place, int colour, int group,
                  int at, int topRows)
{
    const int tenth = ctx.tenth, rowBytes = ctx.rowBytes;
    int mateOffset = 0;
    // Even places pair with the next place and odd places with the previous one, using group 0's
    // offsets. A last even place with no next place takes its own group-0-to-group-1 gap when
    // there are two groups.
    if (place % 2 == 0 && place + 1 < ctx.colours)
        mateOffset = ctx.YOffset(order[place], 0) - ctx.YOffset(order[place + 1], 0);
    else if (place % 2 == 1)
        mateOffset = ctx.YOffset(order[place - 1], 0) - ctx.YOffset(order[place], 0);
    else if (ctx.groups >= 2)
        mateOffset = ctx.YOffset(colour, 0) - ctx.YOffset(colour, 1);
    const int steps[3] = {1, 3, 5};
    for (int band = 0; band < 3; ++band) {
        const int step = steps[band];
        // Bands start where the ticks do (tenth, 4 * tenth and 7 * tenth), move up by the colour's
        // delta and, for later groups, down by the top overlap rows.
        const int base = 3 * band * tenth + tenth - ctx.delta[colour] + (group > 0 ? topRows : 0);
        int y = 0;
        // Shifts half a step down when the mate is within 480 * jetRate offset units on the side
        // the place faces: the 3- and 5-row bands start at rows 1 and 2, and the 1-row band cannot
        // shift.
        if (mateOffset != 0 && std::abs(mateOffset) < 480 * ctx.jetRate &&
            ((mateOffset < 0 && place % 2 == 1) || (mateOffset > 0 && place % 2 == 0)))
            y = step / 2;
        for (; y < tenth; y += step) {
            const int row = base + y;
            if (row < 0 || row >= ctx.jets) continue;
            // Even places draw 14 bytes from 9 before their column's right edge into the next
            // column, when the page has room; odd places draw from 5 bytes before their left edge,
            // and only from column byte 6 on.
            if (place % 2 == 0) {
                if (at + rowBytes + 9 < ctx.pageBytes) page.Set(row, at + rowBytes - 9, 14, 0xFF);
            } else if (at >= 6) {
                page.Set(row, at - 5, 14, 0xFF);
            }
        }
    }
}

// The marks of the heads that share the first colour's head: ticks and a cross in the columns of the other colours
// of the head, and for the first colour the reference ticks in every other column.
void DrawHeadMateMarks(const StatusPageContext& ctx, CPage& page, const int order[16], int place, int colour, int group)
{
    const int tenth = ctx.tenth, rowBytes = ctx.rowBytes, tickAt = ctx.tickAt;
    // Visits every perSplit-th place, starting from this place's remainder, up to both the page
    // columns and the colours.
    const int perSplit = std::max(1, ctx.channelsPerSplit);
    for (int otherPlace = place % perSplit; otherPlace < ctx.pageColumns && otherPlace < ctx.colours;
         otherPlace += perSplit) {
        if (otherPlace == place) continue;
        // Row difference to the other place's colour in this group; more than 10 rows counts as 0.
        int rowShift = (ctx.YOffset(order[otherPlace], group) - ctx.YOffset(colour, group)) / (48 * ctx.jetRate);
        if (std::abs(rowShift) > 10) rowShift = 0;
        // Eight full bytes just past the other column's tick column, on each band's middle row
        // shifted by that difference.
        for (int band = 0; band < 3; ++band)
            page.Set(3 * band * tenth + tenth + tenth / 2 + rowShift, otherPlace * rowBytes + tickAt + 1, 8, 0xFF);
        // The same cross as the head block's, drawn in the other column.
        const int crossX = 8 * (otherPlace * rowBytes + tickAt) + 40, crossY = tenth / 2 + 4 * tenth,
                  halfArm = std::min(tenth, 80) / 2;
        CRipDrawTool::DrawLine(page.bytes.data(), ctx.pageWidth, ctx.jets, {crossX - halfArm, crossY - halfArm},
                               {crossX + halfArm, crossY + halfArm});
        CRipDrawTool::DrawLine(page.bytes.data(), ctx.pageWidth, ctx.jets, {crossX + halfArm, crossY - halfArm},
                               {crossX - halfArm, crossY + halfArm});
    }
    // Colour 0 also draws its 0x80 tick line into the bands of columns 1 onward.
    if (colour == 0)
        for (int band = 0; band < 3; ++band)
            for (int y = 3 * band * tenth + tenth; y < 3 * band * tenth + 2 * tenth; ++y)
                for (int otherPlace = 1; otherPlace < ctx.pageColumns; ++otherPlace)
                    page.Or(y, otherPlace * rowBytes + tickAt + 5, 0x80);
}

// The title on the first page: the pattern's name, the date and the time.
void DrawTitle(const StatusPageContext& ctx, CPage& page, const std::tm& now)
{
    char text[32];
    // x lies two bits short of the page's right edge, in the 24 spare bytes; text is half the
    // label height, on rows 4, 3 and 2 label heights down.
    const int titleHeight = ctx.labelHeight / 2, x = 8 * ctx.pageBytes - 2;
    LabelInto(ctx.tool, page.bytes.data(), ctx.pageWidth, ctx.jets, x, 4 * ctx.labelHeight, "Nozzle Status",
              titleHeight, 1.0f);
    // tm counts years from 1900 and months from 0, so tm_mon 2 prints as 03.
    std::snprintf(text, sizeof text, "%d-%02d-%02d", now.tm_year + 1900, now.tm_mon + 1, now.tm_mday);
    LabelInto(ctx.tool, page.bytes.data(), ctx.pageWidth, ctx.jets, x, 3 * ctx.labelHeight, text, titleHeight, 1.0f);
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", now.tm_hour, now.tm_min, now.tm_sec);
    LabelInto(ctx.tool, page.bytes.data(), ctx.pageWidth, ctx.jets, x, 2 * ctx.labelHeight, text, titleHeight, 1.0f);
}

} // namespace

bool CAdjPatternGen::PlaceNozzleStatus(unsigned bitsPerDot, int direction, int speed, const std::tm& now,
                                       std::vector<StatusPage>* pages)
{
    // No pattern without parameters, or when PatternSizes rejects them.
    if (!m_pParam || !PatternSizes::Valid(*m_pParam, "nozzle status")) return false;
    const tag_PRINT_PARAM& p = *m_pParam;
    StatusPageContext ctx(p, Tool(), m_pHeadOpt);
    const PatternSizes sizes = PatternSizes::Of(p);
    ctx.colours = sizes.colours;
    ctx.groups = sizes.groups;
    ctx.splits = sizes.splits;
    ctx.bits = int(bitsPerDot);
    ctx.jets = int(p.nJetsPerGroup);
    // Jet rate is held to 1 or 2, so 0 counts as 1.
    ctx.jetRate = int(std::clamp(p.nJetRate, 1u, 2u));
    const int jets = ctx.jets, bits = ctx.bits;
    // Only 10 to 65536 jets and 1 or 2 bits a dot are accepted; anything else is logged and
    // nothing is placed.
    if (jets < 10 || jets > 65536 || (bits != 1 && bits != 2)) {
        Logf(LogLevel::Error, kAdjModule, "nozzle status: %d rows at %d bits a dot cannot be drawn", jets, bits);
        return false;
    }
    // Y resolution per jet rate picks three or four marks a row: 600 dpi at rate 2 gives 300 and
    // three marks, unless there are 4 splits.
    const HeadBlockShape shape{
        .jets = jets, .splits = ctx.splits, .bitsPerDot = bits, .yPerRate = double(p.fYDpi) / ctx.jetRate};
    ctx.rowBytes = shape.RowBytes();
    ctx.markBytes = shape.MarkBytes();
    ctx.overlapMarks = shape.OverlapMarks();
    ctx.tickAt = ctx.overlapMarks + ctx.markBytes;
    ctx.tenth = jets / 10;
    // Built once, then copied into each head's block.
    const std::vector<uint8_t> headBlock = BuildHeadBlock(shape, &ctx.tool);
    ctx.layout = CountPageColumns(p);
    // At least one column, so the modulo below never divides by zero.
    ctx.pageColumns = std::max(1, ctx.layout.columns);
    ctx.spot = std::clamp(int(p.nSpotColours), 0, ctx.colours);
    ctx.spotBand = ctx.layout.separateSpotBand;
    // Each page spans every column plus 24 bytes on the right, where the title sits.
    ctx.pageBytes = ctx.rowBytes * ctx.pageColumns + 24;
    ctx.pageWidth = ctx.pageBytes * 8;
    ctx.channelsPerSplit = m_nChannelsPerSplit;
    ctx.channelsPerSlot = m_nChannelsPerSlot;
    ctx.full = bits == 1 ? 0xFF : 0x55;
    // Example: 720 gives 360; 1440 gives 720, which is above 400, so 480 is used instead.
    float resolution = m_fXResolution / 2;
    if (resolution > 400) resolution = m_fXResolution / 3;
    // Width in dots: pageBytes * 8 bits divided by bits per dot.
    PrepareBoardLayout(ctx.pageBytes * 8 / bits, bitsPerDot, speed, resolution);
    // Must follow the jets, colours and jet rate being set; the comb reads the deltas it fills.
    SetLabelsAndDeltas(ctx);

    const PageColumns& layout = ctx.layout;
    const int colours = ctx.colours, rowBytes = ctx.rowBytes, pageColumns = ctx.pageColumns;
    for (int group = 0; group < ctx.groups; ++group) {
        int order[16];
        OrderHeadMates(ctx, group, order);
        int running = 0;
        // running counts the columns taken so far in this group; a place whose layout.active entry
        // is 0 gets no page and takes no column.
        for (int place = 0; place < colours; ++place) {
            if (!layout.active[place][group]) continue;
            const int colour = order[place];
            const bool spotPosition = ctx.spotBand && colour >= colours - ctx.spot;
            CPage block(rowBytes, jets);
            block.bytes = headBlock;
            // The top overlap rows it returns move this head's comb.
            const int topRows = DrawOverlapMarks(ctx, block, colour, group, spotPosition);
            DrawHeadLabel(ctx, block, ColourName(colour), group);

            // A place counted 2 moves group places right, and spot heads in their own band take
            // spot columns per group. The column then wraps into 0..pageColumns-1: with 3 columns,
            // 4 becomes 1 and -1 becomes 2.
            int column = running + (layout.active[place][group] >= 2 ? group : 0);
            if (spotPosition) column = (place - (colours - ctx.spot)) + group * ctx.spot;
            column = ((column % pageColumns) + pageColumns) % pageColumns;
            // Each head gets its own full-width page, blank except for its column and the marks
            // added to it.
            CPage page(ctx.pageBytes, jets);
            for (int row = 0; row < jets; ++row)
                std::memcpy(&page.bytes[page.At(row, column * rowBytes)], &block.bytes[block.At(row, 0)],
                            size_t(rowBytes));
            // The comb is drawn only when a head prints more than one colour.
            if (ctx.channelsPerSplit > 1)
                DrawMateComb(ctx, page, order, place, colour, group, column * rowBytes, topRows);
            // Mate marks are drawn only for heads that share colour 0's head, counting
            // channelsPerSlot channels a head.
            if (ctx.SameHead(colour, 0, group, std::max(1, ctx.channelsPerSlot)))
                DrawHeadMateMarks(ctx, page, order, place, colour, group);
            // The title is drawn only for place 0 of group 0.
            if (place == 0 && group == 0) DrawTitle(ctx, page, now);
            PlaceHeadBlock(page.bytes.data(), ctx.pageBytes, bits, colour, group, direction);
            // pages may be null; the page is still placed through PlaceHeadBlock.
            if (pages) pages->push_back({colour, group, ctx.pageBytes, page.bytes});
            // Adds 1 or 2, as CountPageColumns counted the place.
            running += layout.active[place][group];
        }
    }
    return true;
}
