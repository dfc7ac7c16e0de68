#pragma once
#include <vector>

#include "app/machine/vtrim_file.h"

// Where the voltage-trim chart (CVTrimChart) reads its curves: 256 colour indexes (negative: no curve), 256 point lists
// and the line mode (0 steps, other straight segments).
class CVTrimCurveSource
{
  public:
    virtual ~CVTrimCurveSource() = default;
    virtual int CurveColour(int curve) const = 0;
    virtual const std::vector<tag_VTrimItem>& CurvePoints(int curve) const = 0;
    virtual int LineMode() const = 0;
};
