// The vernier reader on synthetic sheets: reference marks printed in the first direction, test marks in the
// second, set apart by a known shift across or along the feed; the reader must give back the mark the shift
// lines up, and nothing when the sheet cannot tell.
#include <gtest/gtest.h>

#include <climits>

#include "jobdriver/adjust/testing/vernier_reader.h"

namespace {

struct VernierCase
{
    const char* what;
    VernierScale::Axis axis;
    double referencePeriod;
    double testPeriod;
    int marks;
    int shift;
    std::optional<int> reading;
    int missingTestMark = INT_MIN; // a test mark left off the sheet
};

// One head of one nozzle line of 8 nozzles, 48 feed units apart: a column's byte holds nozzles 0..7.
SimSheetGeometry OneHead()
{
    SimSheetGeometry g;
    g.rows = 8;
    g.nozzlesPerLine = 8;
    g.engines[0].push_back(SimSheetChannel{});
    return g;
}

// A mark: across, two columns of nozzles 0..3 at x and x + 1; along, nozzle 0 fired at feed position y over
// columns 0..3.
void Mark(CSimSheet& sheet, VernierScale::Axis axis, double at, bool direction)
{
    for (int n = 0; n < (axis == VernierScale::Axis::Across ? 2 : 4); ++n) {
        SimFiredColumn column;
        column.direction = direction;
        if (axis == VernierScale::Axis::Across) {
            column.position = int64_t(at) + n;
            column.data = {0x0F};
        } else {
            column.position = 1000 + n;
            column.feed = at;
            column.data = {0x01};
        }
        sheet.AddColumn(column);
    }
}

TEST(VernierReaderTest, ReadsTheMarkAKnownShiftLinesUp)
{
    using Axis = VernierScale::Axis;
    const VernierCase cases[] = {
        {"across, ideal machine", Axis::Across, 63, 64, 5, 0, 0},
        {"across, second direction 3 counts on", Axis::Across, 63, 64, 5, 3, -3},
        {"across, second direction 5 counts back", Axis::Across, 63, 64, 5, -5, 5},
        {"across, test period the shorter", Axis::Across, 64, 63, 6, 2, 2},
        {"across, two counts a mark", Axis::Across, 200, 202, 4, 6, -3},
        {"along, ideal machine", Axis::Along, 480, 482, 5, 0, 0},
        {"along, heads 4 units on", Axis::Along, 480, 482, 5, 4, -2},
        {"along, heads 6 units back", Axis::Along, 480, 482, 5, -6, 3},
        {"half a step between two marks", Axis::Along, 480, 482, 5, 1, std::nullopt},
        {"a test mark missing", Axis::Across, 63, 64, 5, 2, std::nullopt, 4},
        {"equal periods", Axis::Across, 64, 64, 5, 0, std::nullopt},
    };
    for (const VernierCase& c : cases) {
        SCOPED_TRACE(c.what);
        CSimSheet sheet(OneHead());
        const double origin = 4000;
        for (int i = -c.marks; i <= c.marks; ++i) {
            Mark(sheet, c.axis, origin + i * c.referencePeriod, false);
            if (i != c.missingTestMark) Mark(sheet, c.axis, origin + i * c.testPeriod + c.shift, true);
        }
        ASSERT_TRUE(sheet.Faults().empty());
        const VernierScale scale{c.axis, origin, c.referencePeriod, c.testPeriod, c.marks};
        const auto reading = ReadVernier(
            sheet, scale, [](const SimDot& d) { return !d.direction; }, [](const SimDot& d) { return d.direction; });
        EXPECT_EQ(reading, c.reading);
    }
}

} // namespace
