#pragma once
// CDigitalEditDlg: asks for one number. The caller sets the value before running it and reads it after.
#include "platform/ui/dialog.h"

constexpr UINT kDigitEditTemplate = 332;
constexpr UINT kDigitEditValue = 1204;

class CDigitalEditDlg : public CDialog
{
  public:
    explicit CDigitalEditDlg(CWnd* parent = nullptr) : CDialog(kDigitEditTemplate, parent) {}
    float m_fValue = 0.0f;
    void DoDataExchange(CDataExchange* dx) override
    {
        CDialog::DoDataExchange(dx);
        DDX_Text(dx, kDigitEditValue, m_fValue);
    }
};
