#pragma once
// The standard controls. Each class works on a window of its kind, made by a dialog template or by Create; a
// dialog's GetDlgItem returns an object of the matching class, so a cast to it is sound.
#include <string>

#include "platform/ui/velkor_ui_export.h"
#include "platform/ui/wnd.h"

VELKOR_UI_INTERFACE_BEGIN

class CButton : public CWnd
{
  public:
    DECLARE_DYNAMIC(CButton)
    BOOL Create(LPCTSTR text, DWORD style, const RECT& rect, CWnd* parent, UINT id);
    // Through BM_GETCHECK / BM_SETCHECK, so that a subclass's handlers see them.
    int GetCheck() const { return int(SendMessage(BM_GETCHECK)); }
    void SetCheck(int check) { SendMessage(BM_SETCHECK, WPARAM(check)); }
    UINT GetState() const { return UINT(SendMessage(BM_GETSTATE)); }
    void SetState(BOOL highlight) { SendMessage(BM_SETSTATE, WPARAM(highlight)); }
    UINT GetButtonStyle() const { return GetStyle() & 0xFF; }
    HBITMAP SetBitmap(HBITMAP bmp);
    // Owner-drawn buttons (BS_OWNERDRAW) draw themselves here.
    virtual void DrawItem(LPDRAWITEMSTRUCT) {}
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
};

class CStatic : public CWnd
{
  public:
    DECLARE_DYNAMIC(CStatic)
    BOOL Create(LPCTSTR text, DWORD style, const RECT& rect, CWnd* parent, UINT id = IDC_STATIC);
    HBITMAP SetBitmap(HBITMAP bmp);
    HICON SetIcon(HICON icon);
};

class CEdit : public CWnd
{
  public:
    DECLARE_DYNAMIC(CEdit)
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    void SetSel(int start, int end, BOOL noScroll = FALSE);
    void SetLimitText(UINT max);
};

constexpr int CB_ERR = -1, LB_ERR = -1;

// What a combo box and a list box share: a list of strings, each with a value of the program's, and the current
// selection. Changes made through these calls send no notification to the parent. Errors are CB_ERR and LB_ERR
// (the same value).
class CStringListCtrl : public CWnd
{
  public:
    int AddString(LPCTSTR text); // where the string went (a sorted list box puts it in its place)
    int InsertString(int index, LPCTSTR text);
    int DeleteString(UINT index);
    void ResetContent();
    int GetCount() const;
    int GetCurSel() const;
    int SetCurSel(int index);
    int SetItemData(int index, uintptr_t data);
    uintptr_t GetItemData(int index) const;

  protected:
    explicit CStringListCtrl(bool comboBox) : m_comboBox(comboBox) {}
    // The string at index; empty outside the list.
    CString ItemString(int index) const;

  private:
    bool m_comboBox;
};

class CComboBox : public CStringListCtrl
{
  public:
    DECLARE_DYNAMIC(CComboBox)
    CComboBox() : CStringListCtrl(true) {}
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    void GetLBText(int index, CString& text) const;
    int FindStringExact(int start, LPCTSTR text) const;
};

class CListBox : public CStringListCtrl
{
  public:
    DECLARE_DYNAMIC(CListBox)
    CListBox() : CStringListCtrl(false) {}
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    void GetText(int index, CString& text) const;
};

constexpr int LVCFMT_LEFT = 0, LVCFMT_RIGHT = 1, LVCFMT_CENTER = 2;
constexpr UINT LVNI_ALL = 0, LVNI_SELECTED = 2, LVIS_SELECTED = 2, LVIS_FOCUSED = 1;
constexpr DWORD LVS_EX_GRIDLINES = 1, LVS_EX_FULLROWSELECT = 0x20, LVS_EX_CHECKBOXES = 4, LVS_EX_TRACKSELECT = 8;
// The bits of a list view's style that choose its mode (LVS_ICON .. LVS_LIST).
constexpr DWORD LVS_TYPEMASK = 3;
// Item fields (LVITEM's mask), the image lists of a list view, hit-test results, item rectangles.
constexpr UINT LVIF_TEXT = 1, LVIF_IMAGE = 2, LVIF_PARAM = 4, LVIF_STATE = 8;
constexpr int LVSIL_NORMAL = 0, LVSIL_SMALL = 1;
constexpr UINT LVHT_NOWHERE = 1, LVHT_ONITEM = 0xE;
constexpr UINT LVIR_BOUNDS = 0;
struct LVITEM
{
    UINT mask = 0;
    int iItem = 0;
    int iSubItem = 0;
    UINT state = 0, stateMask = 0;
    char* pszText = nullptr; // LVIF_TEXT: filled up to cchTextMax bytes (terminator included)
    int cchTextMax = 0;
    int iImage = -1; // LVIF_IMAGE: the index in the image list the view shows (-1: none)
    LPARAM lParam = 0;
};

class CHeaderCtrl; // platform/ui/header.h

class CListCtrl : public CWnd
{
  public:
    DECLARE_DYNAMIC(CListCtrl)
    // The header window of a report-style list view (class "SysHeader32"); null when there is none.
    CHeaderCtrl* GetHeaderCtrl() const;
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    int InsertColumn(int col, LPCTSTR heading, int format = LVCFMT_LEFT, int width = -1, int subItem = -1);
    int GetColumnCount() const;
    int InsertItem(int item, LPCTSTR text);
    // An item showing picture image of the view's image list.
    int InsertItem(int item, LPCTSTR text, int image);
    // The fields mask names (LVIF_): text of the sub-item, the item's image, state and value.
    BOOL SetItem(int item, int subItem, UINT mask, LPCTSTR text, int image, UINT state, UINT stateMask, LPARAM lParam);
    // The fields item->mask names of item->iItem (text of item->iSubItem); FALSE for no such item.
    BOOL GetItem(LVITEM* item) const;
    BOOL SetItemText(int item, int subItem, LPCTSTR text);
    CString GetItemText(int item, int subItem) const;
    int GetItemCount() const;
    BOOL DeleteItem(int item);
    BOOL DeleteAllItems();
    int GetNextItem(int start, UINT flags) const;
    int GetSelectionMark() const;
    BOOL SetItemState(int item, UINT state, UINT mask);
    UINT GetItemState(int item, UINT mask) const;
    BOOL SetItemData(int item, uintptr_t data);
    uintptr_t GetItemData(int item) const;
    int GetSelectedCount() const;
    // The extended style (LVS_EX_). With LVS_EX_TRACKSELECT the item under the pointer becomes the selected one as
    // the pointer moves over the rows (without the platform's hover delay).
    DWORD SetExtendedStyle(DWORD style);
    DWORD GetExtendedStyle() const;
    BOOL SetCheck(int item, BOOL check = TRUE);
    // The view's image lists (LVSIL_NORMAL for the icon view, LVSIL_SMALL for the others); the caller keeps them
    // alive while they are set. Returns the list set before.
    CImageList* SetImageList(CImageList* list, int which);
    CImageList* GetImageList(int which) const;
    // The items' text colour (the custom draw's starting colour too).
    BOOL SetTextColor(COLORREF color);
    COLORREF GetTextColor() const;
    // The item at a point of the list's client area (the header's rows included), -1 when none; flags gets
    // LVHT_ONITEM or LVHT_NOWHERE.
    int HitTest(CPoint pt, UINT* flags = nullptr) const;
    // The item's row in the list's client area (LVIR_BOUNDS); FALSE for no such item.
    BOOL GetItemRect(int item, LPRECT rect, UINT code) const;
};

struct HTREEITEM__;
using HTREEITEM = HTREEITEM__*;
#define TVI_ROOT (reinterpret_cast<HTREEITEM>(static_cast<intptr_t>(-0x10000)))
#define TVI_FIRST (reinterpret_cast<HTREEITEM>(static_cast<intptr_t>(-0x0FFFF)))
#define TVI_LAST (reinterpret_cast<HTREEITEM>(static_cast<intptr_t>(-0x0FFFE)))
constexpr UINT TVE_COLLAPSE = 1, TVE_EXPAND = 2, TVE_TOGGLE = 3, TVE_COLLAPSERESET = 0x8000;
// A node about to open or close (sent when its state changes, by the mouse or by Expand): NMTREEVIEW with the
// action (TVE_EXPAND or TVE_COLLAPSE) and the node in itemNew (its data in lParam).
constexpr UINT TVN_ITEMEXPANDING = UINT(-405);
struct TVITEM
{
    UINT mask;
    HTREEITEM hItem;
    UINT state;
    UINT stateMask;
    LPARAM lParam;
};
struct NMTREEVIEW
{
    NMHDR hdr;
    UINT action;
    TVITEM itemOld;
    TVITEM itemNew;
};

class CTreeCtrl : public CWnd
{
  public:
    DECLARE_DYNAMIC(CTreeCtrl)
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    HTREEITEM InsertItem(LPCTSTR text, HTREEITEM parent = TVI_ROOT, HTREEITEM after = TVI_LAST);
    BOOL DeleteItem(HTREEITEM item);
    HTREEITEM GetRootItem() const;
    HTREEITEM GetChildItem(HTREEITEM item) const;
    HTREEITEM GetNextSiblingItem(HTREEITEM item) const;
    HTREEITEM GetParentItem(HTREEITEM item) const;
    HTREEITEM GetSelectedItem() const;
    BOOL SelectItem(HTREEITEM item);
    CString GetItemText(HTREEITEM item) const;
    BOOL SetItemText(HTREEITEM item, LPCTSTR text);
    BOOL SetItemData(HTREEITEM item, uintptr_t data);
    uintptr_t GetItemData(HTREEITEM item) const;
    BOOL Expand(HTREEITEM item, UINT code);
    // The open mark of a node that has no children yet (they are made when it opens).
    BOOL SetItemChildrenMark(HTREEITEM item, BOOL hasChildren);
    // The drop-target highlight: one node at a time (null: none).
    BOOL SelectDropTarget(HTREEITEM item);
    HTREEITEM GetDropHilightItem() const;
    // Drawing off while many nodes change.
    void SetRedraw(BOOL redraw);
};

class CProgressCtrl : public CWnd
{
  public:
    DECLARE_DYNAMIC(CProgressCtrl)
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    void SetRange(short lower, short upper) { SetRange32(lower, upper); }
    void SetRange32(int lower, int upper);
    void GetRange(int& lower, int& upper) const;
    int SetPos(int pos);
    int GetPos() const;
    int SetStep(int step);

  private:
    int m_step = 10;
};

class CTabCtrl : public CWnd
{
  public:
    DECLARE_DYNAMIC(CTabCtrl)
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    int InsertItem(int item, LPCTSTR text);
    BOOL DeleteItem(int item);
    BOOL DeleteAllItems();
    int GetItemCount() const;
    int GetCurSel() const;
    int SetCurSel(int item);
    CString GetItemText(int item) const;
    // Items with the program's value kept beside them (mask TCIF_TEXT and TCIF_PARAM of TCITEM).
    LONG InsertItem(UINT mask, int item, LPCTSTR text, int image, LPARAM lParam);
    BOOL GetItem(int item, struct TCITEM* out) const;
    BOOL SetItem(int item, const struct TCITEM* in);
};
constexpr UINT TCIF_TEXT = 1, TCIF_IMAGE = 2, TCIF_PARAM = 8;
struct TCITEM
{
    UINT mask = 0;
    DWORD dwState = 0, dwStateMask = 0;
    char* pszText = nullptr;
    int cchTextMax = 0;
    int iImage = -1;
    LPARAM lParam = 0;
};

class CSliderCtrl : public CWnd
{
  public:
    DECLARE_DYNAMIC(CSliderCtrl)
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    void SetRange(int minVal, int maxVal, BOOL redraw = FALSE);
    void SetPos(int pos);
    int GetPos() const;
};

class CScrollBar : public CWnd
{
  public:
    DECLARE_DYNAMIC(CScrollBar)
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    void SetScrollRange(int minPos, int maxPos, BOOL redraw = TRUE);
    void GetScrollRange(int* minPos, int* maxPos) const;
    int SetScrollPos(int pos, BOOL redraw = TRUE);
    int GetScrollPos() const;
};

struct SYSTEMTIME;
class CDateTimeCtrl : public CWnd
{
  public:
    DECLARE_DYNAMIC(CDateTimeCtrl)
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    BOOL SetTime(const SYSTEMTIME* time);
    DWORD GetTime(SYSTEMTIME* time) const;
};

class CSpinButtonCtrl : public CWnd
{
  public:
    DECLARE_DYNAMIC(CSpinButtonCtrl)
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    void SetRange32(int lower, int upper);
};

// The tips a person sees when the pointer rests on a window: each tool is a window of the owner's with its text.
// The control itself has no window of its own here; the tips show through the toolkit.
class CToolTipCtrl
{
  public:
    BOOL Create(CWnd* owner, DWORD style = 0);
    // The tip of wnd (replacing one it had); FALSE for a window that does not exist.
    BOOL AddTool(CWnd* wnd, LPCTSTR text);
    // The tip wnd shows ("" for none).
    CString GetToolText(const CWnd* wnd) const;

  private:
    CWnd* m_pOwner = nullptr;
};

VELKOR_UI_INTERFACE_END
