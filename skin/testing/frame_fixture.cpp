/*
 * Builds the shared fixtures for the framed-dialog tests: two fixed nine-part frame sets, solid
 * bitmaps made from pixel arrays, a dialog template and a picture rendered through a memory device
 * context. ApplyFrame turns each part of a set into a solid image of that part's size and colour
 * and hands it to the dialog. DrawToPicture then renders the dialog into a new bitmap, so tests
 * can read its pixels.
 */
#include "skin/testing/frame_fixture.h"

namespace skin_test {

using namespace qvframe;

const FrameSet& FrameSetA()
{
    // This is a function-local static, built on the first call and shared by every later caller.
    // ApplyFrame indexes both arrays by the qvframe Part values.
    static const FrameSet s = {
        {{10, 30}, {7, 24}, {12, 28}, {6, 9}, {40, 30}, {8, 11}, {11, 10}, {9, 7}, {13, 12}},
        {RGB(200, 0, 0), RGB(0, 200, 0), RGB(0, 0, 200), RGB(200, 200, 0), RGB(0, 200, 200), RGB(200, 0, 200),
         RGB(100, 50, 0), RGB(0, 100, 50), RGB(50, 0, 100)},
    };
    return s;
}

const FrameSet& FrameSetB()
{
    static const FrameSet s = {
        {{5, 26}, {9, 28}, {6, 25}, {19, 13}, {25, 19}, {100, 60}, {17, 20}, {5, 16}, {30, 14}},
        {RGB(250, 120, 0), RGB(120, 250, 0), RGB(0, 120, 250), RGB(90, 90, 90), RGB(160, 90, 40), RGB(40, 90, 160),
         RGB(230, 180, 180), RGB(180, 230, 180), RGB(180, 180, 230)},
    };
    return s;
}

HBITMAP Solid(int cx, int cy, COLORREF colour)
{
    CBitmap b;
    // Each pixel packs the colour as 0xAARRGGBB with full alpha, while COLORREF keeps red in the
    // low byte. For example, RGB(200, 0, 0) becomes 0xFFC80000.
    std::vector<uint32_t> px(size_t(cx) * size_t(cy), 0xFF000000u | (uint32_t(GetRValue(colour)) << 16) |
                                                          (uint32_t(GetGValue(colour)) << 8) | GetBValue(colour));
    b.CreateBitmap(cx, cy, px.data());
    // Detach frees the handle from the local CBitmap so its destructor does not delete it. The
    // caller receives the handle.
    return b.Detach();
}

void ApplyFrame(CQVDialogEx& dlg, const FrameSet& set, bool withTopRow)
{
    auto img = [&](Part p) { return Solid(set.size[p].cx, set.size[p].cy, set.colour[p]); };
    // Without the top row, the three top setters are never called and only six images are given.
    if (withTopRow) {
        dlg.SetTopLeftImage(img(TL));
        dlg.SetTopMidImage(img(TM));
        dlg.SetTopRightImage(img(TR));
    }
    dlg.SetCenterLeftImage(img(CL));
    dlg.SetCenterMidImage(img(CM));
    dlg.SetCenterRightImage(img(CR));
    dlg.SetBottomLeftImage(img(BL));
    dlg.SetBottomMidImage(img(BM));
    dlg.SetBottomRightImage(img(BR));
}

CDialogTemplate FrameTemplate(UINT id, std::vector<CDlgItemTemplate> items)
{
    CDialogTemplate t;
    t.id = id;
    t.cx = 200;
    t.cy = 150;
    t.style = WS_POPUP | WS_CAPTION | WS_VISIBLE;
    t.caption = "frame";
    t.items = std::move(items);
    return t;
}

std::unique_ptr<CBitmap> DrawToPicture(CQVDialogEx& dlg, int cx, int cy)
{
    auto pic = std::make_unique<CBitmap>();
    pic->CreateBitmap(cx, cy);
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    CBitmap* old = dc.SelectObject(pic.get());
    dlg.DrawDialog(dc);
    // The previous bitmap is selected back, so the picture is no longer selected into the memory
    // context when dc goes away.
    dc.SelectObject(old);
    return pic;
}

} // namespace skin_test
