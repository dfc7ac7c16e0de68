// The object asked for what the person at the screen answers. The real answers are given beside what asks for
// them: message boxes and the common dialogs in dialog.cpp, popup menus in menu.cpp, keys and the cursor in
// wnd.cpp, the lock keys in frame.cpp, the command line in doc.cpp.
#include "platform/ui/person.h"

#include <atomic>

namespace {
CPerson g_realPerson;
std::atomic<CPerson*> g_person{nullptr}; // null: the real one
} // namespace

CPerson::~CPerson() = default;

std::function<void(CDialog&)> CPerson::ModalDialogAnswer(CDialog&)
{
    return {};
}

CPerson& ThePerson()
{
    CPerson* p = g_person.load(std::memory_order_acquire);
    return p ? *p : g_realPerson;
}

void SetPerson(CPerson* person)
{
    g_person.store(person, std::memory_order_release);
}
