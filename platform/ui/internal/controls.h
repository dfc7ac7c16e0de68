#pragma once
// Private to the layer: what the control files share.
#include <QString>
#include <QVariant>
#include <QWidget>
#include <cstdint>

#include "platform/ui/controls.h"
#include "platform/ui/internal/window.h"

class QTreeWidgetItem;

namespace ui_p {

// Tells a tree's parent that node it opened or closed (TVN_ITEMEXPANDING with the action).
void TreeExpandNotify(HWND tree, QTreeWidgetItem* item, UINT action);

// The control's toolkit widget as the kind the control class works on; null when the window is gone or of
// another kind.
template <class T> T* WidgetAs(HWND h)
{
    return dynamic_cast<T*>(WidgetOf(h));
}

// The string list of a combo box or a list box. The two controls answer their item calls alike (the same error
// value, the same range checks, no notification while the program changes the list); only where the items are
// kept differs, and that is all a kind gives.
class ItemList
{
  public:
    static_assert(CB_ERR == LB_ERR, "one error value for both lists");
    static constexpr int kErr = CB_ERR;

    virtual ~ItemList() = default;
    int Add(LPCTSTR text);
    int Insert(int index, LPCTSTR text);
    int Delete(UINT index);
    void Reset();
    int Count() const;
    int CurSel() const;
    int SetCurSel(int index);
    CString Text(int index) const;
    int SetData(int index, uintptr_t data);
    uintptr_t Data(int index) const;

  protected:
    // Null when the window is gone; every call below is made only with a widget.
    virtual QWidget* Widget() const = 0;
    virtual int RawCount() const = 0;
    // Adds at the end (or in sorted place); returns where the item went.
    virtual int Append(const QString& text) = 0;
    virtual void InsertAt(int index, const QString& text) = 0;
    virtual void RemoveAt(int index) = 0;
    virtual void Clear() = 0;
    virtual int Current() const = 0;
    // -1: no selection.
    virtual void SetCurrent(int index) = 0;
    // Called with an index inside the list only.
    virtual QString ItemText(int index) const = 0;
    virtual void SetItemValue(int index, const QVariant& v) = 0;
    virtual QVariant ItemValue(int index) const = 0;

  private:
    bool InRange(int index) const { return index >= 0 && index < RawCount(); }
};

} // namespace ui_p
