#pragma once
// CStepFactorDlg: turns a measured feed deviation (nozzles over the feed length) into a corrected step factor,
// shown at once; the result may also be typed directly.
#include "app/controls/xp_dialog_ex.h"

class CStepFactorDlg : public CXPDialogEx
{
  public:
    static constexpr UINT kTemplate = 285, kDeviationEdit = 1134, kResultEdit = 1135, kCaptionText = 51753;
    explicit CStepFactorDlg(CWnd* parent = nullptr);

    // Set by the caller.
    CString m_strTitle = " ";
    float m_fFactor = 1.0f;
    int m_nFeedLength = 512;
    // Read after IDOK.
    float m_fResult = 1.0f;

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnDeviationChanged();
    DECLARE_MESSAGE_MAP()
};
