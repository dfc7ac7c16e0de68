#pragma once
// CSkinBtn: an owner-drawn image button. Four state images (normal, hot, pressed, disabled) drawn with a colour
// key, an optional icon pair, and a text with its own font, colours, position and format. The mouse over the
// button shows the hot image at once; a 10 ms timer (id 1) notices when it has left.
#include <memory>

#include "platform/ui/controls.h"
#include "skin/qvimage.h"
#include "skin/skarn_export.h"

SKARN_INTERFACE_BEGIN

class CSkinBtn : public CButton
{
  public:
    DECLARE_DYNAMIC(CSkinBtn)
    CSkinBtn();
    ~CSkinBtn() override;

    // The four state images from bitmap files or from bitmap resource ids.
    void SetImage(CString normal, CString hot, CString pressed, CString disabled);
    void SetImage(UINT normal, UINT hot, UINT pressed, UINT disabled);
    void SetIcon(CString normal, CString hot);
    void SetIconRect(int cx, int cy);
    // 1: images and icons centred horizontally; anything else: at the left edge.
    void SetImgAlignMode(int mode);
    void EnableHotRect(BOOL enable);
    void SetTransferColor(COLORREF key);
    void SetColor(COLORREF foreground, COLORREF background);
    // Stores the text, position and format; with a font, the button's own font becomes a copy of it.
    void SetButtonText(const char* text, CFont* font, POINT pos, UINT format);
    void SetButtonText(UINT textId, CFont* font, POINT pos, UINT format);
    void SetOwnerDraw(bool ownerDraw);
    // Draws the button in its current state now.
    void DrawButton();

    CQVImage* GetPaintImage() { return &m_imgNormal; }
    CQVImage* GetPaintIcon() { return &m_iconNormal; }
    CString GetButtonText() const { return m_text; }
    CPoint GetTextPos() const { return m_textPos; }
    COLORREF GetFGColor() const { return m_fg; }
    COLORREF GetBGColor() const { return m_bg; }
    CRect GetIconRect() const { return m_iconRect; }
    // The button's window rectangle relative to the top-left corner of the parent's window rectangle.
    CRect GetRectInParent() const;

    void PreSubclassWindow() override;
    void DrawItem(LPDRAWITEMSTRUCT dis) override;

    void OnMouseMove(UINT flags, CPoint pt);
    void OnTimer(UINT_PTR id);
    BOOL OnEraseBkgnd(CDC* dc);
    BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message);
    void OnEnable(BOOL enable);
    DECLARE_MESSAGE_MAP()

  private:
    bool CursorInside() const;

    CQVImage m_imgNormal, m_imgHot, m_imgPressed, m_imgDisabled;
    int m_state = 0;
    BOOL m_hotRect = TRUE;
    COLORREF m_fg = RGB(0, 0, 0);
    COLORREF m_bg = RGB(255, 255, 255);
    bool m_hovering = false;
    bool m_enabled = true;
    std::unique_ptr<CFont> m_font;
    int m_align = 0;
    UINT m_format = DT_VCENTER;
    COLORREF m_key = RGB(255, 0, 255);
    BOOL m_bgSaved = FALSE;
    CQVImage m_iconHot;
    CQVImage m_iconNormal;
    CPoint m_textPos{21, 0};
    CRect m_iconRect{0, 0, 16, 16};
    // The background snapshot: a picture of the client size taken at the first erase.
    CDC m_bgDC;
    CBitmap m_bgBmp;
    CBitmap* m_bgOld = nullptr;
    CString m_text;
};

SKARN_INTERFACE_END
