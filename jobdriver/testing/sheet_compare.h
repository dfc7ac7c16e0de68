#pragma once
// The printed sheet against the print file: every dot the heads put on the media, in encoder counts across and
// feed units along, turned back into image lines and columns and held against the file's planes.
//
// Nothing of the driver's own arithmetic is used: one origin for the whole sheet is fitted from the dots themselves
// (the placement that lands the most dots on file pixels of their value), so that a wrong offset in the driver
// shows as dots that do not fit, not as a shifted expectation. Every dot is then held against that one origin:
// a direction or a colour out of register with the rest is dots off their pixels, however small its offset. The
// offset of each direction and each colour from that origin is measured as well, so that a sheet out of register
// says by how much.
#include "sim/sheet.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

class CImgDataSrc;

// The planes of a print file as pixel values, plane p = the sheet's colour plane p.
struct FilePlanes
{
    int width = 0;
    int height = 0;
    int bitsPerPixel = 1;
    std::vector<std::vector<uint8_t>> planes; // each width * height values, line by line

    uint8_t At(int plane, int line, int col) const
    {
        return planes[size_t(plane)][size_t(line) * size_t(width) + size_t(col)];
    }
};

// Reads every line of every plane of an open source (pixels most significant bits first, as the file has them).
// False (with why) when a line is not delivered or the layout is not one the sheet can hold.
bool ReadFilePlanes(CImgDataSrc& source, FilePlanes& out, std::string& error);

struct tag_TASK_SETTINGS;

// The width of a line of width pixels under the job's X stretch (settings +40): stretched by a factor above 0.8 and
// below 1.2 (truncated), kept by any other.
int StretchedWidth(int width, float stretchX);
// The planes stretched across as the pass data stretches a line: StretchedWidth columns, column c taking the file's
// column int(c x width / stretched width + 0.5), the nearest one.
FilePlanes StretchedAcross(const FilePlanes& file, float stretchX);

// The planes as a job with these settings prints them: stretched across (settings +40, above), mirrored across X
// (+60), lines in reverse order (+64). False (with why) for settings that change the picture otherwise (repeats,
// crop, scale other than 1), which the comparison does not model yet.
bool JobPlanes(const FilePlanes& file, const tag_TASK_SETTINGS& settings, FilePlanes& out, std::string& error);

// How a job's print lines stand on the sheet: the rule a job at any Y resolution is held to. The pass processor reads
// the image onto a grid of print lines, pass count x Y resolution per pass lines an inch:
// - the line scale s (image lines per print line) is the image's Y resolution over the grid's; below 16 passes, unless
//   the job asks for its exact scale, an s from 0.1 below to 0.1 above a whole number from 1 up is that number;
// - print line P carries image line int(P x s + 0.01), and the job has every print line whose image line lies in the
//   image (so that no image line is left out where 1 / s is not whole);
// - with the X resolution halved (X divider 2) print line P prints the file's columns of parity P mod 2 only;
// - print line P lies P x 48 / pass count feed units along, except where the media moves in whole image lines (the
//   print mode's micro option off) and an image line spans a whole number n of print lines (s = 1 / n), n a multiple
//   of the X divider and a divider of the pass count: the n print lines of an image line then lie on one place and
//   together print it whole, each pixel once. A whole ratio is thus the file dot for dot.
struct PrintLineGrid
{
    double lineScale = 1; // image lines per print line
    int printLines = 0;   // print lines of the job
    int passCount = 1;
    int xDivider = 1;
    int linesPerPlace = 1; // consecutive print lines on one place of the sheet

    // Feed units from one place of the sheet to the next.
    double PlacePitch() const { return 48.0 * linesPerPlace / std::max(1, passCount); }
};

// The line scale of an image of imageYDpi printed in passCount passes of yDpiPerPass each (exact: the job's exact
// line scale flag, settings +72).
double JobLineScale(int imageYDpi, int passCount, double yDpiPerPass, bool exact);
// The image line print line P carries.
int ImageLineOfPrintLine(int printLine, double lineScale);
// The grid of a job (wholeLineFeeds: the print mode's micro option off).
PrintLineGrid JobPrintLineGrid(int imageYDpi, int imageHeight, int passCount, double yDpiPerPass, int xDivider,
                               bool exactLineScale, bool wholeLineFeeds);

// The planes as the grid puts them on the sheet: one line for each place (PlacePitch feed units apart), holding the
// image line of each print line on it, at the columns of its parity with the X divider 2 (a mirrored job's parity
// taken of the file's columns, turned with it). False (with why) when the print lines of one place would put two
// values on one pixel.
bool PlanesOnGrid(const FilePlanes& planes, const PrintLineGrid& grid, bool mirrored, FilePlanes& out,
                  std::string& error);

// The planes as heads of `bits` bits a dot print them: the heads take a value's most significant bits, so a deeper
// value loses its low bits (4 bits on 2: v >> 2, values 1 to 3 print nothing) and a shallower one stands at the top
// of the heads' range (1 bit on 2: a 1 prints 2).
FilePlanes AtHeadDepth(const FilePlanes& file, int bits);

struct SheetCompareSettings
{
    double xStep = 1;      // encoder counts from one image column to the next
    double linePitch = 48; // feed units from one image line to the next (48 / pass count)
    // Feed units a dot may lie from its line before it counts as misplaced: the feed moves in whole counts, so
    // where the line pitch is not a whole number of counts (48 / pass count) a line lands up to half a count from
    // its ideal place. Across there is no such allowance: a dot is on the encoder count of its pixel or misplaced.
    double feedTolerance = 0.5;
};

enum class SheetProblemKind {
    Missing,    // a file pixel no dot printed
    Doubled,    // a file pixel printed more than once
    Extra,      // a dot where the file has nothing, or outside the file
    WrongValue, // a dot of another value than the file pixel under it
    Misplaced,  // a dot off every pixel position: across not on a column's count, along farther than the feed
                // tolerance from a line
};

struct SheetProblem
{
    SheetProblemKind kind = SheetProblemKind::Missing;
    int plane = 0;
    int line = 0;
    int col = 0;
    int hits = 0; // dots on the pixel (Doubled)
};

// Consecutive image lines with problems, and how many of each kind.
struct SheetBand
{
    int firstLine = 0;
    int lastLine = 0;
    int counts[5] = {};
};

struct SheetComparison
{
    bool fitted = false;    // an origin was found (dots present and the file not blank)
    int64_t fileDots = 0;   // non-zero file pixels over all planes
    int64_t sheetDots = 0;  // dots on the sheet
    int64_t hitOnce = 0;    // file pixels printed exactly once with their value
    int64_t counts[5] = {}; // per SheetProblemKind
    double origin = 0;      // the one fitted origin across (encoder counts) every dot is held against
    double y0 = 0;          // fitted origin along the feed (feed units)
    double x0[2] = {0, 0};  // each direction's own fitted origin (encoder counts), when it printed
    bool printed[2] = {false, false};
    // Each colour plane's own fitted origin across, for the planes with dots on the sheet (planeFitted).
    std::vector<double> planeX0;
    std::vector<bool> planeFitted;
    double maxResidualCol = 0; // over the dots, against the one origin
    double maxResidualLine = 0;
    double registrationCols = 0;        // |x0(direction 0) - x0(direction 1)| in columns, when both printed
    std::vector<SheetProblem> problems; // the first of them, in order of line
    std::vector<SheetBand> bands;       // every run of lines with problems

    int64_t Count(SheetProblemKind kind) const { return counts[int(kind)]; }
    // Encoder counts a direction's own origin lies from the one origin (0 when it did not print).
    double DirectionOffset(int direction) const { return printed[direction & 1] ? x0[direction & 1] - origin : 0; }
    // Encoder counts a colour plane's own origin lies from the one origin (0 when it has no dots).
    double PlaneOffset(int plane) const;
    // Every file pixel printed exactly once with its value, every dot on its own pixel, and no other dot.
    bool Equal() const;
    // A short text: the figures and the first problems.
    std::string Summary() const;
};

// The comparison of a job: an image column every X step of the machine (its X resolution over the image's,
// rounded as the pass geometry rounds it: int(machine / image + 0.4) encoder counts), an image line every 48 / pass
// count feed units.
SheetCompareSettings CompareSettingsFor(float machineXDpi, int imageXDpi, int passCount);

// The comparison of a job on its grid: a column every X step as above, a line of the sheet every place.
SheetCompareSettings CompareSettingsOnGrid(float machineXDpi, int imageXDpi, const PrintLineGrid& grid);

SheetComparison CompareSheet(const std::vector<SimDot>& dots, const FilePlanes& file,
                             const SheetCompareSettings& settings);

const char* SheetProblemName(SheetProblemKind kind);

// Reads a sheet's dots back from the file the simulator writes (WriteSimSheetDots, the sheet written at exit), in
// the order they were written. False (with why, naming the line) for a file that is not one, is cut short or
// carries a line that does not read; dots changes only on success.
bool ReadSheetDots(const std::string& path, std::vector<SimDot>& dots, std::string& error);
