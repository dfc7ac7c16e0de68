#pragma once
// The media thickness before a print, with its "measure and load" sequence. Its machine steps run through the
// application's wait dialog and questions; what it asks of the driver directly goes through a CMediaMachine, the
// driver's by default.
#include <memory>

#include "app/controls/media_dlgs.h"
#include "app/controls/media_machine.h"
#include "app/controls/xp_dialog_ex.h"

class CMediaOps;

class CPrinterSettings;

constexpr UINT kMeThickTemplate = 300;
// Controls and texts of the thickness dialog.
enum : UINT {
    kMtCaption = 51785,
    kMtThickness = 1174,
    kMtGap = 1175,
    kMtSearch = 1176,
    kMtLifter = 1178,
    kMtSet = 1179,
    kMtDetect = 1180,
    kMtMeasureLoad = 1181,
    kMtLoadQuestion = 51814,
    kMtWaitAxesText = 51832,
};

class CMediaThicknessDlg : public CXPDialogEx
{
  public:
    CMediaThicknessDlg(MediaDlgOwners owners, CWnd* parent, CMediaMachine* machine = nullptr);
    // The values the dialog starts from.
    void SetValues(const MediaThicknessAsk& values);

    float m_fThickness = 0;
    float m_fGap = 0;
    float m_fSearch = 100.0f;
    BOOL m_bMoveMedia = FALSE;

    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    void OnLifter();
    void OnSetThickness();
    void OnDetect();
    void OnMeasureAndLoad();
    DECLARE_MESSAGE_MAP()

  private:
    // The media moved along Y into place: the first time on a roll machine, when the task asks it.
    void MoveMediaIntoPlace();
    // The thickness from where the detector triggered; FALSE when the driver gives no way to tell it.
    BOOL ThicknessFromDetector(float* mm);

    MediaDlgOwners m_owners;
    CPrinterSettings& m_settings;
    CStartState& m_startState;
    const CRunSettings& m_runSettings;
    const CMachineConfig& m_machineConfig;
    CMediaOps& m_media;
    std::unique_ptr<CMediaMachine> m_own;
    CMediaMachine* m_machine;
};
