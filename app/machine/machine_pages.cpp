/*
 * Makes the print options page (tab 0) and the maintenance view (tab 3) when their tab is first
 * chosen, and passes the window's and the application's calls on to whichever of them exists. Each
 * forward is skipped while its page is null, and some also while its window is not yet created.
 */
#include "app/machine/machine_pages.h"

#include "app/core/printer_settings.h"
#include "app/machine/maint_access.h"
#include "app/machine/maint_view.h"
#include "app/machine/password_dlg.h"
#include "app/machine/print_opt_view.h"

CWnd* CMachinePages::MakePage(int tab, CWnd* parent)
{
    if (tab == 0) {
        m_printOptions = CPrintOptView::Make(PrintOptOwnersOf(m_owners), parent);
        return m_printOptions;
    }
    if (tab != 3) return nullptr;
    auto* view = new CMaintView(m_owners);
    view->LoadSettings();
    CRect area;
    parent->GetClientRect(&area);
    // On a failed Create the view is deleted and m_maintView keeps its earlier value; the tab gets
    // no page.
    if (!view->Create(area, parent)) {
        delete view;
        return nullptr;
    }
    view->ShowFirstPage();
    m_maintView = view;
    return view;
}

void CMachinePages::ApplyAccessLevel(UINT level)
{
    const AccessFlags flags = CommandAccessFlags(level);
    // The access flags go only to a print options page whose window exists, but its media values
    // are refreshed whenever the page object exists. For example, level 3 gives the any flag
    // without the service flag.
    if (m_printOptions && m_printOptions->GetSafeHwnd()) m_printOptions->SetAccessLevel(flags.any, flags.service);
    if (m_maintView) m_maintView->ApplyAccessLevel(level);
    if (m_printOptions) m_printOptions->UpdateMediaValues();
}

void CMachinePages::ReloadPages()
{
    if (m_printOptions && m_printOptions->GetSafeHwnd()) (void)m_printOptions->LoadSettings();
    if (m_maintView && m_maintView->GetSafeHwnd()) {
        (void)m_maintView->LoadSettings();
        m_maintView->UpdatePages(FALSE);
    }
}

void CMachinePages::SetUiUnit(UINT unit, const char* text)
{
    // Unlike the print options page, the maintenance view takes the unit even before its window
    // exists.
    if (m_printOptions && m_printOptions->GetSafeHwnd()) m_printOptions->SetUiUnit(int(unit), text);
    if (m_maintView) m_maintView->SetUiUnit(int(unit), text);
}

void CMachinePages::RefreshHeadPage()
{
    if (m_maintView) m_maintView->RefreshHeadPage();
}

void CMachinePages::ShowModuleState(unsigned stateBits, unsigned position)
{
    if (m_maintView) m_maintView->ShowModuleState(stateBits, position);
}

void CMachinePages::ShowWaveformName(LPCTSTR name)
{
    if (m_maintView) m_maintView->m_TemperatureVoltagePage.ShowWaveformName(name);
}

void CMachinePages::RefreshHeadHeightPage()
{
    if (m_maintView && m_maintView->m_HeadHeightPage.GetSafeHwnd())
        m_maintView->m_HeadHeightPage.SetMediaThickness(m_owners.settings.Param().fMediaThicknessMm);
}

void CMachinePages::SetMotionStepFactor(float factor)
{
    if (m_maintView) m_maintView->m_MotionPage.SetStepFactor(factor);
}

void CMachinePages::ShowMeasuredMedia()
{
    if (m_printOptions) m_printOptions->UpdateMediaValues();
}
