/*
 * Runs the print task settings dialog on top of a setup object made by the owners' makeSetup. The
 * setup holds the values, the look (what is enabled, shown and labelled) and the rules, and this
 * class moves values between the setup and the controls. Most control handlers read the controls
 * with UpdateData(TRUE), let the setup react, write the values back with UpdateData(FALSE) and
 * reapply the look. The layout set-up, white background and ink volume dialogs open through
 * callbacks set from outside, so their controls do nothing while no callback is set. OK closes
 * only on the setup's Done answer.
 */
#include "app/taskdlg/task_settings_dlg.h"

#include "app/core/printer_settings.h"
#include "app/core/run_settings.h"
#include "app/core/settings_file.h"
#include "app/imagework/white_layer.h"
#include "app/taskdlg/internal/print_size_dlg.h"
#include "common/units.h"
#include "platform/ui/resource.h"

#include <filesystem>
#include <string>

BEGIN_MESSAGE_MAP(CTaskSettingsDlg, CXPDialogEx)
ON_CBN_SELCHANGE(kRpModes, OnModeChanged)
ON_CBN_SELCHANGE(kRpSpeeds, OnSpeedChanged)
ON_CBN_SELCHANGE(kRpLayouts, OnLayoutChanged)
ON_BN_CLICKED(kRpMoveMedia, OnMoveMedia)
ON_BN_CLICKED(kRpCrop, OnCropCheck)
ON_BN_CLICKED(kRpRepeat, OnRepeatCheck)
ON_BN_CLICKED(kRpPrintSize, OnPrintSize)
ON_BN_CLICKED(kRpWhiteBackground, OnWhiteBackground)
ON_BN_CLICKED(kRpInkVolume, OnInkVolume)
END_MESSAGE_MAP()

CTaskSettingsDlg::CTaskSettingsDlg(const TaskDlgOwners& owners, CWnd* parent)
    : CXPDialogEx(kRPrintTemplate, parent), m_settings(owners.settings), m_runSettings(owners.runSettings),
      m_profile(owners.profile), m_ownSetup(owners.makeSetup([](const std::string& text, UINT type) -> INT_PTR {
          // The setup shows its messages through this callback as message boxes and gets back the
          // pressed button. m_setup binds to the object m_ownSetup holds, which requires
          // m_ownSetup to be declared before m_setup.
          return AfxMessageBox(text.c_str(), type);
      })),
      m_setup(*m_ownSetup), m_preview(&owners.machineConfig)
{
}

CTaskSettingsDlg::~CTaskSettingsDlg() = default;

void CTaskSettingsDlg::DoDataExchange(CDataExchange* dx)
{
    CXPDialogEx::DoDataExchange(dx);
    // Subclasses the preview control so that m_preview receives its window's messages.
    DDX_Control(dx, kRpPreview, m_preview);
    TaskSetupValues& v = m_setup.Values();
    // The name goes through a CString for DDX_Text and back.
    CString name = v.strName.c_str();
    DDX_Text(dx, kRpName, name);
    v.strName = name.str();
    DDX_CBIndex(dx, kRpModes, v.nModeSel);
    DDX_CBIndex(dx, kRpSpeeds, v.nSpeedSel);
    DDX_Check(dx, kRpFixSpeed, v.bFixSpeed);
    DDX_Check(dx, kRpCrop, v.bCrop);
    DDX_Text(dx, kRpCropLeft, v.fCropLeft);
    DDX_Text(dx, kRpCropBottom, v.fCropBottom);
    DDX_Text(dx, kRpCropWidth, v.fCropWidth);
    DDX_Text(dx, kRpCropHeight, v.fCropHeight);
    DDX_Check(dx, kRpRepeat, v.bRepeat);
    DDX_Text(dx, kRpRepeatX, v.fRepeatX);
    DDX_Text(dx, kRpRepeatY, v.fRepeatY);
    DDX_Text(dx, kRpGapX, v.fGapX);
    DDX_Text(dx, kRpGapY, v.fGapY);
    DDX_Text(dx, kRpStartX, v.fStartX);
    DDX_Text(dx, kRpStartY, v.fStartY);
    DDX_Text(dx, kRpCopies, v.nCopies);
    DDX_Check(dx, kRpCheck1100, v.bSideOption);
    DDX_Check(dx, kRpCheck1101, v.bDetectThickness);
    DDX_Check(dx, kRpCheck1102, v.bReverseRead);
    // Without a label height the box shows off, and the operator's remembered choice waits for a height.
    if (m_setup.Look().bCaptionEnabled)
        DDX_Check(dx, kRpCaption, v.bCaption);
    else if (!dx->m_bSaveAndValidate)
        CheckDlgButton(kRpCaption, BST_UNCHECKED);
    DDX_Check(dx, kRpNoReadyWait, v.bNoReadyWait);
    DDX_Check(dx, kRpCheck1115, v.bAlternateSide);
    DDX_Check(dx, kRpMoveMedia, v.bMoveMedia);
    DDX_Check(dx, kRpDoublePrint, v.bDoublePrint);
    DDX_Check(dx, kRpCheck1138, v.bMirror);
    DDX_CBIndex(dx, kRpWhite, v.nWhiteSel);
    // Checked only when reading the controls: a white index outside 0..10 or a varnish index
    // outside 0..5 makes UpdateData(TRUE) fail.
    DDV_MinMaxInt(dx, v.nWhiteSel, 0, 10);
    DDX_CBIndex(dx, kRpVarnish, v.nVarnishSel);
    DDV_MinMaxInt(dx, v.nVarnishSel, 0, 5);
    DDX_Text(dx, kRpLayerValue, v.nLayerValue);
    DDX_CBIndex(dx, kRpLayouts, v.nLayoutSel);
}

// Enable and Show skip any id with no control in the template.
void CTaskSettingsDlg::Enable(UINT id, bool on)
{
    if (CWnd* w = GetDlgItem(id)) w->EnableWindow(on ? TRUE : FALSE);
}

void CTaskSettingsDlg::Show(UINT id, bool on)
{
    if (CWnd* w = GetDlgItem(id)) w->ShowWindow(on ? SW_SHOW : SW_HIDE);
}

void CTaskSettingsDlg::FillLists()
{
    // Every list is emptied first, because FillLists runs again after the layout list changes.
    if (auto* modes = static_cast<CComboBox*>(GetDlgItem(kRpModes))) {
        modes->ResetContent();
        for (const std::string& text : m_setup.ModeTexts())
            modes->AddString(text.c_str());
    }
    if (auto* speeds = static_cast<CComboBox*>(GetDlgItem(kRpSpeeds))) {
        speeds->ResetContent();
        for (UINT id : kSpeedLevelTexts)
            speeds->AddString(LoadStringId(id));
    }
    // The white list shows the white mode of each entry (the sixth mode's entry stands fifth); the varnish list
    // its settings.
    if (auto* white = static_cast<CComboBox*>(GetDlgItem(kRpWhite))) {
        white->ResetContent();
        // List entries 0 to 4 take kWhiteModes indexes 0, 1, 2, 3 and 5.
        for (int i = 0; i < 5; ++i)
            white->AddString(std::to_string(CTaskSetup::kWhiteModes[i == 4 ? 5 : i]).c_str());
    }
    if (auto* varnish = static_cast<CComboBox*>(GetDlgItem(kRpVarnish))) {
        varnish->ResetContent();
        // Six entries, 0 to 5, matching the varnish range that DoDataExchange checks.
        for (int i = 0; i <= 5; ++i)
            varnish->AddString(std::to_string(i).c_str());
    }
    if (auto* layouts = static_cast<CComboBox*>(GetDlgItem(kRpLayouts))) {
        layouts->ResetContent();
        for (const std::string& name : m_setup.LayoutNames())
            layouts->AddString(name.c_str());
        // The set-up entry always comes last, one past the layout names.
        layouts->AddString(LoadStringId(CTaskSetup::kLayoutSetupEntry));
    }
}

void CTaskSettingsDlg::ShowLook()
{
    const TaskSetupLook& look = m_setup.Look();
    // Applies the setup's look as a whole; a zero text id leaves the current text in place.
    Enable(IDOK, look.bOkEnabled);
    if (look.nOkTextId) SetDlgItemText(IDOK, LoadStringId(look.nOkTextId));
    Enable(kRpFixSpeed, look.bFixSpeedEnabled);
    Enable(kRpSpeeds, look.bSpeedListEnabled);
    for (UINT id : {kRpCropLeft, kRpCropBottom, kRpCropWidth, kRpCropHeight})
        Enable(id, look.bCropFieldsEnabled);
    for (UINT id : {kRpRepeatX, kRpRepeatY, kRpGapX, kRpGapY})
        Enable(id, look.bRepeatFieldsEnabled);
    Enable(kRpCrop, look.bCropRepeatAllowed);
    Enable(kRpRepeat, look.bCropRepeatAllowed);
    for (UINT id : {kRpLayouts, kRpWhite, kRpVarnish, kRpLayerValue})
        Enable(id, look.bLayerControlsEnabled);
    Show(kRpCheck1115, look.bShowAlternateSide);
    Enable(kRpCheck1115, look.bEnableAlternateSide);
    Show(kRpMoveMedia, look.bShowMoveMedia);
    Show(kRpCheck1100, look.bShowSideOption);
    Enable(kRpCheck1100, look.bEnableSideOption);
    Enable(kRpStartY, look.bEnableStartY);
    Enable(kRpCopies, look.bEnableCopies);
    Show(kRpDoublePrint, look.bShowDoublePrint);
    Enable(kRpDoublePrint, look.bEnableDoublePrint);
    Enable(kRpNoReadyWait, look.bEnableNoReadyWait);
    Enable(kRpCaption, look.bCaptionEnabled);
    if (look.nCaptionTextId) SetDlgItemText(kRpCaption, LoadStringId(look.nCaptionTextId));
    // The white background button shows while it is enabled, even if its show flag is off.
    Show(kRpWhiteBackground, look.bShowWhiteBackground || look.bEnableWhiteBackground);
    Enable(kRpWhiteBackground, look.bEnableWhiteBackground);
    if (look.nMachineTextId) SetDlgItemText(kRpMachineText, LoadStringId(look.nMachineTextId));
}

void CTaskSettingsDlg::ShowGridWords()
{
    SetDlgItemText(kRpGridWords, m_setup.GridText().c_str());
}

BOOL CTaskSettingsDlg::OnInitDialog()
{
    // The caption and its icon before the base's initialisation, which makes the icon the window's too.
    SetIconText(CResourceChain::Get().LoadIcon(kRPrintIcon), LoadStringId(kRPrintCaption), kRPrintCaptionColour);
    EnableMoveWnd(TRUE);
    CXPDialogEx::OnInitDialog();
    SetWindowText(LoadStringId(kRPrintCaption));
    SetUiUnitTxt(m_setup.UnitName().c_str());
    // If the setup cannot open, OK is greyed and the lists, values and preview stay unset.
    if (!m_setup.Open()) {
        Enable(IDOK, false);
        return TRUE;
    }
    // The lists are filled before UpdateData(FALSE), because DDX_CBIndex selects by index and
    // needs the entries present.
    FillLists();
    const TaskSetupValues& v = m_setup.Values();
    SetDlgItemText(kRpDescription, v.strDescription.c_str());
    SetDlgItemText(kRpPath, v.strPath.c_str());
    UpdateData(FALSE);
    ShowLook();
    ShowGridWords();
    ShowPreview();
    CenterWindow();
    // Runs last because it may open the white background dialog over the filled, centred window.
    OfferWhiteBackground();
    return TRUE;
}

void CTaskSettingsDlg::ShowPreview()
{
    m_preview.SetBkColor(RGB(255, 255, 255));
    const tag_PRINT_TASKITEM* task = m_setup.Task();
    // Only a print file of the operator's has a preview (and crop and repeat).
    if (!task || !m_setup.Look().bCropRepeatAllowed) return;
    // Only the first image's path is previewed.
    m_preview.ShowFilePreview(task->Images[0].szPath);
    if (!m_setup.Values().bCrop) return;
    // The crop window in whole millimetres from the image's bottom-right corner.
    const tag_TASK_SETTINGS& s = task->Settings;
    // int() drops the fractions, so 12.7 becomes 12.
    const RECT crop{int(s.fCropX0), int(s.fCropY0), int(s.fCropX1), int(s.fCropY1)};
    m_preview.SetTrackerRect(&crop, int(m_setup.ImageWidthMm()), int(m_setup.ImageHeightMm()));
}

void CTaskSettingsDlg::OfferWhiteBackground()
{
    // A white-background print mode: the white background dialog comes up by itself while the file has no white
    // layer yet.
    const tag_PRINT_TASKITEM* task = m_setup.Task();
    if (!m_setup.Look().bEnableWhiteBackground || task == nullptr) return;
    // The wait's result is ignored, and the existence check below decides. With the error_code
    // overload a failing check returns false and counts as a missing layer.
    std::error_code ec;
    (void)WaitForWhiteLayerFiles(task->Images[0].szPath); // a layer made a moment ago may still be on its way
    if (!std::filesystem::exists(std::string(task->Images[0].szPath) + ".wbg", ec)) OnWhiteBackground();
}

void CTaskSettingsDlg::OnModeChanged()
{
    UpdateData(TRUE);
    // A mode change can change the grid words and the white background offer, so both are redone.
    m_setup.OnModeSelected(m_setup.Values().nModeSel);
    UpdateData(FALSE);
    ShowLook();
    ShowGridWords();
    OfferWhiteBackground();
}

void CTaskSettingsDlg::OnSpeedChanged()
{
    UpdateData(TRUE);
    m_setup.OnSpeedSelected(m_setup.Values().nSpeedSel);
    UpdateData(FALSE);
    ShowLook();
}

void CTaskSettingsDlg::OnLayoutChanged()
{
    UpdateData(TRUE);
    const size_t before = m_setup.LayoutNames().size();
    // The setup gets the layout set-up callback, which may change the layout names.
    m_setup.OnLayoutSelected(m_setup.Values().nLayoutSel, m_layoutSetup);
    // The list is rebuilt when the name count changed or the selection is 0; UpdateData(FALSE)
    // then reselects.
    if (m_setup.LayoutNames().size() != before || m_setup.Values().nLayoutSel == 0) FillLists();
    UpdateData(FALSE);
}

void CTaskSettingsDlg::OnMoveMedia()
{
    UpdateData(TRUE);
    m_setup.OnMoveMediaChanged();
    UpdateData(FALSE);
    ShowLook();
}

void CTaskSettingsDlg::OnCropCheck()
{
    UpdateData(TRUE);
    // Only the look changes after a crop or repeat toggle, so the fields keep what was typed.
    m_setup.OnCropChanged();
    ShowLook();
}

void CTaskSettingsDlg::OnRepeatCheck()
{
    UpdateData(TRUE);
    m_setup.OnRepeatChanged();
    ShowLook();
}

void CTaskSettingsDlg::SetCropFromPreview(const RECT* selection)
{
    // No selection, no preview window or an empty picture rectangle leaves the crop unchanged.
    if (selection == nullptr || !m_preview.m_hWnd) return;
    // The band is measured against the picture as the preview shows it (scaled to fit and centred).
    const CRect frame = m_preview.GetPictureRect();
    if (frame.IsRectEmpty()) return;
    UpdateData(TRUE);
    m_setup.SetCropFromPreview(frame, *selection);
    UpdateData(FALSE);
}

void CTaskSettingsDlg::OnPrintSize()
{
    UpdateData(TRUE);
    CPrintSizeDlg dlg(this);
    // Start X goes to the dialog in millimetres, converted from the UI unit the fields use. Width
    // and height are the profile values divided by 10, so the default 10000 gives 1000.
    dlg.m_fStartX = UnitToMm(m_setup.Values().fStartX, static_cast<int>(m_runSettings.UiUnit()));
    dlg.m_fWidth = static_cast<float>(m_profile.GetProfileInt("Option", "PrtWidth", 10000)) / 10.0f;
    dlg.m_fHeight = static_cast<float>(m_profile.GetProfileInt("Option", "PrtHeight", 10000)) / 10.0f;
    // Cancelling leaves the values untouched.
    if (dlg.DoModal() != IDOK) return;
    m_setup.ApplyPrintSize(dlg.m_fStartX, dlg.m_fWidth, dlg.m_fHeight);
    UpdateData(FALSE);
    ShowLook();
}

void CTaskSettingsDlg::OnWhiteBackground()
{
    const tag_PRINT_PARAM& p = m_settings.Param();
    // The channel count is colours minus spot colours, so 8 and 2 give 6. Without a callback or a
    // task, nothing happens.
    if (m_whiteBackground && m_setup.Task())
        m_whiteBackground(m_setup.Task()->Images[0].szPath,
                          static_cast<int>(p.nColours) - static_cast<int>(p.nSpotColours));
}

void CTaskSettingsDlg::OnInkVolume()
{
    if (m_inkVolume && m_setup.Task()) m_inkVolume(*m_setup.Task());
}

void CTaskSettingsDlg::OnOK()
{
    // A failed validation keeps the dialog open without asking the setup.
    if (!UpdateData(TRUE)) return;
    switch (m_setup.OnOk()) {
    case TaskSetupOk::Done:
        // Done closes with IDOK, Disabled greys OK and stays open, and Stay writes the setup's
        // values back to the controls.
        EndDialog(IDOK);
        return;
    case TaskSetupOk::Disabled:
        Enable(IDOK, false);
        return;
    case TaskSetupOk::Stay:
        UpdateData(FALSE);
        return;
    }
}

void CTaskSettingsDlg::OnCancel()
{
    // The setup's cancel runs before the dialog closes.
    m_setup.OnCancel();
    EndDialog(IDCANCEL);
}
