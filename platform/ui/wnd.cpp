// Windows: the registry of handles, creation and destruction, default processing, CWnd and the window calls.
#include "platform/ui/wnd.h"

#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QEventLoop>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QSignalBlocker>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/ui/internal/dispatch.h"
#include "platform/ui/internal/window.h"

using namespace ui_p;

// ---------------------------------------------------------------------------------------------------------------
// Kinds of control

QWidget* ControlKinds::CreateWidget(const std::string&, DWORD, QWidget*)
{
    return nullptr;
}
void ControlKinds::Connect(HWND, QWidget*, const std::string&, DWORD) {}
CWnd* ControlKinds::MakeWrapper(const std::string&)
{
    return new CWnd;
}
bool ControlKinds::GetText(QWidget*, std::string&)
{
    return false;
}
bool ControlKinds::SetText(QWidget*, const std::string&)
{
    return false;
}
bool ControlKinds::DefProc(HWND, QWidget*, UINT, WPARAM, LPARAM, LRESULT*)
{
    return false;
}
bool ControlKinds::ButtonIsDown(QWidget*)
{
    return false;
}

namespace {
ControlKinds* g_controlKinds = nullptr;
}

bool ui_p::SetControlKinds(ControlKinds* kinds)
{
    g_controlKinds = kinds;
    return true;
}

ControlKinds& ui_p::Controls()
{
    static ControlKinds plain;
    return g_controlKinds ? *g_controlKinds : plain;
}

// ---------------------------------------------------------------------------------------------------------------
// Window records

std::mutex ui_p::g_regLock;
std::unordered_map<uintptr_t, std::unique_ptr<Rec>> ui_p::g_recs;
uintptr_t ui_p::g_nextHandle = 0x10000;
QHash<const QObject*, HWND> ui_p::g_byWidget;
HWND ui_p::g_capture = nullptr;
HCURSOR ui_p::g_cursor = nullptr;
HWND ui_p::g_cursorWindow = nullptr;
bool ui_p::g_haveTestCursorPos = false;
POINT ui_p::g_testCursorPos{0, 0};
std::atomic<uint8_t> ui_p::g_keys[256];
thread_local std::vector<NativeCtx*> ui_p::t_native;
thread_local std::vector<MSG> ui_p::t_current;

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

void ui_p::CallNative(NativeCtx* ctx)
{
    Rec* r = RecOf(ctx->h);
    if (ctx->nativeDone || !r || !r->widget) return;
    ctx->nativeDone = true;
    static_cast<QObject*>(r->widget.data())->event(ctx->ev);
}

HBITMAP ui_p::NewOverImage(int cx, int cy)
{
    HBITMAP b = CreateBitmapHandle(cx, cy);
    if (b) std::fill(b->bits.begin(), b->bits.end(), 0u);
    return b;
}

void ui_p::DrawOverWidget(QWidget* w, HBITMAP img)
{
    if (!w || !img) return;
    QPainter p(w);
    p.drawImage(0, 0, ui_p::Wrap(img));
}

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

static void FillBackground(Rec* r, WPARAM wp)
{
    CDC* dc = CDC::FromHandle(reinterpret_cast<HDC>(wp));
    if (!dc || !r->widget) return;
    CRect rc(0, 0, r->widget->width(), r->widget->height());
    COLORREF keep = dc->GetBkColor();
    dc->FillSolidRect(&rc, GetSysColor(COLOR_BTNFACE));
    dc->SetBkColor(keep);
}

LRESULT ui_p::DefaultProc(HWND h, UINT msg, WPARAM wp, LPARAM lp)
{
    Rec* r = RecOf(h);
    if (!r) return 0;
    NativeCtx* ctx = t_native.empty() ? nullptr : t_native.back();
    if (ctx && ctx->h == h && ctx->msg == msg && !ctx->nativeDone) {
        if (msg == WM_PAINT && r->paintImage) {
            // What was drawn so far lies under the widget's own painting.
            DrawOverWidget(r->widget, r->paintImage);
            std::fill(r->paintImage->bits.begin(), r->paintImage->bits.end(), 0u);
        }
        CallNative(ctx);
        return msg == WM_ERASEBKGND ? 1 : 0;
    }
    LRESULT cr = 0;
    if (r->widget && Controls().DefProc(h, r->widget, msg, wp, lp, &cr)) return cr;
    switch (msg) {
    case WM_SETTEXT: {
        const char* t = reinterpret_cast<const char*>(lp);
        r->text = t ? t : "";
        if (r->widget && !Controls().SetText(r->widget, r->text) && r->widget->isWindow())
            r->widget->setWindowTitle(QString::fromUtf8(r->text.c_str()));
        return TRUE;
    }
    case WM_GETTEXTLENGTH: {
        CString s;
        CWnd::FromHandle(h)->GetWindowText(s);
        return s.GetLength();
    }
    case WM_CLOSE:
        if (r->isDialog)
            SendMessage(h, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        else
            CWnd::FromHandle(h)->DestroyWindow();
        return 0;
    case WM_ERASEBKGND:
        if (!r->native) FillBackground(r, wp);
        return 1;
    case WM_SETCURSOR:
        if (r->parent && Alive(r->parent) && SendMessage(r->parent, WM_SETCURSOR, wp, lp)) return TRUE;
        return FALSE;
    case WM_DRAWITEM: {
        HWND child = GetDlgItem(h, int(wp));
        CWnd* o = child ? CWnd::FromHandle(child) : nullptr;
        LRESULT res = 0;
        if (o && o->OnChildNotify(msg, wp, lp, &res)) return res;
        return FALSE;
    }
    case WM_SETFONT:
        r->font = CFont::FromHandle(reinterpret_cast<HFONT>(wp));
        if (r->widget && r->font) {
            LOGFONT lf{};
            r->font->GetLogFont(&lf);
            r->widget->setFont(ui_p::FontFromLogFont(lf));
        }
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(r->font ? r->font->GetSafeHandle() : nullptr);
    case WM_SETICON: {
        HICON ic = reinterpret_cast<HICON>(lp);
        HICON& slot = wp == ICON_BIG ? r->iconBig : r->iconSmall;
        HICON old = slot;
        slot = ic;
        if (r->widget && ic && !ic->shape && r->widget->isWindow()) {
            r->widget->setWindowIcon(QIcon(QPixmap::fromImage(ui_p::WrapIcon(ic).copy())));
        }
        return reinterpret_cast<LRESULT>(old);
    }
    case WM_COMMAND:
        // A dialog's OK and Cancel end it unless the dialog handles them (CDialog's map does).
        return 0;
    default:
        return 0;
    }
}

void ui_p::DestroyRec(HWND h)
{
    Rec* r = RecOf(h);
    // A handler destroying the window again (from its WM_DESTROY, or a child's) must not start over.
    if (!r || r->destroying) return;
    r->destroying = true;
    Dispatch(h, WM_DESTROY, 0, 0);
    r = RecOf(h);
    if (!r) return;
    std::vector<HWND> kids = r->children;
    for (HWND c : kids)
        DestroyRec(c);
    r = RecOf(h);
    if (!r) return;
    Dispatch(h, WM_NCDESTROY, 0, 0);
    KillAllTimers(h);
    if (g_capture == h) g_capture = nullptr;
    if (g_cursorWindow == h) g_cursorWindow = nullptr;
    std::unique_ptr<Rec> owned;
    {
        std::lock_guard<std::mutex> g(g_regLock);
        auto it = g_recs.find(reinterpret_cast<uintptr_t>(h));
        if (it == g_recs.end()) return;
        owned = std::move(it->second);
        g_recs.erase(it);
    }
    if (owned->parent) {
        std::lock_guard<std::mutex> g(g_regLock);
        auto pit = g_recs.find(reinterpret_cast<uintptr_t>(owned->parent));
        if (pit != g_recs.end()) {
            auto& v = pit->second->children;
            v.erase(std::remove(v.begin(), v.end(), h), v.end());
        }
    }
    if (owned->widget) {
        g_byWidget.remove(owned->widget.data());
        owned->widget->removeEventFilter(EventHost());
        if (owned->ownsWidget) {
            owned->widget->hide();
            owned->widget->deleteLater();
        }
    }
    DeleteBitmapHandle(owned->paintImage);
    DeleteBitmapHandle(owned->overlay);
    if (owned->region) {
        owned->region->windowOwned = false;
        DeleteRegionHandle(owned->region);
    }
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
    g_byWidget.insert(w, h);
    w->installEventFilter(EventHost());
    return h;
}

} // namespace

HWND ui_p::CreateWindowRec(CWnd* owner, const std::string& cls, const std::string& text, DWORD style, DWORD exStyle,
                           const RECT& rc, HWND parent, UINT id, bool isDialog)
{
    EnsureApp();
    Rec* pr = parent ? RecOf(parent) : nullptr;
    if (parent && !pr) return nullptr;
    bool child = (style & WS_CHILD) && pr;
    QWidget* parentWidget = pr ? pr->widget.data() : nullptr;
    QWidget* w = nullptr;
    if (!isDialog) w = Controls().CreateWidget(cls, style, child ? parentWidget : nullptr);
    bool native = w != nullptr;
    if (!w) w = new QWidget(child ? parentWidget : nullptr);
    if (!child) {
        Qt::WindowFlags f = isDialog ? Qt::Dialog : Qt::Window;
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
    rec->ctrlId = child ? int(id) : 0;
    rec->text = text;
    rec->parent = pr ? parent : nullptr;
    rec->isDialog = isDialog;
    rec->native = native;
    HWND h = Register(std::move(rec), pr, w);
    Rec* r = RecOf(h);
    w->setAttribute(Qt::WA_NoMousePropagation, true);
    w->setMouseTracking(true);
    if (owner) {
        owner->m_hWnd = h;
        r->perm = owner;
    }
    if (!text.empty() && !Controls().SetText(w, text) && !child) w->setWindowTitle(QString::fromUtf8(text.c_str()));
    CRect g(rc);
    // A drop-down combo box's template height includes its list: the closed box is one line high.
    if (auto* cb = dynamic_cast<QComboBox*>(w); cb && (style & 3) != CBS_SIMPLE)
        g.bottom = g.top + std::min(g.Height(), cb->sizeHint().height());
    if (child)
        w->setGeometry(g.left, g.top, std::max(0, g.Width()), std::max(0, g.Height()));
    else {
        w->move(g.left, g.top);
        w->resize(std::max(1, g.Width()), std::max(1, g.Height()));
    }
    if (style & WS_DISABLED) {
        w->setEnabled(false);
        r->ownEnabled = false;
    }
    Controls().Connect(h, w, cls, style);
    if (!native) {
        if (style & WS_VSCROLL) r->vbar = MakeBar(r, true);
        if (style & WS_HSCROLL) r->hbar = MakeBar(r, false);
        LayoutBars(r);
    }
    if (owner) owner->PreSubclassWindow();
    CREATESTRUCT cs{parent, g.Height(), g.Width(), g.top, g.left, style, text.c_str(), cls.c_str(), exStyle};
    if (Dispatch(h, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        DestroyRec(h);
        return nullptr;
    }
    if (!Alive(h)) return nullptr;
    SendSize(h);
    if (!Alive(h)) return nullptr;
    if ((style & WS_VISIBLE) && !isDialog) w->setVisible(true);
    return h;
}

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

HWND ui_p::HandleOf(const QObject* w)
{
    return g_byWidget.value(w, nullptr);
}

std::string ui_p::ClassOf(HWND h)
{
    Rec* r = RecOf(h);
    return r ? r->cls : std::string();
}

void ui_p::NotifyParent(HWND h, UINT code)
{
    Rec* r = RecOf(h);
    if (!r || !r->parent) return;
    SendMessage(r->parent, WM_COMMAND, MAKEWPARAM(r->ctrlId, int(code)), reinterpret_cast<LPARAM>(h));
}

LRESULT ui_p::NotifyParentNm(HWND h, UINT code)
{
    Rec* r = RecOf(h);
    if (!r || !r->parent) return 0;
    NMHDR nm{h, UINT_PTR(r->ctrlId), code};
    return SendMessage(r->parent, WM_NOTIFY, WPARAM(r->ctrlId), reinterpret_cast<LPARAM>(&nm));
}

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

void ui_p::ScrollNotify(HWND h, bool vertical, UINT code, int pos)
{
    Rec* r = RecOf(h);
    if (!r || !r->parent) return;
    SendMessage(r->parent, vertical ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(int(code), pos), reinterpret_cast<LPARAM>(h));
}

// ---------------------------------------------------------------------------------------------------------------
// CCmdTarget, CWnd

CRuntimeClass* CCmdTarget::GetThisClass()
{
    static CRuntimeClass rc = {"CCmdTarget", int(sizeof(CCmdTarget)), nullptr, nullptr};
    return &rc;
}

BOOL CRuntimeClass::IsDerivedFrom(const CRuntimeClass* base) const
{
    for (const CRuntimeClass* c = this; c; c = c->m_pfnGetBaseClass ? c->m_pfnGetBaseClass() : nullptr)
        if (c == base) return TRUE;
    return FALSE;
}

IMPLEMENT_DYNAMIC(CWnd, CCmdTarget)

const AFX_MSGMAP* CCmdTarget::GetThisMessageMap()
{
    static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, nullptr}};
    static const AFX_MSGMAP map = {nullptr, entries};
    return &map;
}

BOOL CCmdTarget::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    for (const AFX_MSGMAP* m = GetMessageMap(); m; m = m->pfnGetBaseMap ? m->pfnGetBaseMap() : nullptr) {
        for (const AFX_MSGMAP_ENTRY* e = m->lpEntries; e->pfn; ++e) {
            bool hit = false;
            if (message == WM_COMMAND) {
                UINT id = LOWORD(wParam);
                hit = e->nMessage == WM_COMMAND && e->nCode == HIWORD(wParam) && id >= e->nID && id <= e->nLastID;
            } else if (message == WM_NOTIFY) {
                const NMHDR* nm = reinterpret_cast<const NMHDR*>(lParam);
                hit = nm && e->nMessage == WM_NOTIFY && e->nCode == nm->code && nm->idFrom >= e->nID &&
                      nm->idFrom <= e->nLastID;
            } else {
                hit = e->nMessage == message;
            }
            if (hit) {
                LRESULT r = e->pfn(this, wParam, lParam);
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
    return r ? r->perm : nullptr;
}

CWnd* CWnd::FromHandle(HWND h)
{
    Rec* r = RecOf(h);
    if (!r) return nullptr;
    if (r->perm) return r->perm;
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
    if (!r || m_hWnd) return FALSE;
    if (r->perm) return FALSE; // one object per window
    r->perm = this;
    m_hWnd = h;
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
    if (!r || r->perm != this) return nullptr;
    r->perm = nullptr;
    HWND h = m_hWnd;
    m_hWnd = nullptr;
    return h;
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT r = 0;
    if (message == WM_COMMAND) {
        if (OnCommand(wParam, lParam)) return 0;
        return DefWindowProc(message, wParam, lParam);
    }
    if (OnWndMsg(message, wParam, lParam, &r)) return r;
    return DefWindowProc(message, wParam, lParam);
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam)
{
    return OnWndMsg(WM_COMMAND, wParam, lParam, nullptr);
}

BOOL CWnd::OnChildNotify(UINT, WPARAM, LPARAM, LRESULT*)
{
    return FALSE;
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!m_hWnd) return 0;
    return DefaultProc(m_hWnd, message, wParam, lParam);
}

LRESULT CWnd::Default()
{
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
    if (r->widget && r->widget->isWindow() && ((old ^ r->style) & WS_CAPTION)) {
        bool vis = r->widget->isVisible();
        r->widget->setWindowFlag(Qt::FramelessWindowHint, !(r->style & WS_CAPTION));
        if (vis) r->widget->show();
    }
    if (r->widget && (old ^ r->style)) r->widget->update();
    return old != r->style;
}

BOOL CWnd::ModifyStyleEx(DWORD remove, DWORD add, UINT)
{
    Rec* r = RecOf(m_hWnd);
    if (!r) return FALSE;
    DWORD old = r->exStyle;
    r->exStyle = (r->exStyle & ~remove) | add;
    return old != r->exStyle;
}

void CWnd::SetWindowText(LPCTSTR text)
{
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
    int n = std::min(s.GetLength(), max - 1);
    // Never cut a UTF-8 sequence in two.
    while (n > 0 && n < s.GetLength() && (static_cast<unsigned char>(s.GetString()[n]) & 0xC0) == 0x80)
        --n;
    std::memcpy(buf, s.GetString(), size_t(n));
    buf[n] = 0;
    return n;
}

int CWnd::GetWindowTextLength() const
{
    CString s;
    GetWindowText(s);
    return s.GetLength();
}

CString CWnd::GetClassNameText() const
{
    return CString(ui_p::ClassOf(m_hWnd));
}

CWnd* CWnd::GetParent() const
{
    Rec* r = RecOf(m_hWnd);
    return r && r->parent ? FromHandle(r->parent) : nullptr;
}

CWnd* CWnd::GetTopLevelParent() const
{
    HWND h = m_hWnd;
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
    return m_hWnd ? new CClientDC(this) : nullptr;
}
CDC* CWnd::GetWindowDC()
{
    return m_hWnd ? new CWindowDC(this) : nullptr;
}

int CWnd::ReleaseDC(CDC* dc)
{
    delete dc;
    return dc ? 1 : 0;
}

void CWnd::CenterWindow(CWnd* alternateOwner)
{
    QWidget* w = ui_p::WidgetOf(m_hWnd);
    if (!w || !w->isWindow()) return;
    CWnd* owner = alternateOwner ? alternateOwner : GetParent();
    QRect area = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry()
                                                  : QRect(0, 0, 1024, 768);
    if (owner && owner->m_hWnd) {
        CRect o;
        owner->GetWindowRect(&o);
        area = QRect(o.left, o.top, o.Width(), o.Height());
    }
    CRect me;
    GetWindowRect(&me);
    MoveWindow(area.x() + (area.width() - me.Width()) / 2, area.y() + (area.height() - me.Height()) / 2, me.Width(),
               me.Height(), TRUE);
}

CWnd* CWnd::ChildWindowFromPoint(POINT p) const
{
    for (HWND c : GetChildren()) {
        QWidget* w = ui_p::WidgetOf(c);
        if (w && w->isVisible() && w->geometry().contains(QPoint(p.x, p.y))) return FromHandle(c);
    }
    return const_cast<CWnd*>(this);
}

void CWnd::GetClientRect(LPRECT rc) const
{
    Rec* r = RecOf(m_hWnd);
    QSize s = r ? ClientSize(r) : QSize(0, 0);
    *rc = RECT{0, 0, s.width(), s.height()};
}

static QScrollBar* BarOf(Rec* r, int bar)
{
    if (!r) return nullptr;
    if (bar == SB_VERT) {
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
    QSignalBlocker block(b);
    b->setRange(minPos, maxPos);
    int& pos = bar == SB_VERT ? r->vpos : r->hpos;
    pos = std::clamp(pos, std::min(minPos, maxPos), std::max(minPos, maxPos));
    b->setValue(pos);
    // An empty range takes the bar away; a range brings it back.
    bool show = maxPos > minPos;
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
    return bar == SB_VERT ? r->vpos : bar == SB_HORZ ? r->hpos : 0;
}

void CWnd::ShowScrollBar(UINT bar, BOOL show)
{
    Rec* r = RecOf(m_hWnd);
    for (int b : {SB_VERT, SB_HORZ})
        if (int(bar) == b || int(bar) == SB_BOTH)
            if (QScrollBar* sb = BarOf(r, b)) sb->setVisible(show != FALSE);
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
    return any;
}

void CWnd::GetWindowRect(LPRECT rc) const
{
    QWidget* w = ui_p::WidgetOf(m_hWnd);
    if (!w) {
        *rc = RECT{0, 0, 0, 0};
        return;
    }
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
    if (!w) return;
    QPoint g = w->mapToGlobal(QPoint(p->x, p->y));
    *p = POINT{g.x(), g.y()};
}

void CWnd::ClientToScreen(LPRECT rc) const
{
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
    cx = std::max(0, cx);
    cy = std::max(0, cy);
    if (w->isWindow()) {
        QRect f = w->frameGeometry(), g = w->geometry();
        w->move(x, y);
        w->resize(std::max(1, cx - (f.width() - g.width())), std::max(1, cy - (f.height() - g.height())));
    } else {
        w->setGeometry(x, y, cx, cy);
    }
    SendSize(m_hWnd);
    if (repaint && IsWindow(m_hWnd)) w->update();
}

BOOL CWnd::SetWindowPos(const CWnd*, int x, int y, int cx, int cy, UINT flags)
{
    QWidget* w = ui_p::WidgetOf(m_hWnd);
    if (!w) return FALSE;
    CRect cur;
    GetWindowRect(&cur);
    if (!w->isWindow() && GetParent()) GetParent()->ScreenToClient(&cur);
    if (flags & SWP_NOMOVE) {
        x = cur.left;
        y = cur.top;
    }
    if (flags & SWP_NOSIZE) {
        cx = cur.Width();
        cy = cur.Height();
    }
    if (!(flags & SWP_NOMOVE) || !(flags & SWP_NOSIZE)) MoveWindow(x, y, cx, cy, !(flags & SWP_NOREDRAW));
    if (flags & SWP_SHOWWINDOW) ShowWindow(SW_SHOW);
    if (flags & SWP_HIDEWINDOW) ShowWindow(SW_HIDE);
    return TRUE;
}

BOOL CWnd::ShowWindow(int cmd)
{
    Rec* r = RecOf(m_hWnd);
    if (!r || !r->widget) return FALSE;
    QWidget* w = r->widget;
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
    return r && r->ownEnabled;
}

BOOL CWnd::EnableWindow(BOOL enable)
{
    Rec* r = RecOf(m_hWnd);
    if (!r || !r->widget) return FALSE;
    BOOL wasDisabled = !r->ownEnabled;
    r->widget->setEnabled(enable != FALSE);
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
    if (rc)
        w->update(QRect(rc->left, rc->top, rc->right - rc->left, rc->bottom - rc->top));
    else
        w->update();
}

void CWnd::UpdateWindow()
{
    QWidget* w = ui_p::WidgetOf(m_hWnd);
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
    for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget())
        if (HWND h = g_byWidget.value(w, nullptr)) return FromHandle(h);
    return nullptr;
}

CWnd* CWnd::SetCapture()
{
    HWND old = g_capture;
    if (old == m_hWnd) return FromHandle(old);
    g_capture = m_hWnd;
    QWidget* w = ui_p::WidgetOf(m_hWnd);
    if (w && w->isVisible()) w->grabMouse();
    if (old && Alive(old)) {
        QWidget* ow = ui_p::WidgetOf(old);
        if (ow && QWidget::mouseGrabber() == ow) ow->releaseMouse();
        if (w && w->isVisible()) w->grabMouse();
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
    SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font ? font->GetSafeHandle() : nullptr), redraw);
}

CFont* CWnd::GetFont() const
{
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
    if (r->region == rgn) return 1;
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
    long long v = std::strtoll(s.GetString(), &end, 10);
    bool ok = !s.IsEmpty() && end && *end == 0 && errno == 0 &&
              (isSigned ? (v >= INT32_MIN && v <= INT32_MAX) : (v >= 0 && v <= UINT32_MAX));
    if (translated) *translated = ok;
    return ok ? UINT(v) : 0;
}

LRESULT CWnd::SendDlgItemMessage(int id, UINT message, WPARAM wParam, LPARAM lParam) const
{
    HWND h = ::GetDlgItem(m_hWnd, id);
    return h ? ::SendMessage(h, message, wParam, lParam) : 0;
}

int CWnd::RunModalLoop(DWORD)
{
    ui_p::EnsureApp();
    m_bInModal = true;
    QEventLoop loop;
    m_modalLoop = &loop;
    loop.exec(QEventLoop::AllEvents);
    m_modalLoop = nullptr;
    m_bInModal = false;
    return m_nModalResult;
}

void CWnd::EndModalLoop(int result)
{
    m_nModalResult = result;
    m_bInModal = false;
    if (m_modalLoop) static_cast<QEventLoop*>(m_modalLoop)->exit(result);
}

BOOL CWnd::ContinueModal() const
{
    return m_bInModal;
}

// ---------------------------------------------------------------------------------------------------------------
// Window calls

BOOL IsWindow(HWND h)
{
    return Alive(h) ? TRUE : FALSE;
}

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
    if (cmd == GW_OWNER) return (r->style & WS_CHILD) ? nullptr : r->parent;
    Rec* p = r->parent ? RecOf(r->parent) : nullptr;
    if (!p) return nullptr;
    std::lock_guard<std::mutex> g(g_regLock);
    auto it = std::find(p->children.begin(), p->children.end(), h);
    if (it == p->children.end()) return nullptr;
    if (cmd == GW_HWNDNEXT) return it + 1 == p->children.end() ? nullptr : *(it + 1);
    if (cmd == GW_HWNDPREV) return it == p->children.begin() ? nullptr : *(it - 1);
    return nullptr;
}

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
    EnumChildren(parent, fn, lParam);
    return TRUE;
}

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
        return Qt::ArrowCursor;
    }
}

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
    if (g_haveTestCursorPos) {
        *p = g_testCursorPos;
        return TRUE;
    }
    ui_p::EnsureApp();
    QPoint q = QCursor::pos();
    *p = POINT{q.x(), q.y()};
    return TRUE;
}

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

short GetAsyncKeyState(int vk)
{
    return vk >= 0 && vk < 256 && (g_keys[vk] & 0x80) ? short(0x8000) : 0;
}
short GetKeyState(int vk)
{
    return GetAsyncKeyState(vk) ? short(0xFF80) : 0;
}
