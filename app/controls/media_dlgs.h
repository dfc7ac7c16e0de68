#pragma once
// The small dialogs of loading media on the machine: the measurement result (CMaterialInfoDlg), the media
// thickness before a print with its "measure and load" sequence (CMeThickDlg), the carriage lifter
// (CMcLifterDlg) and the media position (CMediaPosDlg). Their machine steps run through the application's wait
// dialog and questions; what they ask of the driver directly goes through a CMediaMachine, the driver's by default.
#include <cstdint>
#include <functional>
#include <memory>

#include "app/controls/sta_button.h"
#include "app/controls/xp_dialog_ex.h"
#include "app/core/data_files.h"
#include "app/core/machine_op.h"
#include "app/core/machine_ops.h"
#include "app/formats/media_records.h"

class CMachineConfig;
class CRunSettings;
class CStartState;
class CMediaOps;
class CPrinterSettings;
class CMainDlgLink;
class CWinApp;
struct tag_Printer_Info;

// What the media dialogs take of the core: the printer settings, the start's state (roll mode, media moved), the
// operator's settings (message title), the machine's configuration (machine type), the machine operations, the
// profile (PRINTER\MediaPos_X and _Y) with the program's icons, and what they ask of the application: the machine
// operations behind its wait dialog, the main window's link (null: none); the media operations (the thickness
// detected and set).
struct MediaDlgOwners
{
    CPrinterSettings& settings;
    CStartState& startState;
    const CRunSettings& runSettings;
    const CMachineConfig& machineConfig;
    CMachineOps& machine;
    CWinApp& profile;
    std::function<MachineOpOutcome(const MachineOpParams& params, UINT textId)> runMachineOp;
    std::function<CMainDlgLink*()> mainDlgLink;
    CMediaOps& media;
};

constexpr UINT kMediumTypeTemplate = 203;
constexpr UINT kMaterialInfoTemplate = 222;
constexpr UINT kMeThickTemplate = 300;
constexpr UINT kLifterTemplate = 301;
constexpr UINT kMediaPosTemplate = 308;

// Controls and texts of the media list dialog.
enum : UINT {
    kMlCaption = 51635,
    kMlName = 1225,
    kMlList = 1226,
    kMlSave = 1189,
    kMlRename = 1229,
    kMlDelete = 1227,
    kMlSelect = 1228,
    kMlEmptyName = 51637,
    kMlReplace = 51645,
};
// Controls and texts of the measurement result dialog.
enum : UINT {
    kMiCaption = 51650,
    kMiEdge = 1031,
    kMiWidth = 1034,
    kMiThickness = 1036,
    kMiThicknessLabel = 1190,
    kMiRefused = 51701, // the position is below 0 or the width below 1 mm
};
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
// Controls and texts of the lifter dialog.
enum : UINT {
    kLfCaption = 51786,
    kLfUp = 1175,
    kLfDistance = 1176,
    kLfDown = 1177,
    kLfMoveText = 51788,
};
// Controls of the media position dialog.
enum : UINT {
    kMpXText = 1201,
    kMpX = 1202,
    kMpYText = 1203,
    kMpY = 1204,
    kMpUp = 1126,
    kMpDown = 1127,
    kMpMove = 3,
    kMpUpIcon = 3010,
    kMpDownIcon = 3007,
    kMpTimer = 12,
    kMpTimerMs = 500,
};

// The driver calls of these dialogs.
class CMediaMachine
{
  public:
    virtual ~CMediaMachine() = default;
    virtual int GetRollMode() = 0;
    virtual int SetRollOrFlatMode(int mode) = 0;
    virtual int ManualMove(unsigned axis, int direction, unsigned speed, unsigned distance, unsigned wait,
                           unsigned flags) = 0;
    virtual void ManualStopMove(unsigned axis, int reenable) = 0;
    virtual uint32_t GetMotionState() = 0;
    // Null when the driver has none.
    virtual const tag_Printer_Info* PrinterInfo() = 0;
};
// The application driver's.
std::unique_ptr<CMediaMachine> MakeDriverMediaMachine(CMachineOps& machine);

// The media list: save the caller's record under a name, rename, delete, and choose a medium (the dialog then ends
// with IDYES and m_nChosen its index).
class CMediumTypeDlg : public CXPDialogEx
{
  public:
    CMediumTypeDlg(CDataFiles& dataFiles, const CRunSettings& runSettings, CWnd* parent);

    tag_Medium_Property m_Record{}; // what save writes, filled by the caller
    int m_nChosen = -1;

    BOOL OnInitDialog() override;
    void OnSelChange();
    void OnSave();
    void OnRename();
    void OnDelete();
    void OnSelect();
    DECLARE_MESSAGE_MAP()

  private:
    // The buttons and the name edit after the list's selection.
    void ShowSelection();
    // The name typed in; empty (after message 51637) when it cannot name a medium.
    CString TypedName();

    CDataFiles& m_dataFiles;
    const CRunSettings& m_runSettings;
    CListBox m_list;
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

class CMediaPosDlg : public CDialog
{
  public:
    CMediaPosDlg(MediaDlgOwners owners, CWnd* parent, CMediaMachine* machine = nullptr);

    int m_nX = 0, m_nY = 0; // millimetres from the detector's reference
    BOOL MoveStarted() const { return m_bMoveStarted; }
    BOOL IsMoving() const { return m_bMoving; }

    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnMove();
    void OnTimer(UINT_PTR id);
    void OnDestroy();
    LRESULT OnStaButton(WPARAM id, LPARAM event);
    DECLARE_MESSAGE_MAP()

  private:
    void RunMove();

    MediaDlgOwners m_owners;
    CPrinterSettings& m_settings;
    std::unique_ptr<CMediaMachine> m_own;
    CMediaMachine* m_machine;
    CStaButton m_btn[2];
    HICON m_hUp = nullptr, m_hDown = nullptr;
    BOOL m_bMoving = FALSE;
    BOOL m_bMoveStarted = FALSE;
};

class CMcLifterDlg : public CXPDialogEx
{
  public:
    CMcLifterDlg(MediaDlgOwners owners, CWnd* parent);

    float m_fDistance = 0; // millimetres

    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    void OnUp();
    void OnDown();
    DECLARE_MESSAGE_MAP()

  private:
    // Operation 5 by the distance, up (sign 1) or down (-1).
    void Move(int sign);

    MediaDlgOwners m_owners;
};

class CMeThickDlg : public CXPDialogEx
{
  public:
    CMeThickDlg(MediaDlgOwners owners, CWnd* parent, CMediaMachine* machine = nullptr);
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
