#pragma once
// The print grid of a job along the feed, and what it does to a file's lines. The pass processor reads a file onto a
// grid of print lines, pass count x Y resolution a pass lines an inch: print line P carries image line
// int(P x s + 0.01), s being the line scale (image lines a print line). Where an image line spans a whole number n
// of print lines and the media moves in whole image lines (the print mode's micro option off), the n print lines
// lie on one place and together print the line once. The task settings and the log of a handed-over job say,
// from the same rule, how a file's lines come out before the job starts.

// The line scale of a ratio r (image lines a print line) at passCount passes: below 16 passes, unless the job keeps
// its exact scale, an r from 0.1 below to 0.1 above a whole number from 1 up is that number.
double SnappedLineScale(double ratio, int passCount, bool exact);

// The image line print line P carries at a line scale.
int ImageLineOnGrid(long long printLine, double lineScale);

// Print lines on one place of the sheet: n where an image line spans n print lines (s = 1 / n), n divides the
// pass count and the X divider divides n, the media moving in whole image lines; else 1.
int WholeLinePlaces(double lineScale, int passCount, int xDivider);

// How a job's grid prints a file's lines.
struct FileLinesOnGrid
{
    int passCount = 1;
    double lineScale = 1;     // image lines a print line
    int linesPerPlace = 1;    // print lines on one place of the sheet
    double placesPerInch = 0; // the print resolution along Y: places of the sheet an inch
    int fewest = 1;           // the fewest times a dot of a file line prints (0: some of the file is left out)
    int most = 1;             // the most times a dot of a file line prints
    double ink = 1;           // dots printed over the file's dots
    int keepOneIn = 0;        // a whole line scale n above 1: one file line of every n prints, the others are left out
    int linesKeptPercent = 100; // file lines with any of their dots printed, in percent (rounded down)
    bool partLines = false;     // some file line prints some of its columns and not the others

    bool LineForLine() const { return fewest == 1 && most == 1; }
};

// The file's lines at imageYDpi printed in passCount passes of yDpiPerPass lines an inch each, the columns halved
// over xDivider phases, with whole-line feeds (micro option off) or not, the exact line scale kept or not.
FileLinesOnGrid LinesOnGrid(int imageYDpi, int passCount, double yDpiPerPass, int xDivider, bool wholeLineFeeds,
                            bool exactLineScale);
