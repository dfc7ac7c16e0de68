// The record editor's quick layout: the heads' spacing, overlap and colour order.
#include "confmgr/internal/quick_layout_dlg.h"

// Combo ids for colour order positions 0..11; kOrderComboIds[i] exchanges m_nOrder[i].
const UINT kOrderComboIds[12] = {1102, 1103, 1104, 1105, 1110, 1111, 1112, 1113, 1114, 1115, 1116, 1117};

BOOL CQuickLayoutDlg::OnInitDialog()
{
    for (int i = 0; i < 12; ++i) {
        auto* combo = static_cast<CComboBox*>(GetDlgItem(int(kOrderComboIds[i])));
        for (const std::string& n : m_names)
            combo->AddString(n.c_str());
        // Combos beyond the number of colour names stay disabled and are not exchanged.
        combo->EnableWindow(i < int(m_names.size()));
    }
    // The base call runs after the combos are filled, so its data exchange can select the stored
    // indices.
    return CDialog::OnInitDialog();
}

void CQuickLayoutDlg::DoDataExchange(CDataExchange* dx)
{
    DDX_Text(dx, 1108, m_nPerHead);
    DDX_Text(dx, 1100, m_fGroupDistance);
    DDX_Text(dx, 1099, m_fHeadSpacing);
    DDX_Text(dx, 1106, m_nOverlap);
    DDX_Check(dx, 1101, m_bReversed);
    DDX_Check(dx, 1107, m_bCrossed);
    // m_nGroupOrder receives the index of the checked button in the group starting at 1118.
    DDX_Radio(dx, 1118, m_nGroupOrder);
    for (int i = 0; i < 12 && i < int(m_names.size()); ++i)
        DDX_CBIndex(dx, int(kOrderComboIds[i]), m_nOrder[i]);
}
