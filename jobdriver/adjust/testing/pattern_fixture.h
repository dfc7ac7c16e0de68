#pragma once
// What the pattern tests share: a rasteriser whose glyphs are plain blocks (stable bytes, no font needed), a
// private program folder with its "TstFile" folder, and a parameter block of a given configuration.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/pcs_records.h"
#include "common/print_param.h"
#include "platform/outside/textraster/textraster.h"

// Draws each character as a block as wide as half the line height (or half the given width) whose height
// depends on the character, top-aligned at the requested corner; records every request.
class CStubTextRaster final : public ITextRaster
{
  public:
    struct Call
    {
        std::string text;
        int pixelWidth;
        int pixelHeight;
    };
    bool Draw(const MonoRaster& raster, const TextBox& box, std::string_view text, int pixelWidth, int pixelHeight,
              bool turned) override;
    bool DrawAt(const MonoRaster& raster, int x, int y, std::string_view text, int pixelWidth, int pixelHeight,
                bool turned) override;
    std::vector<Call> calls;
};

class CPatternFolder
{
  public:
    // withTstFile: whether the pattern folder exists.
    explicit CPatternFolder(bool withTstFile = true);
    ~CPatternFolder();
    CPatternFolder(const CPatternFolder&) = delete;
    CPatternFolder& operator=(const CPatternFolder&) = delete;
    const std::string& Home() const { return m_home; }
    std::string Tst(const std::string& name) const { return m_home + "/TstFile/" + name; }
    // Every file under the folder, relative to it, sorted.
    std::vector<std::string> Files() const;

  private:
    std::string m_home;
};

struct PatternConfig
{
    unsigned colours = 2;
    unsigned groups = 1;
    unsigned splits = 1;
    unsigned jets = 64;
    unsigned jetRate = 1;
    unsigned headType = 0;
    float yDpi = 360.0f;
    float xDpi = 720.0f;
    unsigned groupJoint = 1;
    unsigned directionSwap = 0;
};

// A zeroed parameter block with the configuration; channel table: colour c, group g, split s on channel
// (c * groups + g) * splits + s; 256 channels, one print engine.
std::unique_ptr<tag_PRINT_PARAM> MakeParam(const PatternConfig& config);
// A configuration record whose colour names are "K", "C", "M", "Y", "Lc", ...
std::unique_ptr<tag_PrintHeadOpt> MakeHeadOpt();

// A file's whole content; empty when it cannot be read.
std::vector<uint8_t> ReadBytes(const std::string& path);
std::string ReadText(const std::string& path);
// Section file text from lines (each ending CR CR LF).
std::string SectionText(const std::vector<std::string>& lines);
// The lines a section file ends with: the stamp of the image it was written with (its size and CRC-32).
std::string ImageStamp(const std::vector<uint8_t>& image);
// Little-endian word of a file at offset.
int32_t Word(const std::vector<uint8_t>& bytes, size_t offset);

// An adjust file read back: header words and the raster by line and plane.
struct AdjImage
{
    std::vector<uint8_t> bytes;
    int xDpi = 0, yDpi = 0, planeBytes = 0, lines = 0, planes = 0;

    static AdjImage Read(const std::string& path);
    bool SizeMatches() const { return bytes.size() == 48u + size_t(planeBytes) * size_t(lines) * size_t(planes); }
    const uint8_t* Plane(int line, int plane) const
    {
        return bytes.data() + 48 + (size_t(line) * size_t(planes) + size_t(plane)) * size_t(planeBytes);
    }
    bool Pixel(int line, int plane, int x) const { return (Plane(line, plane)[x / 8] >> (7 - x % 8)) & 1; }
    // Bytes from..to (inclusive) of a plane line all equal to value.
    bool All(int line, int plane, int from, int to, uint8_t value) const;
};
