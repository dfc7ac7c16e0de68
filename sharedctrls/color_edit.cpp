/*
 * Implements the coloured numeric edit: the key and wheel handlers all funnel into Step, which
 * reads the current text, adds the step times the acceleration, clamps the result and writes it
 * back, counting steps so the acceleration grows; a key up resets the count. The colours live in
 * two fields plus a brush kept matching the background, which CtlColor hands to the reflected
 * control-colour message.
 */
#include "sharedctrls/color_edit.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

BEGIN_MESSAGE_MAP(CColorEdit, CEdit)
ON_WM_KEYDOWN()
ON_WM_KEYUP()
ON_WM_MOUSEWHEEL()
ON_WM_CTLCOLOR_REFLECT()
END_MESSAGE_MAP()

CColorEdit::CColorEdit(ColorEditVariant variant) : m_variant(variant)
{
    if (variant == ColorEditVariant::ConfigManager) m_fStep = 0.1f;
    m_brush.CreateSolidBrush(m_crBk);
}

CColorEdit::~CColorEdit() = default;

void CColorEdit::SetColors(COLORREF text, COLORREF background)
{
    m_crText = text;
    m_crBk = background;
    // The old brush is deleted before a new one is made, so CtlColor always paints the current
    // background.
    m_brush.DeleteObject();
    m_brush.CreateSolidBrush(background);
    if (m_variant == ColorEditVariant::ConfigManager && GetSafeHwnd()) Invalidate();
}

CBrush* CColorEdit::CtlColor(CDC* dc, UINT)
{
    dc->SetTextColor(m_crText);
    dc->SetBkColor(m_crBk);
    return &m_brush;
}

CString CColorEdit::FormatValue(double value) const
{
    const char* format;
    if (m_variant == ColorEditVariant::ConfigManager)
        format = m_fStep < 0.1f ? "%0.2f" : "%0.1f";
    else
        format = m_fStep < 0.01f ? "%0.4f" : m_fStep < 0.1f ? "%0.2f" : "%0.1f";
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

void CColorEdit::Step(int direction)
{
    if (direction == 0) return;
    const int d = direction * m_nAccel;
    CString text;
    GetWindowText(text);
    if (m_bFloat) {
        // Limits given in either order still clamp.
        double lo = std::min(m_fMin, m_fMax), hi = std::max(m_fMin, m_fMax);
        double v = std::clamp(std::strtod(text.GetString(), nullptr) + double(d) * double(m_fStep), lo, hi);
        text = FormatValue(v);
    } else {
        long long lo = (long long)(std::min(m_fMin, m_fMax)), hi = (long long)(std::max(m_fMin, m_fMax));
        long long v = std::clamp(std::strtoll(text.GetString(), nullptr, 10) + (long long)(m_nStep)*d, lo, hi);
        char buf[32];
        std::snprintf(buf, sizeof buf, "%lld", v);
        text = buf;
    }
    SetWindowText(text);
    SetSel(0, -1);
    // The count grows until a key up, so the 100th step multiplies the acceleration by ten: 100 Up
    // presses from 0 end at 100, and the next one goes to 110.
    if (++m_nRepeat >= 100) {
        m_nAccel *= 10;
        m_nRepeat = 0;
    }
}

void CColorEdit::OnKeyDown(UINT ch, UINT, UINT)
{
    Step(ch == VK_UP ? 1 : ch == VK_DOWN ? -1 : 0);
    if (ch == VK_TAB)
        if (CWnd* parent = GetParent()) parent->SendMessage(WM_COLOREDIT_TAB, 0, 0);
    Default();
}

void CColorEdit::OnKeyUp(UINT, UINT, UINT)
{
    m_nRepeat = 0;
    m_nAccel = 1;
    Default();
}

BOOL CColorEdit::OnMouseWheel(UINT, short delta, CPoint)
{
    Step(delta > 0 ? 1 : delta < 0 ? -1 : 0);
    return BOOL(Default());
}
