/*
 * Paints the control white, draws the borrowed bitmap scaled with its aspect kept and centred
 * inside a one-pixel margin, then draws a two-tone frame on the edge; erasing is skipped because
 * painting covers the whole client area.
 */
#include "app/inkdlg/white_background_preview.h"

BEGIN_MESSAGE_MAP(CWhiteBackgroundPreview, CStatic)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

void CWhiteBackgroundPreview::SetBitmap(HBITMAP bitmap)
{
    m_bitmap = bitmap;
    if (GetSafeHwnd()) Invalidate(FALSE);
}

void CWhiteBackgroundPreview::OnPaint()
{
    CPaintDC dc(this);
    CRect rc;
    GetClientRect(&rc);
    dc.FillSolidRect(&rc, RGB(255, 255, 255));
    if (m_bitmap && m_bitmap->cx > 0 && m_bitmap->cy > 0) {
        const int bw = m_bitmap->cx, bh = m_bitmap->cy;
        // The 2 leaves room for the frame: 10 x 5 in 202 x 52 gives min(20, 10) = 10.
        const double scale = std::min(double(rc.Width() - 2) / bw, double(rc.Height() - 2) / bh);
        const int cx = int(bw * scale), cy = int(bh * scale);
        CBitmap shown;
        shown.Attach(m_bitmap);
        CDC memory;
        memory.CreateCompatibleDC(&dc);
        CBitmap* old = memory.SelectObject(&shown);
        dc.SetStretchBltMode(HALFTONE);
        dc.StretchBlt((rc.Width() - cx) / 2, (rc.Height() - cy) / 2, cx, cy, &memory, 0, 0, bw, bh, SRCCOPY);
        memory.SelectObject(old);
        shown.Detach();
    }
    dc.Draw3dRect(&rc, 0xA0A0A0, 0x646464);
}
