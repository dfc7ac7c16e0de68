#pragma once
// CRectTracker: a rectangle the person moves or resizes with the mouse. It draws itself (a solid or dotted outline,
// a hatched inside, eight square handles inside or outside the outline), tells which part of it a point is on and
// which cursor belongs there, and tracks the mouse from a press until the button comes up: the whole rectangle
// (a press in the middle), one corner or edge (a press on a handle), or a new rectangle from the press point (a
// rubber band). While it tracks, the window keeps the mouse and the moving outline is drawn inverted over it; Escape
// or the right button gives the rectangle back as it was.
#include "platform/ui/gdi.h"
#include "platform/ui/velkor_ui_export.h"
#include "platform/ui/wnd.h"

VELKOR_UI_INTERFACE_BEGIN

class CRectTracker
{
  public:
    enum StyleFlags {
        solidLine = 1,
        dottedLine = 2,
        hatchedBorder = 4,
        resizeInside = 8,
        resizeOutside = 16,
        hatchInside = 32,
    };
    enum TrackerHit {
        hitNothing = -1,
        hitTopLeft = 0,
        hitTopRight = 1,
        hitBottomRight = 2,
        hitBottomLeft = 3,
        hitTop = 4,
        hitRight = 5,
        hitBottom = 6,
        hitLeft = 7,
        hitMiddle = 8,
    };

    CRectTracker() = default;
    CRectTracker(LPCRECT rc, UINT style) : m_rect(*rc), m_nStyle(style) {}
    virtual ~CRectTracker() = default;

    // The outline, the hatching and the handles, in the rectangle's coordinates.
    void Draw(CDC* dc) const;
    // The rectangle with its handles when they lie outside.
    void GetTrueRect(LPRECT rc) const;
    // The part of the tracker under point (client coordinates of the window it is drawn in).
    int HitTest(CPoint point) const;
    // Sets the cursor of the part under the mouse when the hit test is on the client area and the mouse is on the
    // tracker; FALSE (nothing set) otherwise.
    BOOL SetCursor(CWnd* wnd, UINT hitTest) const;
    // Moves or resizes the rectangle from a press at point: TRUE when the button came up after the mouse moved,
    // FALSE when the person gave up (Escape, the right button, the capture lost) or nothing moved; the rectangle is
    // as it was then. clipTo: the window whose client area the rectangle stays in (none: no limit).
    BOOL Track(CWnd* wnd, CPoint point, BOOL allowInvert = FALSE, CWnd* clipTo = nullptr);
    // A new rectangle from the press point to where the button comes up: TRUE when it has an area. With allowInvert
    // the end may lie left of or above the start (the rectangle is normalised); without it such a rectangle is empty.
    BOOL TrackRubberBand(CWnd* wnd, CPoint point, BOOL allowInvert = TRUE);

    CRect m_rect;
    UINT m_nStyle = 0;
    int m_nHandleSize = 7;
    CSize m_sizeMin{4, 4};

  private:
    // The handle rectangle of corner or edge hit (0..7).
    CRect HandleRect(int hit) const;
    BOOL TrackHandle(int hit, CWnd* wnd, CPoint point, CWnd* clipTo, bool allowInvert);
};

VELKOR_UI_INTERFACE_END
