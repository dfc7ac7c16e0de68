/*
 * Writes a calibration pattern's image and section file. AdjHeaderBytes builds the 48-byte header.
 * WriteAdjPattern streams that header and each zeroed-then-filled line through a running CRC-32
 * and byte count into an atomic file. It then appends a [PIMAGE] stamp with that size and CRC to a
 * copy of the section text and commits the image before the section. Fmt and Fixed2 format section
 * values, and CBitCanvas is a 1-bit canvas, most significant bit first, whose drawing calls clip
 * to its bounds.
 */
#include "jobdriver/adjust/internal/adj_file.h"

#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "common/checksum.h"
#include "imagesrc/pellow/writers/print_writer.h"
#include "platform/kernel/file_io.h"
#include "platform/kernel/log.h"

// Compilation fails if the generic header kind ever differs from the size the adjust files use.
static_assert(HeaderFormatOf(PrintHeaderKind::Generic48).size == kAdjHeaderBytes);

std::vector<uint8_t> AdjHeaderBytes(const AdjHeader& header)
{
    // The generic 48-byte header with the adjust files' signature: one bit a pixel, as wide as a plane line's bits.
    PrintFileLayout layout;
    layout.kind = PrintHeaderKind::Generic48;
    layout.signature = kSigAdjustFile;
    layout.xDpi = header.xDpi;
    layout.yDpi = header.yDpi;
    layout.bytesPerLine = header.planeLineBytes;
    layout.height = header.lines;
    // Pixels are whole plane-line bits: 100 bytes gives 800 pixels.
    layout.width = int32_t(uint32_t(header.planeLineBytes) * 8u);
    layout.planes = header.planes;
    layout.bitsPerPixel = 1;
    return BuildPrintHeader(layout);
}

void CSectionText::Line(const std::string& text)
{
    m_bytes += text;
    m_bytes += "\r\r\n";
}

std::string Fmt(const char* format, ...)
{
    char buffer[256];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (n < 0) return {};
    // vsnprintf returns the full length, so longer output is cut to the 255 characters the buffer
    // held. An encoding error gives an empty string.
    return std::string(buffer, size_t(std::min<int>(n, int(sizeof buffer) - 1)));
}

std::string Fixed2(double value)
{
    char buffer[64];
    // to_chars ignores the locale and rounds to two places: 2.5 gives "2.50". Any failure falls
    // back to "0.00".
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
    if (result.ec != std::errc()) return "0.00";
    return std::string(buffer, result.ptr);
}

namespace {

// Removes an old section file that a pattern does not want (a missing one is fine).
void RemoveSectionFile(const std::string& path)
{
    std::error_code error;
    // The error_code overload reports through error instead of throwing, and removing a missing
    // file sets no error.
    std::filesystem::remove(path, error);
    if (error)
        Logf(LogLevel::Warning, kAdjModule, "old section file %s not removed: %s", path.c_str(),
             error.message().c_str());
}

} // namespace

bool WriteAdjPattern(const std::string& path, const AdjHeader& header, const AdjLineFill& fill,
                     const CSectionText* section)
{
    // Negative sizes are refused before any file is created.
    if (header.planeLineBytes < 0 || header.lines < 0 || header.planes < 0) {
        Logf(LogLevel::Error, kAdjModule, "%s: image of %d lines of %d planes of %d bytes refused", path.c_str(),
             header.lines, header.planes, header.planeLineBytes);
        return false;
    }
    CAtomicFile image;
    if (!image.Open(path)) {
        Logf(LogLevel::Error, kAdjModule, "%s cannot be created", path.c_str());
        return false;
    }
    // CRC-32 starts from all ones and is complemented when stamped.
    uint32_t crc = 0xFFFFFFFFu;
    uint64_t size = 0;
    // The size and CRC cover exactly the bytes written, header included, and so match what the
    // stamp describes.
    const auto put = [&](const uint8_t* data, size_t n) {
        crc = Crc32Update(crc, data, n);
        size += n;
        return image.Write(data, n);
    };
    const std::vector<uint8_t> head = AdjHeaderBytes(header);
    bool ok = put(head.data(), head.size());
    std::vector<uint8_t> line(size_t(header.planeLineBytes) * size_t(header.planes));
    for (int n = 0; ok && n < header.lines; ++n) {
        // Zeroed each line so the fill callback only has to set bits.
        std::fill(line.begin(), line.end(), uint8_t(0));
        fill(n, line.data());
        ok = put(line.data(), line.size());
    }
    if (!ok) {
        Logf(LogLevel::Error, kAdjModule, "%s not written", path.c_str());
        return false;
    }

    const std::string sectionPath = path + ".ini";
    CAtomicFile sectionFile;
    if (section) {
        // A copy, so the caller's section is left without the stamp, which is always its last
        // lines.
        CSectionText stamped = *section;
        stamped.Line("[PIMAGE]");
        stamped.Line(Fmt("{SIZE}=%llu", static_cast<unsigned long long>(size)));
        stamped.Line(Fmt("{CRC}=%08X", ~crc));
        // The section is written whole before the image is committed, so a failure here leaves the
        // image uncommitted.
        if (!sectionFile.Open(sectionPath) || !sectionFile.Write(stamped.Bytes().data(), stamped.Bytes().size())) {
            Logf(LogLevel::Error, kAdjModule, "section file %s not written", sectionPath.c_str());
            return false;
        }
    }
    // The image is renamed first, so the stamped section never appears before its image.
    if (!image.Commit()) {
        Logf(LogLevel::Error, kAdjModule, "%s not written", path.c_str());
        return false;
    }
    if (!section) {
        // An old section file is removed only once the new image is in place.
        RemoveSectionFile(sectionPath);
        return true;
    }
    if (!sectionFile.Commit()) {
        // At this point the new image is already in place without its section file.
        Logf(LogLevel::Error, kAdjModule, "section file %s not written: the pattern %s cannot be printed",
             sectionPath.c_str(), path.c_str());
        return false;
    }
    return true;
}

CBitCanvas::CBitCanvas(int width, int height)
    : m_width(std::max(0, width)), m_height(std::max(0, height)), m_stride(size_t(m_width) / 8),
      m_bits(m_stride * size_t(m_height), 0)
{
}

void CBitCanvas::SetRun(int y, int x, int count)
{
    if (y < 0 || y >= m_height) return;
    uint8_t* row = Row(y);
    // Pixel x lives in byte x / 8 under mask 0x80 >> x % 8, so x = 10 sets 0x20 in byte 1.
    // Negative starts clip to 0, and a count of zero or less sets nothing.
    for (int i = std::max(0, x); i < x + count && i < m_width; ++i)
        row[i / 8] |= uint8_t(0x80u >> (i % 8));
}

void CBitCanvas::ClearRun(int y, int x, int count)
{
    if (y < 0 || y >= m_height) return;
    uint8_t* row = Row(y);
    for (int i = std::max(0, x); i < x + count && i < m_width; ++i)
        row[i / 8] &= uint8_t(~(0x80u >> (i % 8)));
}

void CBitCanvas::SetColumn(int x, int y0, int y1)
{
    // y0 above y1 draws nothing, and each row goes through SetRun's clipping.
    for (int y = std::max(0, y0); y <= y1 && y < m_height; ++y)
        SetRun(y, x, 1);
}

void CBitCanvas::Hatch(int y, int x)
{
    // Rows outside the canvas are ignored, and horizontal clipping is left to SetBitRuns with the
    // canvas width.
    if (y < 0 || y >= m_height) return;
    CRipDrawTool::SetBitRuns(Row(y), m_width, x, 16, 4, 2);
}
