#include "jobdriver/adjust/nozzle_status.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "jobdriver/adjust/internal/pattern_common.h"
#include "jobdriver/adjust/rip_draw_tool.h"

int HeadBlockShape::RowBytes() const
{
    int rb = bitsPerDot * 120 + 4 * splits;
    if (bitsPerDot == 1) rb += 20;
    if (splits > 8) rb += 80;
    return rb / 4 * 4;
}

int HeadBlockShape::MarksPerRow() const
{
    return (yPerRate > 380 || splits == 4) ? 4 : 3;
}

int HeadBlockShape::MarkBytes() const
{
    return bitsPerDot == 1 ? 8 : 16;
}

int HeadBlockShape::AfterRowNumbers() const
{
    return bitsPerDot == 1 ? splits + 31 : 3 * splits + 64;
}

int HeadBlockShape::OverlapMarks() const
{
    return bitsPerDot == 1 ? splits + 32 : 3 * splits + 70;
}

namespace {

class CBlockRows
{
  public:
    CBlockRows(std::vector<uint8_t>& bytes, int rowBytes, int rows) : m_bytes(bytes), m_rb(rowBytes), m_rows(rows) {}
    void Set(int row, int from, int to, uint8_t value)
    {
        if (row < 0 || row >= m_rows) return;
        for (int i = std::max(0, from); i <= std::min(to, m_rb - 1); ++i)
            m_bytes[size_t(row) * size_t(m_rb) + size_t(i)] = value;
    }
    void Or(int row, int at, uint8_t value)
    {
        if (row < 0 || row >= m_rows || at < 0 || at >= m_rb) return;
        m_bytes[size_t(row) * size_t(m_rb) + size_t(at)] |= value;
    }

  private:
    std::vector<uint8_t>& m_bytes;
    int m_rb;
    int m_rows;
};

} // namespace

std::vector<uint8_t> BuildHeadBlock(const HeadBlockShape& shape, CRipDrawTool* tool)
{
    const int J = std::max(0, shape.jets), S = std::max(1, shape.splits), b = shape.bitsPerDot;
    const int RB = shape.RowBytes(), k = shape.MarksPerRow(), w = shape.MarkBytes(), x = shape.AfterRowNumbers();
    std::vector<uint8_t> bytes(size_t(J) * size_t(RB));
    CBlockRows rows(bytes, RB, J);
    const int x1 = x + k * w + 1;
    for (int r = 0; r < J; ++r) {
        rows.Set(r, RB - 20, RB - 11, 0xFF);
        rows.Set(r, 10, 24, 0x33);
        if (b == 1) {
            rows.Set(r, 27, 27, 0x01);
            rows.Set(r, 29 + r % S, 29 + r % S, 0x01);
        } else {
            rows.Set(r, 25, 39, 0x22);
            rows.Set(r, 40, 54, 0x11);
            rows.Set(r, 56, 56, 0x01);
            rows.Set(r, 58 + r % S, 58 + r % S, 0x01);
            rows.Set(r, 59 + S, 59 + S, 0x02);
            rows.Set(r, 61 + S + r % S, 61 + S + r % S, 0x02);
            rows.Set(r, 62 + 2 * S, 62 + 2 * S, 0x03);
            rows.Set(r, 64 + 2 * S + r % S, 64 + 2 * S + r % S, 0x03);
            rows.Or(r, x + 2, uint8_t((r / 32) % 3 + 1));
            if (7 < r && r < J - 8 && S < 8) rows.Or(r, x + 4 + r % S, uint8_t((r / S) & 3));
        }
        if (S < 8) {
            const int n = (RB - x1 - 20) / 8;
            rows.Set(r, x1 + (r % 8) * n, x1 + (r % 8) * n + n - 1, 0xFF);
        } else {
            const int n = (RB - x1 - 20) / S;
            rows.Set(r, x1 + (r % S) * n, x1 + (r % S) * n + n - 1, 0xFF);
        }
    }
    const int m = shape.OverlapMarks(), x2 = m + w, q = J / 10;
    for (int t = 0; t < 3; ++t) {
        const int base = 3 * t * q + q;
        rows.Set(base + q / 2, x2, x2, 0xFF);
        rows.Set(base + q / 2, x2 + 2, x2 + 7, 0xFF);
        rows.Set(base + q / 2, x2 + 9, x2 + 9, 0xFF);
        for (int y = base; y < base + q; ++y)
            rows.Or(y, x2 + 5, 0x80);
    }
    const int width = RB * 8;
    if (S <= 8) {
        const int l = m - 20 + k * w;
        const int L = Truncate(1.5 * q);
        for (int s = 0; s < S; ++s) {
            const int ys = (s / 4) * 3 * q + 2 * q + (s % 4) * S + q / 8;
            for (int u = 0; u < L; ++u) {
                rows.Or(q / 8 + 2 * q + u, l, 0x80 >> 4);
                if (s == 0) continue;
                if ((ys + u) % S == 0) rows.Or(ys + u, l + 3 * (s % 4), 0x03);
                if ((ys + u + S) % S == s) rows.Or(ys + u + S, l + 3 * (s % 4), 0x03);
            }
            if (s > 0 && tool) {
                char text[16];
                std::snprintf(text, sizeof text, "%d", s + 1);
                LabelInto(*tool, bytes.data(), width, J, 24 * (s % 4) + 8 + 8 * l, ys - 1, text, 16, 1.0f);
            }
        }
    }
    if (J > 0) {
        const int cx = 8 * x2 + 40, cy = q / 2 + 4 * q, h = std::min(q, 80) / 2;
        CRipDrawTool::DrawLine(bytes.data(), width, J, {cx - h, cy - h}, {cx + h, cy + h});
        CRipDrawTool::DrawLine(bytes.data(), width, J, {cx + h, cy - h}, {cx - h, cy + h});
    }
    return bytes;
}

PageColumns CountPageColumns(const tag_PRINT_PARAM& p)
{
    PageColumns out;
    const PatternSizes n = PatternSizes::Of(p);
    const int C = n.colours, G = n.groups;
    const int spot = std::clamp(int(p.nSpotColours), 0, C);
    const int J = int(p.nJetsPerGroup), R = int(std::max(1u, p.nJetRate));
    if (spot > 0) {
        int low = INT_MAX, high = INT_MIN;
        for (int c = C - spot; c < C; ++c)
            for (int g = 0; g < G; ++g) {
                low = std::min(low, p.nHeadYOffset[c][g] / 48);
                high = std::max(high, p.nHeadYOffset[c][g] / 48);
            }
        high += J * R;
        bool overlaps = false;
        for (int c = 0; c < C - spot; ++c)
            for (int g = 0; g < G; ++g) {
                const int o = p.nHeadYOffset[c][g] / 48;
                const int a = o + 8, z = o + J * R - 8;
                auto inside = [](int v, int lo, int hi) { return lo < v && v < hi; };
                if (inside(low, a, z) || inside(high, a, z) || inside(a, low, high) || inside(z, low, high))
                    overlaps = true;
            }
        out.separateSpotBand = !overlaps;
    }
    int inactive[8] = {};
    int growth = 0;
    const ChannelMap map(p);
    for (int c = 0; c < C; ++c)
        for (int g = 0; g < G; ++g) {
            out.active[c][g] = map.IsMapped(c, g, 0) ? 1 : 0;
            if (!out.active[c][g]) ++inactive[g];
        }
    if (G > 1)
        for (int c = 0; c < C; ++c)
            for (int g = 1; g < G; ++g)
                if (std::abs(p.nHeadYOffset[c][g] - p.nHeadYOffset[c][0]) < 144) {
                    ++out.active[c][g];
                    ++growth;
                }
    int columns = out.separateSpotBand ? std::max(C - spot, spot * G) : C + growth;
    const int fewest = G > 0 ? *std::min_element(inactive, inactive + G) : 0;
    // Without spot colours the heads missing from every group still leave their columns out.
    columns -= spot > 0 ? std::min(spot, fewest) : fewest;
    out.columns = std::max(0, columns);
    return out;
}
