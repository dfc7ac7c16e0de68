#pragma once
// The head layout of the print parameters as the processor reads it: the sizes of its tables and the head types
// it treats apart from the others.
#include "passproc/convert/channel_convert.h"

constexpr int kMaxRows = 16;   // head rows of the parameter block
constexpr int kMaxStacked = 8; // stacked heads per row
constexpr int kMaxLines = 16;  // nozzle lines per head

constexpr int kHeadType15 = 15;
constexpr int kHeadType19 = 19;
constexpr int kHeadType22 = 22;
using convert::kHeadTypeAngled;
using convert::kHeadTypeStaggered;
