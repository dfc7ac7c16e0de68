#pragma once
// CPrintModeEditDlg: the print modes of the media folder, created, changed, renamed and deleted one at a time. It
// works on the application's print-mode manager itself; every change is in its file at once.
#include <cstdint>

#include "app/core/data_files.h"
#include "common/task_records.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"

class CRunSettings;
class CSettingsFile;

constexpr UINT kPrintModeEditTemplate = 129;
enum : UINT {
    kPeList = 1011,
    kPeName = 1015,
    kPeNew = 1197,
    kPeSave = 1200,
    kPeDelete = 1227,
    // Lists whose entries carry a value of their own.
    kPeMedia = 1089,
    kPeFixedPass = 1122,
    kPeLayout = 1160,
    kPeFollow = 1009,
    kPeFollow2 = 1014,
    // Lists read by their index.
    kPeSpeed = 1083,
    kPeYSpeed = 1087,
    kPeMaskDiv = 1124,
    kPeInkVolume = 1126,
    kPeFeather = 1088,
    kPeWhite = 1121,
    kPeList1084 = 1084,
    kPeList1086 = 1086,
    kPeVarnish = 1123,
    kPeMicro = 1161,
    // Entries.
    kPeFeatherNozzles = 1256,
    kPeSlant = 1142,
    kPeWhiteRepeat = 1141,
    kPeWhiteDensity = 1143,
    kPeEdit1145 = 1145,
    kPeVarnishDensity = 1144,
    // The first of the two radio buttons: a fixed pass count, then none.
    kPeFixedRadio = 1029,
    kPeNoFixedRadio = 1030,
    // Checks of the flag word (bits 0, 1, 4, 5, 7), of the check word (bits 0..3) and the two words of their own.
    kPeCheck1282 = 1282,
    kPeCheck1283 = 1283,
    kPeCheck1102 = 1102,
    kPeCheck1103 = 1103,
    kPeCheck1101 = 1101,
    kPeCheck1112 = 1112,
    kPeAltHalves = 1281,
    kPeHighRes = 1017,
    // The eight checks of word 268, hidden.
    kPeHiddenFirst = 1284,
    // Texts: no name, overwrite an existing mode, delete, the layouts' set-up entry.
    kPeNoName = 134,
    kPeOverwrite = 135,
    kPeDeleteAsk = 142,
    kPeLayoutSetup = 51803,
};
// The controls that initialisation hides.
constexpr UINT kPeHiddenControls[3] = {1100, 1243, 1146};

// What the index-read lists stand for: the ink volume of each entry (a stored value selects the entry within 0.2
// of it), the feather codes (entry i stores code i of the table), the white modes (entry 4, mode 5, is removed at
// initialisation, so it is never shown).
constexpr float kPeInkVolumes[9] = {1.0f, 1.5f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f, 8.0f};
constexpr uint32_t kPeFeatherCodes[8] = {0, 3, 2, 1, 6, 5, 4, 7};
constexpr uint32_t kPeWhiteModes[5] = {0, 1, 2, 3, 5};
// The feather entry that takes its nozzle count from the entry field.
constexpr int kPeFeatherWithNozzles = 7;
// The longest names the editor keeps (bytes, whole characters).
constexpr size_t kPeMaxName = 62;
constexpr size_t kPeMaxMediaName = 30;

class CPrintModeEditDlg : public CDialog
{
  public:
    // Works on the media folder's print modes; the profile is the layout set-up's, which the dialog opens.
    CPrintModeEditDlg(CDataFiles& dataFiles, const CRunSettings& runSettings, CSettingsFile& profile, CWnd* parent);

    // Any mode was added, renamed or deleted.
    BOOL IsModified() const { return m_bModified; }
    // The record the controls show, or null.
    tag_PRTMODE_PARAM* Current() const { return m_pCur; }

    // Shows rec in the controls and makes it current.
    BOOL LoadRecord(tag_PRTMODE_PARAM* rec);
    // Takes the controls into rec; FALSE, rec untouched, when the data exchange refuses a value.
    BOOL SaveRecord(tag_PRTMODE_PARAM* rec);

    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    void OnNew();
    void OnSave();
    void OnDelete();
    void OnListChange();
    void OnLayoutChange();
    void OnFeatherChange();
    void On1282();
    void On1103();
    DECLARE_MESSAGE_MAP()

  private:
    CComboBox* Combo(UINT id) { return static_cast<CComboBox*>(GetDlgItem(static_cast<int>(id))); }
    void FillFixedLists();
    void FillLayouts();
    // The name typed in, cut to what the editor keeps; empty (after message 134) when it cannot name a mode.
    CString TypedName(bool dashForSemicolon);
    void EnableFeatherNozzles();
    // The list entry that holds rec, -1 when none.
    int ListIndexOf(const tag_PRTMODE_PARAM* rec);

    CDataFiles& m_dataFiles;
    const CRunSettings& m_runSettings;
    CSettingsFile& m_profile;
    CListBox m_list;
    tag_PRTMODE_PARAM* m_pCur = nullptr;
    BOOL m_bModified = FALSE;
    int m_nLayoutSel = 0;

    // The values of the exchanged controls.
    CString m_strName;
    int m_bAltHalves = 0, m_bHighRes = 0, m_bStepPrint = 0, m_bNoOverlap = 0, m_bModeFlagBit1 = 0, m_bWhiteOnly = 0,
        m_bPairedPasses = 0;
    int m_bCheck[4] = {};
    int m_nInkVolume = 0, m_nMaskDiv = 0, m_nMicro = 1, m_nYSpeed = 0, m_nFeather = 0, m_nWhite = 0,
        m_nSpareList2Index = 0, m_nSpareListIndex = 0, m_nSpeed = 0, m_nVarnish = 0;
    UINT m_nFeatherNozzles = 0, m_nWhiteRepeat = 0, m_nSpareEntryValue = 1;
    float m_fSlant = 100.0f, m_fWhiteDensity = 0, m_fVarnishDensity = 100.0f;
    int m_nPassRadio = 0;
};
