#pragma once
// The record editor's quick layout: the heads' spacing, overlap and order.
#include <string>
#include <vector>

#include "confmgr/internal/hollin.h"

class CQuickLayoutDlg : public CDialog
{
  public:
    CQuickLayoutDlg() : CDialog(IDD_QUICKSET) {}
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    int m_nPerHead = 1;
    float m_fGroupDistance = 0, m_fHeadSpacing = 0;
    int m_nOverlap = 0;
    int m_bReversed = 0, m_bCrossed = 0;
    int m_nOrder[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    int m_nGroupOrder = 0;
    std::vector<std::string> m_names; // colour slot names, one per colour of the record
};
extern const UINT kOrderComboIds[12];
