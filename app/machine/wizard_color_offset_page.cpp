// The wizard's colour offset page.
#include "app/machine/wizard_color_offset_page.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "app/controls/msg_box_dlg.h"
#include "app/core/config_set.h"
#include "app/core/machine_config.h"
#include "app/core/printer_settings.h"
#include "app/core/special_tasks.h"
#include "app/machine/adjust_page.h"
#include "platform/kernel/log.h"

// The three copy ids form one range; OnCopySpeed turns an id into target speed id - kCopyToSpeed0.
BEGIN_MESSAGE_MAP(CWizardColorOffsetPage, CWizardPage)
ON_CBN_SELCHANGE(wizard_id::kSpeed, OnSpeedChanged)
ON_BN_CLICKED(wizard_id::kCopySpeed, OnCopySpeedMenu)
ON_COMMAND_RANGE(adjust_id::kCopyToSpeed0, adjust_id::kCopyToSpeed2, OnCopySpeed)
END_MESSAGE_MAP()

void CWizardColorOffsetPage::ChartData()
{
    // Everything below dereferences the record, so with no record the chart keeps its old data.
    if (!m_pRecord) return;
    m_Chart.SetReference(calib::ReferenceBlock(*m_pRecord));
    m_Chart.m_nMultiple = m_nMultiple;
    m_Chart.m_pRecord = m_pRecord;
    // Needs running again whenever the record's working pairs change, as OnSpeedChanged does after
    // loading a speed.
    m_Chart.SetData(int(m_pRecord->nColours), int(m_pRecord->nGroups), int(m_pRecord->nSplitCount),
                    &calib::WorkingBlock(*m_pRecord), m_pRecord->dwChannel, m_nSpot, int(m_pRecord->nJetsPerGroup));
}

BOOL CWizardColorOffsetPage::OnInitDialog()
{
    CWizardPage::OnInitDialog();
    FillSpeedList(this, wizard_id::kSpeed);
    if (CComboBox* speed = WizardCombo(this, wizard_id::kSpeed)) speed->SetCurSel(0);
    m_Chart.m_nChannelLimit = m_settings.Param().nChannelCount;
    m_Chart.SetRowsUnit(m_machineConfig.RowsUnit());
    m_Chart.SubclassDlgItem(adjust_id::kChart, this);
    ChartData();
    CRect client;
    GetClientRect(&client);
    // The chart fills the page below the speed row, 10 pixels in from its edges.
    m_Chart.MoveWindow(10, 50, std::max(client.Width() - 20, 0), std::max(client.Height() - 60, 0));
    return TRUE;
}

void CWizardColorOffsetPage::SetStep(int step)
{
    // Example: step 3 sets direction 1; step 4 enables only the second part and disables the speed
    // list; steps above 4 enable neither part but leave speed on.
    m_Chart.SetDirection(step == 3 ? 1 : 0);
    m_Chart.EnableParts(step < 4, step == 4);
    if (CWnd* speed = GetDlgItem(int(wizard_id::kSpeed))) speed->EnableWindow(step != 4);
}

void CWizardColorOffsetPage::OnSpeedChanged()
{
    CComboBox* speed = WizardCombo(this, wizard_id::kSpeed);
    const int next = speed ? speed->GetCurSel() : -1;
    // Choosing the speed already shown does nothing.
    if (!m_pRecord || next == m_nSpeed) return;
    // Chart edits reach the record first, so the old speed's pairs are stored with them before the
    // new speed's are loaded over them.
    m_Chart.ApplyToRecord();
    if (m_nSpeed >= 0) {
        tag_PRINT_PARAM changed = m_settings.Param();
        calib::StoreWorkingPairs(*m_pRecord, changed, Set1(), m_nSpeed);
        m_settings.Take(changed);
    }
    if (next >= 0) calib::LoadWorkingPairs(*m_pRecord, m_settings.Param(), Set1(), next);
    // May become -1, after which Save stores nothing and ApplyPageValue returns 0.
    m_nSpeed = next;
    ChartData();
}

void CWizardColorOffsetPage::OnCopySpeedMenu()
{
    if (CWnd* button = GetDlgItem(int(wizard_id::kCopySpeed))) TrackCopySpeedMenu(this, button, m_nSpeed);
}

void CWizardColorOffsetPage::OnCopySpeed(UINT id)
{
    // Only speeds 0..2 have a source to copy from.
    if (m_nSpeed < 0 || m_nSpeed > 2) return;
    {
        tag_PRINT_PARAM changed = m_settings.Param();
        calib::CopySpeed(changed, Set1(), m_nSpeed, int(id - adjust_id::kCopyToSpeed0));
        m_settings.Take(changed);
    }
}

BOOL CWizardColorOffsetPage::Save()
{
    if (!m_pRecord) return FALSE;
    m_Chart.ApplyToRecord();
    if (m_nSpeed >= 0) {
        tag_PRINT_PARAM changed = m_settings.Param();
        calib::StoreWorkingPairs(*m_pRecord, changed, Set1(), m_nSpeed);
        // The working Y values are stored only on Save, never on a speed change.
        calib::StoreWorkingY(*m_pRecord, changed);
        m_settings.Take(changed);
    }
    return TRUE;
}

int CWizardColorOffsetPage::ApplyPageValue()
{
    // Unlike the bidirectional page, nothing is saved when no speed is chosen.
    if (m_nSpeed < 0) return 0;
    Save();
    return m_nSpeed + 1;
}
