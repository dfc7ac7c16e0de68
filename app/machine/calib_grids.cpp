/*
 * Paints the cells of owner-drawn grids. A header cell picks a picture by its height, tiles it as
 * a pattern brush inside a framed rectangle, and derives its text colour from that picture's
 * darkest pixel. A value cell fills its inset with a solid colour and takes its text colour from
 * that colour. The header painter puts back the pen, brush and font it selects into dc.
 */
#include "app/machine/calib_grids.h"

#include "app/controls/readable_text.h"
#include "platform/ui/readable.h"
UINT HeaderCellBitmap(int height)
{
    // Each bound excludes its own value: a height of 100 fails 138, 130 and 110, passes 90 and
    // gets kHeaderCellBitmap110; zero or negative heights fall through to kHeaderCellBitmap40.
    if (height > 138) return kHeaderCellBitmapTall;
    if (height > 130) return kHeaderCellBitmap138;
    if (height > 110) return kHeaderCellBitmap130;
    if (height > 90) return kHeaderCellBitmap110;
    if (height > 60) return kHeaderCellBitmap90;
    if (height > 40) return kHeaderCellBitmap60;
    return kHeaderCellBitmap40;
}

namespace {

COLORREF DarkestPixel(const CBitmap& picture)
{
    const CSize size = picture.GetBitmapDimension();
    COLORREF darkest = RGB(255, 255, 255);
    // Weighted brightness with the Rec. 709 coefficients scaled to integers; the largest sum, 255
    // * 10000, fits an int.
    auto light = [](COLORREF c) { return 2126 * GetRValue(c) + 7152 * GetGValue(c) + 722 * GetBValue(c); };
    for (int y = 0; y < size.cy; ++y)
        for (int x = 0; x < size.cx; ++x)
            if (const COLORREF c = picture.GetPixel(x, y) & 0xFFFFFF; light(c) < light(darkest)) darkest = c;
    return darkest;
}

} // namespace

void DrawHeaderCell(CDC* dc, const RECT* rc, LPCTSTR text, COLORREF textColour, int fontHeight)
{
    CRect r(*rc);
    CBitmap picture;
    CBrush fill;
    // Without its picture the cell keeps a plain face, so a pack that lacks one still shows the text.
    COLORREF ground = RGB(240, 240, 240);
    if (picture.LoadBitmap(HeaderCellBitmap(r.Height()))) {
        fill.CreatePatternBrush(&picture);
        ground = DarkestPixel(picture);
    } else {
        fill.CreateSolidBrush(ground);
    }
    // The text's colour (an ink's) in a shade that reads on the face: the faces are light, so the darkest pixel
    // is where a text stands out least.
    textColour = ReadableOn(textColour, ground);
    CPen frame;
    frame.CreatePen(PS_SOLID, 1, kHeaderCellFrame);
    CPen* oldPen = dc->SelectObject(&frame);
    CBrush* oldBrush = dc->SelectObject(&fill);
    // The frame comes from the selected pen and the face from the selected brush.
    dc->Rectangle(&r);
    dc->SelectObject(oldBrush);
    dc->SelectObject(oldPen);

    CFont font;
    CFont* oldFont = nullptr;
    // At zero or below the text keeps the font already selected into dc.
    if (fontHeight > 0) {
        font.CreateFont(fontHeight, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Arial");
        oldFont = dc->SelectObject(&font);
    }
    const int oldMode = dc->SetBkMode(TRANSPARENT);
    const COLORREF oldColour = dc->SetTextColor(textColour);
    dc->DrawText(text ? text : "", -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    dc->SetTextColor(oldColour);
    dc->SetBkMode(oldMode);
    if (oldFont) dc->SelectObject(oldFont);
}

void DrawHeaderCellId(CDC* dc, const RECT* rc, UINT stringId, COLORREF textColour, int fontHeight)
{
    CString text;
    text.LoadString(stringId);
    DrawHeaderCell(dc, rc, text, textColour, fontHeight);
}

void DrawValueCell(CDC* dc, const RECT* rc, LPCTSTR text, COLORREF background)
{
    CRect r(*rc);
    // The one-pixel border is left as it was, so a neighbouring cell's edge is not painted over.
    r.DeflateRect(1, 1);
    dc->FillSolidRect(&r, background);
    const int oldMode = dc->SetBkMode(TRANSPARENT);
    const COLORREF oldColour = dc->SetTextColor(ReadableTextOn(background));
    dc->DrawText(text ? text : "", -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    dc->SetTextColor(oldColour);
    dc->SetBkMode(oldMode);
}
