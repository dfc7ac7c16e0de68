#include "platform/ui/test_hooks.h"

#include "platform/ui/internal/desktop.h"
#include "platform/ui/internal/dispatch.h"
#include "platform/ui/internal/toolkit.h"
#include "platform/ui/internal/window.h"

void ui_hooks::StartToolkit()
{
    ui_p::EnsureApp();
}

bool ui_hooks::HeadlessDisplay()
{
    return ui_p::HeadlessDisplay();
}

bool ui_hooks::TakeDueTimer(uint64_t limit, DueTimer& out)
{
    ui_p::Timer t;
    if (!ui_p::TakeDueTimer(limit, t)) return false;
    out = {t.h, t.id, t.due};
    return true;
}

void ui_hooks::FireTimer(HWND h, UINT_PTR id)
{
    if (ui_p::Alive(h)) ui_p::Dispatch(h, WM_TIMER, id, 0);
}

bool ui_hooks::HasTimer(HWND h, UINT_PTR id)
{
    return ui_p::HasTimerFor(h, id);
}

size_t ui_hooks::ListedSends()
{
    return ui_p::ListedSends();
}

QWidget* ui_hooks::WidgetOf(HWND h)
{
    return ui_p::WidgetOf(h);
}

bool ui_hooks::InputGrabbed()
{
    return bool(ui_p::g_inputGrab);
}

UINT ui_hooks::VirtualKeyOf(int toolkitKey)
{
    return ui_p::VkOf(toolkitKey);
}

void ui_hooks::SetToneListener(std::function<void(DWORD frequency, DWORD ms)> listener)
{
    ui_p::SetToneListener(std::move(listener));
}
