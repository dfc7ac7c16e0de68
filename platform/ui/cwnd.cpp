// CCmdTarget and CWnd: message maps, the window object's calls, scroll bars, modal loops.
#include <QApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QRegion>
#include <QScreen>
#include <QScrollBar>
#include <QSignalBlocker>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/kernel/clock.h"
#include "platform/ui/internal/dispatch.h"
#include "platform/ui/internal/window.h"
#include "platform/ui/wnd.h"

using namespace ui_p;

// ---------------------------------------------------------------------------------------------------------------
// CCmdTarget, CWnd

CRuntimeClass* CCmdTarget::GetThisClass()
{
    // This is the root of the runtime-class chain: it has no base getter, so every IsDerivedFrom
    // walk stops here.
    static CRuntimeClass rc = {"CCmdTarget", int(sizeof(CCmdTarget)), nullptr, nullptr};
    return &rc;
}

BOOL CRuntimeClass::IsDerivedFrom(const CRuntimeClass* base) const
{
    // Walks from this class through each base getter, so a class counts as derived from itself.
    for (const CRuntimeClass* c = this; c; c = c->m_pfnGetBaseClass ? c->m_pfnGetBaseClass() : nullptr)
        if (c == base) return TRUE;
    return FALSE;
}

IMPLEMENT_DYNAMIC(CWnd, CCmdTarget)

const AFX_MSGMAP* CCmdTarget::GetThisMessageMap()
{
    // The only entry has a null handler, which is the terminator every scan stops on. This map
    // therefore matches nothing, and its null base getter ends the walk.
    static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, nullptr}};
    static const AFX_MSGMAP map = {nullptr, entries};
    return &map;
}

BOOL CCmdTarget::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    // Scans the most derived map first and then each base map, so a derived entry wins over a base
    // entry for the same message. The first match ends the search.
    for (const AFX_MSGMAP* m = GetMessageMap(); m; m = m->pfnGetBaseMap ? m->pfnGetBaseMap() : nullptr) {
        for (const AFX_MSGMAP_ENTRY* e = m->lpEntries; e->pfn; ++e) {
            bool hit = false;
            if (message == WM_COMMAND) {
                UINT id = LOWORD(wParam);
                // A command matches on its notification code (high word) and on an ID range. For
                // example, an entry with nID 100 and nLastID 105 takes a wParam whose low word is
                // 103 and whose high word equals nCode.
                hit = e->nMessage == WM_COMMAND && e->nCode == HIWORD(wParam) && id >= e->nID && id <= e->nLastID;
            } else if (message == WM_NOTIFY) {
                const NMHDR* nm = reinterpret_cast<const NMHDR*>(lParam);
                // A notification needs its header; a null lParam matches nothing.
                hit = nm && e->nMessage == WM_NOTIFY && e->nCode == nm->code && nm->idFrom >= e->nID &&
                      nm->idFrom <= e->nLastID;
            } else if (message == WM_REFLECT_BASE + WM_NOTIFY) {
                // A reflected notification is the control's own: matched by its code alone.
                const NMHDR* nm = reinterpret_cast<const NMHDR*>(lParam);
                hit = nm && e->nMessage == message && e->nCode == nm->code;
            } else {
                // Any other message matches on its number alone; the code and ID fields are
                // ignored.
                hit = e->nMessage == message;
            }
            if (hit) {
                LRESULT r = e->pfn(this, wParam, lParam);
                // result may be null, as it is from OnCommand; the handler's return value is then
                // dropped.
                if (result) *result = r;
                return TRUE;
            }
        }
    }
    return FALSE;
}

BOOL CCmdTarget::OnThreadMsg(UINT message, WPARAM wParam, LPARAM lParam)
{
    for (const AFX_MSGMAP* m = GetMessageMap(); m; m = m->pfnGetBaseMap ? m->pfnGetBaseMap() : nullptr)
        for (const AFX_MSGMAP_ENTRY* e = m->lpEntries; e->pfn; ++e)
            if (e->nMessage == AFX_MSG_THREAD && e->nCode == message) {
                e->pfn(this, wParam, lParam);
                return TRUE;
            }
    return FALSE;
}

CWnd::CWnd() = default;

CWnd::~CWnd()
{
    if (m_hWnd) {
        Rec* r = RecOf(m_hWnd);
        // Only the record's permanent owner destroys the window here. A wrapper, or an object no
        // longer linked as owner, leaves the window alone.
        if (r && r->perm == this) {
            // The object goes first: the window goes with it, without calling back into a half-destroyed object.
            r->perm = nullptr;
            HWND h = m_hWnd;
            m_hWnd = nullptr;
            DestroyRec(h);
        }
    }
}

CWnd* CWnd::FromHandlePermanent(HWND h)
{
    Rec* r = RecOf(h);
    // Gives only an object linked as owner, never a temporary wrapper, and null for an unknown
    // handle.
    return r ? r->perm : nullptr;
}

CWnd* CWnd::FromHandle(HWND h)
{
    Rec* r = RecOf(h);
    if (!r) return nullptr;
    if (r->perm) return r->perm;
    // A window with no owning object gets a single wrapper, made for its class and held by the
    // record, so repeated calls return the same pointer.
    if (!r->wrapper) {
        r->wrapper.reset(Controls().MakeWrapper(r->cls));
        r->wrapper->m_hWnd = h;
    }
    return r->wrapper.get();
}

BOOL CWnd::Create(LPCTSTR className, LPCTSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    return CreateEx(0, className, windowName, style, rect, parent, id);
}

BOOL CWnd::CreateEx(DWORD exStyle, LPCTSTR className, LPCTSTR windowName, DWORD style, const RECT& rect, CWnd* parent,
                    UINT id)
{
    // An object holds one window at a time, so creating again while attached fails.
    if (m_hWnd) return FALSE;
    HWND h = ui_p::CreateWindowRec(this, className ? className : "", windowName ? windowName : "", style, exStyle, rect,
                                   parent ? parent->m_hWnd : nullptr, id, false);
    return h != nullptr;
}

BOOL CWnd::DestroyWindow()
{
    if (!m_hWnd) return FALSE;
    DestroyRec(m_hWnd);
    return TRUE;
}

BOOL CWnd::SubclassWindow(HWND h)
{
    Rec* r = RecOf(h);
    // Fails for an unknown handle and for an object that already holds a window.
    if (!r || m_hWnd) return FALSE;
    if (r->perm) return FALSE; // one object per window
    r->perm = this;
    m_hWnd = h;
    // The hook runs after the link is made, so an override already sees m_hWnd set.
    PreSubclassWindow();
    return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent)
{
    if (!parent) return FALSE;
    HWND h = ::GetDlgItem(parent->m_hWnd, int(id));
    return h ? SubclassWindow(h) : FALSE;
}

HWND CWnd::UnsubclassWindow()
{
    Rec* r = RecOf(m_hWnd);
    // Only the object linked as owner can detach. The window stays alive, and its handle is
    // returned to the caller.
    if (!r || r->perm != this) return nullptr;
    r->perm = nullptr;
    HWND h = m_hWnd;
    m_hWnd = nullptr;
    return h;
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT r = 0;
    // Commands go through OnCommand first so that a subclass override can take them. A handled
    // command returns 0.
    if (message == WM_COMMAND) {
        if (OnCommand(wParam, lParam)) return 0;
        return DefWindowProc(message, wParam, lParam);
    }
    // Any other message returns the result of a matching map entry, or else that of the default
    // procedure.
    if (OnWndMsg(message, wParam, lParam, &r)) return r;
    return DefWindowProc(message, wParam, lParam);
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam)
{
    return OnWndMsg(WM_COMMAND, wParam, lParam, nullptr);
}

BOOL CWnd::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    // Only notifications and colour requests are reflected back to the control.
    if (message != WM_NOTIFY && message != WM_CTLCOLOR) return FALSE;
    // Calls the base map search directly, so the reflection step in CWnd::OnWndMsg does not run
    // again for the reflected number.
    return CCmdTarget::OnWndMsg(WM_REFLECT_BASE + message, wParam, lParam, result);
}

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    if (message == WM_NOTIFY) {
        const NMHDR* nm = reinterpret_cast<const NMHDR*>(lParam);
        // A notification goes first to the control that sent it, if that control has an owning
        // object other than this one. If the control handles it, this window's own map never sees
        // it.
        CWnd* control = nm && nm->hwndFrom ? FromHandlePermanent(nm->hwndFrom) : nullptr;
        if (control && control != this && control->OnChildNotify(message, wParam, lParam, result)) return TRUE;
    }
    if (CCmdTarget::OnWndMsg(message, wParam, lParam, result)) return TRUE;
    // A colour request that no entry matched always counts as handled. The result is the brush
    // from OnCtlColor, which may be null.
    if (message == WM_CTLCOLOR) {
        const auto* cc = reinterpret_cast<const AFX_CTLCOLOR*>(lParam);
        CBrush* brush = cc ? OnCtlColor(CDC::FromHandle(cc->hDC), FromHandle(cc->hWnd), cc->nCtlType) : nullptr;
        if (result) *result = reinterpret_cast<LRESULT>(brush);
        return TRUE;
    }
    return FALSE;
}

CBrush* CWnd::OnCtlColor(CDC* dc, CWnd* control, UINT ctlType)
{
    // A window asked about itself, or about no control, gives no brush.
    if (!control || control == this) return nullptr;
    // The reflected request carries the CDC pointer itself in its HDC field.
    AFX_CTLCOLOR cc{control->m_hWnd, reinterpret_cast<HDC>(dc), ctlType};
    LRESULT r = 0;
    // The control's reflected colour entry supplies the brush. Without such an entry the answer is
    // null.
    if (!control->OnChildNotify(WM_CTLCOLOR, 0, reinterpret_cast<LPARAM>(&cc), &r)) return nullptr;
    return reinterpret_cast<CBrush*>(r);
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!m_hWnd) return 0;
    return DefaultProc(m_hWnd, message, wParam, lParam);
}

LRESULT CWnd::Default()
{
    // Replays the last MSG in t_current through the default procedure. With nothing in t_current
    // it returns 0.
    if (t_current.empty()) return 0;
    MSG m = t_current.back();
    return DefWindowProc(m.message, m.wParam, m.lParam);
}

BOOL CWnd::PreTranslateMessage(MSG*)
{
    return FALSE;
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) const
{
    return ::SendMessage(m_hWnd, message, wParam, lParam);
}
BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) const
{
    return ::PostMessage(m_hWnd, message, wParam, lParam);
}

int CWnd::GetDlgCtrlID() const
{
    Rec* r = RecOf(m_hWnd);
    return r ? r->ctrlId : 0;
}

int CWnd::SetDlgCtrlID(int id)
{
    Rec* r = RecOf(m_hWnd);
    if (!r) return 0;
    return std::exchange(r->ctrlId, id);
}

DWORD CWnd::GetStyle() const
{
    Rec* r = RecOf(m_hWnd);
    if (!r) return 0;
    // The visible and disabled bits come from live state, namely the widget's visibility and the
    // record's own enabled flag, not from the stored style.
    DWORD s = r->style & ~(WS_VISIBLE | WS_DISABLED);
    if (r->widget && r->widget->isVisible()) s |= WS_VISIBLE;
    if (!r->ownEnabled) s |= WS_DISABLED;
    return s;
}

DWORD CWnd::GetExStyle() const
{
    Rec* r = RecOf(m_hWnd);
    return r ? r->exStyle : 0;
}

BOOL CWnd::ModifyStyle(DWORD remove, DWORD add, UINT)
{
    Rec* r = RecOf(m_hWnd);
    if (!r) return FALSE;
    DWORD old = r->style;
    r->style = (r->style & ~remove) | add;
    // A caption change on a top-level widget toggles the frameless hint. Changing a window flag
    // hides the widget on the toolkit's side, so a widget that was visible is shown again.
    if (r->widget && r->widget->isWindow() && ((old ^ r->style) & WS_CAPTION)) {
        bool vis = r->widget->isVisible();
        r->widget->setWindowFlag(Qt::FramelessWindowHint, !(r->style & WS_CAPTION));
        if (vis) r->widget->show();
    }
    // Any change lets the class's control code adjust the widget before it repaints.
    if (r->widget && (old ^ r->style)) {
        Controls().StyleChanged(r->cls, r->widget, old, r->style);
        r->widget->update();
    }
    // Returns TRUE only if the bits changed; for example, adding a bit that is already set returns
    // FALSE.
    return old != r->style;
}

void CWnd::SetWindowText(LPCTSTR text)
{
    // Sending WM_SETTEXT lets the window's handlers see the change; a null text becomes empty.
    SendMessage(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : ""));
}

void CWnd::GetWindowText(CString& text) const
{
    Rec* r = RecOf(m_hWnd);
    if (!r) {
        text.Empty();
        return;
    }
    std::string s;
    // Text read from the live widget, when its class can supply it, wins over the record's stored
    // copy.
    if (r->widget && Controls().GetText(r->widget, s))
        text = CString(s);
    else
        text = CString(r->text);
}

int CWnd::GetWindowText(char* buf, int max) const
{
    if (!buf || max <= 0) return 0;
    CString s;
    GetWindowText(s);
    // Leaves one byte for the terminator.
    int n = std::min(s.GetLength(), max - 1);
    // Never cut a UTF-8 sequence in two.
    while (n > 0 && n < s.GetLength() && (static_cast<unsigned char>(s.GetString()[n]) & 0xC0) == 0x80)
        --n;
    // For example, "é" is the bytes C3 A9. With max 2, n starts at 1; byte 1 is a continuation
    // byte, so n drops to 0 and an empty string results.
    std::memcpy(buf, s.GetString(), size_t(n));
    buf[n] = 0;
    // Returns the number of bytes copied, not characters.
    return n;
}

CString CWnd::GetClassNameText() const
{
    return CString(ui_p::ClassOf(m_hWnd));
}

CWnd* CWnd::GetParent() const
{
    Rec* r = RecOf(m_hWnd);
    // A window with no parent in its record gives null.
    return r && r->parent ? FromHandle(r->parent) : nullptr;
}

CWnd* CWnd::GetTopLevelParent() const
{
    HWND h = m_hWnd;
    // Climbs only through windows marked WS_CHILD. A window with a parent but without WS_CHILD
    // stops the climb and is returned itself.
    while (h && ::GetParent(h)) {
        Rec* r = RecOf(h);
        if (!r || !(r->style & WS_CHILD)) break;
        h = ::GetParent(h);
    }
    return h ? FromHandle(h) : nullptr;
}

CWnd* CWnd::GetDlgItem(int id) const
{
    HWND h = ::GetDlgItem(m_hWnd, id);
    return h ? FromHandle(h) : nullptr;
}

std::vector<HWND> CWnd::GetChildren() const
{
    Rec* r = RecOf(m_hWnd);
    if (!r) return {};
    // Copies the child list under the registry lock, so the caller gets a snapshot that later
    // creation or destruction does not change.
    std::lock_guard<std::mutex> g(g_regLock);
    return r->children;
}

CWnd* CWnd::GetWindow(UINT cmd) const
{
    HWND h = ::GetWindow(m_hWnd, cmd);
    return h ? FromHandle(h) : nullptr;
}

CDC* CWnd::GetDC()
{
    // The caller owns the returned context and must pass it to ReleaseDC, which deletes it.
    return m_hWnd ? new CClientDC(this) : nullptr;
}

int CWnd::ReleaseDC(CDC* dc)
{
    delete dc;
    // Returns 1 for a released context and 0 for null.
    return dc ? 1 : 0;
}

void CWnd::CenterWindow(CWnd* alternateOwner)
{
    QWidget* w = ui_p::WidgetOf(m_hWnd);
    if (!w || !w->isWindow()) return;
    CWnd* owner = alternateOwner ? alternateOwner : GetParent();
    // The default area is the primary screen's available area, or 1024x768 when there is no
    // screen. An owner's window rect replaces it.
    QRect area = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry()
                                                  : QRect(0, 0, 1024, 768);
    if (owner && owner->m_hWnd) {
        CRect o;
        owner->GetWindowRect(&o);
        area = QRect(o.left, o.top, o.Width(), o.Height());
    }
    CRect me;
    GetWindowRect(&me);
    // For example, an area at 0,0 of 1024x768 and a 400x300 window put the window at 312,234.
    MoveWindow(area.x() + (area.width() - me.Width()) / 2, area.y() + (area.height() - me.Height()) / 2, me.Width(),
               me.Height(), TRUE);
}

void CWnd::GetClientRect(LPRECT rc) const
{
    Rec* r = RecOf(m_hWnd);
    // A handle with no record gives an empty rect.
    QSize s = r ? ClientSize(r) : QSize(0, 0);
    *rc = RECT{0, 0, s.width(), s.height()};
}

static QScrollBar* BarOf(Rec* r, int bar)
{
    if (!r) return nullptr;
    if (bar == SB_VERT) {
        // Bars are made on first use and start hidden. Native or widgetless records get none, so
        // scroll calls on them do nothing.
        if (!r->vbar && r->widget && !r->native) r->vbar = MakeBar(r, true), r->vbar->hide();
        return r->vbar;
    }
    if (bar == SB_HORZ) {
        if (!r->hbar && r->widget && !r->native) r->hbar = MakeBar(r, false), r->hbar->hide();
        return r->hbar;
    }
    return nullptr;
}

void CWnd::SetScrollRange(int bar, int minPos, int maxPos, BOOL)
{
    Rec* r = RecOf(m_hWnd);
    QScrollBar* b = BarOf(r, bar);
    if (!b) return;
    // Blocks the bar's signals so that changing its range or value does not report a scroll to the
    // window.
    QSignalBlocker block(b);
    b->setRange(minPos, maxPos);
    int& pos = bar == SB_VERT ? r->vpos : r->hpos;
    // Clamps the stored position into the new range, whichever order min and max come in. For
    // example, position 50 with range 0..20 becomes 20.
    pos = std::clamp(pos, std::min(minPos, maxPos), std::max(minPos, maxPos));
    b->setValue(pos);
    // An empty range takes the bar away; a range brings it back.
    bool show = maxPos > minPos;
    // Visibility and layout change only when the range flips between empty and non-empty; for
    // example, range 0..0 hides a shown bar.
    if (show == b->isHidden()) {
        b->setVisible(show);
        LayoutBars(r);
    }
}

void CWnd::GetScrollRange(int bar, int* minPos, int* maxPos) const
{
    QScrollBar* b = BarOf(RecOf(m_hWnd), bar);
    if (minPos) *minPos = b ? b->minimum() : 0;
    if (maxPos) *maxPos = b ? b->maximum() : 0;
}

int CWnd::SetScrollPos(int bar, int pos, BOOL)
{
    Rec* r = RecOf(m_hWnd);
    QScrollBar* b = BarOf(r, bar);
    if (!b) return 0;
    // Clamps the position to the bar's range and returns the previous stored position.
    int& p = bar == SB_VERT ? r->vpos : r->hpos;
    int old = p;
    p = std::clamp(pos, b->minimum(), b->maximum());
    QSignalBlocker block(b);
    b->setValue(p);
    return old;
}

int CWnd::GetScrollPos(int bar) const
{
    Rec* r = RecOf(m_hWnd);
    if (!r) return 0;
    // Reads the stored position rather than the bar, and gives 0 for any other bar value.
    return bar == SB_VERT ? r->vpos : bar == SB_HORZ ? r->hpos : 0;
}

void CWnd::ShowScrollBar(UINT bar, BOOL show)
{
    Rec* r = RecOf(m_hWnd);
    for (int b : {SB_VERT, SB_HORZ})
        if (int(bar) == b || int(bar) == SB_BOTH)
            if (QScrollBar* sb = BarOf(r, b)) sb->setVisible(show != FALSE);
    // Layout reruns even when no bar changed visibility.
    if (r) LayoutBars(r);
}

BOOL CWnd::EnableScrollBar(int bar, UINT arrows)
{
    Rec* r = RecOf(m_hWnd);
    bool any = false;
    for (int b : {SB_VERT, SB_HORZ})
        if (bar == b || bar == SB_BOTH)
            if (QScrollBar* sb = BarOf(r, b)) {
                (b == SB_VERT ? r->vArrows : r->hArrows) = arrows;
                // The toolkit cannot disable one arrow alone: the bar is disabled only when both are.
                sb->setEnabled(arrows != ESB_DISABLE_BOTH);
                any = true;
            }
    // TRUE when at least one matching bar exists to take the arrow flags.
    return any;
}

void CWnd::GetWindowRect(LPRECT rc) const
{
    QWidget* w = ui_p::WidgetOf(m_hWnd);
    if (!w) {
        *rc = RECT{0, 0, 0, 0};
        return;
    }
    // A top-level window reports its frame, decorations included. A child reports its own area
    // mapped to screen coordinates.
    if (w->isWindow()) {
        QRect f = w->frameGeometry();
        *rc = RECT{f.left(), f.top(), f.left() + f.width(), f.top() + f.height()};
        return;
    }
    QPoint g = w->mapToGlobal(QPoint(0, 0));
    *rc = RECT{g.x(), g.y(), g.x() + w->width(), g.y() + w->height()};
}

void CWnd::ClientToScreen(LPPOINT p) const
{
    QWidget* w = ui_p::WidgetOf(m_hWnd);
    // Without a widget the point is left unchanged.
    if (!w) return;
    QPoint g = w->mapToGlobal(QPoint(p->x, p->y));
    *p = POINT{g.x(), g.y()};
}

void CWnd::ClientToScreen(LPRECT rc) const
{
    // Both corners map through the point version, so the rect's size is kept under a plain offset.
    POINT a{rc->left, rc->top}, b{rc->right, rc->bottom};
    ClientToScreen(&a);
    ClientToScreen(&b);
    *rc = RECT{a.x, a.y, b.x, b.y};
}

void CWnd::ScreenToClient(LPPOINT p) const
{
    QWidget* w = ui_p::WidgetOf(m_hWnd);
    if (!w) return;
    QPoint c = w->mapFromGlobal(QPoint(p->x, p->y));
    *p = POINT{c.x(), c.y()};
}

void CWnd::ScreenToClient(LPRECT rc) const
{
    POINT a{rc->left, rc->top}, b{rc->right, rc->bottom};
    ScreenToClient(&a);
    ScreenToClient(&b);
    *rc = RECT{a.x, a.y, b.x, b.y};
}

void CWnd::MoveWindow(int x, int y, int cx, int cy, BOOL repaint)
{
    QWidget* w = ui_p::WidgetOf(m_hWnd);
    if (!w) return;
    // Negative sizes become zero.
    cx = std::max(0, cx);
    cy = std::max(0, cy);
    if (w->isWindow()) {
        QRect f = w->frameGeometry(), g = w->geometry();
        w->move(x, y);
        // The requested size is the outer frame, so the decoration is subtracted to size the
        // client area, with at least 1x1. For example, a 410x330 frame around a 400x300 client
        // turns a 500x400 request into 490x370.
        w->resize(std::max(1, cx - (f.width() - g.width())), std::max(1, cy - (f.height() - g.height())));
    } else {
        w->setGeometry(x, y, cx, cy);
    }
    // The window is told its size before any repaint. The repaint is skipped if the window no
    // longer exists afterwards.
    SendSize(m_hWnd);
    if (repaint && IsWindow(m_hWnd)) w->update();
}

BOOL CWnd::AnimateWindow(DWORD time, DWORD flags)
{
    if (!IsWindow(m_hWnd)) return FALSE;
    QWidget* w = ui_p::WidgetOf(m_hWnd);
    const bool hide = flags & AW_HIDE;
    // AW_ACTIVATE selects an activating show; otherwise the window is shown without activation.
    const int showCmd = hide ? SW_HIDE : (flags & AW_ACTIVATE ? SW_SHOW : SW_SHOWNA);
    // Fading needs a top-level window. Growth from the centre applies only when not fading.
    const bool blend = (flags & AW_BLEND) && w && w->isWindow();
    const bool centre = (flags & AW_CENTER) && !(flags & AW_BLEND) && w;
    // With zero time, no applicable effect, or a window already in the target state (visible when
    // showing, hidden when hiding), the window is just shown or hidden at once. When either effect
    // is set, w is non-null.
    if (time == 0 || (!blend && !centre) || w->isVisible() != hide) {
        ShowWindow(showCmd);
        return TRUE;
    }
    // The starting opacity is saved: each frame scales it, and it is restored at the end.
    const qreal opacity = w->windowOpacity();
    const QRect area = w->rect();
    // A display that shows nothing to anybody draws no frames; the time passes all the same.
    const bool seen = QGuiApplication::platformName() != QLatin1String("offscreen");
    // One frame: the part of the window shown, from 0 (none) to 1 (all), drawn at once without serving messages.
    const auto frame = [&](double shown) {
        if (!seen) return;
        if (blend) w->setWindowOpacity(opacity * shown);
        if (centre) {
            const int cw = std::max(1, int(area.width() * shown + 0.5)),
                      ch = std::max(1, int(area.height() * shown + 0.5));
            // Masks a centred rectangle scaled by shown; for example, a 200x100 area at 0.5 leaves
            // 100x50 around the centre.
            w->setMask(QRegion(area.center().x() - cw / 2, area.center().y() - ch / 2, cw, ch));
        }
        w->repaint();
    };
    if (!hide) {
        // Frame 0 is drawn before showing, so the window appears from nothing rather than at full
        // size.
        frame(0);
        ShowWindow(showCmd);
    }
    constexpr uint64_t kFrameMs = 15;
    const uint64_t start = GetTickCount64();
    for (;;) {
        const uint64_t elapsed = GetTickCount64() - start;
        // For example, 100 ms into 200 gives 0.5, and a hide then draws a frame at 0.5 shown. The
        // last frame is drawn at exactly 1.
        const double done = elapsed >= time ? 1.0 : double(elapsed) / double(time);
        frame(hide ? 1.0 - done : done);
        if (elapsed >= time) break;
        // Sleeps one 15 ms frame at most, and less near the end so the last frame is not late.
        Sleep(DWORD(std::min<uint64_t>(kFrameMs, time - elapsed)));
    }
    // Hides only after the last frame, then restores the opacity and clears the mask so that the
    // next show is whole.
    if (hide) ShowWindow(SW_HIDE);
    if (blend) w->setWindowOpacity(opacity);
    if (centre) w->clearMask();
    return TRUE;
}

BOOL CWnd::ShowWindow(int cmd)
{
    Rec* r = RecOf(m_hWnd);
    if (!r || !r->widget) return FALSE;
    QWidget* w = r->widget;
    // Returns the earlier visibility, not success.
    BOOL was = w->isVisible();
    switch (cmd) {
    case SW_HIDE:
        w->hide();
        break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
        w->showMinimized();
        break;
    case SW_MAXIMIZE:
        w->showMaximized();
        break;
    case SW_RESTORE:
        w->showNormal();
        break;
    default:
        w->show();
        break;
    }
    // Every command other than SW_HIDE, including unknown ones that fall to show(), marks the
    // style visible.
    if (cmd == SW_HIDE)
        r->style &= ~WS_VISIBLE;
    else
        r->style |= WS_VISIBLE;
    return was;
}

BOOL CWnd::IsWindowVisible() const
{
    QWidget* w = ui_p::WidgetOf(m_hWnd);
    return w && w->isVisible();
}

BOOL CWnd::IsWindowEnabled() const
{
    Rec* r = RecOf(m_hWnd);
    // Reports the window's own flag, not its effective state under a disabled ancestor.
    return r && r->ownEnabled;
}

BOOL CWnd::EnableWindow(BOOL enable)
{
    Rec* r = RecOf(m_hWnd);
    if (!r || !r->widget) return FALSE;
    BOOL wasDisabled = !r->ownEnabled;
    const bool own = enable != FALSE;
    r->widget->setEnabled(own);
    // Under a disabled ancestor the toolkit tells the widget nothing, as its effective state stays; its own state
    // changed all the same, and the window is told as it would be otherwise.
    r = RecOf(m_hWnd);
    if (r && r->ownEnabled != own) {
        r->ownEnabled = own;
        (void)SendMessage(WM_ENABLE, own ? 1 : 0, 0);
    }
    // Returns TRUE if the window was disabled before the call.
    return wasDisabled;
}

BOOL CWnd::IsZoomed() const
{
    QWidget* w = ui_p::WidgetOf(m_hWnd);
    return w && w->isMaximized();
}

BOOL CWnd::IsIconic() const
{
    QWidget* w = ui_p::WidgetOf(m_hWnd);
    return w && w->isMinimized();
}

void CWnd::Invalidate(BOOL)
{
    QWidget* w = ui_p::WidgetOf(m_hWnd);
    if (w) w->update();
}

void CWnd::InvalidateRect(LPCRECT rc, BOOL)
{
    QWidget* w = ui_p::WidgetOf(m_hWnd);
    if (!w) return;
    // Converts the edges to a width and height; a null rect repaints the whole window.
    if (rc)
        w->update(QRect(rc->left, rc->top, rc->right - rc->left, rc->bottom - rc->top));
    else
        w->update();
}

void CWnd::UpdateWindow()
{
    QWidget* w = ui_p::WidgetOf(m_hWnd);
    // Repaints at once, but only a visible widget.
    if (w && w->isVisible()) w->repaint();
}

BOOL CWnd::RedrawWindow(LPCRECT rc, CRgn*, UINT flags)
{
    InvalidateRect(rc, (flags & RDW_ERASE) != 0);
    if (flags & RDW_UPDATENOW) UpdateWindow();
    return TRUE;
}

CWnd* CWnd::SetFocus()
{
    CWnd* old = GetFocus();
    QWidget* w = ui_p::WidgetOf(m_hWnd);
    if (w) w->setFocus(Qt::OtherFocusReason);
    return old;
}

CWnd* CWnd::GetFocus()
{
    if (!QCoreApplication::instance()) return nullptr;
    // Walks up from the focused widget to the nearest one with a handle, so focus inside a
    // composite widget reports the window that owns it.
    for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget())
        if (HWND h = g_byWidget.value(w, nullptr)) return FromHandle(h);
    return nullptr;
}

CWnd* CWnd::SetCapture()
{
    HWND old = g_capture;
    // Capturing again for the same window changes nothing and sends no message.
    if (old == m_hWnd) return FromHandle(old);
    g_capture = m_hWnd;
    QWidget* w = ui_p::WidgetOf(m_hWnd);
    if (w && w->isVisible()) w->grabMouse();
    if (old && Alive(old)) {
        QWidget* ow = ui_p::WidgetOf(old);
        if (ow && QWidget::mouseGrabber() == ow) ow->releaseMouse();
        if (w && w->isVisible()) w->grabMouse();
        // The old window is told of the change, with the new capturing handle in lParam.
        Dispatch(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(m_hWnd));
    }
    return old ? FromHandle(old) : nullptr;
}

CWnd* CWnd::GetCapture()
{
    return g_capture ? FromHandle(g_capture) : nullptr;
}

UINT_PTR CWnd::SetTimer(UINT_PTR id, UINT elapseMs, void*)
{
    // A dead handle gets no timer and 0. Otherwise the caller's id is returned unchanged.
    if (!Alive(m_hWnd)) return 0;
    ui_p::EnsureApp();
    SetTimerFor(m_hWnd, id, elapseMs);
    return id;
}

BOOL CWnd::KillTimer(UINT_PTR id)
{
    return KillTimerFor(m_hWnd, id) ? TRUE : FALSE;
}

void CWnd::SetFont(CFont* font, BOOL redraw)
{
    // The font goes as its handle in wParam, with the redraw flag in lParam.
    SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font ? font->GetSafeHandle() : nullptr), redraw);
}

CFont* CWnd::GetFont() const
{
    // The font is read back through WM_GETFONT and mapped to a CFont by its handle.
    return CFont::FromHandle(reinterpret_cast<HFONT>(SendMessage(WM_GETFONT)));
}

HICON CWnd::SetIcon(HICON icon, BOOL big)
{
    return reinterpret_cast<HICON>(
        SendMessage(WM_SETICON, big ? ICON_BIG : ICON_SMALL, reinterpret_cast<LPARAM>(icon)));
}

HICON CWnd::GetIcon(BOOL big) const
{
    Rec* r = RecOf(m_hWnd);
    return r ? (big ? r->iconBig : r->iconSmall) : nullptr;
}

int CWnd::SetWindowRgn(HRGN rgn, BOOL redraw)
{
    Rec* r = RecOf(m_hWnd);
    if (!r) return 0;
    // Setting the same region again changes nothing and still returns 1.
    if (r->region == rgn) return 1;
    // The window owns the region it holds: the old one is unmarked and deleted when another
    // replaces it.
    if (r->region) {
        r->region->windowOwned = false;
        DeleteRegionHandle(r->region);
    }
    r->region = rgn;
    if (rgn) rgn->windowOwned = true;
    if (r->widget) {
        if (rgn)
            r->widget->setMask(rgn->r);
        else
            r->widget->clearMask();
        if (redraw) r->widget->update();
    }
    return 1;
}

int CWnd::GetWindowRgn(HRGN rgn) const
{
    Rec* r = RecOf(m_hWnd);
    if (!r || !r->region || !rgn) return RGN_ERROR;
    rgn->r = r->region->r;
    // Classifies the copy as empty, one rectangle, or several rectangles.
    return rgn->r.isEmpty() ? NULLREGION : (rgn->r.rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION);
}

BOOL CWnd::SetForegroundWindow()
{
    QWidget* w = ui_p::WidgetOf(m_hWnd);
    if (!w) return FALSE;
    w->raise();
    w->activateWindow();
    return TRUE;
}

BOOL CWnd::BringWindowToTop()
{
    QWidget* w = ui_p::WidgetOf(m_hWnd);
    if (!w) return FALSE;
    w->raise();
    return TRUE;
}

void CWnd::CheckDlgButton(int id, UINT check)
{
    SendDlgItemMessage(id, BM_SETCHECK, check, 0);
}
UINT CWnd::IsDlgButtonChecked(int id) const
{
    return UINT(SendDlgItemMessage(id, BM_GETCHECK, 0, 0));
}

void CWnd::CheckRadioButton(int first, int last, int check)
{
    for (int id = first; id <= last; ++id)
        if (::GetDlgItem(m_hWnd, id)) SendDlgItemMessage(id, BM_SETCHECK, id == check ? BST_CHECKED : BST_UNCHECKED, 0);
}

int CWnd::GetCheckedRadioButton(int first, int last) const
{
    for (int id = first; id <= last; ++id)
        if (::GetDlgItem(m_hWnd, id) && SendDlgItemMessage(id, BM_GETCHECK, 0, 0) == BST_CHECKED) return id;
    // Returns 0 when no button in the range is checked.
    return 0;
}

void CWnd::SetDlgItemText(int id, LPCTSTR text)
{
    CWnd* c = GetDlgItem(id);
    if (c) c->SetWindowText(text);
}

int CWnd::GetDlgItemText(int id, CString& text) const
{
    CWnd* c = GetDlgItem(id);
    if (!c) {
        text.Empty();
        return 0;
    }
    c->GetWindowText(text);
    return text.GetLength();
}

void CWnd::SetDlgItemInt(int id, UINT value, BOOL isSigned)
{
    CString s;
    if (isSigned)
        s.Format("%d", int(value));
    else
        s.Format("%u", value);
    SetDlgItemText(id, s);
}

UINT CWnd::GetDlgItemInt(int id, BOOL* translated, BOOL isSigned) const
{
    CString s;
    GetDlgItemText(id, s);
    s.Trim();
    char* end = nullptr;
    errno = 0;
    // Base 10 only. strtoll sets errno on overflow and leaves end at the first character it did
    // not use.
    long long v = std::strtoll(s.GetString(), &end, 10);
    // Accepts only a whole trimmed number within range. For example, "12x" fails on end, "-1"
    // fails when unsigned, and "3000000000" passes unsigned but fails signed.
    bool ok = !s.IsEmpty() && end && *end == 0 && errno == 0 &&
              (isSigned ? (v >= INT32_MIN && v <= INT32_MAX) : (v >= 0 && v <= UINT32_MAX));
    if (translated) *translated = ok;
    // A signed negative value comes back as its bit pattern; for example, -1 returns 0xFFFFFFFF.
    return ok ? UINT(v) : 0;
}

LRESULT CWnd::SendDlgItemMessage(int id, UINT message, WPARAM wParam, LPARAM lParam) const
{
    HWND h = ::GetDlgItem(m_hWnd, id);
    // Returns 0 when no child has this id.
    return h ? ::SendMessage(h, message, wParam, lParam) : 0;
}

int CWnd::RunModalLoop(DWORD)
{
    ui_p::EnsureApp();
    m_bInModal = true;
    QEventLoop loop;
    // The pointer to the local loop is valid only while exec runs, and is cleared right after.
    m_modalLoop = &loop;
    // Blocks here, serving all events, until EndModalLoop exits this loop.
    loop.exec(QEventLoop::AllEvents);
    m_modalLoop = nullptr;
    m_bInModal = false;
    // Returns the stored result rather than the value exec returned.
    return m_nModalResult;
}

void CWnd::EndModalLoop(int result)
{
    m_nModalResult = result;
    // The flag is cleared even when no loop is running, so ContinueModal reports FALSE from then
    // on.
    m_bInModal = false;
    if (m_modalLoop) static_cast<QEventLoop*>(m_modalLoop)->exit(result);
}

BOOL CWnd::ContinueModal() const
{
    return m_bInModal;
}
