/*
 * Shows the printer's usage counters as soon as the dialog opens, and reads the print records into
 * a list only when the records view is first chosen. OnInitDialog builds the columns of both
 * lists, fills the counters from the machine's printer information and hides both lists. Each
 * radio button click goes to OnViewChanged, which reads the chosen index through DoDataExchange
 * and shows the matching list. m_bLoaded makes sure the record file is read only once for the
 * whole life of the dialog.
 */
#include "app/taskdlg/usage_info_dlg.h"

#include "app/core/program_files.h"
#include "app/formats/print_record.h"
#include "common/job_records.h"
#include "platform/ui/resource.h"

#include <cstdio>
#include <cstring>

namespace {

struct UsageColumn
{
    UINT textId;
    int width;
};
// Each entry holds a string resource id for the heading and a width in pixels. The record list
// gets five columns and the other list four.
constexpr UsageColumn kRecordColumns[] = {{51523, 60}, {185, 100}, {180, 100}, {179, 80}, {181, 400}};
constexpr UsageColumn kOtherColumns[] = {{51523, 60}, {183, 60}, {184, 120}, {181, 400}};

// N is taken from the array, so columns are inserted in array order without a separate count. The
// header is subclassed only when the list actually has one.
template <size_t N> void SetUpList(CListCtrl& list, CQVHeaderCtrlEx& header, const UsageColumn (&columns)[N])
{
    list.SetExtendedStyle(LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
    for (size_t i = 0; i < N; ++i)
        list.InsertColumn(static_cast<int>(i), LoadStringId(columns[i].textId), LVCFMT_LEFT, columns[i].width);
    if (CHeaderCtrl* h = list.GetHeaderCtrl()) header.SubclassWindow(h->GetSafeHwnd());
}

// The counters are stored in hundredths. For example, 12345 becomes "123.45" and 7 becomes "0.07".
CString Hundredths(uint32_t value)
{
    CString text;
    text.Format("%0.2f", static_cast<double>(value) / 100.0);
    return text;
}

} // namespace

BEGIN_MESSAGE_MAP(CUsageInfoDlg, CDialog)
ON_BN_CLICKED(kUsageViewNone, OnViewChanged)
ON_BN_CLICKED(kUsageViewRecords, OnViewChanged)
ON_BN_CLICKED(kUsageViewOther, OnViewChanged)
END_MESSAGE_MAP()

CUsageInfoDlg::CUsageInfoDlg(CMachineOps& machine, const CProgramFiles& files, CWnd* parent)
    : CDialog(kUsageTemplate, parent), m_machine(machine), m_files(files)
{
}

CUsageInfoDlg::~CUsageInfoDlg() = default;

void CUsageInfoDlg::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, kUsageOtherList, m_other);
    DDX_Control(dx, kUsageRecordList, m_records);
    // Stores the index of the checked button in the group that starts at kUsageViewNone.
    // OnViewChanged treats index 1 as the records view and index 2 as the other list.
    DDX_Radio(dx, kUsageViewNone, m_nView);
}

BOOL CUsageInfoDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    SetUpList(m_records, m_recordHeader, kRecordColumns);
    SetUpList(m_other, m_otherHeader, kOtherColumns);
    ShowCounters();
    // Both lists start hidden, which matches the initial m_nView of 0.
    m_other.ShowWindow(SW_HIDE);
    m_records.ShowWindow(SW_HIDE);
    return TRUE;
}

void CUsageInfoDlg::ShowCounters()
{
    const tag_Printer_Info* info = m_machine.PrinterInfo();
    // Without printer information, the counter fields keep their template text.
    if (info == nullptr) return;
    const tag_USAGE_BLOCK& u = info->Usage;
    CString date;
    // Pads month and day to two digits, so year 2026, month 3, day 7 gives "2026-03-07".
    date.Format("%d-%02d-%02d", u.FirstUse.wYear, u.FirstUse.bMonth, u.FirstUse.bDay);
    SetDlgItemText(kUsageFirstUse, date);
    SetDlgItemText(kUsageArea0, Hundredths(u.dwArea0));
    SetDlgItemText(kUsageCounter, Hundredths(u.dwCounter1940));
    SetDlgItemText(kUsageArea1, Hundredths(u.dwArea1));
    SetDlgItemText(kUsageLength, Hundredths(u.dwLength1));
}

void CUsageInfoDlg::OnViewChanged()
{
    // Must run before m_nView is read, or the index would still hold the previous choice.
    UpdateData(TRUE);
    m_records.ShowWindow(m_nView == 1 ? SW_SHOW : SW_HIDE);
    m_other.ShowWindow(m_nView == 2 ? SW_SHOW : SW_HIDE);
    // Going back to the records view later does not read the file again.
    if (m_nView == 1 && !m_bLoaded) LoadRecords();
}

void CUsageInfoDlg::LoadRecords()
{
    // Set before reading, so a file that gives no records is not read a second time either.
    m_bLoaded = TRUE;
    ++m_nReads;
    const PrintRecordFile found = ReadPrintRecords(PrintRecordFilePath(m_files.AppDir()));
    for (const tag_PRINT_RECORD& r : found.records) {
        // Rows are numbered from zero by their position, so records the reader drops leave no gap
        // in the numbering.
        const int row = m_records.GetItemCount();
        CString number;
        number.Format("%d", row);
        m_records.InsertItem(row, number);
        // The name array may have no terminator, so strnlen limits the length to the array's size.
        m_records.SetItemText(row, 1, std::string(r.Task.szName, strnlen(r.Task.szName, sizeof r.Task.szName)).c_str());
        m_records.SetItemText(row, 2, PrintRecordTimeText(r.tmStart).c_str());
        m_records.SetItemText(row, 3, PrintRecordDurationText(r).c_str());
        m_records.SetItemText(row, 4, PrintRecordUsageText(r).c_str());
    }
}
