/*
 * Dialog that turns a measured deviation into a corrected step factor. Each edit of the deviation
 * field recomputes the result with calib::CorrectFactor, from the starting factor m_fFactor and
 * the feed length. The result field is exchanged with m_fResult.
 */
#include "app/machine/internal/step_factor_dlg.h"

#include <cstdio>
#include <cstdlib>

#include "app/machine/calib_data.h"

BEGIN_MESSAGE_MAP(CStepFactorDlg, CXPDialogEx)
ON_EN_CHANGE(CStepFactorDlg::kDeviationEdit, OnDeviationChanged)
END_MESSAGE_MAP()

CStepFactorDlg::CStepFactorDlg(CWnd* parent) : CXPDialogEx(kTemplate, parent) {}

BOOL CStepFactorDlg::OnInitDialog()
{
    CString format, caption;
    format.LoadString(kCaptionText);
    // A non-empty caption resource is a format that gets the title through its %s; an empty one
    // leaves the caption as the title alone.
    caption.Format(format.IsEmpty() ? "%s" : static_cast<const char*>(format), static_cast<const char*>(m_strTitle));
    SetIconText(nullptr, caption, RGB(255, 255, 255));
    // The result starts as the unchanged factor, so with no deviation typed the result field holds
    // the starting factor.
    m_fResult = m_fFactor;
    CXPDialogEx::OnInitDialog();
    SetDlgItemText(kDeviationEdit, "0.0");
    return TRUE;
}

void CStepFactorDlg::DoDataExchange(CDataExchange* dx)
{
    CXPDialogEx::DoDataExchange(dx);
    DDX_Text(dx, kResultEdit, m_fResult);
}

void CStepFactorDlg::OnDeviationChanged()
{
    CString text;
    GetDlgItemText(kDeviationEdit, text);
    // An empty field or a lone minus sign is input still being typed; atof would read either as 0,
    // so the last result is kept instead.
    if (text.IsEmpty() || text == "-") return;
    float result = 0;
    // When the correction fails, both m_fResult and the shown result keep their previous values.
    if (!calib::CorrectFactor(m_fFactor, float(std::atof(text)), m_nFeedLength, &result)) return;
    m_fResult = result;
    char shown[32];
    // Enough digits that the exchange at OK reads the same float back.
    std::snprintf(shown, sizeof shown, "%.9g", double(result));
    SetDlgItemText(kResultEdit, shown);
}
