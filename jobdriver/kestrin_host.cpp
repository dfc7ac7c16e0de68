#include "jobdriver/kestrin_host.h"

#include "platform/kernel/log.h"

#include <atomic>

namespace {
std::atomic<CKestrinHost*> g_host{nullptr};

KeBoxAnswer SafeAnswer(KeBoxButtons buttons)
{
    switch (buttons) {
    case KeBoxButtons::Ok:
        return KeBoxAnswer::Ok;
    case KeBoxButtons::YesNo:
        return KeBoxAnswer::No;
    case KeBoxButtons::OkCancel:
    case KeBoxButtons::RetryCancel:
        return KeBoxAnswer::Cancel;
    }
    return KeBoxAnswer::Cancel;
}
} // namespace

void SetKestrinHost(CKestrinHost* host)
{
    g_host = host;
}

CKestrinHost* GetKestrinHost()
{
    return g_host.load();
}

KeBoxAnswer KeMessageBox(const std::string& text, const std::string& caption, KeBoxButtons buttons)
{
    if (CKestrinHost* host = g_host.load()) return host->ShowMessageBox(text, caption, buttons);
    Logf(LogLevel::Warning, "kestrin", "message box without a host: [%s] %s", caption.c_str(), text.c_str());
    return SafeAnswer(buttons);
}

bool KeEscapeToggled()
{
    CKestrinHost* host = g_host.load();
    return host && host->EscapeToggled();
}
