#pragma once
// The picture of a printed sheet for a person to read: each image pixel a square of whole picture pixels, the sheet
// at least about 1,000 pixels wide where its length leaves room (a sheet too large for a picture pixel an image
// pixel shows a square of image pixels in each picture pixel); each plane's dot in a place of its own within the
// square when the square is large enough, so that overlapping planes stay apart; every plane in a hue of its own and
// each value in a strength of it; a millimetre scale under the sheet and a legend naming each plane's colour and the
// machine. The dots file beside it stays the exact record; the picture only shows it.
#include "sim/sheet.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// The longest side of the sheet in the picture, in picture pixels: a larger sheet is drawn smaller.
constexpr int kSheetPictureSide = 8192;

struct SheetPictureSettings
{
    double xStep = 1;       // encoder counts from one image column to the next
    double linePitch = 48;  // feed units from one image line to the next
    double countsPerMm = 1; // encoder counts a millimetre across
    int bitsPerDot = 2;     // the heads' bits a dot: values 1 to 2^bits - 1
    int planes = 4;         // planes the legend lists
    std::string machine;    // one line naming the machine
    int minimumWidth = 1000;
};

struct SheetPictureRect
{
    int left = 0, top = 0, width = 0, height = 0;
};

struct SheetPicture
{
    int width = 0, height = 0;
    std::vector<uint8_t> rgb; // width * height * 3, rows top down
    int cell = 1;             // picture pixels an image pixel, across and along
    int shrink = 1;           // image pixels a picture pixel, across and along (above 1 only with cell 1)
    int placesPerSide = 1;    // overlapping planes each keep one of these x these places of a pixel's square
    SheetPictureRect sheet;   // where the sheet's pixels lie
    SheetPictureRect scale;   // the millimetre scale
    // The legend: for each plane its row, the swatch of each value (index value - 1) and where its name is written.
    struct Entry
    {
        int plane = 0;
        std::string name;
        std::vector<SheetPictureRect> swatches;
        SheetPictureRect text;
    };
    std::vector<Entry> legend;
    SheetPictureRect machineText;
    bool textDrawn = false; // a font was found for the names and numbers

    std::array<uint8_t, 3> At(int x, int y) const
    {
        const size_t i = (size_t(y) * size_t(width) + size_t(x)) * 3;
        return {rgb[i], rgb[i + 1], rgb[i + 2]};
    }
};

// The colour of a dot of plane `plane` and value `value` (1 .. maxValue) on white: the plane's ink at a strength
// that grows with the value, the smallest value still clearly coloured.
std::array<uint8_t, 3> SheetInkColour(int plane, int value, int maxValue);
// The name of the plane's ink colour in the picture.
const char* SheetInkName(int plane);
// Planes with a hue of their own; later planes repeat them.
constexpr int kSheetInks = 8;

SheetPicture DrawSheetPicture(const std::vector<SimDot>& dots, const SheetPictureSettings& settings);
[[nodiscard]] bool WriteSheetPicture(const std::string& path, const SheetPicture& picture);
