/*
 * Edits a tag_IMGVIEW_FILTER held in m_filter. The check boxes, the recent-days list and the radio
 * pair go through the data exchange, while the two date pickers are also set by hand on opening
 * and read by hand on OK. UpdateControls enables the date controls only as far as the date check
 * and the chosen mode allow, and each radio or check click calls it again.
 */
#include "app/mainwin/preview_filter_dlg.h"

#include "platform/ui/controls.h"
#include "platform/ui/resource.h"

BEGIN_MESSAGE_MAP(CPreviewFilterDlg, CXPDialogEx)
ON_BN_CLICKED(kFltBetween, OnBetween)
ON_BN_CLICKED(kFltRecent, OnRecent)
ON_BN_CLICKED(kFltDateOn, OnDateOn)
END_MESSAGE_MAP()

CPreviewFilterDlg::CPreviewFilterDlg(CWnd* parent) : CXPDialogEx(kImgFilterTemplate, parent)
{
    // -1 leaves both radio buttons and the recent-days list without a choice until the caller
    // copies its filter in. Both dates start at the local now.
    m_filter.nDateMode = -1;
    m_filter.nRecentChoice = -1;
    GetLocalTime(&m_filter.from);
    m_filter.to = m_filter.from;
}

BOOL CPreviewFilterDlg::OnInitDialog()
{
    SetIconText(nullptr, LoadStringId(kImgFilterTitle).GetString(), RGB(255, 255, 255));
    // The recent choices by index: any other day count than these three is one day.
    if (auto* combo = dynamic_cast<CComboBox*>(GetDlgItem(kFltRecentChoice)); combo && combo->GetCount() == 0)
        for (const char* text : {"一天", "七天", "三十天", "一年"})
            (void)combo->AddString(text);
    // The list is filled before the base OnInitDialog, so that the exchange it runs can select
    // m_filter.nRecentChoice in it.
    CXPDialogEx::OnInitDialog();
    if (auto* from = dynamic_cast<CDateTimeCtrl*>(GetDlgItem(kFltFrom))) (void)from->SetTime(&m_filter.from);
    if (auto* to = dynamic_cast<CDateTimeCtrl*>(GetDlgItem(kFltTo))) (void)to->SetTime(&m_filter.to);
    UpdateControls();
    return TRUE;
}

void CPreviewFilterDlg::DoDataExchange(CDataExchange* dx)
{
    CXPDialogEx::DoDataExchange(dx);
    DDX_DateTimeCtrl(dx, kFltTo, m_filter.to);
    DDX_DateTimeCtrl(dx, kFltFrom, m_filter.from);
    DDX_Check(dx, kFltDateOn, m_filter.bDateFilter);
    DDX_Check(dx, kFltHidePrinted, m_filter.bHidePrinted);
    DDX_Check(dx, kFltSecondCheck, m_filter.bSecondCheck);
    DDX_CBIndex(dx, kFltRecentChoice, m_filter.nRecentChoice);
    DDX_Radio(dx, kFltBetween, m_filter.nDateMode);
}

void CPreviewFilterDlg::UpdateControls()
{
    const bool on = m_filter.bDateFilter != 0;
    auto enable = [this](int id, bool e) {
        if (CWnd* w = GetDlgItem(id)) w->EnableWindow(e ? TRUE : FALSE);
    };
    enable(kFltBetween, on);
    enable(kFltRecent, on);
    // The pickers serve mode 0 and the list serves mode 1. With mode -1 all three stay disabled,
    // even with the filter on.
    enable(kFltFrom, on && m_filter.nDateMode == 0);
    enable(kFltTo, on && m_filter.nDateMode == 0);
    enable(kFltRecentChoice, on && m_filter.nDateMode == 1);
}

void CPreviewFilterDlg::OnBetween()
{
    // The mode is set directly and not through the data exchange, so unsaved edits in the other
    // controls stay where they are.
    m_filter.nDateMode = 0;
    CheckRadioButton(kFltBetween, kFltRecent, kFltBetween);
    UpdateControls();
}

void CPreviewFilterDlg::OnRecent()
{
    m_filter.nDateMode = 1;
    CheckRadioButton(kFltBetween, kFltRecent, kFltRecent);
    UpdateControls();
}

// Every control is read into m_filter first, so UpdateControls sees the new state of the date
// check box.
void CPreviewFilterDlg::OnDateOn()
{
    (void)UpdateData(TRUE);
    UpdateControls();
}

void CPreviewFilterDlg::ReadDates()
{
    if (auto* from = dynamic_cast<CDateTimeCtrl*>(GetDlgItem(kFltFrom))) (void)from->GetTime(&m_filter.from);
    if (auto* to = dynamic_cast<CDateTimeCtrl*>(GetDlgItem(kFltTo))) (void)to->GetTime(&m_filter.to);
}

void CPreviewFilterDlg::OnOK()
{
    ReadDates();
    CXPDialogEx::OnOK();
}
