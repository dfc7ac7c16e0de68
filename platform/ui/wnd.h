#pragma once
// Windows and messages.
//
// Every window has a handle, a class name, style bits, a text, a parent and children in creation order, and is
// driven by messages (id, wParam, lParam) that a CWnd object handles through its message map. The toolkit's
// paint, erase, mouse, key, timer, size, enable, close and focus events arrive as those messages; a handler that
// calls Default() (or the base class handler) gets the control's own behaviour, one that does not replaces it.
//
// Threads: windows live on the UI thread (the thread that created the application object). SendMessage on the
// UI thread calls the handler at once; from another thread it waits until the UI thread has handled the message
// in whatever loop it is running, nested modal loops included. A send to a destroyed window fails at once, a send
// pending when its window goes fails then. PostMessage and PostThreadMessage queue, in order, from any thread.
// Timers are kept per window and id on the kernel clock; under a virtual clock nothing fires by itself: whoever
// moves that clock fires the timers falling due.
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/gdi.h"
#include "platform/ui/uitypes.h"
#include "platform/ui/velkor_ui_export.h"

VELKOR_UI_INTERFACE_BEGIN

class CWnd;
class CCmdTarget;
constexpr int SB_HORZ = 0, SB_VERT = 1, SB_CTL = 2, SB_BOTH = 3;
constexpr UINT ESB_ENABLE_BOTH = 0, ESB_DISABLE_LTUP = 1, ESB_DISABLE_RTDN = 2, ESB_DISABLE_BOTH = 3;
constexpr UINT GW_HWNDNEXT = 2, GW_HWNDPREV = 3, GW_OWNER = 4, GW_CHILD = 5;
class CDataExchange;
class CScrollBar;

struct MSG
{
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
};

constexpr UINT ODT_BUTTON = 4, ODT_STATIC = 5;
constexpr UINT ODA_DRAWENTIRE = 1, ODA_SELECT = 2, ODA_FOCUS = 4;
constexpr UINT ODS_SELECTED = 1, ODS_GRAYED = 2, ODS_DISABLED = 4, ODS_CHECKED = 8, ODS_FOCUS = 0x10,
               ODS_DEFAULT = 0x20;
struct DRAWITEMSTRUCT
{
    UINT CtlType;
    UINT CtlID;
    UINT itemID;
    UINT itemAction;
    UINT itemState;
    HWND hwndItem;
    HDC hDC;
    RECT rcItem;
    uintptr_t itemData;
};
using LPDRAWITEMSTRUCT = DRAWITEMSTRUCT*;

struct CREATESTRUCT
{
    HWND hwndParent;
    int cy, cx, y, x;
    DWORD style;
    const char* lpszName;
    const char* lpszClass;
    DWORD dwExStyle;
};
using LPCREATESTRUCT = CREATESTRUCT*;

// Message maps. A handler is a plain function that casts the target back to its class.
using AFX_PMSG = LRESULT (*)(CCmdTarget* target, WPARAM wParam, LPARAM lParam);
struct AFX_MSGMAP_ENTRY
{
    UINT nMessage;
    UINT nCode;   // WM_COMMAND / WM_NOTIFY notification code
    UINT nID;     // first control or command id
    UINT nLastID; // last id of a range (== nID for one id)
    AFX_PMSG pfn;
};
struct AFX_MSGMAP
{
    const AFX_MSGMAP* (*pfnGetBaseMap)();
    const AFX_MSGMAP_ENTRY* lpEntries;
};
// Entry kinds the dispatcher tells apart (nMessage values that are not window messages).
constexpr UINT AFX_MSG_THREAD = 0xFFFF0001u; // ON_THREAD_MESSAGE: nCode holds the message

// Run-time class information: the class name, the base class and, for classes made by name (views and pages
// created by their run-time class), a factory.
struct CRuntimeClass
{
    const char* m_lpszClassName;
    int m_nObjectSize;
    CCmdTarget* (*m_pfnCreateObject)();
    CRuntimeClass* (*m_pfnGetBaseClass)();
    // A new object of the class, or null when the class cannot be made by name.
    CCmdTarget* CreateObject() const { return m_pfnCreateObject ? m_pfnCreateObject() : nullptr; }
    BOOL IsDerivedFrom(const CRuntimeClass* base) const;
};

#define RUNTIME_CLASS(theClass) (theClass::GetThisClass())
#define DECLARE_DYNAMIC(theClass)                                                                                      \
  public:                                                                                                              \
    static CRuntimeClass* GetThisClass();                                                                              \
    CRuntimeClass* GetRuntimeClass() const override;
#define DECLARE_DYNCREATE(theClass)                                                                                    \
    DECLARE_DYNAMIC(theClass)                                                                                          \
    static CCmdTarget* CreateObject();
#define AFX_IMPLEMENT_RUNTIME(theClass, baseClass, factory)                                                            \
    CRuntimeClass* theClass::GetThisClass()                                                                            \
    {                                                                                                                  \
        static CRuntimeClass rc = {#theClass, int(sizeof(theClass)), factory, &baseClass::GetThisClass};               \
        return &rc;                                                                                                    \
    }                                                                                                                  \
    CRuntimeClass* theClass::GetRuntimeClass() const                                                                   \
    {                                                                                                                  \
        return GetThisClass();                                                                                         \
    }
#define IMPLEMENT_DYNAMIC(theClass, baseClass) AFX_IMPLEMENT_RUNTIME(theClass, baseClass, nullptr)
#define IMPLEMENT_DYNCREATE(theClass, baseClass)                                                                       \
    CCmdTarget* theClass::CreateObject()                                                                               \
    {                                                                                                                  \
        return new theClass;                                                                                           \
    }                                                                                                                  \
    AFX_IMPLEMENT_RUNTIME(theClass, baseClass, &theClass::CreateObject)

class CCmdTarget
{
  public:
    virtual ~CCmdTarget() = default;
    static CRuntimeClass* GetThisClass();
    virtual CRuntimeClass* GetRuntimeClass() const { return GetThisClass(); }
    BOOL IsKindOf(const CRuntimeClass* cls) const { return GetRuntimeClass()->IsDerivedFrom(cls); }
    virtual const AFX_MSGMAP* GetMessageMap() const { return GetThisMessageMap(); }
    static const AFX_MSGMAP* GetThisMessageMap();
    // Finds the handler of a message in the map chain and calls it; FALSE when none.
    virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
    BOOL OnThreadMsg(UINT message, WPARAM wParam, LPARAM lParam);
};

#define DECLARE_MESSAGE_MAP()                                                                                          \
  public:                                                                                                              \
    const AFX_MSGMAP* GetMessageMap() const override;                                                                  \
    static const AFX_MSGMAP* GetThisMessageMap();

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                                                         \
    const AFX_MSGMAP* theClass::GetMessageMap() const                                                                  \
    {                                                                                                                  \
        return GetThisMessageMap();                                                                                    \
    }                                                                                                                  \
    const AFX_MSGMAP* theClass::GetThisMessageMap()                                                                    \
    {                                                                                                                  \
        using ThisClass [[maybe_unused]] = theClass;                                                                   \
        using TheBaseClass = baseClass;                                                                                \
        static const AFX_MSGMAP_ENTRY _messageEntries[] = {
#define END_MESSAGE_MAP()                                                                                              \
    {                                                                                                                  \
        0, 0, 0, 0, nullptr                                                                                            \
    }                                                                                                                  \
    }                                                                                                                  \
    ;                                                                                                                  \
    static const AFX_MSGMAP messageMap = {&TheBaseClass::GetThisMessageMap, _messageEntries};                          \
    return &messageMap;                                                                                                \
    }

#define AFX_THIS(t) static_cast<ThisClass*>(t)
#define AFX_ENTRY(msg, code, id, last, body)                                                                           \
    {msg, code, id, last, [](CCmdTarget* t, WPARAM wParam, LPARAM lParam) -> LRESULT {                                 \
         (void)t;                                                                                                      \
         (void)wParam;                                                                                                 \
         (void)lParam;                                                                                                 \
         body                                                                                                          \
     }},

#define ON_MESSAGE(msg, fn) AFX_ENTRY(msg, 0, 0, 0, return AFX_THIS(t)->fn(wParam, lParam);)
#define ON_THREAD_MESSAGE(msg, fn) AFX_ENTRY(AFX_MSG_THREAD, msg, 0, 0, AFX_THIS(t)->fn(wParam, lParam); return 0;)
#define ON_WM_CREATE()                                                                                                 \
    AFX_ENTRY(WM_CREATE, 0, 0, 0, return AFX_THIS(t)->OnCreate(reinterpret_cast<LPCREATESTRUCT>(lParam));)
#define ON_WM_DESTROY() AFX_ENTRY(WM_DESTROY, 0, 0, 0, AFX_THIS(t)->OnDestroy(); return 0;)
#define ON_WM_PAINT() AFX_ENTRY(WM_PAINT, 0, 0, 0, AFX_THIS(t)->OnPaint(); return 0;)
#define ON_WM_NCPAINT() AFX_ENTRY(WM_NCPAINT, 0, 0, 0, AFX_THIS(t)->OnNcPaint(); return 0;)
#define ON_WM_ERASEBKGND()                                                                                             \
    AFX_ENTRY(WM_ERASEBKGND, 0, 0, 0, return AFX_THIS(t)->OnEraseBkgnd(CDC::FromHandle(reinterpret_cast<HDC>(wParam)));)
#define ON_WM_TIMER() AFX_ENTRY(WM_TIMER, 0, 0, 0, AFX_THIS(t)->OnTimer(UINT_PTR(wParam)); return 0;)
#define ON_WM_SIZE()                                                                                                   \
    AFX_ENTRY(WM_SIZE, 0, 0, 0, AFX_THIS(t)->OnSize(UINT(wParam), LOWORD(lParam), HIWORD(lParam)); return 0;)
#define ON_WM_MOVE()                                                                                                   \
    AFX_ENTRY(WM_MOVE, 0, 0, 0, AFX_THIS(t)->OnMove(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)); return 0;)
#define ON_WM_CLOSE() AFX_ENTRY(WM_CLOSE, 0, 0, 0, AFX_THIS(t)->OnClose(); return 0;)
#define ON_WM_ENABLE() AFX_ENTRY(WM_ENABLE, 0, 0, 0, AFX_THIS(t)->OnEnable(BOOL(wParam)); return 0;)
#define ON_WM_SHOWWINDOW()                                                                                             \
    AFX_ENTRY(WM_SHOWWINDOW, 0, 0, 0, AFX_THIS(t)->OnShowWindow(BOOL(wParam), UINT(lParam)); return 0;)
#define AFX_MOUSE_ENTRY(msg, fn) AFX_ENTRY(msg, 0, 0, 0, AFX_THIS(t)->fn(UINT(wParam), CPoint(lParam)); return 0;)
#define ON_WM_MOUSEMOVE() AFX_MOUSE_ENTRY(WM_MOUSEMOVE, OnMouseMove)
#define ON_WM_LBUTTONDOWN() AFX_MOUSE_ENTRY(WM_LBUTTONDOWN, OnLButtonDown)
#define ON_WM_LBUTTONUP() AFX_MOUSE_ENTRY(WM_LBUTTONUP, OnLButtonUp)
#define ON_WM_LBUTTONDBLCLK() AFX_MOUSE_ENTRY(WM_LBUTTONDBLCLK, OnLButtonDblClk)
#define ON_WM_RBUTTONDOWN() AFX_MOUSE_ENTRY(WM_RBUTTONDOWN, OnRButtonDown)
#define ON_WM_RBUTTONUP() AFX_MOUSE_ENTRY(WM_RBUTTONUP, OnRButtonUp)
#define ON_WM_NCHITTEST() AFX_ENTRY(WM_NCHITTEST, 0, 0, 0, return LRESULT(AFX_THIS(t)->OnNcHitTest(CPoint(lParam)));)
#define AFX_NCMOUSE_ENTRY(msg, fn) AFX_ENTRY(msg, 0, 0, 0, AFX_THIS(t)->fn(UINT(wParam), CPoint(lParam)); return 0;)
#define ON_WM_NCLBUTTONDOWN() AFX_NCMOUSE_ENTRY(WM_NCLBUTTONDOWN, OnNcLButtonDown)
#define ON_WM_NCLBUTTONDBLCLK() AFX_NCMOUSE_ENTRY(WM_NCLBUTTONDBLCLK, OnNcLButtonDblClk)
#define ON_WM_NCRBUTTONDOWN() AFX_NCMOUSE_ENTRY(WM_NCRBUTTONDOWN, OnNcRButtonDown)
#define ON_WM_NCRBUTTONUP() AFX_NCMOUSE_ENTRY(WM_NCRBUTTONUP, OnNcRButtonUp)
#define ON_WM_MOUSEHOVER() AFX_MOUSE_ENTRY(WM_MOUSEHOVER, OnMouseHover)
#define ON_WM_MOUSELEAVE() AFX_ENTRY(WM_MOUSELEAVE, 0, 0, 0, AFX_THIS(t)->OnMouseLeave(); return 0;)
#define ON_WM_MOUSEWHEEL()                                                                                             \
    AFX_ENTRY(WM_MOUSEWHEEL, 0, 0, 0,                                                                                  \
              return AFX_THIS(t)->OnMouseWheel(LOWORD(wParam), short(HIWORD(wParam)), CPoint(lParam));)
#define ON_WM_SETCURSOR()                                                                                              \
    AFX_ENTRY(WM_SETCURSOR, 0, 0, 0,                                                                                   \
              return AFX_THIS(t)->OnSetCursor(CWnd::FromHandle(reinterpret_cast<HWND>(wParam)), LOWORD(lParam),        \
                                              HIWORD(lParam));)
#define ON_WM_SETFOCUS()                                                                                               \
    AFX_ENTRY(WM_SETFOCUS, 0, 0, 0, AFX_THIS(t)->OnSetFocus(CWnd::FromHandle(reinterpret_cast<HWND>(wParam)));         \
              return 0;)
#define ON_WM_KILLFOCUS()                                                                                              \
    AFX_ENTRY(WM_KILLFOCUS, 0, 0, 0, AFX_THIS(t)->OnKillFocus(CWnd::FromHandle(reinterpret_cast<HWND>(wParam)));       \
              return 0;)
#define ON_WM_KEYDOWN()                                                                                                \
    AFX_ENTRY(WM_KEYDOWN, 0, 0, 0, AFX_THIS(t)->OnKeyDown(UINT(wParam), LOWORD(lParam), HIWORD(lParam)); return 0;)
#define ON_WM_KEYUP()                                                                                                  \
    AFX_ENTRY(WM_KEYUP, 0, 0, 0, AFX_THIS(t)->OnKeyUp(UINT(wParam), LOWORD(lParam), HIWORD(lParam)); return 0;)
#define ON_WM_CHAR()                                                                                                   \
    AFX_ENTRY(WM_CHAR, 0, 0, 0, AFX_THIS(t)->OnChar(UINT(wParam), LOWORD(lParam), HIWORD(lParam)); return 0;)
#define ON_WM_GETDLGCODE() AFX_ENTRY(WM_GETDLGCODE, 0, 0, 0, return LRESULT(AFX_THIS(t)->OnGetDlgCode());)
#define ON_WM_DRAWITEM()                                                                                               \
    AFX_ENTRY(WM_DRAWITEM, 0, 0, 0, AFX_THIS(t)->OnDrawItem(int(wParam), reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));  \
              return TRUE;)
#define ON_WM_HSCROLL()                                                                                                \
    AFX_ENTRY(WM_HSCROLL, 0, 0, 0,                                                                                     \
              AFX_THIS(t)->OnHScroll(LOWORD(wParam), HIWORD(wParam),                                                   \
                                     reinterpret_cast<CScrollBar*>(CWnd::FromHandle(reinterpret_cast<HWND>(lParam)))); \
              return 0;)
#define ON_WM_VSCROLL()                                                                                                \
    AFX_ENTRY(WM_VSCROLL, 0, 0, 0,                                                                                     \
              AFX_THIS(t)->OnVScroll(LOWORD(wParam), HIWORD(wParam),                                                   \
                                     reinterpret_cast<CScrollBar*>(CWnd::FromHandle(reinterpret_cast<HWND>(lParam)))); \
              return 0;)
#define ON_WM_CONTEXTMENU()                                                                                            \
    AFX_ENTRY(WM_CONTEXTMENU, 0, 0, 0,                                                                                 \
              AFX_THIS(t)->OnContextMenu(CWnd::FromHandle(reinterpret_cast<HWND>(wParam)), CPoint(lParam));            \
              return 0;)
#define ON_WM_CAPTURECHANGED()                                                                                         \
    AFX_ENTRY(WM_CAPTURECHANGED, 0, 0, 0,                                                                              \
              AFX_THIS(t)->OnCaptureChanged(CWnd::FromHandle(reinterpret_cast<HWND>(lParam)));                         \
              return 0;)
#define ON_WM_SYSCOMMAND() AFX_ENTRY(WM_SYSCOMMAND, 0, 0, 0, AFX_THIS(t)->OnSysCommand(UINT(wParam), lParam); return 0;)
#define ON_WM_QUERYDRAGICON()                                                                                          \
    AFX_ENTRY(WM_QUERYDRAGICON, 0, 0, 0, return reinterpret_cast<LRESULT>(AFX_THIS(t)->OnQueryDragIcon());)
#define ON_WM_DEVICECHANGE()                                                                                           \
    AFX_ENTRY(WM_DEVICECHANGE, 0, 0, 0, return AFX_THIS(t)->OnDeviceChange(UINT(wParam), uintptr_t(lParam));)
// Reflected notifications: what a control tells its parent, handled by the control's own map under
// WM_REFLECT_BASE + the message. A reflected WM_NOTIFY reaches the control before the parent's map (and stops there
// when handled); a reflected WM_CTLCOLOR reaches it when the parent leaves it.
constexpr UINT WM_REFLECT_BASE = 0xBC00;
#define ON_NOTIFY_REFLECT(code, fn)                                                                                    \
    AFX_ENTRY(WM_REFLECT_BASE + WM_NOTIFY, code, 0, 0, {                                                               \
        LRESULT r = 0;                                                                                                 \
        AFX_THIS(t)->fn(reinterpret_cast<NMHDR*>(lParam), &r);                                                         \
        return r;                                                                                                      \
    })
// The parent's handler: CBrush* OnCtlColor(CDC* dc, CWnd* control, UINT ctlType); CWnd::OnCtlColor hands the
// question to the control.
#define ON_WM_CTLCOLOR()                                                                                               \
    AFX_ENTRY(WM_CTLCOLOR, 0, 0, 0, {                                                                                  \
        const auto* cc = reinterpret_cast<const AFX_CTLCOLOR*>(lParam);                                                \
        return reinterpret_cast<LRESULT>(                                                                              \
            AFX_THIS(t)->OnCtlColor(CDC::FromHandle(cc->hDC), CWnd::FromHandle(cc->hWnd), cc->nCtlType));              \
    })
// The control's own handler: CBrush* CtlColor(CDC* dc, UINT ctlType).
#define ON_WM_CTLCOLOR_REFLECT()                                                                                       \
    AFX_ENTRY(WM_REFLECT_BASE + WM_CTLCOLOR, 0, 0, 0, {                                                                \
        const auto* cc = reinterpret_cast<const AFX_CTLCOLOR*>(lParam);                                                \
        return reinterpret_cast<LRESULT>(AFX_THIS(t)->CtlColor(CDC::FromHandle(cc->hDC), cc->nCtlType));               \
    })
// Commands and control notifications.
#define ON_COMMAND(id, fn) AFX_ENTRY(WM_COMMAND, 0, id, id, AFX_THIS(t)->fn(); return 0;)
#define ON_COMMAND_RANGE(id, last, fn)                                                                                 \
    AFX_ENTRY(WM_COMMAND, 0, id, last, AFX_THIS(t)->fn(UINT(LOWORD(wParam))); return 0;)
#define ON_CONTROL(code, id, fn) AFX_ENTRY(WM_COMMAND, code, id, id, AFX_THIS(t)->fn(); return 0;)
#define ON_BN_CLICKED(id, fn) ON_CONTROL(BN_CLICKED, id, fn)
#define ON_BN_DOUBLECLICKED(id, fn) ON_CONTROL(BN_DOUBLECLICKED, id, fn)
#define ON_EN_CHANGE(id, fn) ON_CONTROL(EN_CHANGE, id, fn)
#define ON_EN_KILLFOCUS(id, fn) ON_CONTROL(EN_KILLFOCUS, id, fn)
#define ON_CBN_SELCHANGE(id, fn) ON_CONTROL(CBN_SELCHANGE, id, fn)
#define ON_LBN_SELCHANGE(id, fn) ON_CONTROL(LBN_SELCHANGE, id, fn)
#define ON_LBN_DBLCLK(id, fn) ON_CONTROL(LBN_DBLCLK, id, fn)
#define ON_STN_CLICKED(id, fn) ON_CONTROL(STN_CLICKED, id, fn)
#define ON_NOTIFY(code, id, fn)                                                                                        \
    AFX_ENTRY(WM_NOTIFY, code, id, id, {                                                                               \
        LRESULT r = 0;                                                                                                 \
        AFX_THIS(t)->fn(reinterpret_cast<NMHDR*>(lParam), &r);                                                         \
        return r;                                                                                                      \
    })

class CWnd : public CCmdTarget
{
  public:
    CWnd();
    ~CWnd() override;
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    HWND m_hWnd = nullptr;
    HWND GetSafeHwnd() const { return m_hWnd; }
    operator HWND() const { return GetSafeHwnd(); }
    // The object bound to the window, or a control object of the layer standing for it (never null for a live
    // window).
    static CWnd* FromHandle(HWND h);
    // Only an object bound by Create/SubclassWindow/Attach, else null.
    static CWnd* FromHandlePermanent(HWND h);
    DECLARE_DYNAMIC(CWnd)
    const char* GetRuntimeClassName() const { return GetRuntimeClass()->m_lpszClassName; }

    // Creation and binding. Known class names make the matching control; others make a plain window.
    virtual BOOL Create(LPCTSTR className, LPCTSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id);
    BOOL CreateEx(DWORD exStyle, LPCTSTR className, LPCTSTR windowName, DWORD style, const RECT& rect, CWnd* parent,
                  UINT id);
    virtual BOOL DestroyWindow();
    // Binds this object to an existing window; refused when another object is bound to it already.
    BOOL SubclassWindow(HWND h);
    BOOL SubclassDlgItem(UINT id, CWnd* parent);
    HWND UnsubclassWindow();
    BOOL Attach(HWND h) { return SubclassWindow(h); }
    HWND Detach() { return UnsubclassWindow(); }
    virtual void PreSubclassWindow() {}
    // Called after the window is gone; modeless windows that own themselves delete themselves here.
    virtual void PostNcDestroy() {}

    // Messages.
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // Default processing of the message being handled.
    LRESULT Default();
    virtual BOOL PreTranslateMessage(MSG* msg);
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
    // A message the parent got about this control (WM_DRAWITEM of owner-drawn buttons, WM_NOTIFY, WM_CTLCOLOR),
    // offered to the control object: by default to its map's reflected entries. TRUE when handled.
    virtual BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
    // Reflects WM_NOTIFY to the control first and WM_CTLCOLOR after the map, then the map as CCmdTarget does.
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    // The default of a parent's WM_CTLCOLOR handler: the control's own answer (null when it has none).
    CBrush* OnCtlColor(CDC* dc, CWnd* control, UINT ctlType);
    virtual void DoDataExchange(CDataExchange*) {}
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;

    // Properties.
    int GetDlgCtrlID() const;
    int SetDlgCtrlID(int id);
    DWORD GetStyle() const;
    DWORD GetExStyle() const;
    BOOL ModifyStyle(DWORD remove, DWORD add, UINT swpFlags = 0);
    void SetWindowText(LPCTSTR text);
    void GetWindowText(CString& text) const;
    int GetWindowText(char* buf, int max) const;
    CString GetClassNameText() const;
    CWnd* GetParent() const;
    CWnd* GetOwner() const { return GetParent(); }
    CWnd* GetTopLevelParent() const;
    CWnd* GetDlgItem(int id) const;
    // Children in creation order.
    std::vector<HWND> GetChildren() const;
    // GW_CHILD: first child; GW_HWNDNEXT / GW_HWNDPREV: next or previous sibling; GW_OWNER: the owner of a
    // top-level window.
    CWnd* GetWindow(UINT cmd) const;
    CWnd* GetNextWindow(UINT cmd = GW_HWNDNEXT) const { return GetWindow(cmd); }
    CWnd* GetTopWindow() const { return GetWindow(GW_CHILD); }
    // A device context over the window (drawn at its next paint); give it back with ReleaseDC.
    CDC* GetDC();
    int ReleaseDC(CDC* dc);
    // Centres a top-level window over its owner (or the screen).
    void CenterWindow(CWnd* alternateOwner = nullptr);

    // Geometry: window rectangles are in screen coordinates, client rectangles start at (0, 0).
    void GetClientRect(LPRECT rc) const;
    void GetWindowRect(LPRECT rc) const;
    void ClientToScreen(LPPOINT p) const;
    void ClientToScreen(LPRECT rc) const;
    void ScreenToClient(LPPOINT p) const;
    void ScreenToClient(LPRECT rc) const;
    // x, y are relative to the parent's client area (screen for top-level windows).
    void MoveWindow(int x, int y, int cx, int cy, BOOL repaint = TRUE);
    void MoveWindow(LPCRECT rc, BOOL repaint = TRUE)
    {
        MoveWindow(rc->left, rc->top, rc->right - rc->left, rc->bottom - rc->top, repaint);
    }
    // after &wndTopMost or &wndNoTopMost makes a top-level window stay above the others or not; other values of
    // after leave the stacking as it is.
    BOOL SetWindowPos(const CWnd* after, int x, int y, int cx, int cy, UINT flags);
    static const CWnd wndTopMost, wndNoTopMost;
    // The window's system menu, made on first use and kept with the window (revert TRUE: made anew, null
    // returned). Its commands reach the window as WM_SYSCOMMAND with the item's id.
    class CMenu* GetSystemMenu(BOOL revert);
    BOOL ShowWindow(int cmd);
    // Shows (or with AW_HIDE hides) the window over time ms of the kernel's clock, and returns when it is done:
    // AW_BLEND fades a top-level window in or out; AW_CENTER grows the shown part of the window from its centre or
    // collapses it there. The window keeps its size throughout (no WM_SIZE), and its opacity and shape are whole
    // again afterwards. Rolls and slides, and a blend of a child window, show or hide it at once.
    BOOL AnimateWindow(DWORD time, DWORD flags);
    BOOL IsWindowVisible() const;
    BOOL IsWindowEnabled() const;
    BOOL EnableWindow(BOOL enable = TRUE);
    BOOL IsZoomed() const;
    BOOL IsIconic() const;
    void Invalidate(BOOL erase = TRUE);
    void InvalidateRect(LPCRECT rc, BOOL erase = TRUE);
    void UpdateWindow();
    BOOL RedrawWindow(LPCRECT rc = nullptr, CRgn* rgn = nullptr,
                      UINT flags = RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
    CWnd* SetFocus();
    static CWnd* GetFocus();
    CWnd* SetCapture();
    static CWnd* GetCapture();
    UINT_PTR SetTimer(UINT_PTR id, UINT elapseMs, void* unused = nullptr);
    BOOL KillTimer(UINT_PTR id);
    void SetFont(CFont* font, BOOL redraw = TRUE);
    CFont* GetFont() const;
    HICON SetIcon(HICON icon, BOOL big);
    HICON GetIcon(BOOL big) const;
    // The window takes the region over; null removes it. Coordinates are the window's own.
    int SetWindowRgn(HRGN rgn, BOOL redraw);
    // Copies the window's region into rgn (which must exist); RGN_ERROR when the window has none.
    int GetWindowRgn(HRGN rgn) const;
    BOOL SetForegroundWindow();
    BOOL BringWindowToTop();

    // The window's own scroll bars (style WS_VSCROLL / WS_HSCROLL; bar SB_VERT, SB_HORZ or SB_BOTH). They take
    // their width off the client area while shown; a user's scrolling arrives as WM_VSCROLL / WM_HSCROLL with
    // lParam 0, and the position moves only by SetScrollPos.
    void SetScrollRange(int bar, int minPos, int maxPos, BOOL redraw = TRUE);
    void GetScrollRange(int bar, int* minPos, int* maxPos) const;
    int SetScrollPos(int bar, int pos, BOOL redraw = TRUE);
    int GetScrollPos(int bar) const;
    void ShowScrollBar(UINT bar, BOOL show = TRUE);
    BOOL EnableScrollBar(int bar, UINT arrows = ESB_ENABLE_BOTH);

    // Dialog-item helpers.
    void CheckDlgButton(int id, UINT check);
    UINT IsDlgButtonChecked(int id) const;
    void CheckRadioButton(int first, int last, int check);
    int GetCheckedRadioButton(int first, int last) const;
    void SetDlgItemText(int id, LPCTSTR text);
    int GetDlgItemText(int id, CString& text) const;
    void SetDlgItemInt(int id, UINT value, BOOL isSigned = TRUE);
    UINT GetDlgItemInt(int id, BOOL* translated = nullptr, BOOL isSigned = TRUE) const;
    LRESULT SendDlgItemMessage(int id, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
    // Runs DoDataExchange: save TRUE copies controls to members (with validation), FALSE members to controls.
    BOOL UpdateData(BOOL saveAndValidate = TRUE);

    // Modal loop on this window (dialogs): runs until EndModalLoop; returns its result.
    int RunModalLoop(DWORD flags = 0);
    void EndModalLoop(int result);
    BOOL ContinueModal() const;

  protected:
    // Default handlers: each does the window's default processing.
    int OnCreate(LPCREATESTRUCT) { return int(Default()); }
    void OnDestroy() { Default(); }
    void OnPaint() { Default(); }
    void OnNcPaint() { Default(); }
    BOOL OnEraseBkgnd(CDC*) { return BOOL(Default()); }
    void OnTimer(UINT_PTR) { Default(); }
    void OnSize(UINT, int, int) { Default(); }
    void OnMove(int, int) { Default(); }
    void OnClose() { Default(); }
    void OnEnable(BOOL) { Default(); }
    void OnShowWindow(BOOL, UINT) { Default(); }
    void OnMouseMove(UINT, CPoint) { Default(); }
    void OnLButtonDown(UINT, CPoint) { Default(); }
    void OnLButtonUp(UINT, CPoint) { Default(); }
    void OnLButtonDblClk(UINT, CPoint) { Default(); }
    void OnRButtonDown(UINT, CPoint) { Default(); }
    void OnRButtonUp(UINT, CPoint) { Default(); }
    LRESULT OnNcHitTest(CPoint) { return Default(); }
    void OnNcLButtonDown(UINT, CPoint) { Default(); }
    void OnNcLButtonDblClk(UINT, CPoint) { Default(); }
    void OnNcRButtonDown(UINT, CPoint) { Default(); }
    void OnNcRButtonUp(UINT, CPoint) { Default(); }
    void OnMouseHover(UINT, CPoint) { Default(); }
    void OnMouseLeave() { Default(); }
    BOOL OnMouseWheel(UINT, short, CPoint) { return BOOL(Default()); }
    BOOL OnSetCursor(CWnd*, UINT, UINT) { return BOOL(Default()); }
    void OnSetFocus(CWnd*) { Default(); }
    void OnKillFocus(CWnd*) { Default(); }
    void OnKeyDown(UINT, UINT, UINT) { Default(); }
    void OnKeyUp(UINT, UINT, UINT) { Default(); }
    void OnChar(UINT, UINT, UINT) { Default(); }
    UINT OnGetDlgCode() { return UINT(Default()); }
    void OnDrawItem(int, LPDRAWITEMSTRUCT) { Default(); }
    void OnHScroll(UINT, UINT, CScrollBar*) { Default(); }
    void OnVScroll(UINT, UINT, CScrollBar*) { Default(); }
    void OnContextMenu(CWnd*, CPoint) { Default(); }
    void OnCaptureChanged(CWnd*) { Default(); }
    void OnSysCommand(UINT, LPARAM) { Default(); }
    HCURSOR OnQueryDragIcon() { return reinterpret_cast<HCURSOR>(Default()); }
    BOOL OnDeviceChange(UINT, uintptr_t) { return BOOL(Default()); }

    friend struct WndAccess;
    int m_nModalResult = -1;
    bool m_bInModal = false;
    void* m_modalLoop = nullptr;
};

// Global calls on handles.
LRESULT SendMessage(HWND h, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
// Like SendMessage, but tells whether the window handled it (false: no such window, or it went away meanwhile).
bool TrySendMessage(HWND h, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
BOOL PostMessage(HWND h, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
BOOL IsWindow(HWND h);
int GetClassName(HWND h, char* buf, int max);
HWND GetParent(HWND h);
HWND GetDlgItem(HWND h, int id);
HWND GetWindow(HWND h, UINT cmd);
// Calls fn for every descendant of parent, each child followed by its own descendants, in creation order; stops
// when fn returns FALSE.
using WNDENUMPROC = BOOL (*)(HWND h, LPARAM lParam);
BOOL EnumChildWindows(HWND parent, WNDENUMPROC fn, LPARAM lParam);
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();
BOOL GetCursorPos(LPPOINT p);
BOOL ReleaseCapture();
HWND GetCapture();
BOOL TrackMouseEvent(TRACKMOUSEEVENT* tme);
BOOL GetWindowRect(HWND h, LPRECT rc);
BOOL GetClientRect(HWND h, LPRECT rc);
// Key state (high bit set while down), as the person at the screen answers it: see person.h.
short GetAsyncKeyState(int vk);
short GetKeyState(int vk);

// The UI thread object: thread messages, message filtering and the program's entry.
class CWinThread : public CCmdTarget
{
  public:
    CWinThread();
    ~CWinThread() override;
    DWORD m_nThreadID = 0;
    CWnd* m_pMainWnd = nullptr;
    virtual BOOL InitInstance() { return TRUE; }
    virtual int ExitInstance() { return 0; }
    // Runs the UI thread's loop until the application quits.
    virtual int Run();
    virtual BOOL PreTranslateMessage(MSG* msg);
    BOOL PostThreadMessage(UINT message, WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()
};

struct CWinAppDocState;
class CWinApp : public CWinThread
{
  public:
    explicit CWinApp(const char* appName = nullptr);
    ~CWinApp() override;
    const char* m_pszAppName = "";
    HICON LoadIcon(UINT id) const;
    HCURSOR LoadCursor(UINT id) const;

    // Documents and the file commands (platform/ui/doc.h): the templates the application owns, New, Open, the
    // recent-file list of the profile, and the file named on the command line.
    void AddDocTemplate(class CDocTemplate* docTemplate);
    // The profile: $XDG_CONFIG_HOME/<key>/<application name>.ini.
    void SetRegistryKey(LPCTSTR key);
    // Reads the recent-file list (at most maxMru names) from the profile.
    void LoadStdProfileSettings(UINT maxMru = 4);
    CString GetProfileString(LPCTSTR section, LPCTSTR entry, LPCTSTR def = "");
    UINT GetProfileInt(LPCTSTR section, LPCTSTR entry, int def);
    BOOL WriteProfileString(LPCTSTR section, LPCTSTR entry, LPCTSTR value);
    BOOL WriteProfileInt(LPCTSTR section, LPCTSTR entry, int value);
    // Several whole numbers of one section in one write: a reader sees all of them new or none.
    BOOL WriteProfileInts(LPCTSTR section, const std::vector<std::pair<std::string, int>>& values);
    // A binary value (stored as hex): FALSE, data unchanged, when it is missing or malformed or there is no
    // profile.
    BOOL GetProfileBinary(LPCTSTR section, LPCTSTR entry, std::vector<BYTE>& data);
    BOOL WriteProfileBinary(LPCTSTR section, LPCTSTR entry, const BYTE* data, UINT bytes);
    void OnFileNew();
    void OnFileOpen();
    // Opens a file in the document (asking first when the document changed); null when it failed.
    virtual class CDocument* OpenDocumentFile(LPCTSTR path);
    virtual void AddToRecentFileList(LPCTSTR path);
    std::vector<std::string> GetRecentFiles() const;
    void ParseCommandLine(class CCommandLineInfo& info);
    BOOL ProcessShellCommand(class CCommandLineInfo& info);
    // Registers the file type of each document template with the desktop, for this user: a shared MIME type of
    // the template's extension ($XDG_DATA_HOME/mime/packages) and a desktop entry that opens such files with this
    // program ($XDG_DATA_HOME/applications). A file is rewritten only when its text changes, and the desktop's MIME
    // database is then brought up to date. FALSE when a file could not be written (logged).
    BOOL RegisterShellFileTypes();
    // The recent-file command of that index, and the commands the application serves for the frame (New, Open,
    // the recent files, Exit); FALSE when the id is not one of them.
    BOOL OnAppCommand(UINT id, BOOL probeOnly);

  private:
    std::shared_ptr<void> m_docState;
    struct CWinAppDocState& Docs();
};
CWinApp* AfxGetApp();
CWnd* AfxGetMainWnd();
CWinThread* AfxGetThread();
// The thread id that PostThreadMessage takes for the UI thread.
BOOL PostThreadMessage(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam);
// Entry of a program: sets up the toolkit, runs InitInstance, then the loop when it returned TRUE.
int AfxWinMain(int argc, char** argv);
// Ends the UI thread's outermost loop.
void AfxPostQuitMessage(int code);
// Sets up the toolkit if nobody did (call once from the main thread before anything else of the layer).
void AfxUiInit(int argc = 0, char** argv = nullptr);
// True when called on the UI thread.
bool AfxIsUiThread();
// A UI thread that waits for a worker (to join it) must still serve the worker's sends, or a worker blocked in
// SendMessage or AfxRunOnUiThread never ends. Serves the sends and calls waiting now (UI thread only).
void AfxServeSentMessages();
// Serves sends until done() is true, checking it after each round and at least every few milliseconds; for
// joining a worker that may send to a window: AfxWaitServingSends([&] { return finished.load(); }).
void AfxWaitServingSends(const std::function<bool()>& done);
// Runs fn on the UI thread (at once when already there, else queued and waited for, served like a send).
void AfxRunOnUiThread(const std::function<void()>& fn);

VELKOR_UI_INTERFACE_END
