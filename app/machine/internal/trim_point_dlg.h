#pragma once
// The voltage-trim page's trim point: its temperature and its trim.
#include "app/controls/xp_dialog_ex.h"

constexpr UINT kTCNodeTemplate = 200;

class CTrimPointDlg : public CXPDialogEx
{
  public:
    explicit CTrimPointDlg(CWnd* parent = nullptr);
    int m_nTemp = 0;
    int m_nTrim = 0;
    BOOL m_bEditMode = FALSE; // the temperature is fixed
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
};
