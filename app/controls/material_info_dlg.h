#pragma once
// The measurement result of the media: its edge, width and thickness.
#include "app/controls/xp_dialog_ex.h"

class CRunSettings;

constexpr UINT kMaterialInfoTemplate = 222;
// Controls and texts of the measurement result dialog.
enum : UINT {
    kMiCaption = 51650,
    kMiEdge = 1031,
    kMiWidth = 1034,
    kMiThickness = 1036,
    kMiThicknessLabel = 1190,
    kMiRefused = 51701, // the position is below 0 or the width below 1 mm
};

class CMaterialInfoDlg : public CXPDialogEx
{
  public:
    CMaterialInfoDlg(const CRunSettings& runSettings, CWnd* parent);

    float m_fEdge = 0;
    float m_fThickness = 50.0f;
    float m_fWidth = 1.0f;
    BOOL m_bThicknessMeasured = FALSE;

    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    DECLARE_MESSAGE_MAP()

  private:
    const CRunSettings& m_runSettings;
};
