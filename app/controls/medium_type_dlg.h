#pragma once
#include "app/controls/xp_dialog_ex.h"
#include "app/core/data_files.h"
#include "app/formats/media_records.h"

class CRunSettings;

constexpr UINT kMediumTypeTemplate = 203;
// Controls and texts of the media list dialog.
enum : UINT {
    kMlCaption = 51635,
    kMlName = 1225,
    kMlList = 1226,
    kMlSave = 1189,
    kMlRename = 1229,
    kMlDelete = 1227,
    kMlSelect = 1228,
    kMlEmptyName = 51637,
    kMlReplace = 51645,
};

// The media list: save the caller's record under a name, rename, delete, and choose a medium (the dialog then ends
// with IDYES and m_nChosen its index).

class CMediumTypeDlg : public CXPDialogEx
{
  public:
    CMediumTypeDlg(CDataFiles& dataFiles, const CRunSettings& runSettings, CWnd* parent);

    tag_Medium_Property m_Record{}; // what save writes, filled by the caller
    int m_nChosen = -1;

    BOOL OnInitDialog() override;
    void OnSelChange();
    void OnSave();
    void OnRename();
    void OnDelete();
    void OnSelect();
    DECLARE_MESSAGE_MAP()

  private:
    // The buttons and the name edit after the list's selection.
    void ShowSelection();
    // The name typed in; empty (after message 51637) when it cannot name a medium.
    CString TypedName();

    CDataFiles& m_dataFiles;
    const CRunSettings& m_runSettings;
    CListBox m_list;
};
