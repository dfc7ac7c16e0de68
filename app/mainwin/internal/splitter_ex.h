#pragma once
// CSplitterWndEx: the program's split windows, without caption or window edge, with split bars drawn from the
// pictures 198 (upright bars) and 200 (lying bars).
#include "platform/ui/splitter.h"

constexpr UINT kSplitBarUpright = 198, kSplitBarLying = 200;
constexpr COLORREF kSplitBoxColour = RGB(0, 0, 255);
constexpr COLORREF kSplitCrossColour = RGB(0, 173, 0);

class CSplitterWndEx : public CSplitterWnd
{
  public:
    CSplitterWndEx();
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    void OnDrawSplitter(CDC* dc, ESplitType type, const CRect& rect) override;

  private:
    CBitmap m_upright;
    CBitmap m_lying;
};
