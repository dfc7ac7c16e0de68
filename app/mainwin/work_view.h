#pragma once
// CWorkView: the print page's panel of the current task and its progress: the task's name, resolution, size, RIP
// description, options and passes, its layout picture with a progress line, a progress bar, the output rate and
// printed length, the job's state and the remaining time on a digit display. It also holds the operator's
// print-time settings (speed level, start-position mode, print direction, start position) and four buttons: open
// print files, double print, take the start position from the carriage, print the nozzle-status pattern. A child
// dialog of the top view; template 102, or 282 on machine types 1 and 2 (which also have the start Y field).
#include <cstdint>
#include <functional>
#include <memory>

#include "app/core/error_report.h"
#include "app/mainwin/digital_led.h"
#include "app/mainwin/large_preview.h"
#include "platform/ui/doc.h"
#include "skin/qvdialogex.h"
#include "skin/skinbtn.h"
#include "skin/skinctrls.h"

class CPrintRoad;
class CPrinterSettings;
class CMachineOps;
class CSpecialTasks;
class CProgramFiles;
class CRunSettings;
class CMachineConfig;
class CDoublePrintDlg;
struct tag_PRINT_TASKITEM;

constexpr UINT kWorkViewTemplate = 102, kWorkViewTableTemplate = 282;
enum : UINT {
    kWvOpenFiles = 40000,
    kWvDoublePrint = 40001,
    kWvStartFromCarriage = 40002,
    kWvPrintPattern = 40003,
    kWvButtonRow = 1067,
    kWvProgressBar = 1033,
    kWvRate = 1059,
    kWvResolution = 1041,
    kWvSize = 1044,
    kWvProgress = 1062,
    kWvTaskName = 1038,
    kWvState = 1055,
    kWvOptions = 1075,
    kWvRipName = 1049,
    kWvLed = 1064,
    kWvPicture = 1057,
    kWvSpeed = 1083,
    kWvStartMode = 1084,
    kWvDirection = 1086,
    kWvStartX = 1095,
    kWvStartY = 1096,
};
// The progress call's flag bits: the state, the pass figures.
constexpr UINT kWorkShowState = 1, kWorkShowProgress = 2;
// The units of the print rate (square metres an hour) and of the printed length (metres).
constexpr UINT kRateUnitText = 62700, kLengthUnitText = 62701;
// The error reported when the nozzle-status print fails.
constexpr UINT kNozzlePrintFailed = 385;
// The button row: gap between buttons, and with the double-print button left out a wider gap and a shift.
constexpr int kWvButtonGap = 10, kWvButtonGapWide = 26, kWvButtonShift = 16;

class CWorkView : public CQVDialogEx
{
  public:
    // report: an error for the operator (the nozzle-status print failed).
    CWorkView(CPrintRoad& road, CPrinterSettings& settings, CMachineOps& machine, CSpecialTasks& specialTasks,
              const CProgramFiles& files, const CRunSettings& runSettings, const CMachineConfig& machineConfig,
              ErrorReport report);
    ~CWorkView() override;

    // The template of a machine type.
    static UINT TemplateFor(uint32_t machineType);
    // Makes the view as a child of parent with the template of the program's machine type.
    BOOL CreateView(CWnd* parent);

    BOOL ShowTaskInfo(const tag_PRINT_TASKITEM* task);
    void ShowTaskStarted(const tag_PRINT_TASKITEM* task);
    // state: 0 ended, 1 printing, 2 paused, 3 stopped; rate in m^2 per hour, length in mm.
    void UpdateProgress(int state, int pass, float rate, float length, UINT elapsed, UINT flags);
    void SetStartPosition(float xMm, float yMm);
    void SetUnit(UINT unit, LPCTSTR text);
    void SetSpeedLevel(int level);

    CLargePreview& Picture() { return m_picture; }
    CDigitalLED& Led() { return m_led; }
    CSkinBtn& Button(int index) { return m_buttons[index]; }
    CQVProgressCtrlEx& ProgressBar() { return m_progress; }
    float StartX() const { return m_fStartX; }
    float StartY() const { return m_fStartY; }
    bool IsTableMachine() const { return m_bTable; }

    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}
    void OnSize(UINT type, int cx, int cy);
    BOOL OnEraseBkgnd(CDC*) { return TRUE; }
    void OnDestroy();
    void OnOpenFiles();
    void OnDoublePrint();
    void OnStartFromCarriage();
    void OnPrintPattern();
    void OnUpdateQueueIdle(CCmdUI* ui);
    LRESULT OnIdleUpdateCmdUI(WPARAM, LPARAM);
    void OnLevelChange();
    void OnStartModeChange();
    void OnDirectionChange();
    void OnStartXChange();
    void OnStartYChange();
    DECLARE_MESSAGE_MAP()

  private:
    void LayOutButtons();
    void FillCombos();
    CComboBox* Combo(UINT id);

    CPrintRoad& m_road;
    CPrinterSettings& m_settings;
    CMachineOps& m_machine;
    CSpecialTasks& m_specialTasks;
    const CProgramFiles& m_files;
    const CRunSettings& m_runSettings;
    const CMachineConfig& m_machineConfig;
    ErrorReport m_report;
    CSkinBtn m_buttons[4];
    CQVProgressCtrlEx m_progress;
    CHotTxtctrl m_texts[8];
    CDigitalLED m_led;
    CLargePreview m_picture;
    std::unique_ptr<CDoublePrintDlg> m_pDoublePrint;
    int m_nTotalPasses = 0;
    int m_nFirstPass = 0; // the pass the job started at: 0, or a resumed job's start pass
    float m_fStartX = 0, m_fStartY = 0;
    UINT m_nUnit = 0;
    bool m_bTable = false;
    bool m_bInitialised = false;
};
