/*
 * Runs the layout set-up dialog over the layouts held by CDataFiles. The list box shows the
 * manager's items in the manager's order, so a list index is used directly as the manager's index
 * throughout. Selecting an entry loads its count and words into the grid editor. Add, Rename,
 * Delete and Save change the manager first, then mirror the result in the list and report a
 * refused write with ShowRecordNotSaved; once they change the manager's data, they set
 * m_bModified.
 */
#include "app/controls/layout_set_dlg.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

#include "app/controls/msg_box_dlg.h"
#include "app/core/settings_file.h"
#include "common/record_flags.h"
#include "platform/kernel/system.h"

namespace {

// The file of a layout's name in the manager's folder, for the messages of a failed save.
std::string LayoutFile(const CPrtLayoutMan& layouts, const std::string& name)
{
    return JoinPath(layouts.Folder(), name + CPrtLayoutMan::kExt);
}

// The check box side in pixels and the number of ink kinds.
constexpr int kCheckSide = 20;
constexpr int kKinds = 3;

} // namespace

BEGIN_MESSAGE_MAP(CLayoutSetDlg, CDialog)
ON_LBN_SELCHANGE(kLsNames, OnSelChange)
ON_CBN_SELCHANGE(kLsCount, OnCountChange)
ON_BN_CLICKED(kLsAdd, OnAdd)
ON_BN_CLICKED(kLsRename, OnRename)
ON_BN_CLICKED(kLsDelete, OnDelete)
ON_BN_CLICKED(kLsSave, OnSave)
END_MESSAGE_MAP()

CLayoutSetDlg::CLayoutSetDlg(CDataFiles& dataFiles, const CRunSettings& runSettings, CSettingsFile& profile,
                             CWnd* parent)
    : CDialog(kLayoutSetTemplate, parent), m_dataFiles(dataFiles), m_runSettings(runSettings), m_profile(profile)
{
}

BOOL CLayoutSetDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    (void)m_names.SubclassDlgItem(kLsNames, this);
    (void)m_count.SubclassDlgItem(kLsCount, this);
    (void)m_editor.SubclassDlgItem(kLsEditor, this);
    // The count list holds 1..8 in order, so its index is always the layer count minus one.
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
    // The selection is -1 when the manager is empty, which ShowSelection turns into disabled
    // buttons.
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
    // Rename, Delete and Save act on the selection, so they are enabled only while an entry is
    // selected.
    for (UINT id : {kLsRename, kLsDelete, kLsSave})
        if (CWnd* b = GetDlgItem(static_cast<int>(id))) b->EnableWindow(sel >= 0);
    const tag_PrtLayoutItem* item = m_dataFiles.Layouts().GetAt(sel);
    // Without an item, the name field and the grid keep what they last showed.
    if (!item) return;
    SetDlgItemText(kLsName, item->szName);
    uint32_t words[9];
    words[0] = item->Data.nLayerCount;
    std::copy(std::begin(item->Data.dwLayer), std::end(item->Data.dwLayer), words + 1);
    m_editor.SetLayout(words);
    // The combo follows the editor's clamped count rather than the stored one.
    m_count.SetCurSel(m_editor.GetLayerCount() - 1);
}

void CLayoutSetDlg::OnSelChange()
{
    ShowSelection();
}

void CLayoutSetDlg::OnCountChange()
{
    // Combo index 3 gives 4 layers. With nothing selected, GetCurSel's -1 gives 0, which the
    // editor clamps to 1.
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
    // Zero-initialised, so any other field of tag_LAYER_DATA is zero; the count comes from the
    // editor and is already in 1..8.
    tag_LAYER_DATA data{};
    data.nLayerCount = words[0];
    std::copy(words + 1, words + 9, data.dwLayer);
    return data;
}

} // namespace

void CLayoutSetDlg::ReplaceEntry(int i)
{
    // The entry is deleted and re-inserted at the same index so the list keeps the manager's
    // order, and SetCurSel restores the selection the deletion cleared.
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
    // FindByName matches names case aside, so typing "a" over an existing "A" replaces A's data
    // and keeps its stored name.
    if (tag_PrtLayoutItem* existing = layouts.FindByName(name)) {
        if (ShowMsgBoxID(m_runSettings, kLsReplace, MB_YESNO | MB_ICONQUESTION) != IDYES) return;
        existing->Data = data;
        // The manager saves by index, so the found item's index is looked up by comparing
        // pointers.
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
    // The new item is taken as the manager's last one and appended to the list, keeping both in
    // the same order.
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
    // The entry above becomes selected. Deleting index 0 leaves -1, meaning no selection, and
    // ShowSelection then disables the three buttons.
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
    // The name test below ignores case, so retyping "D" as "d" counts as unchanged and only saves
    // under the stored name.
    item->Data = EditorData(m_editor);
    // A changed name renames the file with the new data; a refused rename still keeps them under the old name.
    if (strcasecmp(name.GetString(), item->szName) != 0 && layouts.Rename(sel, name))
        ReplaceEntry(sel);
    else if (!layouts.Save(sel))
        ShowRecordNotSaved(m_runSettings, kLayoutNotSavedText, item->szName, LayoutFile(layouts, item->szName));
    m_bModified = TRUE;
}
