#pragma once
// What the media dialogs' sources share: the dialogs' body colour, the machine's axes and units, the caption,
// item and machine helpers.
#include <memory>

#include "app/controls/media_machine.h"
#include "platform/ui/wnd.h"

class CMachineOps;
class CQVDialogEx;

constexpr COLORREF kMediaDlgBody = RGB(0xE8, 0xEB, 0xEC);
// Axes of ManualMove and ManualStopMove.
constexpr unsigned kStopAxisAll = 3;
constexpr int kYUnitsPerDot = 48;

// The dialog's caption: the text of id, in white.
void SetCaption(CQVDialogEx& dlg, UINT id);

// The item id of dlg enabled or disabled, when the dialog has it.
void EnableItem(CWnd& dlg, UINT id, BOOL on);

// The machine given, else the application driver's, kept in own.
CMediaMachine* MachineOrDriver(CMediaMachine* given, CMachineOps& machine, std::unique_ptr<CMediaMachine>& own);
