#pragma once
// The window layer's test library (VelkorUiTesting, linked by tests only): a scripted person that answers message
// boxes, dialogs, menus and common dialogs and sets the key state, the cursor's place and the command line; timers
// fired on a virtual clock; input delivered through the toolkit; pictures of windows. A program that calls any of
// the answering functions has the scripted person set from its start: a question it holds no answer for goes to
// the real person (see platform/ui/person.h), unless the unanswered boxes return at once.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/gdi.h"
#include "platform/ui/uitypes.h"

class CDialog;
class CWnd;

namespace ui_test {

// The layout of a window as a person sees it, one line a fault: a visible window under it that has no size,
// leaves its parent's client area, overlaps a visible sibling (a group box may hold its siblings), or whose text
// (a static's, a button's, a check box's or radio button's beside its mark) does not fit it in its own font.
std::vector<std::string> LayoutFaults(HWND window);

// The contrast ratio of two colours by their relative luminance: (lighter + 0.05) / (darker + 0.05), 1 to 21.
double ContrastRatio(COLORREF a, COLORREF b);
// The words of three letters or more in text that are not among allowed (a letter or two is a name or a unit); an
// allowed entry of several words is a name taken whole, and a run of text holding a slash is a path.
std::vector<std::string> EnglishWords(const std::string& text, const std::vector<std::string>& allowed);
// The texts a person reads, watched from construction to destruction (one watch at a time): every text a device
// context draws into a window and every list row painted in its own colours, and the labels, buttons, boxes, edits
// and combo boxes the toolkit paints.
class CTextWatch
{
  public:
    CTextWatch();
    ~CTextWatch();
    CTextWatch(const CTextWatch&) = delete;
    CTextWatch& operator=(const CTextWatch&) = delete;
    // Forgets the texts painted so far.
    void Clear();
    // One line a text in root (painted since the last Clear, or a visible, enabled control's) that stands against
    // its ground at less than least to 1; screen(x, y) is the colour on the screen at a screen point. How each
    // ground is measured is said beside the code.
    std::vector<std::string> ContrastFaults(HWND root, const std::function<COLORREF(int, int)>& screen,
                                            double least = 4.5) const;
    // One line a text in root (a control's own, not an edit's or a list's; or painted since the last Clear) with
    // English words outside allowed.
    std::vector<std::string> EnglishFaults(HWND root, const std::vector<std::string>& allowed) const;
    // Both, each line after what it says ("too little contrast: ", "not in the program's language: ").
    std::vector<std::string> Faults(HWND root, const std::function<COLORREF(int, int)>& screen,
                                    const std::vector<std::string>& allowed) const;

  private:
    struct Painted;
    std::shared_ptr<Painted> m_painted;
};

// Timers: under a virtual clock, fires every timer falling due within the next ms milliseconds in time order,
// moving the clock to each firing, then to the end.
void AdvanceTimers(uint32_t ms);
bool HasTimer(HWND h, UINT_PTR id);
// Runs the queued events (posted messages, calls, deferred deletions) of the UI thread.
void ProcessEvents();
// Waits, in real time, until an event arrives for the UI thread (a message posted or sent from another thread, a
// call) or maxMs milliseconds have passed, and runs what arrived: a loop that waits for other threads to post
// their results sleeps between them instead of spinning.
void WaitForEvents(int maxMs);
// How many sends from other threads the list kept for AfxServeSentMessages holds (served ones included until they
// are dropped from it).
size_t ListedSendCount();

void SetCursorPos(int x, int y);
void ClearCursorPos();
// The window GetForegroundWindow answers (null: none), until ClearForegroundWindow.
void SetForegroundWindow(HWND h);
void ClearForegroundWindow();
// The tones Beep and MessageBeep played since the last call (from the first call on; before it none are kept).
struct Tone
{
    DWORD frequency;
    DWORD ms;
};
std::vector<Tone> TakeTones();
void SetKeyState(int vk, bool down);
HCURSOR CurrentCursor();
// A picture of the window as it is drawn now (the caller deletes it with DeleteBitmapHandle).
HBITMAP GrabWindow(HWND h);
// Pixel checks on a picture: how many pixels of rc have colour c; the colours of among met going down column x
// from top to bottom, each run of one colour once, in order.
int CountPixels(const CBitmap& picture, const CRect& rc, COLORREF c);
std::vector<COLORREF> ColourRuns(const CBitmap& picture, int x, int top, int bottom,
                                 const std::vector<COLORREF>& among);
// Input as the toolkit delivers it, so that it goes through the whole path (pre-translation, the message map,
// default processing by the control): msg is WM_MOUSEMOVE, WM_LBUTTONDOWN/UP/DBLCLK or WM_RBUTTONDOWN/UP at
// client point (x, y), keys the MK_ flags held.
void Mouse(HWND h, UINT msg, int x, int y, UINT keys = 0);
// The same input queued: it arrives, in order, inside the next loop that takes the mouse (a rectangle tracker's,
// which a press starts).
void QueueMouse(HWND h, UINT msg, int x, int y, UINT keys = 0);
// The mouse leaving the window.
void MouseLeave(HWND h);
// A key going down (with the text it types, if any) or up.
void Key(HWND h, UINT vk, const char* text, bool down);
// A press of a key held down, as the keyboard repeats it (after a Key down).
void KeyRepeat(HWND h, UINT vk, const char* text);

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
// is recorded with that result. Off: the real person is asked (who, without a display anyone sees, answers so too).
void SetUnansweredBoxesReturn(bool strict);

// Modal dialogs: the next DoModal runs fn inside its modal loop (after OnInitDialog); fn ends the dialog.
void AnswerNextDialog(std::function<void(CDialog&)> fn);
// Drops the dialog answers no dialog took (an answer kept for a dialog that must not come); how many there were.
size_t DropDialogAnswers();

// Common dialogs: the next file dialog returns these paths (empty: cancelled).
void AnswerNextFileDialog(std::vector<std::string> paths);
void AnswerNextColorDialog(bool ok, COLORREF color);
void AnswerNextFontDialog(bool ok, const LOGFONT& font);
// Popup menus: the next TrackPopupMenu returns this command id (0: dismissed).
void AnswerNextPopupMenu(UINT command);
// Files dragged out of a window: the next drag ends with this effect (DROPEFFECT_COPY, _MOVE or _NONE); every
// drag's paths are kept, in order, until taken. A drag without an answer ends as none.
void AnswerNextDrag(DWORD effect);
std::vector<std::vector<std::string>> TakeDraggedFiles();

// The items of a frame's menu bar as command update left them.
struct MenuItemState
{
    UINT id;
    std::string text;
    bool enabled;
    bool checked;
};
std::vector<MenuItemState> FrameMenuItems(HWND frame);
// The items of the last popup menu shown (sub-menus walked into), as it was when shown.
std::vector<MenuItemState> LastPopupMenuItems();
// Where the last popup menu was shown: its top-left corner on the screen.
POINT LastPopupMenuPoint();
// Chooses a menu item of the frame's menu bar as a person would (after command update); false when there is no
// such item or it is disabled.
bool ChooseFrameMenuItem(HWND frame, UINT id);
// Drops files on a window through the toolkit's drop of file URLs (enter, then drop).
void DropFiles(HWND h, const std::vector<std::string>& paths);
// The command line the application's ParseCommandLine reads instead of the process's own (program name first);
// empty: the process's own again.
void SetCommandLine(const std::vector<std::string>& args);
// The toggle state of caps, num and scroll lock (VK_CAPITAL, VK_NUMLOCK, VK_SCROLL) that the status bar shows.
void SetKeyToggled(UINT vk, bool on);

} // namespace ui_test
