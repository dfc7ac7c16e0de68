#pragma once
// Static splitter windows: a grid of panes made by run-time class, split bars between them that the mouse drags,
// and the drawing of the splitter's parts, which a derived class may replace.
//
// Layout, in client pixels: a border of kSplitterBorder around the grid; columns (rows) side by side with a split
// bar of kSplitterGap between two of them; every column but the last takes its ideal width (limited to what is
// left), the last one the rest. A pane's border ring (kSplitterBorder wide) lies inside the bars and the outer
// border. The splitter owns its panes' objects and deletes them with itself.
#include <vector>

#include "platform/ui/doc.h"
#include "platform/ui/frame.h"
#include "platform/ui/velkor_ui_export.h"
#include "platform/ui/wnd.h"

VELKOR_UI_INTERFACE_BEGIN

constexpr int kSplitterBorder = 2;
constexpr int kSplitterGap = 7;

class CSplitterWnd : public CWnd
{
  public:
    CSplitterWnd();
    ~CSplitterWnd() override;
    DECLARE_DYNAMIC(CSplitterWnd)

    enum ESplitType { splitBox, splitBar, splitIntersection, splitBorder };

    // A grid of rows x columns (at most 16 each) as a child of parent; panes come from CreateView.
    BOOL CreateStatic(CWnd* parent, int rows, int cols, DWORD style = WS_CHILD | WS_VISIBLE,
                      UINT id = AFX_IDW_PANE_FIRST);
    // Makes the pane of (row, col) from its run-time class with an initial size (its column's width and its
    // row's height); FALSE when the class cannot be made or its window not created.
    virtual BOOL CreateView(int row, int col, CRuntimeClass* viewClass, SIZE initial, CCreateContext* context);
    // The same with a view object its caller made (a view whose constructor takes what it shows): the splitter
    // owns the object from then on, and deletes it when it is refused or its window not created.
    BOOL CreateView(int row, int col, CWnd* made, SIZE initial, CCreateContext* context);
    CWnd* GetPane(int row, int col) const;
    int IdFromRowCol(int row, int col) const { return int(AFX_IDW_PANE_FIRST) + row * 16 + col; }
    int GetRowCount() const { return int(m_rows.size()); }
    int GetColumnCount() const { return int(m_cols.size()); }
    // cur: the size laid out last; min: below it the pane is not shrunk further by a drag.
    void GetRowInfo(int row, int& cur, int& min) const;
    void SetRowInfo(int row, int ideal, int min);
    void GetColumnInfo(int col, int& cur, int& min) const;
    void SetColumnInfo(int col, int ideal, int min);
    void RecalcLayout();
    // The rectangle of a pane in the splitter's client area.
    CRect PaneRect(int row, int col) const;

    // Draws one part of the splitter; dc null: nothing. Box and bar: the button face; border: a sunken ring.
    virtual void OnDrawSplitter(CDC* dc, ESplitType type, const CRect& rect);
    // May change the styles before the window is made.
    virtual BOOL PreCreateWindow(CREATESTRUCT& cs);

    void OnSize(UINT type, int cx, int cy);
    void OnPaint();
    void OnLButtonDown(UINT keys, CPoint at);
    void OnMouseMove(UINT keys, CPoint at);
    void OnLButtonUp(UINT keys, CPoint at);
    DECLARE_MESSAGE_MAP()

  private:
    struct Track
    {
        int ideal = 0, min = 0, cur = 0, pos = 0; // pos: where it starts, after layout
    };
    // -1 none; else the bar after column (vertical) or row (horizontal) index.
    int BarAt(CPoint at, bool* vertical) const;
    void DeletePanes();
    std::vector<Track> m_rows, m_cols;
    std::vector<CWnd*> m_panes; // row-major
    int m_dragBar = -1;
    bool m_dragVertical = false;
    int m_dragFrom = 0;
};

VELKOR_UI_INTERFACE_END
