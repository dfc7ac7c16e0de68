#pragma once
// The scroll-bar arithmetic of the grids both programs draw themselves (the calibration chart of the main program's
// machine pages, the head arrangement chart of the configuration manager): the same scroll-bar message moves both
// alike; what each grid shows and edits is its own.
#include <algorithm>
#include <optional>

#include "platform/ui/uitypes.h"

// Where a scroll-bar message moves a grid scrolled to pos (pixels) with that maximum: a line is 1 pixel, a page the
// client's extent along the bar, the thumb sets the place, and the ends are the vertical bar's only. Kept within
// 0..max; empty for a message that does not scroll (the end of a scroll, an end of the horizontal bar).
inline std::optional<int> PaneScrollTarget(UINT code, UINT thumb, int pos, int page, int max, bool vertical)
{
    auto within = [max](int p) { return std::clamp(p, 0, std::max(0, max)); };
    switch (code) {
    case SB_LINEUP:
        return within(pos - 1);
    case SB_LINEDOWN:
        return within(pos + 1);
    case SB_PAGEUP:
        return within(pos - page);
    case SB_PAGEDOWN:
        return within(pos + page);
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION:
        return within(int(thumb));
    case SB_TOP:
        if (vertical) return 0;
        return std::nullopt;
    case SB_BOTTOM:
        if (vertical) return within(max);
        return std::nullopt;
    default:
        return std::nullopt;
    }
}
