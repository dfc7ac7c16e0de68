#pragma once
// CSkinTab: a bitmap tab strip on a static control. Each tab has a rectangle inside the strip, three state bitmaps
// (normal, hot, selected; 0xFF00FF transparent), an icon or an image of a shared picture strip, and a text. A
// click on a tab other than the selected one selects it and posts WM_USER + 100 (wParam 0, lParam the index) to
// the parent. Where tab rectangles overlap, the tab with the lowest index takes the mouse.
#include <memory>
#include <vector>

#include "platform/ui/controls.h"
#include "skin/skarn_export.h"

SKARN_INTERFACE_BEGIN

constexpr UINT WM_SKINTAB_SELECT = WM_USER + 100;

class CSkinTab : public CStatic
{
  public:
    DECLARE_DYNAMIC(CSkinTab)
    CSkinTab();
    ~CSkinTab() override;

    // Replaces every tab by a new empty one; the selected and hot indexes stay as they were.
    void SetCount(int count, SIZE itemSize);
    // The per-tab setters take 0 <= index < count only.
    void SetRect(int index, CRect rect);
    // An id of 0 leaves that state without a bitmap.
    void SetSkin(int index, UINT normal, UINT hot, UINT selected);
    void SetIcon(int index, CString iconFile, const char* text);
    void SetBitmapList(UINT bitmapId, COLORREF mask);
    void SetBitmapList(CString bitmapFile, const char* unused, COLORREF mask);
    void SetTextColor(COLORREF color);
    void SetTextHotColor(COLORREF color);

    void PreSubclassWindow() override;
    BOOL PreTranslateMessage(MSG* msg) override;

    void OnPaint();
    void OnMouseMove(UINT flags, CPoint pt);
    void OnLButtonDown(UINT flags, CPoint pt);
    BOOL OnEraseBkgnd(CDC* dc);
    BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message);
    DECLARE_MESSAGE_MAP()

  protected:
    void DrawBitmap(CDC* dc, HBITMAP bmp, CRect rect);
    void DrawIcon(CDC* dc, HICON icon, CRect rect, UINT placement);

  private:
    bool Valid(int index) const { return index >= 0 && index < m_count; }
    // The lowest-index tab whose rectangle holds the point, -1 for none.
    int TabAt(CPoint pt) const;
    void ClearTabs();

    HCURSOR m_cursor = nullptr;
    CImageList m_list;
    CBitmap m_listStrip;
    BOOL m_listInUse = FALSE;
    COLORREF m_textColor = RGB(0, 0, 0);
    COLORREF m_hotTextColor = RGB(0, 0, 0);
    CSize m_itemSize{55, 55};
    std::vector<CRect> m_rects;
    int m_count = 0;
    int m_selected = -1;
    int m_hot = -1;
    TRACKMOUSEEVENT m_leave{};
    std::vector<std::unique_ptr<CBitmap>> m_normal, m_hotBmp, m_selectedBmp;
    std::vector<HICON> m_icons;
    std::vector<CString> m_texts;
    bool m_bgSaved = false;
    CDC m_bgDC;
    CBitmap m_bgBmp;
    CBitmap* m_bgOld = nullptr;
};

SKARN_INTERFACE_END
