#pragma once
// What the program hands the main window of this room, through the main window's hooks (the main window never
// includes this room): the pages of its tabs, made on their first choice, the access level applied to them, and
// the password command's dialog.
#include <cstdint>

#include "platform/ui/wnd.h"

class CVelkorApp;

// The page of a main-window tab made over parent: 0 the print options page, 3 the maintenance view (its
// settings loaded, its first page shown); null for the other tabs or when the window cannot be made. The main
// window owns and deletes it.
CWnd* MakeMachinePage(CVelkorApp& app, int tab, CWnd* parent);
// The password command's flags of level to the print options page and the maintenance view's pages, each that
// exists (either may be null).
void ApplyMachineAccessLevel(CWnd* printOptions, CWnd* maintView, uint32_t level);
// A restored backup reloaded into the pages that exist (either may be null): the print options page reloads its
// fields from the parameter block; the maintenance view reloads its settings and its exchanged pages show them.
void ReloadMachinePages(CWnd* printOptions, CWnd* maintView);
// The unit (0 mm, 1 inch, 2 mil) with its text to the print options page and the maintenance view's pages that
// take it, each that exists (either may be null).
void SetMachineUiUnit(CWnd* printOptions, CWnd* maintView, int unit, const char* text);
// The main window's status handling while the maintenance view is shown (page: the main window's current page;
// nothing for another window): the head state grid takes the boards' new values, and the head height page the
// carriage-height module's state and position, each while its page is visible.
void RefreshMachineHeadPage(CWnd* page);
void ShowMachineModuleState(CWnd* page, unsigned stateBits, unsigned position);
// What the application hands the maintenance view's pages through the main window (nothing for another window or
// a page not made): a waveform's name, the media thickness the application set (its block's value), the Y step
// scale factor.
void ShowMachineWaveformName(CWnd* maintView, LPCTSTR name);
void ShowMachineMediaThickness(CWnd* maintView, float mm);
void SetMachineStepFactor(CWnd* maintView, float factor);
// The print options page shows the media as measured (after a media measurement); nothing for another window.
void ShowMeasuredMedia(CWnd* printOptions);
// The password command: the level the operator's code opens, 0 when the dialog was cancelled.
UINT AskMaintenanceLevel(CVelkorApp& app, CWnd* parent);
