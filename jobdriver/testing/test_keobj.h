#pragma once
// The head layout the library's tests share.
#include "common/print_param.h"

// Two head groups of 64 channels, one a sub-board: colours 0 and 1 on head-driver boards 0 and 1 (channels 0, 1
// and 4, 5) of sub-board 0, colours 2 and 3 on boards 16 and 18 (channels 64, 65 and 72, 73) of sub-board 1.
// 128 data lines, fire frequency 20 kHz.
inline void UseTwoGroupLayout(tag_PRINT_PARAM& p)
{
    p.nChannelCount = 128;
    p.nHeadGroups = 2;
    p.nColours = 4;
    p.nGroups = 1;
    p.nSplitCount = 2;
    p.nDataLines = 128;
    p.nMaxFireHz = 20000;
    const uint32_t first[4] = {0, 4, 64, 72};
    for (int c = 0; c < 4; ++c) {
        p.dwChannelMap[c][0][0] = first[c];
        p.dwChannelMap[c][0][1] = first[c] + 1;
    }
}
