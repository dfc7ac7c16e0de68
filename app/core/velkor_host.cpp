/*
 * Carries out the job library's host calls for the main program. Button sets and box results are
 * mapped onto the window layer's message-box flags and ids. Boxes run on the UI thread, the Escape
 * key is tracked by edges, and window and thread messages are forwarded. A failed profile write is
 * logged as a warning, because the caller gets no result.
 */
#include "app/core/velkor_host.h"

#include "app/core/internal/app_log.h"
#include "app/core/run_settings.h"
#include "app/core/settings_file.h"
#include "app/core/window_links.h"
#include "platform/kernel/log.h"
#include "platform/ui/dialog.h"
#include "platform/ui/wnd.h"

namespace {

// Ok falls through to the default below, so Ok gets an OK box with an information icon.
UINT BoxType(KeBoxButtons buttons)
{
    switch (buttons) {
    case KeBoxButtons::OkCancel:
        return MB_OKCANCEL | MB_ICONQUESTION;
    case KeBoxButtons::YesNo:
        return MB_YESNO | MB_ICONQUESTION;
    case KeBoxButtons::RetryCancel:
        return MB_RETRYCANCEL | MB_ICONWARNING;
    case KeBoxButtons::Ok:
        break;
    }
    return MB_OK | MB_ICONINFORMATION;
}

// IDCANCEL and any result not listed, such as a closed box, all become Cancel.
KeBoxAnswer AnswerOf(int result)
{
    switch (result) {
    case IDOK:
        return KeBoxAnswer::Ok;
    case IDYES:
        return KeBoxAnswer::Yes;
    case IDNO:
        return KeBoxAnswer::No;
    case IDRETRY:
        return KeBoxAnswer::Retry;
    default:
        return KeBoxAnswer::Cancel;
    }
}

} // namespace

KeBoxAnswer CVelkorHost::ShowMessageBox(const std::string& text, const std::string& caption, KeBoxButtons buttons)
{
    // Starts at IDCANCEL, so if nothing is stored the answer is Cancel.
    int result = IDCANCEL;
    // An empty caption takes the run settings' message title.
    const std::string title = caption.empty() ? m_runSettings.MsgTitle() : caption;
    // The lambda captures by reference, so it relies on AfxRunOnUiThread finishing the box before
    // this call returns.
    AfxRunOnUiThread([&] { result = AfxMessageBoxText(text.c_str(), title.c_str(), BoxType(buttons), nullptr); });
    return AnswerOf(result);
}

bool CVelkorHost::EscapeToggled()
{
    // The high bit of GetAsyncKeyState marks the key as down at this moment.
    const bool down = (GetAsyncKeyState(VK_ESCAPE) & 0x8000) != 0;
    // The exchange stores the new state and returns the old one in one step. Holding the key over
    // two calls gives true and then false.
    const bool wasDown = m_escapeWasDown.exchange(down);
    return down && !wasDown;
}

void CVelkorHost::SendWindowMessage(HWND window, unsigned message, int wParam, int lParam)
{
    (void)::SendMessage(window, message, WPARAM(wParam), LPARAM(lParam));
}

bool CVelkorHost::PostThreadMessage(unsigned long threadId, unsigned message, int wParam, int lParam)
{
    return ::PostThreadMessage(DWORD(threadId), message, WPARAM(wParam), LPARAM(lParam)) != FALSE;
}

void CVelkorHost::ShowStringMessage(int stringId)
{
    // The string id goes to the program's own message box through the window links, on the UI
    // thread.
    AfxRunOnUiThread([&] { (void)m_links.AskMsgBoxID(UINT(stringId), MB_OK | MB_ICONINFORMATION); });
}

void CVelkorHost::WriteProfileInt(const std::string& section, const std::string& key, int value)
{
    // Nothing is returned to the print thread, so a failed write only leaves a warning in the log.
    if (!m_profile.WriteProfileInt(section.c_str(), key.c_str(), value))
        Logf(LogLevel::Warning, kAppLogModule, "profile %s\\%s not written", section.c_str(), key.c_str());
}

void CVelkorHost::WriteProfileInts(const std::string& section, const std::vector<std::pair<std::string, int>>& values)
{
    if (!m_profile.WriteProfileInts(section.c_str(), values))
        Logf(LogLevel::Warning, kAppLogModule, "profile section %s not written", section.c_str());
}
