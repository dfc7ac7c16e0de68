/*
 * Draws a splitter window's bars with tiled bitmaps chosen by the bar's direction, its box and
 * crossing in fixed colours, and no border. The frame is created without a caption or the
 * window-edge extended style.
 */
#include "app/mainwin/internal/splitter_ex.h"

namespace {
constexpr DWORD kExWindowEdge = 0x100;
}

CSplitterWndEx::CSplitterWndEx()
{
    (void)m_upright.LoadBitmap(kSplitBarUpright);
    (void)m_lying.LoadBitmap(kSplitBarLying);
}

BOOL CSplitterWndEx::PreCreateWindow(CREATESTRUCT& cs)
{
    if (!CSplitterWnd::PreCreateWindow(cs)) return FALSE;
    cs.style &= ~WS_CAPTION;
    cs.dwExStyle &= ~kExWindowEdge;
    return TRUE;
}

void CSplitterWndEx::OnDrawSplitter(CDC* dc, ESplitType type, const CRect& rect)
{
    if (!dc) return;
    switch (type) {
    case splitBox:
        dc->FillSolidRect(&rect, kSplitBoxColour);
        break;
    case splitBar: {
        // A bar wider than it is tall takes the lying bitmap, which the pattern brush tiles. White
        // is used when the bitmap did not load or the brush could not be made.
        const CBitmap& picture = rect.Width() > rect.Height() ? m_lying : m_upright;
        CBrush brush;
        if (picture.GetSafeHandle() && brush.CreatePatternBrush(&picture))
            dc->FillRect(&rect, &brush);
        else
            dc->FillSolidRect(&rect, RGB(255, 255, 255));
        break;
    }
    case splitIntersection:
        dc->FillSolidRect(&rect, kSplitCrossColour);
        break;
    case splitBorder:
        break;
    default:
        dc->FillSolidRect(&rect, RGB(255, 255, 255));
        break;
    }
}
