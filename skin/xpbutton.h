#pragma once
// CXPButton: a plain-looking push button, check box or radio button: a rounded frame, a vertical colour gradient,
// coloured inner borders while hovered or focused, and check and radio marks from a strip of 12 images. The
// button is made owner-drawn when bound and keeps its check state itself (a press toggles it).
#include "platform/ui/controls.h"
#include "skin/skarn_export.h"

SKARN_INTERFACE_BEGIN

class CXPButton : public CButton
{
  public:
    CXPButton();
    ~CXPButton() override;

    // The button type of the template (low five bits of the style) before the button was made owner-drawn; the
    // dialog that binds a template's buttons sets it. 0 (the default) draws a push button.
    void SetButtonType(UINT type) { m_nButtonType = type; }
    UINT GetButtonType() const { return m_nButtonType; }

    void PreSubclassWindow() override;
    void DrawItem(LPDRAWITEMSTRUCT dis) override;
    virtual void DoGradientFill(CDC* dc, CRect* rect);
    virtual void DrawInsideBorder(CDC* dc, CRect* rect);

    void OnMouseMove(UINT flags, CPoint pt);
    void OnMouseLeave();
    void OnMouseHover(UINT flags, CPoint pt);
    LRESULT OnBmSetCheck(WPARAM wParam, LPARAM lParam);
    LRESULT OnBmGetCheck(WPARAM wParam, LPARAM lParam);
    UINT OnGetDlgCode();
    BOOL OnEraseBkgnd(CDC* dc);
    DECLARE_MESSAGE_MAP()

  private:
    bool IsCheckType() const { return m_nButtonType == BS_CHECKBOX || m_nButtonType == BS_AUTOCHECKBOX; }
    bool IsRadioType() const { return m_nButtonType == BS_RADIOBUTTON || m_nButtonType == BS_AUTORADIOBUTTON; }
    void DrawPushFrame(CDC* dc, CRect& rc, bool innerBorder);

    CBitmap m_strip;
    CImageList m_marks;
    CPen m_framePen;
    CPen m_hotLeft, m_hotRight, m_hotTop, m_hotBottom;
    CPen m_focusLeft, m_focusRight, m_focusTop, m_focusBottom;
    CBrush m_hotBrush, m_normalBrush;
    BOOL m_bHover = FALSE;
    BOOL m_bTracking = FALSE;
    BOOL m_bCheck = FALSE;
    BOOL m_bEmphasised = FALSE;
    UINT m_nButtonType = 0;
};

SKARN_INTERFACE_END
