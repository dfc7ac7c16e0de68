#pragma once
// The host seam: what the print-job library takes from the application and the window system. The main program
// implements it over the UI layer and installs it at start-up; tests install a scripted host. Without a host a
// message box traces its text and takes the safe answer (OK, No, Cancel), and Escape never toggles.
#include <string>

enum class KeBoxButtons { Ok, OkCancel, YesNo, RetryCancel };
enum class KeBoxAnswer { Ok, Cancel, Yes, No, Retry };

class CKestrinHost
{
  public:
    virtual ~CKestrinHost() = default;
    // Shows a message box (blocking until the operator answers) and returns the answer.
    virtual KeBoxAnswer ShowMessageBox(const std::string& text, const std::string& caption, KeBoxButtons buttons) = 0;
    // True when the operator pressed Escape since the last call: the toggle that long machine operations poll
    // between their steps.
    virtual bool EscapeToggled() = 0;
};

// Installs the host (null: none). The caller keeps it alive while it is installed.
void SetKestrinHost(CKestrinHost* host);
CKestrinHost* GetKestrinHost();

// A message box through the host, or without one the text in the log and the safe answer for the buttons.
KeBoxAnswer KeMessageBox(const std::string& text, const std::string& caption = "",
                         KeBoxButtons buttons = KeBoxButtons::Ok);
// The Escape toggle through the host; false without one.
bool KeEscapeToggled();
