#pragma once
// The processing geometry of a job as a value: which nozzle rows a pass uses, the feather band, the head records
// and offsets, the blank lines in front of the image, the number of passes, the pass buffer layout and where each
// head group's data lies in it, or the code that refuses the job. ComputeJobGeometry works it out from the
// parameter block, the first image, the channel census and the job's settings; it allocates nothing and touches
// no processor state, so that a test builds the inputs and reads the value. The pass processor keeps the value of
// its job, allocates the buffers it sizes and reads the rest from it.
#include <array>
#include <cstdint>
#include <vector>

#include "common/image_records.h"
#include "common/print_param.h"
#include "passproc/internal/pass_line.h"

// The optional mask extension library's four entry points; bound all together or not at all.
using QvInitTaskMaskFn = int (*)(int images, int inkFactor, int featherType, int passCount, int bytesPerLine,
                                 int bitsPerPixel, int headRows, int spotColours, unsigned flags, int* featherNozzles);
using QvGetPassImgLineOffFn = int (*)(int pass);
using QvSrcDataLineMaskFn = int (*)(int pass, int channel, int row, int layerRow, int imageLine, int overJet,
                                    int nextOverlapRows, unsigned char* line, unsigned rowFlags);
using QvReleaseMaskFn = int (*)();

// The channel census of a parameter block: the nozzle lines that map to a channel, the head groups they fall
// in, the dense index of each channel and the head columns that hold colour rows.
struct ChannelCensus
{
    int mappedLines = 0;
    int channelsPerGroup = 0;
    int headGroupCount = 0;
    uint32_t headGroupMask = 0;
    std::array<int32_t, 4> groupFirst{};    // dense index of the group's first channel
    std::array<int32_t, 4> groupChannels{}; // channels of the group
    std::array<int32_t, 256> denseIndex{};
    uint32_t colourColumnMask = 0;
    int colourColumns = 1;
    std::array<int32_t, 8> colourColumnIndex{};
};
// Needs a head-group count above 0 (the caller checks it).
ChannelCensus TakeChannelCensus(const tag_PRINT_PARAM& P);

// The first configuration figure of 0 that would divide by zero (pass count, head-group count, nozzle-line count,
// jet rate); its name is null when there is none.
struct ZeroDivisor
{
    const char* what = nullptr;
    int64_t value = 0;
};
ZeroDivisor FindZeroDivisor(const tag_PRINT_PARAM& P, int passCount);
// Logs the refusal for it.
void LogZeroDivisor(const ZeroDivisor& zero);

// Nozzle rows a head row spans in one pass and rows per nozzle (2 at the double jet rate).
struct NozzleSpan
{
    int rows = 0;
    int multiplier = 1;
};
NozzleSpan ResolveNozzleSpan(const tag_PRINT_PARAM& P);

// What the geometry reads beyond the parameter block and the image: the job's settings as the job start resolved
// them, the processor's layer enables and jet offset, the free memory figure and the mask extension.
struct GeometryInput
{
    int passCount = 1;
    int xDivider = 1;
    int bitsPerPixel = 1;
    int passLineWidth = 0; // columns of one pass line
    int imageYDpi = 200;
    bool overlap = false;     // stacked-head overlap
    bool extraNozzle = false; // one extra nozzle row per pass
    bool divided = false;     // divided (double-pass) mode
    int doublePassDivider = 1;
    int layers = 1;
    bool featherOn = false;
    int featherType = 0;
    int featherShape = 1;
    int featherNozzles = 0; // feather nozzles of the print mode or machine
    bool stepPrint = false;
    bool alternatingHalves = false;
    bool pairedPasses = false;
    int microJetLines = 0;
    int microJetSteps = 4;
    int white = 0, colour = 0, varnish = 0; // layer enables
    int whiteMode = 0, varnishMode = 0;
    int whiteRepeat = 1;
    int whiteEdgeMode = 0;
    bool yOffsetRef = false;
    bool headAreaControl = false;
    uint32_t modeFlags = 0;
    int passDivider = 0; // head-area pass divider, 0 none
    int reLines = 0;     // head-area image unit in lines (only with a pass divider)
    float inkVolume = 0.0f;
    int yJetOffset = 0; // rows × pass count added to the zero lines
    // The vertical pass offsets of the job: the simple rule and the part count of the job's print mask, settled
    // before the geometry counts the passes by them.
    bool simpleVOffset = false;
    int maskParts = 1;
    uint64_t freeBytes = 0;
    QvInitTaskMaskFn initTaskMask = nullptr;
    QvGetPassImgLineOffFn passLineOffset = nullptr;
};

struct HeadGeom
{
    int nOverlap = 0;   // rows shared with the previous stacked head
    int nRowsUsed = 0;  // rows this head prints
    int nStartLine = 0; // line offset of the head within a pass
    int nStartRow = 0;  // first layer row of the head
    int nYOffset = 0;   // lines (1/48 row units with the Y reference flag)
    bool bEdge = false; // white-edge mode: the head prints nothing
};

// The geometry of one job. A refused job's value holds what was worked out before the refusal and defaults after.
struct JobGeometry
{
    // 0, or the first refusal: -1 too many planes, -2 too few usable rows or no feed, -3 image and encoder
    // resolutions, -4 leading data rows, -5 too many channels, -7 a pass too large, -8 too little memory, -9 data
    // rows below the nozzles of a line, -18 a zero divisor.
    int code = 0;
    NozzleSpan span;
    int colour = 0;       // the colour layer enable; cleared when no colour row can print with stacked-head overlap
    int shear = 0;        // angled heads
    int extraColumns = 0; // staggered heads
    std::array<std::array<HeadGeom, 8>, 16> heads{};
    int whiteStripe = 0;
    int usableRows = 0;  // nozzle rows a pass can use, less the micro-jet rows
    int imageHeight = 0; // per divided pass set
    int extFlags = 0;    // what the mask extension took over
    // The feather split.
    int layerQuota = 0; // q: rows per layer
    int stepRows = 0;   // s: rows of one pass step
    int jetsUsed = 0;
    int featherJets = 0;
    int layerRows = 0;
    int layerPeriod = 0;
    int bottomRows = 0, topRows = 0, extraSteps = 0; // the feather zones
    int spotFeather = 0;
    int spotFeatherLines[2] = {0, 0}; // white, varnish
    int spotBandRows[2] = {0, 0};
    // Columns and offsets.
    int xStep = 1; // encoder dots per column
    int xUnit = 1;
    int slotCount = -1; // the channels the slots serve; -1 before they were checked
    std::array<std::array<std::array<std::array<int32_t, 2>, 16>, 8>, 16> headXOffset{};
    std::array<std::array<int32_t, 2>, 256> channelXOffset{};
    int maxHeadXOffset = 0;
    int maxYOffset = 0;
    int minCorrection = 0;
    // Lines.
    int zeroLines = 0;
    int marginRows = 0;
    int bandMargin = 0;
    int feed = 0; // image lines a pass moves on
    // Sizes.
    int columnBytes = 0;
    int preBufferLines = 0;
    int scratchLineBytes = 0;
    uint32_t slotBufferSize = 1048576;
    std::vector<HeadReach> printingHeads; // the heads whose rows the job's passes print
    int totalPasses = 0;
    int direction = 0;
    uint64_t groupRowBytes = 0;
    uint64_t passDataSize = 0;
    uint64_t passBufferSize = 0;
    uint32_t passBufSize = 0; // what a pass descriptor states: the data size, at most 32 bits
    bool lineParity = false;
    bool passCache = false; // every pass kept in a buffer of its own instead of the two pass buffers
    std::array<uint32_t, 4> groupArea{};
    std::array<uint32_t, 4> groupStride{};
    std::array<uint32_t, 4> groupAlign{};
};

JobGeometry ComputeJobGeometry(const tag_PRINT_PARAM& P, const tag_PRT_IMAGE_INFO& image, const ChannelCensus& census,
                               const GeometryInput& in);

// The pass-line rule's inputs, the vertical offset of pass p and the passes a job of the given height needs, on a
// job's geometry.
PassLineInput PassLineInputOf(const JobGeometry& g, const GeometryInput& in, int stacked);
int PassVerticalOffsetOf(const GeometryInput& in, int p);
int PassesForHeight(const JobGeometry& g, const GeometryInput& in, int stacked, int height);
// The first image line the readers must hold for pass `pass` (reverse order: counted from the image end), with the
// read-ahead in front of it.
int ReaderStartLine(const JobGeometry& g, const GeometryInput& in, int stacked, int pass, bool reverseOrder);
// The image line under nozzle 0 of a pass over the pass count: the driver's distance to the image start.
float DistanceToZero(const JobGeometry& g, const GeometryInput& in, int stacked, int pass, bool reverseOrder);
