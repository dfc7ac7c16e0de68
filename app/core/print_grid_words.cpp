#include "app/core/internal/print_grid_words.h"

#include "app/formats/text_rules.h"
#include "common/record_flags.h"
#include "platform/ui/resource.h"

#include <cmath>
#include <cstdio>

namespace {

// The language pack's words.
constexpr UINT kPrintYResolution = 62200; // the resolution and the words for the lines
constexpr UINT kLineForLine = 62201;
constexpr UINT kEachLineTimes = 62202;      // every line the same number of times
constexpr UINT kEachLineTimesRange = 62203; // from the fewest to the most times, and the ink
constexpr UINT kEverySecondLine = 62204;
constexpr UINT kOneLineIn = 62205;
constexpr UINT kLinesKept = 62206;   // the share of the file's lines that print
constexpr UINT kDotsLeftOut = 62207; // lines print some of their columns and not others (the ink)
constexpr UINT kLineForLineMark = 62208;

// The 1.5 vertical scale's band of the print mode's ink factor (the pass processor's).
constexpr float kScale15Low = 1.4f;
constexpr float kScale15High = 1.55f;
// Files above this X resolution print their columns in two phases under a high-resolution mode.
constexpr int kHalvedXDpi = 500;

std::string Number(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    std::string s = text;
    while (!s.empty() && s.back() == '0')
        s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
    return s;
}

std::string Words(UINT id, std::initializer_list<std::string> values = {})
{
    return FillMarks(LoadStringId(id).str(), values);
}

} // namespace

FileLinesOnGrid ModeLinesOnFile(const tag_PRTMODE_PARAM* mode, const tag_PRINT_PARAM& param,
                                const tag_PRT_IMAGE_HEAD& image, unsigned passes, uint32_t taskFlags)
{
    const bool inUse = mode && mode->bInUse;
    const uint32_t modeFlags = task_flag::ModeFlagsOf(taskFlags);
    const bool highRes = inUse ? mode->bHighRes != 0 : (param.dwPrintOptions & print_opt::kHighResolution) != 0;
    const int xDivider = highRes && !(modeFlags & mode_flag::kNoHalveX) && image.nXDpi > kHalvedXDpi ? 2 : 1;
    bool micro = inUse ? mode->nMicroOption != 0 : true;
    if (inUse && (mode->dwFlags & prtmode_flag::kPairedPasses) && passes % 2 == 0) micro = false;
    // A mode whose ink factor lies in the 1.5 band reads the file one and a half times as tall, at its exact scale.
    const bool scale15 = inUse && mode->fInkVolume > kScale15Low && mode->fInkVolume < kScale15High;
    const bool exact = (modeFlags & mode_flag::kExactLineScale) != 0 || scale15;
    const int yDpi = scale15 ? int(std::lround(image.nYDpi * 1.5)) : image.nYDpi;
    return LinesOnGrid(yDpi, int(passes), double(param.fYDpi), xDivider, !micro, exact);
}

std::string FileLineWords(const FileLinesOnGrid& g)
{
    if (g.LineForLine()) return Words(kLineForLine);
    if (g.fewest >= 1) {
        if (g.fewest == g.most) return Words(kEachLineTimes, {std::to_string(g.most)});
        return Words(kEachLineTimesRange, {std::to_string(g.fewest), std::to_string(g.most), Number(g.ink)});
    }
    if (g.partLines) return Words(kDotsLeftOut, {Number(g.ink)});
    if (g.keepOneIn == 2) return Words(kEverySecondLine);
    if (g.keepOneIn > 2) return Words(kOneLineIn, {std::to_string(g.keepOneIn)});
    return Words(kLinesKept, {std::to_string(g.linesKeptPercent)});
}

std::string GridWords(const FileLinesOnGrid& g)
{
    return Words(kPrintYResolution, {Number(g.placesPerInch), FileLineWords(g)});
}

std::string LineForLineMark()
{
    return Words(kLineForLineMark);
}
