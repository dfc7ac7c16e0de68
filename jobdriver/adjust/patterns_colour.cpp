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
    const PatternSizes n = PatternSizes::Of(p);
    CRipDrawTool& tool = Tool();
    const int C = n.colours;
    const int G = n.groups;
    const int S = n.splits;
    const int J = int(p.nJetsPerGroup);

    // The band of every head from its offset along the feed (48 counts a row), rounded at a third of a band.
    const int U = 48 * J;
    int entries[8] = {};
    unsigned coloursOf[8] = {};
    int f = 8;
    for (int c = 0; c < C; ++c)
        for (int g = 0; g < G; ++g) {
            const int band = (p.nHeadYOffset[c][g] + U / 3) / U;
            if (band < 0 || band > 7) continue;
            ++entries[band];
            coloursOf[band] |= 1u << c;
            if (c == 0) f = std::min(f, band);
        }
    int bands = 0;
    int B = 0;
    for (int b = 0; b < 8; ++b) {
        if (entries[b] > 0) ++bands;
        B = std::max(B, entries[b]);
    }
    const bool splitLayout = G < bands;
    const bool refInBand0 = splitLayout && (coloursOf[0] & 1u);
    const int ra = f * J;
    const int rb = refInBand0 ? (bands - 1) * J : 0;
    const int h = S > 1 ? J / S : J;
    if (h < 1) {
        Logf(LogLevel::Error, kAdjModule, "banded colour offset pattern: %d rows in %d split parts", J, S);
        return {};
    }
    const int K = (S > 1 ? h : J / 2) - 16;
    const int T = J * bands;
    const int W = 256 * (bands >= 2 ? B + 1 : B) + 16;
    const int hatch = HatchRows(h);

    CBitCanvas reference(2048, h), test(2048, h), small1(2048, std::max(0, K)), small2(2048, std::max(0, K));
    if (refInBand0) {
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
    ReferenceLines(small1, 0, K - 2);
    ReferenceHatch(small1, 0, K - 1);
    Arrow(small1, K - 31, K - 1);
    TestLines(small2, 0, K - 2);
    TestHatch(small2, 0, K - 1);
    Arrow(small2, 31, 1);
    Arrow(reference, 30, 2);
    ScaleNumbers(tool, test, 3 * h / 4, reverse);
    ScaleNumbers(tool, small2, K / 2, reverse);

    const int cells = G * S;
    std::vector<CBitCanvas> splitReference;
    for (int s = 0; s < S; ++s)
        splitReference.push_back(cells > 3 ? Numbered(tool, reference, s + 1, h) : reference);

    // Planes of 2T lines: the reference half, then the half of the colours under test. Rows that fall outside
    // their half or their plane line are left out.
    std::vector<CBitCanvas> planes(size_t(C), CBitCanvas(8 * W, 2 * T));
    const auto put = [&](int plane, int half, int line, size_t byteOffset, const uint8_t* row) {
        if (plane < 0 || plane >= C || line < 0 || line >= T) return;
        PutRow(planes[size_t(plane)], half * T + line, byteOffset, row, 256);
    };
    for (int c = 0; c < C; ++c)
        for (int k = 0; k < cells; ++k) {
            const CBitCanvas& scratch = splitReference[size_t(k % S)];
            for (int l = 0; l < h; ++l) {
                if (c < B && k < (T - ra + 1) / h) {
                    put(0, 0, ra + k * h + l, size_t(256 * c), scratch.Row(l));
                    put(c, 1, ra + k * h + l, size_t(256 * c), test.Row(l));
                } else if (c >= B && splitLayout && k < (T - rb + 1) / h) {
                    put(B, 0, rb + k * h + l, size_t(256 * (c - B)), scratch.Row(l));
                    put(c, 1, rb + k * h + l, size_t(256 * (c - B)), test.Row(l));
                }
            }
        }
    const auto labelInHalf = [&](int plane, int half, int x, int y, const std::string& text, int height, float factor) {
        if (plane < 0 || plane >= C) return;
        CBitCanvas& target = planes[size_t(plane)];
        LabelInto(tool, target.Row(half * T), target.Width(), T, x, y, text, height, factor);
    };
    for (int b = 1; b < bands; ++b) {
        int p1 = 0, p2 = 0, pl = 0;
        if (bands <= G) {
            p1 = p2 = pl = 0;
        } else if (refInBand0) {
            p1 = 0;
            p2 = pl = b < G ? 0 : B;
        } else {
            p1 = pl = b < bands - G ? B : 0;
            p2 = 0;
        }
        const int r0 = J - K - 1;
        for (int q = 0; q < K; ++q) {
            put(p1, 0, (b - 1) * J + r0 + q, size_t(256 * B), small1.Row(q));
            put(p2, 1, b * J + q, size_t(256 * B), small2.Row(q));
        }
        labelInHalf(pl, 0, 8 * W - 1, b * J, Fmt("G%d-%d", b, b + 1), 72, 1.3f);
    }
    for (int c = 0; c < C; ++c)
        for (int cell = 0; cell < cells; ++cell) {
            const std::string text = CellLabel(G, S, cell, reverse, false);
            const bool first = c < B;
            const int x = first ? 2048 * c : 2048 * (c - B);
            const int r = first ? ra : rb;
            const int other = first ? 0 : B;
            labelInHalf(c, 1, x + 2000, h / 2 + r + cell * h, text, 48, 1.3f);
            labelInHalf(other, 1, x + 2000, h / 2 + r + cell * h, text, 48, 1.3f);
            labelInHalf(c, 1, x + 1900, (cell + 1) * h - 40 + r, ColourName(c), 32, 1.0f);
        }

    AdjHeader header;
    header.xDpi = Truncate(p.fCalibDpi);
    header.yDpi = Truncate(p.fYDpi);
    header.planeLineBytes = W;
    header.lines = 2 * T;
    header.planes = C;
    const std::string path = PathOf(reverse ? "APCLROT-1.adj" : "APCLROT-0.adj");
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
    ini.Line(Fmt("{%d,%d,%d}=0", C, G, S));
    ini.Line("[PIMGUNIT]");
    ini.Line(Fmt("{RE_LINES}=%d", T));
    ini.Line("[PHLMASK]");
    for (int c = 0; c < C; ++c)
        for (int g = 0; g < G; ++g)
            for (int s = 0; s < S; ++s) {
                const int r = T + (g * S + s) * h + (c < B ? ra : rb);
                if ((c == 0 || c == B) && s == 0) {
                    std::string line = Fmt("{0,%d,%d,%d}=<0~%d>", c, g, 0, T);
                    if (g > 0) line += Fmt("<%d~%d>", r, r + h);
                    ini.Line(line);
                } else {
                    ini.Line(Fmt("{0,%d,%d,%d}=<%d~%d>", c, g, s, r, r + h));
                }
            }
    if (!WriteAdjPattern(path, header, PlaneLines(planes), &ini)) return {};
    return path;
}
