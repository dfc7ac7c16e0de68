#pragma once
// The form of the set's header options, one tab per configuration record.
#include <memory>
#include <vector>

#include "confmgr/internal/hollin.h"
#include "confmgr/internal/hollin_doc.h"

class CRecordEditDlg;

class CHollinView : public CFormView
{
  public:
    CHollinView();
    ~CHollinView() override;
    DECLARE_DYNCREATE(CHollinView)
    CHollinDoc* GetDocument() const { return static_cast<CHollinDoc*>(m_pDocument); }
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    void OnInitialUpdate() override;
    // Stores the form and every editor into the set; FALSE (after the framework's message) when a value is
    // refused, and then nothing of the save happens.
    BOOL StoreForm();

    void OnNewRecord();
    void OnDeleteRecord();
    void OnRenameRecord();
    void OnPrintCommands(UINT) {}
    void OnTabSelChange(NMHDR*, LRESULT*);
    void OnTabRightClick(NMHDR*, LRESULT*) {}
    void OnChooserChange();
    void OnHeadTypeChange();
    void OnResolutionChange();

    CTabCtrl* Tabs() const { return static_cast<CTabCtrl*>(GetDlgItem(1000)); }
    CComboBox* Chooser() const { return static_cast<CComboBox*>(GetDlgItem(1071)); }
    CRecordEditDlg* EditorOfTab(int index) const;
    CRecordEditDlg* m_pCurEditor = nullptr;
    CRecordEditDlg* m_pLastEditor = nullptr;

    // The header's values as the form shows them.
    CString m_strComment;
    UINT m_nControlGroups = 1;
    int m_nHeadType = 0;
    UINT m_nRowsUnit = 0;
    int m_nMachineType = 0;
    int m_nEncoderSource = 0;
    UINT m_nInkSupply = 8;
    UINT m_nHeadCount = 0;
    UINT m_nDeviceCode = 0;
    UINT m_nAppType = 0;
    UINT m_nChannelCount = 32;
    UINT m_nMaxFire = 0;
    UINT m_nPulseWidth = 0;
    UINT m_nGreyFire = 0;
    UINT m_nHidden28 = 0;
    float m_fCalibDpi = 720.0f;
    float m_fEncoderDpi = 720.0f;
    int m_bOption[16] = {};
    UINT m_nTank[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    uint32_t m_dwHighOptions = 0; // option bits 16..31 as loaded

    DECLARE_MESSAGE_MAP()

  private:
    void LoadFromHeader();
    void AddTab(tag_PrintHeadOpt* record);
    void ShowEditor(CRecordEditDlg* editor);
    void DestroyEditors();
    bool HomeRight() const { return m_bOption[6] != 0; }
    std::vector<std::unique_ptr<CRecordEditDlg>> m_editors;
};
