#pragma once
// Private to the layer: the record behind every window handle, the registry of handles, the message that is being
// handled, and the window-side calls that the dispatcher, the toolkit events and the windows share.
#include <QHash>
#include <QPointer>
#include <QScrollBar>
#include <QSize>
#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/ui/internal/toolkit.h"
#include "platform/ui/wnd.h"

class QEvent;

namespace ui_p {

struct Rec
{
    HWND h = nullptr;
    QPointer<QWidget> widget;
    CWnd* perm = nullptr;
    std::unique_ptr<CWnd> wrapper;
    std::string cls;
    DWORD style = 0;
    DWORD exStyle = 0;
    int ctrlId = 0;
    std::string text;
    HWND parent = nullptr;
    std::vector<HWND> children;
    CFont* font = nullptr;
    HICON iconBig = nullptr, iconSmall = nullptr;
    HRGN region = nullptr;
    HBITMAP paintImage = nullptr; // the picture of the paint in progress, else none
    HBITMAP paintKept = nullptr;  // the window's paint picture, kept from paint to paint while its size holds
    QRect paintArea;              // the part of the window the paint in progress shows
    HBITMAP overlay = nullptr;
    bool overlayNc = false;
    bool destroying = false; // DestroyRec has begun: the window answers until it is gone, but is destroyed once
    bool trackLeave = false;
    bool lastDown = false;
    bool ownEnabled = true;
    bool isDialog = false;
    bool ownsWidget = true;
    bool native = false; // a control of the toolkit paints its own background
    // The window's own scroll bars (not windows of their own) and their positions, which only the program moves.
    QPointer<QScrollBar> vbar, hbar;
    QSize lastSize{-1, -1}; // client size of the last WM_SIZE
    LPARAM lastMouse = 0;   // client point of the last mouse message
    int vpos = 0, hpos = 0;
    UINT vArrows = 0, hArrows = 0;
};

extern std::mutex g_regLock; // guards g_recs and g_nextHandle; taken alone, never while calling out
extern std::unordered_map<uintptr_t, std::unique_ptr<Rec>> g_recs;
extern uintptr_t g_nextHandle;
extern QHash<const QObject*, HWND> g_byWidget; // UI thread only

// Input state of the UI thread.
extern HWND g_capture;
extern HCURSOR g_cursor;
extern HWND g_cursorWindow;
extern std::atomic<uint8_t> g_keys[256];

// The UI thread object (the application, or the first thread object made).
extern CWinThread* g_thread;
// While set, every input message of the UI thread comes here before any pre-translation; true: taken (a rectangle
// tracker's loop holds the mouse and the keys so).
extern std::function<bool(const MSG&)> g_inputGrab;
// Alt+Space on a window: shows the system menu of its top-level window (the desktop side sets it while the library
// loads); false when that window has none, and the key goes on as any other.
extern bool (*g_systemMenuKey)(HWND h);

Rec* RecOf(HWND h);
[[nodiscard]] bool Alive(HWND h);

// The toolkit event whose message is being handled, so that default processing can hand it to the widget.
struct NativeCtx
{
    HWND h; // by handle: a handler may destroy the window, and its record with it
    QEvent* ev;
    UINT msg;
    bool nativeDone;
};
extern thread_local std::vector<NativeCtx*> t_native;
extern thread_local std::vector<MSG> t_current;
void CallNative(NativeCtx* ctx);

// A fully transparent picture to draw over a window: what is left unpainted shows the widget below.
HBITMAP NewOverImage(int cx, int cy);
// Makes the part area of a picture transparent.
void ClearArea(HBITMAP img, const QRect& area);
void DrawOverWidget(QWidget* w, HBITMAP img);

// Calls the window's procedure with the message (on the UI thread).
LRESULT Dispatch(HWND h, UINT msg, WPARAM wp, LPARAM lp);
LRESULT DefaultProc(HWND h, UINT msg, WPARAM wp, LPARAM lp);
// The left button went down on the window's caption at screen point at: the window follows the mouse until the
// button is released.
void StartCaptionDrag(HWND h, CPoint at);
void DestroyRec(HWND h);

// Toolkit events (wnd_events.cpp).
// The filter that turns the widgets' events into messages; made once with the application.
void StartEventHost();
QObject* EventHost();
UINT VkOf(int key);
// WM_SIZE at once when the size changed, also for a hidden window (the toolkit tells hidden widgets later).
void SendSize(HWND h);
// Puts the window's scroll bars along its right and bottom edges.
void LayoutBars(Rec* r);
QSize ClientSize(Rec* r);
QScrollBar* MakeBar(Rec* r, bool vertical);

// Window side used by controls and dialogs.
QWidget* WidgetOf(HWND h);
HWND HandleOf(const QObject* w);
std::string ClassOf(HWND h);
// Registers an existing toolkit widget (the edit inside a combo box) as a child window.
HWND AdoptWidget(QWidget* w, HWND parent, const std::string& cls, DWORD style, UINT id);
// Sends a notification from control h to its parent: WM_COMMAND with the code.
void NotifyParent(HWND h, UINT code);
LRESULT NotifyParentNm(HWND h, UINT code);
// Sends WM_NOTIFY with a notification record that starts with nm (its sender and id filled in here).
LRESULT NotifyParentRecord(HWND h, NMHDR* nm);
void ScrollNotify(HWND h, bool vertical, UINT code, int pos);
// Sends NM_RELEASEDCAPTURE to the slider's parent when the mouse button goes up after a click that did not drag
// the thumb (a drag's end notifies from the slider's release signal).
void InstallSliderReleaseNotify(HWND h, QWidget* slider);
// Sends NM_RCLICK to the parent of control h when the right mouse button goes up over widget (the tab strip, a
// list view's rows).
void InstallRightClickNotify(HWND h, QWidget* widget);
// The scroll-bar notification code of a slider action; false for actions that notify nothing.
bool ScrollCodeOfSliderAction(int action, UINT& code);
// Creates a window of a class with a toolkit widget; the parent is null for top-level windows.
HWND CreateWindowRec(CWnd* owner, const std::string& cls, const std::string& text, DWORD style, DWORD exStyle,
                     const RECT& rc, HWND parent, UINT id, bool isDialog);

// What windows ask of the kinds of control. The controls give theirs while the library loads
// (SetControlKinds), so that the windows do not depend on the controls built on them. Until then every window is
// a plain one.
class ControlKinds
{
  public:
    virtual ~ControlKinds() = default;
    // Makes the toolkit widget of a known window class (null for an unknown class: the caller makes a plain one).
    virtual QWidget* CreateWidget(const std::string& cls, DWORD style, QWidget* parent);
    // Wires the control's notifications to its parent once the handle exists.
    virtual void Connect(HWND h, QWidget* w, const std::string& cls, DWORD style);
    // The layer's stand-in object for a window of that class.
    virtual CWnd* MakeWrapper(const std::string& cls);
    virtual bool GetText(QWidget* w, std::string& out);
    virtual bool SetText(QWidget* w, const std::string& text);
    // Default processing of control messages (BM_SETCHECK, ...); false when the message is not a control message.
    virtual bool DefProc(HWND h, QWidget* w, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result);
    // The state of an owner-drawn button for its next drawing.
    virtual bool ButtonIsDown(QWidget* w);
    // The window's style changed from old to now (ModifyStyle): the control shows its new kind.
    virtual void StyleChanged(const std::string& cls, QWidget* w, DWORD old, DWORD now);
};
// Keeps kinds (which lives as long as the library); returns true so that it can initialise a constant.
[[nodiscard]] bool SetControlKinds(ControlKinds* kinds);
ControlKinds& Controls();

} // namespace ui_p
