/*
 * Keeps a sideways scroll offset for content wider than an owner window, moved one cell at a time,
 * and shows or hides a "<" and a ">" push button at the ends of the owner's client. Layout must
 * run before Left and Right: it creates the buttons on first need, resets the offset to 0 and sets
 * the range that Left and Right keep the offset within.
 */
#include "app/machine/cell_scroller.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/machine/calib_data.h"
#include "app/machine/chromatic_ctrl.h"
#include "app/machine/internal/grid_paint.h"
#include "app/machine/internal/step_factor_dlg.h"

void CCellScroller::Layout(CWnd* owner, int contentWidth)
{
    CRect client;
    owner->GetClientRect(&client);
    m_nOffset = 0;
    // The range is the width the content leaves beyond the client, e.g. 700 wide content in a 600
    // wide client gives 100; zero or less means no scrolling.
    m_nRange = contentWidth - client.Width();
    if (m_nRange > 0) {
        for (auto* b : {&m_pLeft, &m_pRight}) {
            if (!*b) *b = std::make_unique<CButton>();
            const bool left = b == &m_pLeft;
            if (!(*b)->GetSafeHwnd())
                (*b)->Create(left ? "<" : ">", WS_CHILD | BS_PUSHBUTTON, CRect(0, 0, 23, 46), owner,
                             left ? kLeftId : kRightId);
            (*b)->MoveWindow(left ? 0 : client.right - 23, 0, 23, 46);
        }
        // At offset 0 nothing lies to the left, so only ">" is shown.
        m_pLeft->ShowWindow(SW_HIDE);
        m_pRight->ShowWindow(SW_SHOW);
    } else {
        m_nRange = 0;
        for (auto* b : {&m_pLeft, &m_pRight})
            if (*b && (*b)->GetSafeHwnd()) (*b)->ShowWindow(SW_HIDE);
    }
}

void CCellScroller::Left()
{
    m_nOffset -= kCell;
    if (m_nOffset <= 0) {
        m_nOffset = 0;
        if (m_pLeft && m_pLeft->GetSafeHwnd()) m_pLeft->ShowWindow(SW_HIDE);
    }
    if (m_pRight && m_pRight->GetSafeHwnd()) m_pRight->ShowWindow(SW_SHOW);
}

void CCellScroller::Right()
{
    m_nOffset += kCell;
    if (m_nOffset >= m_nRange) {
        m_nOffset = m_nRange;
        if (m_pRight && m_pRight->GetSafeHwnd()) m_pRight->ShowWindow(SW_HIDE);
    }
    // "<" comes back only past two cells (108), so one step right from 0 (to 54) leaves it hidden.
    if (m_nOffset > 2 * kCell && m_pLeft && m_pLeft->GetSafeHwnd()) m_pLeft->ShowWindow(SW_SHOW);
}

bool CCellScroller::LeftShown() const
{
    return m_pLeft && m_pLeft->GetSafeHwnd() && m_pLeft->IsWindowVisible();
}

bool CCellScroller::RightShown() const
{
    return m_pRight && m_pRight->GetSafeHwnd() && m_pRight->IsWindowVisible();
}
