#pragma once
// The host seam: what the print-job library takes from the application and the window system. The main program
// implements it over the UI layer and hands it to its driver's context at start-up (CKeContext::SetHost); a test
// hands a scripted host to its own context. Without a host a message box traces its text and takes the safe answer
// (OK, No, Cancel), and Escape never toggles.
#include "jobdriver/kestrin_export.h"
#include <string>
#include <utility>
#include <vector>

KESTRIN_INTERFACE_BEGIN

struct HWND__;
using HWND = HWND__*;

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

    // ---- Job events and the language pack's messages. Without an override an event goes nowhere (a post
    // reports failure) and a message by string id is logged.
    // Delivers a message to a window and returns once the window has handled it.
    virtual void SendWindowMessage(HWND window, unsigned message, int wParam, int lParam);
    // Queues a message to a thread; false when it could not be queued.
    virtual bool PostThreadMessage(unsigned long threadId, unsigned message, int wParam, int lParam);
    // Shows the main program's message with this string id (its text is the main program's).
    virtual void ShowStringMessage(int stringId);
    // Writes a whole number into the main program's profile; without an override nothing is written.
    virtual void WriteProfileInt(const std::string& section, const std::string& key, int value);
    // Writes several whole numbers of one section in one write: a reader (or a crash) sees all of them new or
    // none. Without an override nothing is written.
    virtual void WriteProfileInts(const std::string& section, const std::vector<std::pair<std::string, int>>& values);
};

// A message of the main program's language pack by its string id, through the host given (logged without one).
void KeStringMessage(CKestrinHost* host, int stringId);

// A message box through the host given, or without one the text in the log and the safe answer for the buttons.
KeBoxAnswer KeMessageBox(CKestrinHost* host, const std::string& text, const std::string& caption = "",
                         KeBoxButtons buttons = KeBoxButtons::Ok);
// Several keys of one section in one profile write through the host given; nothing without one.
void KeProfileWriteInts(CKestrinHost* host, const char* section,
                        const std::vector<std::pair<std::string, int>>& values);

KESTRIN_INTERFACE_END
