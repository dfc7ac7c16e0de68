/*
 * Reads a resource pack from text made of line statements: STRING, BITMAP, ICON, CURSOR, and
 * DIALOG or MENU blocks closed by END, with POPUPs nested in a menu. The text is parsed into
 * scratch maps, which are merged into the pack only when the whole text parses. Picture files are
 * read on demand relative to the pack's folder and decoded as BMP or through QImage; icons and
 * cursors are cached per id under a lock and destroyed with the pack. The chain holds named packs
 * in order. Each lookup copies that list under its lock and asks the packs front to back.
 */
#include "platform/ui/resource.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include "platform/ui/bmp.h"
#include "platform/ui/internal/toolkit.h"

#include <QImage>

namespace {

// quoted lets the parser require a quoted text where one is needed (CAPTION, ITEM, file names),
// even if the bare word would read the same.
struct Token
{
    std::string text;
    bool quoted = false;
};

// Splits one line into words and quoted strings; '#' outside quotes starts a comment.
bool Tokenize(const std::string& line, std::vector<Token>& out, std::string& err)
{
    out.clear();
    size_t i = 0;
    // Blanks separate tokens; a '#' ends the line only here between tokens, while inside quotes it
    // is kept as text.
    while (i < line.size()) {
        char c = line[i];
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
            continue;
        }
        if (c == '#') break;
        if (c == '"') {
            Token t;
            t.quoted = true;
            ++i;
            bool closed = false;
            while (i < line.size()) {
                char d = line[i++];
                if (d == '"') {
                    closed = true;
                    break;
                }
                // A backslash that is the last character of the line is kept as a plain character;
                // the string then has no closing quote and fails below.
                if (d == '\\' && i < line.size()) {
                    char e = line[i++];
                    switch (e) {
                    case 'n':
                        t.text += '\n';
                        break;
                    case 't':
                        t.text += '\t';
                        break;
                    case 'r':
                        t.text += '\r';
                        break;
                    case '\\':
                        t.text += '\\';
                        break;
                    case '"':
                        t.text += '"';
                        break;
                    default:
                        err = std::string("unknown escape \\") + e;
                        return false;
                    }
                    continue;
                }
                t.text += d;
            }
            if (!closed) {
                err = "unterminated string";
                return false;
            }
            out.push_back(std::move(t));
            continue;
        }
        Token t;
        // A bare word stops at a blank, a quote or '#', so abc"d" gives the word abc and the
        // quoted d, and a#b gives a followed by a comment.
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r' && line[i] != '"' &&
               line[i] != '#')
            t.text += line[i++];
        out.push_back(std::move(t));
    }
    return true;
}

// Base 0 reads 0x10 as 16 and 010 as 8. The whole text must be used, so "12a" fails. On overflow
// strtoll clamps to the long long range.
bool ParseInt(const std::string& s, long long& v)
{
    if (s.empty()) return false;
    char* end = nullptr;
    v = std::strtoll(s.c_str(), &end, 0);
    return end && *end == 0;
}

// Accepts -1 to 0xFFFFFFFF; -1 becomes IDC_STATIC. For example "0x8002" gives 32770 and "-2"
// fails.
bool ParseId(const std::string& s, UINT& id)
{
    long long v;
    if (!ParseInt(s, v) || v < -1 || v > 0xFFFFFFFFLL) return false;
    id = v == -1 ? IDC_STATIC : UINT(v);
    return true;
}

struct StyleWord
{
    const char* name;
    DWORD value;
};
// Maps the style names that ParseStyleWords accepts to their flags. Matching is exact and
// case-sensitive.
const StyleWord kStyleWords[] = {
    {"WS_POPUP", WS_POPUP},
    {"WS_CHILD", WS_CHILD},
    {"WS_VISIBLE", WS_VISIBLE},
    {"WS_DISABLED", WS_DISABLED},
    {"WS_CLIPSIBLINGS", WS_CLIPSIBLINGS},
    {"WS_CLIPCHILDREN", WS_CLIPCHILDREN},
    {"WS_CAPTION", WS_CAPTION},
    {"WS_BORDER", WS_BORDER},
    {"WS_DLGFRAME", WS_DLGFRAME},
    {"WS_VSCROLL", WS_VSCROLL},
    {"WS_HSCROLL", WS_HSCROLL},
    {"WS_SYSMENU", WS_SYSMENU},
    {"WS_THICKFRAME", WS_THICKFRAME},
    {"WS_GROUP", WS_GROUP},
    {"WS_TABSTOP", WS_TABSTOP},
    {"WS_MINIMIZEBOX", WS_MINIMIZEBOX},
    {"WS_MAXIMIZEBOX", WS_MAXIMIZEBOX},
    {"WS_EX_CLIENTEDGE", WS_EX_CLIENTEDGE},
    {"WS_EX_STATICEDGE", WS_EX_STATICEDGE},
    {"WS_EX_TOPMOST", WS_EX_TOPMOST},
    {"WS_EX_TOOLWINDOW", WS_EX_TOOLWINDOW},
    {"DS_MODALFRAME", DS_MODALFRAME},
    {"DS_SETFONT", DS_SETFONT},
    {"DS_CENTER", DS_CENTER},
    {"DS_CONTROL", DS_CONTROL},
    {"BS_PUSHBUTTON", BS_PUSHBUTTON},
    {"BS_DEFPUSHBUTTON", BS_DEFPUSHBUTTON},
    {"BS_CHECKBOX", BS_CHECKBOX},
    {"BS_AUTOCHECKBOX", BS_AUTOCHECKBOX},
    {"BS_RADIOBUTTON", BS_RADIOBUTTON},
    {"BS_3STATE", BS_3STATE},
    {"BS_AUTO3STATE", BS_AUTO3STATE},
    {"BS_GROUPBOX", BS_GROUPBOX},
    {"BS_AUTORADIOBUTTON", BS_AUTORADIOBUTTON},
    {"BS_OWNERDRAW", BS_OWNERDRAW},
    {"BS_LEFTTEXT", BS_LEFTTEXT},
    {"BS_BITMAP", BS_BITMAP},
    {"BS_PUSHLIKE", BS_PUSHLIKE},
    {"BS_MULTILINE", BS_MULTILINE},
    {"BS_NOTIFY", BS_NOTIFY},
    {"BS_FLAT", BS_FLAT},
    {"SS_LEFT", SS_LEFT},
    {"SS_CENTER", SS_CENTER},
    {"SS_RIGHT", SS_RIGHT},
    {"SS_ICON", SS_ICON},
    {"SS_BLACKRECT", SS_BLACKRECT},
    {"SS_BITMAP", SS_BITMAP},
    {"SS_NOTIFY", SS_NOTIFY},
    {"SS_CENTERIMAGE", SS_CENTERIMAGE},
    {"SS_SUNKEN", SS_SUNKEN},
    {"ES_LEFT", ES_LEFT},
    {"ES_CENTER", ES_CENTER},
    {"ES_RIGHT", ES_RIGHT},
    {"ES_MULTILINE", ES_MULTILINE},
    {"ES_UPPERCASE", ES_UPPERCASE},
    {"ES_PASSWORD", ES_PASSWORD},
    {"ES_AUTOVSCROLL", ES_AUTOVSCROLL},
    {"ES_AUTOHSCROLL", ES_AUTOHSCROLL},
    {"ES_READONLY", ES_READONLY},
    {"ES_WANTRETURN", ES_WANTRETURN},
    {"ES_NUMBER", ES_NUMBER},
    {"CBS_SIMPLE", CBS_SIMPLE},
    {"CBS_DROPDOWN", CBS_DROPDOWN},
    {"CBS_DROPDOWNLIST", CBS_DROPDOWNLIST},
    {"CBS_SORT", CBS_SORT},
    {"LBS_NOTIFY", LBS_NOTIFY},
    {"LBS_SORT", LBS_SORT},
    {"LBS_MULTIPLESEL", LBS_MULTIPLESEL},
    {"LBS_EXTENDEDSEL", LBS_EXTENDEDSEL},
    {"LVS_REPORT", LVS_REPORT},
    {"LVS_LIST", LVS_LIST},
    {"LVS_SINGLESEL", LVS_SINGLESEL},
    {"LVS_SHOWSELALWAYS", LVS_SHOWSELALWAYS},
    {"TVS_HASBUTTONS", TVS_HASBUTTONS},
    {"TVS_HASLINES", TVS_HASLINES},
    {"TVS_LINESATROOT", TVS_LINESATROOT},
    {"TBS_VERT", TBS_VERT},
    {"PBS_VERTICAL", PBS_VERTICAL},
    {"SBS_VERT", SBS_VERT},
    {"UDS_HORZ", UDS_HORZ},
};

} // namespace

// The words are joined by '|' and each is a number or a table name, all ORed together:
// "WS_CHILD|WS_VISIBLE|0x10". An empty piece ("A||B", "|A") fails, while a trailing '|' yields no
// extra piece and passes. style is written only on success; an empty text gives 0.
bool ParseStyleWords(const std::string& words, DWORD& style)
{
    DWORD v = 0;
    std::stringstream ss(words);
    std::string w;
    while (std::getline(ss, w, '|')) {
        if (w.empty()) return false;
        long long n;
        if (ParseInt(w, n)) {
            // The number is truncated to DWORD, so -1 sets all 32 bits.
            v |= DWORD(n);
            continue;
        }
        auto it = std::find_if(std::begin(kStyleWords), std::end(kStyleWords),
                               [&](const StyleWord& s) { return w == s.name; });
        if (it == std::end(kStyleWords)) return false;
        v |= it->value;
    }
    style = v;
    return true;
}

// ---------------------------------------------------------------------------------------------------------------

CResourcePack::~CResourcePack()
{
    // Every handle LoadIcon and LoadCursor cached and returned is destroyed here, together with
    // the pack.
    for (auto& [id, ic] : m_iconCache)
        DestroyIcon(ic);
    for (auto& [id, ic] : m_cursorCache)
        DestroyIcon(ic);
}

// The base folder is the path up to its last '/': "res/app.rc" gives "res", and a name without a
// slash gives ".".
bool CResourcePack::LoadFile(const std::string& path, std::string* error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error) *error = "cannot open " + path;
        return false;
    }
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t slash = path.rfind('/');
    return LoadText(text, slash == std::string::npos ? "." : path.substr(0, slash), error);
}

bool CResourcePack::LoadText(const std::string& text, const std::string& baseDir, std::string* error)
{
    // Parse into a scratch pack first so that a bad file adds nothing.
    std::map<UINT, std::string> strings, bitmaps, icons;
    std::map<UINT, CursorFile> cursors;
    std::map<UINT, CDialogTemplate> dialogs;
    std::map<UINT, CMenuTemplateItem> menus;

    // While a DIALOG body is open (dlg set) or a MENU body is open (menuStack not empty), each
    // line is read as part of that block; otherwise it is read as a top-level statement. The two
    // blocks can't both be open, because they start only at top level.
    std::istringstream in(text);
    std::string line;
    int lineNo = 0;
    std::vector<Token> tk;
    std::string err;
    CDialogTemplate* dlg = nullptr;
    std::vector<CMenuTemplateItem*> menuStack;
    auto fail = [&](const std::string& why) {
        if (error) *error = "line " + std::to_string(lineNo) + ": " + why;
        return false;
    };
    // Reads count unquoted integers from token first onward; a missing or quoted token fails.
    auto needInts = [&](size_t first, size_t count, std::vector<long long>& v) {
        v.clear();
        for (size_t k = first; k < first + count; ++k) {
            long long n;
            if (k >= tk.size() || tk[k].quoted || !ParseInt(tk[k].text, n)) return false;
            v.push_back(n);
        }
        return true;
    };
    std::vector<long long> nums;
    while (std::getline(in, line)) {
        ++lineNo;
        if (lineNo == 1 && line.size() >= 3 && (unsigned char)line[0] == 0xEF) line.erase(0, 3); // byte-order mark
        if (!Tokenize(line, tk, err)) return fail(err);
        if (tk.empty()) continue;
        const std::string& kw = tk[0].text;
        UINT id = 0;
        if (dlg) {
            if (kw == "END") {
                dlg = nullptr;
            } else if (kw == "STYLE" || kw == "EXSTYLE") {
                // Writes straight into the scratch template, so a failure later in the text still
                // discards it.
                if (tk.size() != 2 || !ParseStyleWords(tk[1].text, kw == "STYLE" ? dlg->style : dlg->exStyle))
                    return fail("bad " + kw);
            } else if (kw == "CAPTION") {
                if (tk.size() != 2 || !tk[1].quoted) return fail("CAPTION wants one quoted text");
                dlg->caption = tk[1].text;
            } else if (kw == "FONT") {
                if (tk.size() != 3 || !needInts(1, 1, nums) || !tk[2].quoted)
                    return fail("FONT wants points and a face");
                dlg->pointSize = int(nums[0]);
                dlg->face = tk[2].text;
            } else if (kw == "CONTROL") {
                // CONTROL id class style x y cx cy "text" [EXSTYLE words]
                CDlgItemTemplate it;
                // A control needs nine tokens: the statement, then id, class, style, x, y, cx and
                // cy at 1 to 7, and the quoted text at 8.
                if (tk.size() < 9 || !ParseId(tk[1].text, it.id))
                    return fail("CONTROL wants id class style x y cx cy \"text\"");
                it.cls = tk[2].text;
                if (!ParseStyleWords(tk[3].text, it.style)) return fail("bad control style " + tk[3].text);
                if (!needInts(4, 4, nums)) return fail("bad control rectangle");
                it.x = int(nums[0]);
                it.y = int(nums[1]);
                it.cx = int(nums[2]);
                it.cy = int(nums[3]);
                if (!tk[8].quoted) return fail("control text must be quoted");
                it.text = tk[8].text;
                // Only exactly eleven tokens with EXSTYLE at 9 are accepted; ten tokens, or
                // another word at 9, fail.
                if (tk.size() == 11 && tk[9].text == "EXSTYLE") {
                    if (!ParseStyleWords(tk[10].text, it.exStyle)) return fail("bad control EXSTYLE");
                } else if (tk.size() != 9) {
                    return fail("extra words after the control text");
                }
                dlg->items.push_back(std::move(it));
            } else {
                return fail("unknown word in DIALOG: " + kw);
            }
            continue;
        }
        if (!menuStack.empty()) {
            // parent is the innermost open popup. The MENU root is itself a Popup, so its END
            // empties the stack and ends the block.
            CMenuTemplateItem* parent = menuStack.back();
            if (kw == "END") {
                menuStack.pop_back();
            } else if (kw == "SEPARATOR") {
                CMenuTemplateItem s;
                s.kind = CMenuTemplateItem::Separator;
                parent->children.push_back(s);
            } else if (kw == "POPUP") {
                if (tk.size() != 2 || !tk[1].quoted) return fail("POPUP wants a quoted text");
                CMenuTemplateItem p;
                p.kind = CMenuTemplateItem::Popup;
                p.text = tk[1].text;
                parent->children.push_back(p);
                // Pushing to a vector can move its earlier elements, but the stack only points at
                // the newest child of each level. A level gets new children only after its deeper
                // entries have been popped, so no stacked pointer is left dangling.
                menuStack.push_back(&parent->children.back());
            } else if (kw == "ITEM") {
                CMenuTemplateItem m;
                if (tk.size() < 3 || !ParseId(tk[1].text, m.id) || !tk[2].quoted)
                    return fail("ITEM wants id and quoted text");
                m.text = tk[2].text;
                // GRAYED and CHECKED may follow the text in any order, and a repeated flag is
                // allowed.
                for (size_t k = 3; k < tk.size(); ++k) {
                    if (tk[k].text == "GRAYED")
                        m.grayed = true;
                    else if (tk[k].text == "CHECKED")
                        m.checked = true;
                    else
                        return fail("unknown ITEM flag " + tk[k].text);
                }
                parent->children.push_back(m);
            } else {
                return fail("unknown word in MENU: " + kw);
            }
            continue;
        }
        // Every top-level statement needs an id as its second token.
        if (tk.size() < 2 || !ParseId(tk[1].text, id)) return fail("expected a statement and an id");
        if (kw == "STRING") {
            if (tk.size() != 3 || !tk[2].quoted) return fail("STRING wants id and one quoted text");
            // A repeated id within one text keeps the later statement; the same holds for the
            // other maps.
            strings[id] = tk[2].text;
        } else if (kw == "BITMAP" || kw == "ICON") {
            if (tk.size() != 3 || !tk[2].quoted) return fail(kw + " wants id and a quoted file name");
            (kw == "BITMAP" ? bitmaps : icons)[id] = tk[2].text;
        } else if (kw == "CURSOR") {
            if (tk.size() != 5 || !tk[2].quoted || !needInts(3, 2, nums))
                return fail("CURSOR wants id \"file\" hotx hoty");
            cursors[id] = CursorFile{tk[2].text, int(nums[0]), int(nums[1])};
        } else if (kw == "DIALOG") {
            if (tk.size() != 6 || !needInts(2, 4, nums)) return fail("DIALOG wants id x y cx cy");
            CDialogTemplate t;
            t.id = id;
            t.x = int(nums[0]);
            t.y = int(nums[1]);
            t.cx = int(nums[2]);
            t.cy = int(nums[3]);
            dialogs[id] = t;
            // std::map keeps an element in place when others are inserted, so dlg stays valid
            // while the body is read; the same holds for &menus[id] below.
            dlg = &dialogs[id];
        } else if (kw == "MENU") {
            if (tk.size() != 2) return fail("MENU wants an id");
            CMenuTemplateItem root;
            root.kind = CMenuTemplateItem::Popup;
            root.id = id;
            menus[id] = root;
            menuStack.push_back(&menus[id]);
        } else {
            return fail("unknown statement " + kw);
        }
    }
    // Text ending inside an open block fails, so nothing is merged.
    if (dlg) return fail("DIALOG without END");
    if (!menuStack.empty()) return fail("MENU without END");
    // Ids already in the pack are replaced and others kept. The base folder is replaced too, so
    // file names from earlier loads are then looked up in this load's folder.
    for (auto& [k, v] : strings)
        m_strings[k] = v;
    for (auto& [k, v] : bitmaps)
        m_bitmaps[k] = v;
    for (auto& [k, v] : icons)
        m_icons[k] = v;
    for (auto& [k, v] : cursors)
        m_cursors[k] = v;
    for (auto& [k, v] : dialogs)
        m_dialogs[k] = v;
    for (auto& [k, v] : menus)
        m_menus[k] = v;
    m_baseDir = baseDir;
    return true;
}

const std::string* CResourcePack::FindString(UINT id) const
{
    auto it = m_strings.find(id);
    return it == m_strings.end() ? nullptr : &it->second;
}

const CDialogTemplate* CResourcePack::FindDialog(UINT id) const
{
    auto it = m_dialogs.find(id);
    return it == m_dialogs.end() ? nullptr : &it->second;
}

const CMenuTemplateItem* CResourcePack::FindMenu(UINT id) const
{
    auto it = m_menus.find(id);
    return it == m_menus.end() ? nullptr : &it->second;
}

// Rejects empty and absolute names and any name containing "..", even "a..b.png".
bool CResourcePack::ReadBytes(const std::string& rel, std::vector<uint8_t>& out) const
{
    // Names in a pack stay inside the pack's folder.
    if (rel.empty() || rel[0] == '/' || rel.find("..") != std::string::npos) return false;
    std::string path = m_baseDir.empty() ? rel : m_baseDir + "/" + rel;
    // A reader, when set, is given the joined path instead of the file being opened here.
    if (m_reader) return m_reader(path, out);
    // Opened at the end, so that tellg gives the length.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return false;
    // The whole file in one read, its length taken first.
    const std::streamoff size = in.tellg();
    if (size < 0) return false;
    out.resize(size_t(size));
    in.seekg(0);
    // An empty file counts as read, leaving out empty.
    return size == 0 || bool(in.read(reinterpret_cast<char*>(out.data()), size));
}

// Tries the BMP reader first; any other format is left to QImage to recognise from the bytes.
static HBITMAP DecodePicture(const std::vector<uint8_t>& bytes)
{
    CDib dib;
    if (ReadBmp(bytes, dib)) return DibToBitmap(dib);
    ui_p::EnsureApp();
    QImage img = QImage::fromData(bytes.data(), int(bytes.size()));
    return ui_p::FromImage(img);
}

HBITMAP CResourcePack::LoadBitmap(UINT id) const
{
    auto it = m_bitmaps.find(id);
    std::vector<uint8_t> bytes;
    if (it == m_bitmaps.end() || !ReadBytes(it->second, bytes)) return nullptr;
    return DecodePicture(bytes);
}

static HICON IconFromBytes(const std::vector<uint8_t>& bytes, int hotX, int hotY, bool keyMagenta)
{
    HBITMAP b = DecodePicture(bytes);
    if (!b) return nullptr;
    CBitmap bmp;
    bmp.Attach(b);
    // Only a BMP source gets magenta as its transparent key; other pictures get CLR_INVALID.
    HICON ic = CreateIconFromBitmap(bmp, keyMagenta ? RGB(255, 0, 255) : CLR_INVALID, hotX, hotY);
    return ic;
}

HICON CResourcePack::LoadIcon(UINT id) const
{
    // The cache and its lock are shared with LoadCursor. A failed load is not cached, so every
    // call after it reads the file again.
    std::lock_guard<std::mutex> g(m_cacheLock);
    auto c = m_iconCache.find(id);
    if (c != m_iconCache.end()) return c->second;
    auto it = m_icons.find(id);
    std::vector<uint8_t> bytes;
    if (it == m_icons.end() || !ReadBytes(it->second, bytes)) return nullptr;
    // Bytes starting with 'B','M' count as BMP and get the magenta key.
    bool bmp = bytes.size() > 2 && bytes[0] == 'B' && bytes[1] == 'M';
    HICON ic = IconFromBytes(bytes, 0, 0, bmp);
    if (ic) m_iconCache[id] = ic;
    return ic;
}

HCURSOR CResourcePack::LoadCursor(UINT id) const
{
    std::lock_guard<std::mutex> g(m_cacheLock);
    auto c = m_cursorCache.find(id);
    if (c != m_cursorCache.end()) return c->second;
    auto it = m_cursors.find(id);
    std::vector<uint8_t> bytes;
    if (it == m_cursors.end() || !ReadBytes(it->second.path, bytes)) return nullptr;
    bool bmp = bytes.size() > 2 && bytes[0] == 'B' && bytes[1] == 'M';
    // The hot spot comes from the CURSOR statement; icons use (0, 0).
    HICON ic = IconFromBytes(bytes, it->second.hotX, it->second.hotY, bmp);
    if (ic) m_cursorCache[id] = ic;
    return ic;
}

// ---------------------------------------------------------------------------------------------------------------

CResourceChain& CResourceChain::Get()
{
    // A function-local static, created on the first call.
    static CResourceChain chain;
    return chain;
}

void CResourceChain::AddModule(const std::string& name, std::shared_ptr<CResourcePack> pack, int position)
{
    std::lock_guard<std::mutex> g(m_lock);
    // A pack under the same name is removed first, and the position then counts in the list
    // without it. A negative position, or one past the end, appends: with three packs, 1 makes the
    // new one second and 7 makes it last.
    m_modules.erase(std::remove_if(m_modules.begin(), m_modules.end(), [&](auto& m) { return m.first == name; }),
                    m_modules.end());
    if (position < 0 || position > int(m_modules.size())) position = int(m_modules.size());
    m_modules.insert(m_modules.begin() + position, {name, std::move(pack)});
}

void CResourceChain::RemoveModule(const std::string& name)
{
    std::lock_guard<std::mutex> g(m_lock);
    m_modules.erase(std::remove_if(m_modules.begin(), m_modules.end(), [&](auto& m) { return m.first == name; }),
                    m_modules.end());
}

void CResourceChain::Clear()
{
    std::lock_guard<std::mutex> g(m_lock);
    m_modules.clear();
}

std::shared_ptr<CResourcePack> CResourceChain::Module(const std::string& name) const
{
    std::lock_guard<std::mutex> g(m_lock);
    for (auto& m : m_modules)
        if (m.first == name) return m.second;
    return nullptr;
}

std::vector<std::string> CResourceChain::Order() const
{
    std::lock_guard<std::mutex> g(m_lock);
    std::vector<std::string> v;
    for (auto& m : m_modules)
        v.push_back(m.first);
    return v;
}

// Lookups walk this copy, so the lock is not held while packs are searched or files read; its
// shared pointers keep each pack alive for the walk.
std::vector<std::pair<std::string, std::shared_ptr<CResourcePack>>> CResourceChain::Snapshot() const
{
    std::lock_guard<std::mutex> g(m_lock);
    return m_modules;
}

bool CResourceChain::LoadString(UINT id, std::string& out) const
{
    for (auto& m : Snapshot())
        if (const std::string* s = m.second->FindString(id)) {
            out = *s;
            return true;
        }
    return false;
}

HBITMAP CResourceChain::LoadBitmap(UINT id) const
{
    for (auto& m : Snapshot())
        if (m.second->HasBitmap(id)) return m.second->LoadBitmap(id);
    return nullptr;
}

HICON CResourceChain::LoadIcon(UINT id) const
{
    for (auto& m : Snapshot())
        if (HICON h = m.second->LoadIcon(id)) return h;
    return nullptr;
}

HCURSOR CResourceChain::LoadCursor(UINT id) const
{
    for (auto& m : Snapshot())
        if (HCURSOR h = m.second->LoadCursor(id)) return h;
    return nullptr;
}

const CDialogTemplate* CResourceChain::FindDialog(UINT id) const
{
    for (auto& m : Snapshot())
        if (const CDialogTemplate* t = m.second->FindDialog(id)) return t;
    return nullptr;
}

const CMenuTemplateItem* CResourceChain::FindMenu(UINT id) const
{
    for (auto& m : Snapshot())
        if (const CMenuTemplateItem* t = m.second->FindMenu(id)) return t;
    return nullptr;
}

BOOL AfxLoadString(UINT id, CString& out)
{
    std::string s;
    if (!CResourceChain::Get().LoadString(id, s)) {
        // Emptied when no pack has the id, so no earlier text is left in out.
        out.Empty();
        return FALSE;
    }
    out = CString(s);
    return TRUE;
}

CString LoadStringId(UINT id)
{
    // A missing id gives an empty string, with no sign that it was missing.
    CString s;
    AfxLoadString(id, s);
    return s;
}

BOOL CString::LoadString(UINT id)
{
    return AfxLoadString(id, *this);
}

BOOL CBitmap::LoadBitmap(UINT id)
{
    // Attach is given null when no pack has the bitmap, or when the first pack listing it fails to
    // decode it.
    return Attach(CResourceChain::Get().LoadBitmap(id));
}
