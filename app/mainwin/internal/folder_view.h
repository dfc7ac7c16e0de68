#pragma once
// CFolderView: the left pane of the file browser, a tree of folders from "Computer" down. Choosing a folder shows
// its print files in the preview list beside it; at start the tree opens the folder last browsed. The folders of
// the open nodes are followed: a folder made, removed or renamed there by another program shows at once.
#include <map>
#include <memory>
#include <set>
#include <string>

#include "platform/kernel/folder_watch.h"
#include "platform/ui/doc.h"
#include "platform/ui/shell_folders.h"

class CPreviewList;
class CSettingsFile;

// Posted to the tree by its folder watch's thread when a followed folder changed.
constexpr UINT WM_FOLDERS_CHANGED = WM_USER + 779;

// One node's record: the namespace item it stands for.
struct tag_FOLDER_ITEM
{
    CShellItem item;
    int nFlag = 0;
};

class CFolderView : public CTreeView
{
  public:
    // The profile keeps the folder browsed last (PRINTER\BrowseDir).
    explicit CFolderView(CSettingsFile& profile);
    ~CFolderView() override;
    DECLARE_DYNAMIC(CFolderView)

    BOOL InitTree();
    BOOL SelectPath(const char* path);
    void OnInitialUpdate() override { (void)InitTree(); }
    HTREEITEM CurrentFolder() const { return m_hCurrent; }
    bool IsInitialising() const { return m_bInitialising; }
    const tag_FOLDER_ITEM* RecordOf(HTREEITEM node) const;

    void OnSelChanged(NMHDR* nm, LRESULT* result);
    void OnItemExpanding(NMHDR* nm, LRESULT* result);
    BOOL OnSetCursor(CWnd*, UINT, UINT);
    LRESULT OnFoldersChanged(WPARAM, LPARAM);
    void OnDestroy();
    DECLARE_MESSAGE_MAP()

  private:
    CSettingsFile& m_profile;
    HTREEITEM Insert(const CShellItem& item, HTREEITEM parent, HTREEITEM after = TVI_LAST);
    BOOL FillChildren(HTREEITEM node, const CShellItem& folder);
    HTREEITEM FindPathNode(HTREEITEM parent, const std::string& path);
    void ForgetBelow(HTREEITEM node);
    CPreviewList* PreviewList() const;
    // Follows the folders of the open nodes.
    void FollowOpenNodes();
    // Brings node's children in line with its folder's folders now, keeping the nodes that stay as they are.
    void SyncChildren(HTREEITEM node);

    std::map<HTREEITEM, std::unique_ptr<tag_FOLDER_ITEM>> m_records;
    HTREEITEM m_hRoot = nullptr;
    HTREEITEM m_hCurrent = nullptr;
    std::set<HTREEITEM> m_open;
    std::set<std::string> m_followed;
    std::unique_ptr<CFolderWatch> m_watch;
    bool m_bInitialising = true;
};
