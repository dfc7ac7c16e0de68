#pragma once
// CTaskSetup: the rules of the task settings dialog over one value per control, without a window. It builds a task
// from a print file or takes an existing one, fills the values the dialog shows, follows the operator's choices
// (print mode, speed level, crop from the preview, the print size) and writes the task when the operator confirms.
// The dialog exchanges these values with its controls and shows what the rules ask it to enable or show.
#include "common/print_grid.h"
#include "common/print_param.h"
#include "common/task_records.h"
#include "platform/ui/uitypes.h"

#include <functional>
#include <string>
#include <vector>

class CConfigSet;
class CDataFiles;
class CNextTaskId;
class CPrinterSettings;
class CRunSettings;
class CMachineConfig;
class CSettingsFile;
struct tag_RIPITEM;

// The owners the task rules read: the settings' block and pass-count rule, the operator's unit, the task's image
// source, the media folder's print modes and layer layouts, the configuration set's header, the next task id, and
// the profile (the print mode and print size remembered from the last task, written when the operator confirms).
struct TaskSetupOwners
{
    const CPrinterSettings& settings;
    const CRunSettings& runSettings;
    const CMachineConfig& machineConfig;
    const CDataFiles& dataFiles;
    const CConfigSet& configSet;
    const CNextTaskId& taskIds;
    CSettingsFile& profile;
};

// Values remembered from one use of the dialog to the next, for the whole process (never stored).
struct TaskSetupMemory
{
    BOOL bMirror = FALSE;      // mirror the image
    BOOL bReverseRead = FALSE; // read the lines in reverse order
    BOOL bCaption = FALSE;
    BOOL bDetectThickness = FALSE; // measure the media thickness before the job
    BOOL bSideOption = FALSE;
    BOOL bDoublePrint = FALSE;
    BOOL bMoveMedia = FALSE;
    tag_PRTMODE_PARAM* pPrtMode = nullptr; // the last chosen print mode
};
TaskSetupMemory& TaskSetupRemembered();

// One value per control; lengths in the operator's unit.
struct TaskSetupValues
{
    std::string strName;           // 1002, at most 63 bytes go into the task
    std::string strDescription;    // 1001
    std::string strPath;           // 1052
    int nModeSel = -1;             // 1008, index into Modes()
    int nSpeedSel = 0;             // 1078, level - 1
    BOOL bFixSpeed = FALSE;        // 1040
    BOOL bCrop = FALSE;            // 1003
    float fCropLeft = 0;           // 1019
    float fCropBottom = 0;         // 1021
    float fCropWidth = 0;          // 1024
    float fCropHeight = 0;         // 1028
    BOOL bRepeat = FALSE;          // 1006
    float fRepeatX = 1;            // 1030 (a count)
    float fRepeatY = 1;            // 1032 (a count)
    float fGapX = 0;               // 1035
    float fGapY = 0;               // 1037
    float fStartX = 0;             // 1191
    float fStartY = 0;             // 1192
    int nCopies = 1;               // 1099
    BOOL bSideOption = FALSE;      // 1100 (machine types 1 and 2)
    BOOL bDetectThickness = FALSE; // 1101
    BOOL bReverseRead = FALSE;     // 1102
    BOOL bCaption = FALSE;         // 1010
    BOOL bNoReadyWait = FALSE;     // 1112
    BOOL bAlternateSide = FALSE;   // 1115, flag bit 20 (machine type 1)
    BOOL bMoveMedia = FALSE;       // 1116 (machine type 2)
    BOOL bDoublePrint = FALSE;     // 1117
    BOOL bMirror = FALSE;          // 1138
    int nWhiteSel = 0;             // 1121 (the list without its fifth template entry)
    int nVarnishSel = 0;           // 1123
    int nLayerValue = 1;           // 1141
    int nLayoutSel = -1;           // 1160 (the stored layouts, then the set-up entry)
};

// What the dialog enables and shows besides the values.
struct TaskSetupLook
{
    bool bOkEnabled = true;
    UINT nOkTextId = 0; // 0: the template's text
    bool bFixSpeedEnabled = true;
    bool bSpeedListEnabled = true;
    bool bCropFieldsEnabled = false;
    bool bRepeatFieldsEnabled = false;
    bool bCropRepeatAllowed = true;    // false for a task without a print file of the operator's
    bool bLayerControlsEnabled = true; // 1160, 1121, 1123, 1141
    bool bShowAlternateSide = false, bEnableAlternateSide = false; // 1115
    bool bShowMoveMedia = false;                                   // 1116
    bool bShowSideOption = true, bEnableSideOption = false;        // 1100
    bool bEnableStartY = false;                                    // 1192
    bool bEnableCopies = true;                                     // 1099 (machine types 1 and 2)
    bool bShowDoublePrint = true, bEnableDoublePrint = true;       // 1117
    bool bEnableNoReadyWait = false;                               // 1112
    // A title needs the print options' label height (a whole millimetre or more): without one the check box is
    // off and disabled, and its text says why.
    bool bCaptionEnabled = true;                                       // 1010
    UINT nCaptionTextId = 0;                                           // 0: the template's text
    bool bShowWhiteBackground = false, bEnableWhiteBackground = false; // 1140
    UINT nMachineTextId = 0;                                           // 1194
};

// What OK came to.
enum class TaskSetupOk {
    Done,    // the task is written; close with IDOK
    Stay,    // refused (a message was shown) or the operator kept the dialog
    Disabled // no task, or one that is not waiting: OK is disabled
};

class CTaskSetup
{
  public:
    static constexpr UINT kCropOutside = 51457;
    static constexpr UINT kTooWide = 51458;
    static constexpr UINT kNoPrintMode = 137;
    static constexpr UINT kSpeedNotAllowed = 51552;
    static constexpr UINT kAskChangeInterrupted = 51556;
    static constexpr UINT kDescription = 51456;
    static constexpr UINT kAddOnlyOk = 51462;
    static constexpr UINT kLayoutSetupEntry = 51803;
    static constexpr UINT kOtherMachineText = 51808;
    // The title check box's text while the label has no height.
    static constexpr UINT kCaptionNoHeightText = 62703;
    // The white mode of each entry of the white list.
    static constexpr UINT kWhiteModes[6] = {0, 1, 2, 3, 5, 5};

    // Message boxes: the text and a framework type (MB_...); the button chosen.
    using MessageFn = std::function<INT_PTR(const std::string& text, UINT type)>;

    CTaskSetup(TaskSetupOwners owners, MessageFn message);
    ~CTaskSetup();
    CTaskSetup(const CTaskSetup&) = delete;
    CTaskSetup& operator=(const CTaskSetup&) = delete;

    void SetAddOnly(bool on) { m_bAddOnly = on; }
    bool IsAddOnly() const { return m_bAddOnly; }

    // Builds a task from a print file (param: the parameter block, null for the application's). FALSE when the
    // file does not open (also while another driver-backed image holds the driver), when its data are short
    // (a message with the bytes needed and held) or its format is unknown (a message with its signature). A side file
    // beside the file is taken when its sum matches and it describes the very image just opened.
    BOOL LoadFromFile(const std::string& path, const tag_PRINT_PARAM* param = nullptr);
    // Takes an existing task (it stays the caller's). FALSE for null, an unknown format or image information out of
    // range.
    BOOL LoadTaskItem(tag_PRINT_TASKITEM* task);

    // The opening: lists, enabling, the print mode and the speed level. FALSE when nothing was loaded.
    BOOL Open();
    // The operator chose list entries or turned check 1116 over.
    void OnModeSelected(int sel);
    void OnSpeedSelected(int sel);
    void OnMoveMediaChanged();
    void OnCropChanged();
    void OnRepeatChanged();
    // A layout entry: the set-up entry runs setup (TRUE when it changed the layouts): the list is rebuilt and the
    // first entry chosen, else the previous choice comes back.
    void OnLayoutSelected(int sel, const std::function<BOOL()>& setup);
    // A rubber band drawn on the preview (frame: the preview's frame rectangle).
    void SetCropFromPreview(const RECT& frame, const RECT& selection);
    // The print size dialog's values on OK: X start, print width and height (mm).
    void ApplyPrintSize(float startX, float width, float height);
    // OK after the values were exchanged.
    TaskSetupOk OnOk();
    // Cancel: a task the dialog built is freed.
    void OnCancel();

    TaskSetupValues& Values() { return m_values; }
    const TaskSetupLook& Look() const { return m_look; }
    tag_PRINT_TASKITEM* Task() const { return m_pTask; }
    // The queue ends the task while the dialog shows it: OK only disables itself then.
    void DropTask() { m_pTask = nullptr; }
    // Whether the dialog frees the task when it goes: a task it built, until OK hands it to the caller.
    bool OwnsTask() const { return m_bOwnsTask; }
    // Hands the task over to the caller; the dialog no longer refers to it.
    tag_PRINT_TASKITEM* ReleaseTask();

    // The listed print modes (their list texts in ModeTexts), the layout names (without the set-up entry).
    const std::vector<tag_PRTMODE_PARAM*>& Modes() const { return m_modes; }
    const std::vector<std::string>& ModeTexts() const { return m_modeTexts; }
    const std::vector<std::string>& LayoutNames() const { return m_layoutNames; }
    tag_PRTMODE_PARAM* SelectedMode() const { return m_pMode; }
    // The print resolution along Y of the selected mode for this file and what it does to the file's lines; empty
    // without a task or a mode.
    std::string GridText() const;
    int AllowedSpeedLevels() const { return m_nAllowedLevels; }
    float ImageWidthMm() const { return m_fImageWidthMm; }
    float ImageHeightMm() const { return m_fImageHeightMm; }
    const std::string& UnitName() const { return m_strUnit; }

    // ---- The rules on their own.
    // k: 2 for an image above 500 dpi across under a mode with its high-resolution flag, else 1.
    static int ResolutionFactor(const tag_PRTMODE_PARAM& mode, int imageXDpi);
    // The mode's fixed count, else trunc(k x Y ratio x the mode's ink factor + 0.1) x its line divider.
    static UINT PassCountOf(const tag_PRTMODE_PARAM& mode, int imageXDpi, float yRatio);
    // Speed levels allowed for a scan at k: 1, 2 above the scan width of level 2, 3 above that of level 3.
    static int SpeedLevelsAllowed(const tag_PRINT_PARAM& param, uint32_t scanDots, int k);
    // The copies across that fit the media width: 1.0 on a flatbed or with UV lamps.
    static float DefaultRepeatX(const tag_PRINT_PARAM& param, float startXMm, int imageWholeMm);

  private:
    const tag_PRINT_PARAM& Param() const;
    float ToUnit(float mm) const;
    float ToMm(float value) const;
    bool IsModeListed(const tag_PRTMODE_PARAM& mode, UINT* passes) const;
    // The file's lines at passes passes of mode.
    FileLinesOnGrid LinesOf(const tag_PRTMODE_PARAM* mode, UINT passes) const;
    void BuildModeList();
    void BuildLayoutList();
    bool CropOutsideImage() const;
    // The steps of OK: the operator's answers, crop and repeat, the print mode and the layers, the machine's options.
    void WriteCropAndRepeat(tag_TASK_SETTINGS& s) const;
    void WriteModeAndLayers(tag_PRINT_TASKITEM* task, tag_PRTMODE_PARAM* mode);
    void WriteMachineOptions(tag_PRINT_TASKITEM* task);
    void ApplySpeedRules(bool opening);
    void ForceModeSpeed();
    void UpdateWhiteBackground();
    void SetImageSize();
    std::string DescriptionOf(const tag_RIPITEM* item) const;
    tag_RIPITEM* RipItemOf(uint32_t signature) const;
    INT_PTR Message(UINT id, UINT type) const;

    TaskSetupOwners m_owners;
    MessageFn m_message;
    const tag_PRINT_PARAM* m_pParam = nullptr;
    tag_PRINT_TASKITEM* m_pTask = nullptr;
    bool m_bOwnsTask = false;
    bool m_bAddOnly = false;
    tag_PRTMODE_PARAM* m_pMode = nullptr; // the selected print mode
    bool m_bModeFromTask = false;
    tag_RIPITEM* m_pRipItem = nullptr;
    float m_fImageWidthMm = 0;
    float m_fImageHeightMm = 0;
    float m_fYRatio = 1;
    int m_nUnit = 0;
    std::string m_strUnit = "mm";
    int m_nAllowedLevels = 1;
    int m_nPrevLayoutSel = -1;
    std::vector<tag_PRTMODE_PARAM*> m_modes;
    std::vector<std::string> m_modeTexts;
    std::vector<std::string> m_layoutNames;
    TaskSetupValues m_values;
    TaskSetupLook m_look;
};
