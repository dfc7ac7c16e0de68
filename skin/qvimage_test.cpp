#include "skin/qvimage.h"

#include <gtest/gtest.h>

#include "platform/ui/bmp.h"
#include "skin/testing/skin_fixture.h"

namespace {

using namespace skin_test;

constexpr COLORREF kDest = RGB(10, 20, 30);

// A destination picture of one colour with a device context over it.
struct Target
{
    CBitmap bmp;
    CDC dc;
    Target(int cx, int cy, COLORREF fill = kDest)
    {
        bmp.CreateBitmap(cx, cy);
        dc.CreateCompatibleDC(nullptr);
        dc.SelectObject(&bmp);
        dc.FillSolidRect(0, 0, cx, cy, fill);
    }
    COLORREF at(int x, int y) const { return bmp.GetPixel(x, y); }
};

// A picture whose pixel colour tells where in the picture it came from.
HBITMAP Numbered(int cx, int cy)
{
    CBitmap b;
    b.CreateBitmap(cx, cy);
    for (int y = 0; y < cy; ++y)
        for (int x = 0; x < cx; ++x)
            b.SetPixel(x, y, RGB(x * 10, y * 10, 200));
    return b.Detach();
}

class Image : public SkinTest
{
};

TEST_F(Image, KeyedDrawingLeavesTheDestinationUnderKeyPixelsAndNothingBeyondThePicture)
{
    CQVImage img;
    img.Attach(SolidWithKeyCorners(10, 8, RGB(200, 0, 0)));
    Target t(30, 20);
    // A rectangle larger than the picture: nothing is drawn past the picture's own size.
    EXPECT_TRUE(img.TransparentBlt(t.dc, 5, 4, 20, 15, kKey));
    EXPECT_EQ(t.at(5, 4), kDest);   // key corner
    EXPECT_EQ(t.at(14, 11), kDest); // key corner
    EXPECT_EQ(t.at(8, 4), RGB(200, 0, 0));
    EXPECT_EQ(t.at(5, 7), RGB(200, 0, 0));
    EXPECT_EQ(t.at(15, 6), kDest); // right of the picture
    EXPECT_EQ(t.at(8, 12), kDest); // below it
    EXPECT_EQ(CountOf(t.bmp, RGB(200, 0, 0), CRect(0, 0, 30, 20)), 10 * 8 - 4 * 9);

    CQVImage empty;
    EXPECT_FALSE(empty.TransparentBlt(t.dc, 0, 0, 5, 5, kKey));
}

TEST_F(Image, TilingDrawsWholeCopiesThatRunPastTheArea)
{
    CQVImage img;
    img.Attach(Numbered(4, 3));
    Target t(20, 20);
    img.DrawRangeImage(&t.dc, CRect(2, 1, 11, 6)); // 9 x 5: three columns, two rows, the last ones whole
    for (int y = 1; y < 7; ++y)
        for (int x = 2; x < 14; ++x)
            EXPECT_EQ(t.at(x, y), RGB(((x - 2) % 4) * 10, ((y - 1) % 3) * 10, 200)) << x << "," << y;
    EXPECT_EQ(t.at(14, 1), kDest);
    EXPECT_EQ(t.at(2, 7), kDest);
    EXPECT_EQ(t.at(1, 1), kDest);
}

TEST_F(Image, StretchingLandsAtTheOriginWhateverTheAreaCorner)
{
    CQVImage img;
    img.Attach(SolidWithKeyCorners(20, 10, RGB(0, 0, 250)));
    Target t(130, 80);
    RECT area{10, 10, 110, 60};
    EXPECT_TRUE(img.StretchBlt(&t.dc, &area));
    // 100 x 50 at (0, 0): the middle is the picture's colour, outside that rectangle the destination stays.
    EXPECT_EQ(t.at(50, 25), RGB(0, 0, 250));
    EXPECT_EQ(t.at(99, 25), RGB(0, 0, 250));
    EXPECT_EQ(t.at(50, 49), RGB(0, 0, 250));
    EXPECT_EQ(t.at(100, 25), kDest);
    EXPECT_EQ(t.at(50, 50), kDest);
    EXPECT_NE(t.at(5, 25), kDest); // the left edge starts at 0, not at 10
    EXPECT_FALSE(img.StretchBlt(&t.dc, nullptr));
}

TEST_F(Image, FailedLoadEmptiesTheHolder)
{
    std::string path = WriteBmpFile(Dir(), "a.bmp", SolidWithKeyCorners(6, 5, RGB(1, 2, 3)));
    CQVImage img;
    EXPECT_EQ(img.GetWidth(), 0);
    EXPECT_TRUE(img.IsNull());
    ASSERT_TRUE(img.Load(path.c_str(), IMAGE_BITMAP));
    EXPECT_EQ(img.GetWidth(), 6);
    EXPECT_EQ(img.GetHeight(), 5);
    EXPECT_FALSE(img.Load((Dir() + "/missing.bmp").c_str(), IMAGE_BITMAP));
    EXPECT_TRUE(img.IsNull());
    EXPECT_EQ(img.GetWidth(), 0);
    // From the resource chain: a bitmap, an icon (the holder's own copy), and an id that names nothing.
    EXPECT_TRUE(img.LoadFromResource(12159, IMAGE_BITMAP));
    EXPECT_EQ(img.GetWidth(), 192);
    EXPECT_FALSE(img.LoadFromResource(4242, IMAGE_BITMAP));
    EXPECT_TRUE(img.IsNull());
}

// Copies and assignments share one picture and release it once (the sanitizers see a second release, and a use
// after the release).
TEST_F(Image, CopiesAndAssignmentsReleaseThePictureOnce)
{
    auto pic = std::make_unique<CQVImage>();
    pic->Attach(Numbered(5, 5));
    HBITMAP h = pic->GetBitmap();
    {
        CQVImage copy(*pic);
        CQVImage assigned;
        assigned.Attach(Numbered(3, 3)); // released by the assignment below
        assigned = *pic;
        EXPECT_EQ(copy.GetBitmap(), h);
        EXPECT_EQ(assigned.GetBitmap(), h);
        std::vector<CQVImage> many(4, copy);
        pic.reset(); // the original goes first: the copies keep the picture
        Target t(8, 8);
        EXPECT_TRUE(many[3].TransparentBlt(t.dc, 0, 0, 5, 5, kKey));
        EXPECT_EQ(t.at(2, 3), RGB(20, 30, 200));
    }
    // Loading and attaching over a held picture release it; Deatch hands it out to the caller.
    CQVImage holder;
    holder.Attach(Numbered(2, 2));
    holder.Attach(Numbered(3, 3));
    CQVImage other(holder);
    HBITMAP out = holder.GetBitmap();
    holder.Deatch();
    EXPECT_TRUE(holder.IsNull());
    EXPECT_TRUE(other.IsNull()); // no copy releases what was handed out
    EXPECT_EQ(out->cx, 3);
    DeleteBitmapHandle(out);
    CString text;
    EXPECT_TRUE(holder.GetWindowText(text));
    EXPECT_EQ(text, "AA");
}

TEST_F(Image, IconsFromTheChainAreTheHoldersOwnCopy)
{
    CQVImage icon;
    CBitmap b;
    b.Attach(SolidWithKeyCorners(8, 8, RGB(9, 9, 9)));
    HICON shared = CResourceChain::Get().LoadIcon(1); // none: nothing to copy
    EXPECT_EQ(shared, nullptr);
    EXPECT_FALSE(icon.LoadFromResource(1, IMAGE_ICON));
    files["i.bmp"] = dib::WriteBmp(BitmapToDib24(b.GetSafeHandle()));
    ASSERT_TRUE(pack->LoadText("ICON 77 \"i.bmp\"\n", ""));
    ASSERT_TRUE(icon.LoadFromResource(77, IMAGE_ICON));
    EXPECT_NE(icon.GetIcon(), CResourceChain::Get().LoadIcon(77));
    EXPECT_EQ(icon.GetWidth(), 8);
    Target t(10, 10);
    EXPECT_TRUE(icon.TransparentBlt(t.dc, 1, 1, 8, 8, kKey));
    EXPECT_EQ(t.at(1, 1), kDest); // the icon's own transparency
    EXPECT_EQ(t.at(5, 5), RGB(9, 9, 9));
}

} // namespace
