/*
 * Checks the millimetre read-out over a table: rounding to a tenth, a very large result and empty
 * text for a resolution not above zero; then the plane-count text.
 */
#include "imagesrc/wispen/internal/imgopt_readout.h"

#include <gtest/gtest.h>

namespace {

TEST(ImgOptReadout, ShowsMillimetresToATenth)
{
    struct Case
    {
        int pixels, dpi;
        const char* text;
    };
    for (const Case& c : {
             // 7200 px at 720 dpi is ten inches, 254 mm; 5 px gives about 0.176 mm, shown as 0.2.
             Case{7200, 720, "254.0mm"},
             Case{1000, 720, "35.3mm"}, // not cut to whole inches
             Case{100, 720, "3.5mm"},
             Case{5, 720, "0.2mm"},
             Case{0, 360, "0.0mm"},
             Case{100000, 1, "2540000.0mm"},
             Case{100, 0, ""}, // no resolution yet: nothing to show
             Case{100, -360, ""},
         })
        EXPECT_EQ(ImgOptMmText(c.pixels, c.dpi), c.text) << c.pixels << " px at " << c.dpi;
    EXPECT_EQ(ImgOptPlanesText(4), "4");
}

} // namespace
