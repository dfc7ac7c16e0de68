// Item lists: the combo box and the list box over one string list, the list view, the tree view and the tabs.
#include <QComboBox>
#include <QHeaderView>
#include <QIcon>
#include <QListWidget>
#include <QPixmap>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <algorithm>
#include <cstring>

#include "platform/ui/internal/controls.h"

using namespace ui_p;

// Maps item-list controls onto toolkit widgets. Combo and list boxes share the ItemList logic, and
// OnItems picks the ComboItems or ListBoxItems adapter on each call from m_comboBox. A list view
// is a QTreeWidget whose top-level items are rows. A ListState child object holds its extended
// style, image lists and track wiring, and ShowItemImage turns the image index stored in
// kImageRole into an icon. Tree handles are the QTreeWidgetItem addresses themselves, and tabs sit
// on a QTabBar. Most programmatic changes run under a QSignalBlocker, so they raise no toolkit
// signals.
IMPLEMENT_DYNAMIC(CComboBox, CWnd)
IMPLEMENT_DYNAMIC(CListBox, CWnd)
IMPLEMENT_DYNAMIC(CListCtrl, CWnd)
IMPLEMENT_DYNAMIC(CTreeCtrl, CWnd)
IMPLEMENT_DYNAMIC(CTabCtrl, CWnd)

namespace {

QTreeWidgetItem* TreeItem(HTREEITEM h)
{
    // The handle is the item's address reinterpreted, with no lookup in either direction.
    // Sentinels such as TVI_ROOT must be compared before converting.
    return reinterpret_cast<QTreeWidgetItem*>(h);
}
HTREEITEM TreeHandle(QTreeWidgetItem* i)
{
    return reinterpret_cast<HTREEITEM>(i);
}

// What a list view keeps beside its toolkit widget, whichever object stands for its window: the extended style,
// the image lists and whether the track selection is wired.
class ListState : public QObject
{
  public:
    // Created as a child of the widget, so it is deleted with the widget. The fixed object name is
    // what StateOf searches for.
    explicit ListState(QObject* owner) : QObject(owner) { setObjectName(QStringLiteral("velkor_list_state")); }
    DWORD exStyle = 0;
    // Indexed by LVSIL_NORMAL or LVSIL_SMALL. The lists are only pointed to here.
    CImageList* lists[2] = {nullptr, nullptr};
    // Set once the itemEntered connection exists, so that connection is made at most once per
    // widget.
    bool trackWired = false;
};

ListState* StateOf(QTreeWidget* t)
{
    if (!t) return nullptr;
    auto* s = t->findChild<ListState*>(QStringLiteral("velkor_list_state"), Qt::FindDirectChildrenOnly);
    // Creates the state on first use, so even a getter on a fresh list leaves a state with exStyle
    // 0 behind.
    return s ? s : new ListState(t);
}

// The item's index in the image list, beside its value.
constexpr int kImageRole = Qt::UserRole + 1;

QColor ToQColor(COLORREF c)
{
    // Alpha stays at QColor's opaque default.
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

} // namespace

// The pictures of an image list for the toolkit.
struct ImageListAccess
{
    static QIcon Icon(const CImageList& list, int index)
    {
        // An index outside the list gives an empty icon.
        if (index < 0 || index >= int(list.m_images.size())) return QIcon();
        const std::vector<uint32_t>& px = list.m_images[size_t(index)];
        QImage img(list.m_cx, list.m_cy, QImage::Format_ARGB32);
        // Pixels are stored flat, with a row stride of m_cx. Each row copies m_cx * 4 bytes, for
        // example 64 bytes for each of the 16 rows of a 16x16 image.
        for (int y = 0; y < list.m_cy; ++y)
            std::memcpy(img.scanLine(y), px.data() + size_t(y) * size_t(list.m_cx), size_t(list.m_cx) * 4);
        return QIcon(QPixmap::fromImage(img));
    }
};

namespace {

// Shows the item's picture from the list the view's mode uses (the small list in report, small-icon and list
// modes).
void ShowItemImage(QTreeWidget* t, QTreeWidgetItem* it)
{
    ListState* s = StateOf(t);
    const HWND h = HandleOf(t);
    // Uses the normal list only for a SysListView32 whose two low style bits equal LVS_ICON. Any
    // other case uses the small list.
    const bool icons = (ClassOf(h) == "SysListView32") && RecOf(h) && (RecOf(h)->style & 3) == LVS_ICON;
    CImageList* list = s->lists[icons ? LVSIL_NORMAL : LVSIL_SMALL];
    const QVariant v = it->data(0, kImageRole);
    // A row with no stored image gets index -1, which yields an empty icon.
    const int index = v.isValid() ? v.toInt() : -1;
    it->setIcon(0, list ? ImageListAccess::Icon(*list, index) : QIcon());
    // The icon size follows the chosen list on every call.
    if (list) t->setIconSize(QSize(list->GetImageSize().cx, list->GetImageSize().cy));
}

// Row item of a list view; null for a row that does not exist.
QTreeWidgetItem* ListRow(HWND h, int item)
{
    auto* t = WidgetAs<QTreeWidget>(h);
    // Null when the handle is not a tree widget or the row index is out of range.
    return t && item >= 0 && item < t->topLevelItemCount() ? t->topLevelItem(item) : nullptr;
}

} // namespace

// The string lists ------------------------------------------------------------------------------------------------

int ItemList::Add(LPCTSTR text)
{
    QWidget* w = Widget();
    if (!w) return kErr;
    // Blocking signals keeps the toolkit from reporting selection or index changes caused by this
    // addition.
    QSignalBlocker block(w);
    return Append(Q(text));
}

int ItemList::Insert(int index, LPCTSTR text)
{
    QWidget* w = Widget();
    if (!w) return kErr;
    // An out-of-range index appends. Example: with 3 items, Insert(-1, ...) places the item at
    // index 3 and returns 3.
    if (index < 0 || index > RawCount()) index = RawCount();
    QSignalBlocker block(w);
    InsertAt(index, Q(text));
    return index;
}

int ItemList::Delete(UINT index)
{
    QWidget* w = Widget();
    // The unsigned index is compared after a cast to int. On success, returns the number of items
    // left.
    if (!w || int(index) >= RawCount()) return kErr;
    QSignalBlocker block(w);
    RemoveAt(int(index));
    return RawCount();
}

void ItemList::Reset()
{
    QWidget* w = Widget();
    if (!w) return;
    QSignalBlocker block(w);
    Clear();
}

int ItemList::Count() const
{
    return Widget() ? RawCount() : kErr;
}

int ItemList::CurSel() const
{
    return Widget() ? Current() : kErr;
}

int ItemList::SetCurSel(int index)
{
    QWidget* w = Widget();
    if (!w) return kErr;
    QSignalBlocker block(w);
    // An out-of-range index still clears the current item before kErr is returned.
    if (!InRange(index)) {
        SetCurrent(-1);
        return kErr;
    }
    SetCurrent(index);
    return index;
}

CString ItemList::Text(int index) const
{
    return Widget() && InRange(index) ? CString(ItemText(index).toStdString()) : CString();
}

int ItemList::SetData(int index, uintptr_t data)
{
    if (!Widget() || !InRange(index)) return kErr;
    SetItemValue(index, QVariant::fromValue<qulonglong>(data));
    return 0;
}

uintptr_t ItemList::Data(int index) const
{
    // On failure, returns kErr converted to uintptr_t.
    if (!Widget() || !InRange(index)) return uintptr_t(kErr);
    return uintptr_t(ItemValue(index).toULongLong());
}

namespace {

class ComboItems final : public ItemList
{
  public:
    // m_c is null when the handle is not a combo box. The ItemList methods check Widget() before
    // any other override runs.
    explicit ComboItems(HWND h) : m_c(WidgetAs<QComboBox>(h)) {}

  protected:
    QWidget* Widget() const override { return m_c; }
    int RawCount() const override { return m_c->count(); }
    int Append(const QString& text) override
    {
        m_c->addItem(text);
        // Combo items are appended at the end, so the new index is always the last one.
        return m_c->count() - 1;
    }
    void InsertAt(int index, const QString& text) override { m_c->insertItem(index, text); }
    void RemoveAt(int index) override { m_c->removeItem(index); }
    void Clear() override { m_c->clear(); }
    int Current() const override { return m_c->currentIndex(); }
    void SetCurrent(int index) override { m_c->setCurrentIndex(index); }
    QString ItemText(int index) const override { return m_c->itemText(index); }
    void SetItemValue(int index, const QVariant& v) override { m_c->setItemData(index, v); }
    QVariant ItemValue(int index) const override { return m_c->itemData(index); }

  private:
    QComboBox* m_c;
};

class ListBoxItems final : public ItemList
{
  public:
    explicit ListBoxItems(HWND h) : m_l(WidgetAs<QListWidget>(h)) {}

  protected:
    QWidget* Widget() const override { return m_l; }
    int RawCount() const override { return m_l->count(); }
    int Append(const QString& text) override
    {
        // A sorted list puts the item in its place: answer where it went.
        auto* it = new QListWidgetItem(text);
        m_l->addItem(it);
        return m_l->row(it);
    }
    void InsertAt(int index, const QString& text) override { m_l->insertItem(index, text); }
    // takeItem hands back ownership, so the item is deleted here.
    void RemoveAt(int index) override { delete m_l->takeItem(index); }
    void Clear() override { m_l->clear(); }
    int Current() const override { return m_l->currentRow(); }
    void SetCurrent(int index) override
    {
        m_l->setCurrentRow(index);
        // Clearing the selection as well ensures that no row stays highlighted after -1.
        if (index < 0) m_l->clearSelection();
    }
    QString ItemText(int index) const override { return m_l->item(index)->text(); }
    void SetItemValue(int index, const QVariant& v) override { m_l->item(index)->setData(Qt::UserRole, v); }
    QVariant ItemValue(int index) const override { return m_l->item(index)->data(Qt::UserRole); }

  private:
    QListWidget* m_l;
};

// Calls fn with the string list of the control's kind (held for the one call).
template <class Fn> auto OnItems(HWND h, bool comboBox, Fn&& fn)
{
    if (comboBox) {
        ComboItems c(h);
        return fn(static_cast<ItemList&>(c));
    }
    ListBoxItems l(h);
    return fn(static_cast<ItemList&>(l));
}

} // namespace

int CStringListCtrl::AddString(LPCTSTR text)
{
    // Every CStringListCtrl method forwards through OnItems in the same way, so combo and list
    // boxes share one set of range checks and error values.
    return OnItems(m_hWnd, m_comboBox, [&](ItemList& l) { return l.Add(text); });
}

int CStringListCtrl::InsertString(int index, LPCTSTR text)
{
    return OnItems(m_hWnd, m_comboBox, [&](ItemList& l) { return l.Insert(index, text); });
}

int CStringListCtrl::DeleteString(UINT index)
{
    return OnItems(m_hWnd, m_comboBox, [&](ItemList& l) { return l.Delete(index); });
}

void CStringListCtrl::ResetContent()
{
    OnItems(m_hWnd, m_comboBox, [](ItemList& l) { l.Reset(); });
}

int CStringListCtrl::GetCount() const
{
    return OnItems(m_hWnd, m_comboBox, [](ItemList& l) { return l.Count(); });
}

int CStringListCtrl::GetCurSel() const
{
    return OnItems(m_hWnd, m_comboBox, [](ItemList& l) { return l.CurSel(); });
}

int CStringListCtrl::SetCurSel(int index)
{
    return OnItems(m_hWnd, m_comboBox, [&](ItemList& l) { return l.SetCurSel(index); });
}

int CStringListCtrl::SetItemData(int index, uintptr_t data)
{
    return OnItems(m_hWnd, m_comboBox, [&](ItemList& l) { return l.SetData(index, data); });
}

uintptr_t CStringListCtrl::GetItemData(int index) const
{
    return OnItems(m_hWnd, m_comboBox, [&](ItemList& l) { return l.Data(index); });
}

CString CStringListCtrl::ItemString(int index) const
{
    return OnItems(m_hWnd, m_comboBox, [&](ItemList& l) { return l.Text(index); });
}

// Combo box ----------------------------------------------------------------------------------------------------

BOOL CComboBox::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    return CWnd::Create("ComboBox", "", style, rect, parent, id);
}

void CComboBox::GetLBText(int index, CString& text) const
{
    // An invalid index yields an empty string.
    text = ItemString(index);
}

int CComboBox::FindStringExact(int start, LPCTSTR text) const
{
    auto* c = WidgetAs<QComboBox>(m_hWnd);
    if (!c) return CB_ERR;
    QString t = Q(text);
    int n = c->count();
    // The search starts after start and wraps, ending at start itself. Example: n = 4, start = 2
    // checks 3, 0, 1, 2. A negative start checks 0 to n-1. With n = 0 the loop never runs, so the
    // modulo is never taken.
    for (int k = 1; k <= n; ++k) {
        int i = (start + k) % n;
        if (start < 0) i = k - 1;
        if (c->itemText(i).compare(t, Qt::CaseInsensitive) == 0) return i;
    }
    return CB_ERR;
}

// List box ------------------------------------------------------------------------------------------------------

BOOL CListBox::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    return CWnd::Create("ListBox", "", style, rect, parent, id);
}

void CListBox::GetText(int index, CString& text) const
{
    text = ItemString(index);
}

// List view -----------------------------------------------------------------------------------------------------

BOOL CListCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    return CWnd::Create("SysListView32", "", style, rect, parent, id);
}

int CListCtrl::InsertColumn(int col, LPCTSTR heading, int format, int width, int)
{
    auto* t = WidgetAs<QTreeWidget>(m_hWnd);
    if (!t) return -1;
    int n = t->columnCount();
    if (col < 0 || col > n) col = n;
    QTreeWidgetItem* hdr = t->headerItem();
    QStringList labels;
    // setHeaderLabels replaces every label, so the existing labels are collected and the new one
    // is spliced in. Example: with n = 2, col = 5 is clamped to 2, which appends.
    for (int i = 0; i < n; ++i)
        labels << hdr->text(i);
    labels.insert(col, QString::fromUtf8(heading ? heading : ""));
    t->setColumnCount(n + 1);
    t->setHeaderLabels(labels);
    // Any format other than right or centre aligns left. A negative width keeps the default width.
    hdr->setTextAlignment(col, format == LVCFMT_RIGHT    ? Qt::AlignRight
                               : format == LVCFMT_CENTER ? Qt::AlignHCenter
                                                         : Qt::AlignLeft);
    if (width >= 0) t->setColumnWidth(col, width);
    return col;
}

int CListCtrl::GetColumnCount() const
{
    auto* t = WidgetAs<QTreeWidget>(m_hWnd);
    return t ? t->columnCount() : 0;
}

int CListCtrl::InsertItem(int item, LPCTSTR text)
{
    auto* t = WidgetAs<QTreeWidget>(m_hWnd);
    if (!t) return -1;
    // Guarantees column 0 exists, so the row's text has somewhere to go.
    if (t->columnCount() == 0) t->setColumnCount(1);
    int n = t->topLevelItemCount();
    if (item < 0 || item > n) item = n;
    QSignalBlocker block(t);
    auto* it = new QTreeWidgetItem;
    it->setText(0, Q(text));
    // The checkbox is added only for rows inserted while LVS_EX_CHECKBOXES is set.
    // SetExtendedStyle does not touch existing rows.
    if (StateOf(t)->exStyle & LVS_EX_CHECKBOXES) it->setCheckState(0, Qt::Unchecked);
    t->insertTopLevelItem(item, it);
    return item;
}

int CListCtrl::InsertItem(int item, LPCTSTR text, int image)
{
    const int at = InsertItem(item, text);
    // The image is applied through SetItem after insertion. Its result is ignored, and the row
    // index is returned either way.
    if (at >= 0) (void)SetItem(at, 0, LVIF_IMAGE, nullptr, image, 0, 0, 0);
    return at;
}

BOOL CListCtrl::SetItem(int item, int subItem, UINT mask, LPCTSTR text, int image, UINT state, UINT stateMask,
                        LPARAM lParam)
{
    QTreeWidgetItem* it = ListRow(m_hWnd, item);
    if (!it) return FALSE;
    // A failed text write returns FALSE before the image, state and param are touched.
    if ((mask & LVIF_TEXT) && !SetItemText(item, subItem, text)) return FALSE;
    if (mask & LVIF_IMAGE) {
        // The image index is always stored on column 0, whatever subItem is.
        it->setData(0, kImageRole, image);
        ShowItemImage(it->treeWidget(), it);
    }
    if (mask & LVIF_STATE) (void)SetItemState(item, state, stateMask);
    if (mask & LVIF_PARAM) (void)SetItemData(item, uintptr_t(lParam));
    return TRUE;
}

BOOL CListCtrl::GetItem(LVITEM* item) const
{
    if (!item) return FALSE;
    QTreeWidgetItem* it = ListRow(m_hWnd, item->iItem);
    if (!it) return FALSE;
    if ((item->mask & LVIF_TEXT) && item->pszText && item->cchTextMax > 0) {
        const std::string text = it->text(item->iSubItem).toStdString();
        // Truncates to cchTextMax - 1 bytes plus a terminator. Example: with cchTextMax 3, "abcd"
        // becomes "ab".
        const size_t n = std::min(text.size(), size_t(item->cchTextMax) - 1);
        std::memcpy(item->pszText, text.data(), n);
        item->pszText[n] = 0;
    }
    if (item->mask & LVIF_IMAGE) {
        const QVariant v = it->data(0, kImageRole);
        item->iImage = v.isValid() ? v.toInt() : -1;
    }
    if (item->mask & LVIF_STATE) item->state = GetItemState(item->iItem, item->stateMask);
    if (item->mask & LVIF_PARAM) item->lParam = LPARAM(GetItemData(item->iItem));
    return TRUE;
}

BOOL CListCtrl::SetItemText(int item, int subItem, LPCTSTR text)
{
    QTreeWidgetItem* it = ListRow(m_hWnd, item);
    // Fails when subItem is outside the current column count.
    if (!it || subItem < 0 || subItem >= it->treeWidget()->columnCount()) return FALSE;
    it->setText(subItem, Q(text));
    return TRUE;
}

CString CListCtrl::GetItemText(int item, int subItem) const
{
    QTreeWidgetItem* it = ListRow(m_hWnd, item);
    return it ? CString(it->text(subItem).toStdString()) : CString();
}

int CListCtrl::GetItemCount() const
{
    auto* t = WidgetAs<QTreeWidget>(m_hWnd);
    return t ? t->topLevelItemCount() : 0;
}

BOOL CListCtrl::DeleteItem(int item)
{
    auto* t = WidgetAs<QTreeWidget>(m_hWnd);
    if (!t || item < 0 || item >= t->topLevelItemCount()) return FALSE;
    QSignalBlocker block(t);
    // takeTopLevelItem removes the row and returns ownership, so the row is deleted here.
    delete t->takeTopLevelItem(item);
    return TRUE;
}

BOOL CListCtrl::DeleteAllItems()
{
    auto* t = WidgetAs<QTreeWidget>(m_hWnd);
    if (!t) return FALSE;
    QSignalBlocker block(t);
    t->clear();
    return TRUE;
}

int CListCtrl::GetNextItem(int start, UINT flags) const
{
    auto* t = WidgetAs<QTreeWidget>(m_hWnd);
    if (!t) return -1;
    // Scans rows after start, so start -1 begins at row 0. Without LVNI_SELECTED the next row is
    // returned. Example: start 2 with 5 rows returns 3.
    for (int i = start + 1; i < t->topLevelItemCount(); ++i)
        if (!(flags & LVNI_SELECTED) || t->topLevelItem(i)->isSelected()) return i;
    return -1;
}

int CListCtrl::GetSelectionMark() const
{
    auto* t = WidgetAs<QTreeWidget>(m_hWnd);
    if (!t || !t->currentItem()) return -1;
    // Reports the current item, which is not necessarily a selected one.
    return t->indexOfTopLevelItem(t->currentItem());
}

BOOL CListCtrl::SetItemState(int item, UINT state, UINT mask)
{
    QTreeWidgetItem* it = ListRow(m_hWnd, item);
    if (!it) return FALSE;
    QTreeWidget* t = it->treeWidget();
    QSignalBlocker block(t);
    // Selection follows the state bit. Focus can only be set here, and clearing LVIS_FOCUSED
    // leaves the current item unchanged.
    if (mask & LVIS_SELECTED) it->setSelected(state & LVIS_SELECTED);
    // NoUpdate moves the current item without changing the selection.
    if ((mask & LVIS_FOCUSED) && (state & LVIS_FOCUSED)) t->setCurrentItem(it, 0, QItemSelectionModel::NoUpdate);
    return TRUE;
}

UINT CListCtrl::GetItemState(int item, UINT mask) const
{
    QTreeWidgetItem* it = ListRow(m_hWnd, item);
    if (!it) return 0;
    UINT s = (it->isSelected() ? LVIS_SELECTED : 0) | (it->treeWidget()->currentItem() == it ? LVIS_FOCUSED : 0);
    return s & mask;
}

BOOL CListCtrl::SetItemData(int item, uintptr_t data)
{
    QTreeWidgetItem* it = ListRow(m_hWnd, item);
    if (!it) return FALSE;
    // Item data uses Qt::UserRole on column 0, separate from kImageRole, so data and image do not
    // overwrite each other.
    it->setData(0, Qt::UserRole, QVariant::fromValue<qulonglong>(data));
    return TRUE;
}

uintptr_t CListCtrl::GetItemData(int item) const
{
    QTreeWidgetItem* it = ListRow(m_hWnd, item);
    return it ? uintptr_t(it->data(0, Qt::UserRole).toULongLong()) : 0;
}

int CListCtrl::GetSelectedCount() const
{
    auto* t = WidgetAs<QTreeWidget>(m_hWnd);
    return t ? int(t->selectedItems().size()) : 0;
}

DWORD CListCtrl::SetExtendedStyle(DWORD style)
{
    auto* t = WidgetAs<QTreeWidget>(m_hWnd);
    if (!t) return 0;
    ListState* s = StateOf(t);
    DWORD old = s->exStyle;
    s->exStyle = style;
    // Row selection is switched on by every call, whatever the style bits are.
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    if ((style & LVS_EX_TRACKSELECT) && !s->trackWired) {
        s->trackWired = true;
        t->setMouseTracking(true);
        // itemEntered is only reported while the viewport tracks the mouse.
        t->viewport()->setMouseTracking(true);
        // The lambda rereads exStyle on every event, so clearing LVS_EX_TRACKSELECT later turns
        // tracking off without disconnecting. Using s as the context ties the connection's
        // lifetime to the state object.
        QObject::connect(t, &QTreeWidget::itemEntered, s, [t, s](QTreeWidgetItem* it) {
            if ((s->exStyle & LVS_EX_TRACKSELECT) && it && t->currentItem() != it) t->setCurrentItem(it);
        });
    }
    return old;
}

DWORD CListCtrl::GetExtendedStyle() const
{
    auto* t = WidgetAs<QTreeWidget>(m_hWnd);
    return t ? StateOf(t)->exStyle : 0;
}

CImageList* CListCtrl::SetImageList(CImageList* list, int which)
{
    auto* t = WidgetAs<QTreeWidget>(m_hWnd);
    if (!t || (which != LVSIL_NORMAL && which != LVSIL_SMALL)) return nullptr;
    ListState* s = StateOf(t);
    CImageList* old = s->lists[which];
    s->lists[which] = list;
    // Every row's icon is refreshed, so a new or removed list takes effect at once.
    for (int i = 0; i < t->topLevelItemCount(); ++i)
        ShowItemImage(t, t->topLevelItem(i));
    return old;
}

CImageList* CListCtrl::GetImageList(int which) const
{
    auto* t = WidgetAs<QTreeWidget>(m_hWnd);
    if (!t || (which != LVSIL_NORMAL && which != LVSIL_SMALL)) return nullptr;
    return StateOf(t)->lists[which];
}

BOOL CListCtrl::SetTextColor(COLORREF color)
{
    auto* t = WidgetAs<QTreeWidget>(m_hWnd);
    if (!t) return FALSE;
    QPalette pal = t->palette();
    pal.setColor(QPalette::Text, ToQColor(color));
    t->setPalette(pal);
    return TRUE;
}

COLORREF CListCtrl::GetTextColor() const
{
    auto* t = WidgetAs<QTreeWidget>(m_hWnd);
    if (!t) return CLR_INVALID;
    const QColor c = t->palette().color(QPalette::Text);
    return RGB(c.red(), c.green(), c.blue());
}

int CListCtrl::HitTest(CPoint pt, UINT* flags) const
{
    if (flags) *flags = LVHT_NOWHERE;
    auto* t = WidgetAs<QTreeWidget>(m_hWnd);
    if (!t) return -1;
    // pt is relative to the widget and is mapped into the viewport. A point outside the viewport,
    // such as over the header, hits nothing.
    const QPoint at = t->viewport()->mapFrom(t, QPoint(pt.x, pt.y));
    if (!t->viewport()->rect().contains(at)) return -1;
    QTreeWidgetItem* it = t->itemAt(at);
    if (!it) return -1;
    if (flags) *flags = LVHT_ONITEM;
    return t->indexOfTopLevelItem(it);
}

BOOL CListCtrl::GetItemRect(int item, LPRECT rect, UINT) const
{
    QTreeWidgetItem* it = ListRow(m_hWnd, item);
    if (!it || !rect) return FALSE;
    QTreeWidget* t = it->treeWidget();
    QRect r = t->visualItemRect(it);
    // The rectangle spans from the left edge to the end of the last column, minus the scroll
    // offset. QRect's right edge is inclusive, so with a header length of 300 and offset 0, right
    // is 299 and the width is 300.
    const int right = t->header()->length() - t->header()->offset();
    r.setLeft(0);
    r.setRight(std::max(0, right - 1));
    // Mapped back from viewport coordinates to widget coordinates.
    const QPoint tl = t->viewport()->mapTo(t, r.topLeft());
    *rect = RECT{tl.x(), tl.y(), tl.x() + r.width(), tl.y() + r.height()};
    return TRUE;
}

BOOL CListCtrl::SetCheck(int item, BOOL check)
{
    QTreeWidgetItem* it = ListRow(m_hWnd, item);
    if (!it) return FALSE;
    it->setCheckState(0, check ? Qt::Checked : Qt::Unchecked);
    return TRUE;
}

// Tree view -----------------------------------------------------------------------------------------------------

BOOL CTreeCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    return CWnd::Create("SysTreeView32", "", style, rect, parent, id);
}

HTREEITEM CTreeCtrl::InsertItem(LPCTSTR text, HTREEITEM parent, HTREEITEM after)
{
    auto* t = WidgetAs<QTreeWidget>(m_hWnd);
    if (!t) return nullptr;
    QSignalBlocker block(t);
    auto* it = new QTreeWidgetItem;
    it->setText(0, Q(text));
    // A null parent or TVI_ROOT means top level. After TVI_FIRST, the item goes to position 0.
    // After null or TVI_LAST, it goes to the end. After a sibling, it goes just past that sibling,
    // or to the end if the sibling is not under this parent.
    bool root = parent == TVI_ROOT || parent == nullptr;
    QTreeWidgetItem* p = root ? nullptr : TreeItem(parent);
    int count = root ? t->topLevelItemCount() : p->childCount();
    int pos = count;
    if (after == TVI_FIRST)
        pos = 0;
    else if (after != TVI_LAST && after) {
        int i = root ? t->indexOfTopLevelItem(TreeItem(after)) : p->indexOfChild(TreeItem(after));
        if (i >= 0) pos = i + 1;
    }
    if (root)
        t->insertTopLevelItem(pos, it);
    else
        p->insertChild(pos, it);
    return TreeHandle(it);
}

BOOL CTreeCtrl::DeleteItem(HTREEITEM item)
{
    auto* t = WidgetAs<QTreeWidget>(m_hWnd);
    if (!t || !item) return FALSE;
    QSignalBlocker block(t);
    // TVI_ROOT clears the whole tree. Deleting any other item also removes its children.
    if (item == TVI_ROOT) {
        t->clear();
        return TRUE;
    }
    delete TreeItem(item);
    return TRUE;
}

HTREEITEM CTreeCtrl::GetRootItem() const
{
    auto* t = WidgetAs<QTreeWidget>(m_hWnd);
    return t && t->topLevelItemCount() ? TreeHandle(t->topLevelItem(0)) : nullptr;
}

HTREEITEM CTreeCtrl::GetChildItem(HTREEITEM item) const
{
    if (!item) return nullptr;
    // TVI_ROOT is answered with the first top-level item.
    if (item == TVI_ROOT) return GetRootItem();
    QTreeWidgetItem* it = TreeItem(item);
    return it->childCount() ? TreeHandle(it->child(0)) : nullptr;
}

HTREEITEM CTreeCtrl::GetNextSiblingItem(HTREEITEM item) const
{
    auto* t = WidgetAs<QTreeWidget>(m_hWnd);
    if (!t || !item) return nullptr;
    QTreeWidgetItem* it = TreeItem(item);
    QTreeWidgetItem* p = it->parent();
    // Siblings are looked up under the parent, or among top-level items when there is no parent.
    // The last sibling yields null.
    int i = p ? p->indexOfChild(it) : t->indexOfTopLevelItem(it);
    int n = p ? p->childCount() : t->topLevelItemCount();
    if (i < 0 || i + 1 >= n) return nullptr;
    return TreeHandle(p ? p->child(i + 1) : t->topLevelItem(i + 1));
}

HTREEITEM CTreeCtrl::GetParentItem(HTREEITEM item) const
{
    // A top-level item has no parent, so it yields null.
    return item ? TreeHandle(TreeItem(item)->parent()) : nullptr;
}

HTREEITEM CTreeCtrl::GetSelectedItem() const
{
    auto* t = WidgetAs<QTreeWidget>(m_hWnd);
    return t ? TreeHandle(t->currentItem()) : nullptr;
}

BOOL CTreeCtrl::SelectItem(HTREEITEM item)
{
    auto* t = WidgetAs<QTreeWidget>(m_hWnd);
    if (!t) return FALSE;
    // Signals are not blocked here, so the toolkit's selection signals fire.
    t->setCurrentItem(item ? TreeItem(item) : nullptr);
    return TRUE;
}

CString CTreeCtrl::GetItemText(HTREEITEM item) const
{
    return item ? CString(TreeItem(item)->text(0).toStdString()) : CString();
}

BOOL CTreeCtrl::SetItemText(HTREEITEM item, LPCTSTR text)
{
    if (!item) return FALSE;
    TreeItem(item)->setText(0, Q(text));
    return TRUE;
}

BOOL CTreeCtrl::SetItemData(HTREEITEM item, uintptr_t data)
{
    if (!item) return FALSE;
    TreeItem(item)->setData(0, Qt::UserRole, QVariant::fromValue<qulonglong>(data));
    return TRUE;
}

uintptr_t CTreeCtrl::GetItemData(HTREEITEM item) const
{
    return item ? uintptr_t(TreeItem(item)->data(0, Qt::UserRole).toULongLong()) : 0;
}

void ui_p::TreeExpandNotify(HWND tree, QTreeWidgetItem* item, UINT action)
{
    NMTREEVIEW nm{};
    nm.hdr.code = TVN_ITEMEXPANDING;
    nm.action = action;
    nm.itemNew.hItem = TreeHandle(item);
    // lParam comes from the same role that SetItemData writes.
    nm.itemNew.lParam = LPARAM(item->data(0, Qt::UserRole).toULongLong());
    (void)NotifyParentRecord(tree, &nm.hdr);
}

BOOL CTreeCtrl::Expand(HTREEITEM item, UINT code)
{
    auto* t = WidgetAs<QTreeWidget>(m_hWnd);
    if (!t || !item) return FALSE;
    QTreeWidgetItem* it = TreeItem(item);
    const UINT action = code & TVE_TOGGLE;
    // Expands for TVE_EXPAND, or for a toggle while collapsed. Every other action collapses.
    const bool expand = action == TVE_EXPAND || (action == TVE_TOGGLE && !it->isExpanded());
    // Worked out before the state changes, so the notice goes out only for a real change.
    const bool changed = expand != it->isExpanded();
    {
        // Blocking signals keeps the toolkit from raising its own expand signals during the
        // change.
        QSignalBlocker block(t);
        it->setExpanded(expand);
        // With TVE_COLLAPSERESET, a collapse deletes all of the item's children.
        if (!expand && (code & TVE_COLLAPSERESET))
            for (QTreeWidgetItem* child : it->takeChildren())
                delete child;
    }
    // The toolkit opens a node without children only in its own bookkeeping: the notice is ours to send.
    if (changed) TreeExpandNotify(m_hWnd, it, expand ? TVE_EXPAND : TVE_COLLAPSE);
    return TRUE;
}

BOOL CTreeCtrl::SetItemChildrenMark(HTREEITEM item, BOOL hasChildren)
{
    if (!item) return FALSE;
    // Shows the expander even without children. Otherwise the expander appears only when children
    // exist.
    TreeItem(item)->setChildIndicatorPolicy(hasChildren ? QTreeWidgetItem::ShowIndicator
                                                        : QTreeWidgetItem::DontShowIndicatorWhenChildless);
    return TRUE;
}

BOOL CTreeCtrl::SelectDropTarget(HTREEITEM item)
{
    auto* t = WidgetAs<QTreeWidget>(m_hWnd);
    if (!t) return FALSE;
    // The old target is checked against live items first, so a deleted node is never touched.
    if (QTreeWidgetItem* old = TreeItem(GetDropHilightItem())) {
        old->setBackground(0, QBrush());
        old->setForeground(0, QBrush());
    }
    // The target is stored as a widget property. A null item stores 0, which clears the target.
    t->setProperty("velkorDropHilite", QVariant::fromValue<qulonglong>(reinterpret_cast<uintptr_t>(item)));
    if (QTreeWidgetItem* it = TreeItem(item)) {
        it->setBackground(0, t->palette().highlight());
        it->setForeground(0, t->palette().highlightedText());
    }
    return TRUE;
}

HTREEITEM CTreeCtrl::GetDropHilightItem() const
{
    auto* t = WidgetAs<QTreeWidget>(m_hWnd);
    if (!t) return nullptr;
    // A missing property reads as 0. The scan below then finds no match and returns null.
    auto* item = reinterpret_cast<HTREEITEM>(uintptr_t(t->property("velkorDropHilite").toULongLong()));
    // A node deleted since is no longer the target.
    for (QTreeWidgetItemIterator it(t); *it; ++it)
        if (TreeHandle(*it) == item) return item;
    return nullptr;
}

void CTreeCtrl::SetRedraw(BOOL redraw)
{
    // Turns painting off or on for the whole tree widget.
    if (auto* t = WidgetAs<QTreeWidget>(m_hWnd)) t->setUpdatesEnabled(redraw != FALSE);
}

// Tabs ---------------------------------------------------------------------------------------------------------------

BOOL CTabCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    return CWnd::Create("SysTabControl32", "", style, rect, parent, id);
}

int CTabCtrl::InsertItem(int item, LPCTSTR text)
{
    auto* t = WidgetAs<QTabBar>(m_hWnd);
    if (!t) return -1;
    QSignalBlocker block(t);
    // The index is passed on unchecked, and the position the tab bar reports is returned.
    return t->insertTab(item, Q(text));
}

BOOL CTabCtrl::DeleteItem(int item)
{
    auto* t = WidgetAs<QTabBar>(m_hWnd);
    if (!t || item < 0 || item >= t->count()) return FALSE;
    QSignalBlocker block(t);
    t->removeTab(item);
    return TRUE;
}

BOOL CTabCtrl::DeleteAllItems()
{
    auto* t = WidgetAs<QTabBar>(m_hWnd);
    if (!t) return FALSE;
    QSignalBlocker block(t);
    // Tabs are removed from the front until none remain.
    while (t->count())
        t->removeTab(0);
    return TRUE;
}

int CTabCtrl::GetItemCount() const
{
    auto* t = WidgetAs<QTabBar>(m_hWnd);
    return t ? t->count() : 0;
}

int CTabCtrl::GetCurSel() const
{
    auto* t = WidgetAs<QTabBar>(m_hWnd);
    return t ? t->currentIndex() : -1;
}

int CTabCtrl::SetCurSel(int item)
{
    auto* t = WidgetAs<QTabBar>(m_hWnd);
    if (!t || item < 0 || item >= t->count()) return -1;
    QSignalBlocker block(t);
    // Returns the previous index. An invalid index returns -1 and changes nothing.
    int old = t->currentIndex();
    t->setCurrentIndex(item);
    return old;
}

CString CTabCtrl::GetItemText(int item) const
{
    auto* t = WidgetAs<QTabBar>(m_hWnd);
    // An invalid index yields an empty string.
    return t && item >= 0 && item < t->count() ? CString(t->tabText(item).toStdString()) : CString();
}
