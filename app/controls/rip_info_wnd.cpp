/*
 * Shows a text pop-up. ShowInfo stores the text and the alert flag, then FitText grows the window
 * to that text, and the window is either repainted or faded in. OnPaint draws the text with the
 * same font FitText measured with, chosen by m_bAlert. Every hit test reports the caption, so a
 * left drag moves the window, while a double click or a right click hides it.
 */
#include "app/controls/rip_info_wnd.h"
#include "app/controls/info_window_dlg.h"

#include <algorithm>

BEGIN_MESSAGE_MAP(CRipInfoWnd, CInfoWindowDlg)
ON_WM_PAINT()
ON_WM_NCHITTEST()
ON_WM_NCLBUTTONDBLCLK()
ON_WM_NCRBUTTONDOWN()
ON_WM_RBUTTONDOWN()
ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

CRipInfoWnd::CRipInfoWnd(CWnd* parent) : CInfoWindowDlg(kRipInfoTemplate, parent)
{
    m_fontNormal.CreatePointFont(90, "Tahoma");
    m_fontAlert.CreatePointFont(200, "Arial");
}

CRipInfoWnd::~CRipInfoWnd() = default;

BOOL CRipInfoWnd::OnInitDialog()
{
    CInfoWindowDlg::OnInitDialog();
    SetBkImage(kRipInfoBackground);
    return TRUE;
}

void CRipInfoWnd::ShowInfo(LPCTSTR text, BOOL alert)
{
    // A null text is kept as an empty string, so that FitText and OnPaint always have a string to
    // measure and draw.
    m_strText = text ? text : "";
    m_bAlert = alert;
    FitText();
    // A visible window only needs a repaint; a hidden one is shown by the animation instead.
    if (IsWindowVisible()) {
        Invalidate(TRUE);
        return;
    }
    // Faded in from nothing over the animation's time.
    AnimateWindow(kRipInfoAnimateMs, AW_BLEND | AW_VER_POSITIVE);
}

void CRipInfoWnd::FitText()
{
    if (!GetSafeHwnd()) return;
    CRect need(0, 0, 0, 0);
    {
        CClientDC dc(this);
        CFont* old = dc.SelectObject(m_bAlert ? &m_fontAlert : &m_fontNormal);
        // DT_CALCRECT only measures, and an alert is kept on one line.
        dc.DrawText(m_strText, &need, DT_CALCRECT | (m_bAlert ? DT_SINGLELINE : 0));
        dc.SelectObject(old);
    }
    // The text is drawn 2 pixels in from the work area's corner.
    CRect work;
    GetWorkArea2(&work);
    // For example, a need of 300x80 on a 280x100 work area gives dx 22 and dy -18, so only the
    // right edge moves, by 22.
    const int dx = need.Width() + 2 - work.Width(), dy = need.Height() + 2 - work.Height();
    // The window is never shrunk, so a shorter text keeps the larger size.
    if (dx <= 0 && dy <= 0) return;
    CRect window;
    GetWindowRect(&window);
    window.right += std::max(dx, 0);
    window.bottom += std::max(dy, 0);
    MoveWindow(&window);
}

void CRipInfoWnd::OnPaint()
{
    CPaintDC dc(this);
    DrawDialog(dc);
    CRect work;
    GetWorkArea(&work);
    // This is the same 2-pixel inset that FitText added to the needed size.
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
    CInfoWindowDlg::OnLButtonDown(flags, at);
}
