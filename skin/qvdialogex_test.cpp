// The framed dialog's painting and geometry: DrawDialog into memory pictures, the work areas and border regions as
// tables, and the window region cut from the painted picture.
#include "skin/qvdialogex.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <sstream>

#include "platform/ui/testing/uitest.h"
#include "skin/testing/frame_fixture.h"

namespace {

using namespace skin_test;
using namespace qvframe;

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBack = RGB(250, 240, 200);
constexpr COLORREF kIcon = RGB(10, 10, 10);

// What a picture should hold: solid rectangles painted in order over a background.
struct Layer
{
    CRect rc;
    COLORREF colour;
};

std::vector<COLORREF> Expected(int w, int h, COLORREF back, const std::vector<Layer>& layers)
{
    std::vector<COLORREF> px(size_t(w) * size_t(h), back);
    for (const Layer& l : layers)
        for (int y = std::max<int>(0, l.rc.top); y < std::min<int>(h, l.rc.bottom); ++y)
            for (int x = std::max<int>(0, l.rc.left); x < std::min<int>(w, l.rc.right); ++x)
                px[size_t(y) * size_t(w) + size_t(x)] = l.colour;
    return px;
}

// Compares a picture with the expected pixels; describes the first few differences.
::testing::AssertionResult SamePixels(const CBitmap& pic, int w, int h, const std::vector<COLORREF>& want)
{
    std::ostringstream out;
    int bad = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            COLORREF got = pic.GetPixel(x, y), exp = want[size_t(y) * size_t(w) + size_t(x)];
            if (got == exp) continue;
            if (++bad <= 5) out << " (" << x << "," << y << ") is " << std::hex << got << " not " << exp << std::dec;
        }
    if (bad == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << bad << " pixels differ:" << out.str();
}

CRect At(CPoint p, CSize s)
{
    return CRect(p.x, p.y, p.x + s.cx, p.y + s.cy);
}

// The frame as it is laid out, part by part, in painting order.
std::vector<Layer> FrameLayers(const FrameSet& f, int W, int H, bool framed, bool top, CRect* err, CRect* ink)
{
    const CSize* s = f.size;
    const COLORREF* c = f.colour;
    std::vector<Layer> l;
    // In the main-window layout the centre image stands above the taller of the two bottom bands.
    const int band = framed ? s[BM].cy : std::max(s[BM].cy, s[BL].cy);
    l.push_back({At(CPoint(W - s[CR].cx - s[CM].cx, H - band - s[CM].cy), s[CM]), c[CM]});
    if (!top) return l;
    l.push_back({At(CPoint(0, 0), s[TL]), c[TL]});
    l.push_back({CRect(s[TL].cx, 0, W - s[TR].cx, s[TM].cy), c[TM]});
    l.push_back({At(CPoint(W - s[TR].cx, 0), s[TR]), c[TR]});
    l.push_back({CRect(0, s[TL].cy, s[CL].cx, H - s[BL].cy), c[CL]});
    if (framed) {
        l.push_back({CRect(W - s[CR].cx, s[TR].cy, W, H - s[BR].cy), c[CR]});
        l.push_back({At(CPoint(0, H - s[BL].cy), s[BL]), c[BL]});
        l.push_back({CRect(s[BL].cx, H - s[BM].cy, W - s[BR].cx, H), c[BM]});
        l.push_back({At(CPoint(W - s[BR].cx, H - s[BR].cy), s[BR]), c[BR]});
    } else {
        l.push_back({At(CPoint(W - s[CR].cx, s[TR].cy - 2), s[CR]), c[CR]});
        l.push_back({CRect(0, H - s[BL].cy, W, H), c[BL]});
        l.push_back({CRect(W - s[CR].cx + 76, s[TR].cy + s[CR].cy - 3, W - 2, H - s[BL].cy), c[BR]});
        *err = CRect(W - s[CR].cx + 80, s[TR].cy + s[CR].cy + 30, W - 12, H - s[BR].cy / 2 - s[BL].cy + 50);
        *ink = CRect(err->left, err->bottom + 5, err->right, err->bottom + 160);
        l.push_back({*err, kWhite});
        l.push_back({*ink, kWhite});
    }
    return l;
}

class FramePaint : public SkinTest
{
};

// Every part lands where the layout puts it, tiled parts are cut at their rectangle's edge (the sizes do not divide
// the lengths), the centre image sits in the bottom-right corner inside the frame, and without one of the three top
// images no frame part is drawn at all. Both layouts, two frame sets, a caption icon.
TEST_F(FramePaint, FramePartsLandWhereTheLayoutPutsThem)
{
    CBitmap iconPic;
    iconPic.Attach(Solid(16, 16, kIcon));
    HICON icon = CreateIconFromBitmap(iconPic, CLR_INVALID);
    struct Case
    {
        const FrameSet* set;
        bool framed, top, icon;
        int w, h;
    };
    // The main-window layout only with set B: its right part is the wide panel the message boxes sit in.
    const Case cases[] = {
        {&FrameSetA(), true, true, false, 203, 157},  {&FrameSetB(), true, true, true, 311, 229},
        {&FrameSetA(), true, false, false, 203, 157}, {&FrameSetB(), false, true, false, 400, 600},
        {&FrameSetB(), false, true, true, 377, 580},  {&FrameSetB(), false, false, false, 377, 580},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "set " << (c.set == &FrameSetA() ? "A" : "B") << " framed " << c.framed
                                          << " top " << c.top << " " << c.w << "x" << c.h);
        CQVDialogEx dlg;
        ApplyFrame(dlg, *c.set, c.top);
        dlg.SetBkColor(kBack);
        if (!c.framed) dlg.SetCustomDialog();
        if (c.icon) dlg.SetIconText(icon, "", kWhite);
        auto pic = DrawToPicture(dlg, c.w, c.h);
        CRect err, ink;
        std::vector<Layer> layers = FrameLayers(*c.set, c.w, c.h, c.framed, c.top, &err, &ink);
        if (c.icon) layers.push_back({CRect(6, 6, 22, 22), kIcon});
        EXPECT_TRUE(SamePixels(*pic, c.w, c.h, Expected(c.w, c.h, kBack, layers)));
        if (!c.framed && c.top) {
            EXPECT_EQ(dlg.GetErrMsgRect(), err);
            EXPECT_EQ(dlg.GetInkMsgRect(), ink);
            EXPECT_EQ(ink.Height(), 155);
        }
    }
    DestroyIcon(icon);
}

// A dialog drawn again, at another size or the same, draws what a dialog drawn once at that size draws.
TEST_F(FramePaint, DrawnAgainItDrawsAsDrawnOnce)
{
    auto setUp = [](CQVDialogEx& d) {
        ApplyFrame(d, FrameSetB(), true);
        d.SetBkColor(kBack);
        d.SetCustomDialog();
    };
    CQVDialogEx again;
    setUp(again);
    for (const CSize size : {CSize(377, 580), CSize(311, 229), CSize(377, 580)}) {
        CQVDialogEx once;
        setUp(once);
        const auto drawnAgain = DrawToPicture(again, size.cx, size.cy);
        const auto drawnOnce = DrawToPicture(once, size.cx, size.cy);
        EXPECT_TRUE(drawnAgain->GetSafeHandle()->bits == drawnOnce->GetSafeHandle()->bits) << size.cx << "x" << size.cy;
    }
}

// What each kind of image setter does when the image cannot be had, seen through the frame being drawn or not: a
// resource id that names no bitmap empties the position (so no frame), a null handle or a file that does not load
// keeps the previous image; a bitmap resource by id is used at its own size.
TEST_F(FramePaint, ImageSettersThatCannotLoad)
{
    AddBitmap(7201, Solid(21, 33, RGB(7, 77, 177)));
    struct Case
    {
        const char* what;
        void (*set)(CQVDialogEx&);
        bool frame;
    };
    const Case cases[] = {
        {"id naming no bitmap", [](CQVDialogEx& d) { d.SetTopLeftImage(UINT(7999)); }, false},
        {"null handle", [](CQVDialogEx& d) { d.SetTopLeftImage(HBITMAP(nullptr)); }, true},
        {"missing file", [](CQVDialogEx& d) { d.SetTopLeftImage(CString("/nonexistent/frame.bmp")); }, true},
        {"resource id", [](CQVDialogEx& d) { d.SetTopLeftImage(UINT(7201)); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CQVDialogEx dlg;
        ApplyFrame(dlg, FrameSetA());
        dlg.SetBkColor(kBack);
        c.set(dlg);
        auto pic = DrawToPicture(dlg, 120, 90);
        // The top-middle part shows whether the frame was drawn.
        EXPECT_EQ(pic->GetPixel(60, 1) == FrameSetA().colour[TM], c.frame);
        if (std::string(c.what) == "resource id") {
            EXPECT_EQ(pic->GetPixel(20, 32), RGB(7, 77, 177));
            EXPECT_EQ(pic->GetPixel(21, 1), FrameSetA().colour[TM]) << "the top-middle part starts after its width";
        }
    }
}

// A background image repeats from the picture's origin; SetBkColor switches it off again.
TEST_F(FramePaint, BackgroundPatternAndColour)
{
    CBitmap pat;
    pat.CreateBitmap(3, 2);
    const COLORREF p[2][3] = {{RGB(1, 2, 3), RGB(40, 50, 60), RGB(70, 80, 90)},
                              {RGB(100, 110, 120), RGB(130, 140, 150), RGB(160, 170, 180)}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            pat.SetPixel(x, y, p[y][x]);
    AddBitmap(7001, pat.Detach());
    CQVDialogEx dlg;
    dlg.SetBkImage(7001);
    auto pic = DrawToPicture(dlg, 31, 17);
    int bad = 0;
    for (int y = 0; y < 17; ++y)
        for (int x = 0; x < 31; ++x)
            bad += pic->GetPixel(x, y) != p[y % 2][x % 3];
    EXPECT_EQ(bad, 0);
    dlg.SetBkColor(kBack);
    pic = DrawToPicture(dlg, 31, 17);
    EXPECT_EQ(CountOf(*pic, kBack, CRect(0, 0, 31, 17)), 31 * 17);
    // An id that names no bitmap leaves the colour in use.
    dlg.SetBkImage(7999);
    pic = DrawToPicture(dlg, 31, 17);
    EXPECT_EQ(CountOf(*pic, kBack, CRect(0, 0, 31, 17)), 31 * 17);
}

// The title's bounding box: left-aligned from 12 (24 after an icon); centred between the left edge and the
// leftmost caption button's left edge (W - 45 with the close button alone, W - 65 with all three).
TEST_F(FramePaint, TitlePlacement)
{
    constexpr int W = 420, H = 120;
    constexpr COLORREF kTitle = RGB(0, 0, 0);
    CBitmap iconPic;
    iconPic.Attach(Solid(16, 16, RGB(255, 255, 255)));
    HICON icon = CreateIconFromBitmap(iconPic, CLR_INVALID);
    const char* title = "Framed MMW";
    CFont font;
    font.CreateFont(16, 0, 0, 0, FW_BOLD, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, FF_SWISS, "Arial");
    CDC measure;
    measure.CreateCompatibleDC(nullptr);
    CFont* old = measure.SelectObject(&font);
    const int width = measure.GetTextExtent(title).cx;
    measure.SelectObject(old);
    struct Case
    {
        UINT pos;
        bool icon, size, min;
        int left; // where the text's box starts
    };
    const Case cases[] = {
        {0, false, false, false, 12},
        {0, true, false, false, 24},
        {1, false, false, false, (W - 45 - width) / 2},
        {1, false, true, true, (W - 65 - width) / 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "pos " << c.pos << " icon " << c.icon << " all buttons " << c.min);
        CQVDialogEx dlg;
        dlg.SetBkColor(kBack);
        dlg.SetTitleFont("Arial", 16, FW_BOLD);
        dlg.SetTitlePostion(c.pos);
        dlg.EnableSizeBtn(c.size);
        dlg.EnableMinBtn(c.min);
        dlg.SetIconText(c.icon ? icon : nullptr, title, kTitle);
        auto pic = DrawToPicture(dlg, W, H);
        // The dark pixels of the strip are the title's (the icon is white).
        CRect box;
        bool any = false;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < W; ++x) {
                COLORREF px = pic->GetPixel(x, y);
                if (GetRValue(px) + GetGValue(px) + GetBValue(px) > 300) continue;
                if (!any) box = CRect(x, y, x + 1, y + 1);
                box.left = std::min<LONG>(box.left, x);
                box.right = std::max<LONG>(box.right, x + 1);
                box.top = std::min<LONG>(box.top, y);
                box.bottom = std::max<LONG>(box.bottom, y + 1);
                any = true;
            }
        ASSERT_TRUE(any);
        // A glyph's side bearing puts ink a pixel or two inside the text's box.
        EXPECT_GE(box.left, c.left);
        EXPECT_LE(box.left, c.left + 3);
        EXPECT_LE(box.right, c.left + width + 1);
        EXPECT_GE(box.right, c.left + width - 4);
        // Vertically centred in 0..30 (left) or 2..32 (centred).
        int mid = (box.top + box.bottom) / 2;
        EXPECT_NEAR(mid, c.pos == 0 ? 15 : 17, 3);
    }
    DestroyIcon(icon);
}

// The five work areas and the border regions, for two frame sets, as the layout defines them.
TEST_F(FramePaint, WorkAreasAndBorderRegions)
{
    for (const FrameSet* f : {&FrameSetA(), &FrameSetB()}) {
        const CSize* s = f->size;
        const CRect client(0, 0, 360, 610);
        const CRect work(s[CL].cx, s[TM].cy, 360 - s[CR].cx, 610 - s[BM].cy);
        EXPECT_EQ(WorkArea(client, f->size), work);
        EXPECT_EQ(MenuWorkArea(client, f->size), CRect(work.left, work.top, work.right, 610 - s[BL].cy));
        const int base = 610 - s[BR].cy / 2 - s[BL].cy;
        const CRect err(360 - s[CR].cx + 80, s[TR].cy + s[CR].cy + 30, 360 - 12, base + 50);
        EXPECT_EQ(ErrMsgArea(client, f->size), err);
        EXPECT_EQ(InkMsgArea(client, f->size), CRect(err.left, base + 55, err.right, base + 210));

        // The same through a dialog window of that client size: GetWorkArea reads the last painted rectangle,
        // the others the current one.
        CQVDialogEx dlg;
        ApplyFrame(dlg, *f);
        ASSERT_TRUE(dlg.CreateIndirect(FrameTemplate(0), &parent));
        dlg.MoveWindow(50, 50, 360, 610, TRUE);
        CRect got;
        dlg.GetClientRect(&got);
        ASSERT_EQ(got, client);
        auto pic = Grab(dlg.m_hWnd);
        EXPECT_TRUE(dlg.GetWorkArea(&got));
        EXPECT_EQ(got, work);
        dlg.MoveWindow(50, 50, 300, 500, TRUE);
        EXPECT_TRUE(dlg.GetWorkArea2(&got));
        EXPECT_EQ(got, WorkArea(CRect(0, 0, 300, 500), f->size));
        EXPECT_TRUE(dlg.GetMenuWorkArea(&got));
        EXPECT_EQ(got.bottom, 500 - s[BL].cy);
        EXPECT_TRUE(dlg.GetWorkAreaErrMsg(&got));
        EXPECT_EQ(got, ErrMsgArea(CRect(0, 0, 300, 500), f->size));
        EXPECT_TRUE(dlg.GetWorkAreaInkMsg(&got));
        EXPECT_EQ(got, InkMsgArea(CRect(0, 0, 300, 500), f->size));
        dlg.DestroyWindow();
    }

    // Border regions: 4 pixels wide, right and bottom edges counted from the last pixel.
    const CRect c(0, 0, 100, 80);
    struct Pt
    {
        int x, y, region;
    };
    const Pt pts[] = {{0, 0, 1},  {3, 3, 1},   {4, 3, 2},   {95, 0, 2},  {96, 0, 3},  {99, 3, 3}, {0, 4, 4},
                      {3, 75, 4}, {4, 4, 5},   {95, 75, 5}, {96, 4, 6},  {99, 75, 6}, {0, 76, 7}, {3, 79, 7},
                      {4, 76, 8}, {95, 79, 8}, {96, 76, 9}, {99, 79, 9}, {50, 40, 5}};
    for (const Pt& p : pts)
        EXPECT_EQ(RegionOf(c, POINT{p.x, p.y}), p.region) << p.x << "," << p.y;
}

// The region of a painted picture: key pixels of the four 8 x 8 corners are cut out, key pixels elsewhere stay.
TEST_F(FramePaint, RegionCutsKeyPixelsOfTheCornersOnly)
{
    constexpr int W = 40, H = 30;
    CBitmap pic;
    pic.Attach(Solid(W, H, RGB(20, 20, 20)));
    const POINT cut[] = {{0, 0},     {7, 7},     {W - 1, 0},     {W - 8, 7},
                         {0, H - 1}, {7, H - 8}, {W - 1, H - 1}, {W - 8, H - 8}};
    const POINT kept[] = {{8, 0}, {0, 8}, {W - 9, 0}, {W - 1, 8}, {8, H - 1}, {20, 15}, {W - 1, H - 9}};
    for (POINT p : cut)
        pic.SetPixel(p.x, p.y, kKey);
    for (POINT p : kept)
        pic.SetPixel(p.x, p.y, kKey);
    CRgn rgn;
    ASSERT_TRUE(RegionFromPicture(pic.GetSafeHandle(), kKey, rgn));
    for (POINT p : cut)
        EXPECT_FALSE(rgn.PtInRegion(p)) << p.x << "," << p.y;
    for (POINT p : kept)
        EXPECT_TRUE(rgn.PtInRegion(p)) << p.x << "," << p.y;
    int inside = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            inside += rgn.PtInRegion(x, y);
    EXPECT_EQ(inside, W * H - int(std::size(cut)));

    // A picture smaller than two squares: the squares stay inside it.
    CBitmap tiny;
    tiny.Attach(Solid(5, 3, kKey));
    CRgn none;
    ASSERT_TRUE(RegionFromPicture(tiny.GetSafeHandle(), kKey, none));
    EXPECT_FALSE(none.PtInRegion(4, 2));
}

// On a window: a framed dialog whose frame corners hold the key loses them; one without its top images is cut only
// where its background has the key colour.
TEST_F(FramePaint, WindowRegionFollowsThePaintedCorners)
{
    struct Case
    {
        bool top;
        COLORREF back;
        int cut;
    };
    // The frame's corner parts carry key pixels in their outer 2 x 2 corner.
    const Case cases[] = {{true, kBack, 4 * 4}, {false, kBack, 0}, {false, kKey, 4 * 64}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "top " << c.top << " back " << std::hex << c.back);
        CQVDialogEx dlg;
        ApplyFrame(dlg, FrameSetA(), c.top);
        auto corner = [](Part p, int cx, int cy, COLORREF colour, int kx, int ky) {
            CBitmap b;
            b.Attach(Solid(cx, cy, colour));
            for (int y = 0; y < 2; ++y)
                for (int x = 0; x < 2; ++x)
                    b.SetPixel(kx + x, ky + y, kKey);
            (void)p;
            return b.Detach();
        };
        const FrameSet& f = FrameSetA();
        if (c.top) {
            dlg.SetTopLeftImage(corner(TL, f.size[TL].cx, f.size[TL].cy, f.colour[TL], 0, 0));
            dlg.SetTopRightImage(corner(TR, f.size[TR].cx, f.size[TR].cy, f.colour[TR], f.size[TR].cx - 2, 0));
        }
        dlg.SetBottomLeftImage(corner(BL, f.size[BL].cx, f.size[BL].cy, f.colour[BL], 0, f.size[BL].cy - 2));
        dlg.SetBottomRightImage(
            corner(BR, f.size[BR].cx, f.size[BR].cy, f.colour[BR], f.size[BR].cx - 2, f.size[BR].cy - 2));
        dlg.SetBkColor(c.back);
        dlg.EnableClsBtn(FALSE);
        ASSERT_TRUE(dlg.CreateIndirect(FrameTemplate(0), &parent));
        dlg.MoveWindow(60, 60, 220, 160, TRUE);
        auto pic = Grab(dlg.m_hWnd);
        CRgn rgn;
        rgn.CreateRectRgn(0, 0, 0, 0);
        ASSERT_NE(dlg.GetWindowRgn(rgn), RGN_ERROR);
        int inside = 0;
        for (int y = 0; y < 160; ++y)
            for (int x = 0; x < 220; ++x)
                inside += rgn.PtInRegion(x, y);
        EXPECT_EQ(inside, 220 * 160 - c.cut);
        dlg.DestroyWindow();
    }
}

// A framed dialog that counts its paints.
class CCountingFrame : public CQVDialogEx
{
  public:
    int paints = 0;
    void OnPaint()
    {
        ++paints;
        CQVDialogEx::OnPaint();
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CCountingFrame, CQVDialogEx)
ON_WM_PAINT()
END_MESSAGE_MAP()

// The frame paints its caption buttons and cuts its window region at every paint; once painted, the window stays
// painted: the same region and the buttons already in place ask for no paint again.
TEST_F(FramePaint, APaintedFrameAsksForNoFurtherPaint)
{
    CCountingFrame dlg;
    ApplyFrame(dlg, FrameSetA(), true);
    ASSERT_TRUE(dlg.CreateIndirect(FrameTemplate(0), &parent));
    dlg.MoveWindow(60, 60, 320, 200, TRUE);
    dlg.ShowWindow(SW_SHOW);
    for (int i = 0; i < 5; ++i)
        ui_test::ProcessEvents();
    dlg.Invalidate();
    dlg.UpdateWindow();
    ASSERT_GT(dlg.paints, 0) << "the frame was painted";
    const int settled = dlg.paints;
    for (int i = 0; i < 10; ++i)
        ui_test::ProcessEvents();
    EXPECT_EQ(dlg.paints, settled);
    dlg.DestroyWindow();
}

} // namespace
