#pragma once
// What the desktop gives a program's windows besides drawing: tones, the window in front, the device-change
// broadcast, top-most windows and a window's system menu.
//
// Tones: Beep sounds at its pitch on the user's sound device while the program runs on the real clock; without a
// sound device, or on a test's or a faster clock, it rings the display's bell once and waits the tone's duration
// on the kernel's clock. Every tone is also kept in the tone log that tests read (ui_test::TakeTones).
#include <cstdint>
#include <functional>

#include "platform/ui/velkor_ui_export.h"
#include "platform/ui/wnd.h"

VELKOR_UI_INTERFACE_BEGIN

// A tone of frequency Hz for ms milliseconds (from any thread); TRUE. stop, when given, is looked at every
// 50 ms of the wait, and the tone ends early when it returns true.
BOOL Beep(DWORD frequency, DWORD ms, const std::function<bool()>& stop = {});
// The default system sound (type ignored): one ring of the bell, no wait; logged as a tone of 0 Hz and 0 ms.
BOOL MessageBeep(UINT type);

// The top-level window the person works in, or null.
HWND GetForegroundWindow();

// The device-change events posted to every top-level window as WM_DEVICECHANGE (from any thread).
constexpr UINT DBT_DEVICEARRIVAL = 0x8000, DBT_DEVICEREMOVECOMPLETE = 0x8004;
void AfxPostDeviceChange(UINT event);

// Whether a top-level window stays above the others (SetWindowPos with &CWnd::wndTopMost or &CWnd::wndNoTopMost).
BOOL IsWindowTopMost(HWND h);
// A picture of the window's area as it is drawn now, its children with it (a copy the caller deletes with
// DeleteObject or hands to a CBitmap); null for no window.
HBITMAP CopyWindowPicture(HWND h);

VELKOR_UI_INTERFACE_END
