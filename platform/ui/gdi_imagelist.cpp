// Image lists: equal-sized images cut from strips, each with its own mask colour.
#include <utility>

#include "platform/ui/gdi.h"
#include "platform/ui/internal/toolkit.h"

BOOL CImageList::Create(int cx, int cy, UINT, int, int)
{
    // Both sizes must be positive; Add returns -1 until Create has set them, and every earlier
    // image is dropped.
    if (cx <= 0 || cy <= 0) return FALSE;
    m_cx = cx;
    m_cy = cy;
    m_images.clear();
    return TRUE;
}

int CImageList::Add(const CBitmap* strip, COLORREF mask)
{
    if (m_cx <= 0 || !strip || !strip->GetSafeHandle()) return -1;
    HBITMAP b = strip->GetSafeHandle();
    // Only whole images are cut: a strip 50 pixels wide with m_cx 16 gives 3 images, and the last
    // 2 columns are ignored.
    int n = b->cx / m_cx;
    if (n <= 0 || b->cy < m_cy) return -1;
    int first = int(m_images.size());
    uint32_t key = ui_p::ToArgb(mask) & 0xFFFFFF;
    for (int k = 0; k < n; ++k) {
        std::vector<uint32_t> img(size_t(m_cx) * size_t(m_cy));
        for (int y = 0; y < m_cy; ++y)
            for (int x = 0; x < m_cx; ++x) {
                uint32_t p = b->bits[size_t(y) * size_t(b->cx) + size_t(k * m_cx + x)];
                // A pixel whose RGB equals the mask colour becomes 0, fully transparent; every
                // other pixel is made opaque.
                img[size_t(y) * size_t(m_cx) + size_t(x)] = (p & 0xFFFFFF) == key ? 0 : (p | 0xFF000000u);
            }
        m_images.push_back(std::move(img));
    }
    // This is the index of the strip's first image; the others follow it in order.
    return first;
}

int CImageList::Add(HICON icon)
{
    // Shape cursors carry no pixels and are refused.
    if (m_cx <= 0 || !icon || icon->shape) return -1;
    std::vector<uint32_t> img(size_t(m_cx) * size_t(m_cy));
    // The icon is scaled by nearest pixel: a 32-pixel icon in a 16-pixel list takes every second
    // source pixel.
    for (int y = 0; y < m_cy; ++y)
        for (int x = 0; x < m_cx; ++x)
            img[size_t(y) * size_t(m_cx) + size_t(x)] =
                icon->bits[size_t(y * icon->cy / m_cy) * size_t(icon->cx) + size_t(x * icon->cx / m_cx)];
    m_images.push_back(std::move(img));
    return int(m_images.size()) - 1;
}

BOOL CImageList::Draw(CDC* dc, int index, POINT pt, UINT) const
{
    if (!dc || index < 0 || index >= int(m_images.size())) return FALSE;
    // A local icon holding the image's pixels lets the device context's icon drawing draw it at
    // the list's size.
    HICON__ ic;
    ic.cx = m_cx;
    ic.cy = m_cy;
    ic.bits = m_images[size_t(index)];
    return dc->DrawIconEx(pt.x, pt.y, &ic, m_cx, m_cy);
}

BOOL CImageList::DeleteImageList()
{
    m_images.clear();
    return TRUE;
}
