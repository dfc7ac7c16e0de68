/*
 * Keeps each menu as a tree of HMENU__ items (id, text, state flags and an owned sub-menu) and
 * gives the CMenu calls over it. A CMenu either owns its tree (LoadMenu, CreateMenu) and is then
 * recorded in it as attached, or stands for a tree it does not own through FromHandle's wrapper.
 * Lookups by position see only the top level; lookups by id search depth-first through the
 * sub-menus. Showing a popup turns the tree into a fresh toolkit menu each time, and the chosen
 * action's data carries back the command id, which TrackPopupMenu returns or sends as WM_COMMAND.
 */
#include "platform/ui/menu.h"

#include <QAction>
#include <QMenu>

#include "platform/ui/internal/toolkit.h"
#include "platform/ui/internal/window.h"
#include "platform/ui/person.h"
#include "platform/ui/resource.h"

// A tree owns its sub-menus, so deleting it deletes them. attached is the CMenu that owns the
// tree; the wrapper is made only when FromHandle finds none, and it goes with the tree.
struct HMENU__
{
    struct Item
    {
        UINT id = 0;
        std::string text;
        UINT flags = 0;
        std::unique_ptr<HMENU__> sub;
    };
    std::vector<Item> items;
    std::unique_ptr<CMenu> wrapper; // the object standing for this menu when nobody attached one
    CMenu* attached = nullptr;
};

namespace {

// The caller owns the returned tree. Only plain items get the template's id, so separators and
// popups keep id 0, and every popup child is built recursively into its own owned sub-menu.
HMENU__* Build(const CMenuTemplateItem& t)
{
    auto* m = new HMENU__;
    for (const CMenuTemplateItem& c : t.children) {
        HMENU__::Item it;
        it.text = c.text;
        if (c.kind == CMenuTemplateItem::Separator) it.flags = MF_SEPARATOR;
        if (c.kind == CMenuTemplateItem::Popup) {
            it.flags = MF_POPUP;
            it.sub.reset(Build(c));
        }
        if (c.kind == CMenuTemplateItem::Item) it.id = c.id;
        if (c.grayed) it.flags |= MF_GRAYED;
        if (c.checked) it.flags |= MF_CHECKED;
        m->items.push_back(std::move(it));
    }
    return m;
}

// The item by position, or by command id searched through the sub-menus.
HMENU__::Item* Find(HMENU__* m, UINT idOrPos, UINT flags)
{
    if (!m) return nullptr;
    // Positions count only this menu's own items: index 3 in a menu of 3 items gives null.
    if (flags & MF_BYPOSITION) return idOrPos < m->items.size() ? &m->items[idOrPos] : nullptr;
    for (auto& it : m->items) {
        // Popups and separators never match an id. Each item is checked before its sub-menu and
        // before the items after it, so a match in an earlier sub-menu wins over a later top-level
        // item.
        if (!(it.flags & (MF_POPUP | MF_SEPARATOR)) && it.id == idOrPos) return &it;
        if (it.sub)
            if (auto* f = Find(it.sub.get(), idOrPos, flags)) return f;
    }
    return nullptr;
}

// The menu holding an item (for removal by id).
HMENU__* Owner(HMENU__* m, UINT id, size_t& index)
{
    for (size_t i = 0; i < m->items.size(); ++i) {
        auto& it = m->items[i];
        if (!(it.flags & (MF_POPUP | MF_SEPARATOR)) && it.id == id) {
            index = i;
            return m;
        }
        if (it.sub)
            if (HMENU__* o = Owner(it.sub.get(), id, index)) return o;
    }
    return nullptr;
}

// Both MF_GRAYED and MF_DISABLED disable the entry. A plain item's id goes into the action's data,
// which is what ChooseFromPopupMenu reads back; a popup's own id is never shown.
void Fill(QMenu* q, HMENU__* m)
{
    for (auto& it : m->items) {
        if (it.flags & MF_SEPARATOR) {
            q->addSeparator();
        } else if (it.sub) {
            QMenu* s = q->addMenu(QString::fromUtf8(it.text.c_str()));
            s->setEnabled(!(it.flags & (MF_GRAYED | MF_DISABLED)));
            Fill(s, it.sub.get());
        } else {
            QAction* a = q->addAction(QString::fromUtf8(it.text.c_str()));
            a->setData(it.id);
            a->setEnabled(!(it.flags & (MF_GRAYED | MF_DISABLED)));
            if (it.flags & MF_CHECKED) {
                a->setCheckable(true);
                a->setChecked(true);
            }
        }
    }
}

} // namespace

UINT CPerson::ChooseFromPopupMenu(const CMenu& menu, int x, int y, CWnd*)
{
    // Without a menu, or on a display where nobody could answer, the call returns 0, as if nothing
    // had been chosen.
    if (!menu.m_hMenu || ui_p::HeadlessDisplay()) return 0;
    QMenu q;
    Fill(&q, menu.m_hMenu);
    // exec blocks until an entry is chosen or the menu is dismissed; dismissal gives a null action
    // and so 0.
    QAction* a = q.exec(QPoint(x, y));
    return a ? a->data().toUInt() : 0;
}

CMenu::~CMenu()
{
    // Only an owned tree is deleted; a wrapper or a detached object leaves the tree alone.
    if (m_owned) DestroyMenu();
}

// The owning CMenu is returned when there is one; otherwise one wrapper per tree is made on first
// use and handed out on every later call.
CMenu* CMenu::FromHandle(HMENU h)
{
    if (!h) return nullptr;
    if (h->attached) return h->attached;
    if (!h->wrapper) {
        h->wrapper = std::make_unique<CMenu>();
        h->wrapper->m_hMenu = h;
    }
    return h->wrapper.get();
}

BOOL CMenu::LoadMenu(UINT id)
{
    const CMenuTemplateItem* t = CResourceChain::Get().FindMenu(id);
    if (!t) return FALSE;
    // The old menu is let go only once the template is found, so a missing id keeps the current
    // menu.
    DestroyMenu();
    m_hMenu = Build(*t);
    m_hMenu->attached = this;
    m_owned = true;
    return TRUE;
}

BOOL CMenu::CreateMenu()
{
    DestroyMenu();
    m_hMenu = new HMENU__;
    m_hMenu->attached = this;
    m_owned = true;
    return TRUE;
}

BOOL CMenu::CreatePopupMenu()
{
    return CreateMenu();
}

// A menu this object does not own is only let go of, not deleted; FALSE means there was no menu at
// all.
BOOL CMenu::DestroyMenu()
{
    if (!m_hMenu) return FALSE;
    if (m_owned) {
        m_hMenu->attached = nullptr;
        delete m_hMenu;
    }
    m_hMenu = nullptr;
    m_owned = false;
    return TRUE;
}

// The caller takes over the tree; the attached mark is cleared only when it names this object, so
// another owner's mark survives.
HMENU CMenu::Detach()
{
    HMENU h = m_hMenu;
    if (h && h->attached == this) h->attached = nullptr;
    m_hMenu = nullptr;
    m_owned = false;
    return h;
}

int CMenu::GetMenuItemCount() const
{
    return m_hMenu ? int(m_hMenu->items.size()) : -1;
}

UINT CMenu::GetMenuItemID(int pos) const
{
    if (!m_hMenu || pos < 0 || pos >= int(m_hMenu->items.size())) return UINT(-1);
    const auto& it = m_hMenu->items[size_t(pos)];
    // A popup item reports -1 and a separator 0, whatever their stored id.
    if (it.flags & MF_POPUP) return UINT(-1);
    if (it.flags & MF_SEPARATOR) return 0;
    return it.id;
}

CMenu* CMenu::GetSubMenu(int pos) const
{
    if (!m_hMenu || pos < 0 || pos >= int(m_hMenu->items.size())) return nullptr;
    // A plain item has no sub-menu, and FromHandle turns the resulting null into a null result.
    return FromHandle(m_hMenu->items[size_t(pos)].sub.get());
}

UINT CMenu::EnableMenuItem(UINT idOrPos, UINT flags)
{
    auto* it = Find(m_hMenu, idOrPos, flags);
    if (!it) return UINT(-1);
    // flags both selects lookup by position and gives the new state; the old grayed and disabled
    // bits are returned, or -1 when no item matches.
    UINT old = it->flags & (MF_GRAYED | MF_DISABLED);
    it->flags = (it->flags & ~(MF_GRAYED | MF_DISABLED)) | (flags & (MF_GRAYED | MF_DISABLED));
    return old;
}

UINT CMenu::CheckMenuItem(UINT idOrPos, UINT flags)
{
    auto* it = Find(m_hMenu, idOrPos, flags);
    if (!it) return UINT(-1);
    UINT old = it->flags & MF_CHECKED;
    it->flags = (it->flags & ~MF_CHECKED) | (flags & MF_CHECKED);
    return old;
}

UINT CMenu::GetMenuState(UINT idOrPos, UINT flags) const
{
    auto* it = Find(m_hMenu, idOrPos, flags);
    return it ? (it->flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_POPUP | MF_SEPARATOR)) : UINT(-1);
}

int CMenu::GetMenuString(UINT idOrPos, CString& text, UINT flags) const
{
    auto* it = Find(m_hMenu, idOrPos, flags);
    // When no item matches, text is emptied and the length returned is 0.
    text = it ? CString(it->text) : CString();
    return text.GetLength();
}

BOOL CMenu::InsertMenu(UINT pos, UINT flags, UINT_PTR idOrSub, LPCTSTR text)
{
    if (!m_hMenu) return FALSE;
    HMENU__::Item it;
    // Only the state and kind bits are stored; MF_BYPOSITION served only to place the item.
    it.flags = flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_POPUP | MF_SEPARATOR);
    it.text = text ? text : "";
    if (flags & MF_POPUP) {
        HMENU sub = reinterpret_cast<HMENU>(idOrSub);
        if (!sub) return FALSE;
        // The new item takes ownership of the sub-menu, so any CMenu that owned it is detached
        // first and will not delete it later.
        if (sub->attached) sub->attached->Detach();
        it.sub.reset(sub);
    } else {
        it.id = UINT(idOrSub);
    }
    // By position, a position past the end appends. By id, the item goes before the item with that
    // id, in whichever sub-menu holds it; an unknown id, or -1, appends at the top level.
    size_t at = m_hMenu->items.size();
    if (flags & MF_BYPOSITION) {
        if (pos < at) at = pos;
    } else if (pos != UINT(-1)) {
        size_t index = 0;
        if (HMENU__* o = Owner(m_hMenu, pos, index)) {
            o->items.insert(o->items.begin() + long(index), std::move(it));
            return TRUE;
        }
    }
    m_hMenu->items.insert(m_hMenu->items.begin() + long(at), std::move(it));
    return TRUE;
}

BOOL CMenu::AppendMenu(UINT flags, UINT_PTR idOrSub, LPCTSTR text)
{
    // UINT(-1) by position is always past the end, so the item is appended.
    return InsertMenu(UINT(-1), flags | MF_BYPOSITION, idOrSub, text);
}

BOOL CMenu::RemoveMenu(UINT idOrPos, UINT flags)
{
    if (!m_hMenu) return FALSE;
    if (flags & MF_BYPOSITION) {
        // Removing a popup item also deletes its sub-menu, which the item owns.
        if (idOrPos >= m_hMenu->items.size()) return FALSE;
        m_hMenu->items.erase(m_hMenu->items.begin() + long(idOrPos));
        return TRUE;
    }
    size_t index = 0;
    HMENU__* o = Owner(m_hMenu, idOrPos, index);
    if (!o) return FALSE;
    o->items.erase(o->items.begin() + long(index));
    return TRUE;
}

BOOL CMenu::ModifyMenu(UINT idOrPos, UINT flags, UINT_PTR newId, LPCTSTR text)
{
    auto* it = Find(m_hMenu, idOrPos, flags);
    // The item cannot become a popup here; its id and all of its state flags are replaced, and the
    // text only when one is given.
    if (!it || (flags & MF_POPUP)) return FALSE;
    it->id = UINT(newId);
    if (text) it->text = text;
    it->flags = flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_SEPARATOR);
    return TRUE;
}

BOOL CMenu::TrackPopupMenu(UINT flags, int x, int y, CWnd* wnd, LPCRECT)
{
    if (!m_hMenu) return FALSE;
    // With TPM_BOTTOMALIGN, y is moved up by the popup's height: a 120-pixel menu asked at y 500
    // opens at 380, so its bottom edge lands on 500.
    if (flags & TPM_BOTTOMALIGN) y -= PopupHeight();
    UINT cmd = ThePerson().ChooseFromPopupMenu(*this, x, y, wnd);
    if (flags & TPM_RETURNCMD) return BOOL(cmd);
    // The command is sent as WM_COMMAND with the id in the low word, unless TPM_NONOTIFY is given
    // or nothing was chosen.
    if (cmd && wnd && !(flags & TPM_NONOTIFY)) wnd->SendMessage(WM_COMMAND, MAKEWPARAM(int(cmd), 0), 0);
    return cmd ? TRUE : FALSE;
}

int CMenu::PopupHeight() const
{
    if (!m_hMenu) return 0;
    // A throwaway toolkit menu is filled and measured, and the application object has to exist
    // before any measuring.
    ui_p::EnsureApp();
    QMenu q;
    Fill(&q, m_hMenu);
    return q.sizeHint().height();
}
