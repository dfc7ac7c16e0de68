#include "app/controls/internal/media_dlg_parts.h"

#include "app/controls/media_machine.h"
#include "platform/ui/wnd.h"
#include "skin/qvdialogex.h"

namespace {

constexpr COLORREF kCaptionText = RGB(255, 255, 255);

} // namespace

void SetCaption(CQVDialogEx& dlg, UINT id)
{
    CString caption;
    caption.LoadString(id);
    dlg.SetIconText(nullptr, caption, kCaptionText);
}

void EnableItem(CWnd& dlg, UINT id, BOOL on)
{
    if (CWnd* item = dlg.GetDlgItem(static_cast<int>(id))) item->EnableWindow(on);
}

// The machine given, else the application driver's, kept in own.
CMediaMachine* MachineOrDriver(CMediaMachine* given, CMachineOps& machine, std::unique_ptr<CMediaMachine>& own)
{
    if (given) return given;
    own = MakeDriverMediaMachine(machine);
    return own.get();
}
