#pragma once
// The feather geometry and settings of one job. The job start resolves the settings and the processing geometry
// computes the zone sizes; the feather masks are built from them and applied per nozzle line.
#include <cstdint>

struct FeatherSettings
{
    int32_t nType = 0;            // mask shape: below 8 a shape-mask type, 8 column runs, 9 triangles, 10+ sine ramp
    int32_t nShape = 1;           // row repeat and pixel width of the sine ramp, stretch of types 7 and above
    float fDensityFactor = 0.8f;  // at most 1; the excess goes to the adjustment strength
    int32_t nDensityAdjust = 0;   // direction of the step-print thinning screen: +1, -1, 0 none
    float fAdjustStrength = 0.0f; // 0 ... 1
    int32_t bMicro = 1;           // off selects the sine-ramp masks for types below 7
    int32_t nEdgeDots = 0;        // first shape-feather value: strength of the edge dots
    int32_t nBottomRows = 0;      // B: feathered nozzle lines at the end of a band
    int32_t nTopRows = 0;         // T = B + E * w: feathered nozzle lines at the start of a band
    int32_t nExtraSteps = 0;      // E: pass steps by which the top zone exceeds the bottom zone
    int32_t nRowsPerStep = 0;     // w: nozzle lines of one pass step
    int32_t nBandRows = 0;        // H: nozzle lines of a pass band
    int32_t nHeadRows = 0;        // head rows of the machine: each moves the masks of a pass by 16 bytes
    int32_t nPhases = 1;          // P: mask sets
    int32_t bStepPrint = 0;
    int32_t nStepPrintStartLine = 0; // image lines before it are not feathered in step print
    int32_t bAlternatingHalves = 0;
    int32_t nPassCount = 1;
    int32_t bSpotFeather = 0;              // white and varnish rows feathered with their own masks
    int32_t nSpotFeatherLines[2] = {0, 0}; // white, varnish
    int32_t nSpotBandRows[2] = {0, 0};     // white, varnish
    int32_t bFeatherEdge = 0;              // non-colour rows never feathered
};
