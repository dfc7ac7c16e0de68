#pragma once
// Reads a printed vernier or scale off a simulated sheet: the mark whose test dots line up with its reference
// dots. A scale is a row of reference marks a fixed period apart and a row of test marks a slightly different
// period apart, both numbered from the mark at the origin; a test print set apart by k counts lines up at the
// mark i with i * (test period - reference period) + k closest to zero.
#include <functional>
#include <optional>
#include <vector>

#include "sim/sheet.h"

struct VernierScale
{
    enum class Axis { Across, Along };
    Axis axis = Axis::Across; // across: encoder counts; along: feed units
    double origin = 0;        // where mark 0 of both rows stands
    double referencePeriod = 0;
    double testPeriod = 0;
    int marks = 0; // marks -marks..marks
};

using SimDotFilter = std::function<bool(const SimDot&)>;

// The mark that lines up best: for each mark the centre of the reference dots and of the test dots nearest to it
// (within half a period of where the mark stands), the mark whose two centres lie closest. Empty when a mark of
// either row carries no dot (the sheet does not hold the scale), when two marks line up equally well, or when
// the scale has no marks or equal periods.
std::optional<int> ReadVernier(const CSimSheet& sheet, const VernierScale& scale, const SimDotFilter& reference,
                               const SimDotFilter& test);
// The same over dots already taken off a sheet (a reader that goes over one sheet many times).
std::optional<int> ReadVernier(const std::vector<SimDot>& dots, const VernierScale& scale,
                               const SimDotFilter& reference, const SimDotFilter& test);
// The same with the reference row's dots taken from one list and the test row's from another (the rows of two
// colour planes, each list the dots of one).
std::optional<int> ReadVernier(const std::vector<SimDot>& referenceDots, const std::vector<SimDot>& testDots,
                               const VernierScale& scale, const SimDotFilter& reference, const SimDotFilter& test);
