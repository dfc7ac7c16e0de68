#pragma once
// The configuration manager's about box.
#include "confmgr/internal/hollin.h"

class CAboutDlg : public CDialog
{
  public:
    CAboutDlg() : CDialog(IDD_ABOUTBOX) {}
};
