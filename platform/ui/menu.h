#pragma once
// Menus: built from a menu of the resource pack or item by item, changed by id or position, and shown as a
// popup (the person at the screen chooses its item: see person.h).
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/velkor_ui_export.h"
#include "platform/ui/wnd.h"

VELKOR_UI_INTERFACE_BEGIN

constexpr UINT MF_STRING = 0, MF_ENABLED = 0, MF_UNCHECKED = 0, MF_BYCOMMAND = 0, MF_GRAYED = 1, MF_DISABLED = 2,
               MF_CHECKED = 8, MF_POPUP = 0x10, MF_BYPOSITION = 0x400, MF_SEPARATOR = 0x800;
constexpr UINT TPM_LEFTALIGN = 0, TPM_RIGHTBUTTON = 2, TPM_BOTTOMALIGN = 0x20, TPM_NONOTIFY = 0x80,
               TPM_RETURNCMD = 0x100;

class CMenu
{
  public:
    CMenu() = default;
    ~CMenu();
    CMenu(const CMenu&) = delete;
    CMenu& operator=(const CMenu&) = delete;

    HMENU m_hMenu = nullptr;
    HMENU GetSafeHmenu() const { return m_hMenu; }
    // The object standing for a menu handle (sub-menus keep theirs as long as they exist).
    static CMenu* FromHandle(HMENU h);

    // From the menu of that id along the resource chain.
    BOOL LoadMenu(UINT id);
    BOOL CreateMenu();
    BOOL CreatePopupMenu();
    BOOL DestroyMenu();
    HMENU Detach();

    int GetMenuItemCount() const;
    // The command id at a position; -1 (as UINT) for a sub-menu, 0 for a separator.
    UINT GetMenuItemID(int pos) const;
    CMenu* GetSubMenu(int pos) const;
    // Previous state (MF_GRAYED/MF_DISABLED or MF_CHECKED), or (UINT)-1 when no such item.
    UINT EnableMenuItem(UINT idOrPos, UINT flags);
    UINT CheckMenuItem(UINT idOrPos, UINT flags);
    UINT GetMenuState(UINT idOrPos, UINT flags) const;
    int GetMenuString(UINT idOrPos, CString& text, UINT flags) const;
    // With MF_POPUP, idOrSub is the HMENU of a sub-menu that this menu then owns.
    BOOL AppendMenu(UINT flags, UINT_PTR idOrSub = 0, LPCTSTR text = nullptr);
    BOOL InsertMenu(UINT pos, UINT flags, UINT_PTR idOrSub = 0, LPCTSTR text = nullptr);
    BOOL RemoveMenu(UINT idOrPos, UINT flags);
    BOOL DeleteMenu(UINT idOrPos, UINT flags) { return RemoveMenu(idOrPos, flags); }
    BOOL ModifyMenu(UINT idOrPos, UINT flags, UINT_PTR newId = 0, LPCTSTR text = nullptr);
    // Shows the menu at a screen point: its top-left corner there, or with TPM_BOTTOMALIGN its bottom-left corner.
    // With TPM_RETURNCMD returns the chosen id (0: none); otherwise sends WM_COMMAND with it to wnd and returns TRUE
    // when something was chosen.
    BOOL TrackPopupMenu(UINT flags, int x, int y, CWnd* wnd, LPCRECT rect = nullptr);
    // The height the menu takes on the screen when shown as a popup.
    int PopupHeight() const;

  private:
    bool m_owned = false;
};

VELKOR_UI_INTERFACE_END
