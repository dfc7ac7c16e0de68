/*
 * Draws a window off-screen first: the callback paints into a memory bitmap the size of the client
 * area, and one BitBlt then copies it onto the window.
 */
#include "app/machine/internal/buffered_paint.h"

#include <algorithm>

void PaintBuffered(CWnd& wnd, const std::function<void(CDC& dc, const CRect& client)>& draw)
{
    CPaintDC paint(&wnd);
    CRect client;
    wnd.GetClientRect(&client);
    CDC dc;
    dc.CreateCompatibleDC(&paint);
    CBitmap picture;
    // At least 1 by 1, so a zero-size client still gets a bitmap to select.
    picture.CreateCompatibleBitmap(&paint, std::max(client.Width(), 1), std::max(client.Height(), 1));
    CBitmap* old = dc.SelectObject(&picture);
    draw(dc, client);
    paint.BitBlt(0, 0, client.Width(), client.Height(), &dc, 0, 0, SRCCOPY);
    dc.SelectObject(old);
}
