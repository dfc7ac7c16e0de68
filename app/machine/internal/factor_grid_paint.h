#pragma once
// What the factor grids' painting shares: the height of a row and the grid's lines.
#include "platform/ui/gdi.h"

constexpr int kStepCellH = 23;

// The lines of a grid of lines rows and columns cells after the label column, scrolled sideways by offset.
void StepGridLines(CDC& dc, int lines, int columns, int offset);
