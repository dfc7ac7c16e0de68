/*
 * Builds the program's own resource pack once from built-in text. Its file reader draws the
 * pictures the pack names in code instead of reading files, returning them as 24-bit BMP bytes.
 * UseVelkorResources puts that single pack into the resource chain.
 */
#include "app/controls/velkor_resources.h"

#include "platform/kernel/log.h"
#include "platform/ui/bmp.h"
#include "platform/ui/gdi.h"
#include "platform/ui/resource.h"

extern const char* const kVelkorResourceText;

std::shared_ptr<CResourcePack> VelkorResourcePack()
{
    // The lambda runs once on first use, so the parse happens once, and every later call returns
    // the same pack.
    static const std::shared_ptr<CResourcePack> pack = [] {
        auto p = std::make_shared<CResourcePack>();
        p->SetFileReader(
            [](const std::string& path, std::vector<uint8_t>& bytes) { return VelkorPictureBytes(path, bytes); });
        std::string error;
        // A pack that fails to load is logged and still returned, so callers always get a pack
        // object.
        if (!p->LoadText(kVelkorResourceText, std::string(), &error))
            Log(LogLevel::Error, "velkor", "the program's own resources do not load: " + error);
        return p;
    }();
    return pack;
}

void UseVelkorResources()
{
    CResourceChain& chain = CResourceChain::Get();
    // The name check keeps repeated calls from adding the pack twice and leaves in place any
    // module already registered under that name.
    if (!chain.Module(kVelkorModule)) chain.AddModule(kVelkorModule, VelkorResourcePack());
}

namespace {

constexpr COLORREF kDigitInk = RGB(200, 24, 16);

// A picture drawn on a white (or keyed) ground by fn, as BMP bytes.
template <class Fn> std::vector<uint8_t> Draw(int cx, int cy, COLORREF ground, Fn fn)
{
    CBitmap bmp;
    // An empty result is what makes VelkorPictureBytes report false.
    if (!bmp.CreateBitmap(cx, cy)) return {};
    {
        CDC dc;
        (void)dc.CreateCompatibleDC(nullptr);
        CBitmap* old = dc.SelectObject(&bmp);
        dc.FillSolidRect(0, 0, cx, cy, ground);
        fn(dc);
        // The previous bitmap is selected back before the DC goes out of scope, so the bitmap is
        // no longer selected when it is converted.
        dc.SelectObject(old);
    }
    return WriteBmp(BitmapToDib24(bmp));
}

// Seven segments in a 7 x 13 box: a top, b upper right, c lower right, d bottom, e lower left, f upper left,
// g middle.
struct Segment
{
    int x, y, cx, cy;
};
constexpr Segment kSegments[7] = {{1, 0, 5, 2}, {5, 1, 2, 5}, {5, 7, 2, 5}, {1, 11, 5, 2},
                                  {0, 7, 2, 5}, {0, 1, 2, 5}, {1, 6, 5, 1}};
// Segments lit by each digit, bit 0 = a.
constexpr uint8_t kDigitSegments[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};

void DrawCell(CDC& dc, int cell)
{
    // Each cell starts one pixel in from its left edge and from the top; cell 3, for example,
    // draws from x = 3 * 9 + 1 = 28. The 7 x 13 segment box then fits inside the 9 x 15 cell.
    const int x0 = cell * int(kDigitCellWidth) + 1, y0 = 1;
    auto lit = [&](uint8_t mask) {
        for (int s = 0; s < 7; ++s)
            if (mask & (1u << s))
                dc.FillSolidRect(x0 + kSegments[s].x, y0 + kSegments[s].y, kSegments[s].cx, kSegments[s].cy, kDigitInk);
    };
    if (cell < 10) {
        lit(kDigitSegments[cell]);
    } else if (cell == 10) { // ':'
        dc.FillSolidRect(x0 + 2, y0 + 3, 2, 2, kDigitInk);
        dc.FillSolidRect(x0 + 2, y0 + 8, 2, 2, kDigitInk);
    } else if (cell == 11) { // '-'
        // The dash lights the middle segment alone.
        lit(1u << 6);
    } else if (cell == 12) { // '.'
        dc.FillSolidRect(x0 + 2, y0 + 11, 2, 2, kDigitInk);
    } // 13: blank
}

} // namespace

bool VelkorPictureBytes(const std::string& name, std::vector<uint8_t>& bytes)
{
    if (name == "no_preview.bmp") {
        // A grey sheet crossed out.
        bytes = Draw(120, 90, RGB(236, 236, 236), [](CDC& dc) {
            CPen pen(PS_SOLID, 2, RGB(150, 150, 150));
            CPen* old = dc.SelectObject(&pen);
            (void)dc.SelectStockObject(NULL_BRUSH);
            (void)dc.Rectangle(35, 15, 85, 75);
            CPen cross(PS_SOLID, 3, RGB(200, 40, 40));
            dc.SelectObject(&cross);
            (void)dc.MoveTo(40, 20);
            (void)dc.LineTo(80, 70);
            (void)dc.MoveTo(80, 20);
            (void)dc.LineTo(40, 70);
            dc.SelectObject(old);
        });
        return !bytes.empty();
    }
    if (name == "digit_strip.bmp") {
        // The strip is 9 * 14 = 126 pixels wide and 15 high, on the mask colour, so every pixel
        // that is not drawn in ink has that colour.
        bytes = Draw(int(kDigitCellWidth * kDigitCellCount), 15, COLORREF(kDigitMaskColour), [](CDC& dc) {
            for (int cell = 0; cell < int(kDigitCellCount); ++cell)
                DrawCell(dc, cell);
        });
        return !bytes.empty();
    }
    // Any other name leaves bytes unchanged.
    return false;
}
