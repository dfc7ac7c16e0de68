#pragma once
// The record editor of one configuration record.
#include <string>

#include "common/pcs_file.h"
#include "confmgr/internal/chart.h"
#include "confmgr/internal/hollin.h"

// The record editor: the head geometry, the 24-row pass table and the record's tools.
class CRecordEditDlg : public CDialog
{
  public:
    CRecordEditDlg();
    void Load(tag_PrintHeadOpt* record);
    // Takes over the controls and writes them into the record; 0 when a value is refused (nothing written).
    int Store();
    void SetHomeRight(int right)
    {
        m_bHomeRight = right;
        m_chart.SetHomeRight(right);
    }
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnOK() override { m_chart.Commit(); }
    void OnCancel() override {}
    void OnQuickSet();
    void OnPreview();
    // The head move of the arrangement chart: the head of that entry gets another number and moves.
    void MoveHead(int entry);
    void OnGenCalibration();
    void OnColoursOrGroupsChange();
    void OnSplitChange();
    void OnSpotChange();
    void OnChartPageChange(NMHDR*, LRESULT*);

    tag_PrintHeadOpt* m_pRecord = nullptr;
    int m_nColours = 1, m_nGroups = 1, m_nJets = 128, m_nSplit = 1, m_nDataLines = 128, m_nDataLineOffset = 0;
    float m_fHeadDpi = 0;
    UINT m_nJetRate = 0;
    float m_fSpotCount = 0;
    int m_nCombType = 0;
    int m_bRowEnabled[24] = {};
    UINT m_nRowPasses[24] = {};
    CString m_strRowComment[24];
    int m_nChartPage = 0;
    int m_bLaidOut = 0;
    int m_nHeadType = 0;
    float m_fCalibDpi = 0, m_fEncoderDpi = 0;
    int m_bHomeRight = 0;
    const int* m_pFormHeadType = nullptr;
    // The program folder (ink-id table, calibration images).
    std::string m_strProgramFolder;
    CChromaticCtrl m_chart;
    DECLARE_MESSAGE_MAP()

  private:
    int HeadType() const { return m_pFormHeadType ? *m_pFormHeadType : m_nHeadType; }
    // The chart built anew from the record with the editor's sizes.
    void BuildChart();
};
