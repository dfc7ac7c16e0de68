/*
 * Converts lengths between millimetres, device dots at a given dpi and the UI unit. Each function
 * stands alone and keeps no state. Each applies its own rounding rule, so the same length can come
 * back differently from different functions.
 */
#include "common/units.h"

#include <cmath>

int MmToDots(double mm, double dpi)
{
    return static_cast<int>(mm * dpi / 25.4 + 0.45);
}

int DotsToWholeMm(int dots, float dpi)
{
    return static_cast<int>(std::lround(dots * 25.4 / dpi));
}

float DotsToMm(int dots, float dpi)
{
    double mm = dots * 25.4 / dpi;
    mm += dots < 0 ? -0.005 : 0.005;
    return static_cast<float>(std::trunc(mm * 10.0) / 10.0);
}

double PixelsToMm(double pixels, double dpi)
{
    return pixels * 25.4 / dpi;
}

float MmToUnit(float mm, int unit)
{
    switch (unit) {
    case kUnitInch:
        return mm / 25.4f;
    case kUnitMil:
        return mm * 1000.0f / 25.4f;
    default:
        return mm;
    }
}

float UnitToMm(float value, int unit)
{
    double mm = value;
    if (unit == kUnitInch)
        mm = value * 25.4;
    else if (unit == kUnitMil)
        mm = value * 25.4 / 1000.0;
    // The 0.001 nudge away from zero absorbs float error before the truncation to hundredths:
    // -1.234 becomes -1.235, then -123.5, truncated to -123, giving -1.23.
    mm += mm >= 0 ? 0.001 : -0.001;
    return static_cast<float>(std::trunc(mm * 100.0) / 100.0);
}

const char* UiUnitText(int unit)
{
    return unit == kUnitInch ? "inch" : unit == kUnitMil ? "mil" : "mm";
}
