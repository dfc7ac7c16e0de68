#pragma once
// The settings of one job as a value: what the job start derives from the task settings, the print mode record
// (or, without one, the machine defaults of the parameter block), the processor's layer enables and the first
// image. ResolveJobSettings works out what the job start knows before it opens the images, SettleImageSettings
// what the first image adds; the job start keeps the value and the geometry, the masks and the pass pipeline read
// it. Both start from the previous job's value: the few settings a job start does not set keep the previous job's.
#include <array>
#include <cstdint>

#include "common/image_records.h"
#include "common/print_param.h"
#include "common/task_records.h"
#include "passproc/internal/feather_settings.h"

struct JobSettings
{
    uint32_t modeFlags = 0;
    int passCount = 1;
    int overlap = 0;     // stacked-head overlap
    int extraNozzle = 0; // one extra nozzle row per pass
    int divided = 0;     // divided (double-pass) mode
    int combinedLine = 0;
    int doublePassDivider = 1;
    int xDivider = 1;
    int bitsPerPixel = 1;
    int imageYDpi = 200;
    int feedQuantum = 1;
    float yScaleRatio = 1.0f;
    int columnsPerLine = 0;
    // The column of the last whole phase that lies past an odd-width image's last column (X divider 2): 1 or 0.
    int padColumns = 0;
    int passLineWidth = 0; // columns of one pass line
    // Layers.
    int varnish = 0; // the varnish layer enable: a print mode without a varnish mode prints none
    int whiteMode = 0;
    int varnishMode = 0;
    float whiteDensity = 0.0f;
    float varnishDensity = 0.0f;
    int whiteRepeat = 1;
    int whiteEdgeMode = 0;
    int whiteMode6 = 0;
    int layers = 1;
    std::array<uint32_t, 8> layerMask{255, 0, 0, 0, 0, 0, 0, 0};
    // Feathering, step print and micro-jet steps.
    FeatherSettings feather; // the settings; the geometry fills the zone sizes
    int featherOn = 0;
    int featherNozzles = 0; // feather nozzles of the print mode or machine
    int microOption = 1;
    int pairedPasses = 0;
    int microJetSteps = 4;
    int microJetLines = 0;
    // Print mask and the pass line.
    float inkVolume = 0.0f;
    int maskLineDiv = 1;
    int slant = 0;
    int highRes = 0;
    int scale15 = 0; // the 1.5x vertical scale
    int simpleVOffset = 0;
    // Direction, order and head areas.
    int mirror = 0;
    int reverseRead = 0;
    bool reverseOrder = false;
    int yOffsetRef = 0;
    int headAreaControl = 0;
    int headAreaRanges = 0;
    int passDivider = 0; // head-area pass divider, 0 none
    // Colour bar and tiling of the pass line (columns).
    int barSide = 0; // 0 none, 1 left, 2 right, 3 both
    int barWidth = 0;
    int barRowStep = 0;
    int barTotal = 0;
    int barMask = 0;
    int copies = 1;
    int gapColumns = 0;
    int partialColumns = 0;
    int tiling = 0;
    int ht15Margin = 0;
};

// The processor's layer enables at the job start.
struct LayerEnables
{
    int white = 0;
    int colour = 0;
    int varnish = 0;
    int noData = 0;
};

// Before the images: the job's settings from its mode, the task settings and the machine defaults. Under
// head-area control (the mode flag) the settings it rules out are off; the side file is the job start's to read.
JobSettings ResolveJobSettings(const JobSettings& previous, const tag_PRINT_PARAM& P, const tag_IMGPROCMODE& M,
                               const LayerEnables& enables, int colourColumns);

// The feed quantum of a job whose media moves in whole image lines (the micro option off): the n print lines of an
// image line (line scale 1 / n) on one place when n divides the pass count and the X divider divides n; else 1, every
// print line on its own place.
int WholeLineFeedQuantum(float lineScale, int passCount, int xDivider);

// What the first image adds: its pixel depth and line resolution, the pass count of the mode's settings, the
// micro-jet steps of a step print, the halved columns of a high-resolution image, the divided mode, the feed
// quantum from the readers' line scale, the columns of a line and the rule of the passes' line offsets.
JobSettings SettleImageSettings(JobSettings s, const tag_PRINT_PARAM& P, const tag_IMGPROCMODE& M,
                                const tag_PRT_IMAGE_INFO& image, float lineScale);

// The colour bar and the tiling of the pass line from the task settings, for an image of xDpi across.
JobSettings WithColourBarAndTiling(JobSettings s, const tag_PRINT_PARAM& P, const tag_TASK_SETTINGS& S, int xDpi);

// What the driver asks of a started job, from its settings: the micro-jet lines of a job of totalPasses passes;
// the first data line (in passes) of the pass prepared at image line `line` of an image of `height` lines; 1 when
// an image of imageXDpi counts as a high-resolution scan at dpi.
int MicroJetLength(const JobSettings& s, int totalPasses);
int FirstDataLine(const JobSettings& s, int line, int height);
int HighDpiScan(const JobSettings& s, int imageXDpi, float dpi);
