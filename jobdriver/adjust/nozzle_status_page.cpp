// The nozzle-status pattern's pages: one head block per active head, placed in its column of the page, with the
// overlap marks towards the neighbouring groups, the comb and head-mate marks of heads that print two colours,
// the head's label and the title.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "jobdriver/adjust/adj_pattern_gen.h"
#include "jobdriver/adjust/internal/pattern_common.h"
#include "jobdriver/adjust/nozzle_status.h"
#include "platform/kernel/log.h"

namespace {

class CPage
{
  public:
    CPage(int rowBytes, int rows) : bytes(size_t(rowBytes) * size_t(rows)), rb(rowBytes), rows(rows) {}
    void Set(int row, int from, int count, uint8_t value)
    {
        if (row < 0 || row >= rows) return;
        for (int i = std::max(0, from); i < std::min(from + count, rb); ++i)
            bytes[At(row, i)] = value;
    }
    void Or(int row, int at, uint8_t value)
    {
        if (row >= 0 && row < rows && at >= 0 && at < rb) bytes[At(row, at)] |= value;
    }
    size_t At(int row, int i) const { return size_t(row) * size_t(rb) + size_t(i); }
    std::vector<uint8_t> bytes;
    int rb;
    int rows;
};

} // namespace

bool CAdjPatternGen::PlaceNozzleStatus(unsigned bitsPerDot, int direction, int speed, const std::tm& now,
                                       std::vector<StatusPage>* pages)
{
    if (!m_pParam || !PatternSizes::Valid(*m_pParam, "nozzle status")) return false;
    const tag_PRINT_PARAM& p = *m_pParam;
    const PatternSizes sizes = PatternSizes::Of(p);
    const int colours = sizes.colours, groups = sizes.groups, splits = sizes.splits, bits = int(bitsPerDot);
    const int jets = int(p.nJetsPerGroup), jetRate = int(std::clamp(p.nJetRate, 1u, 2u));
    if (jets < 10 || jets > 65536 || (bits != 1 && bits != 2)) {
        Logf(LogLevel::Error, kAdjModule, "nozzle status: %d rows at %d bits a dot cannot be drawn", jets, bits);
        return false;
    }
    const HeadBlockShape shape{
        .jets = jets, .splits = splits, .bitsPerDot = bits, .yPerRate = double(p.fYDpi) / jetRate};
    const int rowBytes = shape.RowBytes(), markBytes = shape.MarkBytes(), overlapMarks = shape.OverlapMarks(),
              tickAt = overlapMarks + markBytes, tenth = jets / 10;
    const std::vector<uint8_t> headBlock = BuildHeadBlock(shape, &Tool());
    const PageColumns layout = CountPageColumns(p);
    const int pageColumns = std::max(1, layout.columns);
    const int spot = std::clamp(int(p.nSpotColours), 0, colours);
    const bool spotBand = layout.separateSpotBand;
    const int pageBytes = rowBytes * pageColumns + 24;
    float resolution = m_fXResolution / 2;
    if (resolution > 400) resolution = m_fXResolution / 3;
    PrepareBoardLayout(pageBytes * 8 / bits, bitsPerDot, speed, resolution);

    int yLabel = jets / 11, labelHeight = 48;
    if (p.fYDpi > 1000) {
        yLabel = jets / 8;
        labelHeight = 96;
    } else if (p.fYDpi > 500) {
        labelHeight = 72;
    }
    labelHeight = std::min(labelHeight, yLabel);
    auto yOffset = [&](int colour, int group) { return p.nHeadYOffset[colour][group]; };
    int delta[16] = {};
    for (int colour = 1; colour < colours; ++colour) {
        const int rowsApart = (yOffset(colour, 0) - yOffset(0, 0)) / 48;
        delta[colour] = std::abs(rowsApart) < 10 ? rowsApart / jetRate : 0;
    }
    const int channelsPerSplit = m_nChannelsPerSplit;
    const ChannelMap map(p);
    auto sameHead = [&](int one, int other, int group, int perHead) {
        if (jetRate < 2)
            return map.Entry(one, group, 0) / unsigned(perHead) == map.Entry(other, group, 0) / unsigned(perHead);
        return m_pHeadOpt && m_pHeadOpt->DataIndex[one] == m_pHeadOpt->DataIndex[other];
    };
    const uint8_t full = bits == 1 ? 0xFF : 0x55;
    CRipDrawTool& tool = Tool();
    const int pageWidth = pageBytes * 8;

    for (int group = 0; group < groups; ++group) {
        int order[16];
        for (int place = 0; place < colours; ++place)
            order[place] = place;
        if (channelsPerSplit > 1) {
            bool placed[16] = {};
            int filled = 0;
            for (int first = 0; first < colours; ++first) {
                if (placed[first]) continue;
                placed[first] = true;
                int mate = -1;
                for (int colour = first + 1; colour < colours && mate < 0; ++colour)
                    if (!placed[colour] && sameHead(colour, first, group, splits * channelsPerSplit)) mate = colour;
                if (mate < 0) {
                    order[filled++] = first;
                    continue;
                }
                placed[mate] = true;
                const bool firstAbove = yOffset(first, 0) <= yOffset(mate, 0);
                order[filled++] = firstAbove ? first : mate;
                order[filled++] = firstAbove ? mate : first;
            }
        }
        int running = 0;
        int topCount[16] = {};
        for (int place = 0; place < colours; ++place) {
            if (!layout.active[place][group]) continue;
            const int colour = order[place];
            const bool spotPosition = spotBand && colour >= colours - spot;
            CPage block(rowBytes, jets);
            block.bytes = headBlock;
            auto overlapRowsWith = [&](int other) {
                int overlapRows = 4;
                if (other >= 0 && other < groups)
                    overlapRows =
                        jets - (yOffset(colour, std::max(group, other)) - yOffset(colour, std::min(group, other))) /
                                   (48 * jetRate);
                if (overlapRows < 16 - jets) overlapRows = 4;
                if (groups == 1 && spotBand) overlapRows = 3;
                return overlapRows;
            };
            auto stride = [&](int overlapRows) { return overlapRows < 4 ? markBytes : 3 * markBytes / overlapRows; };
            if (group > 0 || spotBand) {
                const int overlapRows = group > 0 ? overlapRowsWith(group - 1) : overlapRowsWith(-1);
                if (overlapRows > 0 && overlapRows < 5) {
                    const int markStride = stride(overlapRows);
                    for (int mark = 0; mark < overlapRows; ++mark) {
                        block.Set(mark, 0, bits == 1 ? 25 : 55, 0);
                        block.Set(mark, rowBytes - 20, 20, 0);
                        block.Set(mark, overlapMarks + mark * markStride, markStride / 2 + bits, full);
                    }
                    char text[16];
                    std::snprintf(text, sizeof text, "%d", overlapRows * jetRate);
                    LabelInto(tool, block.bytes.data(), rowBytes * 8, jets, 8 * overlapMarks + 16, 21, text, 20, 1.0f);
                    topCount[place] += overlapRows;
                }
            }
            if (group < groups - 1 || spotBand) {
                const int overlapRows =
                    (spotPosition || group + 1 >= groups) ? overlapRowsWith(-1) : overlapRowsWith(group + 1);
                if (overlapRows > 0 && overlapRows < 5) {
                    const int markStride = stride(overlapRows);
                    for (int mark = 0; mark < overlapRows; ++mark)
                        block.Set(jets - overlapRows + mark, overlapMarks + mark * markStride + markStride / 2 - 3,
                                  markStride / 2, full);
                }
            }
            const std::string name = ColourName(colour);
            char label[48];
            if (groups > 1)
                std::snprintf(label, sizeof label, "%s-%d", name.c_str(), group + 1);
            else
                std::snprintf(label, sizeof label, "%s", name.c_str());
            LabelInto(tool, block.bytes.data(), rowBytes * 8, jets, 8 * tickAt + 160, yLabel, label, labelHeight, 1.0f);

            int column = running + (layout.active[place][group] >= 2 ? group : 0);
            if (spotPosition) column = (place - (colours - spot)) + group * spot;
            column = ((column % pageColumns) + pageColumns) % pageColumns;
            CPage page(pageBytes, jets);
            for (int row = 0; row < jets; ++row)
                std::memcpy(&page.bytes[page.At(row, column * rowBytes)], &block.bytes[block.At(row, 0)],
                            size_t(rowBytes));
            const int at = column * rowBytes;

            if (channelsPerSplit > 1) {
                int mateOffset = 0;
                if (place % 2 == 0 && place + 1 < colours)
                    mateOffset = yOffset(order[place], 0) - yOffset(order[place + 1], 0);
                else if (place % 2 == 1)
                    mateOffset = yOffset(order[place - 1], 0) - yOffset(order[place], 0);
                else if (groups >= 2)
                    mateOffset = yOffset(colour, 0) - yOffset(colour, 1);
                const int steps[3] = {1, 3, 5};
                for (int band = 0; band < 3; ++band) {
                    const int step = steps[band];
                    const int base = 3 * band * tenth + tenth - delta[colour] + (group > 0 ? topCount[place] : 0);
                    int y = 0;
                    if (mateOffset != 0 && std::abs(mateOffset) < 480 * jetRate &&
                        ((mateOffset < 0 && place % 2 == 1) || (mateOffset > 0 && place % 2 == 0)))
                        y = step / 2;
                    for (; y < tenth; y += step) {
                        const int row = base + y;
                        if (row < 0 || row >= jets) continue;
                        if (place % 2 == 0) {
                            if (at + rowBytes + 9 < pageBytes) page.Set(row, at + rowBytes - 9, 14, 0xFF);
                        } else if (at >= 6) {
                            page.Set(row, at - 5, 14, 0xFF);
                        }
                    }
                }
            }
            if (sameHead(colour, 0, group, std::max(1, m_nChannelsPerSlot))) {
                for (int otherPlace = place % std::max(1, channelsPerSplit);
                     otherPlace < pageColumns && otherPlace < colours; otherPlace += std::max(1, channelsPerSplit)) {
                    if (otherPlace == place) continue;
                    int rowShift = (yOffset(order[otherPlace], group) - yOffset(colour, group)) / (48 * jetRate);
                    if (std::abs(rowShift) > 10) rowShift = 0;
                    for (int band = 0; band < 3; ++band)
                        page.Set(3 * band * tenth + tenth + tenth / 2 + rowShift, otherPlace * rowBytes + tickAt + 1, 8,
                                 0xFF);
                    const int crossX = 8 * (otherPlace * rowBytes + tickAt) + 40, crossY = tenth / 2 + 4 * tenth,
                              halfArm = std::min(tenth, 80) / 2;
                    CRipDrawTool::DrawLine(page.bytes.data(), pageWidth, jets, {crossX - halfArm, crossY - halfArm},
                                           {crossX + halfArm, crossY + halfArm});
                    CRipDrawTool::DrawLine(page.bytes.data(), pageWidth, jets, {crossX + halfArm, crossY - halfArm},
                                           {crossX - halfArm, crossY + halfArm});
                }
                if (colour == 0)
                    for (int band = 0; band < 3; ++band)
                        for (int y = 3 * band * tenth + tenth; y < 3 * band * tenth + 2 * tenth; ++y)
                            for (int otherPlace = 1; otherPlace < pageColumns; ++otherPlace)
                                page.Or(y, otherPlace * rowBytes + tickAt + 5, 0x80);
            }
            if (place == 0 && group == 0) {
                char text[32];
                const int titleHeight = labelHeight / 2;
                LabelInto(tool, page.bytes.data(), pageWidth, jets, 8 * pageBytes - 2, 4 * labelHeight, "Nozzle Status",
                          titleHeight, 1.0f);
                std::snprintf(text, sizeof text, "%d-%02d-%02d", now.tm_year + 1900, now.tm_mon + 1, now.tm_mday);
                LabelInto(tool, page.bytes.data(), pageWidth, jets, 8 * pageBytes - 2, 3 * labelHeight, text,
                          titleHeight, 1.0f);
                std::snprintf(text, sizeof text, "%02d:%02d:%02d", now.tm_hour, now.tm_min, now.tm_sec);
                LabelInto(tool, page.bytes.data(), pageWidth, jets, 8 * pageBytes - 2, 2 * labelHeight, text,
                          titleHeight, 1.0f);
            }
            PlaceHeadBlock(page.bytes.data(), pageBytes, bits, colour, group, direction);
            if (pages) pages->push_back({colour, group, pageBytes, page.bytes});
            running += layout.active[place][group];
        }
    }
    return true;
}
