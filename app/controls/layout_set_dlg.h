#pragma once
// The layer layouts' set-up: the dialog CLayoutSetDlg in which layouts are added, renamed, changed and deleted in
// the grid editor (CLayoutEditor).
#include <cstdint>

#include "app/controls/layout_editor.h"
#include "app/core/data_files.h"
#include "app/formats/media_records.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"

class CRunSettings;
class CSettingsFile;

constexpr UINT kLayoutSetTemplate = 303;
enum : UINT {
    kLsNames = 1198,
    kLsEditor = 1196,
    kLsCount = 1121,
    kLsName = 1199,
    kLsAdd = 1197,
    kLsRename = 1229,
    kLsDelete = 1227,
    kLsSave = 1200,
    kLsEmptyName = 51637,
    kLsReplace = 51645,
};
class CLayoutSetDlg : public CDialog
{
  public:
    // Works on the media folder's layouts; the profile holds the layout chosen last.
    CLayoutSetDlg(CDataFiles& dataFiles, const CRunSettings& runSettings, CSettingsFile& profile, CWnd* parent);
    // Any layout was added, renamed, changed or deleted.
    BOOL IsModified() const { return m_bModified; }

    BOOL OnInitDialog() override;
    void OnSelChange();
    void OnCountChange();
    void OnAdd();
    void OnRename();
    void OnDelete();
    void OnSave();
    DECLARE_MESSAGE_MAP()

  private:
    // The buttons and the shown layout after the list's selection.
    void ShowSelection();
    // The name typed in; empty (after message 51637) when it cannot name a layout.
    CString TypedName();
    void ReplaceEntry(int i);

    CDataFiles& m_dataFiles;
    const CRunSettings& m_runSettings;
    CSettingsFile& m_profile;
    CListBox m_names;
    CComboBox m_count;
    CLayoutEditor m_editor;
    BOOL m_bModified = FALSE;
};
