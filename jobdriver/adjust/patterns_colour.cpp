// The colour-offset verniers: a reference colour's marks every 160 pixels against the colour under test's marks
// every 159 pixels, numbered -5..5; one cell per group and split part of every colour. The banded form serves
// colour heads staggered along the feed in bands.
#include <cmath>
#include <cstring>
#include <vector>

#include "jobdriver/adjust/adj_pattern_gen.h"
#include "jobdriver/adjust/internal/pattern_common.h"
#include "platform/kernel/log.h"

namespace {

int HatchRows(int h)
{
    return int(std::floor(0.6 * h));
}

// The reference's scale lines (period 160) over rows y0..y1.
void ReferenceLines(CBitCanvas& canvas, int y0, int y1)
{
    for (int i = 0; i <= 10; ++i)
        canvas.SetColumn(160 * i + 40, y0, y1);
}
void ReferenceHatch(CBitCanvas& canvas, int y0, int y1)
{
    for (int y = y0; y <= y1; ++y)
        for (int i = 0; i <= 10; ++i)
            canvas.Hatch(y, 160 * i + 56);
}
// The scale of the colour under test (period 159).
void TestLines(CBitCanvas& canvas, int y0, int y1)
{
    for (int i = 0; i <= 10; ++i)
        canvas.SetColumn(159 * i + 45, y0, y1);
}
void TestHatch(CBitCanvas& canvas, int y0, int y1)
{
    for (int y = y0; y <= y1; ++y)
        for (int i = 0; i <= 10; ++i)
            canvas.Hatch(y, 159 * i + 61);
}

void ScaleNumbers(CRipDrawTool& tool, CBitCanvas& canvas, int y, int reverse)
{
    for (int i = 0; i <= 10; ++i) {
        const int n = reverse ? 5 - i : i - 5;
        Label(tool, canvas, n >= 0 ? 160 * i + 130 : 160 * i + 160, y, Fmt("%d", n), 32, 1.3f);
    }
}

// The reference with the split part's number on every mark, so that split parts can be told apart.
CBitCanvas Numbered(CRipDrawTool& tool, const CBitCanvas& reference, int split, int h)
{
    CBitCanvas scratch = reference;
    for (int i = 0; i <= 9; ++i)
        Label(tool, scratch, 160 * i + 150, h / 8 + 10, Fmt("%d", split), 20, 1.0f);
    return scratch;
}

// Copies one canvas row into a plane image at a line and byte offset, within the image only.
void PutRow(CBitCanvas& plane, int line, size_t byteOffset, const uint8_t* row, size_t bytes)
{
    if (line < 0 || line >= plane.Height() || byteOffset >= plane.Stride()) return;
    std::memcpy(plane.Row(line) + byteOffset, row, std::min(bytes, plane.Stride() - byteOffset));
}

AdjLineFill PlaneLines(const std::vector<CBitCanvas>& planes)
{
    return [&planes](int line, uint8_t* out) {
        for (const CBitCanvas& plane : planes) {
            std::memcpy(out, plane.Row(line), plane.Stride());
            out += plane.Stride();
        }
    };
}

std::string CellLabel(int groups, int splits, int n, int reverse, bool splitOnly)
{
    const char mark = reverse ? '<' : '>';
    if (groups < 2) return Fmt("%d%c", n % splits + 1, mark);
    if (splitOnly) return Fmt("%d%c", n + 1, mark);
    return Fmt("%d-%d%c", n / splits + 1, n % splits + 1, mark);
}

// The banded pattern's sizes: the bands the heads fall into along the feed and the rows of each part.
struct BandedLayout
{
    int C = 0, G = 0, S = 0, J = 0;
    int bands = 0;            // bands that hold a head
    int B = 0;                // most heads in one band: the colours of the first half
    bool splitLayout = false; // fewer groups than bands: the colours past B go into a second half
    bool refInBand0 = false;  // the reference colour sits in band 0 of a split layout
    int ra = 0, rb = 0;       // first row of the cells of the first B colours and of the rest
    int h = 0;                // rows of a cell (one split part)
    int K = 0;                // rows of the small joins between bands
    int T = 0;                // lines of a half
    int W = 0;                // bytes of a plane line
    int hatch = 0;
};

BandedLayout BandedLayoutOf(const tag_PRINT_PARAM& p, const PatternSizes& n)
{
    BandedLayout L;
    L.C = n.colours;
    L.G = n.groups;
    L.S = n.splits;
    L.J = int(p.nJetsPerGroup);
    // The band of every head from its offset along the feed (48 counts a row), rounded at a third of a band.
    const int U = 48 * L.J;
    int entries[8] = {};
    unsigned coloursOf[8] = {};
    int f = 8;
    for (int c = 0; c < L.C; ++c)
        for (int g = 0; g < L.G; ++g) {
            const int band = (p.nHeadYOffset[c][g] + U / 3) / U;
            if (band < 0 || band > 7) continue;
            ++entries[band];
            coloursOf[band] |= 1u << c;
            if (c == 0) f = std::min(f, band);
        }
    for (int b = 0; b < 8; ++b) {
        if (entries[b] > 0) ++L.bands;
        L.B = std::max(L.B, entries[b]);
    }
    L.splitLayout = L.G < L.bands;
    L.refInBand0 = L.splitLayout && (coloursOf[0] & 1u);
    L.ra = f * L.J;
    L.rb = L.refInBand0 ? (L.bands - 1) * L.J : 0;
    L.h = L.S > 1 ? L.J / L.S : L.J;
    L.K = (L.S > 1 ? L.h : L.J / 2) - 16;
    L.T = L.J * L.bands;
    L.W = 256 * (L.bands >= 2 ? L.B + 1 : L.B) + 16;
    L.hatch = HatchRows(L.h);
    return L;
}

// The cells of the banded pattern: the test colour's scale, the reference per split part and the two small
// joins drawn between bands.
struct BandedCells
{
    explicit BandedCells(const BandedLayout& L)
        : test(2048, L.h), small1(2048, std::max(0, L.K)), small2(2048, std::max(0, L.K))
    {
    }
    CBitCanvas test;
    CBitCanvas small1;
    CBitCanvas small2;
    std::vector<CBitCanvas> splitReference;
};

BandedCells DrawBandedCells(CRipDrawTool& tool, const BandedLayout& L, int reverse)
{
    const int h = L.h, K = L.K, hatch = L.hatch;
    BandedCells cells(L);
    CBitCanvas reference(2048, h);
    CBitCanvas& test = cells.test;
    if (L.refInBand0) {
        TestLines(test, 6, h - 29);
        ReferenceLines(reference, 28, h - 7);
        ReferenceHatch(reference, h - 8 - hatch + 1, h - 8);
        TestHatch(test, 8, 7 + hatch);
    } else {
        ReferenceLines(reference, 6, h - 29);
        TestLines(test, 28, h - 7);
        ReferenceHatch(reference, 8, 7 + hatch);
        TestHatch(test, h - 8 - hatch + 1, h - 8);
    }
    ReferenceLines(cells.small1, 0, K - 2);
    ReferenceHatch(cells.small1, 0, K - 1);
    Arrow(cells.small1, K - 31, K - 1);
    TestLines(cells.small2, 0, K - 2);
    TestHatch(cells.small2, 0, K - 1);
    Arrow(cells.small2, 31, 1);
    Arrow(reference, 30, 2);
    ScaleNumbers(tool, test, 3 * h / 4, reverse);
    ScaleNumbers(tool, cells.small2, K / 2, reverse);
    for (int s = 0; s < L.S; ++s)
        cells.splitReference.push_back(L.G * L.S > 3 ? Numbered(tool, reference, s + 1, h) : reference);
    return cells;
}

// The planes of the banded pattern, each of 2T lines: the reference half, then the half of the colours under test.
class CBandedPlanes
{
  public:
    CBandedPlanes(CRipDrawTool& tool, const BandedLayout& L)
        : m_tool(tool), L(L), m_planes(size_t(L.C), CBitCanvas(8 * L.W, 2 * L.T))
    {
    }
    const std::vector<CBitCanvas>& Planes() const { return m_planes; }

    // Every colour's cells: its test scale in its half, the reference colour's marks beside it in the other.
    void PlaceCells(const BandedCells& cells)
    {
        const int B = L.B, T = L.T, h = L.h;
        for (int c = 0; c < L.C; ++c)
            for (int k = 0; k < L.G * L.S; ++k) {
                const CBitCanvas& scratch = cells.splitReference[size_t(k % L.S)];
                for (int l = 0; l < h; ++l) {
                    if (c < B && k < (T - L.ra + 1) / h) {
                        Put(0, 0, L.ra + k * h + l, size_t(256 * c), scratch.Row(l));
                        Put(c, 1, L.ra + k * h + l, size_t(256 * c), cells.test.Row(l));
                    } else if (c >= B && L.splitLayout && k < (T - L.rb + 1) / h) {
                        Put(B, 0, L.rb + k * h + l, size_t(256 * (c - B)), scratch.Row(l));
                        Put(c, 1, L.rb + k * h + l, size_t(256 * (c - B)), cells.test.Row(l));
                    }
                }
            }
    }

    // The small joins between neighbouring bands, each band's boundary labelled.
    void PlaceJoins(const BandedCells& cells)
    {
        const int B = L.B, G = L.G, J = L.J, K = L.K;
        for (int b = 1; b < L.bands; ++b) {
            int p1 = 0, p2 = 0, pl = 0;
            if (L.bands <= G) {
                p1 = p2 = pl = 0;
            } else if (L.refInBand0) {
                p1 = 0;
                p2 = pl = b < G ? 0 : B;
            } else {
                p1 = pl = b < L.bands - G ? B : 0;
                p2 = 0;
            }
            const int r0 = J - K - 1;
            for (int q = 0; q < K; ++q) {
                Put(p1, 0, (b - 1) * J + r0 + q, size_t(256 * B), cells.small1.Row(q));
                Put(p2, 1, b * J + q, size_t(256 * B), cells.small2.Row(q));
            }
            LabelInHalf(pl, 0, 8 * L.W - 1, b * J, Fmt("G%d-%d", b, b + 1), 72, 1.3f);
        }
    }

    // Every cell's group and split label in both halves, and the colour's name.
    void LabelCells(int reverse, const std::vector<std::string>& colourNames)
    {
        const int B = L.B, h = L.h;
        for (int c = 0; c < L.C; ++c)
            for (int cell = 0; cell < L.G * L.S; ++cell) {
                const std::string text = CellLabel(L.G, L.S, cell, reverse, false);
                const bool first = c < B;
                const int x = first ? 2048 * c : 2048 * (c - B);
                const int r = first ? L.ra : L.rb;
                const int other = first ? 0 : B;
                LabelInHalf(c, 1, x + 2000, h / 2 + r + cell * h, text, 48, 1.3f);
                LabelInHalf(other, 1, x + 2000, h / 2 + r + cell * h, text, 48, 1.3f);
                LabelInHalf(c, 1, x + 1900, (cell + 1) * h - 40 + r, colourNames[size_t(c)], 32, 1.0f);
            }
    }

  private:
    // Rows that fall outside their half or their plane line are left out.
    void Put(int plane, int half, int line, size_t byteOffset, const uint8_t* row)
    {
        if (plane < 0 || plane >= L.C || line < 0 || line >= L.T) return;
        PutRow(m_planes[size_t(plane)], half * L.T + line, byteOffset, row, 256);
    }
    void LabelInHalf(int plane, int half, int x, int y, const std::string& text, int height, float factor)
    {
        if (plane < 0 || plane >= L.C) return;
        CBitCanvas& target = m_planes[size_t(plane)];
        LabelInto(m_tool, target.Row(half * L.T), target.Width(), L.T, x, y, text, height, factor);
    }

    CRipDrawTool& m_tool;
    const BandedLayout& L;
    std::vector<CBitCanvas> m_planes;
};

// The banded pattern's section file: the print directions, the head combination and each cell's lines.
CSectionText BandedSectionText(const BandedLayout& L, int reverse)
{
    const int T = L.T;
    CSectionText ini;
    ini.Line("[PDIR]");
    if (!reverse) {
        ini.Line(Fmt("{0}=<%d~%d>", -4000, 2 * T));
        ini.Line(Fmt("{1}=<%d~%d>", 2 * T, 2 * T + 1000));
    } else {
        ini.Line(Fmt("{0}=<%d~%d>", 2 * T, 2 * T + 1000));
        ini.Line(Fmt("{1}=<%d~%d>", -4000, 2 * T));
    }
    ini.Line("[PSTPRATE]");
    ini.Line("{RATE}=0 ");
    ini.Line("[PHCMB]");
    ini.Line(Fmt("{%d,%d,%d}=0", L.C, L.G, L.S));
    ini.Line("[PIMGUNIT]");
    ini.Line(Fmt("{RE_LINES}=%d", T));
    ini.Line("[PHLMASK]");
    for (int c = 0; c < L.C; ++c)
        for (int g = 0; g < L.G; ++g)
            for (int s = 0; s < L.S; ++s) {
                const int r = T + (g * L.S + s) * L.h + (c < L.B ? L.ra : L.rb);
                if ((c == 0 || c == L.B) && s == 0) {
                    std::string line = Fmt("{0,%d,%d,%d}=<0~%d>", c, g, 0, T);
                    if (g > 0) line += Fmt("<%d~%d>", r, r + L.h);
                    ini.Line(line);
                } else {
                    ini.Line(Fmt("{0,%d,%d,%d}=<%d~%d>", c, g, s, r, r + L.h));
                }
            }
    return ini;
}

} // namespace

std::string CAdjPatternGen::MakeColorOffsetPattern(int reverse, int singleSplit)
{
    if (!Ready("colour offset")) return {};
    const tag_PRINT_PARAM& p = *m_pParam;
    const PatternSizes n = PatternSizes::Of(p);
    CRipDrawTool& tool = Tool();
    const int C = n.colours;
    const int G = n.groups;
    const int S = n.splits;
    const int J = JetsUsed();
    const int R = int(p.nJetRate);
    const int Sp = singleSplit ? 1 : S;
    const int N = G * Sp;
    const int h = J / Sp;
    const int hatch = HatchRows(h);

    CBitCanvas reference(2048, h), test(2048, h);
    ReferenceLines(reference, 2, h - 5);
    ReferenceHatch(reference, 8, 7 + hatch);
    reference.SetRun(2, 40, 1600);
    reference.SetRun(h - 4, 40, 1600);
    Arrow(reference, 30, 2);
    TestLines(test, 2, h - 5);
    TestHatch(test, h - 8 - hatch + 1, h - 8);
    ScaleNumbers(tool, test, 3 * h / 4, reverse);

    std::vector<CBitCanvas> splitReference;
    for (int s = 0; s < Sp; ++s)
        splitReference.push_back(N > 4 ? Numbered(tool, reference, s + 1, h) : reference);

    std::vector<CBitCanvas> planes(size_t(C + 1), CBitCanvas(2048 * C, J * G));
    for (int m = 0; m < C; ++m)
        for (int k = 0; k < N; ++k) {
            const CBitCanvas& scratch = splitReference[size_t(k % Sp)];
            CBitCanvas& testPlane = planes[size_t(m == 0 ? C : m)];
            for (int l = 0; l < h; ++l) {
                PutRow(planes[0], k * h + l, size_t(256 * m), scratch.Row(l), 256);
                PutRow(testPlane, k * h + l, size_t(256 * m), test.Row(l), 256);
            }
        }
    for (int m = 0; m < C; ++m)
        for (int cell = 0; cell < N; ++cell) {
            const std::string text = CellLabel(G, Sp, cell, reverse, Sp < 2);
            for (int plane : {m, 0}) {
                CBitCanvas& target = planes[size_t(plane)];
                Label(tool, target, 2048 * m + 2000, cell * h + 100, text, 48, 1.3f);
            }
            Label(tool, planes[size_t(m)], 2048 * m + 1900, (cell + 1) * h - 40, ColourName(m), 32, 1.0f);
        }

    AdjHeader header;
    header.xDpi = Truncate(p.fCalibDpi);
    header.yDpi = Truncate(double(p.fYDpi) / R);
    header.planeLineBytes = 256 * C;
    header.lines = J * G;
    header.planes = C + 1;
    const std::string path = PathOf(reverse ? "APCLROT-C1.adj" : "APCLROT-C0.adj");
    const int T = J * G;
    CSectionText ini;
    ini.Line("[PDIR]");
    if (!reverse) {
        ini.Line(Fmt("{0}=<%d~%d>", -8000, T));
        ini.Line(Fmt("{1}=<%d~%d>", T, T + 1000));
    } else {
        ini.Line(Fmt("{0}=<%d~%d>", T, T + 1000));
        ini.Line(Fmt("{1}=<%d~%d>", -8000, T));
    }
    ini.Line("[PHCMB]");
    ini.Line(Fmt("{%d,%d,%d}=0", C, G, S));
    ini.Line("[PIMGUNIT]");
    ini.Line(Fmt("{RE_LINES}=%d", J * R));
    ini.Line("[PHLMASK]");
    for (int c = 0; c < C; ++c)
        for (int g = 0; g < G; ++g)
            for (int s = 0; s < S; ++s) {
                if (c == 0 && g == 0 && (s == 0 || singleSplit)) {
                    ini.Line(Fmt("{0,0,0,%d}=<0~%d>", s, T));
                } else {
                    const int F = singleSplit ? g : g * S + s;
                    ini.Line(Fmt("{0,%d,%d,%d}=<%d~%d>", c, g, s, F * h, (F + 1) * h));
                }
            }
    if (!WriteAdjPattern(path, header, PlaneLines(planes), &ini)) return {};
    return path;
}

std::string CAdjPatternGen::MakeBandedColorOffsetPattern(int reverse)
{
    if (!Ready("banded colour offset")) return {};
    const tag_PRINT_PARAM& p = *m_pParam;
    const BandedLayout L = BandedLayoutOf(p, PatternSizes::Of(p));
    if (L.h < 1) {
        Logf(LogLevel::Error, kAdjModule, "banded colour offset pattern: %d rows in %d split parts", L.J, L.S);
        return {};
    }
    CRipDrawTool& tool = Tool();
    const BandedCells cells = DrawBandedCells(tool, L, reverse);
    std::vector<std::string> colourNames;
    for (int c = 0; c < L.C; ++c)
        colourNames.push_back(ColourName(c));
    CBandedPlanes planes(tool, L);
    planes.PlaceCells(cells);
    planes.PlaceJoins(cells);
    planes.LabelCells(reverse, colourNames);

    AdjHeader header;
    header.xDpi = Truncate(p.fCalibDpi);
    header.yDpi = Truncate(p.fYDpi);
    header.planeLineBytes = L.W;
    header.lines = 2 * L.T;
    header.planes = L.C;
    const std::string path = PathOf(reverse ? "APCLROT-1.adj" : "APCLROT-0.adj");
    const CSectionText ini = BandedSectionText(L, reverse);
    if (!WriteAdjPattern(path, header, PlaneLines(planes.Planes()), &ini)) return {};
    return path;
}
