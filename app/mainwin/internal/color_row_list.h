#pragma once
// CColorRowList: a list view whose rows are painted in the colour each row holds as its item data, the text in the
// inverse colour (0xFFFFFF less it). It colours itself: its parent's custom-draw notification comes back to it.
#include "platform/ui/controls.h"

class CColorRowList : public CListCtrl
{
  public:
    void OnCustomDraw(NMHDR* nm, LRESULT* result);
    DECLARE_MESSAGE_MAP()
};
