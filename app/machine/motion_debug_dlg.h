#pragma once
// CMotionDebugDlg: the motion debug dialog. Its press-and-hold buttons jog the feed, the carriage and the carriage
// height for as long as they are held; twice a second it shows the axes' positions and the machine's switches and
// sensors as green or red boxes. Every axis is stopped when it ends.
#include "app/controls/hold_button.h"
#include "app/controls/static_box.h"
#include "app/controls/xp_dialog_ex.h"

class CMachineOps;
class CPrinterSettings;

constexpr UINT kMovDbgTemplate = 296;
constexpr UINT kMovDbgCaption = 51782;
constexpr UINT kMovDbgTimer = 123;
constexpr UINT kMovDbgTimerMs = 500;
// Controls of the dialog.
enum : UINT {
    kMdSpeedList = 1121,
    kMdNoClamp = 1112,
    kMdY1Text = 1157,
    kMdY2Text = 1162,
    kMdCarriageText = 1167,
    kMdHeightText = 1172,
};

class CMotionDebugDlg : public CXPDialogEx
{
  public:
    // The state boxes attached to controls, and the buttons' controls in the order of their button ids 0..7.
    static constexpr int kBoxCount = 21;
    static constexpr int kButtonCount = 8;
    static const UINT kButtonIds[kButtonCount];

    // The block's options and motion values are read; the machine jogs the axes and reports their state.
    CMotionDebugDlg(const CPrinterSettings& settings, CMachineOps& machine, CWnd* parent = nullptr);

    BOOL OnInitDialog() override;
    LRESULT OnHoldButton(WPARAM id, LPARAM event);
    void OnTimer(UINT_PTR id);
    void OnDestroy();
    void OnNoClamp();
    void OnSpeedEdit();
    void OnSpeedSelect();
    DECLARE_MESSAGE_MAP()

  private:
    void ShowState();

    const CPrinterSettings& m_settings;
    CMachineOps& m_machine;
    CStaticBox m_box[24];
    CHoldButton m_btn[kButtonCount];
    CString m_strSpeed = "10";
    int m_nNoClamp = 1;
    BOOL m_bXJog = FALSE, m_bYJog = FALSE, m_bHeightJog = FALSE;
};
