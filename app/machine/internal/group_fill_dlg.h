#pragma once
// The head colour-offset editor's group fill: one value into the checked groups of a colour.
#include "platform/ui/dialog.h"

class CGroupFillDlg : public CDialog
{
  public:
    static constexpr UINT kTemplate = 338, kValueEdit = 1204, kFirstCheck = 1112;
    explicit CGroupFillDlg(CWnd* parent = nullptr) : CDialog(kTemplate, parent) {}
    int m_nGroups = 0;
    int m_nValue = 0;
    int m_bChecks[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
};
