#pragma once
// The nozzle-status pattern's pieces that need no board: the block one head prints (every nozzle row draws its own
// bar at a position that steps with the row, beside reference marks) and the page's column count. The calibration
// pattern generator's own: the print-job library does not export them.
#include <cstdint>
#include <vector>

#include "common/print_param.h"

class CRipDrawTool;

struct HeadBlockShape
{
    int jets = 0;   // nozzle rows of a group
    int splits = 1; // parts a group's nozzles are split into
    int bitsPerDot = 1;
    double yPerRate = 0; // Y resolution / jet rate

    int RowBytes() const;
    int MarksPerRow() const;     // reference marks per row: 3, or 4 on fine heads and with four split parts
    int MarkBytes() const;       // width of one mark
    int AfterRowNumbers() const; // first byte after the row-number marks
    int OverlapMarks() const;    // first byte of the overlap marks
};

// shape.jets rows of RowBytes() bytes; the split ladder's numbers and the cross are drawn with tool (null: none
// drawn).
std::vector<uint8_t> BuildHeadBlock(const HeadBlockShape& shape, CRipDrawTool* tool);

struct PageColumns
{
    bool separateSpotBand = false;
    int active[16][8] = {};
    int columns = 0; // head columns of the page
};

// Heads active in each group and the page's columns. Without spot colours there is no separate spot band; the
// columns always shrink by the smaller of the spot count and the fewest inactive heads of any group.
PageColumns CountPageColumns(const tag_PRINT_PARAM& param);
