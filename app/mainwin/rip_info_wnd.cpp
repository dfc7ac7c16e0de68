/*
 * Shows a message in a small skinned pop-up. ShowInfo stores the text and alert flag, then fades
 * the window in, or only repaints it when it is already visible. OnPaint draws the text in the
 * dialog's work area. Every point of the window counts as its caption, so it can be dragged from
 * anywhere. A non-client double-click or right press hides it, and so does a client left or right
 * button press.
 */
#include "app/mainwin/rip_info_wnd.h"

BEGIN_MESSAGE_MAP(CRipInfoWnd, CGInfoDlgEx)
ON_WM_PAINT()
ON_WM_NCHITTEST()
ON_WM_NCLBUTTONDBLCLK()
ON_WM_NCRBUTTONDOWN()
ON_WM_RBUTTONDOWN()
ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

CRipInfoWnd::CRipInfoWnd(CWnd* parent) : CGInfoDlgEx(kRipInfoTemplate, parent)
{
    m_fontNormal.CreatePointFont(90, "Tahoma");
    m_fontAlert.CreatePointFont(200, "Arial");
}

CRipInfoWnd::~CRipInfoWnd() = default;

BOOL CRipInfoWnd::OnInitDialog()
{
    CGInfoDlgEx::OnInitDialog();
    SetBkImage(kRipInfoBackground);
    return TRUE;
}

void CRipInfoWnd::ShowInfo(LPCTSTR text, BOOL alert)
{
    m_strText = text ? text : "";
    m_bAlert = alert;
    // A visible window is only repainted with the new text; the fade-in is used only for a hidden
    // one.
    if (IsWindowVisible()) {
        Invalidate(TRUE);
        return;
    }
    // Faded in from nothing over the animation's time.
    AnimateWindow(kRipInfoAnimateMs, AW_BLEND | AW_VER_POSITIVE);
}

void CRipInfoWnd::OnPaint()
{
    CPaintDC dc(this);
    DrawDialog(dc);
    CRect work;
    GetWorkArea(&work);
    // The text starts two pixels in from the work area's corner. An alert is one centred line in
    // the large font and the alert colour; other text is drawn from the top left and keeps its
    // line breaks.
    work.OffsetRect(2, 2);
    dc.SetBkMode(TRANSPARENT);
    CFont* old = dc.SelectObject(m_bAlert ? &m_fontAlert : &m_fontNormal);
    if (m_bAlert) {
        dc.SetTextColor(kRipInfoAlertText);
        dc.DrawText(m_strText, &work, DT_CENTER | DT_SINGLELINE);
    } else {
        dc.DrawText(m_strText, &work, DT_LEFT | DT_TOP);
    }
    dc.SelectObject(old);
}

LRESULT CRipInfoWnd::OnNcHitTest(CPoint)
{
    // The whole window is its caption: dragging anywhere moves it.
    return HTCAPTION;
}

void CRipInfoWnd::OnNcLButtonDblClk(UINT, CPoint)
{
    ShowWindow(SW_HIDE);
}

void CRipInfoWnd::OnNcRButtonDown(UINT, CPoint)
{
    ShowWindow(SW_HIDE);
}

void CRipInfoWnd::OnRButtonDown(UINT, CPoint)
{
    ShowWindow(SW_HIDE);
}

void CRipInfoWnd::OnLButtonDown(UINT flags, CPoint at)
{
    ShowWindow(SW_HIDE);
    CGInfoDlgEx::OnLButtonDown(flags, at);
}
