// Windows: the registry of handles, creation and destruction, default processing and the window calls by handle.
#include "platform/ui/wnd.h"

#include <QAbstractScrollArea>
#include <QComboBox>
#include <QCursor>
#include <QPainter>
#include <strings.h>

#include <algorithm>
#include <cstring>

#include "platform/ui/internal/dispatch.h"
#include "platform/ui/internal/window.h"
#include "platform/ui/person.h"

using namespace ui_p;

// ---------------------------------------------------------------------------------------------------------------
// Kinds of control

QWidget* ControlKinds::CreateWidget(const std::string&, DWORD, QWidget*)
{
    // The plain kinds make no widget, so CreateWindowRec builds a bare QWidget and marks the
    // record as not native. Only such windows get their own scroll bars, and only they get the
    // erase fill in DefaultProc.
    return nullptr;
}
void ControlKinds::Connect(HWND, QWidget*, const std::string&, DWORD) {}
// Every class name gets a plain CWnd here.
CWnd* ControlKinds::MakeWrapper(const std::string&)
{
    return new CWnd;
}
bool ControlKinds::GetText(QWidget*, std::string&)
{
    return false;
}
// False means the widget does not carry the text. DefaultProc and CreateWindowRec then keep the
// text in the record, and a top-level widget also shows it as its window title.
bool ControlKinds::SetText(QWidget*, const std::string&)
{
    return false;
}
// Returning false leaves every message to DefaultProc's own switch.
bool ControlKinds::DefProc(HWND, QWidget*, UINT, WPARAM, LPARAM, LRESULT*)
{
    return false;
}
bool ControlKinds::ButtonIsDown(QWidget*)
{
    return false;
}
void ControlKinds::StyleChanged(const std::string&, QWidget*, DWORD, DWORD) {}

namespace {
// This stays null until SetControlKinds is called, and Controls() falls back to the plain kinds
// meanwhile.
ControlKinds* g_controlKinds = nullptr;
}

// Only the pointer is stored, so the object must outlive every later call to Controls(). Passing
// null goes back to the plain kinds. The call always reports success.
bool ui_p::SetControlKinds(ControlKinds* kinds)
{
    g_controlKinds = kinds;
    return true;
}

ControlKinds& ui_p::Controls()
{
    // The plain kinds are built on the first call that finds no kinds set.
    static ControlKinds plain;
    return g_controlKinds ? *g_controlKinds : plain;
}

// ---------------------------------------------------------------------------------------------------------------
// Window records

std::mutex ui_p::g_regLock;
// Records are owned here, keyed by handle value. g_regLock guards this map and each record's
// children list.
std::unordered_map<uintptr_t, std::unique_ptr<Rec>> ui_p::g_recs;
// Each registration takes the counter's value and increments it, so a destroyed window's handle is
// not handed to a later window.
uintptr_t ui_p::g_nextHandle = 0x10000;
// Maps a widget to its handle so the toolkit's events can be routed. Register fills it and
// DestroyRec empties it, outside g_regLock.
QHash<const QObject*, HWND> ui_p::g_byWidget;
// The window holding the mouse capture. SetCursor prefers it over g_cursorWindow.
HWND ui_p::g_capture = nullptr;
HCURSOR ui_p::g_cursor = nullptr;
HWND ui_p::g_cursorWindow = nullptr;
// One entry per virtual-key code. Bit 0x80 is set while the key is down, which is all
// CPerson::KeyDown reads.
std::atomic<uint8_t> ui_p::g_keys[256];
bool (*ui_p::g_systemMenuKey)(HWND) = nullptr;
// A stack of toolkit events being handled on this thread. DefaultProc reads the top entry to tell
// whether the current message can still be passed to the widget's own handling.
thread_local std::vector<NativeCtx*> ui_p::t_native;
// A stack of the messages being dispatched on this thread. Dispatch pushes each message before
// WindowProc and pops it after.
thread_local std::vector<MSG> ui_p::t_current;

// The lock is held only for the lookup. The returned pointer is valid only until DestroyRec takes
// the record out of the map, so callers look the record up again after any dispatch that could
// destroy the window.
Rec* ui_p::RecOf(HWND h)
{
    std::lock_guard<std::mutex> g(g_regLock);
    auto it = g_recs.find(reinterpret_cast<uintptr_t>(h));
    return it == g_recs.end() ? nullptr : it->second.get();
}

bool ui_p::Alive(HWND h)
{
    return RecOf(h) != nullptr;
}

// Runs the toolkit's own handling of the event at most once per context. nativeDone is set before
// the call, so a second DefaultProc for the same event does nothing, and neither does a window
// that has gone.
void ui_p::CallNative(NativeCtx* ctx)
{
    Rec* r = RecOf(ctx->h);
    if (ctx->nativeDone || !r || !r->widget) return;
    ctx->nativeDone = true;
    // A scroll area's viewport registered as a window (a list view's header): the area paints and takes input
    // there, through its viewport event.
    if (auto* area = qobject_cast<QAbstractScrollArea*>(r->widget->parentWidget());
        area && area->viewport() == r->widget.data()) {
        // Access only makes the protected viewportEvent nameable. Taking its address through the
        // derived class gives a pointer to the base member, which can be called on any
        // QAbstractScrollArea.
        struct Access : QAbstractScrollArea
        {
            using QAbstractScrollArea::viewportEvent;
        };
        bool (QAbstractScrollArea::*viewportEvent)(QEvent*) = &Access::viewportEvent;
        (area->*viewportEvent)(ctx->ev);
        return;
    }
    // The call goes through the QObject base because QWidget::event is protected.
    static_cast<QObject*>(r->widget.data())->event(ctx->ev);
}

// Returns a new bitmap with every pixel set to zero, or null when it could not be made.
HBITMAP ui_p::NewOverImage(int cx, int cy)
{
    HBITMAP b = CreateBitmapHandle(cx, cy);
    if (b) std::fill(b->bits.begin(), b->bits.end(), 0u);
    return b;
}

// The area is clipped to the image first. For example, a 10x10 image with area (8,8,5,5) clears
// only rows 8–9 and columns 8–9. An empty intersection is a null QRect whose bottom lies above its
// top, so no row is touched.
void ui_p::ClearArea(HBITMAP img, const QRect& area)
{
    if (!img) return;
    const QRect a = area & QRect(0, 0, img->cx, img->cy);
    for (int y = a.top(); y <= a.bottom(); ++y)
        std::fill_n(img->bits.begin() + std::ptrdiff_t(y) * img->cx + a.left(), a.width(), 0u);
}

// This must run during the widget's paint event, because a QPainter on a widget draws only there.
void ui_p::DrawOverWidget(QWidget* w, HBITMAP img)
{
    if (!w || !img) return;
    QPainter p(w);
    p.drawImage(0, 0, ui_p::Wrap(img));
}

// A dead handle, or one with no CWnd, gives 0. While WindowProc runs, the message sits on top of
// t_current, so code called from it can see which message is in hand.
LRESULT ui_p::Dispatch(HWND h, UINT msg, WPARAM wp, LPARAM lp)
{
    if (!Alive(h)) return 0;
    CWnd* w = CWnd::FromHandle(h);
    if (!w) return 0;
    t_current.push_back(MSG{h, msg, wp, lp, 0, {0, 0}});
    LRESULT r = w->WindowProc(msg, wp, lp);
    t_current.pop_back();
    return r;
}

// Fills the widget's whole client area with the button face colour through the DC passed in
// wParam. The DC's background colour is restored afterwards, since FillSolidRect changes it.
static void FillBackground(Rec* r, WPARAM wp)
{
    CDC* dc = CDC::FromHandle(reinterpret_cast<HDC>(wp));
    if (!dc || !r->widget) return;
    CRect rc(0, 0, r->widget->width(), r->widget->height());
    COLORREF keep = dc->GetBkColor();
    dc->FillSolidRect(&rc, GetSysColor(COLOR_BTNFACE));
    dc->SetBkColor(keep);
}

// There are two routes. If the top of t_native is this window's pending toolkit event for this
// same message, the toolkit handles it. Otherwise the control kinds may answer, and failing that
// the switch below gives each listed message its default, with 0 for any other message.
LRESULT ui_p::DefaultProc(HWND h, UINT msg, WPARAM wp, LPARAM lp)
{
    Rec* r = RecOf(h);
    if (!r) return 0;
    NativeCtx* ctx = t_native.empty() ? nullptr : t_native.back();
    if (ctx && ctx->h == h && ctx->msg == msg && !ctx->nativeDone) {
        if (msg == WM_PAINT && r->paintImage) {
            // What was drawn so far lies under the widget's own painting.
            DrawOverWidget(r->widget, r->paintImage);
            ClearArea(r->paintImage, r->paintArea);
        }
        CallNative(ctx);
        // An erase handed to the toolkit answers 1 (erased), so the caller does not erase a second
        // time.
        return msg == WM_ERASEBKGND ? 1 : 0;
    }
    LRESULT cr = 0;
    // The control kinds come first; their result is returned as it stands.
    if (r->widget && Controls().DefProc(h, r->widget, msg, wp, lp, &cr)) return cr;
    switch (msg) {
    case WM_NCHITTEST:
        // The whole window counts as client area; there are no non-client parts to hit.
        return HTCLIENT;
    case WM_NCLBUTTONDOWN:
        // Only a press on the caption starts a drag, and lp carries the press point.
        if (wp == HTCAPTION) StartCaptionDrag(h, CPoint(lp));
        return 0;
    case WM_SETTEXT: {
        const char* t = reinterpret_cast<const char*>(lp);
        // A null text pointer clears the text.
        r->text = t ? t : "";
        if (r->widget && !Controls().SetText(r->widget, r->text) && r->widget->isWindow())
            r->widget->setWindowTitle(QString::fromUtf8(r->text.c_str()));
        return TRUE;
    }
    case WM_GETTEXTLENGTH: {
        // The count goes through GetWindowText, so it matches what that call returns for the
        // window's kind.
        CString s;
        CWnd::FromHandle(h)->GetWindowText(s);
        return s.GetLength();
    }
    case WM_CLOSE:
        // A dialog closes as if Cancel were clicked, which leaves the decision to its IDCANCEL
        // handling. Any other window is destroyed.
        if (r->isDialog)
            SendMessage(h, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        else
            CWnd::FromHandle(h)->DestroyWindow();
        return 0;
    case WM_ERASEBKGND:
        // Native widgets draw their own background. The answer is 1 either way.
        if (!r->native) FillBackground(r, wp);
        return 1;
    case WM_SETCURSOR:
        // The parent is asked first, and a nonzero answer ends the search. Each ancestor that
        // leaves the message to this default asks its own parent in turn.
        if (r->parent && Alive(r->parent) && SendMessage(r->parent, WM_SETCURSOR, wp, lp)) return TRUE;
        return FALSE;
    case WM_DRAWITEM: {
        // wp is the control id. The item goes to the child's object through OnChildNotify, and the
        // answer is FALSE when no child has that id or the child does not handle it.
        HWND child = GetDlgItem(h, int(wp));
        CWnd* o = child ? CWnd::FromHandle(child) : nullptr;
        LRESULT res = 0;
        if (o && o->OnChildNotify(msg, wp, lp, &res)) return res;
        return FALSE;
    }
    case WM_SETFONT:
        r->font = CFont::FromHandle(reinterpret_cast<HFONT>(wp));
        // The font reaches the widget through its LOGFONT, so the widget shows the same face and
        // size.
        if (r->widget && r->font) {
            LOGFONT lf{};
            r->font->GetLogFont(&lf);
            r->widget->setFont(ui_p::FontFromLogFont(lf));
        }
        return 0;
    case WM_GETFONT:
        // Returns the handle of the font last set, or null when none was set.
        return reinterpret_cast<LRESULT>(r->font ? r->font->GetSafeHandle() : nullptr);
    case WM_SETICON: {
        HICON ic = reinterpret_cast<HICON>(lp);
        // ICON_BIG selects the big slot and any other wp selects the small one. The icon
        // previously in that slot is returned.
        HICON& slot = wp == ICON_BIG ? r->iconBig : r->iconSmall;
        HICON old = slot;
        slot = ic;
        // Only a top-level widget shows the icon, and only when it is an image icon (shape 0). Any
        // other icon is just stored.
        if (r->widget && ic && !ic->shape && r->widget->isWindow()) {
            r->widget->setWindowIcon(QIcon(QPixmap::fromImage(ui_p::WrapIcon(ic).copy())));
        }
        return reinterpret_cast<LRESULT>(old);
    }
    case WM_NCPAINT: {
        // An edit's border: a one-pixel frame for WS_BORDER, inside it the sunken edge of WS_EX_CLIENTEDGE.
        if (strcasecmp(r->cls.c_str(), "Edit") != 0 || !r->widget) return 0;
        if (!(r->style & WS_BORDER) && !(r->exStyle & WS_EX_CLIENTEDGE)) return 0;
        CWindowDC dc(CWnd::FromHandle(h));
        CRect rc(0, 0, r->widget->width(), r->widget->height());
        if (r->style & WS_BORDER) {
            dc.Draw3dRect(&rc, GetSysColor(COLOR_3DDKSHADOW), GetSysColor(COLOR_3DDKSHADOW));
            // For example, a 100x20 edit with both styles gets a dark frame on (0,0,100,20) and
            // the sunken edge on (1,1,99,19).
            rc.DeflateRect(1, 1);
        }
        if (r->exStyle & WS_EX_CLIENTEDGE) dc.DrawEdge(&rc, EDGE_SUNKEN, BF_RECT);
        return 0;
    }
    case WM_GETDLGCODE: {
        // Buttons say they are buttons, radio buttons that too: data exchange finds a group's radio buttons by
        // it, also after a button was made owner-drawn (its style no longer tells).
        if (strcasecmp(r->cls.c_str(), "Button") != 0) return 0;
        DWORD type = r->style & BS_TYPEMASK;
        if (type == BS_GROUPBOX) return 0;
        // For example, BS_AUTORADIOBUTTON gives DLGC_BUTTON | DLGC_RADIOBUTTON, a push button
        // gives DLGC_BUTTON and a group box gives 0.
        return (type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON) ? DLGC_BUTTON | DLGC_RADIOBUTTON : DLGC_BUTTON;
    }
    case WM_COMMAND:
        // A dialog's OK and Cancel end it unless the dialog handles them (CDialog's map does).
        return 0;
    default:
        return 0;
    }
}

// The order is: WM_DESTROY here, then each child depth-first through the same steps, then
// WM_NCDESTROY here, then removal from the registry. The record is looked up again after each
// dispatch because a handler may already have removed it.
void ui_p::DestroyRec(HWND h)
{
    Rec* r = RecOf(h);
    // A handler destroying the window again (from its WM_DESTROY, or a child's) must not start over.
    if (!r || r->destroying) return;
    r->destroying = true;
    Dispatch(h, WM_DESTROY, 0, 0);
    r = RecOf(h);
    if (!r) return;
    // The list is copied because each child's destruction erases that child from this very list.
    std::vector<HWND> kids = r->children;
    for (HWND c : kids)
        DestroyRec(c);
    r = RecOf(h);
    if (!r) return;
    Dispatch(h, WM_NCDESTROY, 0, 0);
    // Timers, capture and the cursor window are cleared so that nothing refers to the handle once
    // it is gone.
    KillAllTimers(h);
    if (g_capture == h) g_capture = nullptr;
    if (g_cursorWindow == h) g_cursorWindow = nullptr;
    // The record leaves the map under the lock, and the rest of the cleanup runs after the lock is
    // released.
    std::unique_ptr<Rec> owned;
    {
        std::lock_guard<std::mutex> g(g_regLock);
        auto it = g_recs.find(reinterpret_cast<uintptr_t>(h));
        if (it == g_recs.end()) return;
        owned = std::move(it->second);
        g_recs.erase(it);
    }
    // The parent may already be gone, for example while it is destroying its children.
    if (owned->parent) {
        std::lock_guard<std::mutex> g(g_regLock);
        auto pit = g_recs.find(reinterpret_cast<uintptr_t>(owned->parent));
        if (pit != g_recs.end()) {
            auto& v = pit->second->children;
            v.erase(std::remove(v.begin(), v.end(), h), v.end());
        }
    }
    // Adopted widgets (ownsWidget false) are only unhooked. Owned widgets are hidden and deleted
    // with deleteLater, because a widget may still be inside one of its own events.
    if (owned->widget) {
        g_byWidget.remove(owned->widget.data());
        owned->widget->removeEventFilter(EventHost());
        if (owned->ownsWidget) {
            owned->widget->hide();
            owned->widget->deleteLater();
        }
    }
    // paintImage and paintKept can be the same bitmap, so it is freed only once.
    if (owned->paintImage != owned->paintKept) DeleteBitmapHandle(owned->paintImage);
    DeleteBitmapHandle(owned->paintKept);
    DeleteBitmapHandle(owned->overlay);
    if (owned->region) {
        // The window had taken the region over. Its mark is cleared before the region is deleted.
        owned->region->windowOwned = false;
        DeleteRegionHandle(owned->region);
    }
    // Both bound objects lose the handle before the record is freed. PostNcDestroy runs last, when
    // nothing else touches the object, since it may delete the object.
    CWnd* perm = owned->perm;
    if (perm) perm->m_hWnd = nullptr;
    if (owned->wrapper) owned->wrapper->m_hWnd = nullptr;
    owned.reset();
    if (perm) perm->PostNcDestroy();
}

// ---------------------------------------------------------------------------------------------------------------
// Creation

namespace {

// Gives the record a new handle, lists it as a child of its parent and routes the widget's events to it.
HWND Register(std::unique_ptr<Rec> rec, Rec* parent, QWidget* w)
{
    HWND h;
    {
        std::lock_guard<std::mutex> g(g_regLock);
        h = reinterpret_cast<HWND>(g_nextHandle++);
        rec->h = h;
        g_recs[reinterpret_cast<uintptr_t>(h)] = std::move(rec);
        if (parent) parent->children.push_back(h);
    }
    // From here on the widget's events pass through the event host's filter, and HandleOf finds
    // the window.
    g_byWidget.insert(w, h);
    w->installEventFilter(EventHost());
    return h;
}

} // namespace

// The steps run in this order: widget, record, geometry, scroll bars, PreSubclassWindow,
// WM_CREATE, size, then showing. The result is null when the parent handle is unknown, when
// WM_CREATE answers -1, or when a handler destroyed the window along the way.
HWND ui_p::CreateWindowRec(CWnd* owner, const std::string& cls, const std::string& text, DWORD style, DWORD exStyle,
                           const RECT& rc, HWND parent, UINT id, bool isDialog)
{
    EnsureApp();
    Rec* pr = parent ? RecOf(parent) : nullptr;
    if (parent && !pr) return nullptr;
    // WS_CHILD with a live parent makes a child. A parent given without WS_CHILD makes a top-level
    // window owned by it.
    bool child = (style & WS_CHILD) && pr;
    QWidget* parentWidget = pr ? pr->widget.data() : nullptr;
    QWidget* w = nullptr;
    // Dialogs never get a control widget, and a class the kinds do not know gives a plain QWidget.
    if (!isDialog) w = Controls().CreateWidget(cls, style, child ? parentWidget : nullptr);
    bool native = w != nullptr;
    if (!w) w = new QWidget(child ? parentWidget : nullptr);
    if (!child) {
        Qt::WindowFlags f = isDialog ? Qt::Dialog : Qt::Window;
        // For example, a style without WS_CAPTION and without WS_EX_TOPMOST gives Qt::Window |
        // Qt::FramelessWindowHint.
        if (!(style & WS_CAPTION)) f |= Qt::FramelessWindowHint;
        if (exStyle & WS_EX_TOPMOST) f |= Qt::WindowStaysOnTopHint;
        // A top-level window with an owner stays with it (above it, hidden with it).
        w->setParent(parentWidget, f);
    }
    auto rec = std::make_unique<Rec>();
    rec->widget = w;
    rec->cls = cls;
    rec->style = style;
    rec->exStyle = exStyle;
    // Only child windows keep their control id. A top-level window gets 0, so GetDlgItem can find
    // it only by id 0.
    rec->ctrlId = child ? int(id) : 0;
    rec->text = text;
    rec->parent = pr ? parent : nullptr;
    rec->isDialog = isDialog;
    rec->native = native;
    HWND h = Register(std::move(rec), pr, w);
    // The record was moved into the registry, so it is fetched again by its handle.
    Rec* r = RecOf(h);
    // Mouse events stop at this widget instead of reaching the parent widget, and moves arrive
    // even with no button held.
    w->setAttribute(Qt::WA_NoMousePropagation, true);
    w->setMouseTracking(true);
    if (owner) {
        owner->m_hWnd = h;
        r->perm = owner;
    }
    // The widget's kind gets the text first. A top-level widget that does not take it shows it as
    // its title, and a child that does not take it keeps it only in the record.
    if (!text.empty() && !Controls().SetText(w, text) && !child) w->setWindowTitle(QString::fromUtf8(text.c_str()));
    CRect g(rc);
    // A drop-down combo box's template height includes its list: the closed box is one line high.
    if (auto* cb = dynamic_cast<QComboBox*>(w); cb && (style & 3) != CBS_SIMPLE)
        g.bottom = g.top + std::min(g.Height(), cb->sizeHint().height());
    // A child may be zero-sized but never negative. A top-level window is at least 1x1.
    if (child)
        w->setGeometry(g.left, g.top, std::max(0, g.Width()), std::max(0, g.Height()));
    else {
        w->move(g.left, g.top);
        w->resize(std::max(1, g.Width()), std::max(1, g.Height()));
    }
    if (style & WS_DISABLED) {
        w->setEnabled(false);
        // ownEnabled keeps the window's own disabled state apart from the widget's, which also
        // follows its parent.
        r->ownEnabled = false;
    }
    Controls().Connect(h, w, cls, style);
    // Only plain widgets get the window's own scroll bars; native controls bring theirs.
    if (!native) {
        if (style & WS_VSCROLL) r->vbar = MakeBar(r, true);
        if (style & WS_HSCROLL) r->hbar = MakeBar(r, false);
        LayoutBars(r);
    }
    // PreSubclassWindow runs before WM_CREATE, with m_hWnd already set and the owner already bound
    // to the record.
    if (owner) owner->PreSubclassWindow();
    // WM_CREATE sees the adjusted geometry, so a drop-down combo reports its one-line height.
    CREATESTRUCT cs{parent, g.Height(), g.Width(), g.top, g.left, style, text.c_str(), cls.c_str(), exStyle};
    // A -1 answer destroys the window right away, so the handlers still get WM_DESTROY and
    // WM_NCDESTROY.
    if (Dispatch(h, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        DestroyRec(h);
        return nullptr;
    }
    if (!Alive(h)) return nullptr;
    SendSize(h);
    if (!Alive(h)) return nullptr;
    // A dialog stays hidden here even with WS_VISIBLE; showing it is left to its caller.
    if ((style & WS_VISIBLE) && !isDialog)
        w->setVisible(true);
    else if (parent && !(style & WS_VISIBLE))
        w->setVisible(false); // a child made hidden stays hidden when its parent is shown later
    return h;
}

// Wraps an existing widget as a child window. No widget is made, no WM_CREATE is sent, and
// DestroyRec leaves the widget alive. It needs a live parent, and the id is kept whatever the
// style.
HWND ui_p::AdoptWidget(QWidget* w, HWND parent, const std::string& cls, DWORD style, UINT id)
{
    EnsureApp();
    Rec* pr = RecOf(parent);
    if (!pr || !w) return nullptr;
    auto rec = std::make_unique<Rec>();
    rec->widget = w;
    rec->cls = cls;
    rec->style = style;
    rec->ctrlId = int(id);
    rec->parent = parent;
    rec->ownsWidget = false;
    rec->native = true;
    return Register(std::move(rec), pr, w);
}

QWidget* ui_p::WidgetOf(HWND h)
{
    Rec* r = RecOf(h);
    return r ? r->widget.data() : nullptr;
}

// Returns null for a widget that was never registered or whose window is destroyed.
HWND ui_p::HandleOf(const QObject* w)
{
    return g_byWidget.value(w, nullptr);
}

std::string ui_p::ClassOf(HWND h)
{
    Rec* r = RecOf(h);
    return r ? r->cls : std::string();
}

// The id goes in the low word and the code in the high word. For example, id 1001 with code 0
// gives wParam 1001.
void ui_p::NotifyParent(HWND h, UINT code)
{
    Rec* r = RecOf(h);
    if (!r || !r->parent) return;
    SendMessage(r->parent, WM_COMMAND, MAKEWPARAM(r->ctrlId, int(code)), reinterpret_cast<LPARAM>(h));
}

// The NMHDR lives in this call's frame, so the parent must not keep the pointer past the send.
LRESULT ui_p::NotifyParentNm(HWND h, UINT code)
{
    Rec* r = RecOf(h);
    if (!r || !r->parent) return 0;
    NMHDR nm{h, UINT_PTR(r->ctrlId), code};
    return SendMessage(r->parent, WM_NOTIFY, WPARAM(r->ctrlId), reinterpret_cast<LPARAM>(&nm));
}

// Only the sender fields are filled in, and the caller's other fields are sent as they are.
LRESULT ui_p::NotifyParentRecord(HWND h, NMHDR* nm)
{
    Rec* r = RecOf(h);
    if (!r || !r->parent) return 0;
    nm->hwndFrom = h;
    nm->idFrom = UINT_PTR(r->ctrlId);
    return SendMessage(r->parent, WM_NOTIFY, WPARAM(r->ctrlId), reinterpret_cast<LPARAM>(nm));
}

// Returns false for any other action and leaves code as it was.
bool ui_p::ScrollCodeOfSliderAction(int action, UINT& code)
{
    switch (action) {
    case QAbstractSlider::SliderSingleStepAdd:
        code = SB_LINEDOWN;
        return true;
    case QAbstractSlider::SliderSingleStepSub:
        code = SB_LINEUP;
        return true;
    case QAbstractSlider::SliderPageStepAdd:
        code = SB_PAGEDOWN;
        return true;
    case QAbstractSlider::SliderPageStepSub:
        code = SB_PAGEUP;
        return true;
    case QAbstractSlider::SliderToMinimum:
        code = SB_TOP;
        return true;
    case QAbstractSlider::SliderToMaximum:
        code = SB_BOTTOM;
        return true;
    case QAbstractSlider::SliderMove:
        code = SB_THUMBTRACK;
        return true;
    default:
        return false;
    }
}

// pos goes in the high word, so only its low 16 bits arrive. For example, pos 70000 arrives as
// 4464.
void ui_p::ScrollNotify(HWND h, bool vertical, UINT code, int pos)
{
    Rec* r = RecOf(h);
    if (!r || !r->parent) return;
    SendMessage(r->parent, vertical ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(int(code), pos), reinterpret_cast<LPARAM>(h));
}

// ---------------------------------------------------------------------------------------------------------------
// Window calls

BOOL IsWindow(HWND h)
{
    return Alive(h) ? TRUE : FALSE;
}

// Copies at most max-1 characters and always terminates the buffer. For example, "Button" with max
// 4 gives "But" and returns 3. An unknown handle gives an empty string and 0.
int GetClassName(HWND h, char* buf, int max)
{
    if (!buf || max <= 0) return 0;
    std::string c = ui_p::ClassOf(h);
    int n = std::min(int(c.size()), max - 1);
    std::memcpy(buf, c.data(), size_t(n));
    buf[n] = 0;
    return n;
}

HWND GetParent(HWND h)
{
    Rec* r = RecOf(h);
    return r ? r->parent : nullptr;
}

HWND GetWindow(HWND h, UINT cmd)
{
    Rec* r = RecOf(h);
    if (!r) return nullptr;
    if (cmd == GW_CHILD) {
        std::lock_guard<std::mutex> g(g_regLock);
        return r->children.empty() ? nullptr : r->children.front();
    }
    // A child has no owner. A top-level window's owner is the parent it was created with.
    if (cmd == GW_OWNER) return (r->style & WS_CHILD) ? nullptr : r->parent;
    // Siblings come from the parent's children list in creation order, and a window without a live
    // parent has none. Any other cmd gives null.
    Rec* p = r->parent ? RecOf(r->parent) : nullptr;
    if (!p) return nullptr;
    std::lock_guard<std::mutex> g(g_regLock);
    auto it = std::find(p->children.begin(), p->children.end(), h);
    if (it == p->children.end()) return nullptr;
    if (cmd == GW_HWNDNEXT) return it + 1 == p->children.end() ? nullptr : *(it + 1);
    if (cmd == GW_HWNDPREV) return it == p->children.begin() ? nullptr : *(it - 1);
    return nullptr;
}

// Walks depth-first: each child, then its descendants, before the next sibling. A FALSE from fn
// stops the whole walk. Each child is checked again because fn may have destroyed it.
static bool EnumChildren(HWND parent, WNDENUMPROC fn, LPARAM lParam)
{
    CWnd* w = CWnd::FromHandle(parent);
    if (!w) return true;
    for (HWND c : w->GetChildren()) {
        if (!IsWindow(c)) continue;
        if (!fn(c, lParam)) return false;
        if (!EnumChildren(c, fn, lParam)) return false;
    }
    return true;
}

BOOL EnumChildWindows(HWND parent, WNDENUMPROC fn, LPARAM lParam)
{
    if (!fn || !IsWindow(parent)) return FALSE;
    // The result is TRUE even when fn stopped the walk early.
    EnumChildren(parent, fn, lParam);
    return TRUE;
}

// Searches direct children only, over a copy taken under the lock. The first child in creation
// order with a matching id wins.
HWND GetDlgItem(HWND h, int id)
{
    Rec* r = RecOf(h);
    if (!r) return nullptr;
    std::vector<HWND> kids;
    {
        std::lock_guard<std::mutex> g(g_regLock);
        kids = r->children;
    }
    for (HWND c : kids) {
        Rec* cr = RecOf(c);
        if (cr && cr->ctrlId == id) return c;
    }
    return nullptr;
}

static Qt::CursorShape ShapeOf(int id)
{
    switch (id) {
    case 32513:
        return Qt::IBeamCursor;
    case 32514:
        return Qt::WaitCursor;
    case 32515:
        return Qt::CrossCursor;
    case 32642:
        return Qt::SizeFDiagCursor;
    case 32643:
        return Qt::SizeBDiagCursor;
    case 32644:
        return Qt::SizeHorCursor;
    case 32645:
        return Qt::SizeVerCursor;
    case 32646:
        return Qt::SizeAllCursor;
    case 32648:
        return Qt::ForbiddenCursor;
    case 32649:
        return Qt::PointingHandCursor;
    default:
        // Any id not listed above gives the arrow.
        return Qt::ArrowCursor;
    }
}

// The cursor is applied to the capture window if there is one, else to the window under the
// cursor. With neither, or with a null cursor, only the global value changes. A nonzero shape
// selects a stock shape, and zero uses the cursor's image and hotspot.
HCURSOR SetCursor(HCURSOR cursor)
{
    HCURSOR old = g_cursor;
    g_cursor = cursor;
    HWND target = g_capture ? g_capture : g_cursorWindow;
    QWidget* w = target ? ui_p::WidgetOf(target) : nullptr;
    if (w && cursor) {
        if (cursor->shape) {
            w->setCursor(ShapeOf(cursor->shape));
        } else {
            w->setCursor(QCursor(QPixmap::fromImage(ui_p::WrapIcon(cursor).copy()), cursor->hotX, cursor->hotY));
        }
    }
    return old;
}

HCURSOR GetCursor()
{
    return g_cursor;
}

BOOL GetCursorPos(LPPOINT p)
{
    if (!p) return FALSE;
    *p = ThePerson().CursorPos();
    return TRUE;
}

POINT CPerson::CursorPos()
{
    ui_p::EnsureApp();
    QPoint q = QCursor::pos();
    return POINT{q.x(), q.y()};
}

// The losing window gets WM_CAPTURECHANGED with lParam 0 after g_capture is already null, so
// GetCapture inside its handler returns null.
BOOL ReleaseCapture()
{
    HWND old = g_capture;
    if (!old) return TRUE;
    g_capture = nullptr;
    QWidget* w = ui_p::WidgetOf(old);
    if (w && QWidget::mouseGrabber() == w) w->releaseMouse();
    if (Alive(old)) Dispatch(old, WM_CAPTURECHANGED, 0, 0);
    return TRUE;
}

HWND GetCapture()
{
    return g_capture;
}

BOOL TrackMouseEvent(TRACKMOUSEEVENT* tme)
{
    if (!tme) return FALSE;
    Rec* r = RecOf(tme->hwndTrack);
    if (!r) return FALSE;
    // With TME_CANCEL, TME_LEAVE turns leave tracking off and TME_HOVER posts nothing.
    bool on = !(tme->dwFlags & TME_CANCEL);
    if (tme->dwFlags & TME_LEAVE) r->trackLeave = on;
    // The hover time is not waited for: the mouse is over the window now, so the hover comes at once (queued).
    if ((tme->dwFlags & TME_HOVER) && on) PostMessage(tme->hwndTrack, WM_MOUSEHOVER, 0, r->lastMouse);
    return TRUE;
}

BOOL GetWindowRect(HWND h, LPRECT rc)
{
    CWnd* w = CWnd::FromHandle(h);
    if (!w || !rc) return FALSE;
    w->GetWindowRect(rc);
    return TRUE;
}

BOOL GetClientRect(HWND h, LPRECT rc)
{
    CWnd* w = CWnd::FromHandle(h);
    if (!w || !rc) return FALSE;
    w->GetClientRect(rc);
    return TRUE;
}

bool CPerson::KeyDown(int vk)
{
    // Any vk outside 0..255 reads as up.
    return vk >= 0 && vk < 256 && (g_keys[vk] & 0x80);
}

short GetAsyncKeyState(int vk)
{
    return ThePerson().KeyDown(vk) ? short(0x8000) : 0;
}
short GetKeyState(int vk)
{
    // Gives 0xFF80 (negative as a short) while the key is down and 0 otherwise. No toggle bit is
    // ever reported.
    return GetAsyncKeyState(vk) ? short(0xFF80) : 0;
}
