// Documents, views, the single-document template and the application's file commands.
#include "platform/ui/doc.h"

#include <QCoreApplication>
#include <QStringList>
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "platform/kernel/file_io.h"
#include "platform/kernel/log.h"
#include "platform/kernel/process.h"
#include "platform/kernel/profile.h"
#include "platform/kernel/system.h"
#include "platform/ui/frame.h"
#include "platform/ui/person.h"
#include "platform/ui/resource.h"

namespace {

// The part of a path after its last separator.
std::string FileNameOf(const std::string& path)
{
    // Only '/' counts as a separator: "/a/b.txt" gives "b.txt", a path with no '/' comes back
    // whole, and one ending in '/' gives an empty name.
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Title of a document with no path; the constructor and ClearPathName both use it.
const char* const kUntitled = "Untitled";

} // namespace

// Walks the map chain from the target's own map to its bases. The first update entry covering id
// wins at once. Otherwise the first plain command entry is remembered, so a derived map's handler
// hides a base map's handler for the same id.
BOOL AfxRouteCommand(CCmdTarget* target, UINT id, CCmdUI* cmdUI)
{
    if (!target) return FALSE;
    const AFX_MSGMAP_ENTRY* command = nullptr;
    // The chain ends when a map has no base function or that function returns null.
    for (const AFX_MSGMAP* m = target->GetMessageMap(); m; m = m->pfnGetBaseMap ? m->pfnGetBaseMap() : nullptr) {
        // Each map's entry list ends at the first entry whose pfn is null.
        for (const AFX_MSGMAP_ENTRY* e = m->lpEntries; e->pfn; ++e) {
            // nID..nLastID is inclusive, so an entry for one id has both ends equal and a range
            // entry covers every id between.
            if (id < e->nID || id > e->nLastID) continue;
            if (cmdUI && e->nMessage == AFX_MSG_UPDATE_UI) {
                // The CCmdUI travels through lParam; the ON_UPDATE_COMMAND_UI entry casts it back.
                e->pfn(target, 0, reinterpret_cast<LPARAM>(cmdUI));
                return TRUE;
            }
            // Only command entries with notification code 0 count, and only the first one found,
            // which sits in the most derived map.
            if (!command && e->nMessage == WM_COMMAND && e->nCode == 0) command = e;
        }
    }
    if (!command) return FALSE;
    // A probe with no update handler only needs to know a command handler exists; the item is then
    // marked enabled and nothing runs.
    if (cmdUI) {
        cmdUI->Enable(TRUE);
        return TRUE;
    }
    // The handler gets the id in the low word and notification code 0 in the high word, as if a
    // menu item had sent WM_COMMAND.
    command->pfn(target, MAKEWPARAM(id, 0), 0);
    return TRUE;
}

namespace {

// Whether target's map chain has an update handler for id.
bool HasUpdateHandler(CCmdTarget* target, UINT id)
{
    // Same chain walk as AfxRouteCommand but looking only at update entries, so
    // UpdateDialogControls can tell a control that has its own update rule from one served only by
    // a command handler.
    for (const AFX_MSGMAP* m = target->GetMessageMap(); m; m = m->pfnGetBaseMap ? m->pfnGetBaseMap() : nullptr)
        for (const AFX_MSGMAP_ENTRY* e = m->lpEntries; e->pfn; ++e)
            if (e->nMessage == AFX_MSG_UPDATE_UI && id >= e->nID && id <= e->nLastID) return true;
    return false;
}

} // namespace

// Only direct children of the dialog are visited, in window order; controls nested deeper are not
// reached.
void UpdateDialogControls(CWnd* dialog, CCmdTarget* target, BOOL disableIfNoHandler)
{
    // Before the dialog's window exists there are no children to walk.
    if (!dialog || !dialog->m_hWnd || !target) return;
    for (CWnd* child = dialog->GetWindow(GW_CHILD); child; child = child->GetWindow(GW_HWNDNEXT)) {
        const UINT id = UINT(child->GetDlgCtrlID());
        if (id == 0 || id == 0xFFFF) continue;
        CCmdUI ui;
        ui.m_nID = id;
        // The enabled state changes only when the handler called Enable; a handler that only sets
        // a check leaves the control as it was.
        if (HasUpdateHandler(target, id)) {
            (void)AfxRouteCommand(target, id, &ui);
            if (ui.m_bEnableChanged) child->EnableWindow(ui.m_bEnabled);
        } else if (disableIfNoHandler) {
            // Without an update handler a control is enabled exactly when a command handler serves it.
            child->EnableWindow(AfxRouteCommand(target, id, &ui));
        }
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Documents

IMPLEMENT_DYNAMIC(CDocument, CCmdTarget)

BEGIN_MESSAGE_MAP(CDocument, CCmdTarget)
ON_COMMAND(ID_FILE_SAVE, OnFileSave)
ON_COMMAND(ID_FILE_SAVE_AS, OnFileSaveAs)
END_MESSAGE_MAP()

CDocument::CDocument() : m_strTitle(kUntitled) {}

// Views outlive nothing here: their back pointer is cleared so that a view destroyed later does
// not call RemoveView on this freed document.
CDocument::~CDocument()
{
    for (CView* v : m_views)
        v->m_pDocument = nullptr;
}

// The path is made absolute and lexically normalised; if that fails it is kept as given. From the
// working folder /home/u, "docs/../a.txt" becomes "/home/u/a.txt" with title "a.txt". An empty or
// null path gives an empty path and an empty title.
void CDocument::SetPathName(LPCTSTR path, BOOL addToMru)
{
    std::string p = path ? path : "";
    if (!p.empty()) {
        std::error_code ec;
        std::filesystem::path abs = std::filesystem::absolute(p, ec);
        if (!ec) p = abs.lexically_normal().string();
    }
    m_strPathName = p.c_str();
    SetTitle(FileNameOf(p).c_str());
    // Only a non-empty path reaches the recent-file list, and only when an application object
    // exists.
    if (addToMru && !p.empty() && AfxGetApp()) AfxGetApp()->AddToRecentFileList(p.c_str());
}

// A null title becomes empty; each view's frame then redraws its caption, and views not inside a
// frame are skipped.
void CDocument::SetTitle(LPCTSTR title)
{
    m_strTitle = title ? title : "";
    for (CView* v : m_views)
        if (CFrameWnd* f = v->GetParentFrame()) f->OnUpdateFrameTitle();
}

void CDocument::ClearPathName()
{
    m_strPathName = "";
    SetTitle(kUntitled);
}

// The modified flag is cleared last, so anything DeleteContents or the title change marked as
// modified does not survive.
BOOL CDocument::OnNewDocument()
{
    DeleteContents();
    ClearPathName();
    SetModifiedFlag(FALSE);
    return TRUE;
}

// The base class reads and writes nothing and reports success, so Open and Save succeed on a
// document class that does not override it.
BOOL CDocument::Serialize(CArchive&)
{
    return TRUE;
}

// On failure the path, title and modified flag stay as they were. The message is shown only when
// Serialize did not already report the error itself.
BOOL CDocument::OnOpenDocument(LPCTSTR path)
{
    CArchive ar(path ? path : "", CArchive::load);
    if (!Serialize(ar)) {
        if (!ar.m_bReported) AfxMessageBox((std::string("Failed to open document: ") + ar.GetFilePath()).c_str());
        return FALSE;
    }
    SetPathName(path, TRUE);
    SetModifiedFlag(FALSE);
    return TRUE;
}

// On success the written path becomes the document's path and goes to the recent-file list; on
// failure nothing changes.
BOOL CDocument::OnSaveDocument(LPCTSTR path)
{
    CArchive ar(path ? path : "", CArchive::store);
    if (!Serialize(ar)) {
        if (!ar.m_bReported) AfxMessageBox((std::string("Failed to save document: ") + ar.GetFilePath()).c_str());
        return FALSE;
    }
    SetModifiedFlag(FALSE);
    SetPathName(path, TRUE);
    return TRUE;
}

// An unmodified document never asks. The prompt names the full path, or the title when there is
// none.
BOOL CDocument::SaveModified()
{
    if (!IsModified()) return TRUE;
    std::string name = m_strPathName.IsEmpty() ? std::string(m_strTitle) : std::string(m_strPathName);
    switch (AfxMessageBox(("Save changes to " + name + "?").c_str(), MB_YESNOCANCEL | MB_ICONEXCLAMATION)) {
    case IDCANCEL:
        return FALSE;
    case IDYES:
        // Yes returns whatever the save returned, so a cancelled Save As dialog or a failed write
        // keeps the caller from discarding the changes.
        return DoFileSave();
    default:
        // No and any other answer let the caller go on without saving.
        return TRUE;
    }
}

// A null or empty path first asks for a name; a given path is written directly.
BOOL CDocument::DoSave(LPCTSTR path, BOOL replace)
{
    std::string name = path ? path : "";
    if (name.empty()) {
        CString filter, ext;
        if (m_pDocTemplate) {
            CString filterName;
            m_pDocTemplate->GetDocString(filterName, CDocTemplate::filterName);
            m_pDocTemplate->GetDocString(ext, CDocTemplate::filterExt);
            // The filter is built only when both parts exist: "Text Files" and ".txt" give "Text
            // Files|*.txt|All Files (*.*)|*.*||".
            if (!filterName.IsEmpty() && !ext.IsEmpty())
                filter =
                    CString((std::string(filterName) + "|*" + std::string(ext) + "|All Files (*.*)|*.*||").c_str());
        }
        // The dialog proposes the current full path, or the title for a document never saved.
        std::string proposed = m_strPathName.IsEmpty() ? std::string(m_strTitle) : std::string(m_strPathName);
        CFileDialog dlg(FALSE, ext.IsEmpty() ? nullptr : static_cast<const char*>(ext), proposed.c_str(),
                        OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                        filter.IsEmpty() ? nullptr : static_cast<const char*>(filter));
        if (dlg.DoModal() != IDOK) return FALSE;
        name = std::string(dlg.GetPathName());
        // An OK with an empty name is treated like Cancel.
        if (name.empty()) return FALSE;
    }
    // OnSaveDocument always takes the written path. With replace FALSE the old path is put back
    // afterwards, without touching the recent-file list.
    CString keepPath = m_strPathName;
    if (!OnSaveDocument(name.c_str())) return FALSE;
    if (!replace) SetPathName(keepPath, FALSE);
    return TRUE;
}

// A document with no path goes through Save As, so the first save always asks for a name.
BOOL CDocument::DoFileSave()
{
    return DoSave(m_strPathName.IsEmpty() ? nullptr : static_cast<const char*>(m_strPathName));
}

void CDocument::OnFileSave()
{
    // The result is dropped: failures have already been shown to the operator by the save steps.
    static_cast<void>(DoFileSave());
}

void CDocument::OnFileSaveAs()
{
    static_cast<void>(DoSave(nullptr));
}

BOOL CDocument::OnCmdMsg(UINT id, CCmdUI* cmdUI)
{
    // Only the document's own map chain is searched; views call this after trying their own chain.
    return AfxRouteCommand(this, id, cmdUI);
}

void CDocument::AddView(CView* view)
{
    // The same view is never listed twice, but the back pointer is set every time.
    if (std::find(m_views.begin(), m_views.end(), view) == m_views.end()) m_views.push_back(view);
    view->m_pDocument = this;
}

void CDocument::RemoveView(CView* view)
{
    // Removes every occurrence. The view's back pointer is cleared only if it points at this
    // document, so detaching from another document has no effect on the view.
    m_views.erase(std::remove(m_views.begin(), m_views.end(), view), m_views.end());
    if (view->m_pDocument == this) view->m_pDocument = nullptr;
}

// ---------------------------------------------------------------------------------------------------------------
// Views

IMPLEMENT_DYNAMIC(CView, CDialog)
IMPLEMENT_DYNAMIC(CFormView, CView)

CView::~CView()
{
    // Lets the document drop this view from its list before the view is gone.
    if (m_pDocument) m_pDocument->RemoveView(this);
}

// Walks the ancestor windows and returns the first whose permanent object is a CFrameWnd. Windows
// that have only a temporary wrapper are passed over.
CFrameWnd* CView::GetParentFrame() const
{
    for (CWnd* p = GetParent(); p; p = p->GetParent()) {
        CWnd* perm = CWnd::FromHandlePermanent(p->m_hWnd);
        if (perm && perm->IsKindOf(RUNTIME_CLASS(CFrameWnd))) return static_cast<CFrameWnd*>(perm);
    }
    return nullptr;
}

BOOL CView::CreateView(CWnd* parent, UINT id)
{
    // A plain visible child window of the "VelkorView" class with the given control id.
    return CWnd::Create("VelkorView", "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 100, 100), parent, id);
}

BOOL CView::OnCmdMsg(UINT id, CCmdUI* cmdUI)
{
    // The view's own map is tried first, then the document's.
    if (AfxRouteCommand(this, id, cmdUI)) return TRUE;
    return m_pDocument ? m_pDocument->OnCmdMsg(id, cmdUI) : FALSE;
}

// Does nothing, so destroying the window leaves deleting the view object to its owner.
void CView::PostNcDestroy() {}

IMPLEMENT_DYNAMIC(CTreeView, CView)

CTreeView::~CTreeView()
{
    // m_tree shares the view's window handle; clearing it stops the tree object from still
    // referring to that window when it is destroyed.
    m_tree.m_hWnd = nullptr;
}

BOOL CTreeView::CreateView(CWnd* parent, UINT id)
{
    // m_dwTreeStyle is the whole window style here, so it must include WS_CHILD.
    if (!CWnd::Create("SysTreeView32", "", m_dwTreeStyle, CRect(0, 0, 100, 100), parent, id)) return FALSE;
    // The tree object and the view share one window, so tree calls act on the view's own window.
    m_tree.m_hWnd = m_hWnd;
    return TRUE;
}

void CTreeView::PostNcDestroy()
{
    // Called once the window is gone, so the tree no longer holds its handle.
    m_tree.m_hWnd = nullptr;
}

IMPLEMENT_DYNCREATE(CListView, CView)

CListCtrl& CListView::GetListCtrl() const
{
    // The handle is rebound on every call, so the control is valid as soon as CreateView has made
    // the window; m_list is mutable so this works from a const view.
    m_list.m_hWnd = m_hWnd;
    return m_list;
}

BOOL CListView::CreateView(CWnd* parent, UINT id)
{
    CRect rc(0, 0, 100, 100);
    // The list starts filling the parent's client area; without a parent it keeps the 100x100
    // rectangle.
    if (parent) parent->GetClientRect(&rc);
    // WS_CHILD is added even when a derived class changed m_dwDefaultStyle.
    return CWnd::Create("SysListView32", "", m_dwDefaultStyle | WS_CHILD, rc, parent, id);
}

BOOL CFormView::CreateView(CWnd* parent, UINT id)
{
    // A missing template fails creation and is logged with its id.
    const CDialogTemplate* t = CResourceChain::Get().FindDialog(m_nIDTemplate);
    if (!t) {
        Logf(LogLevel::Error, "ui", "form view: no dialog template %u", m_nIDTemplate);
        return FALSE;
    }
    // The shared template is copied, so the change of style affects only this view.
    CDialogTemplate copy = *t;
    // Popup and frame styles are stripped and scroll-bar styles added, so the form sits in the
    // frame as a plain scrollable child at the origin.
    copy.style = (copy.style & ~(WS_POPUP | WS_CAPTION | WS_THICKFRAME | WS_SYSMENU | WS_BORDER | WS_DLGFRAME)) |
                 WS_CHILD | WS_HSCROLL | WS_VSCROLL;
    copy.x = copy.y = 0;
    if (!CreateIndirect(copy, parent)) return FALSE;
    // The id is set after creation because CreateIndirect takes no control id.
    SetDlgCtrlID(int(id));
    CRect total(0, 0, copy.cx, copy.cy);
    // The template's size is in dialog units; MapDialogRect turns it into pixels for m_total.
    MapDialogRect(&total);
    m_total = CSize(total.Width(), total.Height());
    // The bars are worked out before the view is shown, so the first paint already uses the right
    // client area.
    UpdateBars();
    ShowWindow(SW_SHOW);
    return TRUE;
}

void CFormView::OnInitialUpdate()
{
    // Copies member values into the controls before the base class invalidates the view.
    static_cast<void>(UpdateData(FALSE));
    CView::OnInitialUpdate();
}

// Example: frame 500x400, view 300x200, form 350x260. The frame becomes 550x460, making the view
// exactly the form's size.
void CFormView::ResizeParentToFit()
{
    CFrameWnd* frame = GetParentFrame();
    if (!frame) return;
    // The view's whole rectangle: its scroll bars go away once the form fits.
    CRect mine;
    GetWindowRect(&mine);
    // The frame grows or shrinks by what the view lacks or has in excess of the whole form.
    CRect wr;
    frame->GetWindowRect(&wr);
    frame->MoveWindow(wr.left, wr.top, wr.Width() + m_total.cx - mine.Width(),
                      wr.Height() + m_total.cy - mine.Height());
}

void CFormView::UpdateBars()
{
    // Changing the bars resizes the client area, which can send WM_SIZE and call back here; the
    // flag makes that nested call return at once.
    if (!m_hWnd || m_inUpdateBars) return;
    m_inUpdateBars = true;
    // From no bars: a form that fits the whole view needs none. Then twice, since showing one bar takes room
    // from the other direction.
    SetScrollRange(SB_HORZ, 0, 0, FALSE);
    SetScrollRange(SB_VERT, 0, 0, FALSE);
    // Example: form 400x300 in a 350x310 client. The first pass shows a horizontal bar; if that
    // bar leaves less than 300 pixels of height, the second pass adds the vertical range.
    for (int pass = 0; pass < 2; ++pass) {
        CRect rc;
        GetClientRect(&rc);
        // A range of 0..0 hides the bar; otherwise the range is how many pixels the form exceeds
        // the client area.
        SetScrollRange(SB_HORZ, 0, std::max(0, m_total.cx - rc.Width()), FALSE);
        SetScrollRange(SB_VERT, 0, std::max(0, m_total.cy - rc.Height()), FALSE);
    }
    CRect rc;
    GetClientRect(&rc);
    // The old position is kept within the new ranges: form width 400, client width 350 and old x
    // 80 give 50.
    CPoint want(std::clamp(m_scroll.x, 0, std::max(0, m_total.cx - rc.Width())),
                std::clamp(m_scroll.y, 0, std::max(0, m_total.cy - rc.Height())));
    ScrollTo(want);
    m_inUpdateBars = false;
}

void CFormView::ScrollTo(CPoint pos)
{
    // The offsets are old minus new: scrolling 30 pixels right moves every child 30 pixels left.
    int dx = m_scroll.x - pos.x, dy = m_scroll.y - pos.y;
    m_scroll = pos;
    // The bar positions are set even when nothing moved, so they match after a change of range.
    SetScrollPos(SB_HORZ, pos.x);
    SetScrollPos(SB_VERT, pos.y);
    if (dx == 0 && dy == 0) return;
    // Each child is moved without repainting, and the view is invalidated once at the end.
    for (HWND h : GetChildren()) {
        CWnd* c = CWnd::FromHandle(h);
        CRect r;
        c->GetWindowRect(&r);
        ScreenToClient(&r);
        c->MoveWindow(r.left + dx, r.top + dy, r.Width(), r.Height(), FALSE);
    }
    Invalidate();
}

LRESULT CFormView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_HSCROLL || message == WM_VSCROLL) {
        // Scroll messages with lParam 0 come from the view's own bars; those from scroll bar
        // controls carry the control and go on to the base class.
        if (lParam == 0) { // the view's own bars
            bool vert = message == WM_VSCROLL;
            CRect rc;
            GetClientRect(&rc);
            // A page is the visible extent in that direction; a line is 16 pixels.
            int page = vert ? rc.Height() : rc.Width();
            int cur = vert ? m_scroll.y : m_scroll.x;
            int maxPos = std::max(0, (vert ? m_total.cy : m_total.cx) - page);
            int pos = cur;
            switch (LOWORD(wParam)) {
            case SB_LINEUP:
                pos -= 16;
                break;
            case SB_LINEDOWN:
                pos += 16;
                break;
            case SB_PAGEUP:
                pos -= page;
                break;
            case SB_PAGEDOWN:
                pos += page;
                break;
            case SB_THUMBTRACK:
            case SB_THUMBPOSITION:
                // The thumb position arrives in the high word, read as a signed short.
                pos = short(HIWORD(wParam));
                break;
            case SB_TOP:
                pos = 0;
                break;
            case SB_BOTTOM:
                pos = maxPos;
                break;
            default:
                break;
            }
            // Every action, including Page Down past the end, ends within 0..(form extent minus
            // page).
            pos = std::clamp(pos, 0, maxPos);
            ScrollTo(vert ? CPoint(m_scroll.x, pos) : CPoint(pos, m_scroll.y));
            return 0;
        }
    }
    LRESULT r = CView::WindowProc(message, wParam, lParam);
    // The bars are worked out after the base class has handled the new size.
    if (message == WM_SIZE) UpdateBars();
    return r;
}

// ---------------------------------------------------------------------------------------------------------------
// Templates

CDocTemplate::CDocTemplate(UINT resourceId, CRuntimeClass* docClass, CRuntimeClass* frameClass,
                           CRuntimeClass* viewClass)
    : m_nIDResource(resourceId), m_pDocClass(docClass), m_pFrameClass(frameClass), m_pViewClass(viewClass)
{
}

CDocTemplate::~CDocTemplate() = default;

// Parts are separated by '\n'. For "App\nDoc\n\nText Files\n.txt\nApp.Document", filterExt (index
// 4) gives ".txt" and fileNewName gives an empty part, so FALSE.
BOOL CDocTemplate::GetDocString(CString& out, DocStringIndex index) const
{
    out = "";
    std::string s = std::string(LoadStringId(m_nIDResource));
    int i = 0;
    size_t start = 0;
    // Skips as many newlines as the index; running out of them means the part is missing.
    while (i < int(index)) {
        size_t nl = s.find('\n', start);
        if (nl == std::string::npos) return FALSE;
        start = nl + 1;
        ++i;
    }
    size_t end = s.find('\n', start);
    // The last part runs to the end of the string.
    out = s.substr(start, end == std::string::npos ? std::string::npos : end - start).c_str();
    return !out.IsEmpty();
}

CSingleDocTemplate::~CSingleDocTemplate()
{
    // The template owns both: the frame is deleted before the document it shows.
    delete m_pFrame;
    delete m_pOnlyDoc;
}

bool CSingleDocTemplate::MakeDocAndFrame()
{
    // dynamic_cast yields null for an object of the wrong class, so the check below catches it.
    auto* doc = dynamic_cast<CDocument*>(m_pDocClass ? m_pDocClass->CreateObject() : nullptr);
    // The frame is also kept as a plain pointer, so an object of the wrong class can still be
    // deleted.
    CCmdTarget* frameObj = m_pFrameClass ? m_pFrameClass->CreateObject() : nullptr;
    auto* frame = dynamic_cast<CFrameWnd*>(frameObj);
    if (!doc || !frame) {
        Logf(LogLevel::Error, "ui", "document template %u: document or frame class cannot be made", m_nIDResource);
        delete doc;
        delete frameObj;
        return false;
    }
    // The document and frame are recorded before LoadFrame and both reset if it fails.
    doc->m_pDocTemplate = this;
    CCreateContext ctx;
    ctx.m_pNewViewClass = m_pViewClass;
    ctx.m_pCurrentDoc = doc;
    m_pOnlyDoc = doc;
    m_pFrame = frame;
    if (!frame->LoadFrame(m_nIDResource, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE, nullptr, &ctx)) {
        m_pFrame = nullptr;
        m_pOnlyDoc = nullptr;
        delete frame;
        delete doc;
        return false;
    }
    // Only the first frame made becomes the main window; an existing one is kept.
    if (CWinApp* app = AfxGetApp(); app && !app->m_pMainWnd) app->m_pMainWnd = frame;
    return true;
}

CDocument* CSingleDocTemplate::OpenDocumentFile(LPCTSTR path, BOOL makeVisible)
{
    bool created = false;
    // The first New or Open makes the document and frame; later ones reuse them after the operator
    // agrees to lose or save the changes.
    if (!m_pOnlyDoc) {
        if (!MakeDocAndFrame()) return nullptr;
        created = true;
    } else if (!m_pOnlyDoc->SaveModified()) {
        return nullptr;
    }
    if (!path) {
        // A failed New keeps the document and frame, since they already exist.
        if (!m_pOnlyDoc->OnNewDocument()) return nullptr;
    } else if (!m_pOnlyDoc->OnOpenDocument(path)) {
        // A failed Open right after creation tears everything down again, clearing the main window
        // first so the application does not keep a deleted frame. A later failed Open keeps the
        // current document on screen.
        if (created) {
            // Nothing was shown yet: without a document the program has nothing to show.
            if (CWinApp* app = AfxGetApp(); app && app->m_pMainWnd == m_pFrame) app->m_pMainWnd = nullptr;
            delete m_pFrame;
            delete m_pOnlyDoc;
            m_pFrame = nullptr;
            m_pOnlyDoc = nullptr;
        }
        return nullptr;
    }
    // Runs after every successful New and Open, which is when views get OnInitialUpdate.
    m_pFrame->InitialUpdateFrame(m_pOnlyDoc, makeVisible);
    return m_pOnlyDoc;
}

// ---------------------------------------------------------------------------------------------------------------
// The application's side

struct CWinAppDocState
{
    // The templates are owned here; New, Open and recent files use only the first one.
    std::vector<std::unique_ptr<CDocTemplate>> templates;
    std::string key;
    // Null until SetRegistryKey: reads then return their defaults and writes fail.
    std::unique_ptr<CProfile> profile;
    // Stays 0 until LoadStdProfileSettings, and while it is 0 AddToRecentFileList does nothing.
    UINT maxMru = 0;
    // Most recent first, without duplicates.
    std::vector<std::string> mru;
};

namespace {
const char* const kMruSection = "Recent File List";
}

CWinAppDocState& CWinApp::Docs()
{
    // Made on first use; the deleter lets m_docState be a shared_ptr<void> whose type need not be
    // known where the pointer is declared.
    if (!m_docState)
        m_docState =
            std::shared_ptr<void>(new CWinAppDocState, [](void* p) { delete static_cast<CWinAppDocState*>(p); });
    return *static_cast<CWinAppDocState*>(m_docState.get());
}

void CWinApp::AddDocTemplate(CDocTemplate* docTemplate)
{
    // The application takes ownership of the template.
    Docs().templates.emplace_back(docTemplate);
}

void CWinApp::SetRegistryKey(LPCTSTR key)
{
    CWinAppDocState& d = Docs();
    d.key = key ? key : "";
    std::string base;
    // The base folder is $XDG_CONFIG_HOME, else $HOME/.config, else the working folder.
    if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x) {
        base = x;
    } else if (const char* home = std::getenv("HOME"); home && *home) {
        base = std::string(home) + "/.config";
    } else {
        base = ".";
    }
    // The key is a folder name: nothing in it may lead elsewhere.
    std::string folder = d.key;
    // Key "My/Tools" with app "Demo" gives <base>/My_Tools/Demo.ini; an empty, "." or ".." key
    // becomes "_".
    std::replace(folder.begin(), folder.end(), '/', '_');
    if (folder.empty() || folder == "." || folder == "..") folder = "_";
    std::string app = m_pszAppName && *m_pszAppName ? m_pszAppName : "app";
    d.profile = std::make_unique<CProfile>(app, base + "/" + folder + "/" + app + ".ini");
}

CString CWinApp::GetProfileString(LPCTSTR section, LPCTSTR entry, LPCTSTR def)
{
    CWinAppDocState& d = Docs();
    if (!d.profile) return CString(def ? def : "");
    return CString(d.profile->GetString(section, entry, def ? def : "").c_str());
}

UINT CWinApp::GetProfileInt(LPCTSTR section, LPCTSTR entry, int def)
{
    CWinAppDocState& d = Docs();
    return d.profile ? UINT(d.profile->GetInt(section, entry, def)) : UINT(def);
}

BOOL CWinApp::WriteProfileString(LPCTSTR section, LPCTSTR entry, LPCTSTR value)
{
    CWinAppDocState& d = Docs();
    return d.profile && d.profile->WriteString(section, entry, value ? value : "");
}

BOOL CWinApp::WriteProfileInt(LPCTSTR section, LPCTSTR entry, int value)
{
    CWinAppDocState& d = Docs();
    return d.profile && d.profile->WriteInt(section, entry, value);
}

BOOL CWinApp::WriteProfileInts(LPCTSTR section, const std::vector<std::pair<std::string, int>>& values)
{
    CWinAppDocState& d = Docs();
    return d.profile && d.profile->WriteInts(section, values);
}

BOOL CWinApp::GetProfileBinary(LPCTSTR section, LPCTSTR entry, std::vector<BYTE>& data)
{
    CWinAppDocState& d = Docs();
    return d.profile && d.profile->GetBinary(section, entry, data);
}

BOOL CWinApp::WriteProfileBinary(LPCTSTR section, LPCTSTR entry, const BYTE* data, UINT bytes)
{
    CWinAppDocState& d = Docs();
    // A null buffer is accepted only with zero bytes.
    return d.profile && (data || bytes == 0) && d.profile->WriteBinary(section, entry, data, bytes);
}

void CWinApp::LoadStdProfileSettings(UINT maxMru)
{
    CWinAppDocState& d = Docs();
    // Capped at 16 entries, the number of MRU command ids.
    d.maxMru = std::min<UINT>(maxMru, ID_FILE_MRU_LAST - ID_FILE_MRU_FILE1 + 1);
    d.mru.clear();
    for (UINT i = 0; i < d.maxMru; ++i) {
        std::string f = std::string(GetProfileString(kMruSection, ("File" + std::to_string(i + 1)).c_str(), ""));
        // Empty slots are skipped, so the list closes up any gaps.
        if (!f.empty()) d.mru.push_back(f);
    }
}

void CWinApp::AddToRecentFileList(LPCTSTR path)
{
    CWinAppDocState& d = Docs();
    if (!path || !*path || d.maxMru == 0) return;
    std::string p = path;
    // Re-adding a file moves it to the front: with [a, b, c] and a maximum of 3, adding c gives
    // [c, a, b].
    d.mru.erase(std::remove(d.mru.begin(), d.mru.end(), p), d.mru.end());
    d.mru.insert(d.mru.begin(), p);
    if (d.mru.size() > d.maxMru) d.mru.resize(d.maxMru);
    // Every slot up to the maximum is written, and slots past the list's end are written empty so
    // stale entries disappear.
    for (UINT i = 0; i < d.maxMru; ++i) {
        std::string key = "File" + std::to_string(i + 1);
        if (!WriteProfileString(kMruSection, key.c_str(), i < d.mru.size() ? d.mru[i].c_str() : ""))
            Log(LogLevel::Warning, "ui", "the recent-file list could not be written to the profile");
    }
}

std::vector<std::string> CWinApp::GetRecentFiles() const
{
    // Reads without creating the state, so it can stay const.
    if (!m_docState) return {};
    return static_cast<const CWinAppDocState*>(m_docState.get())->mru;
}

void CWinApp::OnFileNew()
{
    CWinAppDocState& d = Docs();
    if (d.templates.empty()) return;
    // The result is dropped: the template has already told the operator about any failure.
    static_cast<void>(d.templates.front()->OpenDocumentFile(nullptr));
}

void CWinApp::OnFileOpen()
{
    CWinAppDocState& d = Docs();
    CString filter;
    if (!d.templates.empty()) {
        CString name, ext;
        d.templates.front()->GetDocString(name, CDocTemplate::filterName);
        d.templates.front()->GetDocString(ext, CDocTemplate::filterExt);
        if (!name.IsEmpty() && !ext.IsEmpty())
            filter = CString((std::string(name) + "|*" + std::string(ext) + "|All Files (*.*)|*.*||").c_str());
    }
    // The dialog requires an existing file and is owned by the main window.
    CFileDialog dlg(TRUE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_FILEMUSTEXIST,
                    filter.IsEmpty() ? nullptr : static_cast<const char*>(filter), m_pMainWnd);
    if (dlg.DoModal() != IDOK) return;
    static_cast<void>(OpenDocumentFile(dlg.GetPathName()));
}

CDocument* CWinApp::OpenDocumentFile(LPCTSTR path)
{
    CWinAppDocState& d = Docs();
    // Without a template or a path nothing opens and null is returned.
    if (d.templates.empty() || !path) return nullptr;
    return d.templates.front()->OpenDocumentFile(path);
}

std::vector<std::string> CPerson::CommandLine()
{
    std::vector<std::string> args;
    // The list includes the program's own path at index 0.
    for (const QString& a : QCoreApplication::arguments())
        args.push_back(a.toStdString());
    return args;
}

void CWinApp::ParseCommandLine(CCommandLineInfo& info)
{
    // Starts from a fresh default, which is a new document.
    info = CCommandLineInfo();
    std::vector<std::string> args = ThePerson().CommandLine();
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Only the first argument not starting with '-' is used.
        if (a.empty() || a[0] == '-') continue; // the toolkit's own options
        info.m_nShellCommand = CCommandLineInfo::FileOpen;
        info.m_strFileName = a;
        break;
    }
}

BOOL CWinApp::ProcessShellCommand(CCommandLineInfo& info)
{
    switch (info.m_nShellCommand) {
    case CCommandLineInfo::FileNew:
        OnFileNew();
        // For New, success means a main window exists, since OnFileNew returns nothing.
        return m_pMainWnd != nullptr;
    case CCommandLineInfo::FileOpen:
        return OpenDocumentFile(info.m_strFileName.c_str()) != nullptr;
    default:
        // FileNothing is treated as success.
        return TRUE;
    }
}

namespace {

// Text for an XML element's content.
std::string XmlEscaped(const std::string& text)
{
    // Replaces '&', '<' and '>' with entities; every other character is copied unchanged.
    std::string out;
    for (char c : text) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else
            out += c;
    }
    return out;
}

} // namespace

// Two layers of escaping. Inside double quotes '"', '`', '$' and '\' get a backslash and '%' is
// doubled; every backslash is then doubled again. Example: /a/b$c becomes "/a/b\\$c", and 50%
// becomes "50%%".
std::string AfxDesktopExecArgument(const std::string& path)
{
    std::string quoted = "\"";
    for (char c : path) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        quoted += c == '%' ? std::string("%%") : std::string(1, c);
    }
    quoted += '"';
    std::string out;
    for (char c : quoted)
        out += c == '\\' ? std::string("\\\\") : std::string(1, c);
    return out;
}

BOOL CWinApp::RegisterShellFileTypes()
{
    const std::string data = GetUserFolder(UserFolder::Data);
    std::error_code ec;
    // The program's own path, read from /proc.
    const std::string exe = std::filesystem::read_symlink("/proc/self/exe", ec).string();
    // Without a data folder or a program path, nothing is written.
    if (data.empty() || exe.empty()) {
        Log(LogLevel::Warning, "ui", "the file types are not registered: no data folder or no program path");
        return FALSE;
    }
    bool ok = true, mimeChanged = false;
    for (const auto& t : Docs().templates) {
        CString ext, typeId, typeName, title;
        // Templates without an extension or a file type id are skipped.
        if (!t->GetDocString(ext, CDocTemplate::filterExt) || !t->GetDocString(typeId, CDocTemplate::regFileTypeId))
            continue;
        t->GetDocString(typeName, CDocTemplate::regFileTypeName);
        t->GetDocString(title, CDocTemplate::windowTitle);
        // The type id names both files; only letters, digits, '.', '-' and '_' of it are kept.
        std::string id;
        // Type id "My.Doc" keeps "My.Doc", so the files are My.Doc.xml and My.Doc.desktop and the
        // MIME type is "application/x-my-doc".
        for (char c : std::string(typeId))
            if (std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_') id += c;
        std::string mime = "application/x-";
        for (char c : id)
            mime += c == '.' ? '-' : char(std::tolower(static_cast<unsigned char>(c)));
        const std::string name = typeName.IsEmpty() ? id : std::string(typeName);
        const std::string mimeText = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                     "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
                                     "  <mime-type type=\"" +
                                     mime +
                                     "\">\n"
                                     "    <comment>" +
                                     XmlEscaped(name) +
                                     "</comment>\n"
                                     "    <glob pattern=\"*" +
                                     XmlEscaped(std::string(ext)) +
                                     "\"/>\n"
                                     "  </mime-type>\n"
                                     "</mime-info>\n";
        const std::string entryText =
            "[Desktop Entry]\nType=Application\nName=" + std::string(title.IsEmpty() ? CString(m_pszAppName) : title) +
            "\nExec=" + AfxDesktopExecArgument(exe) + " %f\nMimeType=" + mime + ";\nTerminal=false\n";
        bool mimeWritten = false, entryChanged = false;
        // The call comes before "&& ok", so every file is still written after an earlier failure.
        ok = WriteTextIfChanged(data + "/mime/packages/" + id + ".xml", mimeText, &mimeWritten) && ok;
        ok = WriteTextIfChanged(data + "/applications/" + id + ".desktop", entryText, &entryChanged) && ok;
        // Only a changed MIME file triggers the database rebuild below.
        mimeChanged = mimeChanged || mimeWritten;
        if (entryChanged) Logf(LogLevel::Info, "ui", "%s files now open with %s", ext.GetString(), exe.c_str());
    }
    // The desktop reads the MIME types from the database its tool builds from the packages folder.
    if (mimeChanged && std::filesystem::exists("/usr/bin/update-mime-database", ec))
        if (RunProgram("/usr/bin", "update-mime-database", {data + "/mime"}) != 0)
            Log(LogLevel::Warning, "ui", "the desktop's MIME database could not be brought up to date");
    if (!ok) Log(LogLevel::Warning, "ui", "the file types could not all be registered with the desktop");
    return ok ? TRUE : FALSE;
}

BOOL CWinApp::OnAppCommand(UINT id, BOOL probeOnly)
{
    if (id == ID_FILE_NEW || id == ID_FILE_OPEN || id == ID_APP_EXIT) {
        // A probe only reports that the command is handled, so its item stays enabled.
        if (probeOnly) return TRUE;
        if (id == ID_FILE_NEW) OnFileNew();
        if (id == ID_FILE_OPEN) OnFileOpen();
        if (id == ID_APP_EXIT && m_pMainWnd) m_pMainWnd->SendMessage(WM_CLOSE);
        return TRUE;
    }
    if (id >= ID_FILE_MRU_FILE1 && id <= ID_FILE_MRU_LAST) {
        std::vector<std::string> files = GetRecentFiles();
        size_t i = id - ID_FILE_MRU_FILE1;
        // MRU ids past the current list are not handled, so a probe reports FALSE for them.
        if (i >= files.size()) return FALSE;
        if (!probeOnly) static_cast<void>(OpenDocumentFile(files[i].c_str()));
        return TRUE;
    }
    return FALSE;
}
