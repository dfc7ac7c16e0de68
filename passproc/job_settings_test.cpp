#include "passproc/internal/job_settings.h"

#include <gtest/gtest.h>

#include <memory>

#include "passproc/testing/param_block.h"

namespace {

// The feed of a job whose media moves in whole image lines (the print mode's micro option off): the print lines of an
// image line go on one place only when they are a whole number n of print lines that divides the pass count and
// holds both column phases alike; every other line scale feeds print line by print line, so that no place holds
// print lines of two image lines and none lies off the print grid. The print mask shares the dots of a place among
// its print lines of one column phase.
TEST(JobSettings, WholeLineFeedsGroupOnlyThePrintLinesOfOneImageLine)
{
    struct Case
    {
        int passes;
        int xDpi;        // above 500: the columns in two phases
        int imageYDpi;   // the print grid is passes x 360 lines an inch
        int feedQuantum; // print lines a place
        float maskParts; // 0: no mask shares the dots
    } cases[] = {
        // Whole ratios: the print lines of an image line on one place.
        {8, 720, 720, 4, 2.0f}, // 4 print lines an image line, 2 a column phase
        {4, 720, 720, 2, 0.0f}, // one print line a column phase
        {3, 360, 360, 3, 3.0f}, // 3 print lines an image line, one column phase
        {16, 720, 2880, 2, 0.0f},
        // An image line of a part of a print line more or less: print line by print line.
        {4, 720, 540, 1, 0.0f},   // 0.375 image lines a print line
        {14, 720, 2400, 1, 0.0f}, // 0.476
        {12, 720, 1260, 1, 0.0f}, // 0.29
        // A whole number of print lines that the pass count does not hold, or one column phase more than the other.
        {4, 720, 180, 1, 0.0f}, // 8 print lines on 4 passes
        {4, 360, 480, 1, 0.0f}, // 3 print lines on 4 passes
        {6, 720, 720, 1, 0.0f}, // 3 print lines, two column phases
        // One image line a print line, or more: print line by print line.
        {2, 360, 720, 1, 0.0f},
        {1, 360, 720, 1, 0.0f},
    };
    const auto param = MakePassParam(4);
    param->fYDpi = 360.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.passes << " passes, " << c.xDpi << " x " << c.imageYDpi << " dpi");
        auto mode = std::make_unique<tag_IMGPROCMODE>();
        mode->Settings.nPassCount = uint32_t(c.passes);
        tag_PRT_IMAGE_INFO image{};
        image.nXDpi = c.xDpi;
        image.nYDpi = c.imageYDpi;
        image.nWidth = 16;
        image.nHeight = 8;
        image.nBitsPerPixel = 1;
        JobSettings s;
        s.microOption = 0;
        s.highRes = 1;
        const float lineScale = float(double(c.imageYDpi) / (c.passes * 360.0));
        const JobSettings settled = SettleImageSettings(s, *param, *mode, image, lineScale);
        EXPECT_EQ(settled.feedQuantum, c.feedQuantum);
        EXPECT_EQ(settled.inkVolume, c.maskParts);
    }
}

} // namespace
