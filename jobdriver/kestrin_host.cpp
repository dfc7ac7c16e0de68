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

void CKestrinHost::SendWindowMessage(HWND, unsigned, int, int) {}

bool CKestrinHost::PostThreadMessage(unsigned long, unsigned, int, int)
{
    return false;
}

void CKestrinHost::ShowStringMessage(int stringId)
{
    Logf(LogLevel::Warning, "kestrin", "message %d of the language pack", stringId);
}

void KeStringMessage(int stringId)
{
    KeStringMessage(g_host.load(), stringId);
}

void KeStringMessage(CKestrinHost* host, int stringId)
{
    if (host) {
        host->ShowStringMessage(stringId);
        return;
    }
    Logf(LogLevel::Warning, "kestrin", "message %d of the language pack without a host", stringId);
}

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
    return KeMessageBox(g_host.load(), text, caption, buttons);
}

KeBoxAnswer KeMessageBox(CKestrinHost* host, const std::string& text, const std::string& caption, KeBoxButtons buttons)
{
    if (host) return host->ShowMessageBox(text, caption, buttons);
    Logf(LogLevel::Warning, "kestrin", "message box without a host: [%s] %s", caption.c_str(), text.c_str());
    return SafeAnswer(buttons);
}

bool KeEscapeToggled()
{
    CKestrinHost* host = g_host.load();
    return host && host->EscapeToggled();
}

void CKestrinHost::WriteProfileInt(const std::string&, const std::string&, int) {}

void CKestrinHost::WriteProfileInts(const std::string&, const std::vector<std::pair<std::string, int>>&) {}

void KeProfileWriteInt(const char* section, const char* key, int value)
{
    if (CKestrinHost* host = GetKestrinHost()) host->WriteProfileInt(section, key, value);
}

void KeProfileWriteInts(const char* section, const std::vector<std::pair<std::string, int>>& values)
{
    KeProfileWriteInts(GetKestrinHost(), section, values);
}

void KeProfileWriteInts(CKestrinHost* host, const char* section, const std::vector<std::pair<std::string, int>>& values)
{
    if (host) host->WriteProfileInts(section, values);
}
