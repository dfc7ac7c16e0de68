// Over a whole job, every image line must be printed by exactly the passes and nozzle rows the geometry allows:
// one pass outside the feather zones, the two sides of a seam inside them, and never twice by one pass. The
// check walks the geometry (pass lines, head records, layer rows) the way the distribution places lines.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "passproc/internal/geometry.h"
#include "passproc/testing/param_block.h"

namespace {

struct WeaveCase
{
    const char* name;
    int passCount = 4;
    int xDivider = 1;
    bool feather = true;
    int featherType = 3;
    bool stepPrint = false;
    bool paired = false;
    int stacked = 1;
    int height = 700;
    bool extraNozzle = false;
};

struct Hit
{
    int pass;
    int layerRow;
    bool overJet; // a row two stacked heads of one pass share (thinned by the over-jet masks)
    int phase;
    bool corrected; // the pass was moved by the step-print end correction
};

constexpr int kNozzles = 64;
constexpr int kOverlap = 8;

std::unique_ptr<tag_PRINT_PARAM> WeaveMachine(int stacked)
{
    auto p = MakePassParam(uint32_t(stacked), 0, kNozzles, kNozzles);
    p->fYDpi = 360.0f;
    p->nColours = 1;
    p->nGroups = uint32_t(stacked);
    p->nSplitCount = 1;
    p->nHeadGroups = 1;
    p->nJetRate = 1;
    p->ColourKind[0] = 1;
    for (int c = 0; c < stacked; ++c) {
        p->dwChannelMap[0][c][0] = uint32_t(c);
        p->nHeadYOffset[0][c] = c * (kNozzles - kOverlap) * 48;
    }
    return p;
}

void CheckWeave(const WeaveCase& wc)
{
    SCOPED_TRACE(wc.name);
    auto param = WeaveMachine(wc.stacked);
    tag_PRT_IMAGE_INFO image{};
    image.nXDpi = 720;
    image.nYDpi = 720;
    image.nHeight = wc.height;
    image.nWidth = 64;
    image.nBytesPerLine = 16;
    image.nPlanes = 1;
    image.nBitsPerPixel = 2;
    GeometryInput gi;
    gi.freeBytes = uint64_t(1) << 34;
    gi.colour = 1;
    gi.passCount = wc.passCount;
    gi.xDivider = wc.xDivider;
    gi.bitsPerPixel = 2;
    gi.passLineWidth = 64;
    gi.overlap = wc.stacked > 1;
    gi.featherOn = wc.feather;
    gi.featherType = wc.featherType;
    gi.stepPrint = wc.stepPrint;
    gi.pairedPasses = wc.paired;
    gi.extraNozzle = wc.extraNozzle;
    ASSERT_EQ(FindZeroDivisor(*param, gi.passCount).what, nullptr);
    const JobGeometry g = ComputeJobGeometry(*param, image, TakeChannelCensus(*param), gi);
    ASSERT_EQ(g.code, 0);

    const int H = g.imageHeight;
    const int pc = wc.passCount;
    const int used = g.jetsUsed;
    const int total = g.featherJets;
    ASSERT_EQ((used - total) % pc, 0) << "the feed is whole bands";
    std::vector<std::vector<Hit>> hits(static_cast<size_t>(H));
    const PassLineInput in = PassLineInputOf(g, gi, wc.stacked);
    for (int p = 0; p < g.totalPasses; ++p) {
        const PassLine pl = ComputePassLine(in, p, PassVerticalOffsetOf(gi, p));
        if (pl.pastEnd) continue;
        const int phase = ((pl.line % 2) + 2) % 2;
        for (int c = 0; c < wc.stacked; ++c) {
            const HeadGeom& h = g.heads[0][size_t(c)];
            const int next = c + 1 < wc.stacked ? g.heads[0][size_t(c + 1)].nOverlap : 0;
            for (int n = 0; n < kNozzles; ++n) {
                const int row = g.span.multiplier * n - h.nOverlap;
                if (c == 0 && row < 0) continue;
                const int left = h.nRowsUsed - row;
                if (c + 1 < wc.stacked && left <= 0) continue;
                const bool overJet = row < 0 || (c + 1 < wc.stacked && left <= next);
                const int layerRow = row + h.nStartRow - pl.microOffset;
                if (layerRow < 0 || layerRow >= g.layerRows) continue;
                const int line = pc * row + h.nStartLine + pl.line;
                if (line < 0 || line >= H) continue;
                hits[size_t(line)].push_back({p, layerRow, overJet, phase, in.stepPrint && pl.line != pl.stepBandLine});
            }
        }
    }

    // Passes of one residue class follow each other every pass count passes, each fed u lines (u rows of the
    // band) further: a line lies in a chain of passes whose rows step down by u, from the first pass that
    // reaches it at its band end to the last that reaches it at its band start.
    const int u = used - total;
    int seams = 0;
    for (int line = 0; line < H; ++line) {
        const auto& hs = hits[size_t(line)];
        ASSERT_FALSE(hs.empty()) << "line " << line << " lost";
        std::map<int, std::vector<Hit>> byPass;
        bool corrected = false;
        for (const Hit& h : hs) {
            byPass[h.pass].push_back(h);
            corrected = corrected || h.corrected;
            if (wc.xDivider == 2) {
                ASSERT_EQ(h.phase, line % 2) << "line " << line << " in the wrong X phase";
            }
        }
        for (const auto& [pass, list] : byPass) {
            if (list.size() == 1) continue;
            ASSERT_EQ(list.size(), 2u) << "line " << line << " printed " << list.size() << " times by pass " << pass;
            ASSERT_TRUE(list[0].overJet && list[1].overJet)
                << "line " << line << " printed twice by pass " << pass << " outside the stacked-head overlap";
        }
        if (byPass.size() > 1) ++seams;
        // The last step group of a step print is pulled back against the image end and reprints lines.
        if (corrected) continue;
        auto it = byPass.begin();
        int pass = it->first;
        int row = it->second[0].layerRow;
        if (pass - pc >= 0) {
            ASSERT_GE(row + u, used) << "line " << line << ": pass " << pass - pc << " should have printed it";
        }
        for (++it; it != byPass.end(); ++it) {
            ASSERT_EQ(it->first, pass + pc) << "line " << line;
            ASSERT_EQ(it->second[0].layerRow, row - u) << "line " << line << " pass " << it->first;
            pass = it->first;
            row = it->second[0].layerRow;
        }
        if (pass + pc < g.totalPasses) {
            ASSERT_LT(row - u, 0) << "line " << line << ": pass " << pass + pc << " should have printed it";
        }
    }
    if (total > 0) {
        EXPECT_GT(seams, 0) << "feather zones but no seam";
    } else {
        EXPECT_EQ(seams, 0) << "lines printed twice without feathering";
    }
}

TEST(Weave, EveryLineByTheAllowedPasses)
{
    const WeaveCase cases[] = {
        {"feather type 3", 4, 1, true, 3},
        {"feather type 2", 6, 1, true, 2},
        {"feather type 0", 8, 1, true, 0},
        {"feather type 5", 4, 1, true, 5},
        {"no feather", 4, 1, false, 3},
        {"X divider 2", 4, 2, true, 3},
        {"X divider 2, 8 passes", 8, 2, true, 1},
        {"paired passes", 4, 1, true, 3, false, true},
        {"step print", 4, 1, true, 3, true},
        {"two stacked heads sharing 8 rows", 4, 1, true, 3, false, false, 2},
        {"three stacked heads, no feather", 2, 1, false, 3, false, false, 3},
        {"one pass", 1, 1, false, 3},
        {"15 passes", 15, 1, false, 3, false, false, 3, 1500},
        {"extra nozzle row", 4, 1, false, 3, false, false, 1, 700, true},
        {"extra nozzle row, feather type 3", 4, 1, true, 3, false, false, 1, 700, true},
        {"extra nozzle row, 7 passes, feather type 2", 7, 1, true, 2, false, false, 1, 901, true},
    };
    for (const auto& c : cases)
        CheckWeave(c);
}

} // namespace
