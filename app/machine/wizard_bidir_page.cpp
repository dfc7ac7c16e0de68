// The wizard's bidirectional page.
#include "app/machine/wizard_bidir_page.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "app/controls/msg_box_dlg.h"
#include "app/core/config_set.h"
#include "app/core/printer_settings.h"
#include "app/core/special_tasks.h"
#include "app/machine/adjust_page.h"
#include "platform/kernel/log.h"

BEGIN_MESSAGE_MAP(CWizardBidirPage, CWizardPage)
ON_CBN_SELCHANGE(wizard_id::kSpeed, OnSpeedChanged)
END_MESSAGE_MAP()

void CWizardBidirPage::DoDataExchange(CDataExchange* dx)
{
    // Only elements 1..3 have edits; element 0 keeps what LoadBidir put there, and Save writes it
    // back unchanged.
    CWizardPage::DoDataExchange(dx);
    DDX_Text(dx, adjust_id::kBidirLow, m_fBidir[1]);
    DDX_Text(dx, adjust_id::kBidirMiddle, m_fBidir[2]);
    DDX_Text(dx, adjust_id::kBidirHigh, m_fBidir[3]);
}

BOOL CWizardBidirPage::OnInitDialog()
{
    // The values are loaded before the base initialisation, which in the CDialog pattern fills the
    // edits through DoDataExchange.
    calib::LoadBidir(m_settings.Param(), Set1(), m_nMultiple, m_fBidir);
    CWizardPage::OnInitDialog();
    FillSpeedList(this, wizard_id::kSpeed);
    if (CComboBox* speed = WizardCombo(this, wizard_id::kSpeed)) speed->SetCurSel(0);
    return TRUE;
}

void CWizardBidirPage::OnSpeedChanged()
{
    CComboBox* speed = WizardCombo(this, wizard_id::kSpeed);
    // Speed index i enables only edit i (0 low, 1 middle, 2 high); with no selection (-1) all
    // three are disabled.
    m_nSpeed = speed ? speed->GetCurSel() : -1;
    const UINT edits[3] = {adjust_id::kBidirLow, adjust_id::kBidirMiddle, adjust_id::kBidirHigh};
    for (int i = 0; i < 3; ++i)
        if (CWnd* e = GetDlgItem(int(edits[i]))) e->EnableWindow(m_nSpeed == i);
}

BOOL CWizardBidirPage::Save()
{
    // Text that does not convert stops here with the settings untouched.
    if (!UpdateData(TRUE)) return FALSE;
    tag_PRINT_PARAM p = m_settings.Param();
    int32_t* words = calib::BidirWords(p, Set1());
    // Every word is rounded with the multiple into a copy of the parameters, which Take then
    // commits as a whole.
    for (int i = 0; i < calib::kBidirWords; ++i)
        words[i] = calib::RoundedWord(m_fBidir[i], m_nMultiple);
    m_settings.Take(p);
    return TRUE;
}

int CWizardBidirPage::ApplyPageValue()
{
    Save();
    // Saves even when no speed is chosen; returns 0 then, otherwise speed + 1 (speed 0 gives 1).
    return m_nSpeed < 0 ? 0 : m_nSpeed + 1;
}
