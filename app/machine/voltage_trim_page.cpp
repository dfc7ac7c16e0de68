/*
 * Edits per-head voltage trim curves. Each head holds trim points sorted by temperature, an enable
 * flag and a value, and the page shows one head per tab. SetHeads picks the heads before the
 * window exists, OnInitDialog makes a tab for each one, and CurrentHead maps the selected tab back
 * to its head. ShowHead redraws the list, the enable and value controls and the chart from the
 * current head; the chart reads curves back through CurveColour and CurvePoints. Points are added
 * through the trim point dialog, edited by double-click and deleted with the Delete key, and the
 * whole set is saved to or loaded from a file.
 */
#include "app/machine/voltage_trim_page.h"

#include <algorithm>
#include <cstdlib>

#include "app/controls/msg_box_dlg.h"
#include "app/machine/internal/trim_point_dlg.h"
#include "platform/kernel/file_io.h"

// ---- The page.

BEGIN_MESSAGE_MAP(CVoltageTrimPage, CDialog)
ON_NOTIFY(TCN_SELCHANGE, vtrim::kTabs, OnTabChange)
ON_NOTIFY(NM_DBLCLK, vtrim::kList, OnListDblClk)
ON_BN_CLICKED(vtrim::kAdd, OnAdd)
ON_BN_CLICKED(vtrim::kSave, OnSave)
ON_BN_CLICKED(vtrim::kOpen, OnOpen)
ON_BN_CLICKED(vtrim::kWaveFile, OnWaveFile)
ON_BN_CLICKED(vtrim::kButton1140, OnButton1140)
ON_BN_CLICKED(vtrim::kButton1145, OnButton1145)
ON_BN_CLICKED(vtrim::kEnable, OnEnable)
ON_BN_CLICKED(vtrim::kPageFlag, OnPageFlag)
ON_EN_CHANGE(vtrim::kHeadValue, OnHeadValueChange)
ON_WM_DESTROY()
END_MESSAGE_MAP()

CVoltageTrimPage::CVoltageTrimPage(const CRunSettings& runSettings, ErrorReport report, CWnd* parent)
    : CDialog(kVTrimPageTemplate, parent), m_runSettings(runSettings), m_report(std::move(report))
{
}

CVoltageTrimPage::~CVoltageTrimPage() = default;

// Heads outside 0 to kVTrimHeads-1 are skipped. The kept heads get colours 0 to 7 in tab order,
// repeating, so the ninth tab shares the first one's colour. A tab control that already exists is
// not rebuilt here.
void CVoltageTrimPage::SetHeads(const std::vector<int>& heads)
{
    m_tabs.clear();
    for (const int h : heads)
        if (h >= 0 && h < kVTrimHeads) {
            m_heads[size_t(h)].colour = int(m_tabs.size() % 8);
            m_tabs.push_back(h);
        }
}

// Gives -1 for a curve number outside the head range.
int CVoltageTrimPage::CurveColour(int curve) const
{
    return curve >= 0 && curve < kVTrimHeads ? m_heads[size_t(curve)].colour : -1;
}

// An out-of-range curve gets a shared empty list, so the result can be iterated either way.
const std::vector<tag_VTrimItem>& CVoltageTrimPage::CurvePoints(int curve) const
{
    static const std::vector<tag_VTrimItem> none;
    return curve >= 0 && curve < kVTrimHeads ? m_heads[size_t(curve)].points : none;
}

int CVoltageTrimPage::CurrentHead() const
{
    // Before the tab control exists, or with no tab selected, there is no current head and the
    // result is -1. Each handler that indexes m_heads checks for this first.
    const int tab = m_Tabs.GetSafeHwnd() ? m_Tabs.GetCurSel() : -1;
    return tab >= 0 && tab < int(m_tabs.size()) ? m_tabs[size_t(tab)] : -1;
}

void CVoltageTrimPage::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, int(vtrim::kTabs), m_Tabs);
    DDX_Control(dx, int(vtrim::kList), m_List);
    DDX_Control(dx, int(vtrim::kChart), m_Chart);
    DDX_Check(dx, int(vtrim::kPageFlag), m_bPageFlag);
}

BOOL CVoltageTrimPage::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_Chart.SetSource(this);
    m_List.InsertColumn(0, "#", LVCFMT_LEFT, 40);
    m_List.InsertColumn(1, "Temp", LVCFMT_LEFT, 70);
    m_List.InsertColumn(2, "Vtrim", LVCFMT_LEFT, 70);
    CString text;
    for (size_t i = 0; i < m_tabs.size(); ++i) {
        text.Format("%d", m_tabs[i] + 1);
        // The label is 1-based, so head 0 shows as "1"; the item's lParam keeps the 0-based
        // number.
        m_Tabs.InsertItem(TCIF_TEXT | TCIF_PARAM, int(i), text, 0, LPARAM(m_tabs[i]));
    }
    if (!m_tabs.empty()) m_Tabs.SetCurSel(0);
    // Applies the level stored before the window existed, now that the controls are there to
    // enable.
    SetAccessLevel(m_nLevel);
    ShowHead();
    return TRUE;
}

void CVoltageTrimPage::SetAccessLevel(int level)
{
    m_nLevel = level;
    // Before the window exists only the level is kept; OnInitDialog applies it later.
    if (!GetSafeHwnd()) return;
    for (UINT id : {vtrim::kOpen, vtrim::kAdd, vtrim::kButton1140, vtrim::kSave, vtrim::kPageFlag, vtrim::kList,
                    vtrim::kButton1145, vtrim::kEnable})
        if (CWnd* w = GetDlgItem(int(id))) w->EnableWindow(level > 0);
    // The wave file button needs level 2 or more; the other controls need any level above 0.
    if (CWnd* w = GetDlgItem(int(vtrim::kWaveFile))) w->EnableWindow(level >= 2);
}

void CVoltageTrimPage::FillList()
{
    m_List.DeleteAllItems();
    const int h = CurrentHead();
    if (h < 0) return;
    CString text;
    const std::vector<tag_VTrimItem>& points = m_heads[size_t(h)].points;
    for (size_t i = 0; i < points.size(); ++i) {
        text.Format("%d", int(i));
        m_List.InsertItem(int(i), text);
        text.Format("%d'C", int(points[i].nTemp));
        m_List.SetItemText(int(i), 1, text);
        // Only the low byte of the trim is shown, read as signed, so a stored 200 shows as -56.
        text.Format("%d", int(int8_t(uint8_t(points[i].nTrim))));
        m_List.SetItemText(int(i), 2, text);
    }
}

void CVoltageTrimPage::ShowHead()
{
    FillList();
    const int h = CurrentHead();
    if (h >= 0) {
        CheckDlgButton(int(vtrim::kEnable), m_heads[size_t(h)].enabled ? BST_CHECKED : BST_UNCHECKED);
        SetDlgItemInt(int(vtrim::kHeadValue), UINT(m_heads[size_t(h)].value));
    }
    // The chart is told the current head, or -1 when there is none.
    m_Chart.SetSelected(h);
}

void CVoltageTrimPage::OnTabChange(NMHDR*, LRESULT* result)
{
    ShowHead();
    *result = 0;
}

void CVoltageTrimPage::OnAdd()
{
    const int h = CurrentHead();
    if (h < 0) return;
    CTrimPointDlg dlg(this);
    if (dlg.DoModal() != IDOK) return;
    std::vector<tag_VTrimItem>& points = m_heads[size_t(h)].points;
    // A temperature the head already has is refused and its row is selected instead, so adding
    // never gives a head two points at one temperature.
    const auto same = std::find_if(points.begin(), points.end(),
                                   [&](const tag_VTrimItem& p) { return p.nTemp == uint32_t(dlg.m_nTemp); });
    if (same != points.end()) {
        (void)ShowMsgBoxID(m_runSettings, vtrim::kStrDuplicate, MB_OK | MB_ICONEXCLAMATION);
        const int row = int(same - points.begin());
        m_List.SetFocus();
        m_List.SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        m_List.SetCheck(row, TRUE);
        return;
    }
    // The file holds 50 points a head: a 51st would run into the next head's slot.
    if (points.size() >= size_t(kVTrimPointsPerHead)) {
        (void)ShowMsgBoxID(m_runSettings, vtrim::kStrHeadFull, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    // Inserting before the first higher temperature keeps the points in ascending order: adding 25
    // to {20, 30} gives {20, 25, 30}.
    const auto at = std::find_if(points.begin(), points.end(),
                                 [&](const tag_VTrimItem& p) { return p.nTemp > uint32_t(dlg.m_nTemp); });
    points.insert(at, tag_VTrimItem{dlg.m_nTrim, uint32_t(dlg.m_nTemp)});
    FillList();
    m_Chart.Invalidate(FALSE);
}

void CVoltageTrimPage::OnListDblClk(NMHDR*, LRESULT* result)
{
    *result = 0;
    const int h = CurrentHead();
    const int row = m_List.GetNextItem(-1, LVNI_SELECTED);
    // Nothing happens without a current head and a selected row that lies within its points.
    if (h < 0 || row < 0 || row >= int(m_heads[size_t(h)].points.size())) return;
    tag_VTrimItem& point = m_heads[size_t(h)].points[size_t(row)];
    CTrimPointDlg dlg(this);
    // Edit mode locks the temperature, so only the trim can change and the sort order and
    // uniqueness still hold.
    dlg.m_bEditMode = TRUE;
    dlg.m_nTemp = int(point.nTemp);
    dlg.m_nTrim = point.nTrim;
    if (dlg.DoModal() != IDOK) return;
    point.nTrim = dlg.m_nTrim;
    CString text;
    text.Format("%d", int(int8_t(uint8_t(point.nTrim))));
    // Only the trim cell is rewritten; FillList would delete every row and lose the selection.
    m_List.SetItemText(row, 2, text);
    m_Chart.SetSelected(h);
}

void CVoltageTrimPage::DeleteSelected()
{
    const int h = CurrentHead();
    if (h < 0) return;
    std::vector<tag_VTrimItem>& points = m_heads[size_t(h)].points;
    // Selected rows are marked first and removed in one pass, so the row numbers stay valid while
    // the selection is read. Rows past the end of the points are ignored.
    std::vector<bool> gone(points.size(), false);
    for (int row = m_List.GetNextItem(-1, LVNI_SELECTED); row >= 0; row = m_List.GetNextItem(row, LVNI_SELECTED))
        if (row < int(points.size())) gone[size_t(row)] = true;
    std::vector<tag_VTrimItem> kept;
    for (size_t i = 0; i < points.size(); ++i)
        if (!gone[i]) kept.push_back(points[i]);
    points = std::move(kept);
    FillList();
    m_Chart.Invalidate(FALSE);
}

BOOL CVoltageTrimPage::PreTranslateMessage(MSG* msg)
{
    // Delete pressed in the list removes the selected points and is not passed on to the dialog.
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_DELETE && msg->hwnd == m_List.GetSafeHwnd()) {
        DeleteSelected();
        return TRUE;
    }
    return CDialog::PreTranslateMessage(msg);
}

void CVoltageTrimPage::OnEnable()
{
    const int h = CurrentHead();
    if (h >= 0) m_heads[size_t(h)].enabled = IsDlgButtonChecked(int(vtrim::kEnable)) == BST_CHECKED;
}

void CVoltageTrimPage::OnHeadValueChange()
{
    const int h = CurrentHead();
    if (h < 0) return;
    CString text;
    GetDlgItemText(int(vtrim::kHeadValue), text);
    // atoi gives 0 for text that is not a number, so an emptied box stores 0.
    m_heads[size_t(h)].value = std::atoi(text);
}

void CVoltageTrimPage::OnPageFlag()
{
    // Reads the check into m_bPageFlag, which OnSave writes into the file.
    UpdateData(TRUE);
    m_Chart.SetSelected(-1);
}

void CVoltageTrimPage::OnSave()
{
    // A failed validation stops the save before the file dialog opens.
    if (!UpdateData(TRUE)) return;
    const std::vector<uint8_t> image = BuildVTrimFile(m_heads, m_tabs, uint32_t(m_bPageFlag));
    CFileDialog dlg(FALSE, "*.vtc", nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, vtrim::kFilter, this);
    if (dlg.DoModal() != IDOK) return;
    const std::string path = dlg.GetPathName().GetString();
    // An empty image or a failed write is reported with the path through the error report, when
    // one was given. If no format string loads, the path alone is reported.
    if (image.empty() || !WriteFileAtomic(path, image.data(), image.size())) {
        CString text, format;
        format.LoadString(vtrim::kStrNotWritten);
        text.Format(format.IsEmpty() ? "%s" : format.GetString(), path.c_str());
        if (m_report) m_report(0, 0, text);
    }
}

void CVoltageTrimPage::OnOpen()
{
    CFileDialog dlg(TRUE, "*.vtc", nullptr, OFN_HIDEREADONLY | OFN_FILEMUSTEXIST, vtrim::kFilter, this);
    if (dlg.DoModal() != IDOK) return;
    std::vector<uint8_t> bytes;
    const bool read = ReadWholeFile(dlg.GetPathName().GetString(), sizeof(tag_VTrimFile) + 1, bytes) == ReadResult::Ok;
    if (!read || !ReadVTrimFile(bytes.data(), bytes.size(), m_tabs, m_heads)) {
        (void)ShowMsgBoxID(m_runSettings, vtrim::kStrBadFile, MB_OK | MB_ICONERROR);
        return;
    }
    // Selects the first tab and redraws everything from the loaded points.
    if (!m_tabs.empty()) m_Tabs.SetCurSel(0);
    ShowHead();
}

void CVoltageTrimPage::OnWaveFile()
{
    CFileDialog dlg(TRUE, "*.txt", nullptr, OFN_HIDEREADONLY | OFN_FILEMUSTEXIST, vtrim::kWaveFilter, this);
    (void)dlg.DoModal();
}

void CVoltageTrimPage::OnDestroy()
{
    // Empties the points of every head that has a tab, so a page opened again from the same object
    // starts with those curves empty.
    for (const int h : m_tabs)
        m_heads[size_t(h)].points.clear();
    CDialog::OnDestroy();
}
