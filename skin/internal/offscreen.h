#pragma once
// An off-screen picture of a control's client size that starts fully transparent (what the control leaves
// unpainted shows the parent once the picture is copied to the window), with a device context over it.
#include <algorithm>
#include <vector>

#include "platform/ui/gdi.h"

namespace skarn_p {

// Makes bmp a new picture of that size, every pixel fully transparent (cleared in place: no picture of zeros is made
// only to be copied in).
inline bool CreateTransparent(CBitmap& bmp, int cx, int cy)
{
    if (!bmp.CreateBitmap(cx, cy)) return false;
    std::vector<uint32_t>& bits = bmp.GetSafeHandle()->bits;
    std::fill(bits.begin(), bits.end(), 0u);
    return true;
}

class Offscreen
{
  public:
    Offscreen(int cx, int cy)
    {
        if (cx <= 0 || cy <= 0) return;
        m_ok = CreateTransparent(m_bmp, cx, cy);
        m_dc.CreateCompatibleDC(nullptr);
        m_old = m_dc.SelectObject(&m_bmp);
    }
    ~Offscreen()
    {
        if (m_old) m_dc.SelectObject(m_old);
    }
    Offscreen(const Offscreen&) = delete;
    Offscreen& operator=(const Offscreen&) = delete;
    bool ok() const { return m_ok; }
    CDC& dc() { return m_dc; }

  private:
    CBitmap m_bmp;
    CDC m_dc;
    CBitmap* m_old = nullptr;
    bool m_ok = false;
};

// A memory device context over a bitmap handle that stays its owner's.
class BorrowedDC
{
  public:
    explicit BorrowedDC(HBITMAP b)
    {
        m_bmp.Attach(b);
        m_dc.CreateCompatibleDC(nullptr);
        m_old = m_dc.SelectObject(&m_bmp);
    }
    ~BorrowedDC()
    {
        m_dc.SelectObject(m_old);
        m_dc.DeleteDC();
        m_bmp.Detach();
    }
    BorrowedDC(const BorrowedDC&) = delete;
    BorrowedDC& operator=(const BorrowedDC&) = delete;
    CDC* dc() { return &m_dc; }

  private:
    CBitmap m_bmp;
    CDC m_dc;
    CBitmap* m_old = nullptr;
};

} // namespace skarn_p
