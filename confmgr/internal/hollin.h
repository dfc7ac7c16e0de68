#pragma once
// The configuration manager: a single-document program whose document holds one printer configuration set, shown
// by a form of the header's machine options with one tab per configuration record, each tab holding a record
// editor.
#include <memory>
#include <string>
#include <vector>

#include "common/pcs_file.h"
#include "confmgr/internal/chart.h"
#include "confmgr/internal/quicklayout.h"
#include "platform/ui/bars.h"
#include "platform/ui/controls.h"
#include "platform/ui/doc.h"
#include "platform/ui/frame.h"

// Resources and commands.
constexpr UINT IDR_MAINFRAME = 128;
constexpr UINT IDD_ABOUTBOX = 100, IDD_HOLLIN_FORM = 101, IDD_PHEDIT = 130, IDD_CFGNAME = 132, IDD_PREVIEW = 135,
               IDD_QUICKSET = 140, IDD_SPHSET = 141;
// The record editor's head arrangement chart.
constexpr UINT kChartId = 1060;
constexpr UINT ID_RECORD_NEW = 32771, ID_RECORD_DELETE = 32773, ID_RECORD_RENAME = 32774, ID_UNSERVED = 32775,
               ID_FILE_IMPORT = 32776;
// The header option bits in the order of the form's check boxes.
extern const UINT kOptionCheckIds[16];
// The colour tank lookup edits, C1 to C16.
extern const UINT kTankEditIds[16];

// Messages the program shows.
extern const char* const kMsgUnknownFormat; // a file that cannot be loaded
extern const char* const kMsgFormatError;   // an import that fails
extern const char* const kMsgExtension;     // a save under another extension
extern const char* const kMsgTooManySplits; // a quick layout the record cannot hold

// The name, display colour of the colour slots that a record leaves unnamed; the chart shows them without a record.
struct DefaultColourSlot
{
    const char* name;
    COLORREF colour;
};
extern const DefaultColourSlot kDefaultColourSlots[16];

// Moves and shrinks a top-level window so that it lies whole on the screen's free area.
void KeepOnScreen(CWnd& frame);
// Puts the program's resources first in the resource chain and registers its accelerators and tool bar.
void HollinLoadResources();
// The path a save writes: the file name's extension (after its last dot) replaced by ".pcm", or ".pcm" appended
// when the name has none; the folders are never touched. changed tells whether it differs from path.
std::string PcmSavePath(const std::string& path, bool* changed);

class CHollinView;
class CPHEditDlg;

class CHollinApp : public CWinApp
{
  public:
    CHollinApp();
    BOOL InitInstance() override;
    void OnAppAbout();
    std::string m_strProgramFolder;
    DECLARE_MESSAGE_MAP()
};

class CMainFrame : public CFrameWnd
{
  public:
    DECLARE_DYNCREATE(CMainFrame)
    int OnCreate(LPCREATESTRUCT cs);
    CToolBar m_wndToolBar;
    CStatusBar m_wndStatusBar;
    DECLARE_MESSAGE_MAP()
};

class CHollinDoc : public CDocument
{
  public:
    CHollinDoc();
    DECLARE_DYNCREATE(CHollinDoc)
    BOOL Serialize(CArchive& ar) override;
    BOOL OnOpenDocument(LPCTSTR path) override;
    BOOL OnSaveDocument(LPCTSTR path) override;
    CHollinView* GetView() const;
    void OnFileImport();
    // Imports an older file into the set; false (after the message) when it cannot.
    bool ImportFile(const std::string& path);

    // The set the document edits.
    CPcsSet m_Set;
    DECLARE_MESSAGE_MAP()
};

class CHollinView : public CFormView
{
  public:
    CHollinView();
    ~CHollinView() override;
    DECLARE_DYNCREATE(CHollinView)
    CHollinDoc* GetDocument() const { return static_cast<CHollinDoc*>(m_pDocument); }
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    void OnInitialUpdate() override;
    // Stores the form and every editor into the set; FALSE (after the framework's message) when a value is
    // refused, and then nothing of the save happens.
    BOOL StoreForm();

    void OnNewRecord();
    void OnDeleteRecord();
    void OnRenameRecord();
    void OnPrintCommands(UINT) {}
    void OnTabSelChange(NMHDR*, LRESULT*);
    void OnTabRightClick(NMHDR*, LRESULT*) {}
    void OnChooserChange();
    void OnHeadTypeChange();
    void OnResolutionChange();

    CTabCtrl* Tabs() const { return static_cast<CTabCtrl*>(GetDlgItem(1000)); }
    CComboBox* Chooser() const { return static_cast<CComboBox*>(GetDlgItem(1071)); }
    CPHEditDlg* EditorOfTab(int index) const;
    CPHEditDlg* m_pCurEditor = nullptr;
    CPHEditDlg* m_pLastEditor = nullptr;

    // The header's values as the form shows them.
    CString m_strComment;
    UINT m_nControlGroups = 1;
    int m_nHeadType = 0;
    UINT m_nRowsUnit = 0;
    int m_nMachineType = 0;
    int m_nEncoderSource = 0;
    UINT m_nInkSupply = 8;
    UINT m_nHeadCount = 0;
    UINT m_nDeviceCode = 0;
    UINT m_nAppType = 0;
    UINT m_nChannelCount = 32;
    UINT m_nMaxFire = 0;
    UINT m_nPulseWidth = 0;
    UINT m_nGreyFire = 0;
    UINT m_nHidden28 = 0;
    float m_fCalibDpi = 720.0f;
    float m_fEncoderDpi = 720.0f;
    int m_bOption[16] = {};
    UINT m_nTank[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    uint32_t m_dwHighOptions = 0; // option bits 16..31 as loaded

    DECLARE_MESSAGE_MAP()

  private:
    void LoadFromHeader();
    void AddTab(tag_PrintHeadOpt* record);
    void ShowEditor(CPHEditDlg* editor);
    void DestroyEditors();
    bool HomeRight() const { return m_bOption[6] != 0; }
    std::vector<std::unique_ptr<CPHEditDlg>> m_editors;
};

// The record editor: the head geometry, the 24-row pass table and the record's tools.
class CPHEditDlg : public CDialog
{
  public:
    CPHEditDlg();
    void Load(tag_PrintHeadOpt* record);
    // Takes over the controls and writes them into the record; 0 when a value is refused (nothing written).
    int Store();
    void SetHomeRight(int right)
    {
        m_bHomeRight = right;
        m_chart.SetHomeRight(right);
    }
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnOK() override { m_chart.Commit(); }
    void OnCancel() override {}
    void OnQuickSet();
    void OnPreview();
    // The head move of the arrangement chart: the head of that entry gets another number and moves.
    void MoveHead(int entry);
    void OnGenCalibration();
    void OnColoursOrGroupsChange();
    void OnSplitChange();
    void OnSpotChange();
    void OnChartPageChange(NMHDR*, LRESULT*);

    tag_PrintHeadOpt* m_pRecord = nullptr;
    int m_nColours = 1, m_nGroups = 1, m_nJets = 128, m_nSplit = 1, m_nDataLines = 128, m_nDataLineOffset = 0;
    float m_fHeadDpi = 0;
    UINT m_nJetRate = 0;
    float m_fSpotCount = 0;
    int m_nCombType = 0;
    int m_bRowEnabled[24] = {};
    UINT m_nRowPasses[24] = {};
    CString m_strRowComment[24];
    int m_nChartPage = 0;
    int m_bLaidOut = 0;
    int m_nHeadType = 0;
    float m_fCalibDpi = 0, m_fEncoderDpi = 0;
    int m_bHomeRight = 0;
    const int* m_pFormHeadType = nullptr;
    // The program folder (ink-id table, calibration images).
    std::string m_strProgramFolder;
    CChromaticCtrl m_chart;
    DECLARE_MESSAGE_MAP()

  private:
    int HeadType() const { return m_pFormHeadType ? *m_pFormHeadType : m_nHeadType; }
    // The chart built anew from the record with the editor's sizes.
    void BuildChart();
};

class CCfgNameDlg : public CDialog
{
  public:
    CCfgNameDlg() : CDialog(IDD_CFGNAME) {}
    void DoDataExchange(CDataExchange* dx) override { DDX_Text(dx, 1074, m_strName); }
    CString m_strName;
};

class CQuickSetDlg : public CDialog
{
  public:
    CQuickSetDlg() : CDialog(IDD_QUICKSET) {}
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    int m_nPerHead = 1;
    float m_fGroupDistance = 0, m_fHeadSpacing = 0;
    int m_nOverlap = 0;
    int m_bReversed = 0, m_bCrossed = 0;
    int m_nOrder[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    int m_nGroupOrder = 0;
    std::vector<std::string> m_names; // colour slot names, one per colour of the record
};
extern const UINT kOrderComboIds[12];

class CSPHSetDlg : public CDialog
{
  public:
    CSPHSetDlg() : CDialog(IDD_SPHSET) {}
    void DoDataExchange(CDataExchange* dx) override
    {
        DDX_Text(dx, 1135, m_fOffset);
        DDX_Text(dx, 1097, m_nHead);
    }
    float m_fOffset = 0;
    UINT m_nHead = 0;
};

class CPreviewDlg : public CDialog
{
  public:
    explicit CPreviewDlg(const tag_PrintHeadOpt* record, bool homeRight)
        : CDialog(IDD_PREVIEW), m_pRecord(record), m_bHomeRight(homeRight)
    {
    }
    BOOL OnInitDialog() override;
    void OnPaint();
    void OnSize(UINT, int, int) { Invalidate(); }
    void OnSliderReleased(NMHDR* nm, LRESULT*);
    // The lines as painted into dc over a client area of that size.
    void Draw(CDC& dc, const CRect& client) const;
    float m_fXScale = 1.0f, m_fYScale = 0.5f;
    DECLARE_MESSAGE_MAP()

  private:
    const tag_PrintHeadOpt* m_pRecord;
    bool m_bHomeRight;
};

class CAboutDlg : public CDialog
{
  public:
    CAboutDlg() : CDialog(IDD_ABOUTBOX) {}
};
