#pragma once
// Where each pass of a job lies over the image: the vertical pass offset that spreads the passes of one band over
// the interleaved image lines, and the pass-line rule (the image line under nozzle 0 of a pass) in its modes.
// The job start, the readers' start line, the driver's distance to the image start and the pass pipeline all
// place passes through these functions, so that they cannot disagree.
#include <cstdint>
#include <functional>
#include <vector>

// Offsets of the passes of a band, by band size n (1 ... 16) and pass within the band. Every row is an order of
// 0 ... n − 1: a row that repeated an offset would print one residue class of lines twice and lose another.
// Table 0 serves every mask but the three-part one, table 1 the three-part print mask.
int VPassTableEntry(int table, int n, int k);

// The line offset of pass k of a band: by the table (three-part mask: the second), widened by the X divider
// (pairs of passes share a table entry and differ in their column phase), or simply k modulo the pass count.
int VPassOffset(unsigned k, int passCount, int xDivider, bool simple, int maskPartCount);

// Whether a job's pass k takes the line offset k modulo the pass count instead of the tables: above 16 passes
// (where the tables end), with a white repeat above 2, step print, head-area control or the micro option off; never
// with a head-area pass divider.
bool UsesSimpleVPassOffset(int passCount, int whiteRepeat, bool stepPrint, bool headAreaControl, bool microOption,
                           int passDivider);

// Everything the rule reads; the processor fills it from its job geometry.
struct PassLineInput
{
    int passCount = 1;
    int usable = 1;      // feed per pass in image lines (u)
    int zeroLines = 0;   // blank lines in front of the first data line
    int bandMargin = 0;  // 98 × pass count for the staggered head, else 0
    int imageHeight = 0; // lines of the image
    bool stepPrint = false;
    bool pairedPasses = false;
    int passDivider = 0; // head-area pass divider (2 ... 15), 0 none
    int reLines = 0;     // head-area image unit in lines (only with a pass divider)
    int xDivider = 1;
    int microJetLines = 0;
    int microJetSteps = 0;
    // Rows used by the stacked heads of head row 0, first head first (the step-print end correction).
    std::vector<int> rowsUsedRow0;
};

struct PassLine
{
    int line = 0;                // image line under nozzle 0, before the vertical image offset
    bool pastEnd = false;        // step print: the pass lies wholly beyond the image
    bool hasBandStart = false;   // this pass starts a band (the band start is the line)
    bool stepGroupFirst = false; // step print: first pass of a later step group
    int stepBandLine = 0;        // step print: the line before the end-of-image correction
    int microOffset = 0;         // step print with micro-jet lines: rows the pass is held back
};

// The pass line of pass p (reverse order already applied) with vertical pass offset v.
PassLine ComputePassLine(const PassLineInput& in, int p, int v);

// The rows of one head a pass prints: the head row it belongs to, the image line of its first row counted from the
// pass line, and how many rows (pass count lines apart) it prints.
struct HeadReach
{
    int headRow = 0;
    int startLine = 0;
    int rows = 0;
};

// The passes a job in normal order needs so that every image line of every head row is printed: counted, the
// count the job's feed gives, or more where the last pass of a residue class of lines stops above the last image
// line of that class. A job whose counted passes print every line keeps its count. Passes are added only while
// they begin inside the image (the first one beyond it ends the job).
int PassesToCover(const PassLineInput& in, int counted, const std::vector<HeadReach>& heads,
                  const std::function<int(int)>& verticalOffset);
