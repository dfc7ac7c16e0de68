#pragma once
// The step chart: the feed factor of each pass count the record enables, edited in place or through the conversion
// dialog from a measured deviation. It scrolls sideways by a cell with its "<" and ">" buttons when its columns do
// not fit.
#include "app/machine/factor_grid.h"
#include "common/pcs_records.h"

// Sent by the step chart to its parent after the conversion dialog changed a factor (wParam 0, lParam 0).
constexpr UINT WM_STEP_FACTOR_EDITED = WM_USER + 1197;

class CStepChart : public CFactorGrid
{
  public:
    void SetData(tag_PrintHeadOpt* record);

    // Set by the owner.
    int m_nGroupJets = 512;
    int m_nJets = 512;
    BOOL m_bGroupJoint = TRUE;
    int m_nUnit = 48;

    int ColumnCount() const { return m_nColumns; }
    int ColumnRow(int i) const { return m_nColumnRows[i]; }
    // The feed length the conversion dialog gets for a pass count.
    int FeedLength(int passes) const;

    void OnPaint();
    void OnLButtonDown(UINT flags, CPoint pt);
    DECLARE_MESSAGE_MAP()

  private:
    tag_PrintHeadOpt* m_pRecord = nullptr;
    int m_nColumnRows[24] = {};
    int m_nColumns = 0;
};
