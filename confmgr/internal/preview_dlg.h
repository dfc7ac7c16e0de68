#pragma once
// The record editor's preview of the head rows' lines.
#include "common/pcs_file.h"
#include "confmgr/internal/hollin.h"

class CPreviewDlg : public CDialog
{
  public:
    explicit CPreviewDlg(const tag_PrintHeadOpt* record, bool homeRight)
        : CDialog(IDD_PREVIEW), m_pRecord(record), m_bHomeRight(homeRight)
    {
    }
    BOOL OnInitDialog() override;
    void OnPaint();
    void OnSize(UINT, int, int) { Invalidate(); }
    void OnSliderReleased(NMHDR* nm, LRESULT*);
    // The lines as painted into dc over a client area of that size.
    void Draw(CDC& dc, const CRect& client) const;
    float m_fXScale = 1.0f, m_fYScale = 0.5f;
    DECLARE_MESSAGE_MAP()

  private:
    const tag_PrintHeadOpt* m_pRecord;
    bool m_bHomeRight;
};
