#pragma once
// The main frame of a document program: a top-level window with a menu bar, control bars (tool bar at the top,
// status bar at the bottom) and the view between them; accelerator tables that turn keys into commands; files
// dropped on a window.
//
// The frame routes every command it gets (menu, tool bar, accelerator) to the active view, the view's document,
// itself and the application, in that order. Before a menu opens, and whenever the program is idle, it asks the
// same chain about every item and button (command update): an item nobody handles is disabled.
#include <string>
#include <vector>

#include "platform/ui/doc.h"
#include "platform/ui/menu.h"
#include "platform/ui/velkor_ui_export.h"

VELKOR_UI_INTERFACE_BEGIN

class CControlBar;
class CToolBar;
class CStatusBar;

// Accelerators: a key with its modifiers and the command it gives.
struct HACCEL__;
using HACCEL = HACCEL__*;
constexpr BYTE FVIRTKEY = 1, FSHIFT = 4, FCONTROL = 8, FALT = 0x10;
struct ACCEL
{
    BYTE fVirt;
    WORD key; // a virtual key (FVIRTKEY) or an upper-case letter
    WORD cmd;
};
// Tables by id, as the program's resources give them (the program registers its tables at start).
void AfxAddAcceleratorTable(UINT id, const std::vector<ACCEL>& table);
// The table of that id, or null. Tables live as long as the program.
HACCEL LoadAccelerators(UINT id);
// A WM_KEYDOWN that matches an entry of the table (with the modifier keys held now) becomes WM_COMMAND with the
// entry's command, sent to window h; returns 1 then, else 0.
int TranslateAccelerator(HWND h, HACCEL table, MSG* msg);

// Dropped files. A window that accepts them gets WM_DROPFILES with an HDROP for the files (local paths) dropped
// on it; the handler reads them with DragQueryFile and lets them go with DragFinish.
struct HDROP__;
using HDROP = HDROP__*;
constexpr UINT WM_DROPFILES = 0x0233;
void DragAcceptFiles(HWND h, BOOL accept);
// index 0xFFFFFFFF: the number of files; else copies file index into buf (at most size bytes with the zero) and
// returns its length, or 0 when there is no such file.
UINT DragQueryFile(HDROP drop, UINT index, char* buf, UINT size);
void DragFinish(HDROP drop);

// Frame styles.
constexpr DWORD FWS_ADDTOTITLE = 0x00008000u;
constexpr UINT AFX_IDW_PANE_FIRST = 0xE900, AFX_IDW_TOOLBAR = 0xE800, AFX_IDW_STATUS_BAR = 0xE801;
constexpr DWORD CBRS_ALIGN_TOP = 0x1000, CBRS_ALIGN_LEFT = 0x2000, CBRS_ALIGN_BOTTOM = 0x4000,
                CBRS_ALIGN_RIGHT = 0x8000, CBRS_ALIGN_ANY = 0xF000, CBRS_TOP = 0x1000, CBRS_BOTTOM = 0x4000,
                CBRS_GRIPPER = 0x00400000, CBRS_TOOLTIPS = 0x10, CBRS_FLYBY = 0x20, CBRS_SIZE_DYNAMIC = 0x40;

class CFrameWnd : public CWnd
{
  public:
    CFrameWnd();
    ~CFrameWnd() override;
    DECLARE_DYNCREATE(CFrameWnd)

    // Creates the top-level window: the caption is the first part of string resourceId, the menu bar the menu of
    // that id, the accelerators the table of that id (each when there is one); then OnCreate (WM_CREATE), then
    // OnCreateClient makes the view of the context.
    virtual BOOL LoadFrame(UINT resourceId, DWORD style = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE, CWnd* parent = nullptr,
                           CCreateContext* context = nullptr);
    virtual BOOL OnCreateClient(CCreateContext* context);
    // A frame made as a child in a rectangle of its parent: PreCreateWindow may change the styles, then
    // OnCreateClient makes what the frame holds (without a context). Such a frame deletes itself when its window
    // is destroyed.
    BOOL Create(LPCTSTR className, LPCTSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id) override;
    // The styles the window is made with; the frame's own adds the client edge.
    virtual BOOL PreCreateWindow(CREATESTRUCT& cs);
    void PostNcDestroy() override;
    CView* GetActiveView() const { return m_pView; }
    CDocument* GetActiveDocument() const;
    // Places the bars and the view in the client area.
    void RecalcLayout();
    // After New or Open: the view's initial update, the title, and the frame shown when makeVisible.
    void InitialUpdateFrame(CDocument* doc, BOOL makeVisible);
    // "<document title> - <application title>".
    void OnUpdateFrameTitle();
    // Asks the command chain about every menu item and tool bar button, then sends WM_IDLEUPDATECMDUI to every
    // window below the frame. Runs by itself while the program is idle.
    void UpdateCommandUI();
    // Routes a command: view, document, frame, application. TRUE when handled (with cmdUI: when someone handles
    // the id).
    virtual BOOL OnCmdMsg(UINT id, CCmdUI* cmdUI);
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL PreTranslateMessage(MSG* msg) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    // The edges of the client area bars may be docked at (CBRS_ALIGN_*); none until this is called.
    void EnableDocking(DWORD sides) { m_dockSides = sides & CBRS_ALIGN_ANY; }
    DWORD GetDockSides() const { return m_dockSides; }
    // Docks the bar at its side when the frame and the bar allow it, else at the first side both allow.
    void DockControlBar(CControlBar* bar);
    // The status bar's message pane, when the frame has a status bar.
    void SetMessageText(LPCTSTR text);
    // The height the menu bar takes at the top of the client area.
    int GetMenuBarHeight() const;

    HACCEL m_hAccelTable = nullptr;
    UINT m_nIDResource = 0;
    CString m_strTitle;

    // Control bars register themselves with their frame.
    void AddControlBar(CControlBar* bar);
    void RemoveControlBar(CControlBar* bar);
    CControlBar* GetControlBar(UINT id) const;

  protected:
    // What the frame does with a drop: each file opened like File Open.
    virtual void OnDropFiles(HDROP drop);
    virtual BOOL OnClose();
    void OnBarCheck(UINT id);

  private:
    friend struct FrameAccess;
    void BuildMenuBar(UINT menuId);
    void StartIdleUpdate();
    CView* m_pView = nullptr;
    std::vector<CControlBar*> m_bars;
    DWORD m_dockSides = 0;
    void* m_menuBar = nullptr; // the toolkit's menu bar, owned by the frame's widget
    void* m_idleTimer = nullptr;
    bool m_bAutoDelete = false;
};

// The toggle state of a lock key (VK_CAPITAL, VK_NUMLOCK, VK_SCROLL).
bool AfxKeyToggled(UINT vk);
constexpr UINT VK_CAPITAL = 0x14, VK_NUMLOCK = 0x90, VK_SCROLL = 0x91;

VELKOR_UI_INTERFACE_END
