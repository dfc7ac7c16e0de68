#pragma once
// What the pattern writers share: the configuration sizes, labels and the end of every writer.
#include <algorithm>
#include <string>

#include "common/channel_map.h"
#include "common/head_kinds.h"
#include "common/print_param.h"
#include "jobdriver/adjust/internal/adj_file.h"
#include "jobdriver/adjust/rip_draw_tool.h"

// Every label is turned half a turn: it reads upright from the far side of the printed sheet.
constexpr int kLabelEscapement = -1800;

// Colours, groups and splits of the parameter block, within the bounds of its tables.
struct PatternSizes
{
    int colours = 0;
    int groups = 0;
    int splits = 0;

    static PatternSizes Of(const tag_PRINT_PARAM& p)
    {
        PatternSizes n;
        n.colours = int(std::min(p.nColours, 16u));
        n.groups = int(std::min(p.nGroups, 8u));
        n.splits = int(std::min(p.nSplitCount, 16u));
        return n;
    }
    // True when the block's counts lie within 1..16, 1..8, 1..16 (else logged).
    static bool Valid(const tag_PRINT_PARAM& p, const char* pattern);
};

// A label of the patterns: white unless black, at the patterns' escapement.
inline void Label(CRipDrawTool& tool, CBitCanvas& canvas, int x, int y, const std::string& text, int height,
                  float widthFactor, int black = 0)
{
    if (text.empty()) return;
    (void)tool.DrawString(canvas.Data(), canvas.Width(), canvas.Height(), x, y, text, height, widthFactor, black,
                          kLabelEscapement);
}

// The same into a raw 1-bit image of width pixels and height rows.
inline void LabelInto(CRipDrawTool& tool, uint8_t* bits, int width, int height, int x, int y, const std::string& text,
                      int charHeight, float widthFactor)
{
    if (text.empty()) return;
    (void)tool.DrawString(bits, width, height, x, y, text, charHeight, widthFactor, 0, kLabelEscapement);
}

// The arrow of the vernier patterns: two lines meeting at (840, y2).
inline void Arrow(CBitCanvas& canvas, int y1, int y2)
{
    CRipDrawTool::DrawLine(canvas.Data(), canvas.Width(), canvas.Height(), {820, y1}, {840, y2});
    CRipDrawTool::DrawLine(canvas.Data(), canvas.Width(), canvas.Height(), {860, y1}, {840, y2});
}

inline int Truncate(double value)
{
    return int(value);
}
