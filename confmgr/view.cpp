// The form: the header's machine options on the right, one tab per record on the left.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "confmgr/internal/config_name_dlg.h"
#include "confmgr/internal/fixed_text.h"
#include "confmgr/internal/hollin.h"
#include "confmgr/internal/hollin_app.h"
#include "confmgr/internal/hollin_doc.h"
#include "confmgr/internal/hollin_view.h"
#include "confmgr/internal/record_edit_dlg.h"

const UINT kOptionCheckIds[16] = {1087, 1088, 1089, 1091, 1092, 1093, 1115, 1117,
                                  1121, 1122, 1123, 1124, 1125, 1126, 1127, 1128};
const UINT kTankEditIds[16] = {1076, 1080, 1100, 1101, 1102, 1103, 1104, 1105,
                               1106, 1107, 1108, 1109, 1110, 1111, 1112, 1113};

IMPLEMENT_DYNCREATE(CHollinView, CFormView)

BEGIN_MESSAGE_MAP(CHollinView, CFormView)
ON_COMMAND(ID_RECORD_NEW, OnNewRecord)
ON_COMMAND(ID_RECORD_DELETE, OnDeleteRecord)
ON_COMMAND(ID_RECORD_RENAME, OnRenameRecord)
ON_COMMAND_RANGE(ID_FILE_PRINT, ID_FILE_PRINT_PREVIEW, OnPrintCommands)
ON_NOTIFY(TCN_SELCHANGE, 1000, OnTabSelChange)
ON_NOTIFY(NM_RCLICK, 1000, OnTabRightClick)
ON_CBN_SELCHANGE(1071, OnChooserChange)
ON_CBN_SELCHANGE(1085, OnHeadTypeChange)
ON_EN_CHANGE(1114, OnResolutionChange)
ON_EN_CHANGE(1119, OnResolutionChange)
END_MESSAGE_MAP()

CHollinView::CHollinView() : CFormView(IDD_HOLLIN_FORM) {}

// The editor windows are destroyed while m_editors still owns their objects.
CHollinView::~CHollinView()
{
    DestroyEditors();
}

// The same calls run in both directions. StoreForm's UpdateData(TRUE) reads the controls into the
// members, and the base class's OnInitialUpdate writes the members loaded by LoadFromHeader into
// the controls.
void CHollinView::DoDataExchange(CDataExchange* dx)
{
    DDX_Text(dx, 1073, m_strComment);
    DDX_Text(dx, 1097, m_nControlGroups);
    // The three combo boxes exchange list indexes, so the index a string gets in OnInitDialog is
    // the value stored in the header.
    DDX_CBIndex(dx, 1085, m_nHeadType);
    DDX_Text(dx, 1120, m_nRowsUnit);
    DDX_CBIndex(dx, 1090, m_nMachineType);
    DDX_CBIndex(dx, 1094, m_nEncoderSource);
    DDX_Text(dx, 1118, m_nInkSupply);
    DDX_Text(dx, 1096, m_nHeadCount);
    DDX_Text(dx, 1098, m_nDeviceCode);
    DDX_Text(dx, 1116, m_nAppType);
    DDX_Text(dx, 1074, m_nChannelCount);
    DDX_Text(dx, 1075, m_nMaxFire);
    DDX_Text(dx, 1069, m_nPulseWidth);
    DDX_Text(dx, 1099, m_nGreyFire);
    DDX_Text(dx, 1114, m_fCalibDpi);
    DDX_Text(dx, 1119, m_fEncoderDpi);
    for (int i = 0; i < 16; ++i)
        DDX_Check(dx, int(kOptionCheckIds[i]), m_bOption[i]);
    for (int i = 0; i < 16; ++i)
        DDX_Text(dx, int(kTankEditIds[i]), m_nTank[i]);
}

// Fills the three combo lists in order; each string's position is the header value it stands for.
BOOL CHollinView::OnInitDialog()
{
    auto* types = static_cast<CComboBox*>(GetDlgItem(1085));
    for (const char* name : kPcsHeadTypeNames)
        types->AddString(name);
    auto* machines = static_cast<CComboBox*>(GetDlgItem(1090));
    for (const char* name : {"绘图机", "平板", "卷材"})
        machines->AddString(name);
    auto* sources = static_cast<CComboBox*>(GetDlgItem(1094));
    for (const char* name : {"主板", "打印板", "其他"})
        sources->AddString(name);
    return CFormView::OnInitDialog();
}

void CHollinView::LoadFromHeader()
{
    const tag_PCSHeader& h = *GetDocument()->m_Set.Header();
    m_strComment = FieldText(h.szComment, sizeof h.szComment).c_str();
    m_nControlGroups = h.nControlGroups;
    m_nHeadType = int(h.nHeadType);
    m_nRowsUnit = h.nRowsUnit;
    m_nMachineType = int(h.nMachineType);
    m_nEncoderSource = int(h.nEncoderSource);
    m_nInkSupply = h.nInkSupplyCount;
    m_nHeadCount = h.nHeadCount;
    m_nDeviceCode = h.dwDeviceCode;
    m_nAppType = h.nAppType;
    m_nChannelCount = h.nChannelCount;
    m_nMaxFire = h.nMaxFireHz;
    m_nPulseWidth = h.nFirePulseWidth;
    m_nGreyFire = h.nGreyFireHz;
    // This value has no control: it is kept here only so that StoreForm writes it back unchanged.
    m_nHidden28 = h.dwKept28;
    m_fCalibDpi = h.fCalibDpi;
    m_fEncoderDpi = h.fEncoderDpi;
    for (int i = 0; i < 16; ++i) {
        // The low sixteen option bits map to the check boxes, bit i to check i.
        m_bOption[i] = (h.dwOptions >> i) & 1;
        m_nTank[i] = h.dwTankTable[i];
    }
    // The high bits have no check boxes and are kept aside for StoreForm to merge back. For
    // example, 0x00030005 checks boxes 0 and 2 and keeps 0x00030000.
    m_dwHighOptions = h.dwOptions & 0xFFFF0000u;
}

void CHollinView::OnInitialUpdate()
{
    CHollinDoc* doc = GetDocument();
    if (!doc) return;
    // The members are loaded before the base call, which pushes them into the controls.
    LoadFromHeader();
    CFormView::OnInitialUpdate();
    // Fitted to the form, the frame stays on the screen (a window manager maximises it afterwards; without one
    // it keeps this size).
    if (CFrameWnd* f = GetParentFrame(); f && !f->IsZoomed()) {
        ResizeParentToFit();
        KeepOnScreen(*f);
    }

    CComboBox* chooser = Chooser();
    chooser->ResetContent();
    // Editors, tabs and chooser entries are rebuilt together, so tab i, chooser entry i and record
    // i stay in step.
    DestroyEditors();
    Tabs()->DeleteAllItems();
    m_pCurEditor = nullptr;
    const tag_PCSHeader& h = *doc->m_Set.Header();
    // A header that claims more records than the set holds shows only the records that exist.
    const int count = std::min<int>(int(h.nRecordCount), doc->m_Set.RecordCount());
    for (int i = 0; i < count; ++i) {
        tag_PrintHeadOpt* rec = doc->m_Set.RecordAt(i);
        AddTab(rec);
        chooser->AddString(FieldText(rec->szName, sizeof rec->szName).c_str());
    }
    const int current = int(h.nCurrentRecord);
    // A current record past the list selects nothing, and the next line falls back to entry 0. The
    // tabs then stay on the last tab AddTab selected, for example with current 5 and three
    // records.
    chooser->SetCurSel(current < chooser->GetCount() ? current : -1);
    if (chooser->GetCurSel() < 0) chooser->SetCurSel(0);
    if (current >= 0 && current < Tabs()->GetItemCount()) {
        Tabs()->SetCurSel(current);
        ShowEditor(EditorOfTab(current));
    }
}

// The editor pointer comes from the tab's item data set in AddTab. An index with no item, such as
// -1 when nothing is selected, gives null.
CRecordEditDlg* CHollinView::EditorOfTab(int index) const
{
    TCITEM it;
    it.mask = TCIF_PARAM;
    if (!Tabs()->GetItem(index, &it)) return nullptr;
    return reinterpret_cast<CRecordEditDlg*>(it.lParam);
}

// The old editor is hidden only when it differs from the new one. A null editor hides the old one
// and leaves nothing shown.
void CHollinView::ShowEditor(CRecordEditDlg* editor)
{
    if (m_pCurEditor && m_pCurEditor != editor && m_pCurEditor->m_hWnd) m_pCurEditor->ShowWindow(SW_HIDE);
    m_pCurEditor = editor;
    if (editor && editor->m_hWnd) editor->ShowWindow(SW_SHOW);
}

void CHollinView::AddTab(tag_PrintHeadOpt* record)
{
    // m_editors owns the editor, while the tab item holds only a raw pointer to it. An editor must
    // therefore leave its tab before it leaves the vector.
    auto owned = std::make_unique<CRecordEditDlg>();
    CRecordEditDlg* editor = owned.get();
    m_editors.push_back(std::move(owned));
    m_pLastEditor = editor;
    // Head type and resolutions are handed over before Load, so the record is loaded with the
    // form's values.
    editor->m_nHeadType = m_nHeadType;
    editor->m_fCalibDpi = m_fCalibDpi;
    editor->m_fEncoderDpi = m_fEncoderDpi;
    if (auto* app = dynamic_cast<CHollinApp*>(AfxGetApp())) editor->m_strProgramFolder = app->m_strProgramFolder;
    editor->Load(record);
    editor->SetHomeRight(HomeRight() ? 1 : 0);
    CTabCtrl* tabs = Tabs();
    int index =
        tabs->InsertItem(TCIF_TEXT | TCIF_PARAM, tabs->GetItemCount(),
                         FieldText(record->szName, sizeof record->szName).c_str(), 0, reinterpret_cast<LPARAM>(editor));
    tabs->SetCurSel(index);
    // The editor keeps a pointer to this view's head type member, so it sees later changes without
    // a copy.
    editor->m_pFormHeadType = &m_nHeadType;
    editor->Create(IDD_PHEDIT, tabs);
    CRect rc;
    tabs->GetClientRect(&rc);
    rc.left += 2;
    rc.right -= 2;
    rc.bottom -= 2;
    // The editor sits inside the tab control, 30 pixels below its top edge to clear the tab strip,
    // with 2-pixel margins on the other sides.
    rc.top += 30;
    editor->MoveWindow(&rc);
    ShowEditor(editor);
}

void CHollinView::DestroyEditors()
{
    for (auto& e : m_editors)
        if (e->m_hWnd) e->DestroyWindow();
    // Clearing the vector frees the editors, so the raw pointers are reset with it.
    m_editors.clear();
    m_pCurEditor = nullptr;
    m_pLastEditor = nullptr;
}

void CHollinView::OnTabSelChange(NMHDR*, LRESULT*)
{
    ShowEditor(EditorOfTab(Tabs()->GetCurSel()));
}

void CHollinView::OnChooserChange()
{
    int i = Chooser()->GetCurSel();
    // Chooser entries and tabs share their indexes, so the entry index selects the tab directly.
    if (i < 0 || i >= Tabs()->GetItemCount()) return;
    Tabs()->SetCurSel(i);
    ShowEditor(EditorOfTab(i));
}

void CHollinView::OnHeadTypeChange()
{
    int type = static_cast<CComboBox*>(GetDlgItem(1085))->GetCurSel();
    if (type < 0) return;
    // Only the combo's index is taken, as DoDataExchange would; the header itself changes at the
    // save.
    m_nHeadType = type;
    // The head type is the set's: every record editor follows it.
    for (auto& e : m_editors)
        e->m_nHeadType = type;
}

void CHollinView::OnResolutionChange()
{
    // Taken over quietly while the operator types; a value that does not parse waits for the save's check.
    CString calib, enc;
    GetDlgItemText(1114, calib);
    GetDlgItemText(1119, enc);
    char* end = nullptr;
    float c = std::strtof(calib, &end);
    // A value counts only when the whole text parses. In "720x", strtof stops at x and the value
    // is not taken.
    bool calibOk = end && *end == 0 && !calib.IsEmpty();
    float x = std::strtof(enc, &end);
    bool encOk = end && *end == 0 && !enc.IsEmpty();
    // The form's own members are taken over at the save; here only the editors follow.
    for (auto& e : m_editors) {
        if (calibOk) e->m_fCalibDpi = c;
        if (encOk) e->m_fEncoderDpi = x;
    }
}

void CHollinView::OnNewRecord()
{
    CConfigNameDlg dlg;
    char name[32];
    // The default name counts existing tabs, so with three tabs it is "Config-3".
    std::snprintf(name, sizeof name, "Config-%d", Tabs()->GetItemCount());
    dlg.m_strName = name;
    if (dlg.DoModal() != IDOK) return;
    tag_PrintHeadOpt* rec = GetDocument()->m_Set.NewRecord(dlg.m_strName);
    AddTab(rec);
    Chooser()->AddString(FieldText(rec->szName, sizeof rec->szName).c_str());
    // An existing chooser selection is kept; only an empty one moves to the first entry.
    if (Chooser()->GetCurSel() < 0) Chooser()->SetCurSel(0);
}

void CHollinView::OnDeleteRecord()
{
    CTabCtrl* tabs = Tabs();
    const int i = tabs->GetCurSel();
    CRecordEditDlg* editor = EditorOfTab(i);
    if (!editor) return;
    // The record leaves the set before its editor, because the editor still holds the record
    // pointer passed to DeleteRecord.
    static_cast<void>(GetDocument()->m_Set.DeleteRecord(editor->m_pRecord));
    if (m_pCurEditor == editor) m_pCurEditor = nullptr;
    if (m_pLastEditor == editor) m_pLastEditor = nullptr;
    if (editor->m_hWnd) editor->DestroyWindow();
    tabs->DeleteItem(i);
    // Erasing the owner frees the editor, so every pointer to it has already been cleared above.
    m_editors.erase(std::find_if(m_editors.begin(), m_editors.end(), [&](auto& e) { return e.get() == editor; }));
    CComboBox* chooser = Chooser();
    const int sel = chooser->GetCurSel();
    // A selection at or after the removed entry moves back one, so it stays on the same record or
    // its predecessor. For example, selection 2 with entry 1 deleted becomes 1.
    if (sel >= i && sel > 0) chooser->SetCurSel(sel - 1);
    chooser->DeleteString(UINT(i));
    if (tabs->GetItemCount() == 0) return;
    // The tab before the deleted one is shown, or the first tab when the first one was deleted.
    const int next = i > 0 ? i - 1 : 0;
    tabs->SetCurSel(next);
    ShowEditor(EditorOfTab(next));
}

void CHollinView::OnRenameRecord()
{
    CTabCtrl* tabs = Tabs();
    const int i = tabs->GetCurSel();
    CRecordEditDlg* editor = EditorOfTab(i);
    if (!editor) return;
    CConfigNameDlg dlg;
    dlg.m_strName = FieldText(editor->m_pRecord->szName, sizeof editor->m_pRecord->szName).c_str();
    if (dlg.DoModal() != IDOK) return;
    CutInto(editor->m_pRecord->szName, sizeof editor->m_pRecord->szName, std::string(dlg.m_strName), 23);
    // The name is read back from the record, so tab and chooser show the text as it was cut to
    // fit.
    std::string name = FieldText(editor->m_pRecord->szName, sizeof editor->m_pRecord->szName);
    TCITEM it;
    it.mask = TCIF_TEXT;
    it.pszText = name.data();
    tabs->SetItem(i, &it);
    CComboBox* chooser = Chooser();
    const int sel = chooser->GetCurSel();
    // A combo entry's text cannot be edited in place, so it is deleted and reinserted at the same
    // index. The selection saved before is then restored.
    chooser->DeleteString(UINT(i));
    chooser->InsertString(i, name.c_str());
    chooser->SetCurSel(sel);
    editor->Invalidate();
}

BOOL CHollinView::StoreForm()
{
    // When validation fails, the header is not touched at all.
    if (!UpdateData(TRUE)) return FALSE;
    CPcsSet& set = GetDocument()->m_Set;
    tag_PCSHeader& h = *set.Header();
    h.dwVersion = kPcsVersion;
    h.nControlGroups = m_nControlGroups;
    // An empty combo reports -1, which is stored as 0.
    h.nHeadType = uint32_t(std::max(0, m_nHeadType));
    h.nRowsUnit = m_nRowsUnit;
    h.nMachineType = uint32_t(std::max(0, m_nMachineType));
    h.nEncoderSource = uint32_t(std::max(0, m_nEncoderSource));
    h.nInkSupplyCount = m_nInkSupply;
    h.nHeadCount = m_nHeadCount;
    h.nAppType = m_nAppType;
    h.nChannelCount = m_nChannelCount;
    h.nMaxFireHz = m_nMaxFire;
    h.nFirePulseWidth = m_nPulseWidth;
    h.nGreyFireHz = m_nGreyFire;
    h.dwKept28 = m_nHidden28;
    h.fCalibDpi = m_fCalibDpi;
    h.fEncoderDpi = m_fEncoderDpi;
    // The current record is always written as 0, whatever was loaded.
    h.nCurrentRecord = 0;
    h.fZero160 = 0.0f;
    uint32_t options = m_dwHighOptions;
    for (int i = 0; i < 16; ++i)
        if (m_bOption[i]) options |= 1u << i;
    h.dwOptions = options;
    CutInto(h.szComment, sizeof h.szComment, std::string(m_strComment), 15);
    for (int i = 0; i < 16; ++i)
        h.dwTankTable[i] = m_nTank[i];
    bool laidOut = false;
    for (int i = 0; i < Tabs()->GetItemCount(); ++i) {
        CRecordEditDlg* e = EditorOfTab(i);
        if (!e) continue;
        e->SetHomeRight(HomeRight() ? 1 : 0);
        // Editors store in tab order, and the first failure stops the save with the header fields
        // above already written.
        if (!e->Store()) return FALSE;
        laidOut = laidOut || e->m_bLaidOut;
    }
    // The device code word as edited, bit 0 when a quick layout ran, and 0 whenever the set holds a record.
    h.dwDeviceCode = m_nDeviceCode | (laidOut ? 1u : 0u);
    if (set.RecordCount() > 0) h.dwDeviceCode = 0;
    return TRUE;
}
