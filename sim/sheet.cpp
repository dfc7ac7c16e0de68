/*
 * CSimSheet keeps what the simulated heads print. AddColumn lays each fired column out against the
 * newest geometry, clears dead nozzles' bits, and decodes the column once for bounds, dot count
 * and faults. It then keeps the column's bytes, not its dots, as a record in a chunk, and readers
 * decode the kept records again to get dots, planes or columns. Once KeepColumnsInFile has opened
 * a file, each full chunk is written to it and its buffer handed to the next chunk, so memory
 * stays bounded. A single shared mutex is taken exclusively by writers and shared by readers.
 */
#include "sim/sheet.h"

#include "sim/internal/sheet_decode.h"

#include "common/channel_map.h"
#include "common/head_kinds.h"
#include "common/print_param.h"
#include "platform/kernel/log.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <system_error>
#include <utility>

// nozzlesPerLine is the jets per group split over the lines: 1280 jets with a split count of 2
// gives 640. A split count of 0 counts as 1, and a feed scale that is not positive counts as 1.0.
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

    // Channels are capped at 256, and groups and perGroup are at least 1, so ch / perGroup below
    // never divides by zero.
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
        // Parity-wired heads decide row order for each channel. Other heads reverse their rows
        // unless they are mounted flipped.
        s.reversedRows = parity ? ParityRowsReversed(param.nHeadType, ch, mounted) : !mounted;
        // Rounds the channel's x offset to the nearest whole xUnit and clamps negatives to 0. With
        // xUnit 4 and an offset of 7, (2 + 7) / 4 = 2 columns gives an xOffset of 8; an offset of
        // -10 gives -2, clamped to 0.
        const int columns = (xUnit / 2 + param.nChannelXOffset[r][c][l][0]) / xUnit;
        s.xOffset = int64_t(std::max(0, columns)) * xUnit;
        s.yOffset = double(param.nHeadYOffset[r][c]);
    }
    // Channels go to engines by group: with 8 channels in 4 groups, perGroup is 2, channels 0..3
    // fill engines 0 and 1, and channels 4..7 fall in groups 2 and 3 and are not placed.
    for (int ch = 0; ch < channels; ++ch) {
        if (!used[size_t(ch)]) continue;
        const int group = ch / perGroup;
        if (group < 2) g.engines[group].push_back(byChannel[size_t(ch)]);
    }
    return g;
}

// The sheet starts with one geometry, so m_geometries.back() is always valid.
CSimSheet::CSimSheet(SimSheetGeometry geometry) : m_geometries{std::move(geometry)} {}

CSimSheet::~CSimSheet()
{
    if (m_file >= 0) ::close(m_file);
}

bool CSimSheet::KeepColumnsInFile(const std::string& folder)
{
    std::unique_lock lock(m_mutex);
    // Refused once a column is kept or a file is already open, so every record goes the same way
    // from the first one.
    if (m_file >= 0 || m_kept > 0) {
        Log(LogLevel::Error, "sim", "the sheet keeps its columns in a file only from its first column");
        return false;
    }
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    int fd = -1;
    if (!ec) {
        // A file without a name, which goes with the process however it ends; where the file system cannot make
        // one, a named one removed at once.
        fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (fd < 0 && errno != ENOENT && errno != EACCES && errno != ENOTDIR) {
            std::string name = (std::filesystem::path(folder) / ".sheet-columns-XXXXXX").string();
            // mkostemp fills in the XXXXXX in place, hence name.data(). Unlinking at once leaves
            // the descriptor as the file's only reference.
            fd = ::mkostemp(name.data(), O_CLOEXEC);
            if (fd >= 0) ::unlink(name.c_str());
        }
        // errno is taken here, before the log call can change it.
        if (fd < 0) ec = std::error_code(errno, std::generic_category());
    }
    if (fd < 0) {
        Logf(LogLevel::Warning, "sim", "the sheet's columns cannot be kept in a file in %s (%s): they stay in memory",
             folder.c_str(), ec.message().c_str());
        return false;
    }
    m_file = fd;
    m_toFile = true;
    m_fileBytes = 0;
    m_fileFolder = folder;
    return true;
}

void CSimSheet::SetGeometry(const SimSheetGeometry& geometry)
{
    std::unique_lock lock(m_mutex);
    // The columns decoded so far keep the geometry they were decoded with.
    if (m_kept > 0 && m_lastGeometry == m_geometries.size() - 1)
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

bool sim_sheet::ReadAt(int fd, int64_t offset, uint8_t* into, size_t size)
{
    // pread may return fewer bytes than asked, so it loops. EINTR is retried, and 0 (end of file)
    // or an error returns false.
    while (size > 0) {
        const ssize_t n = ::pread(fd, into, size, off_t(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        into += n;
        size -= size_t(n);
        offset += n;
    }
    return true;
}

bool CSimSheet::WriteChunk(Chunk& chunk)
{
    const uint8_t* from = chunk.bytes.get();
    size_t left = chunk.used;
    int64_t at = m_fileBytes;
    while (left > 0) {
        // Appends at m_fileBytes, the end of what was written so far.
        const ssize_t n = ::pwrite(m_file, from, left, off_t(at));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A pwrite that returns 0 is logged as ENOSPC. m_toFile then turns off, so this chunk
            // and later ones keep their bytes in memory.
            const int error = n < 0 ? errno : ENOSPC;
            Logf(LogLevel::Error, "sim",
                 "the sheet's columns cannot be written to their file in %s (%s): the next "
                 "ones stay in memory",
                 m_fileFolder.c_str(), std::strerror(error));
            m_toFile = false;
            return false;
        }
        from += n;
        left -= size_t(n);
        at += n;
    }
    // chunk.at is set only after every byte is out, so readers can tell where the chunk starts in
    // the file.
    chunk.at = m_fileBytes;
    m_fileBytes = at;
    return true;
}

uint8_t* CSimSheet::Reserve(size_t size)
{
    const auto grown = [&](size_t index) {
        // Chunk sizes double from kFirstChunkBytes with the chunk index, up to six doublings, and
        // are capped at kChunkBytes but never smaller than the record asked for. Index 2 gives
        // four times kFirstChunkBytes.
        return std::max(size, std::min(kChunkBytes, kFirstChunkBytes << std::min<size_t>(index, 6)));
    };
    if (m_chunks.empty()) m_chunks.emplace_back();
    // The chunk moves on only when it already holds something and the record would not fit. An
    // empty chunk takes even an oversized record and is reallocated below.
    if (m_chunks[m_chunk].used > 0 && m_chunks[m_chunk].used + size > m_chunks[m_chunk].size) {
        // The chunk is full: the next one, which takes its memory when it went to the file.
        std::unique_ptr<uint8_t[]> spare;
        size_t spareSize = 0;
        // Only a chunk that reached the file gives its buffer up. Its size drops to 0, so
        // ColumnBytesInMemory stops counting it.
        if (m_toFile && WriteChunk(m_chunks[m_chunk])) {
            spare = std::move(m_chunks[m_chunk].bytes);
            spareSize = std::exchange(m_chunks[m_chunk].size, 0);
        }
        // Entries left over from before a Clear are reused before new ones are added.
        if (++m_chunk == m_chunks.size()) m_chunks.emplace_back();
        Chunk& next = m_chunks[m_chunk];
        // first is the index of the chunk's first kept column.
        next.first = m_kept;
        next.used = 0;
        next.at = -1;
        // The spare buffer goes to the next chunk only when that chunk has none and the spare is
        // at least as large as its grown size. Otherwise the spare is freed when it goes out of
        // scope.
        if (!next.bytes && spare && spareSize >= grown(m_chunk)) {
            next.bytes = std::move(spare);
            next.size = spareSize;
        }
    }
    Chunk& chunk = m_chunks[m_chunk];
    // Reached only when the chunk is empty, since a nonempty one that is too small moved on above,
    // so dropping its old buffer loses no records.
    if (chunk.size < chunk.used + size) { // a new chunk, or a kept one too small for this column
        chunk.bytes.reset(new uint8_t[grown(m_chunk)]);
        chunk.size = grown(m_chunk);
    }
    uint8_t* at = chunk.bytes.get() + chunk.used;
    chunk.used += size;
    return at;
}

void CSimSheet::Release(size_t size)
{
    // Reserve and Release are both called from AddColumn under the exclusive lock, so no other
    // record sits between them.
    m_chunks[m_chunk].used -= size; // the last Reserve, given back
}

void CSimSheet::AddColumn(const SimFiredColumn& column)
{
    std::unique_lock lock(m_mutex);
    // Counts every column given, including ones that end in faults or leave no dot.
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
    // Nothing to decode and no fault to report.
    if (l.blockBytes == 0) return;
    if (l.wrongLength) fault(SimSheetFaultKind::ColumnLength, -1, -1);
    // The bytes kept as fired (their length gives their depth when decoded again) but for a dead nozzle's bits,
    // which leave no dot and no fault.
    const size_t size = column.data.size();
    if (l.slots == 0 || size > UINT32_MAX) return;
    uint8_t* record = Reserve(sim_sheet::kRecordBytes + size);
    uint8_t* data = record + sim_sheet::kRecordBytes;
    std::copy_n(column.data.data(), size, data);
    // Dead bits are cleared only in the kept copy. The bit index is the slot's block start plus
    // row × depth plus q: with blockBytes 10, slot 1, row 3 and depth 2, bits 86 and 87 clear bits
    // 6 and 7 of byte 10.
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
    // The bounds restart from the first dot since the sheet was made or cleared, so the zero
    // default never widens them.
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
    // The record space is given back and the column is not counted as kept. Its faults still stay
    // in m_faults.
    if (dots == 0) { // nothing to keep: a blank column, or one of faults alone
        Release(sim_sheet::kRecordBytes + size);
        return;
    }
    m_dotCount += dots;
    SimSheetColumn kept;
    // The index of the geometry the column was decoded with. m_lastGeometry lets SetGeometry see
    // that this entry is in use.
    kept.geometry = m_geometries.size() - 1;
    kept.engine = column.engine;
    kept.column = column.column;
    kept.position = column.position;
    kept.feed = column.feed;
    kept.direction = column.direction;
    kept.size = size;
    // The header is written last, since the dot count decides whether the record is kept at all.
    sim_sheet::PutRecord(record, kept);
    m_lastGeometry = kept.geometry;
    ++m_kept;
}

void CSimSheet::SetDeadNozzle(int channel, int dataRow, bool dead)
{
    std::unique_lock lock(m_mutex);
    // Marks apply only to columns added afterwards, because the bits are cleared when a column is
    // added.
    if (dead)
        m_dead.insert({channel, dataRow});
    else
        m_dead.erase({channel, dataRow});
}

void CSimSheet::AddColumns(const std::vector<SimFiredColumn>& columns)
{
    // Each column takes the lock on its own, so readers may run between columns.
    for (const SimFiredColumn& c : columns)
        AddColumn(c);
}

void CSimSheet::Clear()
{
    std::unique_lock lock(m_mutex);
    // With a file, the file is truncated and writing to it turns on again, even after an earlier
    // write failure. The chunk being filled, which still holds its buffer, moves to the front and
    // the rest are dropped.
    if (m_file >= 0) {
        // The file starts again; the chunk being filled keeps its memory for the next decode.
        if (::ftruncate(m_file, 0) != 0)
            Logf(LogLevel::Warning, "sim", "the sheet's file in %s cannot be emptied: %s", m_fileFolder.c_str(),
                 std::strerror(errno));
        m_fileBytes = 0;
        m_toFile = true;
        if (!m_chunks.empty()) {
            std::swap(m_chunks.front(), m_chunks[m_chunk]);
            m_chunks.resize(1);
        }
    }
    // The chunks stay, emptied, for the next decode to fill; only the current geometry is still needed.
    for (Chunk& chunk : m_chunks) {
        chunk.first = 0;
        chunk.used = 0;
        chunk.at = -1;
    }
    m_chunk = 0;
    m_kept = 0;
    // Drops every geometry but the last.
    m_geometries.erase(m_geometries.begin(), m_geometries.end() - 1);
    m_dotCount = 0;
    m_bounds = {};
    m_faults.clear();
    m_columns = 0;
}

void CSimSheet::ForEachColumn(const std::function<void(const SimSheetColumn&)>& visit) const
{
    std::shared_lock lock(m_mutex);
    (void)EachColumnLocked(visit); // a column the file does not give back is logged; the visit ends there
}

// Counts buffers held, not bytes used. Chunks written to the file have given their buffers up and
// count nothing.
size_t CSimSheet::ColumnBytesInMemory() const
{
    std::shared_lock lock(m_mutex);
    size_t bytes = 0;
    for (const Chunk& chunk : m_chunks)
        bytes += chunk.bytes ? chunk.size : 0;
    return bytes;
}

size_t CSimSheet::KeptColumns() const
{
    std::shared_lock lock(m_mutex);
    return m_kept;
}

// Expects the caller to hold the lock. m_dotCount lets the vector be sized once.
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
    // The kept columns are decoded twice: once to count the plane's dots, then again to copy them.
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
    // Counts per plane first, so each vector is reserved once before the second decode fills it.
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

// Counts every column added since the last Clear, while KeptColumns counts only those that left a
// dot.
size_t CSimSheet::Columns() const
{
    std::shared_lock lock(m_mutex);
    return m_columns;
}
