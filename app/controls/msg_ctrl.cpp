/*
 * Draws and drives the one-line message display. Show builds the time-stamped prefix and the
 * texts, and Draw paints them in a rounded box coloured by level. A message above level 0 starts a
 * one-second timer whose ticks flip m_bLit, and OnPaint draws the lit or resting look from that
 * flag until StopBlink, a click or destruction ends it.
 */
#include "app/controls/msg_ctrl.h"

#include <algorithm>
#include <cstdio>

#include "app/formats/error_texts.h"

BEGIN_MESSAGE_MAP(CMsgCtrl, CStatic)
ON_WM_PAINT()
ON_WM_TIMER()
ON_WM_DESTROY()
ON_WM_LBUTTONUP()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

namespace {

int LevelIndex(int level)
{
    // Levels outside 0..3 take the nearest look: 7 uses level 3's, and -1 uses level 0's.
    return std::clamp(level, 0, kMsgLevels - 1);
}

} // namespace

CMsgCtrl::CMsgCtrl()
{
    m_frameBrush.CreateSolidBrush(kMsgFrame);
    m_font.CreatePointFont(100, "Arial");
}

CMsgCtrl::~CMsgCtrl() = default;

BOOL CMsgCtrl::Create(const RECT& rect, CWnd* parent, UINT id)
{
    // SS_NOTIFY lets the static receive mouse clicks, which OnLButtonUp uses to stop the blinking.
    return CStatic::Create("", WS_CHILD | WS_VISIBLE | SS_NOTIFY, rect, parent, id);
}

void CMsgCtrl::LoadIcons()
{
    if (m_bIcons) return;
    // Setting the flag before loading means a missing strip is tried only once and leaves the list
    // empty; black pixels become transparent.
    m_bIcons = TRUE;
    CBitmap strip;
    m_icons.Create(16, 16, ILC_COLOR24 | ILC_MASK, 4, 4);
    if (strip.LoadBitmap(kMsgLevelIcons)) m_icons.Add(&strip, RGB(0, 0, 0));
}

void CMsgCtrl::Show(int level, UINT code, const SYSTEMTIME& t, LPCTSTR text, const char* afterLevel)
{
    char clock[32];
    std::snprintf(clock, sizeof clock, "%02d:%02d:%02d ", t.wHour, t.wMinute, t.wSecond);
    m_strPrefix = CString(clock) + CString(FormatIdWithNumber(kMsgLevelLooks[LevelIndex(level)].textId, code).c_str()) +
                  afterLevel;
    m_strMsg2.Empty();
    if (text) {
        m_strMsg = text;
    } else {
        m_strMsg.Empty();
        // The code's texts are looked up only for a null text; ShowMessage passes an empty string
        // instead, so it never looks them up.
        if (m_pTexts) m_pTexts->GetErrorText(code, m_strMsg, m_strMsg2);
    }
    m_nLevel = level;
    m_nCode = code;
    if (GetSafeHwnd()) Invalidate();
    // A new message while blinking keeps the running timer, and a level 0 message does not stop
    // it.
    if (level > 0 && !m_bBlink) {
        m_bBlink = TRUE;
        if (GetSafeHwnd()) SetTimer(kMsgBlinkTimer, kMsgBlinkMs, nullptr);
    }
}

void CMsgCtrl::AddMessage(int level, UINT code, LPCTSTR text)
{
    MsgRecord r;
    r.nLevel = level;
    r.nCode = code;
    GetLocalTime(&r.time);
    m_records.push_back(r);
    Show(level, code, r.time, text, "");
}

void CMsgCtrl::ShowMessage(int level, UINT code, LPCTSTR text)
{
    SYSTEMTIME t;
    GetLocalTime(&t);
    Show(level, code, t, text ? text : "", "   ");
}

void CMsgCtrl::StopBlink()
{
    if (m_bBlink && GetSafeHwnd()) KillTimer(kMsgBlinkTimer);
    m_bBlink = FALSE;
    m_bLit = FALSE;
    if (GetSafeHwnd()) Invalidate();
}

void CMsgCtrl::ClearMessage()
{
    m_nLevel = 0;
    m_strMsg.Empty();
    m_strMsg2.Empty();
    m_strPrefix.Empty();
    StopBlink();
    m_nCode = UINT(-1);
}

void CMsgCtrl::Draw(CDC& dc, bool lit)
{
    LoadIcons();
    CRect rc;
    GetClientRect(&rc);
    const MsgLevelLook& look = kMsgLevelLooks[LevelIndex(m_nLevel)];
    COLORREF back = lit ? look.colour : RGB(255, 255, 255);
    // Subtracting from white inverts each channel without borrowing, so 0x00FFFF gives 0xFF0000.
    // Level 0's colour is white, so its resting prefix uses kMsgPlainText to stay visible.
    COLORREF prefix = lit ? RGB(255, 255, 255) - look.colour : (m_nLevel <= 0 ? kMsgPlainText : look.colour);
    CRgn rgn;
    rgn.CreateRoundRectRgn(rc.left, rc.top, rc.right, rc.bottom, 8, 8);
    CBrush backBrush(back);
    dc.FillRgn(&rgn, &backBrush);
    int mid = (rc.top + rc.bottom) / 2;
    // The icon is skipped when the strip holds no image for this level.
    if (LevelIndex(m_nLevel) < m_icons.GetImageCount())
        m_icons.Draw(&dc, LevelIndex(m_nLevel), CPoint(rc.left + 3, mid - 8), ILD_TRANSPARENT);
    CFont* oldFont = dc.SelectObject(&m_font);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(prefix);
    CRect rcPrefix(rc.left + 21, rc.top, rc.left + 201, rc.bottom);
    dc.DrawText(m_strPrefix, &rcPrefix, DT_SINGLELINE | DT_VCENTER);
    dc.SetTextColor(RGB(0, 0, 0));
    CRect rcText(rc.left + 201, rc.top, rc.right - 3, rc.bottom);
    dc.DrawText(m_strMsg, &rcText, DT_SINGLELINE | DT_VCENTER);
    dc.SelectObject(oldFont);
    // The frame is drawn last so that the fill and the text cannot cover it.
    dc.FrameRgn(&rgn, &m_frameBrush, 1, 1);
}

void CMsgCtrl::OnPaint()
{
    CPaintDC dc(this);
    Draw(dc, IsLit());
}

void CMsgCtrl::OnTimer(UINT_PTR id)
{
    if (id != kMsgBlinkTimer) return;
    m_bLit = !m_bLit;
    Invalidate();
}

void CMsgCtrl::OnDestroy()
{
    if (m_bBlink) KillTimer(kMsgBlinkTimer);
    m_bBlink = FALSE;
    Default();
}

void CMsgCtrl::OnLButtonUp(UINT, CPoint)
{
    StopBlink();
}
