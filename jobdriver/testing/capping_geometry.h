#pragma once
// The carriage height and capping station the capping tests share: reference height 50 mm below zero, a print gap
// of 2 mm over media 1 mm thick, a capping depth of 1 mm, 10 counts a millimetre, a 60 mm jog at 20 mm/s, the
// station 5,000 counts from home.
#include "common/print_param.h"
#include "jobdriver/kestrin_state.h"
#include "sim/machine.h"

constexpr int kCappingStationOffset = 5000;
// The top of the height drive's travel where its sensor sits, in the simulator's counts.
constexpr double kCappingTop = 200;
// The station's X position on the carriage axis.
constexpr double kCappingStationX = double(kXHome) - kCappingStationOffset;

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

// The simulated machine of that geometry: the height drive between its stops, at the print height over a table
// whose media reaches the detector, and the station's capping window, with the carriage at xStart.
inline SimMachineConfig CappingWorld(double xStart)
{
    SimMachineConfig c;
    c.xStart = xStart;
    c.heightTopStop = 0;
    c.heightTopSensor = kCappingTop;
    c.heightBottomStop = 1000;
    c.heightStart = 670; // the print height
    c.heightTable = 700;
    c.mediaThickness = 10;
    c.detectorReach = 30;
    c.mediaNear = 79100000;
    c.mediaFar = 79600000;
    c.capWindow = {kCappingStationX - 100, kCappingStationX + 100};
    c.capHeight = 685;
    return c;
}

// The carriage-height drive of that world on a machine of another test's (the motion machine's carriage and feed
// kept), with media 1 mm thick from 1,000 to 20,000 counts off home, where the carriage takes the detector to the
// media tests' start position.
inline void UseCappingHeights(SimMachineConfig& c)
{
    const SimMachineConfig heights = CappingWorld(c.xStart);
    c.heightTopStop = heights.heightTopStop;
    c.heightTopSensor = heights.heightTopSensor;
    c.heightBottomStop = heights.heightBottomStop;
    c.heightStart = heights.heightStart;
    c.heightTable = heights.heightTable;
    c.mediaThickness = heights.mediaThickness;
    c.detectorReach = heights.detectorReach;
    c.mediaNear = double(kXHome) - 20000;
    c.mediaFar = double(kXHome) - 1000;
}
