#pragma once
// The main program's side of the print-job library's host seam, over the window layer: job events go to the UI
// thread as thread messages, message boxes through the program's own message box, the print thread's profile
// writes into the application's profile. Start-up hands it to the driver's context and shut-down takes it back.
#include "jobdriver/kestrin_host.h"

#include <atomic>

class CWindowLinks;
class CRunSettings;
class CSettingsFile;

class CVelkorHost : public CKestrinHost
{
  public:
    // The seam over the run settings (the message title), the window links (the program's message box) and
    // the profile; each outlives the host.
    CVelkorHost(const CRunSettings& runSettings, CWindowLinks& links, CSettingsFile& profile)
        : m_runSettings(runSettings), m_links(links), m_profile(profile)
    {
    }

    // Shown on the UI thread (a worker waits for the answer there, served like a send).
    KeBoxAnswer ShowMessageBox(const std::string& text, const std::string& caption, KeBoxButtons buttons) override;
    // A press of Escape since the last call: the key seen down now and not at the last call.
    bool EscapeToggled() override;
    void SendWindowMessage(HWND window, unsigned message, int wParam, int lParam) override;
    bool PostThreadMessage(unsigned long threadId, unsigned message, int wParam, int lParam) override;
    // The program's message box with the text of the string id, on the UI thread.
    void ShowStringMessage(int stringId) override;
    void WriteProfileInt(const std::string& section, const std::string& key, int value) override;
    void WriteProfileInts(const std::string& section, const std::vector<std::pair<std::string, int>>& values) override;

  private:
    const CRunSettings& m_runSettings;
    CWindowLinks& m_links;
    CSettingsFile& m_profile;
    std::atomic<bool> m_escapeWasDown{false};
};
