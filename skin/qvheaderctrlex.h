#pragma once
// CQVHeaderCtrlEx: the header of a report list view painted from the title strip: each item a grey frame filled
// with the strip's pattern, its bitmap (0xFF00FF transparent) and text; what lies right of the last item is one
// blank item, and so is the whole header when it has no items.
#include "platform/ui/header.h"
#include "skin/skarn_export.h"

SKARN_INTERFACE_BEGIN

class CQVHeaderCtrlEx : public CHeaderCtrl
{
  public:
    CQVHeaderCtrlEx();
    ~CQVHeaderCtrlEx() override;
    // The item's text (up to 255 bytes) and bitmap; FALSE when the header has no such item.
    BOOL GetItemText(int index, CString& text, HBITMAP& bitmap);

    void OnPaint();
    BOOL OnEraseBkgnd(CDC* dc);
    void OnDrawItem(int id, LPDRAWITEMSTRUCT dis);
    DECLARE_MESSAGE_MAP()

  private:
    CBitmap m_bmpBack;
};

SKARN_INTERFACE_END
