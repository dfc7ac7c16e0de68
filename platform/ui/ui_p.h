#pragma once
// Private to the layer: the toolkit types behind the public handles.
#include <QFont>
#include <QImage>
#include <QRegion>
#include <QString>
#include <functional>
#include <string>

#include "platform/ui/gdi.h"

struct HRGN__
{
    QRegion r;
    // A region given to a window belongs to it: deleting it through its object only lets go of it.
    bool windowOwned = false;
};

namespace ui_p {

inline uint32_t ToArgb(COLORREF c)
{
    return 0xFF000000u | (uint32_t(GetRValue(c)) << 16) | (uint32_t(GetGValue(c)) << 8) | GetBValue(c);
}
inline COLORREF ToColorref(uint32_t argb)
{
    return RGB((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF);
}
inline QString Q(const char* s, int len = -1)
{
    return QString::fromUtf8(s ? s : "", len);
}

// A toolkit image over the bitmap's own pixels (no copy): painting into it paints the bitmap.
inline QImage Wrap(HBITMAP b)
{
    return QImage(reinterpret_cast<uchar*>(b->bits.data()), b->cx, b->cy, b->cx * 4,
                  QImage::Format_ARGB32_Premultiplied);
}
// A toolkit image over an icon's own pixels (no copy; copy it before the icon may go).
inline QImage WrapIcon(HICON ic)
{
    return QImage(reinterpret_cast<const uchar*>(ic->bits.data()), ic->cx, ic->cy, ic->cx * 4,
                  QImage::Format_ARGB32_Premultiplied);
}
// A copy of a toolkit image as a new handle.
HBITMAP FromImage(const QImage& img);

// Creates the application object when none exists yet (first call from the main thread) and sets up the fonts.
void EnsureApp();
// True under the offscreen and minimal displays, where nobody could answer a box or a menu.
bool HeadlessDisplay();
QFont FontFromLogFont(const LOGFONT& lf);

} // namespace ui_p

class QWidget;
class QObject;
class QEvent;
class CWnd;

namespace ui_p {

// Control side of the window layer (controls.cpp).
// Makes the toolkit widget of a known window class (null for an unknown class: the caller makes a plain one).
QWidget* CreateControlWidget(const std::string& cls, DWORD style, QWidget* parent);
// Wires the control's notifications to its parent once the handle exists.
void ConnectControl(HWND h, QWidget* w, const std::string& cls, DWORD style);
// The layer's stand-in object for a window of that class.
CWnd* MakeWrapper(const std::string& cls);
bool ControlGetText(QWidget* w, std::string& out);
bool ControlSetText(QWidget* w, const std::string& text);
// Default processing of control messages (BM_SETCHECK, ...); false when the message is not a control message.
bool ControlDefProc(HWND h, QWidget* w, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result);
// The state of an owner-drawn button for its next drawing.
bool ButtonIsDown(QWidget* w);

// Window side used by controls and dialogs (wnd.cpp).
QWidget* WidgetOf(HWND h);
HWND HandleOf(const QObject* w);
std::string ClassOf(HWND h);
// Registers an existing toolkit widget (the edit inside a combo box) as a child window.
HWND AdoptWidget(QWidget* w, HWND parent, const std::string& cls, DWORD style, UINT id);
// Sends a notification from control h to its parent: WM_COMMAND with the code.
void NotifyParent(HWND h, UINT code);
LRESULT NotifyParentNm(HWND h, UINT code);
void ScrollNotify(HWND h, bool vertical, UINT code, int pos);
// The scroll-bar notification code of a slider action; false for actions that notify nothing.
bool ScrollCodeOfSliderAction(int action, UINT& code);
// Runs fn on the UI thread after the current event (inside whatever loop is running).
void PostCall(std::function<void()> fn);
// Creates a window of a class with a toolkit widget; the parent is null for top-level windows.
HWND CreateWindowRec(CWnd* owner, const std::string& cls, const std::string& text, DWORD style, DWORD exStyle,
                     const RECT& rc, HWND parent, UINT id, bool isDialog);

} // namespace ui_p
