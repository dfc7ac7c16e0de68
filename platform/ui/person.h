#pragma once
// What the person at the screen answers, asked by the window layer through one object: the button of a message
// box, what happens in a modal dialog, the item of a popup menu, the files, colour or font of a common dialog, the
// state of the keys, the cursor's place and the command line the program was started with. The object asked is
// the real person unless another is set: a program that must answer without one (a test) sets its own, which may
// leave any question to the real one by calling the base class.
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/gdi.h"
#include "platform/ui/uitypes.h"
#include "platform/ui/velkor_ui_export.h"

VELKOR_UI_INTERFACE_BEGIN

class CDialog;
class CMenu;
class CWnd;

// A file dialog's question: opening one file or several, or saving one, under a title, starting at a file or
// folder, offering the filter ("Name|*.a;*.b|Name2|*.c||") and, for a saved name typed without an extension, the
// extension to add ("cbk"; empty: none). The file dialog adds it again to an answer without one (SavedFileName),
// so a program's own person may answer with the name as typed.
struct FileQuestion
{
    bool open = true;
    bool multiple = false;
    std::string title;
    std::string start;
    std::string filter;
    std::string defaultExt;
    CWnd* owner = nullptr;
};

class CPerson
{
  public:
    CPerson() = default;
    virtual ~CPerson();
    CPerson(const CPerson&) = delete;
    CPerson& operator=(const CPerson&) = delete;

    // The result of the button chosen in a message box (IDOK, IDYES, ...). Without a display anyone sees, nobody
    // can answer: the default button's result at once.
    virtual int AnswerMessageBox(const std::string& text, const std::string& caption, UINT type, CWnd* owner);
    // What is done with a modal dialog once it is up (run inside its modal loop, after OnInitDialog; it ends the
    // dialog). Empty: the person works the dialog through its windows while the loop runs.
    virtual std::function<void(CDialog&)> ModalDialogAnswer(CDialog& dialog);
    // The files chosen; empty: cancelled (so without a display anyone sees).
    virtual std::vector<std::string> ChooseFiles(const FileQuestion& question);
    // True with the colour or font chosen in place; false: cancelled (so without a display anyone sees).
    virtual bool ChooseColor(COLORREF& color, CWnd* owner);
    virtual bool ChooseFont(LOGFONT& font, CWnd* owner);
    // The command of the popup menu's item chosen at screen point (x, y); 0: dismissed (so without a display
    // anyone sees).
    virtual UINT ChooseFromPopupMenu(const CMenu& menu, int x, int y, CWnd* owner);
    // Whether the key is held down, as the last input left it.
    virtual bool KeyDown(int vk);
    // Whether caps, num or scroll lock (VK_CAPITAL, VK_NUMLOCK, VK_SCROLL) is on; the toolkit does not tell, so
    // the real answer is off.
    virtual bool KeyToggled(UINT vk);
    // The cursor's place on the screen.
    virtual POINT CursorPos();
    // The top-level window the person works in (the toolkit's active window), or null.
    virtual HWND ForegroundWindow();
    // The command line the program was started with, the program's name first.
    virtual std::vector<std::string> CommandLine();
    // Where the person drops files dragged out of source: DROPEFFECT_COPY or DROPEFFECT_MOVE (one of allowed),
    // or DROPEFFECT_NONE when they are dropped nowhere that takes them (so without a display anyone sees).
    virtual DWORD DropDraggedFiles(const std::vector<std::string>& paths, DWORD allowed, CWnd* source);
};

// The person the window layer asks (the real one unless SetPerson gave another).
CPerson& ThePerson();
// Makes person the one asked from now on; null: the real one again. The caller keeps it alive while it is set.
void SetPerson(CPerson* person);

// The result of a message box's default button (the first, or the second with MB_DEFBUTTON2).
int MessageBoxDefaultResult(UINT type);

VELKOR_UI_INTERFACE_END
