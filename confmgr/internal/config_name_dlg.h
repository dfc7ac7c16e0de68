#pragma once
// The name of a new or renamed configuration record.
#include "confmgr/internal/hollin.h"

class CConfigNameDlg : public CDialog
{
  public:
    CConfigNameDlg() : CDialog(IDD_CFGNAME) {}
    void DoDataExchange(CDataExchange* dx) override { DDX_Text(dx, 1074, m_strName); }
    CString m_strName;
};
