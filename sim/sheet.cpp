#include "sim/sheet.h"

#include "sim/internal/sheet_decode.h"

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

CSimSheet::CSimSheet(SimSheetGeometry geometry) : m_geometries{std::move(geometry)} {}

void CSimSheet::SetGeometry(const SimSheetGeometry& geometry)
{
    std::unique_lock lock(m_mutex);
    // The columns decoded so far keep the geometry they were decoded with.
    if (!m_stored.empty() && m_stored.back().geometry == m_geometries.size() - 1)
        m_geometries.push_back(geometry);
    else
        m_geometries.back() = geometry;
}

SimSheetGeometry CSimSheet::Geometry() const
{
    std::shared_lock lock(m_mutex);
    return m_geometries.back();
}

std::vector<SimSheetGeometry> CSimSheet::Geometries() const
{
    std::shared_lock lock(m_mutex);
    return m_geometries;
}

uint8_t* CSimSheet::Reserve(size_t size)
{
    if (m_block < m_blocks.size() && m_blockUsed + size > m_blocks[m_block].size) {
        ++m_block;
        m_blockUsed = 0;
    }
    const auto fresh = [](size_t bytes) { return Block{std::unique_ptr<uint8_t[]>(new uint8_t[bytes]), bytes}; };
    if (m_block == m_blocks.size()) {
        const size_t grown = std::min(kBlockBytes, kFirstBlockBytes << std::min<size_t>(m_blocks.size(), 6));
        m_blocks.push_back(fresh(std::max(grown, size)));
    }
    if (m_blocks[m_block].size < size) m_blocks[m_block] = fresh(size); // a kept block too small for this column
    uint8_t* at = m_blocks[m_block].bytes.get() + m_blockUsed;
    m_blockUsed += size;
    return at;
}

void CSimSheet::Release(size_t size)
{
    m_blockUsed -= size; // the last Reserve, given back
}

void CSimSheet::AddColumn(const SimFiredColumn& column)
{
    std::unique_lock lock(m_mutex);
    ++m_columns;
    const SimSheetGeometry& g = m_geometries.back();
    auto fault = [&](SimSheetFaultKind kind, int channel, int row) {
        m_faults.push_back({kind, column.engine, column.column, column.position, channel, row});
    };
    const sim_sheet::ColumnLayout l = sim_sheet::LayoutOf(g, column.engine, column.data.size());
    if (!l.channels) {
        fault(SimSheetFaultKind::NoChannels, -1, -1);
        return;
    }
    if (l.blockBytes == 0) return;
    if (l.wrongLength) fault(SimSheetFaultKind::ColumnLength, -1, -1);
    // The bytes kept as fired (their length gives their depth when decoded again) but for a dead nozzle's bits,
    // which leave no dot and no fault.
    const size_t size = column.data.size();
    if (l.slots == 0 || size > UINT32_MAX) return;
    uint8_t* data = Reserve(size);
    std::copy_n(column.data.data(), size, data);
    if (!m_dead.empty())
        for (size_t s = 0; s < l.slots; ++s)
            for (const auto& [channel, row] : m_dead) {
                if (channel != (*l.channels)[s].channel || row < 0 || row >= g.rows) continue;
                for (int q = 0; q < l.depth; ++q) {
                    const size_t bit = s * l.blockBytes * 8 + size_t(row) * size_t(l.depth) + size_t(q);
                    data[bit / 8] &= uint8_t(~(1u << (bit % 8)));
                }
            }
    size_t dots = 0;
    Bounds& bounds = m_bounds;
    const bool first = m_dotCount == 0;
    sim_sheet::DecodeColumn(
        g, l, column.engine, column.column, column.position, column.feed, column.direction, data,
        [&](const SimDot& d) {
            if (first && dots == 0) bounds = {d.x, d.x, d.y, d.y};
            bounds.x0 = std::min(bounds.x0, d.x);
            bounds.x1 = std::max(bounds.x1, d.x);
            bounds.y0 = std::min(bounds.y0, d.y);
            bounds.y1 = std::max(bounds.y1, d.y);
            ++dots;
        },
        [&](int channel, int row) { fault(SimSheetFaultKind::NoNozzle, channel, row); });
    if (dots == 0) { // nothing to keep: a blank column, or one of faults alone
        Release(size);
        return;
    }
    m_dotCount += dots;
    Stored kept;
    kept.data = data;
    kept.position = column.position;
    kept.feed = column.feed;
    kept.column = column.column;
    kept.size = uint32_t(size);
    kept.geometry = uint32_t(m_geometries.size() - 1);
    kept.engine = uint8_t(column.engine);
    kept.direction = column.direction;
    m_stored.push_back(kept);
}

void CSimSheet::SetDeadNozzle(int channel, int dataRow, bool dead)
{
    std::unique_lock lock(m_mutex);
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
    std::unique_lock lock(m_mutex);
    // The blocks stay, emptied, for the next decode to fill; only the current geometry is still needed.
    m_block = 0;
    m_blockUsed = 0;
    m_stored.clear();
    m_geometries.erase(m_geometries.begin(), m_geometries.end() - 1);
    m_dotCount = 0;
    m_bounds = {};
    m_faults.clear();
    m_columns = 0;
}

void CSimSheet::ForEachColumn(const std::function<void(const SimSheetColumn&)>& visit) const
{
    std::shared_lock lock(m_mutex);
    for (const Stored& c : m_stored)
        visit({c.geometry, c.engine, c.column, c.position, c.feed, c.direction, c.data, c.size});
}

std::vector<SimDot> CSimSheet::DotsLocked() const
{
    std::vector<SimDot> out;
    out.reserve(m_dotCount);
    EachDotLocked([&](const SimDot& d) { out.push_back(d); });
    return out;
}

std::vector<SimDot> CSimSheet::Dots() const
{
    std::shared_lock lock(m_mutex);
    return DotsLocked();
}

void CSimSheet::ForEachDot(const std::function<void(const SimDot&)>& visit) const
{
    std::shared_lock lock(m_mutex);
    EachDotLocked(visit);
}

std::vector<SimDot> CSimSheet::Plane(int plane) const
{
    std::shared_lock lock(m_mutex);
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
    std::shared_lock lock(m_mutex);
    std::map<int, std::vector<SimDot>> out;
    // Each plane sized first, as in Plane.
    std::map<int, size_t> counts;
    EachDotLocked([&](const SimDot& d) { ++counts[d.plane]; });
    for (const auto& [plane, n] : counts)
        out[plane].reserve(n);
    EachDotLocked([&](const SimDot& d) { out[d.plane].push_back(d); });
    return out;
}

size_t CSimSheet::DotCount() const
{
    std::shared_lock lock(m_mutex);
    return m_dotCount;
}

std::vector<SimSheetFault> CSimSheet::Faults() const
{
    std::shared_lock lock(m_mutex);
    return m_faults;
}

size_t CSimSheet::Columns() const
{
    std::shared_lock lock(m_mutex);
    return m_columns;
}
