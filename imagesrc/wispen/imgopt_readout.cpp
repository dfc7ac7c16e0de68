#include "imagesrc/wispen/internal/imgopt_readout.h"

#include <cstdio>

#include "common/units.h"

std::string ImgOptMmText(int pixels, int dpi)
{
    if (dpi <= 0) return std::string();
    // Exact millimetres: the operator checks the printed size against this, so no rounding to whole inches.
    char text[64];
    std::snprintf(text, sizeof text, "%0.1fmm", PixelsToMm(pixels, dpi));
    return text;
}

std::string ImgOptPlanesText(int planes)
{
    char text[16];
    std::snprintf(text, sizeof text, "%d", planes);
    return text;
}
