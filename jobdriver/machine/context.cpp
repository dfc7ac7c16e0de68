/*
 * Answers a machine context's questions through its device table and host: whether the device link
 * is up, whether Escape was toggled, and shows message boxes.
 */
#include "jobdriver/machine/internal/context.h"

#include "jobdriver/internal/mcuvtobj.h"
#include "jobdriver/internal/module_state.h"
#include "jobdriver/kestrin_host.h"

int KeMachineContext::Connected() const
{
    return Dev().SYS_UsbComIsOk();
}

bool KeMachineContext::EscapeToggled() const
{
    return host && host->EscapeToggled();
}

void KeMachineContext::MessageBox(const char* text, const char* caption) const
{
    KeMessageBox(host, text, caption);
}
