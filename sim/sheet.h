#pragma once
// The printed sheet: every fired column decoded into the dots the heads put on the media, placed where the
// machine's geometry puts them.
//
// How the board and heads turn a column into dots (the board is wired for the pass data's column layout):
// - A column of engine e holds the blocks of the engine's channels one after the other, in ascending channel
//   order: slot s is the s-th channel of the engine's list, its block the bytes [s * B, (s + 1) * B) with
//   B = rows * bits per dot / 8. The bits per dot are those of the gray mode the heads are driven at, which the
//   column's length gives; the heads fire at their own depth (the geometry's bits a dot) and take a dot's most
//   significant bits: a 4-bit value v fires v >> 2 on 2-bit heads, a 1-bit 1 fires 2.
// - In a block, data row p and pixel bit q (q = 0 the pixel's most significant bit) are block bit p * b + q,
//   least significant bit first within a byte. A non-zero value is a dot of that value.
// - Data row p is source row p, or rows - 1 - p when the channel takes its rows reversed; the source row minus
//   the leading rows is the nozzle k of the channel's nozzle line l, the head's physical nozzle l + lines * k.
//   A set bit on a row that drives no nozzle (a leading or pad row) is a fault, recorded, not a dot.
// - Across: the print encoder's value at the firing plus the channel's physical X offset (encoder counts).
//   Along: the feed position at the firing (feed-axis counts / feed scale) plus the head's physical Y offset plus
//   the nozzle's row (nozzle pitch feed units a nozzle).
#include "sim/engines.h"

#include "sim/velkor_sim_export.h"
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <string>
#include <vector>

VELKOR_SIM_INTERFACE_BEGIN

struct tag_PRINT_PARAM;

// One board channel's place on the carriage.
struct SimSheetChannel
{
    int channel = 0; // board channel number
    int colour = 0;  // head row r
    int group = 0;   // stacked head c
    int part = 0;    // nozzle line l of the head
    int plane = 0;   // colour plane the channel prints
    bool reversedRows = false;
    int64_t xOffset = 0; // physical X offset from the carriage reference, encoder counts
    double yOffset = 0;  // physical Y offset of the channel's head, feed units
};

struct SimSheetGeometry
{
    int rows = 8;        // data rows per channel in a column
    int leadingRows = 0; // rows before nozzle 0
    int bitsPerDot = 1;  // the heads' bits a dot: 1, 2 or 4
    int nozzlesPerLine = 8;
    int lines = 1;           // nozzle lines per head
    double nozzlePitch = 48; // feed units from one physical nozzle to the next
    double feedScale = 1;    // feed-axis counts per feed unit
    // Encoder counts every dot of a direction-1 column lands apart from where its channel's offset puts it: a
    // carriage whose return passes are out of register with its forward passes (0 on a calibrated machine).
    int64_t backShift = 0;
    std::vector<SimSheetChannel> engines[2]; // per engine, its channels in slot order
};

// The ideal machine a parameter block describes: engine e takes the used channels of head group e (channel
// ch is in group ch / (channels / head groups); used: named by the channel map) in ascending order; each
// channel's X offset is its direction-0 offset from the block rounded to whole X units (xUnit = X step times
// X divider, the job's), negative offsets 0; Y offsets as the block has them; rows reversed for heads mounted
// the block's way (by channel parity on the head types wired that way). Heads with a nozzle layout of their own
// (HasOwnNozzleLayout) are placed as plain heads, and the log says so.
SimSheetGeometry SimSheetGeometryFromParam(const tag_PRINT_PARAM& param, int bitsPerDot, int xUnit);

// The one-byte fields last, side by side: 40 bytes a dot rather than 48 (a sheet holds millions).
struct SimDot
{
    int64_t x = 0; // encoder counts
    double y = 0;  // feed units
    int plane = 0;
    int channel = 0;
    int nozzle = 0; // physical nozzle of the head
    int engine = 0;
    uint32_t column = 0; // the engine's column index in its pass
    uint8_t value = 0;
    bool direction = false;
};

enum class SimSheetFaultKind {
    NoNozzle,     // a set bit on a row that drives no nozzle
    ColumnLength, // the column's bytes are not the engine's channel blocks
    NoChannels,   // a column of an engine with no channels
};

struct SimSheetFault
{
    SimSheetFaultKind kind = SimSheetFaultKind::NoNozzle;
    int engine = 0;
    uint32_t column = 0;
    int64_t position = 0;
    int channel = -1;
    int row = -1; // data row
};

struct SimPngOptions
{
    int64_t xPerPixel = 1; // encoder counts a pixel
    double yPerPixel = 48; // feed units a pixel
    int margin = 2;        // white pixels around the dots
};

// A sheet whose picture at the asked pixel size would be wider or taller than this many pixels is drawn smaller:
// each picture pixel then covers a square of n x n of the asked pixels (n whole, the least that brings the sheet
// within kSimPngScaledSide pixels either way), in each plane's ink as strong as the share of dots it holds, with
// a band under the sheet that gives its scale and a legend of the planes' inks.
inline constexpr int64_t kSimPngFullSide = 8192;
inline constexpr int64_t kSimPngScaledSide = 2048;

// A decoded column as the sheet keeps it: the bytes as fired (a dead nozzle's bits cleared) with their place, read
// with the geometry it was decoded with (its index in Geometries()).
struct SimSheetColumn
{
    size_t geometry = 0;
    int engine = 0;
    uint32_t column = 0;
    int64_t position = 0;
    double feed = 0; // feed-axis counts
    bool direction = false;
    const uint8_t* data = nullptr;
    size_t size = 0;
};

class CSimSheet
{
  public:
    explicit CSimSheet(SimSheetGeometry geometry = {});
    ~CSimSheet();
    CSimSheet(const CSimSheet&) = delete;
    CSimSheet& operator=(const CSimSheet&) = delete;

    // Keeps the columns in a file of its own in folder (made when missing) rather than in memory, so that the sheet
    // of a print however long takes the same memory: each few megabytes of columns go to the file as they fill,
    // and are read back from it whenever the dots, the columns or the picture are asked for. The file has no name
    // (it goes with the sheet or the process). Only on a sheet that keeps no column yet; false (logged) when the
    // file cannot be made there: the columns stay in memory.
    [[nodiscard]] bool KeepColumnsInFile(const std::string& folder);

    // The geometry the next columns are decoded with; the columns already decoded keep theirs.
    void SetGeometry(const SimSheetGeometry& geometry);
    SimSheetGeometry Geometry() const;

    // Decodes one fired column (its feed position and bytes as fired) into dots.
    void AddColumn(const SimFiredColumn& column);
    void AddColumns(const std::vector<SimFiredColumn>& columns);
    void Clear();

    // Fault knob: the nozzle that data row dataRow of a channel drives never fires (its set bits leave no dot).
    // Kept across Clear and SetGeometry.
    void SetDeadNozzle(int channel, int dataRow, bool dead = true);

    std::vector<SimDot> Dots() const;
    // Each dot in the order Dots() lists them, without copying them all first (a print can leave hundreds of
    // millions). The sheet is locked meanwhile: visit must not call the sheet.
    void ForEachDot(const std::function<void(const SimDot&)>& visit) const;
    std::vector<SimDot> Plane(int plane) const;
    // Dots per colour plane.
    std::map<int, std::vector<SimDot>> Planes() const;
    size_t DotCount() const;
    std::vector<SimSheetFault> Faults() const;
    size_t Columns() const; // columns decoded

    // The sheet as it is kept: the geometries its columns were decoded with, and every column that left a dot, in
    // the order they were added (the dots decode from them in the order Dots() lists them). The sheet is locked
    // while visit runs: visit must not call the sheet.
    std::vector<SimSheetGeometry> Geometries() const;
    size_t KeptColumns() const; // the columns ForEachColumn visits
    // The memory the kept columns take (a file's sheet: its chunk being filled).
    size_t ColumnBytesInMemory() const;
    void ForEachColumn(const std::function<void(const SimSheetColumn&)>& visit) const;

    // A picture of the sheet on white, one colour per plane (cyan, magenta, yellow, black, then others; a
    // smaller value lighter), cut to the dots plus the margin; drawn smaller, with its scale and legend, when it
    // would be larger than kSimPngFullSide pixels either way. False (logged) when it cannot be written.
    [[nodiscard]] bool WritePng(const std::string& path, const SimPngOptions& options = {}) const;

  private:
    struct Bounds
    {
        int64_t x0 = 0, x1 = 0;
        double y0 = 0, y1 = 0;
    };

    mutable std::shared_mutex m_mutex; // readers share it: the picture and the dots file are written at once
    // The geometries columns were decoded with; the last one decodes the next column.
    std::vector<SimSheetGeometry> m_geometries;
    // The columns that left dots, each a record (its place, then its bytes as fired: the dots file's record) in
    // chunks that never move: a sheet of hundreds of millions of dots keeps the bitmaps they came from (a bit or a
    // few a dot), never the dots themselves. A chunk holds whole records; a column larger than a chunk gets one of
    // its own. Clear keeps the chunks' memory, emptied, for the next decode to fill. A chunk's memory is not
    // cleared when made: each byte is written before it is read, and its pages are first touched as the columns
    // fill it (a sheet of a few columns maps a few pages). The first chunk is small and each next one twice the
    // last, up to kChunkBytes: the sheet of a short print (a test's, a calibration pattern's) then takes memory the
    // allocator hands out again, not a fresh mapping.
    // A sheet that keeps its columns in a file (KeepColumnsInFile) writes each chunk there once it is full and fills
    // the next in the same memory: whatever it prints, it holds one chunk and a few numbers a chunk in memory.
    static constexpr size_t kFirstChunkBytes = size_t(64) << 10;
    static constexpr size_t kChunkBytes = size_t(4) << 20;
    struct Chunk
    {
        size_t first = 0;                 // the index of its first column among the kept ones
        size_t used = 0;                  // bytes of its records
        int64_t at = -1;                  // where it lies in the file, once written there
        std::unique_ptr<uint8_t[]> bytes; // in memory (null once in the file)
        size_t size = 0;
    };
    std::vector<Chunk> m_chunks;
    size_t m_chunk = 0;        // the chunk being filled
    size_t m_kept = 0;         // columns kept
    size_t m_lastGeometry = 0; // of the last column kept
    int m_file = -1;           // the file the full chunks go to (KeepColumnsInFile), or none
    bool m_toFile = false;     // full chunks go there (not after a write it refused, until Clear)
    int64_t m_fileBytes = 0;
    std::string m_fileFolder; // for the log
    size_t m_dotCount = 0;
    Bounds m_bounds; // of every dot, when there are any
    std::vector<SimSheetFault> m_faults;
    size_t m_columns = 0;
    std::set<std::pair<int, int>> m_dead; // (channel, data row)

    // With the lock held.
    uint8_t* Reserve(size_t size);
    void Release(size_t size);
    bool WriteChunk(Chunk& chunk);
    // The kept columns [first, last) in the order they were added, read back from the file where they lie there;
    // false (logged) when the file does not give them back. sheet_decode.h.
    template <typename Visit> bool EachColumnLocked(Visit&& visit, size_t first = 0, size_t last = SIZE_MAX) const;
    // The dots of the kept columns first to last.
    template <typename Visit> bool EachDotLocked(Visit&& visit, size_t first = 0, size_t last = SIZE_MAX) const;
    std::vector<SimDot> DotsLocked() const;
    bool WritePngLocked(const std::string& path, const SimPngOptions& options) const;
    bool WriteScaledPngLocked(const std::string& path, const SimPngOptions& options, int64_t width,
                              int64_t height) const;
};

// The sheet's dots as a file of ours (sim/README.md, "The sheet written at exit"), whole or not at all: a text
// head with the geometries, then every column that left a dot as its bytes with its place, from which the reader
// decodes the dots as the sheet does. False (logged) when it cannot be written.
[[nodiscard]] bool WriteSimSheetDots(const std::string& path, const CSimSheet& sheet);
// Reads such a file back into a sheet (empty first), which then lists the dots the written sheet listed.
// False with the reason (naming the line, or the column and its byte) when the file is not one whole.
[[nodiscard]] bool ReadSimSheetColumns(const std::string& path, CSimSheet& sheet, std::string& error);
inline constexpr const char* kSimSheetDotsMagic = "velkor-sheet-dots";

// The files the sheet is written as into a folder: its picture (WritePng with the default options) and its dots.
inline constexpr const char* kSimSheetPngName = "sheet.png";
inline constexpr const char* kSimSheetDotsName = "sheet.dots";
// Writes both into folder (made when missing). False when either cannot be written; the log names the folder.
[[nodiscard]] bool WriteSimSheetFiles(const CSimSheet& sheet, const std::string& folder);

// Writes an 8-bit RGB picture (width * height * 3 bytes, rows top down) as a PNG file, whole or not at all.
[[nodiscard]] bool WriteSimPng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgb);

VELKOR_SIM_INTERFACE_END
