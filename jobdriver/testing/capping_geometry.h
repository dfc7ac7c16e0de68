#pragma once
// The carriage height and capping station the capping tests share: reference height 50 mm below zero, a print gap
// of 2 mm over media 1 mm thick, a capping depth of 1 mm, 10 counts a millimetre, a 60 mm jog at 20 mm/s, the
// station 5,000 counts from home.
#include "common/print_param.h"

constexpr int kCappingStationOffset = 5000;

inline void UseCappingGeometry(tag_PRINT_PARAM& p)
{
    p.fRefHeightMm = 50;
    p.fPrintGapMm = 2;
    p.fMediaThicknessMm = 1;
    p.fCappingDepthMm = 1;
    p.fHeightCountsPerMm = 10;
    p.fHeightJogMm = 60;
    p.fHeightSpeed = 20;
    p.nCapXOffset = kCappingStationOffset;
}
