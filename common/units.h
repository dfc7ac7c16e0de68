#pragma once
// Length conversions between millimetres, machine dots and the operator's length unit.

// UI length units: 0 millimetres, 1 inches, 2 mils; any other value means millimetres.
enum { kUnitMm = 0, kUnitInch = 1, kUnitMil = 2 };

// A length of mm millimetres at dpi dots per inch: int(mm x dpi / 25.4 + 0.45). The 0.45 (not 0.5) is the
// machine's rounding and must stay.
int MmToDots(double mm, double dpi);
// dots x 25.4 / dpi rounded half away from zero.
int DotsToWholeMm(int dots, float dpi);
// dots x 25.4 / dpi to 0.1 mm: plus 0.005 (minus for negative dots), times 10, truncated, divided by 10.
float DotsToMm(int dots, float dpi);
// Pixels at dpi to millimetres, unrounded.
double PixelsToMm(double pixels, double dpi);
// Millimetres to the UI unit and back; the way back is rounded to 0.01 mm.
float MmToUnit(float mm, int unit);
float UnitToMm(float value, int unit);
// The unit's text as the pages put it in place of "mm": "mm", "inch" or "mil".
const char* UiUnitText(int unit);
