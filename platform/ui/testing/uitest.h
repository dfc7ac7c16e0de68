#pragma once
// Hooks for tests: answer message boxes, dialogs and common dialogs without a person, drive timers on a virtual
// clock, fake the cursor and key state, and take pictures of windows. Nothing here changes behaviour unless a test
// calls it.
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/gdi.h"
#include "platform/ui/uitypes.h"
#include "platform/ui/velkor_ui_export.h"

VELKOR_UI_INTERFACE_BEGIN

class CDialog;
class CWnd;

namespace ui_test {

// Timers: under a virtual clock, fires every timer falling due within the next ms milliseconds in time order,
// moving the clock to each firing, then to the end.
void AdvanceTimers(uint32_t ms);
bool HasTimer(HWND h, UINT_PTR id);
// Runs the queued events (posted messages, calls, deferred deletions) of the UI thread.
void ProcessEvents();
// How many sends from other threads the list kept for AfxServeSentMessages holds (served ones included until they
// are dropped from it).
size_t ListedSendCount();

void SetCursorPos(int x, int y);
void ClearCursorPos();
void SetKeyState(int vk, bool down);
HCURSOR CurrentCursor();
// A picture of the window as it is drawn now (the caller deletes it with DeleteBitmapHandle).
HBITMAP GrabWindow(HWND h);
// Input as the toolkit delivers it, so that it goes through the whole path (pre-translation, the message map,
// default processing by the control): msg is WM_MOUSEMOVE, WM_LBUTTONDOWN/UP/DBLCLK or WM_RBUTTONDOWN/UP at
// client point (x, y), keys the MK_ flags held.
void Mouse(HWND h, UINT msg, int x, int y, UINT keys = 0);
// The mouse leaving the window.
void MouseLeave(HWND h);
// A key going down (with the text it types, if any) or up.
void Key(HWND h, UINT vk, const char* text, bool down);

// Message boxes: the next box returns result without showing; each box shown (answered or not) is recorded.
struct MessageBoxRecord
{
    std::string text;
    std::string caption;
    UINT type;
    int result;
};
void AnswerNextMessageBox(int result);
std::vector<MessageBoxRecord> TakeMessageBoxes();
// Strict (the default under the offscreen and minimal displays): a box nobody answered returns its default
// button's result at once instead of waiting for a person (so do file, colour and font dialogs: cancelled), and
// is recorded with that result. Off: real boxes are shown.
void SetUnansweredBoxesReturn(bool strict);

// Modal dialogs: the next DoModal runs fn inside its modal loop (after OnInitDialog); fn ends the dialog.
void AnswerNextDialog(std::function<void(CDialog&)> fn);

// Common dialogs: the next file dialog returns these paths (empty: cancelled).
void AnswerNextFileDialog(std::vector<std::string> paths);
void AnswerNextColorDialog(bool ok, COLORREF color);
void AnswerNextFontDialog(bool ok, const LOGFONT& font);
// Popup menus: the next TrackPopupMenu returns this command id (0: dismissed).
void AnswerNextPopupMenu(UINT command);

} // namespace ui_test

VELKOR_UI_INTERFACE_END
