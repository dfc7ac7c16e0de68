/*
 * Gives the host seam its default bodies and the free helpers that send a message, box or profile
 * write through a host when one is given. Without a host, or with one that keeps the defaults,
 * window events are dropped, posts report failure, string messages go to the log and profile
 * writes do nothing; a box without a host is logged and takes SafeAnswer's choice.
 */
#include "jobdriver/kestrin_host.h"

#include "platform/kernel/log.h"

namespace {

// Picks the answer that declines for the buttons shown: Ok when OK is the only button, No for
// Yes/No, Cancel for both pairs that offer it. The return after the switch covers a value outside
// the enumerators.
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

void KeStringMessage(CKestrinHost* host, int stringId)
{
    if (host) {
        host->ShowStringMessage(stringId);
        return;
    }
    Logf(LogLevel::Warning, "kestrin", "message %d of the language pack without a host", stringId);
}

KeBoxAnswer KeMessageBox(CKestrinHost* host, const std::string& text, const std::string& caption, KeBoxButtons buttons)
{
    if (host) return host->ShowMessageBox(text, caption, buttons);
    Logf(LogLevel::Warning, "kestrin", "message box without a host: [%s] %s", caption.c_str(), text.c_str());
    return SafeAnswer(buttons);
}

void CKestrinHost::WriteProfileInt(const std::string&, const std::string&, int) {}

void CKestrinHost::WriteProfileInts(const std::string&, const std::vector<std::pair<std::string, int>>&) {}

void KeProfileWriteInts(CKestrinHost* host, const char* section, const std::vector<std::pair<std::string, int>>& values)
{
    if (host) host->WriteProfileInts(section, values);
}
