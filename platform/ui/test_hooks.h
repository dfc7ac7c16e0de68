#pragma once
// What the layer's test library (VelkorUiTesting, testing/) needs of the layer's insides: its timers, the widget
// behind a window, whether a loop holds the input, the toolkit's keys and the tones played. Exported on purpose,
// so that a test of a program built on the shared library drives the one window layer every library of the
// program uses (a second, static copy of the layer would hold windows, timers and input of its own). No product
// code calls these; the names are the layer's own words, without a toolkit type beyond its name.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/uitypes.h"
#include "platform/ui/velkor_ui_export.h"

class QWidget;

VELKOR_UI_INTERFACE_BEGIN

namespace ui_hooks {

// Makes the toolkit's application object when there is none yet (as the first window does).
void StartToolkit();
// True under the offscreen and minimal displays, where nobody could answer a box or a menu.
bool HeadlessDisplay();

// A timer fallen due: its window, its id and when it fell due on the kernel clock.
struct DueTimer
{
    HWND h;
    UINT_PTR id;
    uint64_t due;
};
// The earliest timer due at or before limit, moved on by its interval; false when none.
bool TakeDueTimer(uint64_t limit, DueTimer& out);
// Hands the window its WM_TIMER for id at once, when the window is still there (on the UI thread).
void FireTimer(HWND h, UINT_PTR id);
bool HasTimer(HWND h, UINT_PTR id);
// Sends from other threads not yet served or dropped from the list AfxServeSentMessages keeps.
size_t ListedSends();

// The toolkit widget of a window; null without one.
QWidget* WidgetOf(HWND h);
// Whether a loop (a rectangle tracker's) holds the UI thread's input right now.
bool InputGrabbed();
// The virtual key of a toolkit key code.
UINT VirtualKeyOf(int toolkitKey);

// A text as it was painted: the window it was painted on, its colour, and either the ground painted with it (an
// opaque device context's background, a list row's background) or the pixels its glyphs cover in the window.
struct PaintedText
{
    HWND window;
    std::string text;
    COLORREF colour;
    bool groundPainted;
    COLORREF ground;
    std::vector<POINT> glyphs;
};
// painted is called for every text a device context draws into a window's picture and every row of a list view with
// its own colours, on the drawing thread; repainted when an area of a window (client coordinates) is painted
// afresh, so that the texts painted there before are gone. Null: nobody listens.
void SetTextListener(std::function<void(const PaintedText&)> painted, std::function<void(HWND, const RECT&)> repainted);

// Called for every tone played, on the playing thread; null: nobody listens.
void SetToneListener(std::function<void(DWORD frequency, DWORD ms)> listener);

} // namespace ui_hooks

VELKOR_UI_INTERFACE_END
