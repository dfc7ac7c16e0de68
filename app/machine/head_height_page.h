#pragma once
// CHeadHeightPage: the maintenance view's head height page, on machines with a carriage-height module. It edits the
// module's settings, jogs the carriage height while a button is held, switches the module's detector, runs the
// height reset and the lifter initialisation behind the wait dialog, works out the media thickness from where the
// detector triggered, and shows the module's sensors and position, which the main window's status handler passes
// to it while the page is visible.
//
// The two counts per millimetre of the module are shown and stored as they are: they are no lengths, so the
// operator's unit does not apply to them.
#include <cstdint>

#include "app/controls/hold_button.h"
#include "app/controls/static_box.h"
#include "app/machine/machine_pages_owners.h"
#include "platform/ui/gdi.h"
#include "skin/qvdialogex.h"

class CMediaOps;
struct tag_PRINT_PARAM;
struct tag_Printer_Info;

constexpr UINT kHeightPageTemplate = 277;
constexpr UINT kHeightPagePicture = 299;
// Controls and texts of the page.
enum : UINT {
    kHpApply = 1145,
    kHpResetHeight = 1143,
    kHpLifter = 1140,
    kHpDetector = 1141,
    kHpThickness = 1182,
    kHpUp = 1126,
    kHpDown = 1127,
    kHpRunToEnd = 1137,
    kHpDirection1 = 1136,
    kHpPosition = 1123,
    kHpNote = 1120,
    kHpRefHeight = 1124,
    kHpMediaThickness = 1133,
    kHpCounts0 = 1122,
    kHpCounts1 = 1134,
    kHpJogDistance = 1131,
    kHpJogSpeed = 1121,
    kHpDetectorOffset = 1125,
    kHpUpIcon = 3010,
    kHpDownIcon = 3007,
    kHpMode0Text = 51742,
    kHpMode1Text = 51743,
    kHpResetText = 51747,
    kHpLifterText = 51748,
    kHpNoteText = 51784,
};

class CHeadHeightPage : public CQVDialogEx
{
  public:
    static constexpr int kFieldCount = 10;
    static constexpr int kCheckCount = 4;

    CHeadHeightPage(const MachinePagesOwners& owners, CWnd* parent = nullptr);
    // The page as a child window of parent (template 277).
    BOOL Create(CWnd* parent);

    // The fields from block, shown when the window exists.
    void LoadSettings(const tag_PRINT_PARAM& block);
    // The unit and its text; the fields again from the application's block.
    void SetUiUnit(int unit, const char* text);
    // The media thickness (mm) into field 1133 in the UI unit, shown.
    void SetMediaThickness(float mm);
    // Button 1141's text for the detector mode (0 or 1), kept as the page's mode.
    void SetModeText(int mode);
    // The module's state bits and position count, while the page window exists.
    void ShowModuleState(unsigned stateBits, unsigned position);
    void SetAccessLevel(BOOL flag1, BOOL flag2);

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnOK() override {}
    void OnCancel() override {}
    LRESULT OnHoldButton(WPARAM id, LPARAM event);
    void OnApply();
    void OnResetHeight();
    void OnLifter();
    void OnDetector();
    void OnThickness();
    DECLARE_MESSAGE_MAP()

  private:
    int FieldIndex(UINT control) const;
    // Data exchange from the controls, then the fields and bits into the application's block, which then goes to
    // the driver and is saved. FALSE (nothing stored) when the exchange failed.
    BOOL Apply();

    CPrinterSettings& m_settings;
    CRunSettings& m_runSettings;
    CMachineOps& m_machine;
    CPrintRoad& m_road;
    CMediaOps& m_media;
    float m_fValue[kFieldCount] = {};
    int m_nCheck[kCheckCount] = {};
    int m_nUnit = 0;
    tag_Printer_Info* m_pInfo = nullptr;
    CHoldButton m_btn[2];
    CStaticBox m_box[3];
    CBitmap m_bmp;
    int m_nMode = 0;
    unsigned m_nLastBits = 0, m_nLastPos = 0;
    BOOL m_bJog = FALSE;
};
