#include "jobdriver/machine/context.h"

#include "jobdriver/device.h"
#include "jobdriver/kestrin_host.h"
#include "jobdriver/mcuvtobj.h"
#include "jobdriver/module_state.h"

const BrindleApi& KeMachineContext::Dev() const
{
    return api ? *api : KeDev();
}

int KeMachineContext::Connected() const
{
    return Dev().SYS_UsbComIsOk();
}

CKestrinHost* KeMachineContext::Host() const
{
    return host ? host : GetKestrinHost();
}

bool KeMachineContext::EscapeToggled() const
{
    return host ? host->EscapeToggled() : KeEscapeToggled();
}

void KeMachineContext::MessageBox(const char* text, const char* caption) const
{
    KeMessageBox(Host(), text, caption);
}

KeMachineContext KeProcessContext()
{
    return KeProcess().Machine();
}
