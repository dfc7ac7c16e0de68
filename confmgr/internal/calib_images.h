#pragma once
// Calibration pattern images for a RIP to print: the nozzle status chart, the bidirectional alignment chart and
// two colour registration charts, as 1-bit bottom-up bitmaps at 180 dpi in a folder named after the head
// configuration; with the dialog that writes them and the drawing tool they are drawn with.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/dib.h"
#include "platform/outside/textraster/textraster.h"
#include "platform/ui/dialog.h"

// The images' resolution: 7085 pixels per metre (180 dpi) both ways.
constexpr int32_t kCalibPelsPerMetre = 7085;

// The drawing primitives of the images, on 1-bit rows of eight pixels a byte (the first pixel in the high-order
// bit), width / 8 bytes a row, row 0 first in memory. Pixels off the image are left alone.
class CCalibImageDrawer
{
  public:
    // text: the rasteriser labels are drawn with (null: no labels).
    explicit CCalibImageDrawer(ITextRaster* text) : m_pText(text) {}

    // Sets length pixels of one row from x; nothing when x is negative.
    static void SetBitRun(uint8_t* row, int rowPixels, int x, int length);
    // A one-pixel line from (x0, y0) to (x1, y1), stepping along the longer axis and rounding the other
    // coordinate down.
    static void DrawLine(uint8_t* image, int width, int height, int x0, int y0, int x1, int y1);
    // Sets the column's pixel in every step-th row from rowFrom up to rowTo.
    static void DrawVLine(uint8_t* image, int width, int height, int column, int rowFrom, int rowTo, int step);
    // The text at (x, y) with a cell height in pixels and a width factor (character width = height x factor above
    // 16 pixels, else the face's own), turned by the escapement (tenths of a degree: 0 or a half turn, -1800 or
    // 1800); clear: its pixels are cleared instead of set. False when it cannot be drawn.
    bool DrawText(uint8_t* image, int width, int height, int x, int y, const std::string& text, int fontHeight,
                  float widthFactor, int clear, int escapement) const;

  private:
    ITextRaster* m_pText;
};

// The four images (memory row 0 is the bottom line of the picture).
dib::CDib MakeStatusImage(const CCalibImageDrawer& tool);
dib::CDib MakeBidirImage(const CCalibImageDrawer& tool);
dib::CDib MakeColourRegImage(const CCalibImageDrawer& tool, int direction);

// The pattern folder's name: the five texts each followed by "_", then "<name id>C<1 or 2>", every character that
// does not belong in a file name replaced by "_" (so that it is always one folder).
std::string CalibFolderName(const std::vector<std::string>& texts, int nameId, bool twoColoursPerHead);

// Writes the four images into folder/TEST (made when missing); the paths of the files that could not be written.
std::vector<std::string> WriteCalibrationImages(const std::string& folder, const CCalibImageDrawer& tool);
