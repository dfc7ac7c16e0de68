#include "common/print_grid.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// File lines the rule is walked over: enough for every pattern of a line scale of the grid, within a bound on the
// print lines walked (a scale far below 1 repeats within a few image lines).
constexpr int kSampleLines = 960;
constexpr long long kMostPrintLines = 200000;

} // namespace

double SnappedLineScale(double ratio, int passCount, bool exact)
{
    const double r = ratio + 0.1;
    if (passCount < 16 && !exact && r > 0.8 && r - std::floor(r) < 0.2) return std::floor(r);
    return ratio;
}

int ImageLineOnGrid(long long printLine, double lineScale)
{
    return int(double(printLine) * lineScale + 0.01);
}

int WholeLinePlaces(double lineScale, int passCount, int xDivider)
{
    if (!(lineScale > 0.0)) return 1;
    const long n = std::lround(1.0 / lineScale);
    if (n < 2 || n > passCount || std::fabs(double(n) * lineScale - 1.0) > 1e-6 || passCount % n != 0 ||
        n % std::max(xDivider, 1) != 0)
        return 1;
    return int(n);
}

FileLinesOnGrid LinesOnGrid(int imageYDpi, int passCount, double yDpiPerPass, int xDivider, bool wholeLineFeeds,
                            bool exactLineScale)
{
    FileLinesOnGrid g;
    g.passCount = std::max(passCount, 1);
    const int d = std::max(xDivider, 1);
    const double grid = double(g.passCount) * std::max(yDpiPerPass, 1.0);
    g.lineScale = SnappedLineScale(double(std::max(imageYDpi, 1)) / grid, g.passCount, exactLineScale);
    g.linesPerPlace = wholeLineFeeds ? WholeLinePlaces(g.lineScale, g.passCount, d) : 1;
    g.placesPerInch = grid / g.linesPerPlace;
    const double whole = std::round(g.lineScale);
    if (whole >= 2 && std::fabs(g.lineScale - whole) < 1e-9) g.keepOneIn = int(whole);

    // Times each dot of a file line prints, by column phase: the print lines carrying the line in that phase, or
    // the places carrying it where the print lines of a place share its dots.
    const int lines = int(std::clamp<long long>(std::llround(kMostPrintLines * g.lineScale), 1, kSampleLines));
    std::vector<int> times(size_t(lines) * size_t(d), 0);
    for (long long p = 0;; ++p) {
        const int line = ImageLineOnGrid(p, g.lineScale);
        if (line >= lines) break;
        if (g.linesPerPlace > 1) {
            // The first print line of each place stands for the place, every phase once.
            if (p % g.linesPerPlace == 0)
                for (int ph = 0; ph < d; ++ph)
                    ++times[size_t(line) * size_t(d) + size_t(ph)];
        } else {
            ++times[size_t(line) * size_t(d) + size_t(p % d)];
        }
    }
    g.fewest = *std::min_element(times.begin(), times.end());
    g.most = *std::max_element(times.begin(), times.end());
    long long sum = 0;
    int kept = 0;
    for (int line = 0; line < lines; ++line) {
        bool any = false, all = true;
        for (int ph = 0; ph < d; ++ph) {
            const int t = times[size_t(line) * size_t(d) + size_t(ph)];
            sum += t;
            any = any || t > 0;
            all = all && t > 0;
        }
        kept += any ? 1 : 0;
        g.partLines = g.partLines || (any && !all);
    }
    g.ink = double(sum) / double(times.size());
    g.linesKeptPercent = int(100LL * kept / lines);
    return g;
}
