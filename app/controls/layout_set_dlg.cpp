#include "app/controls/layout_set_dlg.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

#include "app/controls/msg_box_dlg.h"
#include "common/record_flags.h"
#include "platform/kernel/system.h"

namespace {

// The file of a layout's name in the manager's folder, for the messages of a failed save.
std::string LayoutFile(const CPrtLayoutMan& layouts, const std::string& name)
{
    return JoinPath(layouts.Folder(), name + CPrtLayoutMan::kExt);
}

constexpr int kCheckSide = 20;
constexpr int kKinds = 3;

} // namespace

// ---- The grid editor.

BEGIN_MESSAGE_MAP(CLayoutEditor, CStatic)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

CLayoutEditor::CLayoutEditor()
{
    std::fill(std::begin(m_dwLayer), std::end(m_dwLayer), layer_kind::kKindMask);
}

void CLayoutEditor::GetLayout(uint32_t out[9]) const
{
    out[0] = m_nCount;
    std::copy(std::begin(m_dwLayer), std::end(m_dwLayer), out + 1);
}

void CLayoutEditor::SetLayout(const uint32_t in[9])
{
    m_nCount = std::clamp<uint32_t>(in[0], 1, kLayoutMaxLayers);
    std::copy(in + 1, in + 9, m_dwLayer);
    if (GetSafeHwnd()) Invalidate();
}

void CLayoutEditor::SetLayerCount(int count)
{
    const auto clamped = static_cast<uint32_t>(std::clamp(count, 1, kLayoutMaxLayers));
    if (clamped == m_nCount) return;
    m_nCount = clamped;
    if (GetSafeHwnd()) Invalidate();
}

void CLayoutEditor::Measure()
{
    CRect rc;
    GetClientRect(&rc);
    m_nColW = std::max(1, (rc.Width() - kNumberWidth) / kKinds);
    m_nRowH = std::max(1, (rc.Height() - kHeaderHeight) / kLayoutMaxLayers);
}

BOOL CLayoutEditor::HitTest(CPoint pt, int* layer, int* kind) const
{
    // Left of the checks or in the header nothing is hit (the division alone would round towards them).
    if (pt.x < kNumberWidth || pt.y < kHeaderHeight) return FALSE;
    const int column = (pt.x - kNumberWidth) / m_nColW;
    const int row = (pt.y - kHeaderHeight) / m_nRowH;
    if (column >= kKinds || row >= static_cast<int>(m_nCount)) return FALSE;
    *layer = row;
    *kind = column;
    return TRUE;
}

void CLayoutEditor::OnLButtonDown(UINT, CPoint pt)
{
    Measure();
    int layer = 0, kind = 0;
    if (!HitTest(pt, &layer, &kind)) return;
    m_dwLayer[layer] ^= 1u << kind;
    Invalidate();
}

void CLayoutEditor::OnPaint()
{
    CPaintDC dc(this);
    Measure();
    CRect rc;
    GetClientRect(&rc);
    CDC mem;
    mem.CreateCompatibleDC(&dc);
    CBitmap picture;
    picture.CreateCompatibleBitmap(&dc, rc.Width(), rc.Height());
    CBitmap* oldBitmap = mem.SelectObject(&picture);
    CFont* font = GetFont();
    CFont* oldFont = font ? mem.SelectObject(font) : nullptr;
    mem.SetBkMode(TRANSPARENT);
    mem.SetTextColor(RGB(0, 0, 0));

    const int rowsBottom = kHeaderHeight + static_cast<int>(m_nCount) * m_nRowH;
    mem.FillSolidRect(0, 0, rc.Width(), rowsBottom, kRows);
    mem.FillSolidRect(0, rowsBottom, rc.Width(), rc.Height() - rowsBottom, kEmpty);

    // The header: the layer column, then a face for each kind.
    for (int i = 0; i <= kKinds; ++i) {
        CRect face = i == 0 ? CRect(0, 0, kNumberWidth, kHeaderHeight)
                            : CRect(kNumberWidth + (i - 1) * m_nColW, 0, kNumberWidth + i * m_nColW, kHeaderHeight);
        mem.DrawFrameControl(&face, DFC_BUTTON, DFCS_BUTTONPUSH);
        CString text;
        text.LoadString(kLayoutHeaderTexts[i]);
        mem.DrawText(text, &face, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }

    CPen pen(PS_SOLID, 1, kLines);
    CPen* oldPen = mem.SelectObject(&pen);
    for (uint32_t row = 0; row <= m_nCount; ++row) {
        const int y = kHeaderHeight + static_cast<int>(row) * m_nRowH;
        mem.MoveTo(0, y);
        mem.LineTo(rc.Width(), y);
    }
    for (int x : {0, kNumberWidth, kNumberWidth + m_nColW, kNumberWidth + 2 * m_nColW, kNumberWidth + 3 * m_nColW}) {
        mem.MoveTo(x, kHeaderHeight);
        mem.LineTo(x, rowsBottom);
    }
    mem.SelectObject(oldPen);

    for (uint32_t row = 0; row < m_nCount; ++row) {
        const int top = kHeaderHeight + static_cast<int>(row) * m_nRowH;
        CRect number(0, top, kNumberWidth, top + m_nRowH);
        CString text;
        text.Format("%u", row + 1);
        mem.DrawText(text, &number, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        for (int k = 0; k < kKinds; ++k) {
            const int cx = kNumberWidth + k * m_nColW + m_nColW / 2;
            const int cy = top + m_nRowH / 2;
            CRect box(cx - kCheckSide / 2, cy - kCheckSide / 2, cx + kCheckSide / 2, cy + kCheckSide / 2);
            const bool on = (m_dwLayer[row] >> k) & 1;
            mem.DrawFrameControl(&box, DFC_BUTTON, DFCS_BUTTONCHECK | (on ? DFCS_CHECKED : 0));
        }
    }

    dc.BitBlt(0, 0, rc.Width(), rc.Height(), &mem, 0, 0, SRCCOPY);
    if (oldFont) mem.SelectObject(oldFont);
    mem.SelectObject(oldBitmap);
}

// ---- The set-up dialog.

BEGIN_MESSAGE_MAP(CLayoutSetDlg, CDialog)
ON_LBN_SELCHANGE(kLsNames, OnSelChange)
ON_CBN_SELCHANGE(kLsCount, OnCountChange)
ON_BN_CLICKED(kLsAdd, OnAdd)
ON_BN_CLICKED(kLsRename, OnRename)
ON_BN_CLICKED(kLsDelete, OnDelete)
ON_BN_CLICKED(kLsSave, OnSave)
END_MESSAGE_MAP()

CLayoutSetDlg::CLayoutSetDlg(CDataFiles& dataFiles, const CRunSettings& runSettings, CWinApp& profile, CWnd* parent)
    : CDialog(kLayoutSetTemplate, parent), m_dataFiles(dataFiles), m_runSettings(runSettings), m_profile(profile)
{
}

BOOL CLayoutSetDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    (void)m_names.SubclassDlgItem(kLsNames, this);
    (void)m_count.SubclassDlgItem(kLsCount, this);
    (void)m_editor.SubclassDlgItem(kLsEditor, this);
    for (int i = 1; i <= kLayoutMaxLayers; ++i) {
        CString n;
        n.Format("%d", i);
        m_count.AddString(n);
    }
    const CPrtLayoutMan& layouts = m_dataFiles.Layouts();
    for (int i = 0; i < layouts.GetCount(); ++i)
        m_names.AddString(layouts.GetAt(i)->szName);
    // The one the profile names (case aside), else the first.
    const CString wanted = m_profile.GetProfileString("Option", "Layout", "");
    int sel = layouts.GetCount() > 0 ? 0 : -1;
    if (const tag_PrtLayoutItem* named = wanted.IsEmpty() ? nullptr : layouts.FindByName(wanted))
        for (int i = 0; i < layouts.GetCount(); ++i)
            if (layouts.GetAt(i) == named) sel = i;
    m_names.SetCurSel(sel);
    ShowSelection();
    return TRUE;
}

void CLayoutSetDlg::ShowSelection()
{
    const int sel = m_names.GetCurSel();
    for (UINT id : {kLsRename, kLsDelete, kLsSave})
        if (CWnd* b = GetDlgItem(static_cast<int>(id))) b->EnableWindow(sel >= 0);
    const tag_PrtLayoutItem* item = m_dataFiles.Layouts().GetAt(sel);
    if (!item) return;
    SetDlgItemText(kLsName, item->szName);
    uint32_t words[9];
    words[0] = item->Data.nLayerCount;
    std::copy(std::begin(item->Data.dwLayer), std::end(item->Data.dwLayer), words + 1);
    m_editor.SetLayout(words);
    m_count.SetCurSel(m_editor.GetLayerCount() - 1);
}

void CLayoutSetDlg::OnSelChange()
{
    ShowSelection();
}

void CLayoutSetDlg::OnCountChange()
{
    m_editor.SetLayerCount(m_count.GetCurSel() + 1);
}

CString CLayoutSetDlg::TypedName()
{
    CString name;
    GetDlgItemText(kLsName, name);
    if (!CPrtLayoutMan::IsLayoutName(name.GetString())) {
        (void)ShowMsgBoxID(m_runSettings, kLsEmptyName, MB_OK | MB_ICONWARNING);
        return CString();
    }
    return name;
}

namespace {

tag_LAYER_DATA EditorData(const CLayoutEditor& editor)
{
    uint32_t words[9];
    editor.GetLayout(words);
    tag_LAYER_DATA data{};
    data.nLayerCount = words[0];
    std::copy(words + 1, words + 9, data.dwLayer);
    return data;
}

} // namespace

void CLayoutSetDlg::ReplaceEntry(int i)
{
    m_names.DeleteString(static_cast<UINT>(i));
    m_names.InsertString(i, m_dataFiles.Layouts().GetAt(i)->szName);
    m_names.SetCurSel(i);
}

void CLayoutSetDlg::OnAdd()
{
    const CString name = TypedName();
    if (name.IsEmpty()) return;
    CPrtLayoutMan& layouts = m_dataFiles.Layouts();
    const tag_LAYER_DATA data = EditorData(m_editor);
    if (tag_PrtLayoutItem* existing = layouts.FindByName(name)) {
        if (ShowMsgBoxID(m_runSettings, kLsReplace, MB_YESNO | MB_ICONQUESTION) != IDYES) return;
        existing->Data = data;
        for (int i = 0; i < layouts.GetCount(); ++i)
            if (layouts.GetAt(i) == existing && !layouts.Save(i))
                ShowRecordNotSaved(m_runSettings, kLayoutNotSavedText, existing->szName,
                                   LayoutFile(layouts, existing->szName));
        m_bModified = TRUE;
        return;
    }
    if (!layouts.Add(data, name)) {
        ShowRecordNotSaved(m_runSettings, kLayoutNotSavedText, name.GetString(), LayoutFile(layouts, name.GetString()));
        return;
    }
    m_names.SetCurSel(m_names.AddString(layouts.GetAt(layouts.GetCount() - 1)->szName));
    ShowSelection();
    m_bModified = TRUE;
}

void CLayoutSetDlg::OnRename()
{
    const CString name = TypedName();
    const int sel = m_names.GetCurSel();
    if (name.IsEmpty() || sel < 0) return;
    // The list shows what the manager keeps: a refused rename leaves the entry.
    if (!m_dataFiles.Layouts().Rename(sel, name)) {
        ShowRecordNotSaved(m_runSettings, kNotRenamedText, name.GetString(),
                           LayoutFile(m_dataFiles.Layouts(), name.GetString()));
        return;
    }
    ReplaceEntry(sel);
    m_bModified = TRUE;
}

void CLayoutSetDlg::OnDelete()
{
    const int sel = m_names.GetCurSel();
    if (sel < 0) return;
    if (!m_dataFiles.Layouts().Delete(sel)) {
        const std::string name = m_dataFiles.Layouts().GetAt(sel)->szName;
        ShowRecordNotSaved(m_runSettings, kNotRemovedText, name, LayoutFile(m_dataFiles.Layouts(), name));
        return;
    }
    m_names.DeleteString(static_cast<UINT>(sel));
    m_names.SetCurSel(sel - 1);
    ShowSelection();
    m_bModified = TRUE;
}

void CLayoutSetDlg::OnSave()
{
    const CString name = TypedName();
    const int sel = m_names.GetCurSel();
    CPrtLayoutMan& layouts = m_dataFiles.Layouts();
    tag_PrtLayoutItem* item = layouts.GetAt(sel);
    if (name.IsEmpty() || !item) return;
    item->Data = EditorData(m_editor);
    // A changed name renames the file with the new data; a refused rename still keeps them under the old name.
    if (strcasecmp(name.GetString(), item->szName) != 0 && layouts.Rename(sel, name))
        ReplaceEntry(sel);
    else if (!layouts.Save(sel))
        ShowRecordNotSaved(m_runSettings, kLayoutNotSavedText, item->szName, LayoutFile(layouts, item->szName));
    m_bModified = TRUE;
}
