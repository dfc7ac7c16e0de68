/*
 * Draws an owner-drawn button in one of three looks, chosen by m_nButtonType rather than the
 * window style, because PreSubclassWindow replaces the type bits with BS_OWNERDRAW. Mouse messages
 * maintain m_bHover and m_bTracking, and BM_SETCHECK and BM_GETCHECK use m_bCheck instead of the
 * control's own state. DrawItem combines these flags with the draw-item state to pick a strip mark
 * or a framed gradient. DrawPushFrame draws the rounded frame, insets the rectangle and calls the
 * two virtual steps, which read m_bCheck, m_bHover and m_bEmphasised as DrawItem left them.
 */
#include "skin/xpbutton.h"

#include <algorithm>

#include "skin/internal/pack_ids.h"
#include "skin/internal/skarn_resources.h"

BEGIN_MESSAGE_MAP(CXPButton, CButton)
ON_WM_MOUSEMOVE()
ON_WM_ERASEBKGND()
ON_WM_MOUSELEAVE()
ON_WM_MOUSEHOVER()
ON_MESSAGE(BM_SETCHECK, OnBmSetCheck)
ON_MESSAGE(BM_GETCHECK, OnBmGetCheck)
ON_WM_GETDLGCODE()
END_MESSAGE_MAP()

namespace {
constexpr UINT kMarkStrip = 12159;
constexpr UINT kPushLikePattern = 12137;
} // namespace

CXPButton::CXPButton()
{
    SkarnUseOwnResources();
    m_strip.LoadBitmap(kMarkStrip);
    m_marks.Create(16, 16, ILC_COLOR24 | ILC_MASK, 12, 0);
    // The list cuts the strip into 16 x 16 images with kKey as the transparent colour. If the
    // strip fails to load, the list stays empty.
    if (m_strip.IsValid()) m_marks.Add(&m_strip, kKey);
    m_framePen.CreatePen(PS_INSIDEFRAME, 1, RGB(125, 125, 126));
    m_hotLeft.CreatePen(PS_INSIDEFRAME, 3, RGB(250, 196, 88));
    m_hotRight.CreatePen(PS_INSIDEFRAME, 3, RGB(251, 202, 106));
    m_hotTop.CreatePen(PS_INSIDEFRAME, 2, RGB(252, 210, 121));
    m_hotBottom.CreatePen(PS_INSIDEFRAME, 2, RGB(229, 151, 0));
    m_focusLeft.CreatePen(PS_INSIDEFRAME, 3, RGB(153, 198, 252));
    m_focusRight.CreatePen(PS_INSIDEFRAME, 3, RGB(162, 189, 252));
    m_focusTop.CreatePen(PS_INSIDEFRAME, 2, RGB(162, 201, 255));
    m_focusBottom.CreatePen(PS_INSIDEFRAME, 2, RGB(162, 201, 255));
    m_hotBrush.CreateSolidBrush(RGB(223, 222, 236));
    m_normalBrush.CreateSolidBrush(RGB(222, 223, 236));
}

CXPButton::~CXPButton() = default;

void CXPButton::PreSubclassWindow()
{
    CButton::PreSubclassWindow();
    // After this call the type bits no longer tell check, radio and push apart, so the look
    // depends on SetButtonType alone.
    ModifyStyle(BS_TYPEMASK, BS_OWNERDRAW);
}

void CXPButton::OnMouseMove(UINT, CPoint)
{
    if (!m_bTracking) {
        // Tracking is requested once per entry, asking for both a hover notice after 1 ms and a
        // leave notice. m_bTracking stays set until the leave arrives.
        TRACKMOUSEEVENT t{sizeof(TRACKMOUSEEVENT), TME_LEAVE | TME_HOVER, m_hWnd, 1};
        m_bTracking = ::TrackMouseEvent(&t);
    }
    Default();
}

void CXPButton::OnMouseHover(UINT, CPoint)
{
    m_bHover = TRUE;
    Invalidate(TRUE);
}

void CXPButton::OnMouseLeave()
{
    m_bHover = FALSE;
    // Clearing the flag lets the next move request new hover and leave notices.
    m_bTracking = FALSE;
    Invalidate(FALSE);
}

LRESULT CXPButton::OnBmSetCheck(WPARAM wParam, LPARAM)
{
    // Only 0 and 1 mean something; nothing is redrawn.
    if (wParam == 1)
        m_bCheck = TRUE;
    else if (wParam == 0)
        m_bCheck = FALSE;
    // For example, wParam 2 leaves a checked box checked.
    return 0;
}

LRESULT CXPButton::OnBmGetCheck(WPARAM, LPARAM)
{
    return m_bCheck ? 1 : 0;
}

UINT CXPButton::OnGetDlgCode()
{
    UINT code = UINT(Default());
    if (GetStyle() & 0xD) code |= DLGC_RADIOBUTTON;
    return code;
}

BOOL CXPButton::OnEraseBkgnd(CDC*)
{
    // Nothing is painted here, so the whole look comes from DrawItem.
    return TRUE;
}

void CXPButton::DrawPushFrame(CDC* dc, CRect& rc, bool innerBorder)
{
    CPen* oldPen = dc->SelectObject(&m_framePen);
    dc->SelectStockObject(NULL_BRUSH); // the gradient fills the inside
    // The frame is a rounded rectangle with 5 x 5 corners. rc is then shrunk in place by the
    // system edge size, so the caller also gets the inset rectangle.
    dc->RoundRect(&rc, CPoint(5, 5));
    dc->SelectObject(oldPen);
    rc.DeflateRect(GetSystemMetrics(SM_CXEDGE), GetSystemMetrics(SM_CYEDGE));
    CBrush* before = dc->SelectObject(m_bHover ? &m_hotBrush : &m_normalBrush);
    DoGradientFill(dc, &rc);
    if (innerBorder) DrawInsideBorder(dc, &rc);
    dc->SelectObject(before);
}

void CXPButton::DrawItem(LPDRAWITEMSTRUCT dis)
{
    CDC* dc = CDC::FromHandle(dis->hDC);
    // Restoring the saved state undoes the font, background mode and selections made below on the
    // system's DC.
    int saved = dc->SaveDC();
    DWORD style = GetStyle();
    CString text;
    GetWindowText(text);
    CRect rc = dis->rcItem;
    bool disabled = (dis->itemState & ODS_DISABLED) != 0;
    dc->SelectObject(GetFont());
    dc->SetBkMode(TRANSPARENT);
    if (IsCheckType() || IsRadioType()) {
        // The index into the 12-image strip starts at 6 for check boxes or 0 for radio buttons. It
        // adds 4 when disabled, otherwise 2 while tracked, and then 1 when checked. For example, a
        // tracked, checked box gives 6 + 2 + 1 = 9.
        int mark = IsCheckType() ? 6 : 0;
        if (disabled)
            mark += 4;
        else if (m_bTracking)
            mark += 2;
        // A press toggles the check; the other buttons of a group keep theirs.
        if ((dis->itemAction & ODA_SELECT) && (dis->itemState & ODS_SELECTED)) m_bCheck = !m_bCheck;
        if (m_bCheck) mark += 1;
        if (style & BS_PUSHLIKE) {
            // The frame is drawn on a copy, so rc keeps the full item rectangle and only its
            // bottom is raised by 2 for the text.
            CRect frame = rc;
            DrawPushFrame(dc, frame, m_bHover != FALSE);
            rc.bottom -= 2;
        } else {
            // The mark sits at the left edge with its bottom on the item's bottom.
            m_marks.Draw(dc, mark, CPoint(rc.left, rc.bottom - 16), ILD_TRANSPARENT);
        }
        // The text starts 18 pixels in, past the 16-pixel mark. The disabled path below also puts
        // the text's bottom on tr.bottom, as DT_BOTTOM does.
        CRect tr(rc.left + 18, rc.top, rc.right, rc.bottom);
        if (disabled) {
            CSize ext = dc->GetTextExtent(text);
            dc->DrawState(CPoint(tr.left, tr.bottom - ext.cy), ext, text, DST_TEXT | DSS_DISABLED, TRUE, 0);
        } else {
            dc->DrawText(text, &tr, DT_LEFT | DT_SINGLELINE | DT_BOTTOM);
        }
    } else {
        // Focus sets both flags: m_bCheck chooses the inner border with the focus pens, and
        // m_bEmphasised chooses the bluer gradient. A press or the default state emphasises
        // without adding the border.
        if (dis->itemState & ODS_FOCUS) {
            m_bCheck = TRUE;
            m_bEmphasised = TRUE;
        } else {
            m_bCheck = FALSE;
            m_bEmphasised = FALSE;
        }
        if (dis->itemState & (ODS_SELECTED | ODS_DEFAULT)) m_bEmphasised = TRUE;
        CRect inner = rc;
        DrawPushFrame(dc, inner, m_bHover || m_bCheck);
        CSize ext = dc->GetTextExtent(text);
        // The text is centred in the inset rectangle, and a press shifts it one pixel right and
        // down. For example, 20-wide text in a rectangle 56 wide starting at left 2 starts at 2 +
        // 18 = 20.
        CPoint at(inner.left + (inner.Width() - ext.cx) / 2, inner.top + (inner.Height() - ext.cy) / 2);
        if (dis->itemState & ODS_SELECTED) at.Offset(1, 1);
        if (disabled)
            dc->DrawState(at, ext, text, DST_TEXT | DSS_DISABLED, TRUE, 0);
        else
            dc->TextOut(at.x, at.y, text);
    }
    dc->RestoreDC(saved);
}

void CXPButton::DoGradientFill(CDC* dc, CRect* rect)
{
    int height = rect->Height();
    // An empty rectangle draws nothing, which also keeps the later division by height away from
    // zero.
    if (height <= 0) return;
    // A checked check box gets the pattern brush instead of the gradient. If either the bitmap or
    // the brush fails, nothing is filled.
    if ((m_nButtonType == BS_CHECKBOX || m_nButtonType == BS_AUTOCHECKBOX) && m_bCheck) {
        CBitmap pattern;
        CBrush brush;
        if (pattern.LoadBitmap(kPushLikePattern) && brush.CreatePatternBrush(&pattern))
            for (int y = rect->top; y <= height + 2; ++y) {
                CRect band(rect->left, y, rect->Width() + 2, y + 1);
                dc->FillRect(&band, &brush);
            }
        return;
    }
    // Red and green fall by i/4 when hovered and i/3 otherwise, and blue by i/3, i/4 or i/5
    // depending on hover and emphasis. For example, brush 63 with neither flag is RGB(234, 234,
    // 243).
    CBrush brushes[64];
    for (int i = 0; i < 64; ++i) {
        int rg = m_bHover ? 255 - i / 4 : 255 - i / 3;
        int b = !m_bHover ? (m_bEmphasised ? 255 - i / 4 : 255 - i / 5) : (m_bEmphasised ? 255 - i / 3 : 255 - i / 5);
        brushes[i].CreateSolidBrush(RGB(rg, rg, b));
    }
    for (int y = rect->top; y <= height + 2; ++y) {
        CRect band(rect->left, y, rect->Width() + 2, y + 1);
        // For example, y = 20 with height 26 gives brush 1260 / 26 = 48. Rows from y * 63 / height
        // = 63 onward use the last brush.
        dc->FillRect(&band, &brushes[std::min(63, y * 63 / height)]);
    }
}

void CXPButton::DrawInsideBorder(CDC* dc, CRect* rect)
{
    // The focus pens and the dotted focus rectangle are used only when checked and not hovered;
    // hover always selects the hot pens.
    bool focusSet = m_bCheck && !m_bHover;
    CPen* left = focusSet ? &m_focusLeft : &m_hotLeft;
    CPen* right = focusSet ? &m_focusRight : &m_hotRight;
    CPen* top = focusSet ? &m_focusTop : &m_hotTop;
    CPen* bottom = focusSet ? &m_focusBottom : &m_hotBottom;
    // The previous position and pen are put back afterwards, so the caller's drawing state is
    // unchanged.
    CPoint oldPos = dc->GetCurrentPosition();
    CPen* oldPen = dc->SelectObject(left);
    dc->MoveTo(rect->left, rect->bottom - 1);
    dc->LineTo(rect->left, rect->top + 1);
    dc->SelectObject(right);
    dc->MoveTo(rect->right - 1, rect->bottom - 1);
    dc->LineTo(rect->right - 1, rect->top);
    dc->SelectObject(top);
    dc->MoveTo(rect->left - 1, rect->top);
    dc->LineTo(rect->right - 1, rect->top);
    dc->SelectObject(bottom);
    dc->MoveTo(rect->left, rect->bottom);
    dc->LineTo(rect->right - 1, rect->bottom);
    dc->SelectObject(oldPen);
    dc->MoveTo(oldPos);
    if (focusSet) dc->DrawFocusRect(rect);
}
