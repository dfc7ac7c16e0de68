#include "jobdriver/machine/context.h"

#include "jobdriver/kestrin_host.h"
#include "jobdriver/mcuvtobj.h"
#include "jobdriver/module_state.h"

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
