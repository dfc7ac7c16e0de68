// The settings of a job: the print mode record or the machine defaults, the layers and feathering, the direction
// and order of the passes, head-area control, what the first image adds, and the colour bar and tiling.
#include "passproc/internal/job_settings.h"

#include <algorithm>
#include <cmath>

#include "common/head_kinds.h"
#include "common/print_grid.h"
#include "common/record_flags.h"
#include "passproc/internal/pass_line.h"
#include "passproc/internal/print_mask.h"

namespace {

int MmColumns(float mm, int xDpi, int xDivider)
{
    return int(float(xDpi) * mm / 25.4f + 0.45f) / std::max(xDivider, 1);
}

// The feather settings of the mode or the machine, the paired passes and the density factor's thinning screen.
void ResolveFeather(JobSettings& s, const tag_PRINT_PARAM& P, const tag_IMGPROCMODE& M)
{
    const tag_TASK_SETTINGS& S = M.Settings;
    const tag_PRTMODE_PARAM& pm = M.PrtMode;
    const bool mode = pm.bInUse != 0;
    const uint32_t flags = mode ? pm.dwFlags : 0;
    FeatherSettings& f = s.feather;
    f = FeatherSettings{};
    f.nType = mode ? int(pm.nFeatherType) : P.nFeatherType;
    s.featherNozzles = mode ? int(pm.nFeatherNozzles) : P.nFeatherNozzles;
    f.nShape = mode && pm.nFeatherShape >= 1 && pm.nFeatherShape <= 15 ? int(pm.nFeatherShape) : 1;
    s.featherOn = mode ? (int(pm.nFeatherType) > 0 ? 1 : 0) : (S.bFeather ? 1 : 0);
    f.bStepPrint = mode ? ((flags & prtmode_flag::kStepPrint) ? 1 : 0) : (S.bStepPrint ? 1 : 0);
    f.bAlternatingHalves = mode ? (pm.bAltHalves ? 1 : 0) : ((P.dwPrintOptions & print_opt::kAltHalves) ? 1 : 0);
    if (f.bStepPrint) f.bAlternatingHalves = 0;
    s.microOption = mode ? (pm.nMicroOption != 0 ? 1 : 0) : 1;
    s.pairedPasses = 0;
    if ((flags & prtmode_flag::kPairedPasses) && S.nPassCount % 2 == 0) {
        s.pairedPasses = 1;
        f.bStepPrint = 0;
        s.microOption = 0;
    }
    f.bMicro = s.microOption;
    f.bFeatherEdge = S.bFeatherEdge ? 1 : 0;
    f.nEdgeDots = mode && pm.nEdgeDotStrength < 100 ? int(pm.nEdgeDotStrength) : 0;
    f.nHeadRows = int(std::min<uint32_t>(P.nColours, 16));
    f.nPhases = 1;

    // Density factor: the excess above 1 or the shortfall below it becomes the thinning screen's strength.
    const float density = mode ? pm.fDensityFactor : 0.8f;
    f.fDensityFactor = density;
    f.nDensityAdjust = 0;
    f.fAdjustStrength = 0.0f;
    if (density > 1.0f) {
        f.fDensityFactor = 1.0f;
        f.nDensityAdjust = 1;
        f.fAdjustStrength = std::min(density - 1.0f, 0.3f);
    } else if (density < 1.0f) {
        f.nDensityAdjust = -1;
        f.fAdjustStrength = std::max(1.0f - density, 0.7f);
    }
}

// White and varnish, the white repeat, and the layers: the count (at most 8), then one mask word per layer.
void ResolveLayers(JobSettings& s, const tag_PRINT_PARAM& P, const tag_IMGPROCMODE& M, int white)
{
    const tag_PRTMODE_PARAM& pm = M.PrtMode;
    const bool mode = pm.bInUse != 0;
    const uint32_t flags = mode ? pm.dwFlags : 0;
    s.overlap = P.bGroupJoint != 0 && !(flags & prtmode_flag::kNoOverlap) ? 1 : 0;
    if (M.Settings.nWhiteEdgeMode != 0) s.overlap = 0;
    s.extraNozzle = (flags & prtmode_flag::kExtraNozzle) ? 1 : 0;
    s.whiteMode = mode ? int(pm.nWhiteMode) : int(P.nWhiteMode);
    s.whiteDensity = mode ? pm.fWhiteDensity : float(P.nWhiteDensity);
    s.varnishMode = mode ? int(pm.nVarnishMode) : int(P.nVarnishMode);
    s.varnishDensity = s.varnish ? (mode ? pm.fVarnishDensity : float(P.nVarnishDensity)) : 0.0f;
    // A print mode without a varnish mode prints no varnish, whatever the layer enables say.
    if (mode && pm.nVarnishMode == 0) s.varnish = 0;

    s.whiteRepeat = 1;
    if (mode) {
        if (pm.nWhiteMode != 0 && white && pm.nWhiteRepeat > 1) s.whiteRepeat = int(std::min(pm.nWhiteRepeat, 64u));
    } else if (P.nWhiteMode != 0 && P.fWhiteRepeat > 1.0f && (M.dwModeFlags & mode_flag::kHeadArea) == 0) {
        s.whiteRepeat = int(std::min(P.fWhiteRepeat, 64.0f));
    }

    uint32_t words[9] = {};
    if (mode) {
        words[0] = pm.Layers.nLayerCount;
        for (int i = 0; i < 8; ++i)
            words[i + 1] = pm.Layers.dwLayer[i];
    } else {
        for (int i = 0; i < 9; ++i)
            words[i] = uint32_t(P.nLayerDefaults[i]);
    }
    s.layers = int(std::clamp<uint32_t>(words[0], 1, 8));
    for (int i = 0; i < 8; ++i)
        s.layerMask[size_t(i)] = words[i + 1];
    if (words[0] == 0) s.layerMask[0] = 255;
}

// The print mask's factor, the slant, high resolution and the 1.5x vertical scale: a print grid about one and a
// half times the image's lines.
void ResolveMaskAndScale(JobSettings& s, const tag_PRINT_PARAM& P, const tag_IMGPROCMODE& M)
{
    const tag_TASK_SETTINGS& S = M.Settings;
    const tag_PRTMODE_PARAM& pm = M.PrtMode;
    const bool mode = pm.bInUse != 0;
    s.inkVolume = mode ? pm.fInkVolume : (S.bInkVolume ? 0.2f : 0.0f);
    s.maskLineDiv = mode ? int(std::max<uint32_t>(pm.nMaskLineDiv, 1)) : 1;
    s.slant = mode && pm.fSlant > -5.0f && pm.fSlant < 5.0f ? int(pm.fSlant) : 0;
    s.highRes = mode ? (pm.bHighRes ? 1 : 0) : ((P.dwPrintOptions & print_opt::kHighResolution) ? 1 : 0);
    if (!mode && (M.dwModeFlags & mode_flag::kHeadArea)) s.highRes = S.nPatternFlag ? 1 : 0;

    float ratio = mode ? pm.fInkVolume : 0.0f;
    if (!mode) {
        const int imageY = std::max(M.ImageInfo.nYDpi, 1);
        ratio = float(S.nPassCount) * P.fYDpi / float(imageY);
        if (s.highRes && !(M.dwModeFlags & mode_flag::kNoHalveX) && M.ImageInfo.nXDpi > 500) ratio /= 2.0f;
        if (s.whiteRepeat > 1) ratio /= float(s.whiteRepeat);
    }
    s.scale15 = ratio > 1.4f && ratio < 1.55f ? 1 : 0;
    if (s.scale15 && !mode) s.inkVolume = 0.0f;
}

// Head-area control rules out the layers, the white repeat, feathering, paired passes and step print; without it
// a job without colour prints its white and varnish in one layer, and a job without data has nothing to feather.
void RuleLayersByControl(JobSettings& s, const tag_IMGPROCMODE& M, const LayerEnables& enables)
{
    if (s.modeFlags & mode_flag::kHeadArea) {
        s.headAreaControl = 1;
        s.layers = 1;
        s.layerMask[0] = 255;
        s.whiteRepeat = 1;
        s.featherOn = 0;
        s.pairedPasses = 0;
        s.feather.bAlternatingHalves = 0;
        s.feather.bStepPrint = 0;
        const uint32_t divider = M.Settings.nPatternRepeat;
        if (divider >= 2 && divider <= 15) s.passDivider = int(divider);
        return;
    }
    if (!enables.colour) {
        s.layers = 1;
        s.layerMask[0] |= (enables.white ? 2u : 0u) | (s.varnish ? 4u : 0u);
    }
    if (enables.noData) {
        s.layers = 1;
        s.whiteRepeat = 1;
        s.featherOn = 0;
        s.feather.bAlternatingHalves = 0;
    }
}

} // namespace

int WholeLineFeedQuantum(float lineScale, int passCount, int xDivider)
{
    // An image line spans n print lines when the line scale is 1 / n. Fed n print lines at a time, the n print lines
    // of each image line print on one place: that holds only when the passes' lines keep their places (n divides
    // the pass count) and each column phase has as many of them as the other (the X divider divides n). At any
    // other scale the print lines of one place would carry different image lines, or lie off the grid, so the
    // media moves print line by print line, each print line on its own place.
    return WholeLinePlaces(double(lineScale), passCount, xDivider);
}

JobSettings ResolveJobSettings(const JobSettings& previous, const tag_PRINT_PARAM& P, const tag_IMGPROCMODE& M,
                               const LayerEnables& enables, int colourColumns)
{
    JobSettings s = previous;
    s.modeFlags = M.dwModeFlags;
    s.passCount = int(M.Settings.nPassCount);
    s.divided = 0;
    s.combinedLine = 0;
    s.xDivider = 1;
    s.reverseOrder = false;
    s.headAreaControl = 0;
    s.headAreaRanges = 0;
    s.passDivider = 0;
    s.microJetLines = 0;
    s.feedQuantum = 1;
    s.doublePassDivider = std::max(colourColumns, 1);
    s.varnish = enables.varnish;
    ResolveLayers(s, P, M, enables.white);
    ResolveFeather(s, P, M);
    ResolveMaskAndScale(s, P, M);
    s.mirror = M.Settings.bMirror ? 1 : 0;
    s.reverseRead = M.Settings.bReverseRead ? 1 : 0;
    s.whiteEdgeMode = int(M.Settings.nWhiteEdgeMode);
    s.yOffsetRef = M.Settings.bYOffsetRef ? 1 : 0;
    // Reverse order: the passes of a table machine may run from the image end.
    if (M.nSideWord != 0) {
        s.reverseRead = !s.reverseRead;
        if (P.nMachineType == 1 || P.nMachineType == 2) s.reverseOrder = true;
    }
    RuleLayersByControl(s, M, enables);
    return s;
}

JobSettings SettleImageSettings(JobSettings s, const tag_PRINT_PARAM& P, const tag_IMGPROCMODE& M,
                                const tag_PRT_IMAGE_INFO& image, float lineScale)
{
    s.bitsPerPixel = std::max(image.nBitsPerPixel, 1);
    s.passCount = int(std::max<uint32_t>(M.Settings.nPassCount, 1));
    s.imageYDpi = std::max(image.nYDpi, 1);
    const int nozzles = int(std::min<uint32_t>(P.nJetsPerGroup, 1u << 16));
    const int stacked = int(std::clamp<uint32_t>(P.nGroups, 1, 8));
    if (s.feather.bStepPrint) {
        int steps = (!s.microOption || stacked == 1) ? 16 : nozzles / s.passCount;
        const float baseY = P.fYDpi > 0.0f ? P.fYDpi : 1.0f;
        const int length = int(float(nozzles - 5) * float(s.imageYDpi) * float(stacked) / baseY);
        if (image.nHeight < length) {
            const int rest = (length - image.nHeight) / s.passCount;
            if (rest > 16)
                steps = 16;
            else if (rest >= 5)
                steps = rest;
        }
        s.microJetSteps = steps;
        s.microJetLines = steps * s.passCount;
        if (s.microJetLines >= nozzles) {
            s.microJetSteps = (nozzles / 2) / s.passCount;
            s.microJetLines = s.microJetSteps * s.passCount;
        }
    }
    // Halve the columns of a high-resolution image.
    s.xDivider = s.highRes && !(s.modeFlags & mode_flag::kNoHalveX) && image.nXDpi > 500 ? 2 : 1;
    // Divided mode: the stacked heads of a colour row share the passes of a band.
    if (stacked < 2 || (s.modeFlags & mode_flag::kNoDivide)) {
        s.overlap = 0;
    } else {
        const int d = std::max(s.doublePassDivider, 1);
        const bool permitted = M.PrtMode.bInUse && (M.PrtMode.dwFlags & prtmode_flag::kDividedAllowed);
        if (s.passCount % s.xDivider == 0 && s.layers == 1 && s.overlap && permitted &&
            (s.passCount / s.xDivider) % d == 0 && !s.feather.bStepPrint && stacked <= s.passCount &&
            !s.headAreaRanges) {
            s.divided = 1;
            s.overlap = 0;
            s.passCount = std::max(s.passCount / d, 1);
            s.imageYDpi = std::max(s.imageYDpi / d, 1);
            if (P.fYDpi > float(image.nYDpi - 50)) s.combinedLine = 1;
        }
    }
    // Feed quantum from the line scale, columns a line.
    s.feedQuantum = s.microOption ? 1 : WholeLineFeedQuantum(lineScale, s.passCount, s.xDivider);
    // Whole-line feeds put the print lines of one image line that share a column phase on one place: more passes
    // than the image's lines need would print each of its dots once per such line. The print mask shares the
    // line's dots among them instead, one part a print line, unless the print mode chose a mask of its own.
    const int copies = s.feedQuantum / std::max(s.xDivider, 1);
    if (!s.microOption && copies >= 2 && s.inkVolume <= kMaskFreeInkVolume && s.whiteRepeat == 1 && !s.divided &&
        !s.scale15 && !s.pairedPasses && s.passDivider == 0)
        s.inkVolume = float(copies);
    s.yScaleRatio = 1.0f;
    s.padColumns = s.xDivider == 2 && image.nWidth % 2 != 0 ? 1 : 0;
    s.columnsPerLine = (image.nWidth + s.padColumns) / s.xDivider;
    // The vertical pass offsets of the job are settled with the rest of its settings, before the geometry counts
    // the passes by them.
    s.simpleVOffset = UsesSimpleVPassOffset(s.passCount, s.whiteRepeat, s.feather.bStepPrint != 0,
                                            s.headAreaControl != 0, s.microOption != 0, s.passDivider)
                          ? 1
                          : 0;
    return s;
}

JobSettings WithColourBarAndTiling(JobSettings s, const tag_PRINT_PARAM& P, const tag_TASK_SETTINGS& S, int xDpi)
{
    const int X = s.xDivider;
    const int rows = int(std::min<uint32_t>(P.nColours, 16));
    s.barSide = s.barWidth = s.barRowStep = s.barTotal = 0;
    s.barMask = 0;
    if ((S.dwProcFlags & proc_flag::kColourBars) && s.passDivider == 0) {
        s.barSide = int(proc_flag::ColourBarSide(S.dwProcFlags)) + 1;
        s.barWidth = MmColumns(S.fColourBarWidthMm, xDpi, X);
        s.barRowStep = MmColumns(S.fColourBarPitchMm, xDpi, X);
        s.barTotal = MmColumns(S.fColourBarGapMm, xDpi, X) + (rows - 1) * s.barRowStep + s.barWidth;
        s.barMask = (S.dwProcFlags & proc_flag::kColourBarMask) ? 1 : 0;
    }
    const int columns = s.columnsPerLine;
    s.tiling = (S.dwProcFlags & proc_flag::kTiling) && S.fRepeatX >= 1.0f ? 1 : 0;
    int width = columns;
    s.copies = 1;
    s.gapColumns = 0;
    s.partialColumns = 0;
    if (s.tiling) {
        s.gapColumns = std::max(0, MmColumns(S.fGapX, xDpi, X));
        s.copies = std::max(1, int(S.fRepeatX));
        width = int(float(columns) * S.fRepeatX);
        s.partialColumns = std::max(0, width - s.copies * columns);
        if (s.partialColumns == 0) {
            if (s.copies > 1) width += (s.copies - 1) * s.gapColumns;
        } else {
            width += s.copies * s.gapColumns;
        }
    }
    width += s.barSide == 3 ? 2 * s.barTotal : s.barTotal;
    s.ht15Margin = 0;
    if (P.nHeadType == kHeadTypeFolded && (P.bHeadTypeOptions & 7u)) {
        s.ht15Margin = std::max(P.nHt15Margin, 0);
        width += 2 * s.ht15Margin;
    }
    s.passLineWidth = width;
    return s;
}

int MicroJetLength(const JobSettings& s, int totalPasses)
{
    if (s.microJetSteps <= 0) return 0;
    const int passes = std::max(s.passCount, 1);
    if (totalPasses <= passes) return (passes - 1) * s.microJetSteps;
    return std::min(totalPasses / passes, 2) * s.microJetLines;
}

int FirstDataLine(const JobSettings& s, int line, int height)
{
    const int passes = std::max(s.passCount, 1);
    if (line >= height) return s.reverseOrder ? 0 : height / passes;
    if (!s.reverseOrder) return line / passes;
    return line >= 0 ? (height - line) / passes : height / passes;
}

int HighDpiScan(const JobSettings& s, int imageXDpi, float dpi)
{
    return (static_cast<float>(imageXDpi) >= dpi && s.xDivider == 1) ? 1 : 0;
}
