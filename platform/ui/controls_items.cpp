// Tab items with the program's values beside them, and the end of a slider interaction.
#include <QAbstractSlider>
#include <QEvent>
#include <QMouseEvent>
#include <QTabBar>
#include <cstring>

#include "platform/ui/internal/controls.h"

using namespace ui_p;

namespace {

// Sends mouse-release notices to a control's parent and keeps each tab's program value in the
// toolkit's tab data. Both event filters watch button releases and return false, so the widget
// still handles the event itself. The install functions parent each filter to its widget, so the
// filter is deleted along with the widget. The slider filter sends NM_RELEASEDCAPTURE on a left
// release only when the thumb is not down, and the right-click filter sends NM_RCLICK on any right
// release. Tab insertion clamps an out-of-range index to the end and stores lParam as a 64-bit
// value, or zero when TCIF_PARAM is absent.
class SliderRelease : public QObject
{
  public:
    explicit SliderRelease(HWND h) : m_h(h) {}
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
            auto* s = qobject_cast<QAbstractSlider*>(o);
            // A thumb being dragged reports its own release (after the final position).
            if (s && !s->isSliderDown()) NotifyParentNm(m_h, NM_RELEASEDCAPTURE);
        }
        return false;
    }

  private:
    HWND m_h;
};

class RightClickNotify : public QObject
{
  public:
    explicit RightClickNotify(HWND h) : m_h(h) {}
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(e)->button() == Qt::RightButton)
            NotifyParentNm(m_h, NM_RCLICK);
        return false;
    }

  private:
    HWND m_h;
};

} // namespace

void ui_p::InstallRightClickNotify(HWND h, QWidget* widget)
{
    auto* f = new RightClickNotify(h);
    f->setParent(widget);
    widget->installEventFilter(f);
}

void ui_p::InstallSliderReleaseNotify(HWND h, QWidget* slider)
{
    auto* f = new SliderRelease(h);
    f->setParent(slider);
    slider->installEventFilter(f);
}

LONG CTabCtrl::InsertItem(UINT mask, int item, LPCTSTR text, int, LPARAM lParam)
{
    auto* t = WidgetAs<QTabBar>(m_hWnd);
    if (!t) return -1;
    if (item < 0 || item > t->count()) item = t->count();
    int at = t->insertTab(item, (mask & TCIF_TEXT) && text ? QString::fromUtf8(text) : QString());
    t->setTabData(at, QVariant::fromValue<qlonglong>((mask & TCIF_PARAM) ? qlonglong(lParam) : 0));
    return at;
}

BOOL CTabCtrl::GetItem(int item, TCITEM* out) const
{
    auto* t = WidgetAs<QTabBar>(m_hWnd);
    if (!t || !out || item < 0 || item >= t->count()) return FALSE;
    if (out->mask & TCIF_PARAM) out->lParam = LPARAM(t->tabData(item).toLongLong());
    if ((out->mask & TCIF_TEXT) && out->pszText && out->cchTextMax > 0) {
        std::string s = t->tabText(item).toStdString();
        size_t n = std::min<size_t>(s.size(), size_t(out->cchTextMax - 1));
        std::memcpy(out->pszText, s.data(), n);
        out->pszText[n] = 0;
    }
    return TRUE;
}

BOOL CTabCtrl::SetItem(int item, const TCITEM* in)
{
    auto* t = WidgetAs<QTabBar>(m_hWnd);
    if (!t || !in || item < 0 || item >= t->count()) return FALSE;
    if (in->mask & TCIF_PARAM) t->setTabData(item, QVariant::fromValue<qlonglong>(qlonglong(in->lParam)));
    if ((in->mask & TCIF_TEXT) && in->pszText) t->setTabText(item, QString::fromUtf8(in->pszText));
    return TRUE;
}
