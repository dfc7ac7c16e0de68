#pragma once
// The calibration an operator makes before printing both ways: the bidirectional pattern printed on the machine,
// the mark that lines up read off the sheet, the value stored in the parameter block as the calibration page
// stores it (the reading in the heads' native dots times the resolution multiple, in encoder counts).
#include "jobdriver/testing/machine_profile.h"
#include "sim/sheet.h"

#include <optional>
#include <string>
#include <vector>

// The mark of the bidirectional pattern that lines up, read off the dots of its first plane: the first half's
// marks (direction 0) every 200 pattern columns, the second half's (direction 1) every 199, mark 0 of both at
// pattern column 1050; the result is the return half's offset in pattern columns. xStep: encoder counts a pattern
// column. Empty when the sheet does not hold the pattern.
std::optional<int> ReadBidirectionalPattern(const std::vector<SimDot>& dots, int xStep);

struct KitBidirCalibration
{
    bool ok = false;
    int reading = 0; // the mark that lined up, native dots
    int stored = 0;  // the value stored, encoder counts
    std::string error;
};

// Prints the bidirectional pattern on a simulated printer of the profile (its table widened to the pattern's
// width when narrower: the heads, the encoder and the carriage's arithmetic are the profile's) with no offset
// stored, reads it and gives the value to store. Kept for the rest of the process for each profile. No other
// kit printer may exist while it runs.
const KitBidirCalibration& CalibrateBidirectional(const MachineProfile& profile);

// Stores a calibrated value as the calibration page does: every word of both calibration sets.
void StoreBidirectionalOffset(tag_PRINT_PARAM& param, int counts);
