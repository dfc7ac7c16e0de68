/*
 * Hands a restored backup and a new length unit on to the print options page and the maintenance
 * view, and skips any window that is null, of another class or has no window handle yet.
 */
#include "app/machine/page_commands.h"

#include "app/machine/maint_view.h"
#include "app/machine/print_opt_view.h"

namespace {

CPrintOptView* OptionsPage(CWnd* wnd)
{
    auto* page = dynamic_cast<CPrintOptView*>(wnd);
    // dynamic_cast gives null for a null pointer or a window of another class; the handle check
    // also turns away an object whose window is not made.
    return page && page->GetSafeHwnd() ? page : nullptr;
}

CMaintView* MaintViewOf(CWnd* wnd)
{
    auto* view = dynamic_cast<CMaintView*>(wnd);
    return view && view->GetSafeHwnd() ? view : nullptr;
}

} // namespace

void ReloadMachinePages(CWnd* printOptions, CWnd* maintView)
{
    if (CPrintOptView* page = OptionsPage(printOptions)) (void)page->LoadSettings();
    if (CMaintView* view = MaintViewOf(maintView)) {
        (void)view->LoadSettings();
        // The view reloads its settings first, so the pages it updates show the reloaded values.
        view->UpdatePages(FALSE);
    }
}

void SetMachinePagesUnit(CWnd* printOptions, CWnd* maintView, int unit, LPCTSTR text)
{
    if (CPrintOptView* page = OptionsPage(printOptions)) page->SetUiUnit(unit, text);
    if (CMaintView* view = MaintViewOf(maintView)) view->SetUiUnit(unit, text);
}
