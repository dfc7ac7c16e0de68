/*
 * Paints the header itself: each paint draws the whole client area into an offscreen picture, then
 * copies it to the screen in one step. Every item becomes a grey frame filled with the title
 * strip's pattern, then gets its bitmap and text, which GetItemText reads from the item. The area
 * right of the last item, or the whole header when it has no items, is drawn as one blank frame.
 */
#include "skin/qvheaderctrlex.h"

#include "skin/internal/offscreen.h"
#include "skin/internal/pack_ids.h"
#include "skin/internal/skarn_resources.h"

BEGIN_MESSAGE_MAP(CQVHeaderCtrlEx, CHeaderCtrl)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_DRAWITEM()
END_MESSAGE_MAP()

CQVHeaderCtrlEx::CQVHeaderCtrlEx()
{
    SkarnUseOwnResources();
    m_bmpBack.LoadBitmap(kTitleStrip);
}

CQVHeaderCtrlEx::~CQVHeaderCtrlEx() = default;

BOOL CQVHeaderCtrlEx::GetItemText(int index, CString& text, HBITMAP& bitmap)
{
    char buf[256] = "";
    // Asks for text, format and bitmap in one GetItem call; the text lands in buf, at most sizeof
    // buf bytes.
    HDITEM item{HDI_TEXT | HDI_FORMAT | HDI_BITMAP, 0, buf, nullptr, int(sizeof buf), 0, 0};
    if (!GetItem(index, &item)) return FALSE;
    text = buf;
    bitmap = item.hbm;
    return TRUE;
}

void CQVHeaderCtrlEx::OnPaint()
{
    CPaintDC paint(this);
    CRect rc;
    GetClientRect(&rc);
    skarn_p::Offscreen pic(rc.Width(), rc.Height());
    if (!pic.ok()) return;
    CDC& dc = pic.dc();
    CFont* oldFont = dc.SelectObject(GetFont());
    CBrush brush;
    // Without the strip, the DC's current brush fills the items.
    if (m_bmpBack.IsValid()) brush.CreatePatternBrush(&m_bmpBack);
    CBrush* oldBrush = brush.IsValid() ? dc.SelectObject(&brush) : nullptr;
    CPen pen(PS_SOLID, 1, RGB(0xC0, 0xC0, 0xC0));
    CPen* oldPen = dc.SelectObject(&pen);
    dc.SetBkMode(TRANSPARENT);
    int count = GetItemCount();
    CRect last(0, 0, 0, rc.bottom);
    for (int i = 0; i < count; ++i) {
        CRect r;
        if (!GetItemRect(i, &r)) continue;
        last = r;
        // Rectangle leaves out its right edge, so right + 1 puts the frame on column r.right, the
        // same column as the next item's left line.
        dc.Rectangle(r.left, r.top, r.right + 1, r.bottom);
        CString text;
        HBITMAP bmp = nullptr;
        if (!GetItemText(i, text, bmp)) continue;
        int x = r.left + 2;
        if (bmp) {
            skarn_p::BorrowedDC src(bmp);
            dc.TransparentBlt(r.left + 2, r.top + 2, bmp->cx, bmp->cy, src.dc(), 0, 0, bmp->cx, bmp->cy,
                              RGB(255, 0, 255));
            // Text starts past the bitmap: with a 10-pixel-wide bitmap in an item at x 0, the
            // bitmap covers 2..11 and the text begins at 16.
            x = r.left + bmp->cx + 4 + 2;
        }
        // DT_VCENTER alone centres nothing: the text starts a pixel below the item's top.
        CRect tr(x, r.top + 1, r.right + 1, r.bottom);
        dc.DrawText(text, &tr, DT_VCENTER);
    }
    // The rest right of the last item, or the whole header when it has none, as one blank item.
    if (count == 0)
        dc.Rectangle(rc.left, rc.top, rc.right, rc.bottom);
    else if (rc.right > last.right)
        dc.Rectangle(last.right, last.top, rc.right, last.bottom);
    dc.SelectObject(oldPen);
    if (oldBrush) dc.SelectObject(oldBrush);
    dc.SelectObject(oldFont);
    paint.BitBlt(0, 0, rc.Width(), rc.Height(), &dc, 0, 0, SRCCOPY);
}

BOOL CQVHeaderCtrlEx::OnEraseBkgnd(CDC*)
{
    // Nothing to erase, because OnPaint copies the whole client rectangle.
    return TRUE;
}

void CQVHeaderCtrlEx::OnDrawItem(int, LPDRAWITEMSTRUCT)
{
    Default();
}
