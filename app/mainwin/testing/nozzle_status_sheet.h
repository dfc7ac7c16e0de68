#pragma once
// The nozzle-status page as a printed sheet must hold it, worked out from the page's own rules and the printer's
// layout: every nozzle row of every head draws a bar whose place steps with the row, beside the head's reference
// bar that every row draws at one place. Shared by the tests that print the page from the main window's menu.
#include "sim/sheet.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace nozzle_sheet {

// A run of dots on one line, one column apart: its first column and how many columns it holds.
struct Run
{
    int first = 0;
    int length = 0;
};

// The runs of the dots a filter takes on one line, in column order; columns counted from origin, step encoder
// counts a column.
inline std::vector<Run> RunsOfLine(const std::vector<SimDot>& dots, const std::function<bool(const SimDot&)>& take,
                                   int64_t origin, int step)
{
    std::set<int> cols;
    for (const SimDot& d : dots)
        if (take(d)) cols.insert(int((d.x - origin) / step));
    std::vector<Run> runs;
    for (const int c : cols) {
        if (!runs.empty() && runs.back().first + runs.back().length == c)
            ++runs.back().length;
        else
            runs.push_back({c, 1});
    }
    return runs;
}

// The printer's layout as the page's rules read it.
struct PageLayout
{
    int colours = 1;
    int jets = 1; // nozzle rows of a head
    int splits = 1;
    int bitsPerDot = 1;  // the page's, not the heads'
    float yDpiAPass = 0; // the Y resolution over the jet rate
};

// A head block's bytes a row and the row bar's place, in bytes of the block, for nozzle row r.
struct RowBar
{
    int first = 0; // first byte
    int bytes = 0;
};
inline int BlockBytes(const PageLayout& l)
{
    int rb = l.bitsPerDot * 120 + 4 * l.splits + (l.bitsPerDot == 1 ? 20 : 0) + (l.splits > 8 ? 80 : 0);
    return rb - rb % 4;
}
inline RowBar BarOfRow(const PageLayout& l, int r)
{
    const int rb = BlockBytes(l);
    const int x = l.bitsPerDot == 1 ? l.splits + 31 : 3 * l.splits + 64;
    const int k = l.yDpiAPass > 380 || l.splits == 4 ? 4 : 3, w = l.bitsPerDot == 1 ? 8 : 16;
    const int x1 = x + k * w + 1;
    if (l.splits < 8) {
        const int n = (rb - x1 - 20) / 8;
        return {x1 + (r % 8) * n, n};
    }
    const int n = (rb - x1 - 20) / l.splits;
    return {x1 + (r % l.splits) * n, n};
}

// Every head's every nozzle row on the sheet: its bar of the row's length at the row's place, measured from the
// head's reference bar (bytes RB - 20 to RB - 11 of every row); columns step encoder counts apart.
inline void ExpectNozzleStatusPage(const PageLayout& l, const std::vector<SimDot>& dots, int step)
{
    const int perByte = 8 / l.bitsPerDot;
    const int rb = BlockBytes(l);
    for (int c = 0; c < l.colours; ++c)
        for (int r = 0; r < l.jets; ++r) {
            SCOPED_TRACE("colour " + std::to_string(c) + ", nozzle row " + std::to_string(r));
            const std::vector<Run> runs = RunsOfLine(
                dots, [&](const SimDot& d) { return d.plane == c && d.nozzle == r; }, 0, step);
            const RowBar bar = BarOfRow(l, r);
            std::vector<Run> bars, references;
            for (const Run& run : runs) {
                if (run.length == bar.bytes * perByte) bars.push_back(run);
                if (run.length == 10 * perByte) references.push_back(run);
            }
            ASSERT_FALSE(bars.empty()) << "the row's bar";
            ASSERT_FALSE(references.empty()) << "the reference bar";
            // The row's bar stands its rule's distance left of the reference bar, with no other bar of its length
            // between them (the marker rows put runs of that length left of the bars, in other heads' blocks too).
            const int gap = (rb - 20 - bar.first) * perByte;
            std::vector<Run> placed;
            for (const Run& ref : references)
                for (const Run& b : bars)
                    if (b.first == ref.first - gap) placed.push_back(b);
            ASSERT_EQ(placed.size(), 1u) << "a bar " << gap << " columns left of the reference";
            for (const Run& b : bars)
                EXPECT_FALSE(b.first > placed[0].first && b.first < placed[0].first + gap) << "a bar in between";
            bars = placed;
            // The bar is drawn of whole bytes set: every dot of it fires at one size.
            std::set<int> sizes;
            for (const SimDot& d : dots)
                if (d.plane == c && d.nozzle == r) {
                    const int col = int(d.x / step);
                    if (col >= bars[0].first && col < bars[0].first + bars[0].length) sizes.insert(d.value);
                }
            EXPECT_EQ(sizes.size(), 1u);
        }
}

} // namespace nozzle_sheet
