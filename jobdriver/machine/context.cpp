#include "jobdriver/machine/context.h"

#include "jobdriver/device.h"
#include "jobdriver/kestrin_host.h"
#include "jobdriver/mcuvtobj.h"
#include "jobdriver/module_state.h"
#include "jobdriver/writedata.h"

const BrindleApi& KeMachineContext::Dev() const
{
    return api ? *api : KeDev();
}

CMcuVTObj& KeMachineContext::Mcu() const
{
    return mcu ? *mcu : KeMcu();
}

IBoardMemoryWriter& KeMachineContext::BoardWrite() const
{
    if (boardWrite) return *boardWrite;
    return KeBoardWrite();
}

int KeMachineContext::Connected() const
{
    return Dev().SYS_UsbComIsOk();
}

bool KeMachineContext::EscapeToggled() const
{
    return host ? host->EscapeToggled() : KeEscapeToggled();
}

void KeMachineContext::MessageBox(const char* text, const char* caption) const
{
    if (host)
        host->ShowMessageBox(text, caption, KeBoxButtons::Ok);
    else
        KeMessageBox(text, caption);
}

KeMachineContext KeProcessContext()
{
    return KeMachineContext{nullptr, &KeParam(), &KePrinterInfo(), &KeModule(), nullptr};
}
