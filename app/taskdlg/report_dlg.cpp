/*
 * Shows the print records window: creating it reads the record file in the program folder, lists
 * every record as a row, and hands the read result to TidyPrintRecordFile, warning once when the
 * file is full. Rows inserted after that load also add a line to an export file. The detail view
 * swaps the list for one message of a list the caller keeps, with previous and next buttons
 * stepping through it. ShowDetail and ShowMessageDetail only store their state while no window
 * exists, and OnInitDialog applies it. Layout places the controls on each size and paint.
 */
#include "app/taskdlg/report_dlg.h"

#include "app/controls/info_window_dlg.h"
#include "app/core/program_files.h"
#include "app/formats/print_record.h"
#include "app/formats/text_rules.h"
#include "platform/kernel/clock.h"
#include "platform/ui/resource.h"

#include <cstring>
#include <filesystem>
#include <iterator>

namespace {

struct RecordColumn
{
    UINT textId;
    int width;
};
// One entry per list column, giving the header text id and the pixel width; index i becomes column
// i, which InsertRecordRow fills.
constexpr RecordColumn kRecordListColumns[] = {{51523, 60},  {51524, 120}, {51525, 300},
                                               {51766, 120}, {51529, 100}, {51767, 100}};
constexpr UINT kListViewText = 51765; // the toggle's text in the list view
constexpr UINT kDetailViewText = 51764;
// The clear button's tip while it is grey: what opens it.
constexpr UINT kClearLockedText = 62505;
constexpr UINT kDetailFormat = 51653;
// Hover selection of the record list.
constexpr DWORD kListTrackSelect = 0x8;
constexpr const char* kExportName = "PRT";

} // namespace

BEGIN_MESSAGE_MAP(CReportDlg, CInfoWindowDlg)
ON_WM_PAINT()
ON_WM_SIZE()
ON_WM_DESTROY()
ON_BN_CLICKED(kReportToggle, OnToggle)
ON_BN_CLICKED(kReportClear, OnClear)
ON_BN_CLICKED(kReportPrev, OnPrev)
ON_BN_CLICKED(kReportNext, OnNext)
END_MESSAGE_MAP()

CReportDlg::CReportDlg(const CProgramFiles& files, const CErrorTextMan& errorTexts, CWnd* parent)
    : CInfoWindowDlg(kReportTemplate, parent), m_files(files), m_errorTexts(errorTexts)
{
    // CreatePointFont takes tenths of a point, so 100 gives a 10 point font for the list.
    m_font.CreatePointFont(100, "Arial");
}

CReportDlg::~CReportDlg() = default;

std::unique_ptr<CPrintRecordsView> CReportDlg::MakeFor(const CProgramFiles& files, const CErrorTextMan& errorTexts,
                                                       CWnd* parent)
{
    auto dlg = std::make_unique<CReportDlg>(files, errorTexts, parent);
    // On failure the unique_ptr frees the object and the caller gets null.
    if (!dlg->Create(kReportTemplate, parent)) return nullptr;
    dlg->ShowWindow(SW_HIDE);
    return dlg;
}

BOOL CReportDlg::AppendPrintRecord(const CProgramFiles& files, tag_PRINT_RECORD* record)
{
    return ::AppendPrintRecord(PrintRecordFilePath(files.AppDir()), record) ? TRUE : FALSE;
}

BOOL CReportDlg::OnInitDialog()
{
    CInfoWindowDlg::OnInitDialog();
    EnableMoveWnd(FALSE);
    SetBkColor(kReportBackground);
    EableAllSubWnd(TRUE);
    if (!m_pList) LoadRecords();
    ShowDetail(m_bDetail);
    Layout();
    return TRUE;
}

void CReportDlg::LoadRecords()
{
    m_pList = std::make_unique<CListCtrl>();
    CRect client;
    GetClientRect(&client);
    m_pList->Create(WS_CHILD | WS_VISIBLE | WS_BORDER | LVS_REPORT, client, this, kReportList);
    m_pList->SetExtendedStyle(LVS_EX_GRIDLINES | kListTrackSelect | LVS_EX_FULLROWSELECT);
    m_pList->SetFont(&m_font);
    for (size_t i = 0; i < std::size(kRecordListColumns); ++i)
        m_pList->InsertColumn(static_cast<int>(i), LoadStringId(kRecordListColumns[i].textId), LVCFMT_LEFT,
                              kRecordListColumns[i].width);
    if (CHeaderCtrl* h = m_pList->GetHeaderCtrl()) m_header.SubclassWindow(h->GetSafeHwnd());

    const std::string file = PrintRecordFilePath(m_files.AppDir());
    const PrintRecordFile found = ReadPrintRecords(file);
    m_bFileFull = found.IsFull();
    // Each row goes to the top, so the last record in the file is listed first. m_bExports is
    // still FALSE here, so the loaded rows write no export lines.
    for (const tag_PRINT_RECORD& r : found.records)
        InsertRecordRow(&r);
    TidyPrintRecordFile(file, found);
    if (m_bFileFull) AfxMessageBox(kReportFileFull);
    m_bExports = TRUE;
}

void CReportDlg::InsertRecordRow(const tag_PRINT_RECORD* r)
{
    if (r == nullptr || !m_pList) return;
    const std::string id = std::to_string(r->Task.nTaskID);
    // strnlen bounds the name by the array, so a name that fills all of szName without a
    // terminator can still be read.
    const std::string name(r->Task.szName, strnlen(r->Task.szName, sizeof r->Task.szName));
    const std::string size = PrintRecordSizeText(*r);
    const std::string duration = PrintRecordDurationText(*r);
    const std::string result = PrintRecordResultText(*r);
    m_pList->InsertItem(0, id.c_str());
    m_pList->SetItemText(0, 1, name.c_str());
    m_pList->SetItemText(0, 2, size.c_str());
    m_pList->SetItemText(0, 3, PrintRecordTimeText(r->tmStart).c_str());
    m_pList->SetItemText(0, 4, duration.c_str());
    m_pList->SetItemText(0, 5, result.c_str());
    if (!m_bExports) return;
    SYSTEMTIME now;
    GetLocalTime(&now);
    // The export path comes from the app folder and the current local time; the line repeats the
    // row's texts.
    AppendExportText(PrintRecordExportPath(m_files.AppDir(), kExportName, now),
                     PrintRecordExportLine(now, id, name, size, duration, result));
}

// Walks the list comparing each address with the shown message, then steps one way. It returns
// null with no list, with nothing shown, with a message not in the list, or at either end. With
// the second of three shown, next gives the third.
const MsgRecord* CReportDlg::Neighbour(bool next) const
{
    if (m_pMessages == nullptr || m_pShown == nullptr) return nullptr;
    for (auto it = m_pMessages->begin(); it != m_pMessages->end(); ++it) {
        if (&*it != m_pShown) continue;
        if (next) {
            ++it;
            return it == m_pMessages->end() ? nullptr : &*it;
        }
        return it == m_pMessages->begin() ? nullptr : &*std::prev(it);
    }
    return nullptr;
}

void CReportDlg::ShowMessageDetail(const MsgRecord* record)
{
    // Stored before the window check, so a later ShowDetail(TRUE) shows a message that was set
    // while no window existed.
    m_pShown = record;
    if (GetSafeHwnd() == nullptr) return;
    CString code, time;
    std::string text;
    if (record) {
        code.Format("%d", static_cast<int>(record->nCode));
        time.Format("%02d:%02d:%02d", record->time.wHour, record->time.wMinute, record->time.wSecond);
        CString shortText, details;
        m_errorTexts.GetErrorText(record->nCode, shortText, details);
        text = FillMarks(LoadStringId(kDetailFormat).str(), {shortText.str(), details.str()});
    }
    SetDlgItemText(kReportCode, code);
    SetDlgItemText(kReportTime, time);
    SetDlgItemText(kReportText, text.c_str());
    // Each button is enabled only while a message lies on its side.
    if (CWnd* prev = GetDlgItem(kReportPrev)) prev->EnableWindow(Neighbour(false) != nullptr);
    if (CWnd* next = GetDlgItem(kReportNext)) next->EnableWindow(Neighbour(true) != nullptr);
}

void CReportDlg::ShowDetail(BOOL detail)
{
    m_bDetail = detail;
    if (GetSafeHwnd() == nullptr) return;
    const int inDetail = detail ? SW_SHOW : SW_HIDE;
    // The list and the clear button show in the list view, and the detail controls in the other
    // view, never both at once.
    if (m_pList) m_pList->ShowWindow(detail ? SW_HIDE : SW_SHOW);
    for (UINT id :
         {kReportCode, kReportTime, kReportText, kReportCodeLabel, kReportTimeLabel, kReportPrev, kReportNext})
        if (CWnd* w = GetDlgItem(id)) w->ShowWindow(inDetail);
    if (CWnd* clear = GetDlgItem(kReportClear)) clear->ShowWindow(detail ? SW_HIDE : SW_SHOW);
    SetDlgItemText(kReportToggle, LoadStringId(detail ? kDetailViewText : kListViewText));
    if (detail) ShowMessageDetail(m_pShown);
}

void CReportDlg::EnableClear(BOOL enable)
{
    CWnd* clear = GetDlgItem(kReportClear);
    if (!clear) return;
    clear->EnableWindow(enable);
    // A grey button says why it is grey; an open one needs no word.
    (void)m_tips.Create(this);
    (void)m_tips.AddTool(clear, enable ? "" : LoadStringId(kClearLockedText).GetString());
}

CString CReportDlg::ClearTip() const
{
    return m_tips.GetToolText(GetDlgItem(kReportClear));
}

void CReportDlg::OnToggle()
{
    ShowDetail(!m_bDetail);
}

void CReportDlg::OnClear()
{
    std::error_code ec;
    // Deletes without asking. Errors land in ec and are not checked, so the list is emptied either
    // way.
    std::filesystem::remove(PrintRecordFilePath(m_files.AppDir()), ec);
    if (m_pList) m_pList->DeleteAllItems();
}

void CReportDlg::OnPrev()
{
    if (const MsgRecord* r = Neighbour(false)) ShowMessageDetail(r);
}

void CReportDlg::OnNext()
{
    if (const MsgRecord* r = Neighbour(true)) ShowMessageDetail(r);
}

void CReportDlg::Layout()
{
    CRect client;
    GetClientRect(&client);
    // One button column sits 100 pixels from the right edge: a 700 wide client gives x = 600. Next
    // and clear share a place, since each view shows only one of them.
    const int x = client.right - 100;
    auto place = [&](UINT id, int y) {
        if (CWnd* w = GetDlgItem(id)) w->MoveWindow(x, y, 80, 25, FALSE);
    };
    place(kReportPrev, 15);
    place(kReportNext, 45);
    place(kReportClear, 45);
    place(kReportToggle, 75);
    place(IDCANCEL, 105);
    // A height of 105 + 25 - 40 = 90 ends the text at 130, the cancel button's bottom; its right
    // edge is 120 from the client's.
    if (CWnd* text = GetDlgItem(kReportText)) text->MoveWindow(14, 40, client.right - 134, 105 + 25 - 40, FALSE);
    // At 700 by 400 the list spans 10..590 across and 10..390 down, which leaves the right 110
    // pixels to the buttons.
    if (m_pList) m_pList->MoveWindow(client.left + 10, client.top + 10, client.right - 120, client.bottom - 20, FALSE);
}

void CReportDlg::OnPaint()
{
    Layout();
    CInfoWindowDlg::OnPaint();
}

void CReportDlg::OnSize(UINT type, int cx, int cy)
{
    CInfoWindowDlg::OnSize(type, cx, cy);
    Layout();
}

void CReportDlg::OnDestroy()
{
    // A null m_pList makes OnInitDialog build and load a fresh list if the window is created
    // again.
    if (m_pList) {
        m_pList->DeleteAllItems();
        m_pList->DestroyWindow();
        m_pList.reset();
    }
    CInfoWindowDlg::OnDestroy();
}
