#pragma once
// CReportDlg: the print records window. Its list shows every print record, newest first, and each record added
// while the window lives (with a line of the day's export); its detail view shows one message of the message line
// with its neighbours a button away. The main window makes it once, modeless, and shows and hides it.
//
// Appending a record needs no window: AppendPrintRecord writes the record file and the marks file.
#include "app/controls/info_window_dlg.h"
#include "app/controls/msg_ctrl.h"
#include "app/controls/xp_dialog_ex.h"
#include "app/formats/error_texts.h"
#include "app/mainwin/print_records_view.h"
#include "platform/ui/controls.h"
#include "skin/qvheaderctrlex.h"

#include <list>
#include <memory>
#include <string>

class CProgramFiles;
struct tag_PRINT_RECORD;

constexpr UINT kReportTemplate = 223;
constexpr COLORREF kReportBackground = RGB(220, 220, 220);
enum : UINT {
    kReportList = 1500, // made at run time
    kReportCode = 1193,
    kReportTime = 1194,
    kReportText = 1195,
    kReportCodeLabel = 1139,
    kReportTimeLabel = 1140,
    kReportPrev = 1196,
    kReportNext = 1197,
    kReportToggle = 1198,
    kReportClear = 1199,
};
// The message when the record file has grown past its limit, as the program has always shown it.
constexpr const char* kReportFileFull = "Log File is Full!";

class CReportDlg : public CInfoWindowDlg, public CPrintRecordsView
{
  public:
    // The record file and its export in the program folder; the detail view's texts from the error texts.
    CReportDlg(const CProgramFiles& files, const CErrorTextMan& errorTexts, CWnd* parent);
    ~CReportDlg() override;

    // Appends the record to the program's record file (and marks its print file); FALSE when it was lost.
    static BOOL AppendPrintRecord(const CProgramFiles& files, tag_PRINT_RECORD* record);
    // A row at the top of the list and, once the window has loaded the file, a line of the day's export.
    void InsertRecordRow(const tag_PRINT_RECORD* record) override;
    // The message line's records, for the detail view's previous and next buttons (the caller keeps them).
    void SetMessageList(const std::list<MsgRecord>* records) override { m_pMessages = records; }
    // The message shown in the detail view (null: empty texts).
    void ShowMessageDetail(const MsgRecord* record) override;
    void ShowDetail(BOOL detail) override;
    void EnableClear(BOOL enable) override;
    CWnd* RecordsWindow() override { return this; }
    // The window made hidden on the main window (template 223), for its print records hook; null when it cannot
    // be made.
    static std::unique_ptr<CPrintRecordsView> MakeFor(const CProgramFiles& files, const CErrorTextMan& errorTexts,
                                                      CWnd* parent);

    BOOL OnInitDialog() override;
    void OnPaint();
    void OnSize(UINT type, int cx, int cy);
    void OnDestroy();
    void OnToggle();
    void OnClear();
    void OnPrev();
    void OnNext();
    DECLARE_MESSAGE_MAP()

    CListCtrl* List() { return m_pList.get(); }
    BOOL IsDetail() const { return m_bDetail; }
    BOOL IsFileFull() const { return m_bFileFull; }
    const MsgRecord* ShownMessage() const { return m_pShown; }
    // The tip the clear button shows ("" for none).
    CString ClearTip() const;
    // Places the controls for the client size (also on every paint).
    void Layout();

  private:
    void LoadRecords();
    const MsgRecord* Neighbour(bool next) const;

    const CProgramFiles& m_files;
    const CErrorTextMan& m_errorTexts;
    std::unique_ptr<CListCtrl> m_pList;
    CQVHeaderCtrlEx m_header;
    CFont m_font;
    CToolTipCtrl m_tips;
    const std::list<MsgRecord>* m_pMessages = nullptr;
    const MsgRecord* m_pShown = nullptr;
    BOOL m_bDetail = FALSE;
    BOOL m_bFileFull = FALSE;
    BOOL m_bExports = FALSE;
};
