#pragma once
// The readings of the calibration patterns off a simulated sheet, as an operator reads the printed patterns: the
// sheet's dots taken once, the single-column marks of a scale, and for each pattern the mark or bar that lines up
// (bidirectional, colour offset, banded colour offset, head Y offset, vertical step, step line).
#include "jobdriver/adjust/testing/vernier_reader.h"
#include "sim/sheet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace adjust_sheet {

// The dots and faults of one decode, taken off the sheet once (a plane's dots when first asked for): the readers
// below go over them many times, and the sheet hands out a copy at each call. The sheet keeps the decode until the
// next one replaces this. A later decode fills the same buffers again: a sheet's dots run to megabytes, which the
// test build's allocator would otherwise map afresh (and fault in page by page) at every decode.
class CDecodedSheet
{
  public:
    void Take(const CSimSheet& sheet)
    {
        size_t count = 0;
        sheet.ForEachDot([&count](const SimDot&) { ++count; });
        m_dots.clear();
        m_dots.reserve(count);
        sheet.ForEachDot([this](const SimDot& d) { m_dots.push_back(d); });
        for (auto& [plane, dots] : m_planes)
            dots.taken = false;
        m_faults = sheet.Faults();
    }
    const std::vector<SimDot>& Dots() const { return m_dots; }
    // The plane's dots in the order Dots() lists them.
    const std::vector<SimDot>& Plane(int plane) const
    {
        PlaneDots& p = m_planes[plane];
        if (!p.taken) {
            p.dots.clear();
            p.dots.reserve(size_t(
                std::count_if(m_dots.begin(), m_dots.end(), [plane](const SimDot& d) { return d.plane == plane; })));
            for (const SimDot& d : m_dots)
                if (d.plane == plane) p.dots.push_back(d);
            p.taken = true;
        }
        return p.dots;
    }
    const std::vector<SimSheetFault>& Faults() const { return m_faults; }

  private:
    struct PlaneDots
    {
        std::vector<SimDot> dots;
        bool taken = false; // dots are this decode's
    };
    std::vector<SimDot> m_dots;
    mutable std::map<int, PlaneDots> m_planes;
    std::vector<SimSheetFault> m_faults;
};

// Dot places (pass direction, line, column) as one number each in a sorted list, looked up by halving: a tree of
// tuples costs several times as much in the unoptimised test build. Lines and columns fit 31 and 32 bits with room
// to spare on these sheets; a place outside that fails the test rather than alias another.
class DotPlaces
{
  public:
    void Add(int direction, int64_t line, int64_t column) { m_keys.push_back(Key(direction, line, column)); }
    // After the last Add.
    void Seal()
    {
        std::sort(m_keys.begin(), m_keys.end());
        m_keys.erase(std::unique(m_keys.begin(), m_keys.end()), m_keys.end());
    }
    // No dot step columns to either side on the line: a single-column mark.
    bool Alone(int direction, int64_t line, int64_t column, int step) const
    {
        return !Has(direction, line, column - step) && !Has(direction, line, column + step);
    }

  private:
    bool Has(int direction, int64_t line, int64_t column) const
    {
        return std::binary_search(m_keys.begin(), m_keys.end(), Key(direction, line, column));
    }
    static uint64_t Key(int direction, int64_t line, int64_t column)
    {
        const int64_t l = line + (int64_t(1) << 30), c = column + (int64_t(1) << 31);
        EXPECT_TRUE(l >= 0 && l < (int64_t(1) << 31) && c >= 0 && c < (int64_t(1) << 32)) << line << ", " << column;
        return uint64_t(direction & 1) << 63 | uint64_t(l) << 32 | uint64_t(c);
    }
    std::vector<uint64_t> m_keys;
};

// The lines (rounded feed places) from the first to the last of the dots asked about: a dot's neighbours stand on
// its own line, so the places of the dots on other lines need not be listed (nor sorted). Empty: first > last.
struct LineSpan
{
    int64_t first = 1, last = 0;
    bool Holds(const SimDot& d) const
    {
        const int64_t y = std::llround(d.y);
        return y >= first && y <= last;
    }
};

template <class Asked> LineSpan LinesOf(const std::vector<SimDot>& dots, const Asked& asked)
{
    LineSpan span;
    bool any = false;
    for (const SimDot& d : dots) {
        if (!asked(d)) continue;
        const int64_t y = std::llround(d.y);
        span.first = any ? std::min(span.first, y) : y;
        span.last = any ? std::max(span.last, y) : y;
        any = true;
    }
    return span;
}

// The single-pixel marks of a scale: the dots of one plane (and direction, when not -1) with no neighbour on their
// line one column to either side (hatches, blocks and text are wider), on the rows from..to of the plane's band
// (row 0 the plane's first printed row, pitch feed units a row), where the scale has nothing else.
inline SimDotFilter ScaleMarks(const CDecodedSheet& sheet, int plane, int xStep, int direction, double pitch, int from,
                               int to)
{
    const std::vector<SimDot>& dots = sheet.Plane(plane);
    double top = 1e300;
    for (const SimDot& d : dots)
        top = std::min(top, d.y);
    auto onRows = [=](const SimDot& d) {
        const double row = (d.y - top) / pitch;
        return row >= from - 0.5 && row <= to + 0.5;
    };
    const LineSpan span = LinesOf(dots, onRows);
    auto marks = std::make_shared<DotPlaces>();
    for (const SimDot& d : dots)
        if (span.Holds(d)) marks->Add(int(d.direction), std::llround(d.y), d.x);
    marks->Seal();
    return [=](const SimDot& d) {
        if (d.plane != plane || (direction >= 0 && int(d.direction) != direction)) return false;
        if (!onRows(d)) return false;
        const int64_t y = std::llround(d.y);
        return marks->Alone(int(d.direction), y, d.x, xStep);
    };
}

// The dots a filter takes within a quarter period of where a mark of the row stands: the mark lines, not what
// the pattern draws between them (the remnants of a number drawn as gaps in a block).
inline SimDotFilter OnMarks(SimDotFilter take, const VernierScale& scale, double period)
{
    return [take = std::move(take), origin = scale.origin, period](const SimDot& d) {
        if (!take(d)) return false;
        const double at = (double(d.x) - origin) / period;
        return std::fabs(at - std::round(at)) <= 0.25;
    };
}

// The smallest X of the dots a filter takes.
inline std::optional<int64_t> LeftmostX(const std::vector<SimDot>& dots, const SimDotFilter& take)
{
    std::optional<int64_t> x;
    for (const SimDot& d : dots)
        if (take(d) && (!x || d.x < *x)) x = d.x;
    return x;
}

inline void ShiftColour(SimSheetGeometry& g, int colour, int64_t dx, double dy)
{
    for (auto& engine : g.engines)
        for (SimSheetChannel& ch : engine)
            if (ch.colour == colour) {
                ch.xOffset += dx;
                ch.yOffset += dy;
            }
}

// The feed position of the pass that printed a dot: its place less its nozzle's along the head.
inline int64_t PassFeed(const SimDot& d, double nozzlePitch)
{
    return std::llround(d.y - d.nozzle * nozzlePitch);
}

// Bidirectional pattern: the first half printed forward with marks every 200 columns, the second half backward
// with marks every 199 columns, mark 0 of both at column 1050; the mark that lines up is the return direction's
// offset in columns (xStep encoder counts a column, pitch feed units a line).
inline std::optional<int> ReadBidir(const CDecodedSheet& sheet, int xStep, double pitch)
{
    // Both halves are printed over the same band, their marks from canvas row 4 on. Forward marks below the
    // triangle and the blocks (rows 29 to 42), backward marks above the triangle and the numbers (rows 4 to 20).
    const SimDotFilter reference = ScaleMarks(sheet, 0, xStep, 0, pitch, 25, 38);
    const SimDotFilter test = ScaleMarks(sheet, 0, xStep, 1, pitch, 0, 16);
    // The outline's left side is mark -5 of the forward scale.
    const std::optional<int64_t> left = LeftmostX(sheet.Plane(0), reference);
    if (!left) return std::nullopt;
    VernierScale scale;
    scale.origin = double(*left + 1000 * xStep);
    scale.referencePeriod = 200.0 * xStep;
    scale.testPeriod = 199.0 * xStep;
    scale.marks = 5;
    return ReadVernier(sheet.Plane(0), scale, OnMarks(reference, scale, scale.referencePeriod),
                       OnMarks(test, scale, scale.testPeriod));
}

// The scale of a colour's column in the colour offset patterns, from the leftmost reference mark: the first reference
// line of the first column is mark -5; each colour's column is 2048 columns on; the reference lines 160 columns
// apart, the colour's 159.
inline VernierScale ColourColumnScale(int64_t left, int colour, int xStep)
{
    VernierScale scale;
    scale.origin = double(left + (2048 * colour + 800) * xStep);
    scale.referencePeriod = 160.0 * xStep;
    scale.testPeriod = 159.0 * xStep;
    scale.marks = 5;
    return scale;
}

// Colour-offset pattern: the reference colour's marks every 160 columns in every colour's column of the sheet,
// the colour under test's marks every 159 columns in its own column; the mark that lines up is the colour's X
// offset against the reference.
inline std::optional<int> ReadColourOffset(const CDecodedSheet& sheet, int colour, int xStep, double pitch)
{
    // Marks from canvas row 2 on: the reference's below its arrow (rows 31 to 43), the test's above its numbers
    // (rows 2 to 35).
    const SimDotFilter reference = ScaleMarks(sheet, 0, xStep, -1, pitch, 29, 41);
    const std::optional<int64_t> left = LeftmostX(sheet.Plane(0), reference);
    if (!left) return std::nullopt;
    const VernierScale scale = ColourColumnScale(*left, colour, xStep);
    return ReadVernier(sheet.Plane(0), sheet.Plane(colour), scale, OnMarks(reference, scale, scale.referencePeriod),
                       OnMarks(ScaleMarks(sheet, colour, xStep, -1, pitch, 0, 33), scale, scale.testPeriod));
}

// Head Y-offset pattern: a reference row (colour 0) over eleven bars of each colour, bar i one image line lower
// than bar i - 1. The bar of colour (1..) whose dots lie closest along the feed to the reference row above the first
// group of bars; empty when a bar or its reference is missing.
inline std::optional<int> ReadHeadYOffset(const CDecodedSheet& sheet, int colour, int xStep, double linePitch)
{
    const std::vector<SimDot>& reference = sheet.Plane(0);
    const std::vector<SimDot>& tested = sheet.Plane(colour);
    std::optional<int64_t> x0;
    for (const SimDot& d : reference)
        if (!x0 || d.x < *x0) x0 = d.x;
    if (!x0) return std::nullopt;
    const int64_t origin = *x0 - 40 * xStep; // the reference frame's left side stands at column 40
    const int64_t segment = 1344 * (colour - 1);
    std::optional<int> best;
    double bestGap = 0;
    for (int i = -5; i <= 5; ++i) {
        const int64_t bar = origin + (segment + 80 + 96 * (i + 5)) * xStep;
        // The first reference row: the highest line of the reference colour with a dot on each of the bar's
        // first 64 columns (the gap under the bar's label does not reach them; the labels above are narrower).
        std::map<int64_t, std::set<int64_t>> rows;
        for (const SimDot& d : reference)
            if (d.x >= bar && d.x < bar + 64 * xStep) rows[std::llround(d.y)].insert(d.x);
        std::optional<double> ref;
        for (const auto& [y, xs] : rows)
            if (xs.size() == 64) {
                ref = double(y);
                break;
            }
        if (!ref) return std::nullopt;
        double sum = 0;
        int n = 0;
        for (const SimDot& d : tested)
            if (d.x >= bar && d.x < bar + 72 * xStep && std::fabs(d.y - *ref) < 20 * linePitch) {
                sum += d.y;
                ++n;
            }
        if (n == 0) return std::nullopt;
        const double gap = std::fabs(sum / n - *ref);
        if (!best || gap < bestGap) {
            best = i;
            bestGap = gap;
        }
    }
    return best;
}

// The scales of a pair of passes: the lower end of the nozzle rows of one pass (rows y0 to J - 5) carries single
// columns 63 apart, the upper end of the next (rows 4 to y1 - 1) single columns 64 apart, the marks labelled
// -6..6 from the left and mark 0 of both at canvas column 400. The scales run across the feed: they read how far
// the later pass stands to the side of the earlier one (k columns to the right lines up at -k), not its feed.
struct VerticalStepScales
{
    SimDotFilter lower, upper;
};

inline VerticalStepScales VerticalStepMarks(const CDecodedSheet& sheet, int plane, int64_t lowerFeed, int64_t upperFeed,
                                            int J, int xStep, double pitch)
{
    const int y0 = J * 5 / 8;
    const int y1 = J - y0;
    // Single columns: no dot of the same pass beside them on their line (the 8-column marks, the marker rows and
    // the labels are wider).
    auto lines = [&](int64_t feed, int from, int to) {
        const std::vector<SimDot>& dots = sheet.Plane(plane);
        auto asked = [=](const SimDot& d) { return d.nozzle >= from && d.nozzle <= to && PassFeed(d, pitch) == feed; };
        const LineSpan span = LinesOf(dots, asked);
        auto taken = std::make_shared<DotPlaces>();
        for (const SimDot& d : dots)
            if (span.Holds(d) && PassFeed(d, pitch) == feed) taken->Add(0, std::llround(d.y), d.x);
        taken->Seal();
        return SimDotFilter([=](const SimDot& d) {
            if (d.plane != plane || !asked(d)) return false;
            const int64_t y = std::llround(d.y);
            return taken->Alone(0, y, d.x, xStep);
        });
    };
    return {lines(lowerFeed, y0, J - 5), lines(upperFeed, 4, y1 - 1)};
}

inline std::optional<int> ReadVerticalStep(const CDecodedSheet& sheet, int plane, int64_t lowerFeed, int64_t upperFeed,
                                           int J, int xStep, double pitch)
{
    const VerticalStepScales marks = VerticalStepMarks(sheet, plane, lowerFeed, upperFeed, J, xStep, pitch);
    // The lower scale's first column (mark -6) stands at canvas column 22.
    const std::optional<int64_t> left = LeftmostX(sheet.Plane(plane), marks.lower);
    if (!left) return std::nullopt;
    VernierScale scale;
    scale.origin = double(*left + (400 - 22) * xStep);
    scale.referencePeriod = 63.0 * xStep;
    scale.testPeriod = 64.0 * xStep;
    scale.marks = 6;
    return ReadVernier(sheet.Plane(plane), scale, OnMarks(marks.lower, scale, scale.referencePeriod),
                       OnMarks(marks.upper, scale, scale.testPeriod));
}

// The feed positions of the passes on a sheet, in print order.
inline std::vector<int64_t> PassFeeds(const CDecodedSheet& sheet, double pitch)
{
    std::set<int64_t> feeds;
    for (const SimDot& d : sheet.Dots())
        feeds.insert(PassFeed(d, pitch));
    return {feeds.begin(), feeds.end()};
}

// The mark of a colour that lines up on the banded sheet: the reference's lines on rows 6 to 19 of the band (the
// arrow crosses them two columns or more from mark 0), the test's on rows 28 to 41; hatches and numbers are wider
// than a column.
inline std::optional<int> ReadBandedColourOffset(const CDecodedSheet& sheet, int colour, int xStep, double y0,
                                                 double pitch)
{
    auto marks = [&](int plane, int from, int to) {
        const std::vector<SimDot>& dots = sheet.Plane(plane);
        auto onRows = [=](const SimDot& d) {
            const double row = (d.y - y0) / pitch;
            return row >= from - 0.5 && row <= to + 0.5;
        };
        const LineSpan span = LinesOf(dots, onRows);
        auto taken = std::make_shared<DotPlaces>();
        for (const SimDot& d : dots)
            if (span.Holds(d)) taken->Add(0, std::llround(d.y), d.x);
        taken->Seal();
        return SimDotFilter([=](const SimDot& d) {
            if (d.plane != plane || !onRows(d)) return false;
            const int64_t y = std::llround(d.y);
            return taken->Alone(0, y, d.x, xStep);
        });
    };
    const SimDotFilter reference = marks(0, 6, 19);
    const std::optional<int64_t> left = LeftmostX(sheet.Plane(0), reference);
    if (!left) return std::nullopt;
    const VernierScale scale = ColourColumnScale(*left, colour, xStep);
    const SimDotFilter onReference = [reference, origin = scale.origin, period = scale.referencePeriod,
                                      xStep](const SimDot& d) {
        if (!reference(d)) return false;
        const double at = (double(d.x) - origin) / period;
        return std::fabs(at - std::round(at)) * period <= xStep;
    };
    return ReadVernier(sheet.Plane(0), sheet.Plane(colour), scale, onReference,
                       OnMarks(marks(colour, 28, 41), scale, scale.testPeriod));
}

// The bar of the scale where the second pass's bars (two rows thick) stand on the most rows of the first pass's,
// on the reference colour's cell (empty when two bars tie): the first pass's bars read on their left part (clear of the
// second pass's), the second's on their right part, both clear of the numbers over the first pass's bars.
inline std::optional<int> ReadStepLine(const CDecodedSheet& sheet, int xStep, double pitch, int start)
{
    const std::vector<SimDot>& plane = sheet.Plane(0);
    std::set<int64_t> feeds;
    for (const SimDot& d : plane)
        feeds.insert(PassFeed(d, pitch));
    if (feeds.size() != 2) return std::nullopt;
    const int64_t first = *feeds.begin();
    std::optional<int64_t> x0;
    for (const SimDot& d : plane)
        if (!x0 || d.x < *x0) x0 = d.x;
    std::optional<int> best;
    int bestHits = 0;
    bool tie = false;
    for (int i = -9; i <= 9; ++i) {
        const int64_t bar = *x0 + 200 * (i + 9) * xStep; // the frame stands at column 0
        std::set<int64_t> base, shifted;
        for (const SimDot& d : plane) {
            const int64_t col = (d.x - bar) / xStep;
            const bool firstPass = PassFeed(d, pitch) == first;
            if (firstPass && d.nozzle >= start && col >= 80 && col < 128) base.insert(std::llround(d.y));
            if (!firstPass && col >= 192 && col < 240) shifted.insert(std::llround(d.y));
        }
        int hits = 0;
        for (const int64_t y : shifted)
            hits += int(base.count(y));
        if (hits > bestHits) {
            best = i;
            bestHits = hits;
            tie = false;
        } else if (hits > 0 && hits == bestHits) {
            tie = true;
        }
    }
    if (tie) return std::nullopt;
    return best;
}

} // namespace adjust_sheet
