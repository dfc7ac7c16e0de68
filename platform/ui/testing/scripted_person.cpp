// The test library's person: answers queued by the test, taken in order, each question with none left going to
// the real person (or, while unanswered boxes return at once, given the default answer); every message box is
// recorded with its result. Set as the window layer's person from the program's start.
#include <QCoreApplication>
#include <array>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

#include "platform/ui/menu.h"
#include "platform/ui/person.h"
#include "platform/ui/test_hooks.h"
#include "platform/ui/testing/uitest.h"

namespace {

class CScriptedPerson : public CPerson
{
  public:
    // Installing from the constructor and uninstalling from the destructor ties the layer's person
    // to g_scripted's lifetime.
    CScriptedPerson() { SetPerson(this); }
    ~CScriptedPerson() override { SetPerson(nullptr); }

    std::mutex lock; // guards everything below
    std::deque<int> boxAnswers;
    // Each box shown is recorded here, whether the queue, the strict default or the real person
    // answered it.
    std::vector<ui_test::MessageBoxRecord> boxes;
    std::deque<std::function<void(CDialog&)>> dialogAnswers;
    std::deque<std::vector<std::string>> fileAnswers;
    // first says whether the dialog was confirmed; second is used only when first is true.
    std::deque<std::pair<bool, COLORREF>> colorAnswers;
    std::deque<std::pair<bool, LOGFONT>> fontAnswers;
    std::deque<UINT> popupAnswers;
    std::deque<DWORD> dragAnswers;
    std::vector<std::vector<std::string>> dragged;
    std::vector<ui_test::MenuItemState> lastPopup;
    POINT lastPopupAt{};
    int strict = -1; // -1: strict when the display is the offscreen one
    // An unset entry lets the real key state through.
    std::array<std::optional<bool>, 256> keys;
    // Indexed by ToggleIndex; unlike keys, it never falls back to the base person.
    std::array<bool, 3> toggled{};
    std::optional<POINT> cursor;
    std::optional<HWND> foreground;
    std::vector<std::string> commandLine;

    int AnswerMessageBox(const std::string& text, const std::string& caption, UINT type, CWnd* owner) override
    {
        std::optional<int> answer = Take(boxAnswers);
        // Precedence: a queued answer first, then in strict mode the type's default result, then
        // the real person.
        if (!answer && Strict()) answer = MessageBoxDefaultResult(type);
        int result = answer ? *answer : CPerson::AnswerMessageBox(text, caption, type, owner);
        // Locked again only for the record, since Take released the lock and the real person's
        // answer may take long.
        std::lock_guard<std::mutex> g(lock);
        boxes.push_back({text, caption, type, result});
        return result;
    }

    std::function<void(CDialog&)> ModalDialogAnswer(CDialog& dialog) override
    {
        std::optional<std::function<void(CDialog&)>> answer = Take(dialogAnswers);
        return answer ? *answer : CPerson::ModalDialogAnswer(dialog);
    }

    std::vector<std::string> ChooseFiles(const FileQuestion& question) override
    {
        if (std::optional<std::vector<std::string>> answer = Take(fileAnswers)) return *answer;
        // In strict mode no file is chosen.
        return Strict() ? std::vector<std::string>() : CPerson::ChooseFiles(question);
    }

    bool ChooseColor(COLORREF& color, CWnd* owner) override
    {
        if (std::optional<std::pair<bool, COLORREF>> answer = Take(colorAnswers)) {
            if (answer->first) color = answer->second;
            return answer->first;
        }
        // In strict mode the dialog counts as cancelled and color is left unchanged.
        return !Strict() && CPerson::ChooseColor(color, owner);
    }

    bool ChooseFont(LOGFONT& font, CWnd* owner) override
    {
        if (std::optional<std::pair<bool, LOGFONT>> answer = Take(fontAnswers)) {
            if (answer->first) font = answer->second;
            return answer->first;
        }
        return !Strict() && CPerson::ChooseFont(font, owner);
    }

    UINT ChooseFromPopupMenu(const CMenu& menu, int x, int y, CWnd* owner) override
    {
        {
            std::vector<ui_test::MenuItemState> items;
            // The menu is walked outside the lock, and its items are stored even when a queued
            // answer follows.
            WalkMenu(menu, items);
            std::lock_guard<std::mutex> g(lock);
            lastPopup = std::move(items);
            lastPopupAt = POINT{x, y};
        }
        if (std::optional<UINT> answer = Take(popupAnswers)) return *answer;
        return CPerson::ChooseFromPopupMenu(menu, x, y, owner);
    }

    bool KeyDown(int vk) override
    {
        {
            std::lock_guard<std::mutex> g(lock);
            // Bounds-checked so a virtual key outside 0 to 255 never indexes keys.
            if (vk >= 0 && vk < 256 && keys[size_t(vk)]) return *keys[size_t(vk)];
        }
        return CPerson::KeyDown(vk);
    }

    bool KeyToggled(UINT vk) override
    {
        const int i = ToggleIndex(vk);
        std::lock_guard<std::mutex> g(lock);
        // Keys other than the three toggle keys always read as off.
        return i >= 0 && toggled[size_t(i)];
    }

    POINT CursorPos() override
    {
        {
            std::lock_guard<std::mutex> g(lock);
            if (cursor) return *cursor;
        }
        return CPerson::CursorPos();
    }

    HWND ForegroundWindow() override
    {
        {
            std::lock_guard<std::mutex> g(lock);
            if (foreground) return *foreground;
        }
        return CPerson::ForegroundWindow();
    }

    DWORD DropDraggedFiles(const std::vector<std::string>& paths, DWORD allowed, CWnd* source) override
    {
        {
            std::lock_guard<std::mutex> g(lock);
            // Each drag is recorded before it is answered.
            dragged.push_back(paths);
        }
        if (std::optional<DWORD> answer = Take(dragAnswers)) return *answer;
        // In strict mode the drop reports no effect.
        return Strict() ? DWORD(0) : CPerson::DropDraggedFiles(paths, allowed, source);
    }

    std::vector<std::string> CommandLine() override
    {
        {
            std::lock_guard<std::mutex> g(lock);
            // An empty list means none was set, so setting an empty command line cannot hide the
            // real one.
            if (!commandLine.empty()) return commandLine;
        }
        return CPerson::CommandLine();
    }

    static void WalkMenu(const CMenu& menu, std::vector<ui_test::MenuItemState>& out)
    {
        // Flattens submenus depth first into one list and skips separators, whose id is 0.
        for (int i = 0; i < menu.GetMenuItemCount(); ++i) {
            if (CMenu* sub = menu.GetSubMenu(i)) {
                WalkMenu(*sub, out);
                continue;
            }
            const UINT id = menu.GetMenuItemID(i);
            if (id == 0) continue; // a separator
            CString text;
            (void)menu.GetMenuString(UINT(i), text, MF_BYPOSITION);
            const UINT state = menu.GetMenuState(UINT(i), MF_BYPOSITION);
            // An item counts as enabled only when it is neither grayed nor disabled.
            out.push_back({id, text.GetString(), !(state & (MF_GRAYED | MF_DISABLED)), (state & MF_CHECKED) != 0});
        }
    }

    // For example, VK_NUMLOCK gives 1, and any key but the three gives -1.
    static int ToggleIndex(UINT vk) { return vk == VK_CAPITAL ? 0 : vk == VK_NUMLOCK ? 1 : vk == VK_SCROLL ? 2 : -1; }

  private:
    bool Strict()
    {
        std::lock_guard<std::mutex> g(lock);
        // With strict at -1, the display is asked again on every call.
        return strict >= 0 ? strict != 0 : ui_hooks::HeadlessDisplay();
    }

    template <class T> std::optional<T> Take(std::deque<T>& queue)
    {
        // The lock is held only while popping, so callers reach the base person with it free.
        std::lock_guard<std::mutex> g(lock);
        if (queue.empty()) return std::nullopt;
        T answer = std::move(queue.front());
        queue.pop_front();
        return answer;
    }
};

CScriptedPerson g_scripted;

// Shares g_scripted's lock with Take, so a test thread's queue and the UI thread's answers never
// race.
template <class T> void Queue(std::deque<T>& queue, T answer)
{
    std::lock_guard<std::mutex> g(g_scripted.lock);
    queue.push_back(std::move(answer));
}

} // namespace

namespace ui_test {

void AnswerNextMessageBox(int result)
{
    Queue(g_scripted.boxAnswers, result);
}

std::vector<MessageBoxRecord> TakeMessageBoxes()
{
    std::lock_guard<std::mutex> g(g_scripted.lock);
    std::vector<MessageBoxRecord> v;
    // Swapping empties the record, so each box is returned once.
    v.swap(g_scripted.boxes);
    return v;
}

void SetUnansweredBoxesReturn(bool strict)
{
    std::lock_guard<std::mutex> g(g_scripted.lock);
    g_scripted.strict = strict ? 1 : 0;
}

void AnswerNextDialog(std::function<void(CDialog&)> fn)
{
    Queue(g_scripted.dialogAnswers, std::move(fn));
}

size_t DropDialogAnswers()
{
    std::lock_guard<std::mutex> hold(g_scripted.lock);
    // Returns how many answers were never used, so a test can detect unused answers.
    const size_t left = g_scripted.dialogAnswers.size();
    g_scripted.dialogAnswers.clear();
    return left;
}

void AnswerNextFileDialog(std::vector<std::string> paths)
{
    Queue(g_scripted.fileAnswers, std::move(paths));
}

void AnswerNextColorDialog(bool ok, COLORREF color)
{
    Queue(g_scripted.colorAnswers, {ok, color});
}

void AnswerNextFontDialog(bool ok, const LOGFONT& font)
{
    Queue(g_scripted.fontAnswers, {ok, font});
}

void AnswerNextPopupMenu(UINT command)
{
    Queue(g_scripted.popupAnswers, command);
}

void AnswerNextDrag(DWORD effect)
{
    Queue(g_scripted.dragAnswers, effect);
}

std::vector<std::vector<std::string>> TakeDraggedFiles()
{
    std::lock_guard<std::mutex> g(g_scripted.lock);
    return std::exchange(g_scripted.dragged, {});
}

std::vector<MenuItemState> LastPopupMenuItems()
{
    std::lock_guard<std::mutex> g(g_scripted.lock);
    return g_scripted.lastPopup;
}

POINT LastPopupMenuPoint()
{
    std::lock_guard<std::mutex> g(g_scripted.lock);
    return g_scripted.lastPopupAt;
}

void SetKeyState(int vk, bool down)
{
    std::lock_guard<std::mutex> g(g_scripted.lock);
    // Out-of-range keys are ignored.
    if (vk >= 0 && vk < 256) g_scripted.keys[size_t(vk)] = down;
}

void SetKeyToggled(UINT vk, bool on)
{
    const int i = CScriptedPerson::ToggleIndex(vk);
    std::lock_guard<std::mutex> g(g_scripted.lock);
    // Only the three toggle keys are stored; others are ignored.
    if (i >= 0) g_scripted.toggled[size_t(i)] = on;
}

void SetCursorPos(int x, int y)
{
    std::lock_guard<std::mutex> g(g_scripted.lock);
    g_scripted.cursor = POINT{x, y};
}

void ClearCursorPos()
{
    std::lock_guard<std::mutex> g(g_scripted.lock);
    g_scripted.cursor.reset();
}

void SetForegroundWindow(HWND h)
{
    std::lock_guard<std::mutex> g(g_scripted.lock);
    g_scripted.foreground = h;
}

void ClearForegroundWindow()
{
    std::lock_guard<std::mutex> g(g_scripted.lock);
    g_scripted.foreground.reset();
}

void SetCommandLine(const std::vector<std::string>& args)
{
    std::lock_guard<std::mutex> g(g_scripted.lock);
    g_scripted.commandLine = args;
}

} // namespace ui_test
