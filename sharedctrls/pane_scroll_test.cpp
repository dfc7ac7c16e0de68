// The scroll-bar arithmetic the self-drawn grids share: each message's move, kept within the grid.
#include "sharedctrls/pane_scroll.h"

#include <gtest/gtest.h>

// All cases use a maximum of 200 and a page of 120, so a page down from 50 lands at 170 and one
// from 150 is clamped to 200; a thumb past the maximum is clamped the same way.
TEST(PaneScroll, EachMessageMovesWithinTheGrid)
{
    struct Case
    {
        const char* what;
        UINT code;
        UINT thumb;
        int pos;
        bool vertical;
        std::optional<int> to;
    } cases[] = {
        // A grid scrolled to 50 of 200, a page of 120 pixels.
        {"a line up", SB_LINEUP, 0, 50, true, 49},
        {"a line down", SB_LINEDOWN, 0, 50, false, 51},
        {"a line up at the top stays", SB_LINEUP, 0, 0, true, 0},
        {"a page up stops at the top", SB_PAGEUP, 0, 50, true, 0},
        {"a page down", SB_PAGEDOWN, 0, 50, false, 170},
        {"a page down stops at the maximum", SB_PAGEDOWN, 0, 150, true, 200},
        {"the thumb dragged", SB_THUMBTRACK, 77, 50, true, 77},
        {"the thumb let go beyond the maximum", SB_THUMBPOSITION, 900, 50, false, 200},
        {"the top of the vertical bar", SB_TOP, 0, 50, true, 0},
        {"the bottom of the vertical bar", SB_BOTTOM, 0, 50, true, 200},
        {"the horizontal bar has no ends", SB_TOP, 0, 50, false, std::nullopt},
        {"nor a bottom", SB_BOTTOM, 0, 50, false, std::nullopt},
        {"the end of a scroll moves nothing", SB_ENDSCROLL, 0, 50, true, std::nullopt},
    };
    // SCOPED_TRACE names the failing case by its description.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(PaneScrollTarget(c.code, c.thumb, c.pos, 120, 200, c.vertical), c.to);
    }
}

// A maximum of 0 means the grid fits; the clamp range is 0..max(0, max), so even a page down or
// the bottom of the bar stays at 0.
TEST(PaneScroll, AGridThatFitsDoesNotMove)
{
    EXPECT_EQ(PaneScrollTarget(SB_PAGEDOWN, 0, 0, 120, 0, true), 0);
    EXPECT_EQ(PaneScrollTarget(SB_BOTTOM, 0, 0, 120, 0, true), 0);
}
