/*
 * Shared helpers for the adjust-pattern tests: a stub rasteriser that draws each character as a
 * block and records every request, a temporary program folder removed again on destruction, zeroed
 * parameter and head-option blocks filled from a small configuration, and readers for file bytes,
 * section text and adjust-image headers. The tests create a folder and parameters, run the
 * generator, then read its output back with ReadBytes, Word and AdjImage::Read.
 */
#include "jobdriver/adjust/testing/pattern_fixture.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "common/checksum.h"
#include "platform/kernel/file_io.h"

// Only the box's top-left corner is used, so boxed and placed requests draw the same blocks.
bool CStubTextRaster::Draw(const MonoRaster& raster, const TextBox& box, std::string_view text, int pixelWidth,
                           int pixelHeight, bool turned)
{
    return DrawAt(raster, box.left, box.top, text, pixelWidth, pixelHeight, turned);
}

bool CStubTextRaster::DrawAt(const MonoRaster& raster, int x, int y, std::string_view text, int pixelWidth,
                             int pixelHeight, bool /*turned*/)
{
    calls.push_back({std::string(text), pixelWidth, pixelHeight});
    // The cell is half the given width, or half the height when no width is passed, and never
    // below 2. For example, height 24 with width 0 gives a cell of 12.
    const int cell = std::max(2, (pixelWidth > 0 ? pixelWidth : pixelHeight) / 2);
    for (size_t i = 0; i < text.size(); ++i) {
        // Block height is a quarter to all of the line height, chosen by the character code mod 4.
        // For example, '1' (49) at height 24 gives 24 * 2 / 4 = 12 rows.
        const int rows = std::max(1, pixelHeight * (1 + static_cast<unsigned char>(text[i]) % 4) / 4);
        for (int r = 0; r < rows; ++r)
            for (int col = 0; col < cell - 1; ++col) {
                const int X = x + int(i) * cell + col;
                const int Y = y + r;
                // Pixels off the raster are skipped, so text reaching past an edge is cut there.
                if (X < 0 || Y < 0 || X >= raster.width || Y >= raster.height) continue;
                // Bits run from the most significant bit first, and rows are raster.stride bytes
                // apart.
                raster.bits[size_t(Y) * size_t(raster.stride) + size_t(X / 8)] |= uint8_t(0x80u >> (X % 8));
            }
    }
    return true;
}

CPatternFolder::CPatternFolder(bool withTstFile)
{
    std::string pattern = (std::filesystem::temp_directory_path() / "adjust-test-XXXXXX").string();
    // mkdtemp fills in the XXXXXX suffix in place and creates the folder.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("no temporary folder");
    m_home = pattern;
    if (withTstFile) std::filesystem::create_directory(m_home + "/TstFile");
}

CPatternFolder::~CPatternFolder()
{
    std::error_code error;
    // The error_code overload keeps the destructor from throwing when removal fails.
    std::filesystem::remove_all(m_home, error);
}

std::vector<std::string> CPatternFolder::Files() const
{
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(m_home))
        if (entry.is_regular_file()) files.push_back(std::filesystem::relative(entry.path(), m_home).string());
    std::sort(files.begin(), files.end());
    return files;
}

std::unique_ptr<tag_PRINT_PARAM> MakeParam(const PatternConfig& config)
{
    auto p = std::make_unique<tag_PRINT_PARAM>();
    std::memset(p.get(), 0, sizeof *p);
    p->nColours = config.colours;
    p->nGroups = config.groups;
    p->nSplitCount = config.splits;
    p->nJetsPerGroup = config.jets;
    p->nJetRate = config.jetRate;
    p->nHeadType = config.headType;
    p->fYDpi = config.yDpi;
    p->fCalibDpi = config.xDpi;
    p->bGroupJoint = config.groupJoint;
    p->bHomeRight = config.directionSwap;
    p->nChannelCount = 256;
    p->nHeadGroups = 1;
    p->nDataLines = 64;
    // Every slot of the table is filled, even past the configured counts. For example, with 2
    // groups and 2 splits, colour 1, group 0, split 1 maps to channel (1 * 2 + 0) * 2 + 1 = 5.
    for (unsigned c = 0; c < 16; ++c)
        for (unsigned g = 0; g < 8; ++g)
            for (unsigned s = 0; s < 16; ++s)
                p->dwChannelMap[c][g][s] = (c * config.groups + g) * config.splits + s;
    return p;
}

std::unique_ptr<tag_PrintHeadOpt> MakeHeadOpt()
{
    auto opt = std::make_unique<tag_PrintHeadOpt>();
    std::memset(opt.get(), 0, sizeof *opt);
    const char* names[16] = {"K", "C", "M", "Y", "Lc", "Lm", "W", "V", "Or", "Gr", "Rd", "Bl", "S1", "S2", "S3", "S4"};
    for (int c = 0; c < 16; ++c)
        std::strncpy(opt->szColourName[c], names[c], sizeof opt->szColourName[c] - 1);
    return opt;
}

std::vector<uint8_t> ReadBytes(const std::string& path)
{
    std::vector<uint8_t> bytes;
    (void)ReadWholeFile(path, SIZE_MAX, bytes, MissingFile::Quiet);
    return bytes;
}

std::string ReadText(const std::string& path)
{
    std::string text;
    (void)ReadWholeFile(path, SIZE_MAX, text, MissingFile::Quiet);
    return text;
}

std::string SectionText(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\r\r\n";
    return text;
}

std::string ImageStamp(const std::vector<uint8_t>& image)
{
    char crc[16];
    // The CRC is written as eight uppercase hex digits.
    std::snprintf(crc, sizeof crc, "%08X", Crc32Standard(image.data(), image.size()));
    return SectionText({"[PIMAGE]", "{SIZE}=" + std::to_string(image.size()), std::string("{CRC}=") + crc});
}

int32_t Word(const std::vector<uint8_t>& bytes, size_t offset)
{
    // A word that would run past the end reads as -1, so a short file gives -1 header fields.
    if (offset + 4 > bytes.size()) return -1;
    return int32_t(uint32_t(bytes[offset]) | uint32_t(bytes[offset + 1]) << 8 | uint32_t(bytes[offset + 2]) << 16 |
                   uint32_t(bytes[offset + 3]) << 24);
}

AdjImage AdjImage::Read(const std::string& path)
{
    AdjImage image;
    image.bytes = ReadBytes(path);
    image.xDpi = Word(image.bytes, 4);
    image.yDpi = Word(image.bytes, 8);
    image.planeBytes = Word(image.bytes, 12);
    image.lines = Word(image.bytes, 16);
    image.planes = Word(image.bytes, 28);
    return image;
}

bool AdjImage::All(int line, int plane, int from, int to, uint8_t value) const
{
    const uint8_t* row = Plane(line, plane);
    for (int i = from; i <= to; ++i)
        if (row[i] != value) return false;
    return true;
}
