#include "jobdriver/machine/context.h"

#include "jobdriver/device.h"
#include "jobdriver/kestrin_host.h"
#include "jobdriver/module_state.h"

const BrindleApi& KeMachineContext::Dev() const
{
    return api ? *api : KeDev();
}

bool KeMachineContext::EscapeToggled() const
{
    return host ? host->EscapeToggled() : KeEscapeToggled();
}

KeMachineContext KeProcessContext()
{
    return KeMachineContext{nullptr, &KeParam(), &KePrinterInfo(), &KeModule(), nullptr};
}
