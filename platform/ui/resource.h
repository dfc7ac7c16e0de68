#pragma once
// Resource packs: strings, dialog templates, bitmaps, icons, cursors and menus by numeric id, in a text file that
// people can read, diff and edit (format in platform/ui/README.md). Packs are looked up along a chain of modules
// (for example program, UI control library, language pack) in the order the program set.
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/ui/gdi.h"
#include "platform/ui/uitypes.h"
#include "platform/ui/velkor_ui_export.h"

VELKOR_UI_INTERFACE_BEGIN

// One control of a dialog template; position and size in dialog units.
struct CDlgItemTemplate
{
    UINT id = 0;
    std::string cls; // window class: "Button", "Edit", "Static", "ComboBox", "ListBox", "SysListView32", ...
    DWORD style = 0;
    DWORD exStyle = 0;
    int x = 0, y = 0, cx = 0, cy = 0;
    std::string text;
};

struct CDialogTemplate
{
    UINT id = 0;
    int x = 0, y = 0, cx = 0, cy = 0; // dialog units
    DWORD style = 0;
    DWORD exStyle = 0;
    std::string caption;
    int pointSize = 9;
    std::string face = "Arial";
    std::vector<CDlgItemTemplate> items;
};

struct CMenuTemplateItem
{
    enum Kind { Item, Separator, Popup };
    Kind kind = Item;
    UINT id = 0;
    std::string text;
    bool grayed = false;
    bool checked = false;
    std::vector<CMenuTemplateItem> children; // for popups
};

class CResourcePack
{
  public:
    using FileReader = std::function<bool(const std::string& path, std::vector<uint8_t>& bytes)>;

    // Parses a pack; files named in it are relative to the pack's folder. On error nothing is added and the
    // message names the line.
    bool LoadFile(const std::string& path, std::string* error = nullptr);
    bool LoadText(const std::string& text, const std::string& baseDir, std::string* error = nullptr);
    // How named files are read (a pack stored scrambled brings its own reader). Default: plain files.
    void SetFileReader(FileReader reader) { m_reader = std::move(reader); }

    void AddString(UINT id, const std::string& text) { m_strings[id] = text; }
    void AddDialog(const CDialogTemplate& t) { m_dialogs[t.id] = t; }
    void AddBitmapFile(UINT id, const std::string& path) { m_bitmaps[id] = path; }

    const std::string* FindString(UINT id) const;
    const CDialogTemplate* FindDialog(UINT id) const;
    const CMenuTemplateItem* FindMenu(UINT id) const;
    bool HasBitmap(UINT id) const { return m_bitmaps.count(id) != 0; }
    // A new bitmap handle (the caller owns it), or null.
    HBITMAP LoadBitmap(UINT id) const;
    // Shared icons and cursors owned by the pack, or null.
    HICON LoadIcon(UINT id) const;
    HCURSOR LoadCursor(UINT id) const;
    ~CResourcePack();

  private:
    bool ReadBytes(const std::string& rel, std::vector<uint8_t>& out) const;
    std::string m_baseDir;
    FileReader m_reader;
    std::map<UINT, std::string> m_strings;
    std::map<UINT, CDialogTemplate> m_dialogs;
    std::map<UINT, CMenuTemplateItem> m_menus;
    std::map<UINT, std::string> m_bitmaps;
    std::map<UINT, std::string> m_icons;
    struct CursorFile
    {
        std::string path;
        int hotX = 0, hotY = 0;
    };
    std::map<UINT, CursorFile> m_cursors;
    mutable std::mutex m_cacheLock; // guards the two caches below
    mutable std::map<UINT, HICON> m_iconCache;
    mutable std::map<UINT, HICON> m_cursorCache;
};

class CResourceChain
{
  public:
    static CResourceChain& Get();
    // Adds a module at a position of the chain (-1: at the end); a module of the same name is replaced.
    void AddModule(const std::string& name, std::shared_ptr<CResourcePack> pack, int position = -1);
    void RemoveModule(const std::string& name);
    void Clear();
    std::shared_ptr<CResourcePack> Module(const std::string& name) const;
    std::vector<std::string> Order() const;

    bool LoadString(UINT id, std::string& out) const;
    HBITMAP LoadBitmap(UINT id) const;
    HICON LoadIcon(UINT id) const;
    HCURSOR LoadCursor(UINT id) const;
    const CDialogTemplate* FindDialog(UINT id) const;
    const CMenuTemplateItem* FindMenu(UINT id) const;

  private:
    std::vector<std::pair<std::string, std::shared_ptr<CResourcePack>>> Snapshot() const;
    mutable std::mutex m_lock; // guards m_modules
    std::vector<std::pair<std::string, std::shared_ptr<CResourcePack>>> m_modules;
};

BOOL AfxLoadString(UINT id, CString& out);
// The text of a string id, or "" when no module has it.
CString LoadStringId(UINT id);
// Style words of templates ("WS_CHILD|BS_AUTOCHECKBOX" or numbers); false on an unknown word.
bool ParseStyleWords(const std::string& words, DWORD& style);

VELKOR_UI_INTERFACE_END
