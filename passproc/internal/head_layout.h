#pragma once
// The head layout of the print parameters as the processor reads it: the sizes of its tables. The head types it
// treats apart from the others are the shared head kinds.
#include "common/head_kinds.h"
#include "passproc/convert/channel_convert.h"

constexpr int kMaxRows = 16;   // head rows of the parameter block
constexpr int kMaxStacked = 8; // stacked heads per row
constexpr int kMaxLines = 16;  // nozzle lines per head
