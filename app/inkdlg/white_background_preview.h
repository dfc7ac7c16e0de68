#pragma once
// The white background layer dialog's preview: a bitmap scaled to fit and centred.
#include "platform/ui/controls.h"
#include "platform/ui/gdi.h"

class CWhiteBackgroundPreview : public CStatic
{
  public:
    // Shows a bitmap (the caller keeps it), scaled to fit and centred.
    void SetBitmap(HBITMAP bitmap);
    HBITMAP GetBitmap() const { return m_bitmap; }

    void OnPaint();
    BOOL OnEraseBkgnd(CDC*) { return TRUE; }
    DECLARE_MESSAGE_MAP()

  private:
    HBITMAP m_bitmap = nullptr;
};
