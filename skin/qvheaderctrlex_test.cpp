#include "skin/qvheaderctrlex.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "skin/internal/skarn_resources.h"
#include "skin/testing/skin_fixture.h"

// Named: the CI build compiles a program's test files as one, and its other files use the same short names.
namespace headerctrl_cases {

using namespace skin_test;

constexpr COLORREF kGrey = RGB(0xC0, 0xC0, 0xC0);

CRect DarkBounds(const CBitmap& pic, CRect area)
{
    CRect r;
    bool any = false;
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x) {
            COLORREF c = pic.GetPixel(x, y);
            if (std::max({GetRValue(c), GetGValue(c), GetBValue(c)}) >= 100) continue;
            CRect px(x, y, x + 1, y + 1);
            if (any)
                r.UnionRect(r, px);
            else
                r = px;
            any = true;
        }
    return r;
}

class Header : public SkinTest
{
  protected:
    void SetUp() override
    {
        SkinTest::SetUp();
        ASSERT_TRUE(strip.Attach(SkarnResourcePack()->LoadBitmap(12172)));
        font.CreateFont(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, NONANTIALIASED_QUALITY, 0, "Arial");
    }
    // The header's picture, cut out of the parent's.
    std::unique_ptr<CBitmap> Picture(CHeaderCtrl& h)
    {
        auto whole = Grab(parent);
        CRect hr;
        h.GetWindowRect(&hr);
        parent.ScreenToClient(&hr);
        auto pic = std::make_unique<CBitmap>();
        pic->CreateBitmap(hr.Width(), hr.Height());
        for (int y = 0; y < hr.Height(); ++y)
            for (int x = 0; x < hr.Width(); ++x)
                pic->SetPixel(x, y, whole->GetPixel(hr.left + x, hr.top + y));
        return pic;
    }
    // An inside pixel of an item shows the strip's pattern, phased to the header's origin.
    bool Pattern(const CBitmap& pic, int x, int y) { return pic.GetPixel(x, y) == strip.GetPixel(0, y % 21); }
    CBitmap strip;
    CFont font;
};

// Each item: a grey frame (one column past its right edge), the strip's pattern inside, its bitmap at (2, 2)
// with the key left out and the text after it; the rest right of the last item one blank item.
TEST_F(Header, ItemsFramesBitmapsAndText)
{
    CListCtrl list;
    ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT, CRect(10, 10, 310, 150), &parent, 20));
    list.InsertColumn(0, "Name", LVCFMT_LEFT, 100);
    list.InsertColumn(1, "Size", LVCFMT_LEFT, 80);
    CQVHeaderCtrlEx h;
    ASSERT_TRUE(h.SubclassWindow(list.GetHeaderCtrl()->m_hWnd));
    h.SetFont(&font);
    CBitmap mark;
    mark.Attach(SolidWithKeyCorners(10, 8, RGB(200, 0, 0)));
    HDITEM item{HDI_FORMAT | HDI_BITMAP, 0, nullptr, mark, 0, HDF_STRING | HDF_BITMAP, 0};
    ASSERT_TRUE(h.SetItem(0, &item));
    CString text;
    HBITMAP got = nullptr;
    ASSERT_TRUE(h.GetItemText(0, text, got));
    EXPECT_EQ(text, "Name");
    EXPECT_EQ(got, mark.GetSafeHandle());
    EXPECT_FALSE(h.GetItemText(2, text, got));

    auto pic = Picture(h);
    CRect client;
    h.GetClientRect(&client);
    int H = client.Height();
    ASSERT_GT(H, 12);
    for (int x : {0, 100, 180, client.right - 1}) {
        EXPECT_EQ(pic->GetPixel(x, H / 2), kGrey) << x; // item edges, the rest's right edge
        EXPECT_EQ(pic->GetPixel(x, 0), kGrey) << x;
    }
    EXPECT_EQ(pic->GetPixel(50, 0), kGrey);
    EXPECT_EQ(pic->GetPixel(50, H - 1), kGrey);
    for (int y = 1; y < H - 1; ++y) {
        EXPECT_TRUE(Pattern(*pic, 97, y)) << y;
        EXPECT_TRUE(Pattern(*pic, 177, y)) << y;
        EXPECT_TRUE(Pattern(*pic, 250, y)) << y; // the blank rest
    }
    EXPECT_EQ(pic->GetPixel(2 + 5, 2 + 4), RGB(200, 0, 0));
    EXPECT_TRUE(Pattern(*pic, 2, 2)); // key corner of the bitmap
    CRect t0 = DarkBounds(*pic, CRect(1, 1, 99, H - 1));
    CRect t1 = DarkBounds(*pic, CRect(101, 1, 179, H - 1));
    ASSERT_FALSE(t0.IsRectEmpty());
    ASSERT_FALSE(t1.IsRectEmpty());
    EXPECT_GE(t0.left, 2 + 10 + 4); // after the bitmap: its width + 4 + 2
    EXPECT_LE(t0.left, 2 + 10 + 4 + 2);
    EXPECT_GE(t1.left, 102);
    EXPECT_LE(t1.left, 104);
    EXPECT_GE(t1.top, 1);
    EXPECT_LT(t1.top, H / 2 - 2); // DT_VCENTER alone: from the top, not centred
}

// A header without items paints its whole client area as one blank item.
TEST_F(Header, WithoutItemsOneBlankItem)
{
    CListCtrl list;
    ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT, CRect(10, 10, 210, 100), &parent, 21));
    CQVHeaderCtrlEx h;
    ASSERT_TRUE(h.SubclassWindow(list.GetHeaderCtrl()->m_hWnd));
    EXPECT_EQ(h.GetItemCount(), 0);
    auto pic = Picture(h);
    CRect client;
    h.GetClientRect(&client);
    ASSERT_GT(client.Height(), 10);
    int W = client.Width(), H = client.Height();
    for (CPoint p : {CPoint(0, H / 2), CPoint(W - 1, H / 2), CPoint(W / 2, 0), CPoint(W / 2, H - 1)})
        EXPECT_EQ(pic->GetPixel(p.x, p.y), kGrey) << p.x << "," << p.y;
    for (int y = 1; y < H - 1; ++y)
        EXPECT_TRUE(Pattern(*pic, W / 2, y)) << y;
}

} // namespace headerctrl_cases
