#pragma once
// Furniture a line reader prints with an image: colour bars (one narrow bar per channel beside the image), the
// label strip after the image (the job's caption and a Code 128 code of its name) and the drawing primitives
// they share. Bitmaps are 1 bit a pixel, most significant bit first, rows of whole bytes, 1 = ink.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/task_records.h"
#include "platform/outside/textraster/textraster.h"

// A straight line between two points of a bitmap of w bits by h rows (bit index y x w + x), clipped to it: with a
// slope of at most 1 one bit for each x (the end x left out), else one bit for each y (the end y drawn).
void DrawBitLine(uint8_t* bits, int w, int h, int x0, int y0, int x1, int y1);
// Sets n consecutive bits from bit index `from`.
void SetBitRun(uint8_t* bits, int64_t from, int n);

struct ColourBars
{
    int side = 3;       // 0 right, 1 left, 2 both, 3 none drawn
    int widthBits = 0;  // one bar
    int pitchBits = 0;  // from one channel's bar to the next
    int stripBytes = 0; // the bytes one side takes
    bool Left() const { return stripBytes > 0 && (side == 1 || side == 2); }
    bool Right() const { return stripBytes > 0 && (side == 0 || side == 2); }
};

// From the mode's flags (bits 4 and 5 the side) and bar sizes; mirrored swaps left and right. No bars (zero
// strip bytes) without a positive width and a gap of at least 0.
ColourBars ColourBarGeometry(const tag_IMGPROCMODE& mode, bool mirrored, double xDpi, int bitsPerPixel,
                             int printerChannels);
// Draws channel c's bars into a line whose bar area starts at byte areaStart and runs to the line's end.
void DrawColourBars(const ColourBars& bars, uint8_t* line, int lineBytes, int areaStart, int channel,
                    int printerChannels);

struct LabelGeometry
{
    int lines = 0;    // label text lines
    int charBits = 0; // character size in bits
    int gapLines = 0; // blank lines before the label
    bool barCode = false;
    int moduleBits = 0;
    int twelveModules = 0;
    int barLines = 0;     // bar length
    int barCodeLines = 0; // bars and their text
    bool On() const { return lines > 0; }
};

// The label when it is on and has a height (label height in mm, gap in mm, bar code on).
LabelGeometry LabelGeometryOf(const tag_IMGPROCMODE& mode, double xDpi, double yDpi, int bitsPerPixel);

struct LabelBitmap
{
    int rowBytes = 0;
    int rows = 0;
    std::vector<uint8_t> bits;
};

// Draws the label: the job's name as a Code 128 code (when on) and the caption after it, into at most roomBytes
// bytes a row. text makes the text drawing for a face name (null: no text is drawn).
using TextRasterFactory = std::unique_ptr<ITextRaster> (*)(const std::string& face);
LabelBitmap DrawLabel(const LabelGeometry& label, const tag_IMGPROCMODE& mode, int roomBytes, TextRasterFactory text);

// The scale strip: a ruler block repeated beside the image on both sides, with blank blocks above and below.
struct ScaleStrip
{
    bool on = false;
    int pixels = 0;    // one block's width
    int bytes = 0;     // its bytes, 4-byte aligned
    int sideBytes = 0; // strip and gap, one side
    int blockRows = 0;
    int gapRows = 0;
    int topBlank = 0;    // lines
    int bottomBlank = 0; // lines
    uint32_t channelMask = 0;
    std::array<std::vector<uint8_t>, 4> bitmaps;
};

// The strip's geometry when the mode has it on; the sizes are raised to their least (block 38 mm, gap 1 mm,
// blanks 0) in the mode itself. Adds the top blank to height.
ScaleStrip ScaleStripGeometry(tag_IMGPROCMODE& mode, double xDpi, double yDpi, int bitsPerPixel, int* height);
// The bottom blank that ends the job on a block boundary, added to height; with reverse read the top and bottom
// blanks change places.
void FinishScaleStrip(ScaleStrip& strip, const tag_IMGPROCMODE& mode, double yDpi, bool reverse, int* height);
// The four block bitmaps: 0 and 1 frame, diagonals and complementary dashes; 2 frame and cross lines; 3 the ruler.
void DrawScaleBitmaps(ScaleStrip& strip, double xDpi, double yDpi, int bitsPerPixel, ITextRaster* text);
