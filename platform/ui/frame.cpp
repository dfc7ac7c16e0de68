// The main frame: menu bar, control bars and view, command routing and update, accelerators, dropped files.
#include "platform/ui/frame.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QTimer>
#include <QUrl>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "platform/kernel/log.h"
#include "platform/ui/bars.h"
#include "platform/ui/internal/window.h"
#include "platform/ui/person.h"
#include "platform/ui/resource.h"

// ---------------------------------------------------------------------------------------------------------------
// Accelerators

struct HACCEL__
{
    // Rows in the order registered; TranslateAccelerator scans them in that order and the first
    // row that matches wins.
    std::vector<ACCEL> entries;
};

namespace {
std::mutex g_accelLock; // guards g_accels
// One table per resource id; the unique_ptr keeps each HACCEL at a fixed address while the map
// changes.
std::map<UINT, std::unique_ptr<HACCEL__>> g_accels;
} // namespace

void AfxAddAcceleratorTable(UINT id, const std::vector<ACCEL>& table)
{
    std::lock_guard<std::mutex> lock(g_accelLock);
    // Adding an id again keeps the same HACCEL object and replaces only its rows, so a frame that
    // already loaded the table sees the new ones.
    auto& slot = g_accels[id];
    if (!slot) slot = std::make_unique<HACCEL__>();
    slot->entries = table;
}

HACCEL LoadAccelerators(UINT id)
{
    std::lock_guard<std::mutex> lock(g_accelLock);
    auto it = g_accels.find(id);
    // An id never added gives nullptr; the table stays owned by g_accels.
    return it == g_accels.end() ? nullptr : it->second.get();
}

int TranslateAccelerator(HWND h, HACCEL table, MSG* msg)
{
    constexpr UINT kSysKeyDown = 0x0104;
    // Only key-down and system-key-down messages can match; any other message, or a null table or
    // msg, gives 0 and PreTranslateMessage passes the message on.
    if (!table || !msg || (msg->message != WM_KEYDOWN && msg->message != kSysKeyDown)) return 0;
    Qt::KeyboardModifiers mods = QGuiApplication::keyboardModifiers();
    // A modifier counts as down when GetKeyState reports it (negative) or the toolkit does.
    bool ctrl = GetKeyState(VK_CONTROL) < 0 || (mods & Qt::ControlModifier);
    bool shift = GetKeyState(VK_SHIFT) < 0 || (mods & Qt::ShiftModifier);
    bool alt = GetKeyState(VK_MENU) < 0 || (mods & Qt::AltModifier);
    UINT vk = UINT(msg->wParam);
    for (const ACCEL& a : table->entries) {
        if (!(a.fVirt & FVIRTKEY) || a.key != vk) continue;
        // Modifiers must match exactly: a row with FCONTROL alone does not fire for Ctrl+Shift.
        if (ctrl != bool(a.fVirt & FCONTROL) || shift != bool(a.fVirt & FSHIFT) || alt != bool(a.fVirt & FALT))
            continue;
        ::SendMessage(h, WM_COMMAND, MAKEWPARAM(a.cmd, 1), 0);
        // The command goes out with notification code 1, which CFrameWnd::OnCommand accepts like a
        // menu's 0.
        return 1;
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------------------------
// Dropped files

struct HDROP__
{
    // Local paths, in the order of the dropped URLs.
    std::vector<std::string> files;
};

namespace {

// Handles not yet finished. DragQueryFile and DragFinish check membership, so a finished or
// unknown handle reads as empty and is freed at most once.
std::set<HDROP__*> g_liveDrops; // UI thread only

// Turns the toolkit's drop of file URLs on one window into WM_DROPFILES.
class DropFilter : public QObject
{
  public:
    explicit DropFilter(HWND h) : m_h(h) {}
    bool eventFilter(QObject*, QEvent* e) override
    {
        // Enter and move are accepted only when the data carries at least one local file;
        // otherwise the widget handles the event as usual.
        if (e->type() == QEvent::DragEnter || e->type() == QEvent::DragMove) {
            auto* de = static_cast<QDropEvent*>(e);
            if (!LocalFiles(de->mimeData()).empty()) {
                de->acceptProposedAction();
                return true;
            }
            return false;
        }
        if (e->type() == QEvent::Drop) {
            auto* de = static_cast<QDropEvent*>(e);
            std::vector<std::string> files = LocalFiles(de->mimeData());
            if (files.empty()) return false;
            de->acceptProposedAction();
            // The handle lives only during SendMessage; a handler that calls DragFinish, as
            // OnDropFiles does, erases and deletes it before SendMessage returns.
            auto* drop = new HDROP__{files};
            g_liveDrops.insert(drop);
            ::SendMessage(m_h, WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0);
            // A window that did not let it go (no handler) still must not leak it.
            if (g_liveDrops.count(drop)) DragFinish(drop);
            // Returning true keeps the widget from handling the drop itself.
            return true;
        }
        return false;
    }

  private:
    // URLs that are not local files are skipped; the others keep their order.
    static std::vector<std::string> LocalFiles(const QMimeData* m)
    {
        std::vector<std::string> out;
        if (!m || !m->hasUrls()) return out;
        for (const QUrl& u : m->urls())
            if (u.isLocalFile()) out.push_back(u.toLocalFile().toStdString());
        return out;
    }
    // The window that receives WM_DROPFILES; the filtered widget may be its viewport instead.
    HWND m_h;
};

} // namespace

void DragAcceptFiles(HWND h, BOOL accept)
{
    QWidget* w = ui_p::WidgetOf(h);
    if (!w) return;
    // A scrolled area (a list view) takes the drop on its viewport.
    if (auto* area = qobject_cast<QAbstractScrollArea*>(w)) w = area->viewport();
    w->setAcceptDrops(accept != FALSE);
    // The filter is found by its object name among direct children, so repeated accepts install
    // one filter and a refusal finds it again.
    auto* existing = w->findChild<QObject*>(QStringLiteral("velkor_drop_filter"), Qt::FindDirectChildrenOnly);
    if (accept && !existing) {
        auto* f = new DropFilter(h);
        f->setObjectName(QStringLiteral("velkor_drop_filter"));
        f->setParent(w);
        w->installEventFilter(f);
    } else if (!accept && existing) {
        // The filter is a child of w; deleting it takes it out of w's event filters.
        delete existing;
    }
}

UINT DragQueryFile(HDROP drop, UINT index, char* buf, UINT size)
{
    if (!drop || !g_liveDrops.count(drop)) return 0;
    // The all-ones index asks for the number of files.
    if (index == 0xFFFFFFFFu) return UINT(drop->files.size());
    if (index >= drop->files.size()) return 0;
    const std::string& f = drop->files[index];
    if (buf && size > 0) {
        // At most size - 1 bytes are copied, then a terminator: a 300-byte path into size 256
        // copies 255 and returns 255. Without a buffer the full length is returned.
        size_t n = std::min<size_t>(f.size(), size - 1);
        std::memcpy(buf, f.data(), n);
        buf[n] = 0;
        return UINT(n);
    }
    return UINT(f.size());
}

void DragFinish(HDROP drop)
{
    // erase yields 1 only for a live handle, so a second finish does not delete again.
    if (g_liveDrops.erase(drop)) delete drop;
}

// ---------------------------------------------------------------------------------------------------------------
// Lock keys

bool CPerson::KeyToggled(UINT)
{
    return false;
}

bool AfxKeyToggled(UINT vk)
{
    return ThePerson().KeyToggled(vk);
}

// ---------------------------------------------------------------------------------------------------------------
// The frame

IMPLEMENT_DYNCREATE(CFrameWnd, CWnd)

namespace {

QMenuBar* BarOf(void* p)
{
    // The menu bar is kept as an untyped pointer in the frame.
    return static_cast<QMenuBar*>(p);
}

// Whether a bar is to be shown in its frame: its own state, also while the frame itself is still hidden.
bool BarShown(const CWnd* bar, const CWnd* frame)
{
    QWidget* b = ui_p::WidgetOf(bar->m_hWnd);
    QWidget* f = ui_p::WidgetOf(frame->m_hWnd);
    // isVisibleTo checks only the bar's own state up to the frame, so a bar counts as shown before
    // the frame is shown.
    return b && f && b->isVisibleTo(f);
}

// Marks the recent-file actions UpdatePopup made, so the next opening can remove them.
constexpr const char* kMruProp = "velkor_mru";

} // namespace

// Reaches frame internals from the menus' aboutToShow handlers.
struct FrameAccess
{
    // Fills one popup's recent-file items and runs command update over its items.
    static void UpdatePopup(CFrameWnd* f, QMenu* menu)
    {
        CWinApp* app = AfxGetApp();
        std::vector<std::string> mru = app ? app->GetRecentFiles() : std::vector<std::string>();
        // The recent-file items replace the placeholder item of the first recent-file id.
        QAction* placeholder = nullptr;
        // The recent items from the last opening are removed first. Item 1 also carries
        // ID_FILE_MRU_FILE1 but skips the placeholder test through continue.
        for (QAction* a : menu->actions()) {
            if (a->property(kMruProp).toBool()) {
                menu->removeAction(a);
                delete a;
                continue;
            }
            if (!a->isSeparator() && !a->menu() && a->data().toUInt() == ID_FILE_MRU_FILE1) placeholder = a;
        }
        if (placeholder) {
            // The placeholder shows only for an empty list; otherwise items are inserted before it
            // in order: two files give "&1 a" and "&2 b" with ids FILE1 and FILE1 + 1.
            placeholder->setVisible(mru.empty());
            for (size_t i = 0; i < mru.size(); ++i) {
                auto* a = new QAction(QString::fromUtf8(("&" + std::to_string(i + 1) + " " + mru[i]).c_str()), menu);
                a->setData(uint(ID_FILE_MRU_FILE1 + i));
                a->setProperty(kMruProp, true);
                HWND h = f->m_hWnd;
                UINT id = UINT(ID_FILE_MRU_FILE1 + i);
                // The lambda captures the handle rather than the frame and sends code 0, like a
                // menu command.
                QObject::connect(a, &QAction::triggered, a,
                                 [h, id] { ::SendMessage(h, WM_COMMAND, MAKEWPARAM(id, 0), 0); });
                menu->insertAction(placeholder, a);
            }
        }
        // Each id is asked through OnCmdMsg with a CCmdUI; an item is enabled only when some
        // handler answered and left it enabled. Sub-popups are handled recursively.
        for (QAction* a : menu->actions()) {
            if (a->isSeparator()) continue;
            if (a->menu()) {
                UpdatePopup(f, a->menu());
                continue;
            }
            UINT id = a->data().toUInt();
            if (id == 0) continue;
            CCmdUI ui;
            ui.m_nID = id;
            BOOL handled = f->OnCmdMsg(id, &ui);
            a->setEnabled(handled && ui.m_bEnabled);
            // An item that was once checked stays checkable.
            a->setCheckable(ui.m_nCheck != 0 || a->isCheckable());
            a->setChecked(ui.m_nCheck != 0);
        }
    }
};

CFrameWnd::CFrameWnd() = default;

CFrameWnd::~CFrameWnd()
{
    // The idle timer goes first so no update fires on a frame being torn down.
    if (m_idleTimer) {
        delete static_cast<QTimer*>(m_idleTimer);
        m_idleTimer = nullptr;
    }
    CView* view = m_pView;
    // m_pView is cleared before DestroyWindow, so layout and routing during destruction see no
    // view.
    m_pView = nullptr;
    if (m_hWnd) DestroyWindow();
    if (view) {
        if (view->m_pDocument) view->m_pDocument->RemoveView(view);
        delete view;
    }
}

BOOL CFrameWnd::LoadFrame(UINT resourceId, DWORD style, CWnd* parent, CCreateContext* context)
{
    m_nIDResource = resourceId;
    // The title is the resource string up to its first newline: "App\nDoc" gives "App".
    std::string s = std::string(LoadStringId(resourceId));
    m_strTitle = s.substr(0, s.find('\n')).c_str();
    if (!CreateEx(0, "VelkorFrame", m_strTitle, style & ~FWS_ADDTOTITLE, CRect(0, 0, 800, 600), parent, 0))
        return FALSE;
    BuildMenuBar(resourceId);
    // When the client cannot be made, the window is destroyed and creation fails.
    if (!OnCreateClient(context)) {
        DestroyWindow();
        return FALSE;
    }
    // This is null when no table was added for the id; PreTranslateMessage then skips translation.
    m_hAccelTable = LoadAccelerators(resourceId);
    RecalcLayout();
    StartIdleUpdate();
    return TRUE;
}

void CFrameWnd::StartIdleUpdate()
{
    // LoadFrame and Create both call this; a second call does nothing.
    if (m_idleTimer) return;
    // Command update while the program is idle (the toolkit's timer; tests call UpdateCommandUI themselves).
    auto* timer = new QTimer();
    HWND h = m_hWnd;
    // The handle is checked on each tick, so a tick after the window is gone does nothing. The
    // timer has no parent and is deleted in the destructor.
    QObject::connect(timer, &QTimer::timeout, timer, [this, h] {
        if (IsWindow(h)) UpdateCommandUI();
    });
    timer->start(250);
    m_idleTimer = timer;
}

BOOL CFrameWnd::PreCreateWindow(CREATESTRUCT& cs)
{
    cs.dwExStyle |= WS_EX_CLIENTEDGE;
    return TRUE;
}

BOOL CFrameWnd::Create(LPCTSTR className, LPCTSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    const CRect r(rect);
    // An empty or null class name falls back to the frame's default class.
    CREATESTRUCT cs{parent ? parent->m_hWnd : nullptr,
                    r.Height(),
                    r.Width(),
                    r.top,
                    r.left,
                    style,
                    windowName ? windowName : "",
                    className && *className ? className : "VelkorFrame",
                    0};
    if (!PreCreateWindow(cs)) return FALSE;
    if (!CreateEx(cs.dwExStyle, cs.lpszClass, cs.lpszName, cs.style, CRect(cs.x, cs.y, cs.x + cs.cx, cs.y + cs.cy),
                  parent, id))
        return FALSE;
    // Auto-delete starts only after the window exists. From here DestroyWindow deletes the frame,
    // so after a FALSE below the caller must not touch the object.
    m_bAutoDelete = true;
    if (!OnCreateClient(nullptr)) {
        DestroyWindow(); // deletes the frame
        return FALSE;
    }
    RecalcLayout();
    StartIdleUpdate();
    return TRUE;
}

void CFrameWnd::PostNcDestroy()
{
    if (m_bAutoDelete) delete this;
}

void CFrameWnd::BuildMenuBar(UINT menuId)
{
    const CMenuTemplateItem* root = CResourceChain::Get().FindMenu(menuId);
    QWidget* w = ui_p::WidgetOf(m_hWnd);
    if (!root || !w) return;
    auto* bar = new QMenuBar(w);
    HWND h = m_hWnd;
    // fill recurses into popups. Only top-level menus get aboutToShow; UpdatePopup recurses into
    // their sub-popups itself.
    std::function<void(QMenu*, const CMenuTemplateItem&)> fill = [&](QMenu* q, const CMenuTemplateItem& m) {
        for (const CMenuTemplateItem& it : m.children) {
            if (it.kind == CMenuTemplateItem::Separator) {
                q->addSeparator();
            } else if (it.kind == CMenuTemplateItem::Popup) {
                fill(q->addMenu(QString::fromUtf8(it.text.c_str())), it);
            } else {
                QAction* a = q->addAction(QString::fromUtf8(it.text.c_str()));
                a->setData(uint(it.id));
                UINT id = it.id;
                QObject::connect(a, &QAction::triggered, a,
                                 [h, id] { ::SendMessage(h, WM_COMMAND, MAKEWPARAM(id, 0), 0); });
            }
        }
    };
    for (const CMenuTemplateItem& top : root->children) {
        // Top-level items that are not popups are left off the bar.
        if (top.kind != CMenuTemplateItem::Popup) continue;
        QMenu* q = bar->addMenu(QString::fromUtf8(top.text.c_str()));
        fill(q, top);
        QObject::connect(q, &QMenu::aboutToShow, q, [this, q, h] {
            if (IsWindow(h)) FrameAccess::UpdatePopup(this, q);
        });
    }
    bar->show();
    m_menuBar = bar;
}

int CFrameWnd::GetMenuBarHeight() const
{
    return m_menuBar ? BarOf(m_menuBar)->sizeHint().height() : 0;
}

BOOL CFrameWnd::OnCreateClient(CCreateContext* context)
{
    // With no context or no view class, the frame succeeds with no view.
    if (!context || !context->m_pNewViewClass) return TRUE;
    auto* view = dynamic_cast<CView*>(context->m_pNewViewClass->CreateObject());
    if (!view) {
        Logf(LogLevel::Error, "ui", "frame: the view class %s cannot be made",
             context->m_pNewViewClass->m_lpszClassName);
        return FALSE;
    }
    // The view joins the document before CreateView; on failure it is removed again and deleted,
    // and m_pView is set only on success.
    if (context->m_pCurrentDoc) context->m_pCurrentDoc->AddView(view);
    if (!view->CreateView(this, AFX_IDW_PANE_FIRST)) {
        if (view->m_pDocument) view->m_pDocument->RemoveView(view);
        delete view;
        return FALSE;
    }
    m_pView = view;
    return TRUE;
}

CDocument* CFrameWnd::GetActiveDocument() const
{
    return m_pView ? m_pView->GetDocument() : nullptr;
}

void CFrameWnd::AddControlBar(CControlBar* bar)
{
    m_bars.push_back(bar);
    RecalcLayout();
}

void CFrameWnd::RemoveControlBar(CControlBar* bar)
{
    // Layout stays as it is until the next RecalcLayout.
    m_bars.erase(std::remove(m_bars.begin(), m_bars.end(), bar), m_bars.end());
}

CControlBar* CFrameWnd::GetControlBar(UINT id) const
{
    // The first bar with a window and that child id wins.
    for (CControlBar* b : m_bars)
        if (b->m_hWnd && UINT(b->GetDlgCtrlID()) == id) return b;
    return nullptr;
}

void CFrameWnd::RecalcLayout()
{
    if (!m_hWnd) return;
    CRect rc;
    GetClientRect(&rc);
    int top = 0, bottom = rc.Height();
    if (m_menuBar) {
        int mh = GetMenuBarHeight();
        BarOf(m_menuBar)->setGeometry(0, 0, rc.Width(), mh);
        top = mh;
    }
    // The bars at the top and bottom take the whole width; those at the sides the height left between them.
    for (CControlBar* b : m_bars) {
        // Horizontal bars are placed first, so the side bars know the height left. Hidden bars
        // take 0. Example: client 600 high, menu 20, a top bar 30 and a bottom bar 25 give top 50
        // and bottom 575, so side bars get 525.
        if (!b->m_hWnd || !b->IsHorizontal()) continue;
        int hgt = BarShown(b, this) ? b->CalcHeight() : 0;
        if (b->GetDockSide() == CBRS_ALIGN_TOP) {
            b->MoveWindow(0, top, rc.Width(), hgt);
            top += hgt;
        } else {
            bottom -= hgt;
            b->MoveWindow(0, bottom, rc.Width(), hgt);
        }
    }
    int left = 0, right = rc.Width();
    for (CControlBar* b : m_bars) {
        if (!b->m_hWnd || b->IsHorizontal()) continue;
        // For side bars, CalcHeight gives the width.
        int wid = BarShown(b, this) ? b->CalcHeight() : 0;
        if (b->GetDockSide() == CBRS_ALIGN_LEFT) {
            b->MoveWindow(left, top, wid, std::max(0, bottom - top));
            left += wid;
        } else {
            right -= wid;
            b->MoveWindow(right, top, wid, std::max(0, bottom - top));
        }
    }
    // The max calls keep the rest from turning inverted when the bars exceed the client area.
    const CRect rest(left, top, std::max(left, right), std::max(top, bottom));
    if (m_pView && m_pView->m_hWnd) {
        m_pView->MoveWindow(rest.left, rest.top, rest.Width(), rest.Height());
    } else if (CWnd* pane = GetDlgItem(int(AFX_IDW_PANE_FIRST))) {
        // A frame without a view of its own holds its first pane (a splitter) over the client area.
        pane->MoveWindow(rest.left, rest.top, rest.Width(), rest.Height());
    }
}

void CFrameWnd::DockControlBar(CControlBar* bar)
{
    // The bar's own side is tried first, then top, bottom, left and right; docking stops at the
    // first success.
    if (!bar || bar->DockAt(bar->GetDockSide())) return;
    for (const DWORD side : {CBRS_ALIGN_TOP, CBRS_ALIGN_BOTTOM, CBRS_ALIGN_LEFT, CBRS_ALIGN_RIGHT})
        if (bar->DockAt(side)) return;
}

void CFrameWnd::InitialUpdateFrame(CDocument* doc, BOOL makeVisible)
{
    // The view gets its initial update only when doc is null or is the view's own document.
    if (m_pView && (!doc || m_pView->GetDocument() == doc)) m_pView->OnInitialUpdate();
    OnUpdateFrameTitle();
    RecalcLayout();
    UpdateCommandUI();
    // The app's main window is not shown here.
    if (makeVisible && !IsWindowVisible() && AfxGetApp() && AfxGetApp()->m_pMainWnd != this) ShowWindow(SW_SHOW);
}

void CFrameWnd::OnUpdateFrameTitle()
{
    CDocument* doc = GetActiveDocument();
    std::string t = std::string(m_strTitle);
    if (doc) t = std::string(doc->GetTitle()) + " - " + t;
    SetWindowText(t.c_str());
}

namespace {

// WM_IDLEUPDATECMDUI to every window below h, parents before their children.
void SendIdleUpdate(HWND h)
{
    // The IsWindow check skips recursing into a child that its own message destroyed.
    for (HWND c = ::GetWindow(h, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT)) {
        (void)::SendMessage(c, WM_IDLEUPDATECMDUI, TRUE, 0);
        if (::IsWindow(c)) SendIdleUpdate(c);
    }
}

} // namespace

void CFrameWnd::UpdateCommandUI()
{
    if (!m_hWnd) return;
    // Control bars update before the child windows.
    for (CControlBar* b : m_bars)
        if (b->m_hWnd) b->OnUpdateCmdUI(this);
    if (::IsWindow(m_hWnd)) SendIdleUpdate(m_hWnd);
}

BOOL CFrameWnd::OnCmdMsg(UINT id, CCmdUI* cmdUI)
{
    // Routing order: the view, the frame's map, the toolbar and status bar commands, the app's
    // map, then OnAppCommand.
    if (m_pView && m_pView->m_hWnd && m_pView->OnCmdMsg(id, cmdUI)) return TRUE;
    if (AfxRouteCommand(this, id, cmdUI)) return TRUE;
    if (id == ID_VIEW_TOOLBAR || id == ID_VIEW_STATUS_BAR) {
        CControlBar* bar = GetControlBar(id == ID_VIEW_TOOLBAR ? AFX_IDW_TOOLBAR : AFX_IDW_STATUS_BAR);
        if (!bar) return FALSE;
        // A non-null cmdUI is an update query; a null one runs the command.
        if (cmdUI) {
            cmdUI->Enable(TRUE);
            cmdUI->SetCheck(BarShown(bar, this) ? 1 : 0);
        } else {
            OnBarCheck(id);
        }
        return TRUE;
    }
    CWinApp* app = AfxGetApp();
    if (!app) return FALSE;
    if (AfxRouteCommand(app, id, cmdUI)) return TRUE;
    // The second argument tells OnAppCommand whether this is only a query.
    if (app->OnAppCommand(id, cmdUI != nullptr)) {
        if (cmdUI) cmdUI->Enable(TRUE);
        return TRUE;
    }
    return FALSE;
}

void CFrameWnd::OnBarCheck(UINT id)
{
    CControlBar* bar = GetControlBar(id == ID_VIEW_TOOLBAR ? AFX_IDW_TOOLBAR : AFX_IDW_STATUS_BAR);
    if (!bar) return;
    bar->ShowWindow(BarShown(bar, this) ? SW_HIDE : SW_SHOW);
    RecalcLayout();
}

BOOL CFrameWnd::OnCommand(WPARAM wParam, LPARAM lParam)
{
    UINT code = HIWORD(wParam);
    // Only commands with lParam 0 and code 0 (menu) or 1 (accelerator) are routed here; others go
    // to CWnd.
    if (lParam == 0 && (code == 0 || code == 1)) {
        UINT id = LOWORD(wParam);
        // A command that nobody serves is refused, as its disabled item or button would be.
        CCmdUI probe;
        probe.m_nID = id;
        // A refused command still returns TRUE, so it is not passed on to CWnd.
        if (!OnCmdMsg(id, &probe) || !probe.m_bEnabled) return TRUE;
        static_cast<void>(OnCmdMsg(id, nullptr));
        // The command may have destroyed the frame, so the handle is checked before refreshing.
        if (IsWindow(m_hWnd)) UpdateCommandUI();
        return TRUE;
    }
    return CWnd::OnCommand(wParam, lParam);
}

BOOL CFrameWnd::PreTranslateMessage(MSG* msg)
{
    // A matched accelerator has already sent its WM_COMMAND, so the key message is consumed.
    if (m_hAccelTable && TranslateAccelerator(m_hWnd, m_hAccelTable, msg)) return TRUE;
    return CWnd::PreTranslateMessage(msg);
}

void CFrameWnd::SetMessageText(LPCTSTR text)
{
    if (auto* sb = dynamic_cast<CStatusBar*>(GetControlBar(AFX_IDW_STATUS_BAR))) sb->SetPaneText(0, text);
}

void CFrameWnd::OnDropFiles(HDROP drop)
{
    // Asks for the number of files.
    UINT n = DragQueryFile(drop, 0xFFFFFFFFu, nullptr, 0);
    std::vector<std::string> files;
    for (UINT i = 0; i < n; ++i) {
        char buf[4096];
        // Paths longer than 4095 bytes come back cut; an empty path returns 0 and is skipped.
        if (DragQueryFile(drop, i, buf, sizeof buf)) files.emplace_back(buf);
    }
    // The handle is finished before any document opens, so the filter finds it gone and does not
    // free it again.
    DragFinish(drop);
    CWinApp* app = AfxGetApp();
    for (const std::string& f : files)
        if (app) static_cast<void>(app->OpenDocumentFile(f.c_str()));
}

BOOL CFrameWnd::OnClose()
{
    CDocument* doc = GetActiveDocument();
    // When the document refuses to save or discard, the close is cancelled and the frame stays.
    if (doc && !doc->SaveModified()) return FALSE;
    CWinApp* app = AfxGetApp();
    // This is decided before DestroyWindow, which may delete this frame.
    bool main = app && app->m_pMainWnd == this;
    DestroyWindow();
    if (main) AfxPostQuitMessage(0);
    return TRUE;
}

LRESULT CFrameWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_CLOSE) {
        // The derived frame's own handler, when it has one, decides; otherwise the document is asked first.
        LRESULT r = 0;
        // A derived frame's map entry takes the message first.
        if (OnWndMsg(message, wParam, lParam, &r)) return r;
        static_cast<void>(OnClose());
        return 0;
    }
    if (message == WM_DROPFILES) {
        LRESULT r = 0;
        if (OnWndMsg(message, wParam, lParam, &r)) return r;
        OnDropFiles(reinterpret_cast<HDROP>(wParam));
        return 0;
    }
    LRESULT r = CWnd::WindowProc(message, wParam, lParam);
    // Layout runs after the base handling of WM_SIZE.
    if (message == WM_SIZE) RecalcLayout();
    return r;
}
