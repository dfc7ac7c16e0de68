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
// The print options page shows the media as measured (after a media measurement); nothing for another window.
void ShowMeasuredMedia(CWnd* printOptions);
// The password command: the level the operator's code opens, 0 when the dialog was cancelled.
UINT AskMaintenanceLevel(CVelkorApp& app, CWnd* parent);
