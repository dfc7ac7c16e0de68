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

void ShowMeasuredMedia(CWnd* printOptions)
{
    if (auto* page = dynamic_cast<CPrintOptView*>(printOptions)) page->UpdateMediaValues();
}

UINT AskMaintenanceLevel(CVelkorApp& app, CWnd* parent)
{
    return AskMaintAccessLevel(app, parent, MaintLevel3Code(app));
}
