// Range controls: progress bar, slider, scroll bar, up-down and date-time picker.
#include <QDateTimeEdit>
#include <QProgressBar>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <algorithm>
#include <utility>

#include "platform/kernel/clock.h"
#include "platform/ui/internal/controls.h"

using namespace ui_p;

IMPLEMENT_DYNAMIC(CProgressCtrl, CWnd)
IMPLEMENT_DYNAMIC(CSliderCtrl, CWnd)
IMPLEMENT_DYNAMIC(CScrollBar, CWnd)
IMPLEMENT_DYNAMIC(CDateTimeCtrl, CWnd)
IMPLEMENT_DYNAMIC(CSpinButtonCtrl, CWnd)

BOOL CProgressCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    // The widget behind m_hWnd is found again in each method with WidgetAs; every method below
    // does nothing or answers zero when that lookup gives null.
    return CWnd::Create("msctls_progress32", "", style, rect, parent, id);
}

void CProgressCtrl::SetRange32(int lower, int upper)
{
    if (auto* p = WidgetAs<QProgressBar>(m_hWnd)) p->setRange(lower, upper);
}

void CProgressCtrl::GetRange(int& lower, int& upper) const
{
    auto* p = WidgetAs<QProgressBar>(m_hWnd);
    // Without a widget both bounds come back as 0.
    lower = p ? p->minimum() : 0;
    upper = p ? p->maximum() : 0;
}

int CProgressCtrl::SetPos(int pos)
{
    auto* p = WidgetAs<QProgressBar>(m_hWnd);
    if (!p) return 0;
    int old = p->value();
    // The position is held inside the current range, so with a range of 0..100, SetPos(150) shows
    // 100; the value shown before the call is returned.
    p->setValue(std::clamp(pos, p->minimum(), p->maximum()));
    return old;
}

int CProgressCtrl::GetPos() const
{
    auto* p = WidgetAs<QProgressBar>(m_hWnd);
    return p ? p->value() : 0;
}

int CProgressCtrl::SetStep(int step)
{
    // Only the stored step changes and the previous step is returned; the progress bar widget is
    // not touched.
    return std::exchange(m_step, step);
}

BOOL CSliderCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    return CWnd::Create("msctls_trackbar32", "", style, rect, parent, id);
}

void CSliderCtrl::SetRange(int minVal, int maxVal, BOOL)
{
    if (auto* s = WidgetAs<QSlider>(m_hWnd)) {
        // The blocker keeps the slider from emitting signals while the range changes, since
        // setRange may also move the value, so changes the program makes itself are not reported
        // as user changes.
        QSignalBlocker block(s);
        s->setRange(minVal, maxVal);
    }
}

void CSliderCtrl::SetPos(int pos)
{
    if (auto* s = WidgetAs<QSlider>(m_hWnd)) {
        QSignalBlocker block(s);
        s->setValue(pos);
    }
}

int CSliderCtrl::GetPos() const
{
    auto* s = WidgetAs<QSlider>(m_hWnd);
    // sliderPosition is where the thumb is, which during a drag without tracking can differ from
    // value.
    return s ? s->sliderPosition() : 0;
}

BOOL CScrollBar::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    return CWnd::Create("ScrollBar", "", style, rect, parent, id);
}

void CScrollBar::SetScrollRange(int minPos, int maxPos, BOOL)
{
    if (auto* s = WidgetAs<QScrollBar>(m_hWnd)) {
        QSignalBlocker block(s);
        s->setRange(minPos, maxPos);
    }
}

void CScrollBar::GetScrollRange(int* minPos, int* maxPos) const
{
    auto* s = WidgetAs<QScrollBar>(m_hWnd);
    // Either pointer may be null and is then skipped; without a widget both get 0.
    if (minPos) *minPos = s ? s->minimum() : 0;
    if (maxPos) *maxPos = s ? s->maximum() : 0;
}

int CScrollBar::SetScrollPos(int pos, BOOL)
{
    auto* s = WidgetAs<QScrollBar>(m_hWnd);
    if (!s) return 0;
    QSignalBlocker block(s);
    // The old value is read under the same blocker; setValue keeps pos within the range set by
    // SetScrollRange.
    int old = s->value();
    s->setValue(pos);
    return old;
}

int CScrollBar::GetScrollPos() const
{
    auto* s = WidgetAs<QScrollBar>(m_hWnd);
    return s ? s->sliderPosition() : 0;
}

BOOL CDateTimeCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    return CWnd::Create("SysDateTimePick32", "", style, rect, parent, id);
}

BOOL CDateTimeCtrl::SetTime(const SYSTEMTIME* st)
{
    auto* d = WidgetAs<QDateTimeEdit>(m_hWnd);
    if (!d || !st) return FALSE;
    // wDayOfWeek is not read. An impossible date or time, such as month 13 or 31 April, makes dt
    // invalid, so the widget keeps its value and FALSE is returned.
    QDateTime dt(QDate(st->wYear, st->wMonth, st->wDay), QTime(st->wHour, st->wMinute, st->wSecond, st->wMilliseconds));
    if (!dt.isValid()) return FALSE;
    QSignalBlocker block(d);
    d->setDateTime(dt);
    return TRUE;
}

DWORD CDateTimeCtrl::GetTime(SYSTEMTIME* st) const
{
    auto* d = WidgetAs<QDateTimeEdit>(m_hWnd);
    // st is left untouched when there is no widget or no output.
    if (!d || !st) return 1;
    // Qt numbers weekdays 1 (Monday) to 7 (Sunday); % 7 turns Sunday into 0 and keeps Monday to
    // Saturday as 1 to 6.
    QDateTime dt = d->dateTime();
    *st = SYSTEMTIME{uint16_t(dt.date().year()),   uint16_t(dt.date().month()), uint16_t(dt.date().dayOfWeek() % 7),
                     uint16_t(dt.date().day()),    uint16_t(dt.time().hour()),  uint16_t(dt.time().minute()),
                     uint16_t(dt.time().second()), uint16_t(dt.time().msec())};
    return 0;
}

BOOL CSpinButtonCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    return CWnd::Create("msctls_updown32", "", style, rect, parent, id);
}

void CSpinButtonCtrl::SetRange32(int lower, int upper)
{
    if (auto* s = WidgetAs<QSpinBox>(m_hWnd)) {
        QSignalBlocker block(s);
        // Bounds are put in order, so SetRange32(10, 0) gives the range 0..10.
        s->setRange(std::min(lower, upper), std::max(lower, upper));
    }
}
