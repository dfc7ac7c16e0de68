#pragma once
// CRipInfoWnd: the small text pop-up of the file browser and the calibration page. Its owner creates it once
// (modeless, template 154) and shows a text in it as often as it likes; the operator drags it by its whole area and
// hides it with a double or a right click, or a left click that reaches it.
#include "app/controls/info_window_dlg.h"
#include "app/controls/xp_dialog_ex.h"

constexpr UINT kRipInfoTemplate = 154;
constexpr UINT kRipInfoBackground = 169;
constexpr COLORREF kRipInfoAlertText = RGB(255, 0, 0);
constexpr UINT kRipInfoAnimateMs = 600;

class CRipInfoWnd : public CInfoWindowDlg
{
  public:
    explicit CRipInfoWnd(CWnd* parent);
    ~CRipInfoWnd() override;

    // Stores the text and whether it is an alert: repainted when shown, else shown.
    void ShowInfo(LPCTSTR text, BOOL alert);
    const CString& GetText() const { return m_strText; }
    BOOL IsAlert() const { return m_bAlert; }

    BOOL OnInitDialog() override;
    void OnPaint();
    LRESULT OnNcHitTest(CPoint at);
    void OnNcLButtonDblClk(UINT hit, CPoint at);
    void OnNcRButtonDown(UINT hit, CPoint at);
    void OnRButtonDown(UINT flags, CPoint at);
    void OnLButtonDown(UINT flags, CPoint at);
    DECLARE_MESSAGE_MAP()

  private:
    // Grows the window, keeping its top-left corner, until the text fits its work area whole.
    void FitText();
    CString m_strText;
    BOOL m_bAlert = FALSE;
    CFont m_fontNormal; // Tahoma 9 points
    CFont m_fontAlert;  // Arial 20 points
};
