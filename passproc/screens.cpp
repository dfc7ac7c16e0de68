/*
 * Builds halftone screens and pixel masks as rows of bits, most significant bit first.
 * CHalftoneTemplate loads a template library once and converts grey images through three entry
 * points looked up by name. FlatScreen feeds it a uniform grey image, and DotMask widens each
 * screen bit to several bits. Mask data files hold fixed-size records, which ExpandMaskRecords
 * repeats down the rows and across each row. MakeTwoOfThreeMask prefers the first mask file and
 * otherwise splits a grey-85 screen into a pair of rows. ParseNetDotFile checks a one-bit dot
 * pattern file and copies out its rows. Each free wrapper builds a new template object, so it
 * loads the library on every call.
 */
#include "passproc/internal/screens.h"

#include <algorithm>
#include <cstring>

#include "passproc/internal/bits.h"
#include "passproc/internal/passlog.h"
#include "passproc/internal/zeroed_pages.h"
#include "platform/kernel/file_io.h"
#include "platform/kernel/system.h"

// Mask data files, chosen by the file index in LoadMaskFile; index 0 is the file the two-of-three
// mask reads first.
const char* const kMaskFileNames[4] = {"M23.dll", "M12.dll", "M13.dll", "M14.dll"};

namespace {

// Largest mask data file read: far more records than any mask uses.
constexpr size_t kMaskFileMaxBytes = size_t(4096) * kMaskRecordBytes;

using ReadyFn = int (*)();
using ConvertFn = int (*)(unsigned char*, unsigned char*, int, int);
using ReleaseFn = int (*)();

// Sets count consecutive bits starting at firstBit, most significant bit first, and may cross byte
// boundaries. For example, firstBit 6 with count 3 sets the two low bits of byte 0 and the top bit
// of byte 1.
inline void SetBits(uint8_t* row, size_t firstBit, int count)
{
    for (int i = 0; i < count; ++i) {
        const size_t bit = firstBit + size_t(i);
        row[bit / 8] |= uint8_t(0x80u >> (bit % 8));
    }
}

// Returns a zeroed block, or null when the allocation fails; every caller passes that null on as
// its own result.
ScreenBlock Allocate(size_t bytes)
{
    ScreenBlock block(new (std::nothrow) uint8_t[bytes]);
    if (block) std::memset(block.get(), 0, bytes);
    return block;
}

} // namespace

CHalftoneTemplate::CHalftoneTemplate(const std::string& folder)
{
    if (!m_lib.Load(folder, kTemplateLibraryName))
        PassLog(LogLevel::Warning, "halftone template library not loaded from %s", folder.c_str());
}

// Returns null when the library is not loaded or the arguments do not fit. The row length must be
// a positive multiple of 4, and the width must fit in its 8 × rowLength bits.
ScreenBlock CHalftoneTemplate::Halftone(const uint8_t* grey, int rowLength, int width, int height) const
{
    if (!m_lib.IsLoaded()) return nullptr;
    if (rowLength % 4 != 0 || rowLength <= 0 || width <= 0 || height <= 0 || !grey ||
        int64_t(width) > int64_t(rowLength) * 8) {
        PassLog(LogLevel::Warning, "no screen of row length %d for %d x %d pixels", rowLength, width, height);
        return nullptr;
    }
    const auto ready = m_lib.GetProcAs<ReadyFn>("jfnjifhwowo0");
    const auto convert = m_lib.GetProcAs<ConvertFn>("jfnjifhwowo1");
    const auto release = m_lib.GetProcAs<ReleaseFn>("jfnjifhwowo4");
    ScreenBlock block;
    // Convert only runs after ready reports nonzero, and a convert result of 0 counts as a
    // refusal. Release is called whenever it was found, including after a failure.
    if (ready && convert && ready() != 0) {
        // The block holds one row of rowLength bytes per image row, plus 1024 spare bytes.
        block = Allocate(size_t(rowLength) * size_t(height) + 1024);
        if (block && convert(const_cast<unsigned char*>(grey), block.get(), width, height) == 0) {
            PassLog(LogLevel::Warning, "halftone template library refused a %d x %d screen", width, height);
            block.reset();
        }
    } else {
        PassLog(LogLevel::Warning, "halftone template library incomplete or not ready");
    }
    if (release) release();
    return block;
}

// Halftones a grey image 8 × rowLength pixels wide, all of value grey. With rowLength 64 that is
// 512 one-byte pixels per row. The tests show about (255 − grey)/255 of the bits set.
ScreenBlock CHalftoneTemplate::FlatScreen(int rowLength, int height, int grey) const
{
    if (rowLength <= 0 || height <= 0) return nullptr;
    const std::vector<uint8_t> image = MappedBytes(size_t(rowLength) * 8 * size_t(height), static_cast<uint8_t>(grey));
    return Halftone(image.data(), rowLength, rowLength * 8, height);
}

ScreenBlock TemplateHalftone(const std::string& folder, const uint8_t* grey, int rowLength, int width, int height)
{
    return CHalftoneTemplate(folder).Halftone(grey, rowLength, width, height);
}

ScreenBlock MakeFlatScreen(const std::string& folder, int rowLength, int height, int grey)
{
    return CHalftoneTemplate(folder).FlatScreen(rowLength, height, grey);
}

// Row r takes record r modulo the record count. Each of the first take record bytes' bits becomes
// pixelBits bits, and that widened prefix then repeats along the row. No records, or any
// non-positive size, gives null.
ScreenBlock ExpandMaskRecords(const std::vector<uint8_t>& file, int rowLength, int rows, int pixelBits)
{
    const size_t records = file.size() / kMaskRecordBytes;
    if (records == 0 || rowLength <= 0 || rows <= 0 || pixelBits <= 0) return nullptr;
    const size_t length = size_t(rowLength);
    ScreenBlock mask = Allocate(size_t(rows) * length + 128);
    if (!mask) return nullptr;
    // Example: a 12-byte row at 2 bits per pixel takes 6 record bytes, which widen to 12. A 5-byte
    // row at 4 bits per pixel takes 1 record byte, which widens to 4 and is repeated from byte 4
    // on.
    const size_t take = std::min<size_t>(length / size_t(pixelBits), kMaskRecordBytes);
    const size_t widened = take * size_t(pixelBits);
    for (int r = 0; r < rows; ++r) {
        const uint8_t* record = file.data() + (size_t(r) % records) * kMaskRecordBytes;
        uint8_t* row = mask.get() + size_t(r) * length;
        for (size_t j = 0; j < take * 8; ++j) {
            if (BitAt(record, j)) SetBits(row, j * size_t(pixelBits), pixelBits);
        }
        // When the row is shorter than one pixel, take is 0 and nothing is widened or repeated;
        // the row stays blank.
        if (widened == 0) continue;
        for (size_t at = widened; at < length; at += widened)
            std::memcpy(row + at, row, std::min(widened, length - at));
    }
    return mask;
}

ScreenBlock LoadMaskFile(const std::string& folder, int rowLength, int rows, int pixelBits, int fileIndex)
{
    // Only indices 0 to 3 name a file. A missing, unreadable or too-short file gives null, and
    // callers treat that as no file.
    if (fileIndex < 0 || fileIndex >= 4) return nullptr;
    std::vector<uint8_t> file;
    if (ReadWholeFile(JoinPath(folder, kMaskFileNames[fileIndex]), kMaskFileMaxBytes, file) != ReadResult::Ok)
        return nullptr;
    return ExpandMaskRecords(file, rowLength, rows, pixelBits);
}

ScreenBlock MakeDotMask(const std::string& folder, int rowLength, int widen, int rows, int grey)
{
    return CHalftoneTemplate(folder).DotMask(rowLength, widen, rows, grey);
}

ScreenBlock CHalftoneTemplate::DotMask(int rowLength, int widen, int rows, int grey) const
{
    if (rowLength <= 0 || widen <= 0 || rows <= 0) return nullptr;
    // The screen row is rowLength / widen bytes, rounded up to a multiple of 4 for the library.
    // For example, 64 bytes with widen 2 gives a 32-byte screen, which is 256 pixels.
    const int screenLength = (rowLength / widen + 3) / 4 * 4;
    ScreenBlock screen = FlatScreen(screenLength, rows, grey);
    if (!screen) return nullptr;
    ScreenBlock mask = Allocate(size_t(rows) * size_t(rowLength));
    if (!mask) return nullptr;
    for (int r = 0; r < rows; ++r) {
        const uint8_t* src = screen.get() + size_t(r) * size_t(screenLength);
        uint8_t* row = mask.get() + size_t(r) * size_t(rowLength);
        if (widen == 1) {
            std::memcpy(row, src, size_t(rowLength));
            continue;
        }
        // The masks' screens are sparse (a few dots in a hundred): blank source bytes are passed over whole.
        const size_t bytes = size_t(rowLength / widen);
        for (size_t byte = 0; byte < bytes; ++byte) {
            if (src[byte] == 0) continue;
            for (size_t j = byte * 8; j < byte * 8 + 8; ++j)
                if (BitAt(src, j)) SetBits(row, j * size_t(widen), widen);
        }
    }
    return mask;
}

ScreenBlock MakeTwoOfThreeMask(const std::string& folder, int rowLength, int pixelBits, int rows)
{
    if (rowLength <= 0 || pixelBits <= 0 || rows <= 0) return nullptr;
    // The file must supply two mask rows per requested row; only when it gives nothing is a screen
    // made.
    if (ScreenBlock fromFile = LoadMaskFile(folder, rowLength, 2 * rows, pixelBits, 0)) return fromFile;
    const int screenLength = (rowLength / pixelBits + 3) / 4 * 4;
    // Grey 85 sets about two thirds of the screen's bits.
    ScreenBlock screen = MakeFlatScreen(folder, screenLength, rows, 85);
    if (!screen) return nullptr;
    const size_t length = size_t(rowLength);
    ScreenBlock mask = Allocate(2 * size_t(rows) * length + 1024);
    if (!mask) return nullptr;
    const size_t rowBits = length * 8;
    // Each set screen bit goes into mask a, and every other set bit also goes into b. The toggle
    // is never reset, so it carries from row to row. Each clear bit goes into b only. Every pixel
    // thus lands in at least one mask, each mask covers about two thirds, and about one third
    // lands in both.
    int toggle = 0;
    for (int r = 0; r < rows; ++r) {
        const uint8_t* src = screen.get() + size_t(r) * size_t(screenLength);
        uint8_t* a = mask.get() + 2 * size_t(r) * length;
        uint8_t* b = a + length;
        // The rounded-up screen can run past the row. For example, 100 bytes at 2 bits per pixel
        // gives a 52-byte screen of 416 pixels against the row's 800 bits, and pixels past bit 800
        // get no bits.
        for (size_t j = 0; j < size_t(screenLength) * 8; ++j) {
            const size_t at = j * size_t(pixelBits);
            // A pixel the row's end cuts keeps the bits before the end: only the bits beyond it are dropped.
            const int bits = at >= rowBits ? 0 : int(std::min(size_t(pixelBits), rowBits - at));
            if (BitAt(src, j)) {
                if (bits > 0) {
                    SetBits(a, at, bits);
                    if (toggle) SetBits(b, at, bits);
                }
                toggle ^= 1;
            } else if (bits > 0) {
                SetBits(b, at, bits);
            }
        }
    }
    return mask;
}

// Header fields are read little-endian: the row count at offset 22, bits per pixel at 28 and pixel
// data size at 34. Rows start at byte 62, so a file needs at least 63 bytes. Each refusal logs one
// line with its reason.
bool ParseNetDotFile(const std::vector<uint8_t>& file, int minRows, tag_NetDotData* out)
{
    if (!out) return false;
    if (file.size() < 63) {
        PassLog(LogLevel::Warning, "dot pattern file refused: %zu bytes, shorter than its header and one row",
                file.size());
        return false;
    }
    auto u16 = [&](size_t at) { return uint32_t(file[at]) | uint32_t(file[at + 1]) << 8; };
    auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
    const int32_t height = static_cast<int32_t>(u32(22));
    const uint32_t bitsPerPixel = u16(28);
    const uint32_t dataSize = u32(34);
    if (bitsPerPixel != 1) {
        PassLog(LogLevel::Warning, "dot pattern file refused: %u bits a pixel, not 1", bitsPerPixel);
        return false;
    }
    if (height < minRows) {
        PassLog(LogLevel::Warning, "dot pattern file refused: %d rows, fewer than the %d nozzles used", height,
                minRows);
        return false;
    }
    // A pattern without rows would divide by zero below, and rows past the end of the file would be copied
    // from memory that was never read.
    if (height <= 0) {
        PassLog(LogLevel::Warning, "dot pattern file refused: no rows");
        return false;
    }
    // Rows are dataSize / height bytes apart, and 4 bytes of each stride longer than 4 are left
    // out. For example, a stride of 12 keeps 8 bytes per row.
    const size_t stride = dataSize / uint32_t(height);
    const size_t rowLength = stride > 4 ? stride - 4 : stride;
    const size_t pixels = file.size() - 62;
    // The last row must end within the bytes after offset 62.
    if (size_t(height - 1) * stride + rowLength > pixels || size_t(height) > pixels + 1) {
        PassLog(LogLevel::Warning, "dot pattern file refused: %d rows of %zu bytes do not fit in the file", height,
                stride);
        return false;
    }
    // When the three bytes at 54 to 56 are all zero (and there is data), every copied byte is
    // inverted.
    const bool invert = file[54] == 0 && file[55] == 0 && file[56] == 0 && dataSize != 0;
    ScreenBlock block = Allocate(size_t(dataSize) + 16384);
    if (!block) return false;
    // The kept bytes of each row are packed back to back at rowLength into a block of dataSize
    // plus 16384 bytes.
    for (int32_t i = 0; i < height; ++i) {
        const uint8_t* src = file.data() + 62 + size_t(i) * stride;
        uint8_t* dst = block.get() + size_t(i) * rowLength;
        for (size_t k = 0; k < rowLength; ++k)
            dst[k] = invert ? uint8_t(~src[k]) : src[k];
    }
    out->pData = std::move(block);
    out->nDataSize = static_cast<int32_t>(dataSize);
    out->nRowLength = static_cast<int32_t>(rowLength);
    out->nRows = height;
    return true;
}
