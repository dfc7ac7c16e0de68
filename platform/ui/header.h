#pragma once
// The header of a report-style list view: a window of its own (class "SysHeader32", the list view's child, reached
// by CListCtrl::GetHeaderCtrl) with one item per column. A subclass that handles WM_PAINT without default
// processing draws the whole header itself.
#include "platform/ui/controls.h"
#include "platform/ui/velkor_ui_export.h"

VELKOR_UI_INTERFACE_BEGIN

constexpr UINT HDI_WIDTH = 0x1, HDI_TEXT = 0x2, HDI_FORMAT = 0x4, HDI_LPARAM = 0x8, HDI_BITMAP = 0x10;
constexpr int HDF_LEFT = 0, HDF_RIGHT = 1, HDF_CENTER = 2, HDF_JUSTIFYMASK = 3, HDF_BITMAP = 0x2000,
              HDF_STRING = 0x4000;

struct HDITEM
{
    UINT mask;
    int cxy;        // HDI_WIDTH: the column's width
    LPTSTR pszText; // HDI_TEXT: set from it, or filled up to cchTextMax bytes (terminator included)
    HBITMAP hbm;    // HDI_BITMAP: the item's bitmap; the header does not own it
    int cchTextMax;
    int fmt;       // HDI_FORMAT: HDF_ alignment, HDF_STRING, HDF_BITMAP
    LPARAM lParam; // HDI_LPARAM
};
using LPHDITEM = HDITEM*;

class CHeaderCtrl : public CWnd
{
  public:
    DECLARE_DYNAMIC(CHeaderCtrl)
    int GetItemCount() const;
    // The item's rectangle in the header's client coordinates; FALSE outside the items.
    BOOL GetItemRect(int index, LPRECT rc) const;
    // The fields the mask names; FALSE outside the items.
    BOOL GetItem(int index, HDITEM* item) const;
    BOOL SetItem(int index, HDITEM* item);
};

VELKOR_UI_INTERFACE_END
