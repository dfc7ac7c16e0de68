#include "passproc/internal/pass_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

TEST(VPassOffset, EveryTableRowIsAnOrderOfTheBand)
{
    for (int table = 0; table < 2; ++table) {
        for (int n = 1; n <= 16; ++n) {
            std::vector<int> row;
            for (int k = 0; k < n; ++k)
                row.push_back(VPassTableEntry(table, n, k));
            std::vector<int> sorted = row;
            std::sort(sorted.begin(), sorted.end());
            for (int k = 0; k < n; ++k)
                EXPECT_EQ(sorted[size_t(k)], k) << "table " << table + 1 << " row " << n;
            EXPECT_EQ(row[0], 0) << "the first pass of a band sits at the band start";
        }
    }
}

struct OffsetCase
{
    const char* name;
    int passCount, xDivider;
    bool simple;
    int partCount;
    std::vector<int> expected; // for k = 0, 1, ...
};

TEST(VPassOffset, ByDividerMaskAndSimpleFlag)
{
    const OffsetCase cases[] = {
        {"8 passes, X divider 2: row 4 doubled plus the parity", 8, 2, false, 1, {0, 1, 4, 5, 6, 7, 2, 3, 0, 1}},
        {"8 passes, X divider 1", 8, 1, false, 1, {0, 5, 2, 7, 4, 1, 6, 3}},
        {"the three-part mask takes the second table", 8, 1, false, 3, {0, 4, 2, 7, 1, 5, 3, 6}},
        {"15 passes print every residue", 15, 1, false, 1, {0, 9, 4, 7, 2, 11, 6, 13, 8, 1, 14, 5, 10, 3, 12}},
        {"simple: the pass within the band", 6, 1, true, 1, {0, 1, 2, 3, 4, 5, 0, 1}},
        {"beyond the tables: 0", 17, 1, false, 1, {0, 0, 0}},
        {"one pass with X divider 2 has no table row", 1, 2, false, 1, {0, 0}},
    };
    for (const auto& c : cases) {
        for (size_t k = 0; k < c.expected.size(); ++k)
            EXPECT_EQ(VPassOffset(unsigned(k), c.passCount, c.xDivider, c.simple, c.partCount), c.expected[k])
                << c.name << " k " << k;
    }
}

TEST(VPassOffset, EveryPassCountCoversEachResidueOnce)
{
    for (int x = 1; x <= 2; ++x) {
        for (int pc = x; pc <= 16 * x; pc += x) {
            std::vector<int> seen(size_t(pc), 0);
            for (int k = 0; k < pc; ++k) {
                const int v = VPassOffset(unsigned(k), pc, x, false, 1);
                ASSERT_GE(v, 0);
                ASSERT_LT(v, pc) << "pass count " << pc << " X " << x;
                ++seen[size_t(v)];
            }
            for (int r = 0; r < pc; ++r)
                EXPECT_EQ(seen[size_t(r)], 1) << "pass count " << pc << " X " << x << " residue " << r;
        }
    }
}

struct LineCase
{
    const char* name;
    PassLineInput in;
    int p, v;
    int line;
    bool pastEnd, bandStart, groupFirst;
};

PassLineInput Normal(int pc, int u, int zero, int height)
{
    PassLineInput in;
    in.passCount = pc;
    in.usable = u;
    in.zeroLines = zero;
    in.imageHeight = height;
    return in;
}

PassLineInput Step(PassLineInput in, std::vector<int> rowsUsed, int microLines = 0, int microSteps = 0)
{
    in.stepPrint = true;
    in.rowsUsedRow0 = std::move(rowsUsed);
    in.microJetLines = microLines;
    in.microJetSteps = microSteps;
    return in;
}

TEST(PassLine, ByMode)
{
    PassLineInput paired = Normal(4, 40, 100, 1000);
    paired.pairedPasses = true;
    PassLineInput margin = Normal(4, 40, 100, 1000);
    margin.bandMargin = 392;
    PassLineInput divider = Normal(4, 40, 100, 1000);
    divider.passDivider = 3;
    PassLineInput dividerUnit = divider;
    dividerUnit.reLines = 150;
    PassLineInput dividerX2 = divider;
    dividerX2.xDivider = 2;
    const LineCase cases[] = {
        {"normal", Normal(4, 40, 100, 1000), 5, 3, 40 * 5 - 100 + 3, false, true, false},
        {"staggered head band margin", margin, 5, 3, 200 - 100 + 3 - 392, false, true, false},
        {"paired: even pass starts the pair", paired, 6, 1, 6 * 40 - 100 + 1, false, true, false},
        {"paired: odd pass shares the base", paired, 7, 2, 6 * 40 - 100 + 2, false, false, false},
        {"divider, unit within 100", divider, 7, 1, 6 * 40 - 100 + 1 + 1 * 4, false, true, false},
        {"divider, unit above 100", dividerUnit, 7, 1, 2 * 4 * 150 - 100 + 1 + 4, false, true, false},
        {"divider with X divider 2 evens the pass", dividerX2, 7, 1, 6 * 40 - 100 + 1 + 0, false, true, false},
        // Step print: g = 1, k = 1; band end 4 * 40 - 2 + line stays inside the image.
        {"step print inside the image", Step(Normal(4, 40, 100, 1000), {400}), 5, 2, 160 - 100 + 2, false, false,
         false},
        {"step print group start", Step(Normal(4, 40, 100, 1000), {400}), 4, 0, 60, false, true, true},
        {"step print first group", Step(Normal(4, 40, 100, 1000), {400}), 2, 1, -99, false, false, false},
        // g = 6: line = 960 - 100 = 860, band end 1020 > 1000: over = 5 lines; one stacked head: pulled back 5 rows.
        {"step print end of image, one head", Step(Normal(4, 40, 100, 1000), {400}), 24, 0, 860 - 20, false, true,
         true},
        // Three stacked heads of 3, 4 rows: walking from the last, 4 stays within 5, 4 + 3 exceeds it: t = 4.
        {"step print end of image, stacked heads", Step(Normal(4, 40, 100, 1000), {9, 3, 4}), 24, 0, 860 - 16, false,
         true, true},
        {"step print past the end", Step(Normal(4, 40, 100, 600), {400}), 24, 0, 860, true, false, true},
        // Micro-jet: k = 1 holds the pass back (4 - 1 - 1) * 3 rows; every pass starts its band.
        {"step print micro-jet", Step(Normal(4, 40, 100, 1000), {400}, 12, 3), 5, 2, 62 - 6 * 4, false, true, false},
    };
    for (const auto& c : cases) {
        const PassLine pl = ComputePassLine(c.in, c.p, c.v);
        EXPECT_EQ(pl.pastEnd, c.pastEnd) << c.name;
        if (c.pastEnd) continue;
        EXPECT_EQ(pl.line, c.line) << c.name;
        EXPECT_EQ(pl.hasBandStart, c.bandStart) << c.name;
        EXPECT_EQ(pl.stepGroupFirst, c.groupFirst) << c.name;
    }
}

TEST(PassLine, StepBandLineIsBeforeTheEndCorrection)
{
    const PassLine pl = ComputePassLine(Step(Normal(4, 40, 100, 1000), {400}), 24, 0);
    EXPECT_EQ(pl.stepBandLine, 860);
    EXPECT_EQ(pl.line, 840);
}

} // namespace

namespace {

// Two passes a band, 34 rows a pass and a feed of 34 lines: pass p lies at 34 p - 34 + (p mod 2), so the even lines
// are the first pass's of each band and the odd ones the second's.
TEST(PassLine, PassesToCoverTheLastLineOfEveryResidue)
{
    const auto alternate = [](int p) { return p % 2; };
    const auto level = [](int) { return 0; };
    const struct
    {
        const char* name;
        int height, counted;
        std::vector<HeadReach> heads;
        std::function<int(int)> offset;
        int expected;
    } cases[] = {
        // Pass 0 prints the even lines up to 32, pass 1 the odd ones up to 67.
        {"the counted passes print every last line", 33, 2, {{0, 0, 34}}, alternate, 2},
        {"line 34 needs the third pass", 35, 2, {{0, 0, 34}}, alternate, 3},
        // Head row 1 sits a line lower: its even lines are pass 1's, its odd ones pass 0's, which reaches 33.
        {"a second head row a line lower needs no more", 34, 2, {{0, 0, 34}, {1, 1, 34}}, alternate, 2},
        {"each head row has its own last lines", 35, 2, {{0, 0, 34}, {1, 1, 34}}, alternate, 3},
        // Every pass on the even lines: no number of passes prints the odd ones.
        {"a residue no pass prints", 35, 2, {{0, 0, 34}}, level, 2},
        // Pass 3 lies at line 69, beyond the image: the job ends there whatever its count.
        {"the job ends before its count", 35, 4, {{0, 0, 34}}, alternate, 4},
        {"no printing head", 35, 2, {}, alternate, 2},
    };
    for (const auto& c : cases) {
        PassLineInput in = Normal(2, 34, 34, c.height);
        EXPECT_EQ(PassesToCover(in, c.counted, c.heads, c.offset), c.expected) << c.name;
    }
}

} // namespace
