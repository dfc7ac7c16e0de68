#include "jobdriver/testing/sheet_compare.h"

#include "common/record_flags.h"
#include "common/task_records.h"
#include "imagesrc/pellow/imgdatasrc.h"
#include "platform/kernel/file_io.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>

namespace {

constexpr int kKinds = 5;
constexpr size_t kProblemsKept = 64;

// A dot's encoder count is on a pixel's: counts are whole numbers, the column places whole numbers of counts
// apart; the margin only absorbs the rounding of the division that found the column.
bool OnCount(double x, double pixel)
{
    return std::fabs(x - pixel) < 1e-6;
}

struct Candidate
{
    double x0 = 0;
    double y0 = 0;
    int64_t score = -1;
};

class Fitter
{
  public:
    Fitter(const FilePlanes& file, const SheetCompareSettings& s) : m_file(file), m_s(s)
    {
        for (const std::vector<uint8_t>& plane : file.planes)
            m_planes.push_back(plane.data());
    }

    // A dot that lands, within the feed tolerance, on a line of the file for a feed origin: the line of its plane it
    // lands on. Whether it lands on a pixel of its value then depends on the X origin alone.
    struct OnLine
    {
        double x = 0;
        const uint8_t* line = nullptr;
        uint8_t value = 0;
    };

    // The dots that land on a line for feed origin y0 (many X origins are tried for each feed origin), into out.
    void OnLines(const std::vector<const SimDot*>& dots, double y0, std::vector<OnLine>& out) const
    {
        out.clear();
        out.reserve(dots.size());
        for (const SimDot* d : dots) {
            if (d->value == 0 || d->plane < 0 || size_t(d->plane) >= m_planes.size()) continue;
            const double rl = std::round((d->y - y0) / m_s.linePitch);
            if (std::fabs(d->y - (y0 + rl * m_s.linePitch)) > m_s.feedTolerance || rl < 0 || rl >= m_file.height)
                continue;
            out.push_back({double(d->x), m_planes[size_t(d->plane)] + size_t(rl) * size_t(m_file.width), d->value});
        }
    }

    // How many of them land exactly on a file pixel of their value for X origin x0.
    int64_t Score(const std::vector<OnLine>& dots, double x0) const
    {
        int64_t n = 0;
        for (const OnLine& d : dots) {
            const double rc = std::round((d.x - x0) / m_s.xStep);
            if (!OnCount(d.x, x0 + rc * m_s.xStep) || rc < 0 || rc >= m_file.width) continue;
            n += d.line[size_t(rc)] == d.value ? 1 : 0;
        }
        return n;
    }

    // The origin that lands the most of dots (one direction) on their pixels. Each of the first few dots along
    // the feed serves as an anchor in turn (so that a stray dot ahead of the print cannot pull the fit): it must
    // be one of the file's pixels of its plane and value, on the line the known feed origin gives it, else on one
    // of the first lines that have such a pixel.
    Candidate Fit(const std::vector<const SimDot*>& dots, const double* knownY0) const
    {
        Candidate best;
        // A sample spread over the whole sheet ranks the candidates; the leaders are then scored on every dot,
        // so that a periodic picture cannot pick a shifted origin that only the edges tell apart.
        std::vector<const SimDot*> sample;
        const size_t stride = std::max<size_t>(1, dots.size() / 256);
        for (size_t i = 0; i < dots.size(); i += stride)
            sample.push_back(dots[i]);
        // The anchors mostly lead to the same origins: each is scored on every dot once.
        std::vector<Candidate> scored;
        bool placedAll = false; // m_all holds every dot placed for feed origin allY0
        double allY0 = 0;
        for (size_t anchor = 0; anchor < dots.size() && anchor < 4; ++anchor) {
            std::vector<Candidate> candidates = Candidates(*dots[anchor], knownY0);
            // The candidates of one line of the file share their feed origin.
            std::vector<OnLine> placed;
            for (size_t i = 0; i < candidates.size(); ++i) {
                if (i == 0 || candidates[i].y0 != candidates[i - 1].y0) OnLines(sample, candidates[i].y0, placed);
                candidates[i].score = Score(placed, candidates[i].x0);
            }
            std::stable_sort(candidates.begin(), candidates.end(),
                             [](const Candidate& l, const Candidate& r) { return l.score > r.score; });
            const size_t leaders = std::min<size_t>(candidates.size(), 8);
            for (size_t i = 0; i < leaders; ++i) {
                Candidate c = candidates[i];
                const auto seen = std::find_if(scored.begin(), scored.end(),
                                               [&](const Candidate& o) { return o.x0 == c.x0 && o.y0 == c.y0; });
                if (seen != scored.end()) {
                    c.score = seen->score;
                } else {
                    if (!placedAll || allY0 != c.y0) {
                        OnLines(dots, c.y0, m_all);
                        placedAll = true;
                        allY0 = c.y0;
                    }
                    c.score = Score(m_all, c.x0);
                    scored.push_back(c);
                }
                if (c.score > best.score) best = c;
                // Every dot lands: no other origin can do better.
                if (best.score == int64_t(dots.size())) return best;
            }
        }
        return best;
    }

  private:
    std::vector<Candidate> Candidates(const SimDot& a, const double* knownY0) const
    {
        std::vector<Candidate> candidates;
        if (a.plane < 0 || size_t(a.plane) >= m_file.planes.size() || a.value == 0) return candidates;
        const uint8_t* plane = m_planes[size_t(a.plane)];
        const size_t width = size_t(m_file.width);
        std::vector<int> lines;
        if (knownY0) {
            const int line = int(std::lround((a.y - *knownY0) / m_s.linePitch));
            if (line >= 0 && line < m_file.height) lines.push_back(line);
        } else {
            for (int line = 0; line < m_file.height && lines.size() < 64; ++line) {
                const uint8_t* row = plane + size_t(line) * width;
                if (std::find(row, row + width, a.value) != row + width) lines.push_back(line);
            }
        }
        for (int line : lines) {
            const uint8_t* row = plane + size_t(line) * width;
            for (size_t col = 0; col < width && candidates.size() < 8192; ++col)
                if (row[col] == a.value)
                    candidates.push_back(
                        {double(a.x) - double(col) * m_s.xStep, knownY0 ? *knownY0 : a.y - line * m_s.linePitch, -1});
        }
        return candidates;
    }

    const FilePlanes& m_file;
    const SheetCompareSettings& m_s;
    std::vector<const uint8_t*> m_planes;
    // Every dot of a fit placed for one feed origin: one buffer for all the fits of a comparison, as large as the
    // sheet's dots, filled again by each rather than made afresh.
    mutable std::vector<OnLine> m_all;
};

} // namespace

const char* SheetProblemName(SheetProblemKind kind)
{
    switch (kind) {
    case SheetProblemKind::Missing:
        return "missing";
    case SheetProblemKind::Doubled:
        return "doubled";
    case SheetProblemKind::Extra:
        return "extra";
    case SheetProblemKind::WrongValue:
        return "wrong value";
    case SheetProblemKind::Misplaced:
        return "misplaced";
    }
    return "?";
}

double SheetComparison::PlaneOffset(int plane) const
{
    if (plane < 0 || size_t(plane) >= planeX0.size() || !planeFitted[size_t(plane)]) return 0;
    return planeX0[size_t(plane)] - origin;
}

bool SheetComparison::Equal() const
{
    for (int64_t c : counts)
        if (c != 0) return false;
    return hitOnce == fileDots && sheetDots == fileDots;
}

std::string SheetComparison::Summary() const
{
    char line[256];
    std::snprintf(line, sizeof line,
                  "file dots %lld, sheet dots %lld, hit once %lld; missing %lld, doubled %lld, extra %lld, wrong "
                  "value %lld, misplaced %lld; residual col %.3f line %.3f; registration %.2f columns",
                  (long long)fileDots, (long long)sheetDots, (long long)hitOnce, (long long)counts[0],
                  (long long)counts[1], (long long)counts[2], (long long)counts[3], (long long)counts[4],
                  maxResidualCol, maxResidualLine, registrationCols);
    std::string text = line;
    // How far each direction and each colour lies from the one origin, in encoder counts.
    text += "\n  out of register (counts):";
    for (int dir = 0; dir < 2; ++dir)
        if (printed[dir]) {
            std::snprintf(line, sizeof line, " direction %d %+.0f", dir, DirectionOffset(dir));
            text += line;
        }
    const char* separator = ";";
    for (size_t p = 0; p < planeFitted.size(); ++p)
        if (planeFitted[p]) {
            std::snprintf(line, sizeof line, "%s plane %zu %+.0f", separator, p, PlaneOffset(int(p)));
            text += line;
            separator = ",";
        }
    for (const SheetBand& b : bands) {
        std::snprintf(line, sizeof line, "\n  lines %d..%d:", b.firstLine, b.lastLine);
        text += line;
        for (int k = 0; k < kKinds; ++k)
            if (b.counts[k]) {
                std::snprintf(line, sizeof line, " %s %d", SheetProblemName(SheetProblemKind(k)), b.counts[k]);
                text += line;
            }
    }
    for (size_t i = 0; i < problems.size() && i < 8; ++i) {
        const SheetProblem& p = problems[i];
        std::snprintf(line, sizeof line, "\n  %s: plane %d line %d col %d", SheetProblemName(p.kind), p.plane, p.line,
                      p.col);
        text += line;
    }
    return text;
}

bool ReadFilePlanes(CImgDataSrc& source, FilePlanes& out, std::string& error)
{
    const tag_PRT_IMAGE_INFO* info = source.GetImageInfo();
    const int bits = info->nBitsPerPixel;
    if (bits != 1 && bits != 2 && bits != 4 && bits != 8) {
        error = "bits per pixel " + std::to_string(bits);
        return false;
    }
    if (info->nWidth <= 0 || info->nHeight <= 0 || info->nPlanes <= 0 || info->nPlanes > 32 ||
        int64_t(info->nBytesPerLine) * 8 < int64_t(info->nWidth) * bits) {
        error = "image layout";
        return false;
    }
    // The header's size is checked against the raster before anything is sized by it: the source delivers blank
    // lines for a raster cut within the last inch, no further.
    const int64_t lineBytes = int64_t(info->nBytesPerLine) * info->nPlanes;
    const int64_t held = source.GetDataSize() / lineBytes;
    if (int64_t(info->nHeight) > held + std::max(0, info->nYDpi)) {
        error =
            "the header gives " + std::to_string(info->nHeight) + " lines, the raster holds " + std::to_string(held);
        return false;
    }
    constexpr int64_t kMostPixels = int64_t(1) << 30;
    if (int64_t(info->nWidth) * info->nHeight * info->nPlanes > kMostPixels) {
        error = "the image is too large to hold against the sheet";
        return false;
    }
    out.width = info->nWidth;
    out.height = info->nHeight;
    out.bitsPerPixel = bits;
    // Each plane sized in place: filling copies of one blank plane would write every plane twice.
    out.planes.assign(size_t(info->nPlanes), {});
    for (std::vector<uint8_t>& plane : out.planes)
        plane.resize(size_t(out.width) * size_t(out.height));
    std::vector<uint8_t> buffer(size_t(info->nBytesPerLine) + 16);
    const int perByte = 8 / bits;
    const unsigned mask = (1u << bits) - 1;
    for (int p = 0; p < info->nPlanes; ++p)
        for (int line = 0; line < out.height; ++line) {
            if (source.GetLineData(buffer.data(), line, p, 0) != 1) {
                error = "line " + std::to_string(line) + " of plane " + std::to_string(p) + " not delivered";
                return false;
            }
            uint8_t* dst = out.planes[size_t(p)].data() + size_t(line) * size_t(out.width);
            for (int col = 0; col < out.width; ++col) {
                const int shift = 8 - bits * (col % perByte + 1);
                dst[col] = uint8_t((buffer[size_t(col / perByte)] >> shift) & mask);
            }
        }
    return true;
}

FilePlanes AtHeadDepth(const FilePlanes& file, int bits)
{
    FilePlanes out = file;
    out.bitsPerPixel = bits;
    const int from = file.bitsPerPixel;
    if (from == bits || bits <= 0) return out;
    for (std::vector<uint8_t>& plane : out.planes)
        for (uint8_t& v : plane)
            v = uint8_t(from > bits ? v >> (from - bits) : v << (bits - from));
    return out;
}

SheetCompareSettings CompareSettingsFor(float machineXDpi, int imageXDpi, int passCount)
{
    SheetCompareSettings s;
    s.xStep = imageXDpi > 0 ? double(int(double(machineXDpi) / imageXDpi + 0.4)) : 1.0;
    if (s.xStep < 1) s.xStep = 1;
    s.linePitch = 48.0 / std::max(1, passCount);
    return s;
}

SheetCompareSettings CompareSettingsOnGrid(float machineXDpi, int imageXDpi, const PrintLineGrid& grid)
{
    SheetCompareSettings s = CompareSettingsFor(machineXDpi, imageXDpi, 1);
    s.linePitch = grid.PlacePitch();
    return s;
}

double JobLineScale(int imageYDpi, int passCount, double yDpiPerPass, bool exact)
{
    const double r = double(imageYDpi) / (std::max(1, passCount) * yDpiPerPass);
    const double whole = std::floor(r + 0.1);
    if (passCount < 16 && !exact && r + 0.1 > 0.8 && r + 0.1 - whole < 0.2) return whole;
    return r;
}

int ImageLineOfPrintLine(int printLine, double lineScale)
{
    return int(printLine * lineScale + 0.01);
}

PrintLineGrid JobPrintLineGrid(int imageYDpi, int imageHeight, int passCount, double yDpiPerPass, int xDivider,
                               bool exactLineScale, bool wholeLineFeeds)
{
    PrintLineGrid g;
    g.passCount = std::max(1, passCount);
    g.xDivider = std::max(1, xDivider);
    g.lineScale = JobLineScale(imageYDpi, g.passCount, yDpiPerPass, exactLineScale);
    // Every print line whose image line lies in the image.
    if (g.lineScale > 0)
        while (ImageLineOfPrintLine(g.printLines, g.lineScale) < imageHeight)
            ++g.printLines;
    const int n = g.lineScale > 0 ? int(std::lround(1 / g.lineScale)) : 0;
    if (wholeLineFeeds && n > 1 && std::fabs(n * g.lineScale - 1) < 1e-6 && n % g.xDivider == 0 && g.passCount % n == 0)
        g.linesPerPlace = n;
    return g;
}

bool PlanesOnGrid(const FilePlanes& planes, const PrintLineGrid& grid, bool mirrored, FilePlanes& out,
                  std::string& error)
{
    const int q = std::max(1, grid.linesPerPlace);
    const int xd = std::max(1, grid.xDivider);
    FilePlanes on;
    on.width = planes.width;
    on.bitsPerPixel = planes.bitsPerPixel;
    on.height = (std::max(0, grid.printLines) + q - 1) / q;
    const size_t width = size_t(planes.width);
    on.planes.assign(planes.planes.size(), std::vector<uint8_t>(width * size_t(on.height), 0));
    for (size_t p = 0; p < planes.planes.size(); ++p)
        for (int line = 0; line < grid.printLines; ++line) {
            const int from = ImageLineOfPrintLine(line, grid.lineScale);
            if (from < 0 || from >= planes.height) continue; // the reader gives a blank line past the image
            uint8_t* to = on.planes[p].data() + size_t(line / q) * width;
            const uint8_t* src = planes.planes[p].data() + size_t(from) * width;
            for (size_t col = 0; col < width; ++col) {
                const size_t fileCol = mirrored ? width - 1 - col : col;
                if (int(fileCol % size_t(xd)) != line % xd || src[col] == 0) continue;
                if (to[col] != 0 && to[col] != src[col]) {
                    error = "print lines " + std::to_string(line / q * q) + " to " + std::to_string(line) +
                            " put two values on one pixel";
                    return false;
                }
                to[col] = src[col];
            }
        }
    out = std::move(on);
    return true;
}

int StretchedWidth(int width, float stretchX)
{
    return stretchX > 0.8f && stretchX < 1.2f ? int(width * double(stretchX)) : width;
}

FilePlanes StretchedAcross(const FilePlanes& file, float stretchX)
{
    const int to = StretchedWidth(file.width, stretchX);
    if (to == file.width || to <= 0) return file;
    FilePlanes out = file;
    out.width = to;
    const double ratio = double(file.width) / to;
    for (size_t p = 0; p < file.planes.size(); ++p) {
        out.planes[p].assign(size_t(to) * size_t(file.height), 0);
        for (int line = 0; line < file.height; ++line)
            for (int col = 0; col < to; ++col)
                out.planes[p][size_t(line) * size_t(to) + size_t(col)] =
                    file.At(int(p), line, std::min(file.width - 1, int(col * ratio + 0.5)));
    }
    return out;
}

bool JobPlanes(const FilePlanes& file, const tag_TASK_SETTINGS& s, FilePlanes& out, std::string& error)
{
    if ((s.dwProcFlags & (proc_flag::kTiling | proc_flag::kCrop)) != 0 || (s.fRepeatX != 0 && s.fRepeatX != 1) ||
        (s.fRepeatY != 0 && s.fRepeatY != 1) || (s.fScale != 0 && s.fScale != 1)) {
        error = "repeats, crop and scale are not modelled";
        return false;
    }
    // The stretch comes first: a mirrored job takes the stretched line's columns in reverse order.
    const FilePlanes stretched = StretchedAcross(file, s.fStretchX);
    out = stretched;
    if (!s.bReverseRead && !s.bMirror) return true;
    const size_t width = size_t(stretched.width);
    for (size_t p = 0; p < stretched.planes.size(); ++p)
        for (int line = 0; line < stretched.height; ++line) {
            const int fromLine = s.bReverseRead ? stretched.height - 1 - line : line;
            const uint8_t* from = stretched.planes[p].data() + size_t(fromLine) * width;
            uint8_t* to = out.planes[p].data() + size_t(line) * width;
            if (s.bMirror)
                std::reverse_copy(from, from + width, to);
            else
                std::copy(from, from + width, to);
        }
    return true;
}

SheetComparison CompareSheet(const std::vector<SimDot>& dots, const FilePlanes& file,
                             const SheetCompareSettings& settings)
{
    SheetComparison r;
    r.sheetDots = int64_t(dots.size());
    for (const auto& plane : file.planes)
        for (uint8_t v : plane)
            r.fileDots += v != 0 ? 1 : 0;

    // The dots in order along the feed, then across: all of them, and those of each direction and each plane.
    auto alongThenAcross = [](const SimDot* l, const SimDot* r2) {
        return l->y != r2->y ? l->y < r2->y : l->x < r2->x;
    };
    std::vector<const SimDot*> all;
    all.reserve(dots.size());
    for (const SimDot& d : dots)
        all.push_back(&d);
    std::stable_sort(all.begin(), all.end(), alongThenAcross);
    // Each list sized first: they run to hundreds of thousands of dots, which growing by doubling copies over.
    std::vector<const SimDot*> byDir[2];
    std::vector<std::vector<const SimDot*>> byPlane(file.planes.size());
    size_t dirCount[2] = {0, 0};
    std::vector<size_t> planeCount(file.planes.size(), 0);
    for (const SimDot* d : all) {
        ++dirCount[d->direction ? 1 : 0];
        if (d->plane >= 0 && size_t(d->plane) < planeCount.size()) ++planeCount[size_t(d->plane)];
    }
    for (int dir = 0; dir < 2; ++dir)
        byDir[dir].reserve(dirCount[dir]);
    for (size_t p = 0; p < byPlane.size(); ++p)
        byPlane[p].reserve(planeCount[p]);
    for (const SimDot* d : all) {
        byDir[d->direction ? 1 : 0].push_back(d);
        if (d->plane >= 0 && size_t(d->plane) < byPlane.size()) byPlane[size_t(d->plane)].push_back(d);
    }

    // One origin for the whole sheet; then each direction's and each plane's own, along the same feed origin, to
    // measure how far each lies out of register.
    Fitter fitter(file, settings);
    if (!all.empty()) {
        const Candidate c = fitter.Fit(all, nullptr);
        if (c.score > 0) {
            r.fitted = true;
            r.origin = c.x0;
            r.y0 = c.y0;
        }
    }
    r.planeX0.assign(file.planes.size(), 0);
    r.planeFitted.assign(file.planes.size(), false);
    if (r.fitted) {
        for (int dir = 0; dir < 2; ++dir) {
            if (byDir[dir].empty()) continue;
            const Candidate o = fitter.Fit(byDir[dir], &r.y0);
            if (o.score > 0) {
                r.x0[dir] = o.x0;
                r.printed[dir] = true;
            }
        }
        for (size_t p = 0; p < byPlane.size(); ++p) {
            if (byPlane[p].empty()) continue;
            const Candidate o = fitter.Fit(byPlane[p], &r.y0);
            if (o.score > 0) {
                r.planeX0[p] = o.x0;
                r.planeFitted[p] = true;
            }
        }
    }
    if (r.printed[0] && r.printed[1]) r.registrationCols = std::fabs(r.x0[0] - r.x0[1]) / settings.xStep;

    // The pixels the dots printed: a bit for each pixel of the file (plane after plane) printed at least once, and
    // the pixel's number again for each further dot on it (rare: a count for every pixel would be many times the
    // size).
    std::vector<size_t> planeStart(file.planes.size() + 1, 0);
    for (size_t p = 0; p < file.planes.size(); ++p)
        planeStart[p + 1] = planeStart[p] + file.planes[p].size();
    std::vector<uint64_t> printedOnce((planeStart.back() + 63) / 64, 0);
    uint64_t* const once = printedOnce.data();
    std::vector<size_t> again;
    std::vector<SheetProblem> problems;
    std::map<int, SheetBand> perLine;
    auto add = [&](SheetProblem p) {
        ++r.counts[int(p.kind)];
        SheetBand& b = perLine[p.line];
        b.firstLine = b.lastLine = p.line;
        ++b.counts[int(p.kind)];
        if (problems.size() < 4 * kProblemsKept) problems.push_back(p);
    };

    for (const SimDot& d : dots) {
        if (!r.fitted) {
            add({SheetProblemKind::Extra, d.plane, 0, 0, 0});
            continue;
        }
        const double col = (double(d.x) - r.origin) / settings.xStep;
        const double line = (d.y - r.y0) / settings.linePitch;
        const double rc = std::round(col), rl = std::round(line);
        const double ec = std::fabs(col - rc), el = std::fabs(line - rl);
        r.maxResidualCol = std::max(r.maxResidualCol, ec);
        r.maxResidualLine = std::max(r.maxResidualLine, el);
        SheetProblem p{SheetProblemKind::Extra, d.plane, int(rl), int(rc), 0};
        if (!OnCount(double(d.x), r.origin + rc * settings.xStep) ||
            std::fabs(d.y - (r.y0 + rl * settings.linePitch)) > settings.feedTolerance) {
            p.kind = SheetProblemKind::Misplaced;
            add(p);
            continue;
        }
        if (rc < 0 || rl < 0 || rc >= file.width || rl >= file.height || d.plane < 0 ||
            size_t(d.plane) >= file.planes.size()) {
            add(p);
            continue;
        }
        const uint8_t want = file.At(d.plane, p.line, p.col);
        if (want == 0) {
            add(p);
            continue;
        }
        if (want != d.value) {
            p.kind = SheetProblemKind::WrongValue;
            add(p);
            continue;
        }
        const size_t pixel = planeStart[size_t(d.plane)] + size_t(p.line) * size_t(file.width) + size_t(p.col);
        const uint64_t bit = uint64_t(1) << (pixel % 64);
        if (once[pixel / 64] & bit)
            again.push_back(pixel);
        else
            once[pixel / 64] |= bit;
    }
    // The further dots in the order of the pixels, which the file is then read in.
    std::sort(again.begin(), again.end());
    size_t next = 0;
    for (size_t p = 0; p < file.planes.size(); ++p) {
        const uint8_t* plane = file.planes[p].data();
        for (int line = 0; line < file.height; ++line)
            for (int col = 0; col < file.width; ++col) {
                const size_t i = size_t(line) * size_t(file.width) + size_t(col);
                if (plane[i] == 0) continue;
                const size_t pixel = planeStart[p] + i;
                int n = (once[pixel / 64] >> (pixel % 64)) & 1 ? 1 : 0;
                for (; next < again.size() && again[next] == pixel; ++next)
                    ++n;
                if (n == 1)
                    ++r.hitOnce;
                else
                    add({n == 0 ? SheetProblemKind::Missing : SheetProblemKind::Doubled, int(p), line, col, n});
            }
    }
    std::stable_sort(problems.begin(), problems.end(),
                     [](const SheetProblem& l, const SheetProblem& r2) { return l.line < r2.line; });
    if (problems.size() > kProblemsKept) problems.resize(kProblemsKept);
    r.problems = std::move(problems);
    for (const auto& [line, b] : perLine) {
        if (!r.bands.empty() && r.bands.back().lastLine == line - 1) {
            SheetBand& last = r.bands.back();
            last.lastLine = line;
            for (int k = 0; k < kKinds; ++k)
                last.counts[k] += b.counts[k];
        } else {
            r.bands.push_back(b);
        }
    }
    return r;
}

bool ReadSheetDots(const std::string& path, std::vector<SimDot>& dots, std::string& error)
{
    // The columns the sheet kept, decoded as the sheet decodes them; else the older file of one line a dot.
    {
        static const std::string kColumns = std::string(kSimSheetDotsMagic) + " 2 ";
        std::string start(kColumns.size(), '\0');
        std::ifstream in(path, std::ios::binary);
        if (in.read(start.data(), std::streamsize(start.size())) && start == kColumns) {
            CSimSheet sheet;
            if (!ReadSimSheetColumns(path, sheet, error)) return false;
            dots = sheet.Dots();
            return true;
        }
    }
    std::string text;
    const ReadResult read = ReadWholeFile(path, size_t(1) << 31, text);
    if (read != ReadResult::Ok) {
        error = path + ": " + ReadResultText(read);
        return false;
    }
    const char* p = text.data();
    const char* const end = p + text.size();
    int lineNo = 1;
    auto fail = [&](const std::string& why) {
        error = path + ": line " + std::to_string(lineNo) + ": " + why;
        return false;
    };
    // One field and the blank that follows it (a space, or the line's end when last).
    auto field = [&](auto& value, bool last) {
        const std::from_chars_result r = std::from_chars(p, end, value);
        if (r.ec != std::errc() || r.ptr == end || *r.ptr != (last ? '\n' : ' ')) return false;
        p = r.ptr + 1;
        return true;
    };
    static const std::string kMagic = "velkor-sheet-dots 1 ";
    if (text.compare(0, kMagic.size(), kMagic) != 0) return fail("not a sheet dots file");
    p += kMagic.size();
    uint64_t count = 0;
    if (!field(count, true)) return fail("no dot count");
    if (count > text.size() / 18) return fail("more dots than the file can hold"); // a dot line is 18 bytes or more
    std::vector<SimDot> read_dots;
    read_dots.reserve(size_t(count));
    for (uint64_t i = 0; i < count; ++i) {
        ++lineNo;
        if (p == end)
            return fail("the file ends after " + std::to_string(i) + " of " + std::to_string(count) + " dots");
        SimDot d;
        int value = 0, direction = 0;
        if (!field(d.x, false) || !field(d.y, false) || !field(value, false) || !field(d.plane, false) ||
            !field(d.channel, false) || !field(d.nozzle, false) || !field(d.engine, false) || !field(d.column, false) ||
            !field(direction, true) || value < 0 || value > 255 || (direction != 0 && direction != 1))
            return fail("not a dot line");
        d.value = uint8_t(value);
        d.direction = direction != 0;
        read_dots.push_back(d);
    }
    ++lineNo;
    if (p != end) return fail("more than the " + std::to_string(count) + " dots the file announces");
    dots = std::move(read_dots);
    return true;
}
