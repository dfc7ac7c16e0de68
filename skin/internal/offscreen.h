#pragma once
// An off-screen picture of a control's client size that starts fully transparent (what the control leaves
// unpainted shows the parent once the picture is copied to the window), with a device context over it.
#include <algorithm>
#include <vector>

#include "platform/ui/gdi.h"

namespace skarn_p {

class Offscreen
{
  public:
    Offscreen(int cx, int cy)
    {
        if (cx <= 0 || cy <= 0) return;
        std::vector<uint32_t> clear(size_t(cx) * size_t(cy), 0u);
        m_ok = m_bmp.CreateBitmap(cx, cy, clear.data());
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
