#pragma once
#include "platform/ui/dialog.h"

// The about box of the system menu.
class CAboutDlg : public CDialog
{
  public:
    static constexpr UINT IDD = 100;
    CAboutDlg() : CDialog(IDD) {}
};
