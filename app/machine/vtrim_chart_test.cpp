#include "app/machine/vtrim_chart.h"

#include <gtest/gtest.h>

#include <array>

#include "app/machine/testing/head_test_util.h"

namespace {

// Curves of the test's own: colour indexes, points and the line mode.
class Curves : public CVTrimCurveSource
{
  public:
    Curves() { colours.fill(-1); }
    int CurveColour(int c) const override { return colours[size_t(c)]; }
    const std::vector<tag_VTrimItem>& CurvePoints(int c) const override { return points[size_t(c)]; }
    int LineMode() const override { return mode; }
    std::array<int, kVTrimCurves> colours;
    std::array<std::vector<tag_VTrimItem>, kVTrimCurves> points;
    int mode = 0;
};

constexpr int kW = 550, kH = 330;

// A 550 x 330 chart: steps of 50 both ways; temperature 25 with trim 0 at (290, 160), on a curve through it.
TEST(VTrimChart, StepsAndThePlaceOfAPoint)
{
    Curves curves;
    curves.colours[0] = 0;
    curves.points[0] = {{0, 25}};
    CVTrimChart chart;
    chart.SetSource(&curves);
    MachineCanvas canvas(kW, kH);
    chart.Draw(canvas.dc, CRect(0, 0, kW, kH));
    EXPECT_EQ(chart.StepX(), 50);
    EXPECT_EQ(chart.StepY(), 50);
    EXPECT_EQ(canvas.at(290, 160), kVTrimColours[0]);
    EXPECT_EQ(canvas.at(289, 160), kVTrimColours[0]);
    EXPECT_EQ(canvas.Count(CRect(100, 305, 101, 316), RGB(0, 255, 0)), 2) << "the 2-pixel horizontal axis at 310";
}

// Two points (10, +50) then (30, -50): in step mode the curve runs level to x of the second point and then
// down; in straight mode it runs slanted, so the corner of the step stays white.
TEST(VTrimChart, StepAndStraightModes)
{
    for (const int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        Curves curves;
        curves.colours[2] = 3; // black
        curves.points[2] = {{50, 10}, {-50, 30}};
        curves.mode = mode;
        CVTrimChart chart;
        chart.SetSource(&curves);
        MachineCanvas canvas(kW, kH);
        chart.Draw(canvas.dc, CRect(0, 0, kW, kH));
        // x of 10 degrees 140, of 30 degrees 340; y of +50 110, of -50 210.
        EXPECT_EQ(canvas.at(100, 110), RGB(0, 0, 0)) << "level at +50 before the first point";
        const bool corner = canvas.at(339, 110) == RGB(0, 0, 0);
        EXPECT_EQ(corner, mode == 0);
        EXPECT_EQ(canvas.at(340, 160) == RGB(0, 0, 0), mode == 0) << "the step's drop";
        EXPECT_EQ(canvas.at(240, 160) == RGB(0, 0, 0), mode == 1) << "mid-way of the slope";
        EXPECT_EQ(canvas.at(500, 210), RGB(0, 0, 0)) << "level at -50 after the last point";
    }
}

// Only the selected curve is drawn, in black when it has no colour; a curve without points is a level line at
// trim 0 to the end of the grid.
TEST(VTrimChart, SelectedCurveOnlyAndEmptyCurve)
{
    Curves curves;
    curves.colours[1] = 1;
    curves.points[1] = {{100, 20}};
    curves.points[3] = {};
    CVTrimChart chart;
    chart.SetSource(&curves);
    {
        chart.SetSelected(3);
        MachineCanvas canvas(kW, kH);
        chart.Draw(canvas.dc, CRect(0, 0, kW, kH));
        EXPECT_EQ(canvas.at(100, 160), RGB(0, 0, 0));
        EXPECT_EQ(canvas.at(538, 160), RGB(0, 0, 0));
        EXPECT_EQ(canvas.Count(CRect(41, 0, kW, 300), kVTrimColours[1]), 0) << "curve 1 not drawn";
    }
    {
        chart.SetSelected(-1);
        MachineCanvas canvas(kW, kH);
        chart.Draw(canvas.dc, CRect(0, 0, kW, kH));
        EXPECT_EQ(canvas.at(100, 60), kVTrimColours[1]) << "trim 100 at y 60";
        EXPECT_NE(canvas.at(100, 160), RGB(0, 0, 0)) << "curve 3 has no colour: not drawn with all";
    }
}

} // namespace
