#pragma once
// The pages of the calibration wizard: their controls and their base, a child dialog on a white background.
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"

class CPrinterSettings;

namespace wizard_id {
constexpr UINT kTemplate = 307, kStepTemplate = 309, kClrOffTemplate = 317, kBidirPageTemplate = 318;
constexpr UINT kHeader = 1205, kIntroText = 1206, kIntroPicture = 1207;
constexpr UINT kPrint = 1140, kNozzleStatus = 1141, kPrevious = 1201, kNext = 1202;
constexpr UINT kPassList = 1121, kFactor = 1203, kDeviation = 1204, kCorrect = 1140, kMakeBase = 1141;
constexpr UINT kSpeed = 1204, kCopySpeed = 1142;
constexpr UINT kStartPicture = 321, kIntroBitmap = 313, kFirstStepPicture = 315;
constexpr UINT kMakeBaseQuestion = 51819;
} // namespace wizard_id

// A page of the wizard: a child dialog on a white background that can store its values into the printer settings'
// block and say what its print needs (1-based; 0 nothing selected).
class CWizardPage : public CDialog
{
  public:
    CWizardPage(UINT templateId, CPrinterSettings& settings, CWnd* parent)
        : CDialog(templateId, parent), m_settings(settings)
    {
    }
    virtual int ApplyPageValue() { return 0; }
    BOOL OnEraseBkgnd(CDC* dc);
    DECLARE_MESSAGE_MAP()

  protected:
    CPrinterSettings& m_settings;
};

// The combo box of id on a wizard page.
inline CComboBox* WizardCombo(CWnd* w, UINT id)
{
    return static_cast<CComboBox*>(w->GetDlgItem(int(id)));
}
