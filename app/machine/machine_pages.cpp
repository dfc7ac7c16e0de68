#include "app/machine/machine_pages.h"

#include "app/core/velkor_app.h"
#include "app/machine/maint_access.h"
#include "app/machine/maint_view.h"
#include "app/machine/print_opt_view.h"
#include "app/machine/pw_input_dlg.h"

CWnd* MakeMachinePage(CVelkorApp& app, int tab, CWnd* parent)
{
    if (tab == 0) return CPrintOptView::Make(app, parent);
    if (tab != 3) return nullptr;
    auto* view = new CMaintView(app);
    view->LoadSettings();
    CRect area;
    parent->GetClientRect(&area);
    if (!view->Create(area, parent)) {
        delete view;
        return nullptr;
    }
    view->ShowFirstPage();
    return view;
}

void ApplyMachineAccessLevel(CWnd* printOptions, CWnd* maintView, uint32_t level)
{
    const AccessFlags flags = CommandAccessFlags(level);
    if (auto* page = dynamic_cast<CPrintOptView*>(printOptions); page && page->GetSafeHwnd())
        page->SetAccessLevel(flags.any, flags.service);
    if (auto* view = dynamic_cast<CMaintView*>(maintView)) view->ApplyAccessLevel(level);
}

void ReloadMachinePages(CWnd* printOptions, CWnd* maintView)
{
    if (auto* page = dynamic_cast<CPrintOptView*>(printOptions); page && page->GetSafeHwnd())
        (void)page->LoadSettings();
    if (auto* view = dynamic_cast<CMaintView*>(maintView); view && view->GetSafeHwnd()) {
        (void)view->LoadSettings();
        view->UpdatePages(FALSE);
    }
}

void SetMachineUiUnit(CWnd* printOptions, CWnd* maintView, int unit, const char* text)
{
    if (auto* page = dynamic_cast<CPrintOptView*>(printOptions); page && page->GetSafeHwnd())
        page->SetUiUnit(unit, text);
    if (auto* view = dynamic_cast<CMaintView*>(maintView)) view->SetUiUnit(unit, text);
}

void RefreshMachineHeadPage(CWnd* page)
{
    if (auto* view = dynamic_cast<CMaintView*>(page)) view->RefreshHeadPage();
}

void ShowMachineModuleState(CWnd* page, unsigned stateBits, unsigned position)
{
    if (auto* view = dynamic_cast<CMaintView*>(page)) view->ShowModuleState(stateBits, position);
}

void ShowMachineWaveformName(CWnd* maintView, LPCTSTR name)
{
    if (auto* view = dynamic_cast<CMaintView*>(maintView)) view->m_TVSetPage.ShowWaveformName(name);
}

void ShowMachineMediaThickness(CWnd* maintView, float mm)
{
    if (auto* view = dynamic_cast<CMaintView*>(maintView); view && view->m_MHCtlPage.GetSafeHwnd())
        view->m_MHCtlPage.SetMediaThickness(mm);
}

void SetMachineStepFactor(CWnd* maintView, float factor)
{
    if (auto* view = dynamic_cast<CMaintView*>(maintView)) view->m_MotionPage.SetStepFactor(factor);
}

void ShowMeasuredMedia(CWnd* printOptions)
{
    if (auto* page = dynamic_cast<CPrintOptView*>(printOptions)) page->UpdateMediaValues();
}

UINT AskMaintenanceLevel(CVelkorApp& app, CWnd* parent)
{
    return AskMaintAccessLevel(app, parent, MaintLevel3Code(app));
}
