#pragma once
// The layer layouts' set-up: the grid editor CLayoutEditor (a row a layer, a check a kind of ink: colour, white,
// varnish) and the dialog CLayoutSetDlg in which layouts are added, renamed, changed and deleted.
#include <cstdint>

#include "app/core/data_files.h"
#include "app/formats/media_records.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"

class CRunSettings;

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
// The editor's header texts: the layer column, then colour, white, varnish.
constexpr UINT kLayoutHeaderTexts[4] = {51804, 51805, 51806, 51807};
constexpr int kLayoutMaxLayers = 8;

class CLayoutEditor : public CStatic
{
  public:
    // The layout's header and first column.
    static constexpr int kNumberWidth = 40;
    static constexpr int kHeaderHeight = 25;
    static constexpr COLORREF kLines = RGB(0x1E, 0x1E, 0x1E);
    static constexpr COLORREF kRows = RGB(255, 255, 255);
    static constexpr COLORREF kEmpty = RGB(0xC0, 0xC0, 0xC0);

    CLayoutEditor();
    // The count and the eight layer words.
    void GetLayout(uint32_t out[9]) const;
    // Takes the count (kept to 1..8) and the words, and repaints.
    void SetLayout(const uint32_t in[9]);
    // Kept to 1..8; repaints when it changed.
    void SetLayerCount(int count);
    int GetLayerCount() const { return static_cast<int>(m_nCount); }

    // The layer and kind a client point falls on; FALSE off the checks' cells.
    BOOL HitTest(CPoint pt, int* layer, int* kind) const;

    void OnPaint();
    BOOL OnEraseBkgnd(CDC*) { return TRUE; }
    void OnLButtonDown(UINT flags, CPoint pt);
    DECLARE_MESSAGE_MAP()

  private:
    void Measure();

    uint32_t m_nCount = 1;
    uint32_t m_dwLayer[kLayoutMaxLayers];
    int m_nColW = 20, m_nRowH = 24;
};

class CLayoutSetDlg : public CDialog
{
  public:
    // Works on the media folder's layouts; the profile holds the layout chosen last.
    CLayoutSetDlg(CDataFiles& dataFiles, const CRunSettings& runSettings, CWinApp& profile, CWnd* parent);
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
    CWinApp& m_profile;
    CListBox m_names;
    CComboBox m_count;
    CLayoutEditor m_editor;
    BOOL m_bModified = FALSE;
};
