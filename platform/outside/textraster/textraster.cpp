#include "platform/outside/textraster/textraster.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cctype>
#include <mutex>
#include <vector>

#include "platform/kernel/log.h"

namespace {

constexpr const char* kModule = "textraster";
constexpr const char* kDefaultFamily = "Arial";

bool SameFamily(const std::string& a, const char* b)
{
    if (!b) return false;
    std::string x = a, y = b;
    auto lower = [](std::string& s) {
        for (char& c : s)
            c = char(std::tolower(static_cast<unsigned char>(c)));
    };
    lower(x);
    lower(y);
    return x == y;
}

// The font file that the configuration picks for family, and the family of that file.
bool Match(const std::string& family, std::string* file, std::string* matchedFamily)
{
    static std::mutex lock; // the configuration is loaded once and read under one lock
    std::lock_guard<std::mutex> guard(lock);
    if (!FcInit()) return false;
    FcPattern* pattern = FcPatternCreate();
    if (!pattern) return false;
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match) return false;
    FcChar8* path = nullptr;
    FcChar8* name = nullptr;
    // Reads the font file and family from the match and copies both into strings before
    // FcPatternDestroy frees the memory they point into. Only the file decides the result; the
    // family is left unchanged when the match carries none.
    const bool found = FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path;
    if (found) *file = reinterpret_cast<const char*>(path);
    if (FcPatternGetString(match, FC_FAMILY, 0, &name) == FcResultMatch && name)
        *matchedFamily = reinterpret_cast<const char*>(name);
    FcPatternDestroy(match);
    return found;
}

class CFontTextRaster final : public ITextRaster
{
  public:
    ~CFontTextRaster() override
    {
        if (m_face) FT_Done_Face(m_face);
        if (m_library) FT_Done_FreeType(m_library);
    }
    bool Load(const std::string& file)
    {
        if (FT_Init_FreeType(&m_library) != 0) {
            m_library = nullptr;
            Log(LogLevel::Error, kModule, "the font library did not start");
            return false;
        }
        // When the face fails, the FreeType library stays set and is released by the destructor.
        // Each null reset keeps the destructor from freeing a handle that was never made.
        if (FT_New_Face(m_library, file.c_str(), 0, &m_face) != 0) {
            m_face = nullptr;
            Logf(LogLevel::Error, kModule, "font file %s not loaded", file.c_str());
            return false;
        }
        return true;
    }

    bool Draw(const MonoRaster& raster, const TextBox& box, std::string_view text, int pixelWidth, int pixelHeight,
              bool turned) override
    {
        return Render(raster, &box, 0, 0, text, pixelWidth, pixelHeight, turned);
    }
    bool DrawAt(const MonoRaster& raster, int x, int y, std::string_view text, int pixelWidth, int pixelHeight,
                bool turned) override
    {
        return Render(raster, nullptr, x, y, text, pixelWidth, pixelHeight, turned);
    }

  private:
    bool Render(const MonoRaster& raster, const TextBox* boxOrNull, int atX, int atY, std::string_view text,
                int pixelWidth, int pixelHeight, bool turned)
    {
        // A null raster or a height of 0 or less is refused. A negative width is clamped to 0,
        // which FT_Set_Pixel_Sizes takes as the width that goes with the height.
        if (!raster.bits || pixelHeight <= 0) {
            Logf(LogLevel::Warning, kModule, "text of %d pixels not drawn", pixelHeight);
            return false;
        }
        if (FT_Set_Pixel_Sizes(m_face, FT_UInt(std::max(0, pixelWidth)), FT_UInt(pixelHeight)) != 0) {
            Logf(LogLevel::Warning, kModule, "no size %d x %d in the face", pixelWidth, pixelHeight);
            return false;
        }
        // The line on a canvas of one byte a pixel: the advance of every glyph wide, ascender to descender high.
        const int ascender = int(m_face->size->metrics.ascender >> 6);
        const int lineHeight = std::max(1, ascender - int(m_face->size->metrics.descender >> 6));
        int lineWidth = 0;
        // This first pass only measures, summing advances. Each byte is looked up as its own
        // character code, and a byte whose glyph fails to load adds no width.
        for (char c : text) {
            if (FT_Load_Char(m_face, static_cast<unsigned char>(c), FT_LOAD_DEFAULT) == 0)
                lineWidth += int(m_face->glyph->advance.x >> 6);
        }
        // Empty text still gets a 1 x 1 canvas without ink, and Render returns true.
        lineWidth = std::max(1, lineWidth);
        std::vector<uint8_t> canvas(size_t(lineWidth) * size_t(lineHeight), 0);
        int penX = 0;
        for (char c : text) {
            if (FT_Load_Char(m_face, static_cast<unsigned char>(c), FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) != 0)
                continue;
            const FT_GlyphSlot g = m_face->glyph;
            const FT_Bitmap& bm = g->bitmap;
            for (unsigned r = 0; r < bm.rows; ++r) {
                for (unsigned col = 0; col < bm.width; ++col) {
                    const uint8_t* row = bm.buffer + int(r) * bm.pitch;
                    const bool ink =
                        bm.pixel_mode == FT_PIXEL_MODE_MONO ? (row[col / 8] >> (7 - col % 8)) & 1 : row[col] >= 128;
                    if (!ink) continue;
                    const int x = penX + g->bitmap_left + int(col);
                    // ascender - bitmap_top puts the glyph's top edge relative to the top of the
                    // line, so every glyph shares one baseline.
                    const int y = ascender - g->bitmap_top + int(r);
                    if (x >= 0 && y >= 0 && x < lineWidth && y < lineHeight) canvas[size_t(y) * lineWidth + x] = 1;
                }
            }
            penX += int(g->advance.x >> 6);
        }
        // Centred in the box; turned, the canvas's top edge lies on the box's left.
        const int outW = turned ? lineHeight : lineWidth;
        const int outH = turned ? lineWidth : lineHeight;
        const TextBox box =
            boxOrNull ? *boxOrNull : TextBox{atX, atY - (turned ? outH - 1 : 0), raster.width, raster.height};
        const int x0 = boxOrNull ? box.left + (box.right - box.left + 1 - outW) / 2 : box.left;
        const int y0 = boxOrNull ? box.top + (box.bottom - box.top + 1 - outH) / 2 : box.top;
        for (int y = 0; y < lineHeight; ++y) {
            for (int x = 0; x < lineWidth; ++x) {
                if (!canvas[size_t(y) * lineWidth + x]) continue;
                // Turned, canvas row y becomes column y, so the line's top lies on the left.
                // Canvas column x becomes row lineWidth - 1 - x, so the first character lands at
                // the bottom and the text reads upwards.
                const int X = x0 + (turned ? y : x);
                const int Y = y0 + (turned ? lineWidth - 1 - x : y);
                if (X < box.left || X > box.right || Y < box.top || Y > box.bottom) continue;
                if (X < 0 || Y < 0 || X >= raster.width || Y >= raster.height) continue;
                // Sets the pixel's bit in its byte, most significant bit first. Clear bits are
                // never written, so ink already in the raster stays.
                raster.bits[size_t(Y) * size_t(raster.stride) + size_t(X / 8)] |= uint8_t(0x80u >> (X % 8));
            }
        }
        return true;
    }

    FT_Library m_library = nullptr;
    FT_Face m_face = nullptr;
};

} // namespace

std::string ResolveFontFile(const std::string& family)
{
    std::string file, matched;
    // An empty name, or the default name in any case, goes straight to the default face.
    if (!family.empty() && !SameFamily(family, kDefaultFamily)) {
        // A face the system does not have goes to the default face, not to whatever resembles it.
        if (Match(family, &file, &matched) && SameFamily(family, matched.c_str())) return file;
        file.clear();
    }
    // When even the default face has no file, the result is empty, and MakeFontTextRaster then
    // returns null.
    if (!Match(kDefaultFamily, &file, &matched)) {
        Log(LogLevel::Warning, kModule, "no font file for the default face");
        return {};
    }
    return file;
}

std::unique_ptr<ITextRaster> MakeFontTextRaster(const std::string& family)
{
    const std::string file = ResolveFontFile(family);
    if (file.empty()) return nullptr;
    auto raster = std::make_unique<CFontTextRaster>();
    if (!raster->Load(file)) return nullptr;
    return raster;
}
