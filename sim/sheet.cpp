#include "sim/sheet.h"

#include "common/channel_map.h"
#include "common/head_kinds.h"
#include "common/print_param.h"
#include "platform/kernel/log.h"

#include <algorithm>
#include <cmath>
#include <limits>

SimSheetGeometry SimSheetGeometryFromParam(const tag_PRINT_PARAM& param, int bitsPerDot, int xUnit)
{
    SimSheetGeometry g;
    g.rows = int(param.nDataLines);
    g.leadingRows = int(param.nDataLineOffset);
    g.bitsPerDot = bitsPerDot;
    g.lines = std::max(1, int(param.nSplitCount));
    g.nozzlesPerLine = int(param.nJetsPerGroup) / g.lines;
    g.feedScale = param.fYFeedScale > 0 ? double(param.fYFeedScale) : 1.0;
    if (xUnit < 1) xUnit = 1;

    const int channels = int(std::min<uint32_t>(param.nChannelCount, 256));
    const int groups = std::max(1, int(param.nHeadGroups));
    const int perGroup = std::max(1, channels / groups);
    const bool mounted = param.bHeadsFlipped != 0;
    const bool parity = IsParityWiredHead(param.nHeadType);
    if (HasOwnNozzleLayout(param.nHeadType))
        Logf(LogLevel::Warning, "sim",
             "sheet: head type %u has a nozzle layout of its own; its rows are placed as on "
             "the plain heads",
             param.nHeadType);

    // Which (colour, group, part) drives each used channel; the first entry of the map naming it wins.
    std::vector<SimSheetChannel> byChannel(static_cast<size_t>(channels));
    std::vector<bool> used(size_t(channels), false);
    for (const MappedChannel& e : ChannelMap(param, uint32_t(channels)).All()) {
        const int r = e.colour, c = e.group, l = e.split;
        const uint32_t ch = e.channel;
        if (used[ch]) continue;
        used[ch] = true;
        SimSheetChannel& s = byChannel[ch];
        s.channel = int(ch);
        s.colour = r;
        s.group = c;
        s.part = l;
        s.plane = param.bColourPlaneMap ? int(param.ColourPlane[r]) : r;
        s.reversedRows = parity ? ParityRowsReversed(param.nHeadType, ch, mounted) : !mounted;
        const int columns = (xUnit / 2 + param.nChannelXOffset[r][c][l][0]) / xUnit;
        s.xOffset = int64_t(std::max(0, columns)) * xUnit;
        s.yOffset = double(param.nHeadYOffset[r][c]);
    }
    for (int ch = 0; ch < channels; ++ch) {
        if (!used[size_t(ch)]) continue;
        const int group = ch / perGroup;
        if (group < 2) g.engines[group].push_back(byChannel[size_t(ch)]);
    }
    return g;
}

CSimSheet::CSimSheet(SimSheetGeometry geometry) : m_geometry(std::move(geometry)) {}

void CSimSheet::SetGeometry(const SimSheetGeometry& geometry)
{
    std::lock_guard lock(m_mutex);
    m_geometry = geometry;
}

SimSheetGeometry CSimSheet::Geometry() const
{
    std::lock_guard lock(m_mutex);
    return m_geometry;
}

void CSimSheet::AddColumn(const SimFiredColumn& column)
{
    std::lock_guard lock(m_mutex);
    ++m_columns;
    const SimSheetGeometry& g = m_geometry;
    auto fault = [&](SimSheetFaultKind kind, int channel, int row) {
        m_faults.push_back({kind, column.engine, column.column, column.position, channel, row});
    };
    if (column.engine < 0 || column.engine > 1 || g.engines[column.engine].empty()) {
        fault(SimSheetFaultKind::NoChannels, -1, -1);
        return;
    }
    const std::vector<SimSheetChannel>& channels = g.engines[column.engine];
    // The heads fire at their own depth; the column carries the depth of the gray mode they are driven at, which
    // its length gives (a channel's block is rows x bits / 8 bytes). A column of no such length is read at the
    // heads' depth.
    const int h = g.bitsPerDot;
    int b = h;
    const size_t rowBits = size_t(std::max(0, g.rows)) * channels.size();
    if (rowBits > 0 && column.data.size() * 8 % rowBits == 0) {
        const size_t depth = column.data.size() * 8 / rowBits;
        if (depth == 1 || depth == 2 || depth == 4 || depth == 8) b = int(depth);
    }
    const size_t blockBytes = size_t(g.rows) * size_t(b) / 8;
    if (blockBytes == 0) return;
    if (column.data.size() != blockBytes * channels.size()) fault(SimSheetFaultKind::ColumnLength, -1, -1);
    const size_t slots = std::min(channels.size(), column.data.size() / blockBytes);
    const double feed = column.feed / (g.feedScale != 0 ? g.feedScale : 1.0);
    for (size_t s = 0; s < slots; ++s) {
        const SimSheetChannel& ch = channels[s];
        const uint8_t* block = column.data.data() + s * blockBytes;
        auto decode = [&](int p) {
            unsigned value = 0;
            for (int q = 0; q < b; ++q) {
                const size_t bit = size_t(p) * size_t(b) + size_t(q);
                value = (value << 1) | ((block[bit / 8] >> (bit % 8)) & 1u);
            }
            // The heads take a dot's most significant bits: a deeper value loses its low bits, a shallower one
            // stands at the top of the heads' range (one bit 1 of two is 2).
            value = b > h ? value >> (b - h) : value << (h - b);
            if (!value || m_dead.count({ch.channel, p})) return;
            const int source = ch.reversedRows ? g.rows - 1 - p : p;
            const int k = source - g.leadingRows;
            if (k < 0 || k >= g.nozzlesPerLine) {
                fault(SimSheetFaultKind::NoNozzle, ch.channel, p);
                return;
            }
            SimDot dot;
            dot.nozzle = ch.part + g.lines * k;
            dot.x = column.position + ch.xOffset + (column.direction ? g.backShift : 0);
            dot.y = feed + ch.yOffset + g.nozzlePitch * dot.nozzle;
            dot.value = uint8_t(value);
            dot.plane = ch.plane;
            dot.channel = ch.channel;
            dot.engine = column.engine;
            dot.column = column.column;
            dot.direction = column.direction;
            AppendDot(dot);
        };
        int p = 0;
        if (b > 0 && 8 % b == 0) {
            // Most of a column is blank: when a byte holds whole pixels, an empty byte is passed over whole.
            const int perByte = 8 / b;
            for (size_t byte = 0; byte < blockBytes; ++byte, p += perByte) {
                if (block[byte] == 0) continue;
                for (int i = 0; i < perByte; ++i)
                    decode(p + i);
            }
        }
        for (; p < g.rows; ++p)
            decode(p);
    }
}

void CSimSheet::SetDeadNozzle(int channel, int dataRow, bool dead)
{
    std::lock_guard lock(m_mutex);
    if (dead)
        m_dead.insert({channel, dataRow});
    else
        m_dead.erase({channel, dataRow});
}

void CSimSheet::AddColumns(const std::vector<SimFiredColumn>& columns)
{
    for (const SimFiredColumn& c : columns)
        AddColumn(c);
}

void CSimSheet::Clear()
{
    std::lock_guard lock(m_mutex);
    // The chunks stay, emptied, for the next decode to fill.
    for (std::vector<SimDot>& chunk : m_dots)
        chunk.clear();
    m_dotCount = 0;
    m_faults.clear();
    m_columns = 0;
}

void CSimSheet::AppendDot(const SimDot& dot)
{
    // The chunks fill in order: the dot goes to chunk m_dotCount / kChunkDots, made when the sheet has none there.
    const size_t chunk = m_dotCount / kChunkDots;
    if (chunk == m_dots.size()) {
        m_dots.emplace_back();
        m_dots.back().reserve(kChunkDots);
    }
    m_dots[chunk].push_back(dot);
    ++m_dotCount;
}

std::vector<SimDot> CSimSheet::DotsLocked() const
{
    std::vector<SimDot> out;
    out.reserve(m_dotCount);
    for (const std::vector<SimDot>& chunk : m_dots)
        out.insert(out.end(), chunk.begin(), chunk.end());
    return out;
}

std::vector<SimDot> CSimSheet::Dots() const
{
    std::lock_guard lock(m_mutex);
    return DotsLocked();
}

void CSimSheet::ForEachDot(const std::function<void(const SimDot&)>& visit) const
{
    std::lock_guard lock(m_mutex);
    EachDotLocked(visit);
}

std::vector<SimDot> CSimSheet::Plane(int plane) const
{
    std::lock_guard lock(m_mutex);
    std::vector<SimDot> out;
    // Sized first: a plane can hold millions of dots, which growing by doubling would copy over and over.
    size_t count = 0;
    EachDotLocked([&](const SimDot& d) { count += d.plane == plane; });
    out.reserve(count);
    EachDotLocked([&](const SimDot& d) {
        if (d.plane == plane) out.push_back(d);
    });
    return out;
}

std::map<int, std::vector<SimDot>> CSimSheet::Planes() const
{
    std::lock_guard lock(m_mutex);
    std::map<int, std::vector<SimDot>> out;
    // Each plane sized first, as in Plane.
    std::map<int, size_t> counts;
    EachDotLocked([&](const SimDot& d) { ++counts[d.plane]; });
    for (const auto& [plane, n] : counts)
        out[plane].reserve(n);
    EachDotLocked([&](const SimDot& d) { out[d.plane].push_back(d); });
    return out;
}

std::vector<SimSheetFault> CSimSheet::Faults() const
{
    std::lock_guard lock(m_mutex);
    return m_faults;
}

size_t CSimSheet::Columns() const
{
    std::lock_guard lock(m_mutex);
    return m_columns;
}

bool CSimSheet::WritePng(const std::string& path, const SimPngOptions& options) const
{
    std::vector<SimDot> dots;
    int maxValue = 1;
    {
        std::lock_guard lock(m_mutex);
        dots = DotsLocked();
        maxValue = (1 << m_geometry.bitsPerDot) - 1;
    }
    if (options.xPerPixel < 1 || !(options.yPerPixel > 0) || options.margin < 0) {
        Log(LogLevel::Error, "sim", "sheet picture: a pixel must cover at least one count along each axis");
        return false;
    }
    int64_t x0 = 0, x1 = 0; // an empty sheet is one white pixel and its margin
    int64_t y0 = 0, y1 = 0;
    auto px = [&](const SimDot& d) { return int64_t(std::floor(double(d.x) / double(options.xPerPixel))); };
    auto py = [&](const SimDot& d) { return int64_t(std::floor(d.y / options.yPerPixel)); };
    for (size_t i = 0; i < dots.size(); ++i) {
        const int64_t x = px(dots[i]), y = py(dots[i]);
        if (i == 0) {
            x0 = x1 = x;
            y0 = y1 = y;
        }
        x0 = std::min(x0, x);
        x1 = std::max(x1, x);
        y0 = std::min(y0, y);
        y1 = std::max(y1, y);
    }
    const int64_t width = x1 - x0 + 1 + 2 * int64_t(options.margin);
    const int64_t height = y1 - y0 + 1 + 2 * int64_t(options.margin);
    constexpr int64_t kMaxPixels = int64_t(1) << 28;
    if (width > 65535 || height > 65535 || width * height > kMaxPixels) {
        Logf(LogLevel::Error, "sim", "sheet picture: %lld x %lld pixels is too large; choose larger pixels",
             (long long)width, (long long)height);
        return false;
    }
    // Each plane takes away its share of the light: cyan, magenta, yellow, black, then a few more inks.
    static const uint8_t kInk[][3] = {{255, 0, 0},   {0, 255, 0},  {0, 0, 255},     {255, 255, 255},
                                      {128, 0, 128}, {0, 128, 64}, {128, 128, 128}, {64, 64, 0}};
    std::vector<uint8_t> rgb(size_t(width * height * 3), 255);
    for (const SimDot& d : dots) {
        const int64_t x = px(d) - x0 + options.margin, y = py(d) - y0 + options.margin;
        uint8_t* pixel = &rgb[size_t((y * width + x) * 3)];
        const uint8_t* ink = kInk[size_t(d.plane) % (sizeof kInk / sizeof kInk[0])];
        const double strength = std::min(1.0, double(d.value) / double(std::max(1, maxValue)));
        for (int c = 0; c < 3; ++c)
            pixel[c] = uint8_t(double(pixel[c]) * (1.0 - strength * ink[c] / 255.0) + 0.5);
    }
    return WriteSimPng(path, int(width), int(height), rgb);
}
