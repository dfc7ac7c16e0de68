#pragma once
// Control bars of a frame: the tool bar (buttons by command id, pictures from one strip, separators, flat) and
// the status bar (a message pane and indicator panes). Both are windows of their own that the frame lays out.
#include <vector>

#include "platform/ui/frame.h"
#include "platform/ui/velkor_ui_export.h"

VELKOR_UI_INTERFACE_BEGIN

constexpr DWORD TBSTYLE_FLAT = 0x0800;
// Ids of the standard indicator panes and of the idle message.
constexpr UINT ID_INDICATOR_CAPS = 0xE701, ID_INDICATOR_NUM = 0xE702, ID_INDICATOR_SCRL = 0xE703,
               AFX_IDS_IDLEMESSAGE = 0xE001;

class CControlBar : public CWnd
{
  public:
    ~CControlBar() override;
    DECLARE_DYNAMIC(CControlBar)
    // What the bar takes across the edge it is docked at: its height at the top or bottom, its width at a side.
    virtual int CalcHeight() const = 0;
    // The edge of the frame's client area the bar is docked at: CBRS_ALIGN_TOP, _BOTTOM, _LEFT or _RIGHT.
    DWORD GetDockSide() const { return m_side; }
    bool IsHorizontal() const { return m_side == CBRS_ALIGN_TOP || m_side == CBRS_ALIGN_BOTTOM; }
    // The sides the bar may be docked at (CBRS_ALIGN_*); the frame's EnableDocking has its say too.
    void EnableDocking(DWORD sides) { m_dockSides = sides & CBRS_ALIGN_ANY; }
    // Docks the bar at that side when the bar and its frame allow it, and lays the frame out again; FALSE when not.
    BOOL DockAt(DWORD side);
    // The command-update pass of the frame.
    virtual void OnUpdateCmdUI(CFrameWnd*) {}
    CFrameWnd* m_pDockSite = nullptr;

  protected:
    BOOL CreateBar(CWnd* parent, DWORD style, UINT id, DWORD side);
    DWORD m_side = CBRS_ALIGN_TOP;
    DWORD m_dockSides = 0;
};

class CToolBar : public CControlBar
{
  public:
    DECLARE_DYNAMIC(CToolBar)
    BOOL Create(CWnd* parent, DWORD style = WS_CHILD | WS_VISIBLE | CBRS_TOP, UINT id = AFX_IDW_TOOLBAR);
    BOOL CreateEx(CWnd* parent, DWORD ctrlStyle = TBSTYLE_FLAT, DWORD style = WS_CHILD | WS_VISIBLE | CBRS_TOP,
                  CRect borders = CRect(0, 0, 0, 0), UINT id = AFX_IDW_TOOLBAR);
    // A tool bar of the program's resources: its buttons (registered under the id with AfxAddToolBar) and the
    // picture strip of the same id.
    BOOL LoadToolBar(UINT id);
    // The picture strip: one picture per button (not per separator), side by side, each of the image size.
    BOOL LoadBitmap(UINT id);
    BOOL SetBitmap(HBITMAP strip); // the bar keeps a copy
    // Buttons by command id; ID_SEPARATOR makes a gap.
    BOOL SetButtons(const UINT* ids, int count);
    int GetCount() const { return int(m_ids.size()); }
    void GetItemRect(int index, LPRECT rc) const;
    int CommandToIndex(UINT id) const;
    BOOL IsButtonEnabled(UINT id) const;
    BOOL IsFlat() const { return m_flat; }
    int CalcHeight() const override;
    void OnUpdateCmdUI(CFrameWnd* frame) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  private:
    void Paint(CDC& dc);
    int HitTest(CPoint p) const;
    // Where the buttons start along the bar: after the gripper, when the bar has one.
    int Lead() const;
    // The side of the frame nearest to a point of the bar (the end of a drag by the gripper).
    DWORD NearestSide(CPoint p) const;
    bool m_gripper = false;
    bool m_dragging = false;
    std::vector<UINT> m_ids;
    std::vector<bool> m_enabled;
    CBitmap m_strip;
    CSize m_button{23, 22}, m_image{16, 15};
    bool m_flat = false;
    int m_pressed = -1;
};
// Registers the buttons of a tool bar resource (ID_SEPARATOR for gaps) and, when the program draws its pictures
// itself, the picture strip (copied); without one the strip is the bitmap of the same id in the resource chain.
void AfxAddToolBar(UINT id, const std::vector<UINT>& buttons, HBITMAP strip = nullptr);

class CStatusBar : public CControlBar
{
  public:
    DECLARE_DYNAMIC(CStatusBar)
    BOOL Create(CWnd* parent, DWORD style = WS_CHILD | WS_VISIBLE | CBRS_BOTTOM, UINT id = AFX_IDW_STATUS_BAR);
    // Pane 0 is the message pane (ID_SEPARATOR); the indicator panes show the text of their id (for the lock
    // keys: "CAP", "NUM", "SCRL") while the indicator is on.
    BOOL SetIndicators(const UINT* ids, int count);
    int GetCount() const { return int(m_ids.size()); }
    CString GetPaneText(int index) const;
    BOOL SetPaneText(int index, LPCTSTR text, BOOL update = TRUE);
    void GetItemRect(int index, LPRECT rc) const;
    int CalcHeight() const override;
    void OnUpdateCmdUI(CFrameWnd* frame) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  private:
    void Paint(CDC& dc);
    std::vector<UINT> m_ids;
    std::vector<CString> m_texts;
};

VELKOR_UI_INTERFACE_END
