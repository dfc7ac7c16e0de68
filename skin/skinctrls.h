#pragma once
// The small skinned controls: a static text that remembers its text before a unit replacement (the base of the
// group box and the hot text), a group box, a static text that turns red under the mouse, an edit with a thin
// border, a flat combo box, and a progress bar painted from two small patterns. Each paints itself completely
// (the header control is in qvheaderctrlex.h).
#include "platform/ui/controls.h"
#include "skin/skarn_export.h"

SKARN_INTERFACE_BEGIN

class CQVStaticEx : public CStatic
{
  public:
    DECLARE_DYNAMIC(CQVStaticEx)
    CQVStaticEx();
    // The window text as it was before the unit text replaced "mm" in it ("" until it is stored).
    CString m_strSavedText;
    DECLARE_MESSAGE_MAP()
};

class CGroupStatic : public CQVStaticEx
{
  public:
    CGroupStatic();
    ~CGroupStatic() override;
    void OnPaint();
    // The title strip of the last paint.
    CRect GetTitleRect() const { return m_rcTitle; }
    DECLARE_MESSAGE_MAP()

  private:
    // Whole copies of the bitmap over the rectangle; the last row and column are not cut.
    void DrawRangeImage(CBitmap* bmp, CDC* dc, CRect rect);

    CRect m_rcTitle;
    CBitmap m_bmpTitle;
};

class CHotTxtctrl : public CQVStaticEx
{
  public:
    CHotTxtctrl();
    ~CHotTxtctrl() override;
    // Stores a non-null text as the text shown while the window text is empty, and redraws. Not in the message
    // map: WM_SETTEXT changes the window text only.
    LRESULT OnSetText(WPARAM wParam, LPARAM lParam);

    void OnPaint();
    void OnMouseMove(UINT flags, CPoint pt);
    void OnLButtonDown(UINT flags, CPoint pt);
    BOOL OnEraseBkgnd(CDC* dc);
    DECLARE_MESSAGE_MAP()

  private:
    int m_nState = 0; // 0 normal, 1 under the mouse (red), 2 yellow
    CRect m_rcClient;
    COLORREF m_crText = RGB(0, 0, 0);
    CString m_strFallback;
    BOOL m_bMultiLine = FALSE;
};

class CQVEditEx : public CEdit
{
  public:
    CQVEditEx();
    ~CQVEditEx() override;
    // A one-pixel grey frame along the window's edge with WS_EX_CLIENTEDGE; nothing at all without it.
    void OnNcPaint();
    DECLARE_MESSAGE_MAP()
};

class CXPComboBox : public CComboBox
{
  public:
    CXPComboBox();
    ~CXPComboBox() override;
    void OnPaint();
    void OnMouseMove(UINT flags, CPoint pt);
    DECLARE_MESSAGE_MAP()

  private:
    // Drop-button image 0 (normal) or 1 (hot) at the rectangle's top-left corner; with no DC, the control's own.
    void DrawDropTumb(CDC* dc, RECT rect, UINT image);

    CImageList m_dropList;
    CBitmap m_bmpStrip;
    CRect m_rcDrop;
    BOOL m_bDropHot = FALSE;
};

class CQVProgressCtrlEx : public CProgressCtrl
{
  public:
    CQVProgressCtrlEx();
    ~CQVProgressCtrlEx() override;
    void OnPaint();
    BOOL OnEraseBkgnd(CDC* dc);
    DECLARE_MESSAGE_MAP()

  private:
    // Columns of the done part: width x (pos - lower) / span, span at least 1, kept within 0 .. width.
    static int DoneWidth(int width, int lower, int upper, int pos);

    CBitmap m_bmpDone;
    CBitmap m_bmpRest;
};

SKARN_INTERFACE_END
