#pragma once
// CTaskSettingsDlg: the task settings dialog, a modal window over CTaskSetup's rules, and CPrintSizeDlg, the small
// dialog of the print size and position. The dialog exchanges one value per control with the rules and shows
// what they enable; the layout set-up, the white background and the ink volume dialogs are reached through
// functions its caller gives it.
#include "app/controls/xp_dialog_ex.h"
#include "app/core/task_setup.h"
#include "app/mainwin/large_preview.h"
#include "app/mainwin/preview_selection_sink.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"

#include <functional>
#include <memory>
#include <string>

class CPrinterSettings;
class CDataFiles;
class CConfigSet;
class CRunSettings;
class CMachineConfig;
class CSettingsFile;

// What the task settings dialog and the dialogs it opens take of the core: the printer settings, the operator's
// settings (unit, message title), the machine's configuration (task source, slot map, previews), the data files and
// the configuration set, the profile (Option\PrtWidth and PrtHeight, the layouts'), and the task rules made on the
// application (its next task id, data files and profile).
struct TaskDlgOwners
{
    CPrinterSettings& settings;
    const CRunSettings& runSettings;
    const CMachineConfig& machineConfig;
    CDataFiles& dataFiles;
    CConfigSet& configSet;
    CSettingsFile& profile;
    std::function<std::unique_ptr<CTaskSetup>(CTaskSetup::MessageFn message)> makeSetup;
};

constexpr UINT kRPrintTemplate = 316;
constexpr UINT kRPrintCaption = 51557;
constexpr UINT kRPrintIcon = 164;
constexpr COLORREF kRPrintCaptionColour = RGB(255, 255, 255);
enum : UINT {
    kRpPreview = 1057,
    kRpDescription = 1001,
    kRpPath = 1052,
    kRpName = 1002,
    kRpModes = 1008,
    kRpSpeeds = 1078,
    kRpFixSpeed = 1040,
    kRpCrop = 1003,
    kRpCropLeft = 1019,
    kRpCropBottom = 1021,
    kRpCropWidth = 1024,
    kRpCropHeight = 1028,
    kRpRepeat = 1006,
    kRpRepeatX = 1030,
    kRpRepeatY = 1032,
    kRpGapX = 1035,
    kRpGapY = 1037,
    kRpStartX = 1191,
    kRpStartY = 1192,
    kRpCopies = 1099,
    kRpCheck1100 = 1100,
    kRpCheck1101 = 1101,
    kRpCheck1102 = 1102,
    kRpCaption = 1010,
    kRpNoReadyWait = 1112,
    kRpCheck1115 = 1115,
    kRpMoveMedia = 1116,
    kRpDoublePrint = 1117,
    kRpCheck1138 = 1138,
    kRpWhite = 1121,
    kRpVarnish = 1123,
    kRpLayerValue = 1141,
    kRpLayouts = 1160,
    kRpWhiteBackground = 1140,
    kRpInkVolume = 3,
    kRpPrintSize = 1227,
    kRpMachineText = 1194,
    kRpGridWords = 1233, // the print resolution along Y of the chosen mode and what it does to the file's lines
};
// The speed list's texts for levels 1, 2 and 3.
constexpr UINT kSpeedLevelTexts[3] = {51551, 51550, 51549};

class CTaskSettingsDlg : public CXPDialogEx, public CPreviewSelectionSink
{
  public:
    CTaskSettingsDlg(const TaskDlgOwners& owners, CWnd* parent = nullptr);
    ~CTaskSettingsDlg() override;

    // The queue adds the file at the end without starting it.
    void SetAddOnly(bool on) { m_setup.SetAddOnly(on); }
    BOOL LoadFromFile(const std::string& path, const tag_PRINT_PARAM* param = nullptr)
    {
        return m_setup.LoadFromFile(path, param);
    }
    BOOL LoadTaskItem(tag_PRINT_TASKITEM* task) { return m_setup.LoadTaskItem(task); }
    // A rubber band drawn on the preview, in the preview's client coordinates; measured against the picture the
    // preview shows.
    void SetCropFromPreview(const RECT* selection) override;
    // The large preview of the file (control 1057).
    CLargePreview& Preview() { return m_preview; }
    // The task; after OK it is the caller's, as is one the dialog did not build.
    tag_PRINT_TASKITEM* GetTask() const { return m_setup.Task(); }
    tag_PRINT_TASKITEM* ReleaseTask() { return m_setup.ReleaseTask(); }
    // The queue ended the task while the dialog showed it.
    void DropTask() { m_setup.DropTask(); }

    // The dialogs behind the layout list's last entry (TRUE when the layouts changed), the white background
    // button (the file and the colour channel count) and the ink volume button (the task).
    void SetLayoutSetup(std::function<BOOL()> fn) { m_layoutSetup = std::move(fn); }
    void SetWhiteBackground(std::function<void(const std::string&, int)> fn) { m_whiteBackground = std::move(fn); }
    void SetInkVolume(std::function<void(const tag_PRINT_TASKITEM&)> fn) { m_inkVolume = std::move(fn); }

    CTaskSetup& Setup() { return m_setup; }

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnOK() override;
    void OnCancel() override;
    void OnModeChanged();
    void OnSpeedChanged();
    void OnLayoutChanged();
    void OnMoveMedia();
    void OnCropCheck();
    void OnRepeatCheck();
    void OnPrintSize();
    void OnWhiteBackground();
    void OnInkVolume();
    DECLARE_MESSAGE_MAP()

  private:
    void FillLists();
    void ShowLook();
    void ShowGridWords();
    void OfferWhiteBackground();
    void Enable(UINT id, bool on);
    void Show(UINT id, bool on);

    void ShowPreview();

    CPrinterSettings& m_settings;
    const CRunSettings& m_runSettings;
    CSettingsFile& m_profile;
    std::unique_ptr<CTaskSetup> m_ownSetup;
    CTaskSetup& m_setup;
    CLargePreview m_preview;
    std::function<BOOL()> m_layoutSetup;
    std::function<void(const std::string&, int)> m_whiteBackground;
    std::function<void(const tag_PRINT_TASKITEM&)> m_inkVolume;
};
