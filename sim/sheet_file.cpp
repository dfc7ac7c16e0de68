// The sheet's dots file: a text head with the geometries the columns were decoded with, then each column that left
// a dot as the bytes it fired with and its place, so that a reader decodes the very dots the sheet lists.
#include "platform/kernel/file_io.h"
#include "platform/kernel/log.h"
#include "sim/sheet.h"

#include "sim/internal/sheet_decode.h"

#include <bit>
#include <charconv>
#include <climits>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>

namespace {

using sim_sheet::kRecordBytes;
using sim_sheet::Take;

// Writes the shortest text that reads back to the very same double: std::to_chars without a
// precision round-trips, so Fields recovers the exact pitch, feed scale and Y offsets the sheet
// decoded with.
std::string Shortest(double v)
{
    char text[64];
    const std::to_chars_result r = std::to_chars(text, text + sizeof text, v);
    return std::string(text, r.ptr);
}

// The fields go out in the order ReadSimSheetColumns reads them, and the two channel counts at the
// end of the geometry line tell the reader how many channel lines follow for each engine; a field
// added here must be added there in the same place.
std::string GeometryText(const SimSheetGeometry& g)
{
    std::string t = "geometry " + std::to_string(g.rows) + " " + std::to_string(g.leadingRows) + " " +
                    std::to_string(g.bitsPerDot) + " " + std::to_string(g.nozzlesPerLine) + " " +
                    std::to_string(g.lines) + " " + Shortest(g.nozzlePitch) + " " + Shortest(g.feedScale) + " " +
                    std::to_string(g.backShift) + " " + std::to_string(g.engines[0].size()) + " " +
                    std::to_string(g.engines[1].size()) + "\n";
    // Engine 0's channels first, then engine 1's, each in slot order, which is how the reader
    // pushes them back into engines[e].
    for (const std::vector<SimSheetChannel>& engine : g.engines)
        for (const SimSheetChannel& c : engine)
            t += "channel " + std::to_string(c.channel) + " " + std::to_string(c.colour) + " " +
                 std::to_string(c.group) + " " + std::to_string(c.part) + " " + std::to_string(c.plane) + " " +
                 std::to_string(int(c.reversedRows)) + " " + std::to_string(c.xOffset) + " " + Shortest(c.yOffset) +
                 "\n";
    return t;
}

// Reads the whole numbers and decimals of one line; false when the line holds anything else or fewer or more.
bool Fields(std::string_view line, std::initializer_list<void*> out, std::initializer_list<bool> decimal)
{
    // Each field must come after exactly one space, so callers pass the line from just after its
    // keyword: " 5 7" gives two values, while " 5 7 ", "5 7" or " 5  7" fail.
    const char* at = line.data();
    const char* end = line.data() + line.size();
    auto kind = decimal.begin();
    for (void* field : out) {
        if (at == end || *at != ' ') return false;
        ++at;
        // Each flag in decimal picks the type its out pointer must have: double when true, long
        // long when false. A value out of range sets r.ec and fails the line.
        const std::from_chars_result r = *kind++ ? std::from_chars(at, end, *static_cast<double*>(field))
                                                 : std::from_chars(at, end, *static_cast<long long*>(field));
        if (r.ec != std::errc() || r.ptr == at) return false;
        at = r.ptr;
    }
    return at == end;
}

// True when every value fits an int.
bool FitInt(std::initializer_list<long long> values)
{
    // Guards the int fields of SimSheetGeometry and SimSheetChannel, which are read as long long:
    // 3000000000, for example, is refused rather than cut down.
    for (const long long v : values)
        if (v < INT_MIN || v > INT_MAX) return false;
    return true;
}

} // namespace

// The head line holds the magic, the format number 2, the dot count, the kept column count and the
// geometry count. Each value comes from its own call on the sheet, so each call takes the sheet's
// lock separately.
bool WriteSimSheetDots(const std::string& path, const CSimSheet& sheet)
{
    const std::vector<SimSheetGeometry> geometries = sheet.Geometries();
    const size_t columns = sheet.KeptColumns();
    std::string head = std::string(kSimSheetDotsMagic) + " 2 " + std::to_string(sheet.DotCount()) + " " +
                       std::to_string(columns) + " " + std::to_string(geometries.size()) + "\n";
    for (const SimSheetGeometry& g : geometries)
        head += GeometryText(g);
    head += "columns\n";
    CAtomicFile file;
    // CAtomicFile keeps the file whole or absent: nothing is committed unless every write
    // succeeded and enough columns came.
    if (!file.Open(path) || !file.Write(head.data(), head.size())) return false;
    bool written = true;
    size_t count = 0;
    // Columns come in the order they were added: a few megabytes at a time to the file.
    std::vector<uint8_t> buffer;
    buffer.reserve(size_t(4) << 20);
    sheet.ForEachColumn([&](const SimSheetColumn& c) {
        // The column count was taken before the visit; records past it are skipped so that the
        // body holds exactly the number the head promises.
        if (count++ == columns) return; // a column added since the count: not in this file
        uint8_t record[kRecordBytes];
        // The fixed record comes first and then the column's bytes as fired. The reader takes the
        // record's fields in this order: geometry index, column, position, feed, engine,
        // direction, size.
        sim_sheet::PutRecord(record, c);
        buffer.insert(buffer.end(), record, record + kRecordBytes);
        buffer.insert(buffer.end(), c.data, c.data + c.size);
        if (buffer.size() >= (size_t(4) << 20)) {
            // After a failed write, written stays false and the short-circuit skips every later
            // write; the visit still runs to its end.
            written = written && file.Write(buffer.data(), buffer.size());
            buffer.clear();
        }
    });
    written = written && file.Write(buffer.data(), buffer.size());
    // Fewer columns than counted, for example after a Clear between the count and the visit,
    // refuse the file.
    return written && count >= columns && file.Commit();
}

// The whole file is read into memory. The text head is checked in full before the sheet is
// cleared, so a bad head leaves the sheet untouched.
bool ReadSimSheetColumns(const std::string& path, CSimSheet& sheet, std::string& error)
{
    std::vector<uint8_t> bytes;
    if (ReadWholeFile(path, SIZE_MAX, bytes) != ReadResult::Ok) {
        error = "cannot read " + path;
        return false;
    }
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    size_t at = 0;
    int lineNumber = 0;
    auto fail = [&](const std::string& why) {
        error = path + ": line " + std::to_string(lineNumber) + ": " + why;
        return false;
    };
    auto nextLine = [&](std::string_view& line) {
        const size_t end = text.find('\n', at);
        if (end == std::string_view::npos) return false;
        line = text.substr(at, end - at);
        at = end + 1;
        ++lineNumber;
        return true;
    };
    std::string_view line;
    const std::string magic = std::string(kSimSheetDotsMagic) + " 2";
    // Matches the magic with " 2" as a prefix; Fields then needs a space before each of the three
    // counts.
    if (!nextLine(line) || line.substr(0, magic.size()) != magic) return fail("not a sheet dots file");
    long long dots = 0, columns = 0, geometries = 0;
    // At least one geometry is needed for any record to name one, and the upper bound caps the
    // vector allocated just below.
    if (!Fields(line.substr(magic.size()), {&dots, &columns, &geometries}, {false, false, false}) || dots < 0 ||
        columns < 0 || geometries < 1 || geometries > 1000000)
        return fail("no counts of dots, columns and geometries");
    std::vector<SimSheetGeometry> geometry(static_cast<size_t>(geometries));
    for (SimSheetGeometry& g : geometry) {
        long long rows, leading, bits, nozzles, lines, backShift, n0, n1;
        // The bounds keep the channel counts, rows and bits per dot within sizes a decode can
        // take, before anything is allocated from them.
        if (!nextLine(line) || line.substr(0, 8) != "geometry" ||
            !Fields(line.substr(8),
                    {&rows, &leading, &bits, &nozzles, &lines, &g.nozzlePitch, &g.feedScale, &backShift, &n0, &n1},
                    {false, false, false, false, false, true, true, false, false, false}) ||
            n0 < 0 || n1 < 0 || n0 > 4096 || n1 > 4096 || rows < 0 || rows > 1 << 20 || bits < 1 || bits > 8 ||
            !FitInt({leading, nozzles, lines}))
            return fail("not a geometry line");
        g.rows = int(rows);
        g.leadingRows = int(leading);
        g.bitsPerDot = int(bits);
        g.nozzlesPerLine = int(nozzles);
        g.lines = int(lines);
        g.backShift = backShift;
        for (int e = 0; e < 2; ++e)
            for (long long k = 0; k < (e ? n1 : n0); ++k) {
                long long channel, colour, group, part, plane, reversed, xOffset;
                SimSheetChannel c;
                if (!nextLine(line) || line.substr(0, 7) != "channel" ||
                    !Fields(line.substr(7), {&channel, &colour, &group, &part, &plane, &reversed, &xOffset, &c.yOffset},
                            {false, false, false, false, false, false, false, true}) ||
                    (reversed != 0 && reversed != 1) || !FitInt({channel, colour, group, part, plane}))
                    return fail("not a channel line");
                c.channel = int(channel);
                c.colour = int(colour);
                c.group = int(group);
                c.part = int(part);
                c.plane = int(plane);
                c.reversedRows = reversed != 0;
                c.xOffset = xOffset;
                g.engines[e].push_back(c);
            }
    }
    // The binary records start on the byte right after this line's newline.
    if (!nextLine(line) || line != "columns") return fail("no columns line");

    // The records, each whole within the file, and nothing after the last.
    sheet.Clear();
    // SIZE_MAX matches no geometry index, so the first record always sets its geometry; after that
    // SetGeometry is called only when the index changes.
    size_t current = SIZE_MAX;
    SimFiredColumn fired;
    for (long long k = 0; k < columns; ++k) {
        auto failColumn = [&](const std::string& why) {
            error = path + ": column " + std::to_string(k) + " at byte " + std::to_string(at) + ": " + why;
            return false;
        };
        if (bytes.size() - at < kRecordBytes) return failColumn("the file ends in its record");
        const uint8_t* p = bytes.data() + at;
        // Take reads a value at p and moves p past it; p stays within the record, whose length was
        // checked just above.
        const uint32_t g = Take<uint32_t>(p);
        fired.column = Take<uint32_t>(p);
        fired.position = Take<int64_t>(p);
        fired.feed = Take<double>(p);
        const uint8_t engine = Take<uint8_t>(p);
        const uint8_t direction = Take<uint8_t>(p);
        const uint32_t size = Take<uint32_t>(p);
        if (g >= geometry.size() || engine > 1 || direction > 1) return failColumn("not a column record");
        if (bytes.size() - at - kRecordBytes < size) return failColumn("the file ends in its bytes");
        fired.engine = engine;
        fired.direction = direction != 0;
        fired.data.assign(p, p + size);
        at += kRecordBytes + size;
        if (g != current) {
            sheet.SetGeometry(geometry[g]);
            current = g;
        }
        sheet.AddColumn(fired);
    }
    // Bytes left after the last record the head counts refuse the file.
    if (at != bytes.size()) {
        error = path + ": " + std::to_string(bytes.size() - at) + " bytes after the last column";
        return false;
    }
    // The decoded dot count must equal the head's; a difference means the geometries or the bytes
    // do not decode as the writer's sheet did.
    if (sheet.DotCount() != size_t(dots)) {
        error = path + ": the columns hold " + std::to_string(sheet.DotCount()) + " dots, the head says " +
                std::to_string(dots);
        return false;
    }
    return true;
}

bool WriteSimSheetFiles(const CSimSheet& sheet, const std::string& folder)
{
    std::error_code ec;
    // A folder that cannot be made leaves ec set; both writes are then skipped and the log gives
    // its message.
    std::filesystem::create_directories(folder, ec);
    const std::filesystem::path base(folder);
    // The picture is drawn while the dots are written and synced: both only read the sheet.
    bool png = false;
    // png starts false, so a draw that never runs counts as a failure.
    auto draw = [&] { png = !ec && sheet.WritePng((base / kSimSheetPngName).string()); };
    std::thread picture;
    try {
        picture = std::thread(draw);
    } catch (const std::system_error&) {
        // When no thread can be started, the picture is drawn here first and the dots are written
        // after it.
        draw(); // no thread to spare: one after the other
    }
    const bool dots = !ec && WriteSimSheetDots((base / kSimSheetDotsName).string(), sheet);
    // The join has to come before png is read, since the helper thread sets it.
    if (picture.joinable()) picture.join();
    if (png && dots) {
        Logf(LogLevel::Info, "sim", "the sheet was written to %s (%zu dots)", folder.c_str(), sheet.DotCount());
        return true;
    }
    Logf(LogLevel::Error, "sim", "the sheet cannot be written to the folder %s%s%s", folder.c_str(), ec ? ": " : "",
         ec ? ec.message().c_str() : "");
    return false;
}
