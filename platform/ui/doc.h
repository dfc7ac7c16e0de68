#pragma once
// Documents, views and the single-document template.
//
// A document holds what the program edits and knows its path, its title and whether it changed since it was
// last saved; it asks before its changes are thrown away. A view shows the document in the frame; a form view
// is a dialog template laid out in the frame (scrolling when the frame is smaller). The template ties the three
// together from one document string ("title\ndoc name\nnew name\nfilter name\n.ext\nfile type id\nfile type
// name"), makes them on the first New or Open and then reuses them: a single-document program has one document,
// one frame and one view for its whole run.
//
// Commands travel view -> document -> frame -> application; the first map with an entry for the id handles it.
// A command that no map handles is disabled in the menus and tool bars (command update), so a button whose
// command nobody serves stays grey.
#include <string>
#include <vector>

#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/velkor_ui_export.h"

VELKOR_UI_INTERFACE_BEGIN

class CDocument;
class CDocTemplate;
class CFrameWnd;
class CView;

// The framework's command ids.
constexpr UINT ID_FILE_NEW = 0xE100, ID_FILE_OPEN = 0xE101, ID_FILE_CLOSE = 0xE102, ID_FILE_SAVE = 0xE103,
               ID_FILE_SAVE_AS = 0xE104, ID_FILE_PAGE_SETUP = 0xE105, ID_FILE_PRINT_SETUP = 0xE106,
               ID_FILE_PRINT = 0xE107, ID_FILE_PRINT_DIRECT = 0xE108, ID_FILE_PRINT_PREVIEW = 0xE109,
               ID_FILE_MRU_FILE1 = 0xE110, ID_FILE_MRU_LAST = 0xE11F, ID_APP_ABOUT = 0xE140, ID_APP_EXIT = 0xE141,
               ID_VIEW_TOOLBAR = 0xE800, ID_VIEW_STATUS_BAR = 0xE801, ID_SEPARATOR = 0;
// Entry kind of command-update handlers (nMessage values that are not window messages).
constexpr UINT AFX_MSG_UPDATE_UI = 0xFFFF0002u;

// What a command-update handler is told about one menu item or tool bar button.
class CCmdUI
{
  public:
    UINT m_nID = 0;
    BOOL m_bEnabled = TRUE;
    int m_nCheck = 0;
    bool m_bEnableChanged = false;
    void Enable(BOOL on = TRUE)
    {
        m_bEnabled = on;
        m_bEnableChanged = true;
    }
    void SetCheck(int check = 1) { m_nCheck = check; }
};
#define ON_UPDATE_COMMAND_UI(id, fn)                                                                                   \
    AFX_ENTRY(AFX_MSG_UPDATE_UI, 0, id, id, AFX_THIS(t)->fn(reinterpret_cast<CCmdUI*>(lParam)); return 0;)

// Looks the command up in the target's map chain: with cmdUI null it runs the handler, otherwise it runs the
// update handler when there is one, or marks the item enabled when a command handler exists. TRUE when the target
// handles the id.
BOOL AfxRouteCommand(CCmdTarget* target, UINT id, CCmdUI* cmdUI);

// The frame's idle pass sends this to every window below it, so that a dialog inside the frame can update its own
// controls (wParam TRUE: disable what nobody handles).
constexpr UINT WM_IDLEUPDATECMDUI = 0x0363;
// Command update of a dialog's controls: a child control whose id has an update handler in target's map is enabled
// or disabled by it; any other control is left as it is, or with disableIfNoHandler enabled exactly when a command
// handler serves it.
void UpdateDialogControls(CWnd* dialog, CCmdTarget* target, BOOL disableIfNoHandler);

// What a document's Serialize reads or writes: the file's path and the direction. The document reads or writes
// the file itself (whole, through a temporary file when writing).
class CArchive
{
  public:
    enum Mode { load = 0, store = 1 };
    CArchive(const std::string& path, Mode mode) : m_strFileName(path), m_mode(mode) {}
    BOOL IsStoring() const { return m_mode == store; }
    BOOL IsLoading() const { return m_mode == load; }
    const std::string& GetFilePath() const { return m_strFileName; }
    // Set by a Serialize that already told the operator why it failed, so the framework adds no message.
    bool m_bReported = false;

  private:
    std::string m_strFileName;
    Mode m_mode;
};

class CDocument : public CCmdTarget
{
  public:
    CDocument();
    ~CDocument() override;
    DECLARE_DYNAMIC(CDocument)

    const CString& GetPathName() const { return m_strPathName; }
    // Also makes the file's name the title; with addToMru the path goes to the recent-file list.
    virtual void SetPathName(LPCTSTR path, BOOL addToMru = TRUE);
    const CString& GetTitle() const { return m_strTitle; }
    virtual void SetTitle(LPCTSTR title);
    // Back to "Untitled" with no path.
    void ClearPathName();
    BOOL IsModified() const { return m_bModified; }
    void SetModifiedFlag(BOOL modified = TRUE) { m_bModified = modified; }

    // The framework's steps: New empties the contents (DeleteContents) and the path; Open reads the file through
    // Serialize and takes its path; Save writes through Serialize and takes the path it wrote. Each returns FALSE
    // when it failed (Open leaves the path as it was).
    virtual BOOL OnNewDocument();
    virtual BOOL OnOpenDocument(LPCTSTR path);
    virtual BOOL OnSaveDocument(LPCTSTR path);
    virtual void DeleteContents() {}
    // FALSE when the file could not be read or written.
    virtual BOOL Serialize(CArchive& ar);
    // Asks "Save changes to <title>?" when the document changed: Yes saves (TRUE when it saved), No throws the
    // changes away (TRUE), Cancel keeps them (FALSE).
    virtual BOOL SaveModified();
    // Save (path = the document's, when it has one) or Save As (path null: asks for a name).
    virtual BOOL DoSave(LPCTSTR path, BOOL replace = TRUE);
    BOOL DoFileSave();

    // Views of the document, in the order they were added.
    void AddView(CView* view);
    void RemoveView(CView* view);
    const std::vector<CView*>& GetViews() const { return m_views; }
    CDocTemplate* GetDocTemplate() const { return m_pDocTemplate; }

    // Commands of the document.
    void OnFileSave();
    void OnFileSaveAs();
    BOOL OnCmdMsg(UINT id, CCmdUI* cmdUI);

    CDocTemplate* m_pDocTemplate = nullptr;
    DECLARE_MESSAGE_MAP()

  private:
    CString m_strPathName;
    CString m_strTitle;
    BOOL m_bModified = FALSE;
    std::vector<CView*> m_views;
};

// A view: a child window of the frame that shows a document. It is built like a modeless child dialog: from a
// template when it has one (form views), else as a plain window. Enter and Escape do not end it.
class CView : public CDialog
{
  public:
    CView() = default;
    explicit CView(UINT templateId) : CDialog(templateId) {}
    ~CView() override;
    DECLARE_DYNAMIC(CView)
    CDocument* GetDocument() const { return m_pDocument; }
    CFrameWnd* GetParentFrame() const;
    // After every New and Open, before the frame shows the document.
    virtual void OnInitialUpdate() { OnUpdate(nullptr, 0); }
    virtual void OnUpdate(CView*, LPARAM) { Invalidate(); }
    // Makes the view's window as a child of the frame.
    virtual BOOL CreateView(CWnd* parent, UINT id);
    BOOL OnCmdMsg(UINT id, CCmdUI* cmdUI);
    void OnOK() override {}
    void OnCancel() override {}
    void PostNcDestroy() override;

    CDocument* m_pDocument = nullptr;
};

// A view whose window is a list view ("SysListView32"): GetListCtrl works on the view's own window, so the
// list's notifications reach the view through its map's reflected entries. The window is made with
// m_dwDefaultStyle (icon mode unless a class changes it, or changes the style in its OnCreate).
class CListView : public CView
{
  public:
    CListView() = default;
    DECLARE_DYNCREATE(CListView)
    CListCtrl& GetListCtrl() const;
    BOOL CreateView(CWnd* parent, UINT id) override;

  protected:
    DWORD m_dwDefaultStyle = WS_CHILD | WS_VISIBLE | LVS_SHOWSELALWAYS;

  private:
    // Stands for the view's own window (bound to nothing: the view is the window's object).
    mutable CListCtrl m_list;
};

// A view laid out from a dialog template. When the frame gives it less room than the template needs it shows
// scroll bars and moves its controls as they are scrolled.
class CFormView : public CView
{
  public:
    explicit CFormView(UINT templateId) : CView(templateId) {}
    DECLARE_DYNAMIC(CFormView)
    BOOL CreateView(CWnd* parent, UINT id) override;
    void OnInitialUpdate() override;
    // Makes the frame just large enough for the form (the frame's bars and menu included).
    void ResizeParentToFit();
    // The size the template asks for, in pixels.
    CSize GetTotalSize() const { return m_total; }
    CPoint GetScrollPosition() const { return m_scroll; }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  private:
    void UpdateBars();
    void ScrollTo(CPoint pos);
    CSize m_total{0, 0};
    CPoint m_scroll{0, 0};
    bool m_inUpdateBars = false;
};

// A view that is a tree control: its window is the tree, reached through GetTreeCtrl.
class CTreeView : public CView
{
  public:
    CTreeView() = default;
    ~CTreeView() override;
    DECLARE_DYNAMIC(CTreeView)
    CTreeCtrl& GetTreeCtrl() { return m_tree; }
    const CTreeCtrl& GetTreeCtrl() const { return m_tree; }
    BOOL CreateView(CWnd* parent, UINT id) override;
    void PostNcDestroy() override;
    // The tree's styles when the view is made.
    DWORD m_dwTreeStyle = WS_CHILD | WS_VISIBLE | WS_BORDER | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT;

  private:
    CTreeCtrl m_tree; // the same window, seen as a tree
};

// Made by the template when it makes the frame: which view to put in it and for which document.
struct CCreateContext
{
    CRuntimeClass* m_pNewViewClass = nullptr;
    CDocument* m_pCurrentDoc = nullptr;
};

// A path as one argument of a desktop entry's command line (Exec=): quoted and escaped so that the desktop passes
// it on unchanged, whatever quotes, backslashes, dollars or per cent signs it holds.
std::string AfxDesktopExecArgument(const std::string& path);

class CDocTemplate : public CCmdTarget
{
  public:
    enum DocStringIndex { windowTitle, docName, fileNewName, filterName, filterExt, regFileTypeId, regFileTypeName };
    CDocTemplate(UINT resourceId, CRuntimeClass* docClass, CRuntimeClass* frameClass, CRuntimeClass* viewClass);
    ~CDocTemplate() override;
    // One part of the document string; FALSE (and empty) when the string or the part is missing.
    BOOL GetDocString(CString& out, DocStringIndex index) const;
    // New (path null) or Open. Returns the document, or null when it failed (the operator was told).
    virtual CDocument* OpenDocumentFile(LPCTSTR path, BOOL makeVisible = TRUE) = 0;
    UINT GetResourceId() const { return m_nIDResource; }

  protected:
    UINT m_nIDResource;
    CRuntimeClass* m_pDocClass;
    CRuntimeClass* m_pFrameClass;
    CRuntimeClass* m_pViewClass;
};

class CSingleDocTemplate : public CDocTemplate
{
  public:
    using CDocTemplate::CDocTemplate;
    ~CSingleDocTemplate() override;
    CDocument* OpenDocumentFile(LPCTSTR path, BOOL makeVisible = TRUE) override;
    CDocument* GetDocument() const { return m_pOnlyDoc; }
    CFrameWnd* GetFrame() const { return m_pFrame; }

  private:
    bool MakeDocAndFrame();
    CDocument* m_pOnlyDoc = nullptr;
    CFrameWnd* m_pFrame = nullptr;
};

// What the program was asked to do on its command line: nothing but a new document, or open a file.
class CCommandLineInfo
{
  public:
    enum { FileNew, FileOpen, FileNothing } m_nShellCommand = FileNew;
    std::string m_strFileName;
};

VELKOR_UI_INTERFACE_END
