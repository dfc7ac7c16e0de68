#pragma once
// The read-outs of the "Image Properties" dialog, kept apart from the dialog so that they can be checked without
// a user interface.
#include <string>

// A length of pixels at a resolution in millimetres, "%0.1fmm"; empty while the resolution is not a positive
// number (nothing sensible to show yet).
std::string ImgOptMmText(int pixels, int dpi);
// The plane count, "%d".
std::string ImgOptPlanesText(int planes);
