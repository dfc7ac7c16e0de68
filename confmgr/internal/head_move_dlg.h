#pragma once
// The record editor's offset of one head.
#include "confmgr/internal/hollin.h"

class CHeadMoveDlg : public CDialog
{
  public:
    CHeadMoveDlg() : CDialog(IDD_SPHSET) {}
    void DoDataExchange(CDataExchange* dx) override
    {
        DDX_Text(dx, 1135, m_fOffset);
        DDX_Text(dx, 1097, m_nHead);
    }
    float m_fOffset = 0;
    UINT m_nHead = 0;
};
