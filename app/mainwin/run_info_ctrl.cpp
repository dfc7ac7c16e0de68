#include "app/mainwin/run_info_ctrl.h"

#include "app/formats/language_pack.h"
#include "platform/ui/resource.h"

BEGIN_MESSAGE_MAP(CRunInfoCtrl, CStatic)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CRunInfoCtrl::CRunInfoCtrl()
{
    m_font.CreatePointFont(120, "Arial");
}

CRunInfoCtrl::~CRunInfoCtrl() = default;

void CRunInfoCtrl::LoadIcons()
{
    // The list is marked loaded before the pack is looked up. Without a pack, the strip is not
    // sought again on each paint and no icon is drawn.
    if (m_bIcons) return;
    m_bIcons = TRUE;
    m_icons.Create(16, 16, ILC_COLOR24 | ILC_MASK, 8, 8);
    // The icon strip is the language pack's own: the program's pack has a digit strip under the same id.
    auto pack = CResourceChain::Get().Module(kLanguagePackModule);
    if (!pack) return;
    CBitmap strip;
    if (strip.Attach(pack->LoadBitmap(kRunInfoIcons))) m_icons.Add(&strip, kRunInfoIconKey);
}

void CRunInfoCtrl::SetLine(UINT line, LPCTSTR text, UINT state)
{
    if (line > 1) return;
    const CString next = text ? text : "";
    // The status poll sets the idle line on every poll: the pop-up is drawn again only when what it shows changes.
    if (next == m_strLine[line] && state == m_nState[line]) return;
    m_strLine[line] = next;
    m_nState[line] = state;
    if (GetSafeHwnd()) Invalidate();
}

void CRunInfoCtrl::SetColors(COLORREF state0, COLORREF state1, COLORREF state2)
{
    m_crState[0] = state0;
    m_crState[1] = state1;
    m_crState[2] = state2;
}

void CRunInfoCtrl::SetDrawRect(const RECT* rc)
{
    if (rc) m_rcDraw = *rc;
}

CRect CRunInfoCtrl::LineRect(UINT line) const
{
    int top = m_rcDraw.bottom - 100, bottom = m_rcDraw.bottom - 10;
    return line == 0 ? CRect(m_rcDraw.left, top, m_rcDraw.right - 202, bottom)
                     : CRect(m_rcDraw.right - 200, top, m_rcDraw.right - 2, bottom);
}

COLORREF CRunInfoCtrl::LineColour(UINT state) const
{
    // The icon bit is stripped first. State 0x1001 gets colour 1, while 0x1005 falls back to
    // colour 0.
    UINT s = state & ~kRunInfoWithIcon;
    return s <= 2 ? m_crState[s] : m_crState[0];
}

void CRunInfoCtrl::DrawLine(CDC& dc, UINT line)
{
    CRect rc = LineRect(line);
    if (line == 0 && (m_nState[0] & kRunInfoWithIcon)) {
        LoadIcons();
        int index = int(m_nState[0] & 0xFF);
        if (index < m_icons.GetImageCount()) m_icons.Draw(&dc, index, rc.TopLeft(), ILD_TRANSPARENT);
        rc.left += 16;
    }
    dc.SetTextColor(LineColour(m_nState[line]));
    dc.DrawText(m_strLine[line], &rc, DT_SINGLELINE | DT_VCENTER);
}

void CRunInfoCtrl::OnPaint()
{
    CPaintDC dc(this);
    CFont* old = dc.SelectObject(&m_font);
    dc.SetBkMode(TRANSPARENT);
    DrawLine(dc, 0);
    DrawLine(dc, 1);
    dc.SelectObject(old);
}
