// The bidirectional pattern (a vernier of marks every 200 pixels printed one way against marks every 199 pixels
// printed the other way) and the head Y-offset pattern (a scale of eleven bars one row apart per colour).
#include <cstring>
#include <vector>

#include "jobdriver/adjust/adj_pattern_gen.h"
#include "jobdriver/adjust/internal/pattern_common.h"

// Draws two canvases of H rows, stacks them into a 2H-line four-plane image and writes it with a
// section file that prints the first half one way and the second the other way; returns the path,
// or an empty string when Ready or the write fails.
std::string CAdjPatternGen::MakeBidirPattern(unsigned mode, int variant)
{
    if (!Ready("bidirectional")) return {};
    const tag_PRINT_PARAM& p = *m_pParam;
    const PatternSizes n = PatternSizes::Of(p);
    CRipDrawTool& tool = Tool();
    const bool type17 = IsAngledHead(p.nHeadType);
    // Angled heads use 128 jets fewer than a group, other heads a group's jets times the jet rate;
    // T, a third of H, sizes the bands of blocks and ticks.
    const int H = type17 ? int(p.nJetsPerGroup) - 128 : int(p.nJetsPerGroup) * int(p.nJetRate);
    const int T = H / 3;
    const bool swap = p.bHomeRight != 0;

    CBitCanvas first(2400, H), second(2400, H);
    CRipDrawTool::DrawRect(first.Data(), first.Width(), first.Height(), {50, 4, 2250, H - 4});
    for (int i = 0; i <= 11; ++i)
        first.SetColumn(200 * i + 50, 4, H - 6);
    for (int i = 0; i <= 10; ++i) {
        for (int y = 24; y <= 23 + T; ++y)
            first.SetRun(y, 200 * i + 80, 96);
        for (int y = H - 19 - T; y <= H - 20; ++y)
            first.SetRun(y, 200 * i + 80, 96);
    }
    // Row k spans 1050-k..1048+k, a triangle centred on x=1049; the second canvas mirrors it at
    // its foot, so both point at the same centre.
    for (int k = 1; k <= 23; ++k)
        first.SetRun(k + 4, 1050 - k, 2 * k - 1);
    first.SetRun(H / 2, 50, 2200);
    Label(tool, first, 2250, H / 4, swap ? "<" : ">", 48, 1.0f);

    for (int k = 1; k <= 23; ++k)
        second.SetRun(H - 4 - k, 1050 - k, 2 * k - 1);
    // The marks of the second direction every 199 pixels out from the middle, numbered as gaps in their blocks.
    for (int side = -1; side <= 1; side += 2) {
        for (int l = side < 0 ? 0 : 1; l <= 5; ++l) {
            // Mark l sits at 1050+199l against the first direction's 1050+200l: label 2 is at 1448
            // against 1450, and lines up when the second direction lands two pixels to the right.
            const int x = 1050 + side * 199 * l;
            second.SetColumn(x, 4, H - 1);
            for (int y = T - 20; y <= 2 * T + 19; ++y)
                second.SetRun(y, x + 30, 96);
            const std::string text = Fmt("%d", side * l);
            const int len = int(text.size());
            Label(tool, second, side < 0 ? x + 16 * len + 95 : x + 16 * len + 90, H / 2, text, 48, 1.0f, 1);
        }
    }
    Label(tool, second, 2250, H / 2 + 24, swap ? ">" : "<", 48, 1.0f);

    AdjHeader header;
    header.xDpi = Truncate(p.fCalibDpi);
    header.yDpi = Truncate(p.fYDpi);
    header.planeLineBytes = 1200;
    header.lines = 2 * H;
    header.planes = 4;
    // Lines below H come from the first canvas; each plane's 1200-byte line holds four 300-byte
    // segments and gets the row only in its own segment.
    const auto fill = [&](int e, uint8_t* planes) {
        const uint8_t* row = e < H ? first.Row(e) : second.Row(e - H);
        // Lines within H/2+100 of either end get a solid byte in every segment, at byte 296, 294,
        // 292 or 290 depending on the plane.
        const bool edge = e < H / 2 + 100 || e > 2 * H - (H / 2 + 100);
        // On tick lines plane 0 sets the low bit of byte 285 in segments 1..3, and every other
        // plane sets it in its own segment.
        const bool tick = e < T || (2 * H - 2 * T < e && e < 2 * H - T);
        for (int plane = 0; plane < 4; ++plane) {
            uint8_t* line = planes + 1200 * plane;
            std::memcpy(line + 300 * plane, row, 300);
            if (edge)
                for (int s = 0; s < 4; ++s)
                    line[300 * s + 296 - 2 * plane] = 0xFF;
            if (tick) {
                if (plane == 0)
                    for (int s = 1; s <= 3; ++s)
                        line[300 * s + 285] |= 1;
                else
                    line[300 * plane + 285] |= 1;
            }
        }
    };
    const std::string path = PathOf(Fmt("APRETDIV-%d.adj", int(mode)));
    // The direction changes t lines before H: with H=512 and t=10, lines up to 502 go one way and
    // 502..1024 the other; swap exchanges which direction index comes first.
    const int t = type17 ? 138 : 10;
    CSectionText ini;
    ini.Line("[PDIR]");
    ini.Line(Fmt("{%d}=<%d~%d>", swap ? 1 : 0, -5000, H - t));
    ini.Line(Fmt("{%d}=<%d~%d>", swap ? 0 : 1, H - t, 2 * H));
    ini.Line("[PHCMB]");
    ini.Line(Fmt("{%d,%d,%d}=0", n.colours, n.groups, n.splits));
    ini.Line("[PSTPRATE]");
    ini.Line("{RATE}=0 ");
    ini.Line("[PIMGUNIT]");
    ini.Line(Fmt("{RE_LINES}=%d", H));
    ini.Line("[PHLMASK]");
    for (int c = 0; c < n.colours; ++c) {
        ini.Line(Fmt("{0,%d,0,0}=<0~%d>", c, 2 * H));
        // Variant 1 also masks splits 2, 4, ... of each colour over the whole image.
        if (variant != 1) continue;
        for (int s = 2; s < n.splits; s += 2)
            ini.Line(Fmt("{0,%d,0,%d}=<0~%d>", c, s, 2 * H));
    }
    if (!WriteAdjPattern(path, header, fill, &ini)) return {};
    return path;
}

// Draws a reference of lines with gaps and a scale of eleven bars, bar i drawn i rows lower, both
// 1344 pixels wide and B2 rows tall, then repeats them in one band per group; returns the path or
// an empty string.
std::string CAdjPatternGen::MakeHeadYOffsetPattern()
{
    if (!Ready("head Y offset")) return {};
    const tag_PRINT_PARAM& p = *m_pParam;
    const PatternSizes n = PatternSizes::Of(p);
    CRipDrawTool& tool = Tool();
    const float Y = p.fYDpi;
    // The image runs at k times the Y resolution, with k=4 below 250 dpi: at 300 dpi k=2, so
    // Yk=600 and B2=1200 rows per group.
    const int k = 2.0f * Y < 500.0f ? 4 : 2;
    const int Yk = Truncate(double(Y * float(k)));
    const int B2 = 2 * Yk;
    const int G = n.groups;
    const int C = n.colours;
    // With one group colour 0 gets no scale segment and no extra plane; with more groups the extra
    // plane carries colour 0's scale.
    const int P = G == 1 ? C - 1 : C;
    const int Pp = G == 1 ? C : C + 1;

    CBitCanvas reference(1344, B2), scale(1344, B2);
    int yLast = 100;
    for (int y = 100; y < B2; y += 72) {
        yLast = y;
        // A jet rate above 1 draws each line and bar on two rows.
        for (int repeat = 0; repeat < (p.nJetRate > 1 ? 2 : 1); ++repeat) {
            const int r = y + repeat;
            reference.SetRun(r, 40, 1128);
            for (int i = -5; i <= 5; ++i) {
                scale.SetRun(r + i, 80 + 96 * (i + 5), 72);
                reference.ClearRun(r, 144 + 96 * (i + 5), 24);
            }
        }
    }
    for (int y = 101; y <= yLast - 1; ++y) {
        reference.SetRun(y, 40, 1);
        reference.SetRun(y, 1167, 1);
    }
    for (int i = -5; i <= 5; ++i) {
        // One image row is 1/k of a printed row, so with k=2 bar 3 is labelled -1.5 via Fixed2.
        const std::string text = i == 0 ? std::string("0") : Fixed2(double(-i) / k);
        int x = 96 * (i + 6) - 16 + 16 * int(text.size());
        if (i >= 1) x -= 16;
        if (i == 0) x += 16;
        Label(tool, reference, x, 90, text, 48, 0.25f);
    }
    std::vector<CBitCanvas> colourScale(size_t(Pp), scale);
    for (int c = 0; c < Pp; ++c)
        Label(tool, colourScale[size_t(c)], 800, B2 / 2, ColourName(c), B2 / 8, 0.3f);
    std::vector<CBitCanvas> groupReference(size_t(G), reference);
    if (G > 1)
        for (int g = 0; g < G; ++g)
            Label(tool, groupReference[size_t(g)], 1336, B2 / 2, Fmt("%d", g + 1), B2 / 8, 0.3f);

    AdjHeader header;
    const int x = Truncate(p.fCalibDpi);
    header.xDpi = p.fCalibDpi > 400.0f ? x / 2 : x;
    header.yDpi = Yk;
    header.planeLineBytes = 168 * P;
    header.lines = B2 * G;
    header.planes = Pp;
    const size_t planeBytes = size_t(header.planeLineBytes);
    // Plane 0 gets the group's reference in all P segments, and colour c gets its scale in segment
    // c-1 for one group or in segment c otherwise.
    const auto fill = [&](int line, uint8_t* planes) {
        const int g = line / B2;
        const int r = line % B2;
        for (int s = 0; s < P; ++s)
            std::memcpy(planes + 168 * s, groupReference[size_t(g)].Row(r), 168);
        for (int c = 1; c < C; ++c) {
            const int segment = G == 1 ? c - 1 : c;
            std::memcpy(planes + planeBytes * size_t(c) + size_t(168 * segment), colourScale[size_t(c)].Row(r), 168);
        }
        if (G > 1 && g > 0) std::memcpy(planes + planeBytes * size_t(C), colourScale[0].Row(r), 168);
    };
    const std::string path = PathOf("APPhYDirOff.adj");
    // One group has no second head to compare along the feed: no section file then.
    if (G == 1) return WriteAdjPattern(path, header, fill, nullptr) ? path : std::string();
    const int lines = B2 * G;
    CSectionText ini;
    ini.Line("[PDIR]");
    ini.Line(Fmt("{0}=<%d~%d>", -5000, lines));
    ini.Line(Fmt("{1}=<%d~%d>", lines, lines + 1000));
    ini.Line("[PHCMB]");
    ini.Line(Fmt("{%d,%d,%d}=0", n.colours, n.groups, n.splits));
    ini.Line("[PHLMASK]");
    // Colour 0 of group 0 is masked over all lines; every other head is masked over its own
    // group's band only.
    for (int g = 0; g < G; ++g)
        for (int c = 0; c < C; ++c)
            for (int s = 0; s < n.splits; ++s) {
                if (c == 0 && g == 0)
                    ini.Line(Fmt("{0,%d,%d,%d}=<%d~%d>", 0, 0, s, 0, lines));
                else
                    ini.Line(Fmt("{0,%d,%d,%d}=<%d~%d>", c, g, s, g * B2, (g + 1) * B2 - 1));
            }
    // A section file that cannot be written fails the pattern: an older one must not stay beside the new image.
    if (!WriteAdjPattern(path, header, fill, &ini)) return {};
    return path;
}
