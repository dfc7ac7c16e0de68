/*
 * Shows shell folders as a tree whose children are read lazily. Each node's folder is held in a
 * record that m_records owns, keyed by the tree handle. Expanding a node rereads its children, and
 * collapsing drops them with their records. The open nodes decide which folders a CFolderWatch
 * follows; its callback posts WM_FOLDERS_CHANGED, and the handler resyncs each open node whose
 * folder changed. A selection asks the preview list in the neighbouring splitter pane to browse
 * that folder, and InitTree opens the folder saved in the profile.
 */
#include "app/mainwin/internal/folder_view.h"

#include <algorithm>

#include "app/core/settings_file.h"
#include "app/mainwin/preview_list.h"
#include "platform/ui/splitter.h"

IMPLEMENT_DYNAMIC(CFolderView, CTreeView)

BEGIN_MESSAGE_MAP(CFolderView, CTreeView)
ON_NOTIFY_REFLECT(TVN_SELCHANGED, OnSelChanged)
ON_NOTIFY_REFLECT(TVN_ITEMEXPANDING, OnItemExpanding)
ON_WM_SETCURSOR()
ON_WM_DESTROY()
ON_MESSAGE(WM_FOLDERS_CHANGED, OnFoldersChanged)
END_MESSAGE_MAP()

namespace {

// Cuts spaces at both ends only: "  a b " gives "a b", and all spaces give "".
std::string Trimmed(const std::string& s)
{
    const size_t a = s.find_first_not_of(' ');
    if (a == std::string::npos) return {};
    return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

} // namespace

CFolderView::CFolderView(CSettingsFile& profile) : m_profile(profile) {}

CFolderView::~CFolderView() = default;

const tag_FOLDER_ITEM* CFolderView::RecordOf(HTREEITEM node) const
{
    auto it = m_records.find(node);
    return it == m_records.end() ? nullptr : it->second.get();
}

HTREEITEM CFolderView::Insert(const CShellItem& item, HTREEITEM parent, HTREEITEM after)
{
    CTreeCtrl& tree = GetTreeCtrl();
    HTREEITEM node = tree.InsertItem(item.name.c_str(), parent, after);
    if (!node) return nullptr;
    auto record = std::make_unique<tag_FOLDER_ITEM>();
    record->item = item;
    (void)tree.SetItemData(node, reinterpret_cast<uintptr_t>(record.get()));
    (void)tree.SetItemChildrenMark(node, CShellFolders::HasSubFolder(item) ? TRUE : FALSE);
    // The map owns the record, and the item data holds only its raw pointer, so that pointer is
    // valid only while the map entry lives.
    m_records[node] = std::move(record);
    return node;
}

BOOL CFolderView::InitTree()
{
    CTreeCtrl& tree = GetTreeCtrl();
    if (!tree.m_hWnd) return FALSE;
    m_hRoot = Insert(CShellFolders::Root(), TVI_ROOT);
    if (!m_hRoot) return FALSE;
    (void)tree.SelectItem(m_hRoot);
    (void)tree.Expand(m_hRoot, TVE_EXPAND);
    CString dir = m_profile.GetProfileString("PRINTER", "BrowseDir", "");
    // No folder of an earlier run (a first start, or one after a run that did not end in order): the home folder.
    if (dir.IsEmpty()) dir = CShellFolders::HomeFolder().c_str();
    (void)SelectPath(dir.GetString());
    // Cleared only after the saved folder is selected, so the selection changes during start-up do
    // not make the preview list browse.
    m_bInitialising = false;
    SetScrollPos(SB_VERT, 0, TRUE);
    return TRUE;
}

// Drops the records and open marks of every node under node, depth first, and clears m_hCurrent if
// it is among them. The tree items themselves are left for the caller to delete.
void CFolderView::ForgetBelow(HTREEITEM node)
{
    CTreeCtrl& tree = GetTreeCtrl();
    for (HTREEITEM child = tree.GetChildItem(node); child; child = tree.GetNextSiblingItem(child)) {
        ForgetBelow(child);
        if (m_hCurrent == child) m_hCurrent = nullptr;
        m_open.erase(child);
        m_records.erase(child);
    }
}

void CFolderView::OnItemExpanding(NMHDR* nm, LRESULT* result)
{
    *result = 0;
    const auto* tv = reinterpret_cast<const NMTREEVIEW*>(nm);
    const HTREEITEM node = tv->itemNew.hItem;
    CTreeCtrl& tree = GetTreeCtrl();
    if (tv->action == TVE_COLLAPSE) {
        // Closed: the children go, to be read afresh when it opens again.
        ForgetBelow(node);
        m_open.erase(node);
        (void)tree.Expand(node, TVE_COLLAPSE | TVE_COLLAPSERESET);
        FollowOpenNodes();
        return;
    }
    const tag_FOLDER_ITEM* record = RecordOf(node);
    if (!record) return;
    const CShellItem folder = record->item;
    ForgetBelow(node);
    // Children from an earlier read are deleted before the folder is read again, so reopening
    // never doubles them.
    while (HTREEITEM child = tree.GetChildItem(node))
        (void)tree.DeleteItem(child);
    tree.SetRedraw(FALSE);
    (void)FillChildren(node, folder);
    tree.SetRedraw(TRUE);
    m_open.insert(node);
    FollowOpenNodes();
}

void CFolderView::FollowOpenNodes()
{
    // The watch is made on first use. Its callback only posts a message, so changes are handled by
    // the view's own message loop.
    if (!m_watch) {
        if (!m_hWnd) return;
        const HWND view = m_hWnd;
        m_watch = std::make_unique<CFolderWatch>([view] { ::PostMessage(view, WM_FOLDERS_CHANGED, 0, 0); });
    }
    std::set<std::string> folders;
    for (HTREEITEM node : m_open)
        if (const tag_FOLDER_ITEM* record = RecordOf(node); record && !record->item.path.empty())
            folders.insert(record->item.path);
    // Folders no longer open are removed from the watch. m_followed is rebuilt with only the
    // folders the watch accepted, so a failed Add is tried again on the next call.
    for (const std::string& folder : m_followed)
        if (!folders.count(folder)) m_watch->Remove(folder);
    m_followed.clear();
    for (const std::string& folder : folders)
        if (m_watch->Add(folder)) m_followed.insert(folder);
}

void CFolderView::SyncChildren(HTREEITEM node)
{
    const tag_FOLDER_ITEM* record = RecordOf(node);
    if (!record) return;
    CTreeCtrl& tree = GetTreeCtrl();
    const std::vector<CShellItem> now = CShellFolders::Children(record->item);
    std::map<std::string, HTREEITEM> shown;
    for (HTREEITEM child = tree.GetChildItem(node); child;) {
        const HTREEITEM next = tree.GetNextSiblingItem(child);
        const tag_FOLDER_ITEM* r = RecordOf(child);
        // A child stays when the current listing still has its path; the others are deleted
        // together with everything recorded below them.
        const bool stays =
            r && std::any_of(now.begin(), now.end(), [&](const CShellItem& i) { return i.path == r->item.path; });
        if (stays) {
            shown[r->item.path] = child;
        } else {
            ForgetBelow(child);
            if (m_hCurrent == child) m_hCurrent = nullptr;
            m_open.erase(child);
            m_records.erase(child);
            (void)tree.DeleteItem(child);
        }
        child = next;
    }
    // New folders take their place in the order the namespace gives.
    HTREEITEM after = TVI_FIRST;
    // For a listing a, b, c with only b shown, a goes in first, b is kept, and c goes after b.
    for (const CShellItem& item : now) {
        auto it = shown.find(item.path);
        if (it != shown.end()) {
            after = it->second;
            continue;
        }
        if (HTREEITEM made = Insert(item, node, after)) after = made;
    }
    (void)tree.SetItemChildrenMark(node, now.empty() ? FALSE : TRUE);
}

LRESULT CFolderView::OnFoldersChanged(WPARAM, LPARAM)
{
    if (!m_watch) return 0;
    std::set<std::string> changed;
    // Only changes to folders, Lost changes and changes without a name mark their folder for a
    // resync; other changes are ignored.
    for (const FolderChange& change : m_watch->Take())
        if (change.isFolder || change.kind == FolderChangeKind::Lost || change.name.empty())
            changed.insert(change.folder);
    if (changed.empty()) return 0;
    // Copied first: syncing a node drops the open nodes below the folders that went.
    const std::vector<HTREEITEM> open(m_open.begin(), m_open.end());
    for (HTREEITEM node : open) {
        if (!m_open.count(node)) continue;
        const tag_FOLDER_ITEM* record = RecordOf(node);
        if (record && changed.count(record->item.path)) SyncChildren(node);
    }
    FollowOpenNodes();
    return 0;
}

void CFolderView::OnDestroy()
{
    m_watch.reset();
    (void)Default();
}

BOOL CFolderView::FillChildren(HTREEITEM node, const CShellItem& folder)
{
    for (const CShellItem& child : CShellFolders::Children(folder))
        (void)Insert(child, node);
    return TRUE;
}

CPreviewList* CFolderView::PreviewList() const
{
    // The preview list is the pane at row 0, column 1 of the parent splitter; without a splitter
    // parent the result is null.
    auto* splitter = dynamic_cast<CSplitterWnd*>(GetParent());
    return splitter ? dynamic_cast<CPreviewList*>(splitter->GetPane(0, 1)) : nullptr;
}

void CFolderView::OnSelChanged(NMHDR*, LRESULT* result)
{
    *result = 0;
    CTreeCtrl& tree = GetTreeCtrl();
    const HTREEITEM node = tree.GetSelectedItem();
    const tag_FOLDER_ITEM* record = RecordOf(node);
    const std::string path = record ? record->item.path : std::string();
    m_hCurrent = node;
    CPreviewList* list = PreviewList();
    if (list && !m_bInitialising && list->BrowseFolder(path.c_str())) (void)tree.SelectDropTarget(node);
}

HTREEITEM CFolderView::FindPathNode(HTREEITEM parent, const std::string& path)
{
    // The parent is expanded first, which can read its children through OnItemExpanding before
    // they are searched.
    CTreeCtrl& tree = GetTreeCtrl();
    (void)tree.Expand(parent, TVE_EXPAND);
    for (HTREEITEM child = tree.GetChildItem(parent); child; child = tree.GetNextSiblingItem(child)) {
        const tag_FOLDER_ITEM* record = RecordOf(child);
        if (!record) continue;
        const std::string folder = Trimmed(record->item.path);
        const size_t n = folder.size();
        // A folder matches only as a whole path component: the path ends there or goes on with a separator.
        if (n < 1 || n > path.size() || path.compare(0, n, folder) != 0) continue;
        // The folder "/home/a" matches "/home/a/b" and "/home/a" but not "/home/ab". A folder
        // ending in '/', such as "/", matches any path that starts with it.
        if (n < path.size() && path[n] != '/' && folder.back() != '/') continue;
        // At least two characters must remain beyond the folder to go deeper. For "/home/a/" the
        // folder "/home/a" leaves only the separator, so that node is returned.
        if (n + 1 < path.size()) {
            // Deeper; a folder that leads nowhere gives way to the next one.
            if (HTREEITEM found = FindPathNode(child, path)) return found;
            continue;
        }
        return child;
    }
    return nullptr;
}

BOOL CFolderView::SelectPath(const char* path)
{
    if (!path || !m_hRoot) return FALSE;
    CTreeCtrl& tree = GetTreeCtrl();
    (void)tree.Expand(m_hRoot, TVE_EXPAND);
    // Each child of the root is searched in turn. m_hCurrent ends as the found node, or null when
    // no child matches.
    for (HTREEITEM child = tree.GetChildItem(m_hRoot); child; child = tree.GetNextSiblingItem(child)) {
        HTREEITEM found = FindPathNode(child, path);
        m_hCurrent = found;
        if (found) {
            (void)tree.SelectItem(found);
            (void)tree.SelectDropTarget(found);
            return TRUE;
        }
    }
    return FALSE;
}

BOOL CFolderView::OnSetCursor(CWnd*, UINT, UINT)
{
    (void)SetCursor(LoadCursor(nullptr, IDC_ARROW));
    // The arrow is set for the whole view, and returning TRUE keeps the default handler from
    // changing it.
    return TRUE;
}
