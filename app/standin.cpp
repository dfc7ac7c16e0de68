/*
 * Builds a modeless dialog from an in-memory template. Show lays out a list box and a Close button
 * and creates the window. OnInitDialog fills the list with the lines given at construction and
 * logs where the button sits. OK and Cancel both go through Close, which destroys the window and
 * then posts the quit message, so the program's message loop ends with status 0.
 */
#include "app/standin.h"

#include "platform/kernel/log.h"
#include "platform/ui/controls.h"
#include "platform/ui/resource.h"

namespace {

constexpr UINT kListId = 1000;

} // namespace

CStandInDlg::CStandInDlg(std::vector<std::string> lines) : m_lines(std::move(lines)) {}

BOOL CStandInDlg::Show()
{
    CDialogTemplate t;
    t.cx = 300;
    t.cy = 130;
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE | DS_MODALFRAME;
    t.caption = kTitle;
    t.items.push_back({kListId, "ListBox", WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL, 0, 7, 7, 286, 96, ""});
    t.items.push_back(
        {IDOK, "Button", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 243, 109, 50, 14, "Close"});
    // With no parent the window is top-level. Show returns CreateIndirect's result.
    return CreateIndirect(t, nullptr);
}

BOOL CStandInDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    auto* list = static_cast<CListBox*>(GetDlgItem(kListId));
    for (const std::string& line : m_lines)
        list->AddString(line.c_str());
    // Where the Close button lies in the window, for whoever drives the program from outside (the real-window
    // tests): the window's client pixels.
    CRect window, button;
    GetWindowRect(&window);
    GetDlgItem(IDOK)->GetWindowRect(&button);
    Logf(LogLevel::Info, "velkor", "the stand-in window is shown; its Close button at %d,%d size %dx%d",
         int(button.left - window.left), int(button.top - window.top), int(button.Width()), int(button.Height()));
    return TRUE;
}

void CStandInDlg::OnOK()
{
    Close();
}

void CStandInDlg::OnCancel()
{
    Close();
}

void CStandInDlg::Close()
{
    Log(LogLevel::Info, "velkor", "the stand-in window was closed");
    DestroyWindow();
    AfxPostQuitMessage(0);
}
