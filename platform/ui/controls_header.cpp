// The header of a list view: the toolkit's header of the list's view, its viewport registered as the window (the
// viewport is where the header paints and takes the mouse).
#include <QHeaderView>
#include <QTreeWidget>
#include <algorithm>
#include <cstring>

#include "platform/ui/header.h"
#include "platform/ui/internal/controls.h"

using namespace ui_p;

// Serves the list view's column header by walking up from the registered viewport: the viewport's
// parent is the QHeaderView, whose parent is the QTreeWidget. Count and geometry come from the
// header view. Text and width live in the tree's header item and columns. Format, bitmap handle
// and lParam are stored as extra data roles on that header item, so SetItem and GetItem round-trip
// them. Each accessor returns FALSE or zero when this chain does not resolve.
IMPLEMENT_DYNAMIC(CHeaderCtrl, CWnd)

namespace {

// Where the item's format and bitmap are kept: roles of the list's header item.
constexpr int kFormatRole = Qt::UserRole + 41;
// Holds the handle's integer value, not a picture.
constexpr int kBitmapRole = Qt::UserRole + 42;
constexpr int kParamRole = Qt::UserRole + 43;

QHeaderView* HeaderOf(HWND h)
{
    QWidget* vp = WidgetOf(h);
    return vp ? qobject_cast<QHeaderView*>(vp->parentWidget()) : nullptr;
}

QTreeWidget* ListOf(HWND h)
{
    QHeaderView* hv = HeaderOf(h);
    return hv ? qobject_cast<QTreeWidget*>(hv->parentWidget()) : nullptr;
}

} // namespace

CHeaderCtrl* CListCtrl::GetHeaderCtrl() const
{
    // Returns the first child whose class is SysHeader32, or null if there is none.
    for (HWND c : GetChildren())
        if (ClassOf(c) == "SysHeader32") return static_cast<CHeaderCtrl*>(CWnd::FromHandle(c));
    return nullptr;
}

int CHeaderCtrl::GetItemCount() const
{
    QHeaderView* hv = HeaderOf(m_hWnd);
    return hv ? hv->count() : 0;
}

BOOL CHeaderCtrl::GetItemRect(int index, LPRECT rc) const
{
    QHeaderView* hv = HeaderOf(m_hWnd);
    if (!hv || !rc || index < 0 || index >= hv->count()) return FALSE;
    // The viewport position already accounts for horizontal scrolling. The rectangle takes the
    // full viewport height.
    int x = hv->sectionViewportPosition(index);
    *rc = RECT{x, 0, x + hv->sectionSize(index), hv->viewport()->height()};
    return TRUE;
}

BOOL CHeaderCtrl::GetItem(int index, HDITEM* item) const
{
    QTreeWidget* t = ListOf(m_hWnd);
    if (!t || !item || index < 0 || index >= t->columnCount()) return FALSE;
    QTreeWidgetItem* hdr = t->headerItem();
    if (item->mask & HDI_WIDTH) item->cxy = t->columnWidth(index);
    if ((item->mask & HDI_TEXT) && item->pszText && item->cchTextMax > 0) {
        std::string s = hdr->text(index).toStdString();
        // Copies at most cchTextMax - 1 bytes, then adds a terminator. Example: with cchTextMax 4,
        // "Name" becomes "Nam".
        size_t n = std::min(s.size(), size_t(item->cchTextMax - 1));
        std::memcpy(item->pszText, s.data(), n);
        item->pszText[n] = 0;
    }
    if (item->mask & HDI_FORMAT) {
        QVariant f = hdr->data(index, kFormatRole);
        // A column whose format was never set reports HDF_STRING.
        item->fmt = f.isValid() ? f.toInt() : HDF_STRING;
    }
    if (item->mask & HDI_BITMAP)
        item->hbm = reinterpret_cast<HBITMAP>(uintptr_t(hdr->data(index, kBitmapRole).toULongLong()));
    if (item->mask & HDI_LPARAM) item->lParam = LPARAM(hdr->data(index, kParamRole).toLongLong());
    return TRUE;
}

BOOL CHeaderCtrl::SetItem(int index, HDITEM* item)
{
    QTreeWidget* t = ListOf(m_hWnd);
    if (!t || !item || index < 0 || index >= t->columnCount()) return FALSE;
    QTreeWidgetItem* hdr = t->headerItem();
    if (item->mask & HDI_WIDTH) t->setColumnWidth(index, item->cxy);
    if (item->mask & HDI_TEXT) hdr->setText(index, QString::fromUtf8(item->pszText ? item->pszText : ""));
    if (item->mask & HDI_FORMAT) {
        hdr->setData(index, kFormatRole, item->fmt);
        // Only the justification bits affect display: right, centre, or left for anything else.
        int j = item->fmt & HDF_JUSTIFYMASK;
        hdr->setTextAlignment(index, j == HDF_RIGHT    ? Qt::AlignRight
                                     : j == HDF_CENTER ? Qt::AlignHCenter
                                                       : Qt::AlignLeft);
    }
    if (item->mask & HDI_BITMAP) hdr->setData(index, kBitmapRole, qulonglong(uintptr_t(item->hbm)));
    if (item->mask & HDI_LPARAM) hdr->setData(index, kParamRole, qlonglong(item->lParam));
    // HeaderOf cannot be null here, because ListOf already resolved through it. The repaint makes
    // the new data visible.
    HeaderOf(m_hWnd)->viewport()->update();
    return TRUE;
}
