// The nozzle-status pattern's pages: one head block per active head, placed in its column of the page, with the
// overlap marks towards the neighbouring groups, the comb and head-mate marks of heads that print two colours,
// the head's label and the title.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "jobdriver/adjust/adj_pattern_gen.h"
#include "jobdriver/adjust/internal/pattern_common.h"
#include "jobdriver/adjust/nozzle_status.h"
#include "platform/kernel/log.h"

namespace {

class CPage
{
  public:
    CPage(int rowBytes, int rows) : bytes(size_t(rowBytes) * size_t(rows)), rb(rowBytes), rows(rows) {}
    void Set(int row, int from, int count, uint8_t value)
    {
        if (row < 0 || row >= rows) return;
        for (int i = std::max(0, from); i < std::min(from + count, rb); ++i)
            bytes[At(row, i)] = value;
    }
    void Or(int row, int at, uint8_t value)
    {
        if (row >= 0 && row < rows && at >= 0 && at < rb) bytes[At(row, at)] |= value;
    }
    size_t At(int row, int i) const { return size_t(row) * size_t(rb) + size_t(i); }
    std::vector<uint8_t> bytes;
    int rb;
    int rows;
};

} // namespace

bool CAdjPatternGen::PlaceNozzleStatus(unsigned bitsPerDot, int direction, int speed, const std::tm& now,
                                       std::vector<StatusPage>* pages)
{
    if (!m_pParam || !PatternSizes::Valid(*m_pParam, "nozzle status")) return false;
    const tag_PRINT_PARAM& p = *m_pParam;
    const PatternSizes sz = PatternSizes::Of(p);
    const int C = sz.colours, G = sz.groups, S = sz.splits, b = int(bitsPerDot);
    const int J = int(p.nJetsPerGroup), R = int(std::clamp(p.nJetRate, 1u, 2u));
    if (J < 10 || J > 65536 || (b != 1 && b != 2)) {
        Logf(LogLevel::Error, kAdjModule, "nozzle status: %d rows at %d bits a dot cannot be drawn", J, b);
        return false;
    }
    const HeadBlockShape shape{.jets = J, .splits = S, .bitsPerDot = b, .yPerRate = double(p.fYDpi) / R};
    const int RB = shape.RowBytes(), w = shape.MarkBytes(), m = shape.OverlapMarks(), x2 = m + w, q = J / 10;
    const std::vector<uint8_t> headBlock = BuildHeadBlock(shape, &Tool());
    const PageColumns layout = CountPageColumns(p);
    const int N = std::max(1, layout.columns);
    const int spot = std::clamp(int(p.nSpotColours), 0, C);
    const bool band = layout.separateSpotBand;
    const int P = RB * N + 24;
    float resolution = m_fXResolution / 2;
    if (resolution > 400) resolution = m_fXResolution / 3;
    PrepareBoardLayout(P * 8 / b, bitsPerDot, speed, resolution);

    int yLabel = J / 11, labelHeight = 48;
    if (p.fYDpi > 1000) {
        yLabel = J / 8;
        labelHeight = 96;
    } else if (p.fYDpi > 500) {
        labelHeight = 72;
    }
    labelHeight = std::min(labelHeight, yLabel);
    auto Y = [&](int c, int g) { return p.nHeadYOffset[c][g]; };
    int delta[16] = {};
    for (int c = 1; c < C; ++c) {
        const int d = (Y(c, 0) - Y(0, 0)) / 48;
        delta[c] = std::abs(d) < 10 ? d / R : 0;
    }
    const int cps = m_nChannelsPerSplit;
    const ChannelMap map(p);
    auto sameHead = [&](int a, int c, int g, int per) {
        if (R < 2) return map.Entry(a, g, 0) / unsigned(per) == map.Entry(c, g, 0) / unsigned(per);
        return m_pHeadOpt && m_pHeadOpt->DataIndex[a] == m_pHeadOpt->DataIndex[c];
    };
    const uint8_t full = b == 1 ? 0xFF : 0x55;
    CRipDrawTool& tool = Tool();
    const int pageWidth = P * 8;

    for (int g = 0; g < G; ++g) {
        int order[16];
        for (int i = 0; i < C; ++i)
            order[i] = i;
        if (cps > 1) {
            bool placed[16] = {};
            int n = 0;
            for (int u = 0; u < C; ++u) {
                if (placed[u]) continue;
                placed[u] = true;
                int v = -1;
                for (int c = u + 1; c < C && v < 0; ++c)
                    if (!placed[c] && sameHead(c, u, g, S * cps)) v = c;
                if (v < 0) {
                    order[n++] = u;
                    continue;
                }
                placed[v] = true;
                const bool uFirst = Y(u, 0) <= Y(v, 0);
                order[n++] = uFirst ? u : v;
                order[n++] = uFirst ? v : u;
            }
        }
        int running = 0;
        int topCount[16] = {};
        for (int i = 0; i < C; ++i) {
            if (!layout.active[i][g]) continue;
            const int c = order[i];
            const bool spotPosition = band && c >= C - spot;
            CPage block(RB, J);
            block.bytes = headBlock;
            auto overlapK = [&](int other) {
                int K = 4;
                if (other >= 0 && other < G) K = J - (Y(c, std::max(g, other)) - Y(c, std::min(g, other))) / (48 * R);
                if (K < 16 - J) K = 4;
                if (G == 1 && band) K = 3;
                return K;
            };
            auto stride = [&](int K) { return K < 4 ? w : 3 * w / K; };
            if (g > 0 || band) {
                const int K = g > 0 ? overlapK(g - 1) : overlapK(-1);
                if (K > 0 && K < 5) {
                    const int v = stride(K);
                    for (int t = 0; t < K; ++t) {
                        block.Set(t, 0, b == 1 ? 25 : 55, 0);
                        block.Set(t, RB - 20, 20, 0);
                        block.Set(t, m + t * v, v / 2 + b, full);
                    }
                    char text[16];
                    std::snprintf(text, sizeof text, "%d", K * R);
                    LabelInto(tool, block.bytes.data(), RB * 8, J, 8 * m + 16, 21, text, 20, 1.0f);
                    topCount[i] += K;
                }
            }
            if (g < G - 1 || band) {
                const int K = (spotPosition || g + 1 >= G) ? overlapK(-1) : overlapK(g + 1);
                if (K > 0 && K < 5) {
                    const int v = stride(K);
                    for (int t = 0; t < K; ++t)
                        block.Set(J - K + t, m + t * v + v / 2 - 3, v / 2, full);
                }
            }
            const std::string name = ColourName(c);
            char label[48];
            if (G > 1)
                std::snprintf(label, sizeof label, "%s-%d", name.c_str(), g + 1);
            else
                std::snprintf(label, sizeof label, "%s", name.c_str());
            LabelInto(tool, block.bytes.data(), RB * 8, J, 8 * x2 + 160, yLabel, label, labelHeight, 1.0f);

            int column = running + (layout.active[i][g] >= 2 ? g : 0);
            if (spotPosition) column = (i - (C - spot)) + g * spot;
            column = ((column % N) + N) % N;
            CPage page(P, J);
            for (int r = 0; r < J; ++r)
                std::memcpy(&page.bytes[page.At(r, column * RB)], &block.bytes[block.At(r, 0)], size_t(RB));
            const int at = column * RB;

            if (cps > 1) {
                int e = 0;
                if (i % 2 == 0 && i + 1 < C)
                    e = Y(order[i], 0) - Y(order[i + 1], 0);
                else if (i % 2 == 1)
                    e = Y(order[i - 1], 0) - Y(order[i], 0);
                else if (G >= 2)
                    e = Y(c, 0) - Y(c, 1);
                const int steps[3] = {1, 3, 5};
                for (int t = 0; t < 3; ++t) {
                    const int step = steps[t];
                    const int base = 3 * t * q + q - delta[c] + (g > 0 ? topCount[i] : 0);
                    int y = 0;
                    if (e != 0 && std::abs(e) < 480 * R && ((e < 0 && i % 2 == 1) || (e > 0 && i % 2 == 0)))
                        y = step / 2;
                    for (; y < q; y += step) {
                        const int row = base + y;
                        if (row < 0 || row >= J) continue;
                        if (i % 2 == 0) {
                            if (at + RB + 9 < P) page.Set(row, at + RB - 9, 14, 0xFF);
                        } else if (at >= 6) {
                            page.Set(row, at - 5, 14, 0xFF);
                        }
                    }
                }
            }
            if (sameHead(c, 0, g, std::max(1, m_nChannelsPerSlot))) {
                for (int j = i % std::max(1, cps); j < N && j < C; j += std::max(1, cps)) {
                    if (j == i) continue;
                    int dy = (Y(order[j], g) - Y(c, g)) / (48 * R);
                    if (std::abs(dy) > 10) dy = 0;
                    for (int t = 0; t < 3; ++t)
                        page.Set(3 * t * q + q + q / 2 + dy, j * RB + x2 + 1, 8, 0xFF);
                    const int cx = 8 * (j * RB + x2) + 40, cy = q / 2 + 4 * q, h = std::min(q, 80) / 2;
                    CRipDrawTool::DrawLine(page.bytes.data(), pageWidth, J, {cx - h, cy - h}, {cx + h, cy + h});
                    CRipDrawTool::DrawLine(page.bytes.data(), pageWidth, J, {cx + h, cy - h}, {cx - h, cy + h});
                }
                if (c == 0)
                    for (int t = 0; t < 3; ++t)
                        for (int y = 3 * t * q + q; y < 3 * t * q + 2 * q; ++y)
                            for (int j = 1; j < N; ++j)
                                page.Or(y, j * RB + x2 + 5, 0x80);
            }
            if (i == 0 && g == 0) {
                char text[32];
                const int h = labelHeight / 2;
                LabelInto(tool, page.bytes.data(), pageWidth, J, 8 * P - 2, 4 * labelHeight, "Nozzle Status", h, 1.0f);
                std::snprintf(text, sizeof text, "%d-%02d-%02d", now.tm_year + 1900, now.tm_mon + 1, now.tm_mday);
                LabelInto(tool, page.bytes.data(), pageWidth, J, 8 * P - 2, 3 * labelHeight, text, h, 1.0f);
                std::snprintf(text, sizeof text, "%02d:%02d:%02d", now.tm_hour, now.tm_min, now.tm_sec);
                LabelInto(tool, page.bytes.data(), pageWidth, J, 8 * P - 2, 2 * labelHeight, text, h, 1.0f);
            }
            PlaceHeadBlock(page.bytes.data(), P, b, c, g, direction);
            if (pages) pages->push_back({c, g, P, page.bytes});
            running += layout.active[i][g];
        }
    }
    return true;
}
