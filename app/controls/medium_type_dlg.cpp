/*
 * Runs the medium type dialog over the medium manager in CDataFiles. The list shows each record's
 * name in the manager's order, and list index i stays the manager's index i, because additions
 * append, renames replace in place and deletions remove the same index. Save writes m_Record under
 * the typed name: over the calibration part of a same-named record after confirmation, or
 * otherwise as a new record. Rename and Delete act on the selected entry, and Select returns its
 * index with IDYES. Failed writes show the record's file path.
 */
#include "app/controls/medium_type_dlg.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "app/controls/internal/media_dlg_parts.h"
#include "app/controls/msg_box_dlg.h"
#include "app/core/main_dlg_link.h"
#include "app/core/media_ops.h"
#include "app/core/printer_settings.h"
#include "common/job_records.h"
#include "common/record_flags.h"
#include "common/units.h"
#include "platform/kernel/system.h"
#include "platform/ui/wnd.h"

namespace {

// The file of a medium's name in the manager's folder, for the messages of a failed save.
std::string MediumFile(const CMediumMan& media, const std::string& name)
{
    // The path is the manager's folder joined with the name plus CMediumMan::kExt.
    return JoinPath(media.Folder(), name + CMediumMan::kExt);
}

} // namespace

BEGIN_MESSAGE_MAP(CMediumTypeDlg, CXPDialogEx)
ON_LBN_SELCHANGE(kMlList, OnSelChange)
ON_BN_CLICKED(kMlSave, OnSave)
ON_BN_CLICKED(kMlRename, OnRename)
ON_BN_CLICKED(kMlDelete, OnDelete)
ON_BN_CLICKED(kMlSelect, OnSelect)
END_MESSAGE_MAP()

CMediumTypeDlg::CMediumTypeDlg(CDataFiles& dataFiles, const CRunSettings& runSettings, CWnd* parent)
    : CXPDialogEx(kMediumTypeTemplate, parent), m_dataFiles(dataFiles), m_runSettings(runSettings)
{
}

BOOL CMediumTypeDlg::OnInitDialog()
{
    SetCaption(*this, kMlCaption);
    EnableMoveWnd(TRUE);
    CXPDialogEx::OnInitDialog();
    SetBkColor(kMediaDlgBody);
    (void)m_list.SubclassDlgItem(kMlList, this);
    const CMediumMan& media = m_dataFiles.Media();
    for (int i = 0; i < media.GetCount(); ++i)
        m_list.AddString(media.GetAt(i)->szName);
    // Nothing is selected yet, so this leaves Rename and Select disabled.
    ShowSelection();
    return TRUE;
}

void CMediumTypeDlg::ShowSelection()
{
    const int sel = m_list.GetCurSel();
    // Rename and Select need a selection; Delete checks for one itself.
    EnableItem(*this, kMlRename, sel >= 0);
    EnableItem(*this, kMlSelect, sel >= 0);
    // The selected name is copied to the name field only when the manager returns a record for
    // that index.
    if (const tag_Medium_Property* rec = m_dataFiles.Media().GetAt(sel)) SetDlgItemText(kMlName, rec->szName);
}

void CMediumTypeDlg::OnSelChange()
{
    ShowSelection();
}

CString CMediumTypeDlg::TypedName()
{
    CString name;
    GetDlgItemText(kMlName, name);
    // An empty or disallowed name shows a warning and returns an empty string, which both callers
    // treat as cancel.
    if (name.IsEmpty() || !CMediumMan::IsNameAllowed(name)) {
        (void)ShowMsgBoxID(m_runSettings, kMlEmptyName, MB_OK | MB_ICONWARNING);
        return CString();
    }
    return name;
}

void CMediumTypeDlg::OnSave()
{
    const CString name = TypedName();
    if (name.IsEmpty()) return;
    CMediumMan& media = m_dataFiles.Media();
    // A name already in the manager asks before replacing it; answering no leaves everything
    // unchanged.
    if (tag_Medium_Property* existing = media.FindByName(name)) {
        if (ShowMsgBoxID(m_runSettings, kMlReplace, MB_YESNO | MB_ICONQUESTION) != IDYES) return;
        // Only the calibration block and the two step factors are taken; id and name stay.
        std::memcpy(reinterpret_cast<uint8_t*>(existing) + kMediumCalibBegin,
                    reinterpret_cast<const uint8_t*>(&m_Record) + kMediumCalibBegin,
                    kMediumCalibEnd - kMediumCalibBegin);
        // The record's index is found by pointer, so Save writes only that record; a failed save
        // shows its file path.
        for (int i = 0; i < media.GetCount(); ++i)
            if (media.GetAt(i) == existing && !media.Save(i))
                ShowRecordNotSaved(m_runSettings, kMediumNotSavedText, existing->szName,
                                   MediumFile(media, existing->szName));
        return;
    }
    // The list gains the entry only when the manager added the record, and it shows the manager's
    // stored name.
    if (media.Add(m_Record, name))
        m_list.AddString(media.GetAt(media.GetCount() - 1)->szName);
    else
        ShowRecordNotSaved(m_runSettings, kMediumNotSavedText, name.GetString(), MediumFile(media, name.GetString()));
}

void CMediumTypeDlg::OnRename()
{
    const int sel = m_list.GetCurSel();
    if (sel < 0) return;
    const CString name = TypedName();
    if (name.IsEmpty()) return;
    CMediumMan& media = m_dataFiles.Media();
    // The list shows what the manager keeps: a refused rename leaves the entry.
    if (!media.Rename(sel, name)) {
        ShowRecordNotSaved(m_runSettings, kNotRenamedText, name.GetString(), MediumFile(media, name.GetString()));
        return;
    }
    // The entry is replaced in place with the manager's stored name and stays selected.
    m_list.DeleteString(UINT(sel));
    m_list.InsertString(sel, media.GetAt(sel)->szName);
    m_list.SetCurSel(sel);
}

void CMediumTypeDlg::OnDelete()
{
    const int sel = m_list.GetCurSel();
    if (sel < 0) return;
    // The record is still there after a failure, so its name can be read for the message.
    if (!m_dataFiles.Media().Delete(sel)) {
        const std::string name = m_dataFiles.Media().GetAt(sel)->szName;
        ShowRecordNotSaved(m_runSettings, kNotRemovedText, name, MediumFile(m_dataFiles.Media(), name));
        return;
    }
    m_list.DeleteString(UINT(sel));
    // The entry above becomes selected; deleting the first entry passes -1, which clears the
    // selection, and ShowSelection then disables Rename and Select.
    m_list.SetCurSel(sel - 1);
    ShowSelection();
}

void CMediumTypeDlg::OnSelect()
{
    // Select is enabled only with a selection, so the index normally names an existing record;
    // IDYES marks this exit.
    m_nChosen = m_list.GetCurSel();
    EndDialog(IDYES);
}
