/*
 * Draws six skinned MFC controls (a static text, a group box, a hover text, an edit, a combo box
 * and a progress bar), each in its own paint handler instead of the system's look. Bitmaps come
 * from the skin's resource ids in the constructors. Several handlers store a rectangle during
 * painting, which later mouse handlers or callers read: the hover text's client rect, the combo's
 * drop-button area and the group box's title strip. So these must paint once before that rectangle
 * means anything.
 */
#include "skin/skinctrls.h"

#include <algorithm>
#include <cstdint>

#include "skin/internal/offscreen.h"
#include "skin/internal/pack_ids.h"
#include "skin/internal/skarn_resources.h"

namespace {
constexpr UINT kDropButtons = 12171;
constexpr UINT kProgressDone = 1002;
constexpr UINT kProgressRest = 1001;
} // namespace

// ---------------------------------------------------------------------------------------------------------------
// Static text with its saved text

IMPLEMENT_DYNAMIC(CQVStaticEx, CStatic)
BEGIN_MESSAGE_MAP(CQVStaticEx, CStatic)
END_MESSAGE_MAP()

CQVStaticEx::CQVStaticEx()
{
    SkarnUseOwnResources();
}

// ---------------------------------------------------------------------------------------------------------------
// Group box

BEGIN_MESSAGE_MAP(CGroupStatic, CQVStaticEx)
ON_WM_PAINT()
END_MESSAGE_MAP()

CGroupStatic::CGroupStatic()
{
    // The strip bitmap is loaded once and is tiled on every paint; if loading fails,
    // DrawRangeImage returns without drawing.
    m_bmpTitle.LoadBitmap(kTitleStrip);
}

CGroupStatic::~CGroupStatic() = default;

void CGroupStatic::DrawRangeImage(CBitmap* bmp, CDC* dc, CRect rect)
{
    HBITMAP b = bmp ? bmp->GetSafeHandle() : nullptr;
    // A missing or zero-sized bitmap is skipped; a zero step would never end the loops below.
    if (!b || b->cx <= 0 || b->cy <= 0) return;
    skarn_p::BorrowedDC src(b);
    // Copies start at the rectangle's top-left and step by the bitmap size, so only the first row
    // and column line up with the rectangle's start.
    for (int y = rect.top; y < rect.bottom; y += b->cy)
        for (int x = rect.left; x < rect.right; x += b->cx)
            dc->BitBlt(x, y, b->cx, b->cy, src.dc(), 0, 0, SRCCOPY);
}

void CGroupStatic::OnPaint()
{
    CPaintDC dc(this);
    CString text;
    GetWindowText(text);
    CRect rc;
    GetClientRect(&rc);
    // Giving the same grey for both edges turns the 3D rectangle into a flat one-pixel frame.
    dc.Draw3dRect(&rc, RGB(125, 125, 125), RGB(125, 125, 125));
    CFont* oldFont = dc.SelectObject(GetFont());
    // The strip lies inside the one-pixel frame on every side but the bottom, where whole copies of the
    // 21-pixel strip reach below its nominal end at 17.
    m_rcTitle = CRect(1, 1, rc.right - 1, 17);
    DrawRangeImage(&m_bmpTitle, &dc, m_rcTitle);
    dc.SetBkMode(TRANSPARENT);
    // The text sits 4 right and 3 down from the strip's corner, at (5, 4) in the client area.
    dc.TextOut(m_rcTitle.left + 4, m_rcTitle.top + 3, text);
    dc.SelectObject(oldFont);
}

// ---------------------------------------------------------------------------------------------------------------
// Hot text

BEGIN_MESSAGE_MAP(CHotTxtctrl, CQVStaticEx)
ON_WM_PAINT()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONDOWN()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CHotTxtctrl::CHotTxtctrl() = default;
CHotTxtctrl::~CHotTxtctrl() = default;

LRESULT CHotTxtctrl::OnSetText(WPARAM, LPARAM lParam)
{
    // lParam is read as a narrow C string; a null pointer leaves the stored fallback unchanged.
    const char* text = reinterpret_cast<const char*>(lParam);
    if (text) {
        m_strFallback = text;
        // The invalidate runs only once the window exists, so the fallback can be set before
        // creation.
        if (m_hWnd) Invalidate(TRUE);
    }
    return 0;
}

void CHotTxtctrl::OnPaint()
{
    CPaintDC dc(this);
    // State 1 shows red and state 2 yellow; any other state shows m_crText.
    COLORREF color = m_nState == 1 ? RGB(255, 0, 0) : m_nState == 2 ? RGB(255, 255, 0) : m_crText;
    // Saved for OnMouseMove, which tests the pointer against the client rect from the last paint.
    GetClientRect(&m_rcClient);
    CFont* oldFont = dc.SelectObject(GetFont());
    dc.SetTextColor(color);
    dc.SetBkMode(TRANSPARENT);
    CString text;
    GetWindowText(text);
    // The window text wins; the fallback shows only while the window text is empty, and nothing
    // shows when both are empty.
    if (text.IsEmpty()) text = m_strFallback;
    CRect rc = m_rcClient;
    dc.DrawText(text, &rc, m_bMultiLine ? DT_VCENTER : DT_SINGLELINE | DT_VCENTER);
    dc.SelectObject(oldFont);
}

void CHotTxtctrl::OnMouseMove(UINT, CPoint pt)
{
    Default();
    // The first move turns the text red and captures the mouse, so moves outside the control still
    // arrive and can end the hover.
    if (m_nState == 0) {
        m_nState = 1;
        SetCapture();
        Invalidate(TRUE);
    } else if (m_nState == 1 && !m_rcClient.PtInRect(pt)) {
        m_nState = 0;
        ReleaseCapture();
        Invalidate(TRUE);
    }
}

void CHotTxtctrl::OnLButtonDown(UINT, CPoint)
{
    Default();
    // A click also ends the hover and gives up the capture, so the text turns normal even with the
    // pointer still over it.
    ReleaseCapture();
    m_nState = 0;
    Invalidate(TRUE);
}

BOOL CHotTxtctrl::OnEraseBkgnd(CDC*)
{
    // Returning FALSE reports that nothing was erased; OnPaint draws its text with a transparent
    // background.
    return FALSE;
}

// ---------------------------------------------------------------------------------------------------------------
// Edit

BEGIN_MESSAGE_MAP(CQVEditEx, CEdit)
ON_WM_NCPAINT()
END_MESSAGE_MAP()

CQVEditEx::CQVEditEx()
{
    SkarnUseOwnResources();
}

CQVEditEx::~CQVEditEx() = default;

void CQVEditEx::OnNcPaint()
{
    // The system's own border is never drawn; an edit with a border or a client edge gets the thin grey frame
    // instead, so that a bordered field still shows where it is.
    if (!(GetExStyle() & WS_EX_CLIENTEDGE) && !(GetStyle() & WS_BORDER)) return;
    CWindowDC dc(this);
    CRect rc;
    GetWindowRect(&rc);
    // CWindowDC is relative to the window's top-left, so the screen rect is moved to the origin; a
    // 100 x 24 edit becomes (0, 0, 100, 24).
    rc.OffsetRect(-rc.left, -rc.top);
    CPen pen(PS_SOLID, 1, RGB(100, 100, 100));
    CPen* oldPen = dc.SelectObject(&pen);
    // A hollow brush keeps Rectangle from filling over the client area, so only the one-pixel
    // outline is drawn.
    dc.SelectStockObject(NULL_BRUSH);
    dc.Rectangle(&rc);
    dc.SelectObject(oldPen);
}

// ---------------------------------------------------------------------------------------------------------------
// Combo box

BEGIN_MESSAGE_MAP(CXPComboBox, CComboBox)
ON_WM_PAINT()
ON_WM_MOUSEMOVE()
END_MESSAGE_MAP()

CXPComboBox::CXPComboBox()
{
    SkarnUseOwnResources();
    // Each 16 x 16 slice of the strip becomes one image: image 0 is the normal button and image 1
    // the hot one. White pixels are masked out.
    m_dropList.Create(16, 16, ILC_COLOR24 | ILC_MASK, 3, 0);
    if (m_bmpStrip.LoadBitmap(kDropButtons)) m_dropList.Add(&m_bmpStrip, RGB(255, 255, 255));
}

CXPComboBox::~CXPComboBox() = default;

void CXPComboBox::DrawDropTumb(CDC* dc, RECT rect, UINT image)
{
    // Without a caller's DC, the control's own DC is borrowed and released after drawing.
    CDC* own = dc ? nullptr : GetDC();
    CDC* d = dc ? dc : own;
    if (!d) return;
    m_dropList.Draw(d, int(image), CPoint(rect.left, rect.top), ILD_TRANSPARENT);
    if (own) ReleaseDC(own);
}

void CXPComboBox::OnPaint()
{
    CPaintDC dc(this);
    CRect wr;
    GetWindowRect(&wr);
    int w = wr.Width(), h = wr.Height();
    CFont* oldFont = dc.SelectObject(GetFont());
    CPen pen(PS_SOLID, 1, RGB(125, 125, 125));
    CBrush white(RGB(255, 255, 255));
    CPen* oldPen = dc.SelectObject(&pen);
    CBrush* oldBrush = dc.SelectObject(&white);
    // The box is drawn from the window size inside a one-pixel margin, so the outermost ring still
    // shows the parent.
    dc.Rectangle(1, 1, w - 1, h - 1);
    dc.SelectObject(oldPen);
    dc.SelectObject(oldBrush);
    CString text;
    GetWindowText(text);
    dc.SetBkMode(TRANSPARENT);
    CSize ext = dc.GetTextExtent(text.IsEmpty() ? CString("X") : text);
    // The text is centred in the inner height; with h 20 and a 14-pixel line it starts at y 18 / 2
    // - 7 = 2.
    if (!text.IsEmpty()) dc.TextOut(3, (h - 2) / 2 - ext.cy / 2, text);
    // The drop area is the 16 columns left of the right margin, centred for an 18-pixel button; w
    // 120, h 20 gives (103, 2, 119, 19).
    m_rcDrop = CRect(w - 17, 1 + (h - 18) / 2, w - 1, h - 1);
    DrawDropTumb(&dc, m_rcDrop, 0);
    dc.SelectObject(oldFont);
}

void CXPComboBox::OnMouseMove(UINT, CPoint pt)
{
    bool inside = m_rcDrop.PtInRect(pt);
    // The button is redrawn only when the pointer crosses the drop area's edge, not on every move
    // inside it.
    if (inside && !m_bDropHot) {
        DrawDropTumb(nullptr, m_rcDrop, 1);
        m_bDropHot = TRUE;
    } else if (!inside && m_bDropHot) {
        DrawDropTumb(nullptr, m_rcDrop, 0);
        m_bDropHot = FALSE;
    }
    // The combo box's own handling runs after the hot image has been updated.
    Default();
}

// ---------------------------------------------------------------------------------------------------------------
// Progress bar

BEGIN_MESSAGE_MAP(CQVProgressCtrlEx, CProgressCtrl)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CQVProgressCtrlEx::CQVProgressCtrlEx()
{
    SkarnUseOwnResources();
    // These pattern bitmaps fill the done part and the rest; if one fails to load, that part is
    // left unfilled.
    m_bmpDone.LoadBitmap(kProgressDone);
    m_bmpRest.LoadBitmap(kProgressRest);
}

CQVProgressCtrlEx::~CQVProgressCtrlEx() = default;

int CQVProgressCtrlEx::DoneWidth(int width, int lower, int upper, int pos)
{
    // In 64 bits: a wide control times a position far outside a wide range overflows 32.
    int64_t span = std::max<int64_t>(1, int64_t(upper) - int64_t(lower));
    int64_t done = int64_t(width) * (int64_t(pos) - int64_t(lower)) / span;
    // Clamped to the width; pos 500 in 0..100 gives 500, kept to 100. Range
    // -2000000000..2000000000 at 1999999999 gives 100 * 3999999999 / 4000000000 = 99.
    return int(std::clamp<int64_t>(done, 0, std::max(0, width)));
}

void CQVProgressCtrlEx::OnPaint()
{
    CPaintDC paint(this);
    CRect rc;
    GetClientRect(&rc);
    int lower = 0, upper = 0;
    GetRange(lower, upper);
    int done = DoneWidth(rc.Width(), lower, upper, GetPos());
    // Drawing into an offscreen picture and blitting it in one step avoids showing a half-filled
    // bar; if the picture can't be made, nothing is painted.
    skarn_p::Offscreen pic(rc.Width(), rc.Height());
    if (!pic.ok()) return;
    CDC& dc = pic.dc();
    CBrush doneBrush, restBrush;
    // The offscreen DC's origin is the control's corner, so each pattern is phased to the
    // control's left and top edges.
    if (m_bmpDone.IsValid() && doneBrush.CreatePatternBrush(&m_bmpDone)) {
        CRect d(rc.left, rc.top, rc.left + done, rc.bottom);
        dc.FillRect(&d, &doneBrush);
    }
    if (m_bmpRest.IsValid() && restBrush.CreatePatternBrush(&m_bmpRest)) {
        CRect r(rc.left + done, rc.top, rc.right, rc.bottom);
        dc.FillRect(&r, &restBrush);
    }
    paint.BitBlt(0, 0, rc.Width(), rc.Height(), &dc, 0, 0, SRCCOPY);
}

BOOL CQVProgressCtrlEx::OnEraseBkgnd(CDC*)
{
    // Reporting the background as erased leaves the clearing to OnPaint, which blits a full
    // client-sized picture.
    return TRUE;
}
