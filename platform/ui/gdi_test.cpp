#include "platform/ui/gdi.h"

#include <gtest/gtest.h>
#include <sanitizer/asan_interface.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/ui/wnd.h"

#if defined(__SANITIZE_ADDRESS__)
#define UI_TEST_ADDRESS_CHECKER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define UI_TEST_ADDRESS_CHECKER 1
#endif
#endif
#ifndef UI_TEST_ADDRESS_CHECKER
#define UI_TEST_ADDRESS_CHECKER 0
#endif

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255), kBlack = RGB(0, 0, 0), kRed = RGB(255, 0, 0), kBlue = RGB(0, 0, 255),
                   kGreen = RGB(0, 255, 0), kKey = RGB(255, 0, 255);

// A white picture with a device context drawing into it.
struct Canvas
{
    CBitmap bmp;
    CDC dc;
    Canvas(int w, int h, COLORREF bg = kWhite)
    {
        AfxUiInit();
        bmp.CreateBitmap(w, h);
        dc.CreateCompatibleDC(nullptr);
        dc.SelectObject(&bmp);
        dc.FillSolidRect(0, 0, w, h, bg);
    }
    COLORREF at(int x, int y) const { return bmp.GetPixel(x, y); }
    // Columns 0..w-1 of row y as a string, '#' where the colour is c and '.' elsewhere.
    std::string row(int y, COLORREF c) const
    {
        std::string s;
        for (int x = 0; x < bmp.GetBitmapDimension().cx; ++x)
            s += at(x, y) == c ? '#' : '.';
        return s;
    }
    std::string col(int x, COLORREF c) const
    {
        std::string s;
        for (int y = 0; y < bmp.GetBitmapDimension().cy; ++y)
            s += at(x, y) == c ? '#' : '.';
        return s;
    }
    // Bounding box of the pixels that are not the background.
    CRect ink(COLORREF bg = kWhite) const
    {
        CSize s = bmp.GetBitmapDimension();
        CRect r(s.cx, s.cy, -1, -1);
        for (int y = 0; y < s.cy; ++y)
            for (int x = 0; x < s.cx; ++x)
                if (at(x, y) != bg) {
                    r.left = std::min<int>(r.left, x);
                    r.top = std::min<int>(r.top, y);
                    r.right = std::max<int>(r.right, x + 1);
                    r.bottom = std::max<int>(r.bottom, y + 1);
                }
        return r;
    }
};

struct RectCase
{
    const char* name;
    int style;
    int width;
    bool nullPen;
    const char* row0; // top edge row
    const char* row5; // a middle row
};

// A new picture is black in every pixel, and a solid fill sets exactly its rectangle: rows of every length from one
// pixel up, odd and even, and the large picture kept storage of a picture deleted before.
TEST(DeviceContext, ANewPictureIsBlackAndASolidFillSetsExactlyItsRectangle)
{
    AfxUiInit();
    for (int w : {1, 2, 3, 5, 8, 33, 257}) {
        for (int round = 0; round < 2; ++round) {
            CBitmap bmp;
            ASSERT_TRUE(bmp.CreateBitmap(w, 200)) << w;
            CDC dc;
            dc.CreateCompatibleDC(nullptr);
            dc.SelectObject(&bmp);
            for (int y = 0; y < 200; ++y)
                for (int x = 0; x < w; ++x)
                    ASSERT_EQ(bmp.GetPixel(x, y), kBlack) << w << " at " << x << "," << y;
            const int left = w / 3, right = w - w / 4;
            dc.FillSolidRect(left, 7, right - left, 11, kRed);
            for (int y = 0; y < 200; ++y)
                for (int x = 0; x < w; ++x)
                    ASSERT_EQ(bmp.GetPixel(x, y), x >= left && x < right && y >= 7 && y < 18 ? kRed : kBlack)
                        << w << " at " << x << "," << y;
        }
    }
}

TEST(DeviceContext, RectangleEdgesFollowThePenKind)
{
    const RectCase cases[] = {
        // A 10x10 rectangle covers exactly columns and rows 0..9.
        {"thin pen", PS_SOLID, 1, false, "##########..", "#........#.."},
        {"inside frame 3", PS_INSIDEFRAME, 3, false, "##########..", "###....###.."},
        {"centred 3", PS_SOLID, 3, false, "###########.", "##......###."},
        // Without a pen the fill is one pixel smaller on the right and at the bottom.
        {"no pen", PS_NULL, 1, true, "RRRRRRRRR...", "RRRRRRRRR..."},
    };
    for (const RectCase& c : cases) {
        SCOPED_TRACE(c.name);
        Canvas cv(12, 12);
        CPen pen(c.style, c.width, kBlack);
        CBrush brush(kRed);
        cv.dc.SelectObject(&pen);
        cv.dc.SelectObject(&brush);
        cv.dc.Rectangle(0, 0, 10, 10);
        auto render = [&](int y) {
            std::string s;
            for (int x = 0; x < 12; ++x)
                s += cv.at(x, y) == kBlack ? '#' : cv.at(x, y) == kRed ? (c.nullPen ? 'R' : '.') : '.';
            return s;
        };
        EXPECT_EQ(render(0), c.row0);
        EXPECT_EQ(render(5), c.row5);
        if (c.nullPen) {
            EXPECT_EQ(cv.at(8, 9), kWhite);
        }
        if (!c.nullPen && c.width == 1) {
            EXPECT_EQ(cv.row(9, kBlack), "##########..");
            EXPECT_EQ(cv.row(10, kBlack), "............");
            EXPECT_EQ(cv.at(5, 5), kRed);
        }
    }
}

TEST(DeviceContext, LineToLeavesItsEndPixel)
{
    Canvas cv(10, 10);
    cv.dc.MoveTo(1, 1);
    cv.dc.LineTo(8, 1);
    EXPECT_EQ(cv.row(1, kBlack), ".#######..");
    cv.dc.MoveTo(0, 3);
    cv.dc.LineTo(5, 8);
    EXPECT_EQ(cv.at(4, 7), kBlack);
    EXPECT_EQ(cv.at(5, 8), kWhite);
    EXPECT_EQ(cv.dc.GetCurrentPosition(), CPoint(5, 8));
    // A 2-pixel pen on a vertical line covers the column left of x and x itself.
    CPen wide(PS_SOLID, 2, kBlue);
    cv.dc.SelectObject(&wide);
    cv.dc.MoveTo(8, 2);
    cv.dc.LineTo(8, 6);
    EXPECT_EQ(cv.row(3, kBlue), ".......##.");
    EXPECT_EQ(cv.col(8, kBlue), "..####....");
}

TEST(DeviceContext, InvertingLineComesOffWhenDrawnAgain)
{
    Canvas cv(6, 3);
    cv.dc.FillSolidRect(0, 1, 3, 1, kRed);
    cv.dc.SetROP2(R2_NOT);
    cv.dc.MoveTo(0, 1);
    cv.dc.LineTo(6, 1);
    EXPECT_EQ(cv.at(0, 1), RGB(0, 255, 255));
    EXPECT_EQ(cv.at(5, 1), kBlack);
    cv.dc.MoveTo(0, 1);
    cv.dc.LineTo(6, 1);
    EXPECT_EQ(cv.at(0, 1), kRed);
    EXPECT_EQ(cv.at(5, 1), kWhite);
}

TEST(DeviceContext, DottedPenAlternatesRuns)
{
    Canvas cv(14, 2);
    CPen dot(PS_DOT, 1, kBlack);
    cv.dc.SelectObject(&dot);
    cv.dc.MoveTo(0, 0);
    cv.dc.LineTo(14, 0);
    EXPECT_EQ(cv.row(0, kBlack), "###...###...##");
}

TEST(DeviceContext, PatternBrushIsPhasedToTheDeviceOrigin)
{
    CBitmap pat;
    pat.CreateBitmap(4, 1);
    const COLORREF colours[4] = {kRed, kGreen, kBlue, kBlack};
    for (int x = 0; x < 4; ++x)
        pat.SetPixel(x, 0, colours[x]);
    CBrush brush;
    ASSERT_TRUE(brush.CreatePatternBrush(&pat));
    pat.DeleteObject(); // the brush keeps its own copy

    Canvas cv(12, 3);
    CRect r(1, 0, 11, 1);
    cv.dc.FillRect(&r, &brush);
    for (int x = 1; x < 11; ++x)
        EXPECT_EQ(cv.at(x, 0), colours[x % 4]) << x;

    // Moving the viewport does not move the pattern: it stays tied to device pixels.
    cv.dc.SetViewportOrg(3, 1);
    CRect r2(0, 0, 8, 1);
    cv.dc.FillRect(&r2, &brush);
    for (int x = 3; x < 11; ++x)
        EXPECT_EQ(cv.at(x, 1), colours[x % 4]) << x;

    // The brush origin shifts it.
    cv.dc.SetViewportOrg(0, 0);
    cv.dc.SetBrushOrg(1, 0);
    CRect r3(0, 2, 12, 3);
    cv.dc.FillRect(&r3, &brush);
    for (int x = 0; x < 12; ++x)
        EXPECT_EQ(cv.at(x, 2), colours[(x + 3) % 4]) << x;
}

TEST(DeviceContext, KeyedBlitLeavesKeyPixelsUntouched)
{
    Canvas src(4, 4, kKey);
    src.dc.FillSolidRect(1, 1, 2, 2, kRed);
    src.bmp.SetPixel(0, 3, kGreen);
    Canvas dst(6, 6, kBlue);
    dst.dc.TransparentBlt(1, 1, 4, 4, &src.dc, 0, 0, 4, 4, kKey);
    EXPECT_EQ(dst.at(1, 1), kBlue);
    EXPECT_EQ(dst.at(2, 2), kRed);
    EXPECT_EQ(dst.at(3, 3), kRed);
    EXPECT_EQ(dst.at(4, 4), kBlue);
    EXPECT_EQ(dst.at(1, 4), kGreen);
    EXPECT_EQ(dst.at(5, 5), kBlue);
    // Stretched to twice the size, each source pixel covers 2x2 and the key still shows through.
    Canvas big(8, 8, kBlue);
    big.dc.TransparentBlt(0, 0, 8, 8, &src.dc, 0, 0, 4, 4, kKey);
    EXPECT_EQ(big.row(2, kRed), "..####..");
    EXPECT_EQ(big.row(0, kBlue), "########");
}

TEST(DeviceContext, OnePixelGradientBandsStopAtTheLastBrush)
{
    // Rows of a rectangle filled band by band with brush index y * 63 / height, the index capped at 63: a short
    // rectangle reaches the last brush and never goes past it, each band exactly one row.
    const int h = 10;
    Canvas cv(8, 14);
    std::vector<CBrush> brushes(64);
    for (int i = 0; i < 64; ++i)
        brushes[size_t(i)].CreateSolidBrush(RGB(255 - i / 3, 255 - i / 3, 255 - i / 5));
    for (int y = 0; y <= h + 2; ++y) {
        CRect band(0, y, 6, y + 1);
        cv.dc.FillRect(&band, &brushes[size_t(std::min(63, y * 63 / h))]);
    }
    for (int y = 0; y <= h + 2; ++y) {
        int i = std::min(63, y * 63 / h);
        EXPECT_EQ(cv.at(0, y), RGB(255 - i / 3, 255 - i / 3, 255 - i / 5)) << y;
        EXPECT_EQ(cv.at(5, y), cv.at(0, y));
        EXPECT_EQ(cv.at(6, y), kWhite);
    }
    EXPECT_EQ(cv.at(0, h + 3), kWhite);
}

TEST(DeviceContext, ThreeDAndFocusRectangles)
{
    Canvas cv(8, 8);
    cv.dc.Draw3dRect(1, 1, 5, 5, kRed, kBlue);
    EXPECT_EQ(cv.row(1, kRed), ".####...");
    EXPECT_EQ(cv.col(1, kRed), ".####...");
    EXPECT_EQ(cv.col(5, kBlue), ".#####..");
    EXPECT_EQ(cv.row(5, kBlue), ".#####..");
    EXPECT_EQ(cv.dc.GetBkColor(), kWhite); // Draw3dRect keeps the background colour

    Canvas f(6, 6);
    CRect r(0, 0, 6, 6);
    f.dc.DrawFocusRect(&r);
    EXPECT_EQ(f.row(0, kBlack), "#.#.#.");
    EXPECT_EQ(f.col(0, kBlack), "#.#.#.");
    EXPECT_EQ(f.at(2, 2), kWhite);
    f.dc.DrawFocusRect(&r); // drawn again, it is gone
    EXPECT_EQ(f.ink(), CRect(6, 6, -1, -1));
}

TEST(DeviceContext, RoundRectCutsItsCorners)
{
    Canvas cv(12, 12);
    CBrush red(kRed);
    cv.dc.SelectObject(&red);
    cv.dc.RoundRect(0, 0, 10, 10, 5, 5);
    EXPECT_EQ(cv.at(0, 0), kWhite);
    EXPECT_EQ(cv.at(9, 9), kWhite);
    EXPECT_EQ(cv.at(5, 0), kBlack);
    EXPECT_EQ(cv.at(0, 5), kBlack);
    EXPECT_EQ(cv.at(9, 5), kBlack);
    EXPECT_EQ(cv.at(5, 9), kBlack);
    EXPECT_EQ(cv.at(10, 5), kWhite);
    EXPECT_EQ(cv.at(5, 5), kRed);
}

TEST(DeviceContext, BlitsCopyAndStretch)
{
    Canvas src(2, 2);
    src.bmp.SetPixel(0, 0, kRed);
    src.bmp.SetPixel(1, 1, kBlue);
    Canvas dst(6, 6);
    dst.dc.BitBlt(3, 3, 2, 2, &src.dc, 0, 0, SRCCOPY);
    EXPECT_EQ(dst.at(3, 3), kRed);
    EXPECT_EQ(dst.at(4, 4), kBlue);
    EXPECT_EQ(dst.at(5, 5), kWhite);
    dst.dc.StretchBlt(0, 0, 4, 4, &src.dc, 0, 0, 2, 2, SRCCOPY);
    EXPECT_EQ(dst.row(1, kRed), "##....");
    EXPECT_EQ(dst.row(3, kBlue), "..##..");
    // Half-tone stretching keeps size and place (its content is smoothed).
    Canvas h(10, 10, kGreen);
    h.dc.SetStretchBltMode(HALFTONE);
    h.dc.StretchBlt(2, 2, 6, 6, &src.dc, 0, 0, 2, 2, SRCCOPY);
    EXPECT_EQ(h.ink(kGreen), CRect(2, 2, 8, 8));
}

TEST(DeviceContext, StretchingPartOfAPictureIsStretchingThatPartAlone)
{
    // A picture of all different pixels, and a copy of its part (2,1)-(5,3) as a picture of its own.
    Canvas whole(6, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            whole.bmp.SetPixel(x, y, RGB(40 * x, 60 * y, 200 - 30 * x));
    Canvas part(3, 2);
    part.dc.BitBlt(0, 0, 3, 2, &whole.dc, 2, 1, SRCCOPY);
    // Stretched to sizes larger and smaller than each other, one after another, in either stretching mode.
    struct Case
    {
        int cx, cy, mode;
    };
    const Case cases[] = {{12, 12, HALFTONE}, {3, 5, HALFTONE},       {8, 2, HALFTONE},
                          {1, 1, HALFTONE},   {12, 12, COLORONCOLOR}, {2, 7, COLORONCOLOR}};
    for (const Case& c : cases) {
        Canvas fromWhole(c.cx, c.cy), fromPart(c.cx, c.cy);
        fromWhole.dc.SetStretchBltMode(c.mode);
        fromPart.dc.SetStretchBltMode(c.mode);
        fromWhole.dc.StretchBlt(0, 0, c.cx, c.cy, &whole.dc, 2, 1, 3, 2, SRCCOPY);
        fromPart.dc.StretchBlt(0, 0, c.cx, c.cy, &part.dc, 0, 0, 3, 2, SRCCOPY);
        for (int y = 0; y < c.cy; ++y)
            for (int x = 0; x < c.cx; ++x)
                EXPECT_EQ(fromWhole.at(x, y), fromPart.at(x, y))
                    << c.cx << "x" << c.cy << " mode " << c.mode << " at " << x << "," << y;
    }
}

TEST(DeviceContext, AStretchFollowsItsSourcesPixelsFromBlitToBlit)
{
    for (const int mode : {HALFTONE, COLORONCOLOR}) {
        // The part (2,1)-(5,3) of a picture of all different pixels stretched to 12x12.
        Canvas whole(6, 4);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 6; ++x)
                whole.bmp.SetPixel(x, y, RGB(40 * x, 60 * y, 200 - 30 * x));
        auto stretched = [mode](Canvas& src, int xs, int ys) {
            Canvas dst(12, 12);
            dst.dc.SetStretchBltMode(mode);
            dst.dc.StretchBlt(0, 0, 12, 12, &src.dc, xs, ys, 3, 2, SRCCOPY);
            std::vector<COLORREF> px;
            for (int y = 0; y < 12; ++y)
                for (int x = 0; x < 12; ++x)
                    px.push_back(dst.at(x, y));
            return px;
        };
        // What the part gives with one pixel changed, drawn from a picture of its own.
        Canvas changed(3, 2);
        changed.dc.BitBlt(0, 0, 3, 2, &whole.dc, 2, 1, SRCCOPY);
        changed.bmp.SetPixel(1, 1, kGreen);
        const std::vector<COLORREF> expected = stretched(changed, 0, 0);
        // The picture stretched as it is, then again after the same pixel changed in it.
        EXPECT_NE(stretched(whole, 2, 1), expected) << mode;
        whole.bmp.SetPixel(3, 2, kGreen);
        EXPECT_EQ(stretched(whole, 2, 1), expected) << mode;
    }
}

TEST(DeviceContext, BlitsCopyOnlyWhatLiesInsideBothPicturesAndTheClip)
{
    // A 3x3 red source copied into a white 5x5 picture, partly outside either picture or the clip.
    struct Case
    {
        int x, y, xs, ys;
        bool clip; // the destination clipped to (1,1)-(3,3)
        std::vector<std::string> rows;
    };
    const Case cases[] = {
        {-1, -1, 0, 0, false, {"##...", "##...", ".....", ".....", "....."}},
        {3, 3, 0, 0, false, {".....", ".....", ".....", "...##", "...##"}},
        {0, 0, 1, 1, false, {"##...", "##...", ".....", ".....", "....."}},
        {0, 0, -1, 0, false, {".##..", ".##..", ".##..", ".....", "....."}},
        {0, 0, 0, 0, true, {".....", ".##..", ".##..", ".....", "....."}},
    };
    Canvas src(3, 3, kRed);
    for (const Case& c : cases) {
        Canvas dst(5, 5);
        CRgn rgn;
        if (c.clip) {
            rgn.CreateRectRgn(1, 1, 3, 3);
            dst.dc.SelectClipRgn(&rgn);
        }
        dst.dc.BitBlt(c.x, c.y, 3, 3, &src.dc, c.xs, c.ys, SRCCOPY);
        for (int y = 0; y < 5; ++y)
            EXPECT_EQ(dst.row(y, kRed), c.rows[size_t(y)]) << c.x << "," << c.y << " from " << c.xs << "," << c.ys;
    }
    // Within one picture the copy reads the picture as it was before it.
    Canvas one(5, 1);
    one.dc.SetPixel(0, 0, kRed);
    one.dc.BitBlt(1, 0, 4, 1, &one.dc, 0, 0, SRCCOPY);
    EXPECT_EQ(one.row(0, kRed), "##...");
}

TEST(DeviceContext, ClipRegionFromPixelsLimitsDrawing)
{
    // A region of the whole picture without the key-coloured pixels of its corner, as a framed window cuts its
    // corners.
    Canvas pic(8, 8);
    pic.bmp.SetPixel(0, 0, kKey);
    pic.bmp.SetPixel(1, 0, kKey);
    pic.bmp.SetPixel(0, 1, kKey);
    CRgn rgn, px;
    rgn.CreateRectRgn(0, 0, 8, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            if (pic.at(x, y) == kKey) {
                px.CreateRectRgn(x, y, x + 1, y + 1);
                rgn.CombineRgn(&rgn, &px, RGN_DIFF);
            }
    EXPECT_FALSE(rgn.PtInRegion(0, 0));
    EXPECT_FALSE(rgn.PtInRegion(1, 0));
    EXPECT_TRUE(rgn.PtInRegion(1, 1));
    EXPECT_FALSE(rgn.PtInRegion(8, 8));
    CRect box;
    EXPECT_EQ(rgn.GetRgnBox(&box), COMPLEXREGION);
    EXPECT_EQ(box, CRect(0, 0, 8, 8));

    Canvas cv(8, 8);
    cv.dc.SelectClipRgn(&rgn);
    cv.dc.FillSolidRect(0, 0, 8, 8, kRed);
    EXPECT_EQ(cv.row(0, kRed), "..######");
    EXPECT_EQ(cv.row(1, kRed), ".#######");
}

TEST(DeviceContext, ImageListCutsAStripAndKeysItsMask)
{
    CBitmap strip;
    strip.CreateBitmap(12, 4);
    for (int x = 0; x < 12; ++x)
        for (int y = 0; y < 4; ++y)
            strip.SetPixel(x, y, x < 4 ? kRed : x < 8 ? kGreen : kBlue);
    strip.SetPixel(4, 0, kKey);
    CImageList list;
    ASSERT_TRUE(list.Create(4, 4, ILC_COLOR24 | ILC_MASK, 3, 0));
    EXPECT_EQ(list.Add(&strip, kKey), 0);
    EXPECT_EQ(list.GetImageCount(), 3);
    Canvas cv(6, 6);
    list.Draw(&cv.dc, 1, CPoint(1, 1), ILD_TRANSPARENT);
    EXPECT_EQ(cv.at(1, 1), kWhite); // the masked pixel
    EXPECT_EQ(cv.at(2, 1), kGreen);
    EXPECT_EQ(cv.at(4, 4), kGreen);
    EXPECT_EQ(cv.at(5, 5), kWhite);
    EXPECT_FALSE(list.Draw(&cv.dc, 3, CPoint(0, 0), ILD_NORMAL));
}

// An icon kept by a holder that releases it is a copy: the pack's own icon outlives the holder's release.
TEST(DeviceContext, CopiedIconIsTheCallersOwn)
{
    CBitmap pic;
    pic.CreateBitmap(3, 2);
    pic.SetPixel(1, 1, kRed);
    HICON original = CreateIconFromBitmap(pic, CLR_INVALID, 2, 1);
    HICON copy = CopyIcon(original);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, original);
    EXPECT_TRUE(DestroyIcon(copy));
    Canvas cv(4, 4);
    EXPECT_TRUE(cv.dc.DrawIconEx(0, 0, original, 3, 2)); // still whole after the copy went
    EXPECT_EQ(cv.at(1, 1), kRed);
    HICON again = CopyIcon(original);
    EXPECT_EQ(again->hotX, 2);
    EXPECT_EQ(again->hotY, 1);
    EXPECT_EQ(again->bits, original->bits);
    DestroyIcon(again);
    DestroyIcon(original);
    HCURSOR arrow = LoadCursor(nullptr, IDC_ARROW);
    EXPECT_EQ(CopyIcon(arrow), arrow); // standard shapes are shared and never destroyed
    EXPECT_EQ(CopyIcon(nullptr), nullptr);
}

TEST(DeviceContext, ObjectsMayGoWhileSelected)
{
    // The platform refuses to delete a selected object; here the drawing goes on with what was selected and the
    // picture lives until the last device context lets it go.
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    {
        CBitmap bmp;
        bmp.CreateBitmap(4, 4);
        dc.SelectObject(&bmp);
        CPen pen(PS_SOLID, 1, kRed);
        dc.SelectObject(&pen);
    }
    dc.MoveTo(0, 1);
    dc.LineTo(4, 1);
    EXPECT_EQ(dc.GetPixel(3, 1), kRed);
    EXPECT_EQ(dc.GetPixel(3, 2), kBlack);
    int saved = dc.SaveDC();
    dc.DeleteDC();
    EXPECT_EQ(dc.GetPixel(0, 0), CLR_INVALID);
    EXPECT_TRUE(dc.RestoreDC(saved)); // the saved state still holds the picture
    EXPECT_EQ(dc.GetPixel(3, 1), kRed);
}

// The pixels of a bitmap as stored.
std::vector<uint32_t> Bits(const CBitmap& bmp)
{
    BITMAP bm{};
    bmp.GetBitmap(&bm);
    const auto* px = static_cast<const uint32_t*>(bm.bmBits);
    return std::vector<uint32_t>(px, px + size_t(bm.bmWidth) * size_t(bm.bmHeight));
}

TEST(Bitmap, ANewPictureIsOpaqueBlackWhateverWasDeletedBeforeIt)
{
    // Large pictures, each made right after a 400x300 picture painted white went (deleted at once, or while still
    // selected and so when its device context let it go): a new picture may be given that one's storage.
    struct Case
    {
        int cx, cy;
        bool whileSelected;
    };
    const Case cases[] = {{400, 300, false}, {400, 300, true}, {300, 250, false}, {200, 600, true}, {120, 600, false}};
    for (const Case& c : cases) {
        CDC holder;
        holder.CreateCompatibleDC(nullptr);
        {
            Canvas painted(400, 300);
            if (c.whileSelected) holder.SelectObject(&painted.bmp);
        }
        holder.DeleteDC();
        CBitmap fresh;
        ASSERT_TRUE(fresh.CreateBitmap(c.cx, c.cy));
        EXPECT_EQ(Bits(fresh), std::vector<uint32_t>(size_t(c.cx) * size_t(c.cy), 0xFF000000u))
            << c.cx << "x" << c.cy << (c.whileSelected ? " after one deleted while selected" : "");
    }
}

TEST(Bitmap, ADeletedPicturesPixelsStayOutOfReach)
{
    // Storage kept for later pictures is still no one's to read: the address checker reports a stale read.
#if !UI_TEST_ADDRESS_CHECKER
    GTEST_SKIP() << "only a build with the address checker marks freed memory";
#else
    const uint32_t* first = nullptr;
    const uint32_t* last = nullptr;
    {
        CBitmap bmp;
        ASSERT_TRUE(bmp.CreateBitmap(400, 300));
        BITMAP bm{};
        bmp.GetBitmap(&bm);
        first = static_cast<const uint32_t*>(bm.bmBits);
        last = first + 400 * 300 - 1;
    }
    EXPECT_TRUE(__asan_address_is_poisoned(first));
    EXPECT_TRUE(__asan_address_is_poisoned(last));
#endif
}

LOGFONT Face(const char* face, int height, int weight = FW_NORMAL)
{
    LOGFONT lf{};
    lf.lfHeight = height;
    lf.lfWeight = weight;
    std::snprintf(lf.lfFaceName, sizeof(lf.lfFaceName), "%s", face);
    return lf;
}

TEST(DeviceContext, FontHeightsFollowTheirSign)
{
    Canvas cv(4, 4);
    CFont em, cell;
    LOGFONT a = Face("Arial", -20), b = Face("Arial", 20);
    em.CreateFontIndirect(&a);
    cell.CreateFontIndirect(&b);
    TEXTMETRIC tm{};
    cv.dc.SelectObject(&cell);
    cv.dc.GetTextMetrics(&tm);
    EXPECT_NEAR(tm.tmHeight, 20, 1); // positive: the cell height
    cv.dc.SelectObject(&em);
    cv.dc.GetTextMetrics(&tm);
    EXPECT_GT(tm.tmHeight, 20); // negative: the em height, so the cell is taller
}

TEST(DeviceContext, ArialHasArialMetrics)
{
    // "Hello World" at 16 pixels is about 82.7 pixels wide in Arial's metrics; a substitute of other metrics
    // (the default sans face) is several pixels wider.
    Canvas cv(4, 4);
    CFont f;
    LOGFONT lf = Face("Arial", -16);
    f.CreateFontIndirect(&lf);
    cv.dc.SelectObject(&f);
    CSize s = cv.dc.GetTextExtent("Hello World");
    EXPECT_GE(s.cx, 80);
    EXPECT_LE(s.cx, 86);
}

TEST(DeviceContext, DrawTextPlacesTextByItsFlags)
{
    CFont f;
    LOGFONT lf = Face("Arial", -14);
    f.CreateFontIndirect(&lf);
    struct Case
    {
        UINT flags;
        bool centreX, centreY;
    };
    const Case cases[] = {
        {DT_CENTER | DT_VCENTER | DT_SINGLELINE, true, true},
        // Vertical centring only works on single lines: without DT_SINGLELINE the text stays at the top.
        {DT_CENTER | DT_VCENTER, true, false},
        {DT_LEFT | DT_SINGLELINE, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        Canvas cv(120, 60);
        cv.dc.SelectObject(&f);
        cv.dc.SetBkMode(TRANSPARENT);
        CRect r(0, 0, 120, 60);
        cv.dc.DrawText("Wide", &r, c.flags);
        CRect ink = cv.ink();
        ASSERT_FALSE(ink.IsRectEmpty());
        CSize ext = cv.dc.GetTextExtent("Wide");
        EXPECT_NEAR(ink.Width(), ext.cx, 3);
        if (c.centreX) {
            EXPECT_NEAR(ink.CenterPoint().x, 60, 2);
        } else {
            EXPECT_LE(ink.left, 2);
        }
        if (c.centreY) {
            EXPECT_NEAR(ink.CenterPoint().y, 30, 3);
        } else {
            EXPECT_LE(ink.top, 5);
        }
    }
    // DT_CALCRECT measures and draws nothing.
    Canvas cv(120, 60);
    cv.dc.SelectObject(&f);
    CRect r(10, 10, 20, 20);
    int h = cv.dc.DrawText("Wide", &r, DT_CALCRECT | DT_SINGLELINE);
    EXPECT_EQ(r.Width(), cv.dc.GetTextExtent("Wide").cx);
    EXPECT_EQ(h, r.Height());
    EXPECT_TRUE(cv.ink().IsRectEmpty());
}

TEST(DeviceContext, ChineseTextAndGreyedTextRender)
{
    Canvas cv(200, 40);
    CFont f;
    LOGFONT lf = Face("Arial", -16);
    f.CreateFontIndirect(&lf);
    cv.dc.SelectObject(&f);
    cv.dc.SetBkMode(TRANSPARENT);
    cv.dc.TextOut(2, 2, "打印机配置");
    CRect ink = cv.ink();
    ASSERT_FALSE(ink.IsRectEmpty());
    EXPECT_GE(ink.Width(), 60); // five full-width characters
    EXPECT_NEAR(ink.Width(), cv.dc.GetTextExtent("打印机配置").cx, 4);

    Canvas g(80, 30);
    g.dc.SelectObject(&f);
    g.dc.DrawState(CPoint(2, 2), CSize(0, 0), "Off", DST_TEXT | DSS_DISABLED);
    bool shadow = false, light = false;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 80; ++x) {
            shadow |= g.at(x, y) == GetSysColor(COLOR_3DSHADOW);
            light |= g.at(x, y) != kWhite && g.at(x, y) != GetSysColor(COLOR_3DSHADOW);
        }
    EXPECT_TRUE(shadow);
    EXPECT_TRUE(light);
}

} // namespace

// Button faces: a push button raised (light above and left, dark below and right) or sunk when pushed, filled with
// the face colour; a check box sunken and white, its tick in the text colour only when checked.
TEST(DeviceContext, FrameControlFaces)
{
    const COLORREF face = GetSysColor(COLOR_BTNFACE), light = GetSysColor(COLOR_3DLIGHT),
                   dark = GetSysColor(COLOR_3DDKSHADOW), shadow = GetSysColor(COLOR_BTNSHADOW),
                   ink = GetSysColor(COLOR_WINDOWTEXT), paper = GetSysColor(COLOR_WINDOW);
    const struct
    {
        UINT state;
        COLORREF topLeft, bottomRight;
    } pushes[] = {{DFCS_BUTTONPUSH, light, dark},
                  {DFCS_BUTTONPUSH | DFCS_PUSHED, shadow, GetSysColor(COLOR_3DHILIGHT)}};
    for (const auto& c : pushes) {
        SCOPED_TRACE(c.state);
        Canvas cv(24, 14);
        CRect r(2, 2, 22, 12);
        EXPECT_TRUE(cv.dc.DrawFrameControl(&r, DFC_BUTTON, c.state));
        EXPECT_EQ(cv.at(2, 2), c.topLeft);
        EXPECT_EQ(cv.at(21, 11), c.bottomRight);
        EXPECT_EQ(cv.at(12, 7), face);
        EXPECT_EQ(cv.at(1, 1), kWhite); // nothing outside the rectangle
        EXPECT_EQ(cv.at(22, 12), kWhite);
    }

    for (bool checked : {false, true}) {
        SCOPED_TRACE(checked);
        Canvas cv(20, 20, kRed);
        CRect r(0, 0, 20, 20);
        EXPECT_TRUE(cv.dc.DrawFrameControl(&r, DFC_BUTTON, DFCS_BUTTONCHECK | (checked ? DFCS_CHECKED : 0)));
        EXPECT_EQ(cv.at(0, 0), shadow); // sunken: dark above and left
        EXPECT_EQ(cv.at(2, 2), paper);
        EXPECT_EQ(cv.at(17, 17), paper);
        // The tick: down from the left a third of the way, to the lower third, up to the right.
        for (POINT p : {POINT{4, 10}, POINT{8, 13}, POINT{16, 6}})
            EXPECT_EQ(cv.at(p.x, p.y), checked ? ink : paper) << p.x << "," << p.y;
    }

    // The caption's close button, flat: one shadow line around the face, a cross through the middle and nothing
    // of the cross in the face's corners.
    {
        Canvas cv(24, 24, kRed);
        CRect r(2, 2, 22, 22);
        EXPECT_TRUE(cv.dc.DrawFrameControl(&r, DFC_CAPTION, DFCS_CAPTIONCLOSE | DFCS_FLAT));
        EXPECT_EQ(cv.at(2, 2), shadow);
        EXPECT_EQ(cv.at(21, 21), shadow);
        EXPECT_EQ(cv.at(1, 1), kRed);
        EXPECT_EQ(cv.at(4, 4), face);
        EXPECT_EQ(cv.at(19, 4), face);
        const COLORREF text = GetSysColor(COLOR_BTNTEXT);
        EXPECT_EQ(cv.at(12, 12), text);
        EXPECT_EQ(cv.at(8, 8), text);
        EXPECT_EQ(cv.at(14, 8), text);
    }

    Canvas other(10, 10);
    CRect r(0, 0, 10, 10);
    EXPECT_FALSE(other.dc.DrawFrameControl(&r, DFC_BUTTON + 1, DFCS_BUTTONPUSH));
    EXPECT_EQ(other.at(5, 5), kWhite);
}
