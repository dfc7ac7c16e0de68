// The feed patterns: the vertical step (the ends of the nozzle rows of successive passes side by side) and the
// step line (bars printed before and after one feed over a scale of -9..9 rows).
#include <cstring>
#include <vector>

#include "jobdriver/adjust/adj_pattern_gen.h"
#include "jobdriver/adjust/internal/pattern_common.h"

// Draws a lower and an upper scale of J rows, lays out G1 lower blocks then G1 upper blocks per
// direction, and writes them with a section file; a negative direction prints both directions.
std::string CAdjPatternGen::MakeVerticalStepPattern(int direction)
{
    if (!Ready("vertical step")) return {};
    const tag_PRINT_PARAM& p = *m_pParam;
    const PatternSizes n = PatternSizes::Of(p);
    CRipDrawTool& tool = Tool();
    const bool type17 = IsAngledHead(p.nHeadType);
    const int J = JetsUsed();
    const int R = int(p.nJetRate);
    // Without group joints there is one lower and one upper block per direction.
    const int G1 = p.bGroupJoint == 0 ? 1 : n.groups;
    // J=320 gives y0=200 and y1=120.
    const int y0 = J * 5 / 8;
    const int y1 = J - y0;
    const int top = type17 ? 128 : 4;
    const int yDpi = Truncate(double(p.fYDpi) / R);

    // The lower ends carry a scale of period 63, the upper ends one of period 64.
    CBitCanvas lower(1024, J), upper(1024, J);
    for (int i = 0; i <= 12; ++i) {
        for (int y = y0; y <= J - 5; ++y) {
            lower.SetRun(y, 63 * i + 22, 1);
            lower.SetRun(y, 63 * i + 54, 8);
        }
        for (int y = top; y <= y1 - 1; ++y) {
            upper.SetRun(y, 64 * i + 16, 1);
            upper.SetRun(y, 64 * i + 48, 8);
        }
        // Upper mark i at 64i+16 and lower mark i at 63i+22 are i-6 pixels apart: i=8, labelled 2,
        // gives 528 against 526.
        Label(tool, upper, i < 6 ? 64 * i + 46 : 64 * i + 39, 44, Fmt("%d", i - 6), 24, 1.0f);
    }
    std::vector<CBitCanvas> colourUpper(size_t(n.colours), upper);
    for (int c = 0; c < n.colours; ++c)
        Label(tool, colourUpper[size_t(c)], 988, y1 / 2, ColourName(c), yDpi / 8, 1.0f);

    std::vector<int> directions;
    if (direction < 0)
        directions = {0, 1};
    else
        directions = {direction};
    const bool swap = p.bHomeRight != 0;
    // Lower blocks per printed direction and group: the group number and the direction mark.
    std::vector<CBitCanvas> lowerBlocks;
    for (int d : directions) {
        // '>' for direction 0, exchanged when the home side is on the right.
        const char mark = (d == 0) != swap ? '>' : '<';
        for (int g = 0; g < G1; ++g) {
            CBitCanvas block = lower;
            const std::string text = (G1 == 1 ? std::string() : Fmt("%d", g + 1)) + mark;
            Label(tool, block, 1014, 2 * J / 3, text, type17 ? 92 : J / 11, 1.0f);
            lowerBlocks.push_back(std::move(block));
        }
    }

    const int linesPerDirection = 2 * J * G1;
    const int segment = 128;
    AdjHeader header;
    header.xDpi = Truncate(p.fCalibDpi);
    header.yDpi = yDpi;
    header.planeLineBytes = segment * n.colours;
    header.lines = linesPerDirection * int(directions.size());
    header.planes = n.colours;
    const int planeBytes = header.planeLineBytes;
    // The direction index is line/linesPerDirection; within it, blocks 0..G1-1 are the groups'
    // lower blocks and the rest are the upper scale, and colour c gets the 128-byte row in segment
    // c of its plane line.
    const auto fill = [&](int line, uint8_t* planes) {
        const int dirIndex = line / linesPerDirection;
        const int q = line % linesPerDirection;
        const int block = q / J;
        const int row = q % J;
        const bool isLower = block < G1;
        // On marker rows, 16 apart at the end of each scale, plane 0 fills 110 bytes of every
        // segment and the other planes fill only their own segment.
        const bool marker = isLower ? (row == y0 || row == y0 + 16) : (row == y1 - 1 || row == y1 - 17);
        for (int c = 0; c < n.colours; ++c) {
            uint8_t* plane = planes + size_t(c) * size_t(planeBytes);
            const CBitCanvas& src = isLower ? lowerBlocks[size_t(dirIndex * G1 + block)] : colourUpper[size_t(c)];
            std::memcpy(plane + segment * c, src.Row(row), size_t(segment));
            if (!marker) continue;
            if (c == 0) {
                for (int s = 0; s < n.colours; ++s)
                    std::memset(plane + segment * s, 0xFF, 110);
            } else {
                std::memset(plane + segment * c, 0xFF, 110);
            }
        }
    };
    const std::string path = PathOf("VerticalStp.adj");
    CSectionText ini;
    ini.Line("[PDIR]");
    const int half = linesPerDirection;
    if (directions.size() == 2) {
        // The change falls 10 lines (138 for angled heads) before the half, and the second range
        // starts at half-9 (half-136).
        ini.Line(Fmt("{0}=<%d~%d>", -3000 - J, type17 ? half - 138 : half - 10));
        ini.Line(Fmt("{1}=<%d~%d>", type17 ? half - 136 : half - 9, 2 * half));
    } else {
        ini.Line(Fmt("{%d}=<%d~%d>", directions[0], -3000 - J, half - 10));
    }
    ini.Line("[PHCMB]");
    ini.Line(Fmt("{%d,%d,%d}=0", n.colours, n.groups, n.splits));
    ini.Line("[PSTPRATE]");
    // Feed rate is the jets less two per split, times 0.95, over J, times 0.95 again for angled
    // heads, then over G1: J=320 with 2 splits and G1=1 gives 316×0.95/320 ≈ 0.938.
    double rate = (J - 2.0 * n.splits) * 0.95 / J;
    if (type17) rate *= 0.95;
    ini.Line("{RATE}=" + Fixed2(1.0 / G1 * rate));
    ini.Line("[PIMGUNIT]");
    ini.Line(Fmt("{RE_LINES}=%d", G1 * J * R));
    ini.Line("[PHLMASK]");
    for (int c = 0; c < n.colours; ++c)
        for (int g = 0; g < n.groups; ++g) {
            ini.Line(Fmt("{0,%d,%d,0}=<0~%d>", c, g, header.lines));
            if (!type17) continue;
            // Angled heads also mask splits 2, 4, ... over all lines.
            for (int s = 2; s < n.splits; s += 2)
                ini.Line(Fmt("{0,%d,%d,%d}=<0~%d>", c, g, s, header.lines));
        }
    if (!WriteAdjPattern(path, header, fill, &ini)) return {};
    return path;
}

// Writes a base canvas of bars for -9..9, every h rows from start, as the first L lines, and a
// canvas with bar i moved i rows as the next L; returns the path or an empty string.
std::string CAdjPatternGen::MakeStepLinePattern(int passes)
{
    if (!Ready("step line")) return {};
    const tag_PRINT_PARAM& p = *m_pParam;
    const PatternSizes n = PatternSizes::Of(p);
    CRipDrawTool& tool = Tool();
    const int J = JetsUsed();
    const int R = int(p.nJetRate);
    // A pass count below the group count feeds less than a group: the bars span every group then.
    const bool allGroups = passes < n.groups && passes != 1;
    const int L = allGroups ? J * n.groups : J;
    // 24 rows below 360 dpi, else 48, where each bar is doubled to two rows.
    const int h = p.fYDpi < 360.0f ? 24 : 48;
    // With L=320 and h=48, one pass gives 224, rounded to 192; more passes give 160, rounded to
    // 144.
    int start = passes == 1 ? L - 2 * h : L / 2;
    start = (start >= 0 ? start / h : -((-start + h - 1) / h)) * h; // rounded down, below zero too

    CBitCanvas base(4000, L), shifted(4000, L);
    for (int y = 0; y < L; y += h) {
        for (int i = -9; i <= 9; ++i) {
            if (y >= start) {
                base.SetRun(y, 80 + 200 * (i + 9), 112);
                if (h > 30) base.SetRun(y + 1, 80 + 200 * (i + 9), 112);
            }
            // Shifted bars fill rows below L/2 only, 48 pixels right of their base bar; rows
            // pushed above 0 by a negative i are left out.
            if (y < L / 2 && y + i >= 0) {
                shifted.SetRun(y + i, 128 + 200 * (i + 9), 112);
                if (h > 30) shifted.SetRun(y + i + 1, 128 + 200 * (i + 9), 112);
            }
        }
    }
    for (int j = -9; j <= 9; ++j) {
        const std::string text = Fmt("%d", j);
        Label(tool, base, 200 * (j + 9) + 150 + 20 * int(text.size()), start, text, 48, 1.0f);
    }
    Label(tool, shifted, 1000, L / 2 + 2 * h + 8, Fmt("%d Pass", passes), h, 1.0f);

    AdjHeader header;
    header.xDpi = Truncate(double(p.fCalibDpi) / 2);
    header.yDpi = Truncate(double(p.fYDpi) / R);
    header.planeLineBytes = 1000;
    header.lines = 2 * L;
    header.planes = 4;
    // The 500-byte row goes into the left half of plane 0's 1000-byte line and the right half of
    // plane 1's, each with two 4-byte solid marks near the ends; the fill leaves planes 2 and 3
    // alone.
    const auto fill = [&](int line, uint8_t* planes) {
        const CBitCanvas& src = line < L ? base : shifted;
        const uint8_t* row = src.Row(line % L);
        uint8_t* plane0 = planes;
        uint8_t* plane1 = planes + 1000;
        std::memcpy(plane0, row, 500);
        std::memset(plane0, 0xFF, 4);
        std::memset(plane0 + 980, 0xFF, 4);
        std::memcpy(plane1 + 500, row, 500);
        std::memset(plane1 + 4, 0xFF, 4);
        std::memset(plane1 + 984, 0xFF, 4);
    };
    const std::string path = PathOf("APStpLine.adj");
    // The all-groups image is written without a section file.
    if (allGroups) return WriteAdjPattern(path, header, fill, nullptr) ? path : std::string();
    CSectionText ini;
    ini.Line("[PDIR]");
    ini.Line(Fmt("{0}=<%d~%d>", -5000, 2 * L));
    ini.Line(Fmt("{1}=<%d~%d>", 2 * L, 2 * L + 1000));
    ini.Line("[PHCMB]");
    ini.Line(Fmt("{%d,%d,%d}=0", n.colours, n.groups, n.splits));
    ini.Line("[PHLMASK]");
    // Colours 0 and 1 of group 0 are masked over all lines in every split.
    for (int m = 0; m <= 1; ++m)
        for (int s = 0; s < n.splits; ++s)
            ini.Line(Fmt("{0,%d,%d,%d}=<0~%d>", m, 0, s, 2 * L));
    if (!WriteAdjPattern(path, header, fill, &ini)) return {};
    return path;
}
