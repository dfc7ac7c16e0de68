#include "platform/ui/controls.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QGroupBox>
#include <QHeaderView>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QTabBar>
#include <QTreeWidget>
#include <algorithm>
#include <cstring>
#include <strings.h>

#include "platform/kernel/clock.h"
#include "platform/ui/ui_p.h"

namespace {

bool Is(const std::string& a, const char* b)
{
    return strcasecmp(a.c_str(), b) == 0;
}

// An owner-drawn button keeps its state itself: a click changes nothing of the control's own.
bool IsOwnerDrawn(QWidget* w)
{
    HWND h = ui_p::HandleOf(w);
    return h && (CWnd::FromHandle(h)->GetStyle() & BS_TYPEMASK) == BS_OWNERDRAW;
}

// Check boxes and radio buttons that change state on a click only for the automatic kinds.
class VCheckBox : public QCheckBox
{
  public:
    VCheckBox(bool autoToggle, QWidget* p) : QCheckBox(p), m_auto(autoToggle) {}

  protected:
    void nextCheckState() override
    {
        if (m_auto && !IsOwnerDrawn(this)) QCheckBox::nextCheckState();
    }

  private:
    bool m_auto;
};

class VRadio : public QRadioButton
{
  public:
    VRadio(bool autoToggle, QWidget* p) : QRadioButton(p), m_auto(autoToggle) { setAutoExclusive(false); }

  protected:
    void nextCheckState() override
    {
        if (!m_auto || IsOwnerDrawn(this)) return;
        // An automatic radio button checks itself and clears the others of its group.
        setChecked(true);
        UncheckGroupSiblings();
    }
    void UncheckGroupSiblings();

  private:
    bool m_auto;
};

// The group of a radio button runs from the last control with WS_GROUP before it (or the first child) to the
// next control with WS_GROUP, in creation order.
void VRadio::UncheckGroupSiblings()
{
    HWND h = ui_p::HandleOf(this);
    CWnd* parent = h ? CWnd::FromHandle(::GetParent(h)) : nullptr;
    if (!parent) return;
    std::vector<HWND> kids = parent->GetChildren();
    auto at = std::find(kids.begin(), kids.end(), h);
    if (at == kids.end()) return;
    size_t idx = size_t(at - kids.begin()), start = idx, end = idx + 1;
    while (start > 0 && !(CWnd::FromHandle(kids[start])->GetStyle() & WS_GROUP))
        --start;
    while (end < kids.size() && !(CWnd::FromHandle(kids[end])->GetStyle() & WS_GROUP))
        ++end;
    for (size_t i = start; i < end; ++i) {
        if (i == idx) continue;
        if (auto* r = dynamic_cast<QRadioButton*>(ui_p::WidgetOf(kids[i]))) r->setChecked(false);
    }
}

template <class T> T* W(HWND h)
{
    return dynamic_cast<T*>(ui_p::WidgetOf(h));
}

Qt::Alignment EditAlign(DWORD style)
{
    if ((style & 3) == ES_CENTER) return Qt::AlignCenter;
    if ((style & 3) == ES_RIGHT) return Qt::AlignRight | Qt::AlignVCenter;
    return Qt::AlignLeft | Qt::AlignVCenter;
}

QTreeWidgetItem* TreeItem(HTREEITEM h)
{
    return reinterpret_cast<QTreeWidgetItem*>(h);
}
HTREEITEM TreeHandle(QTreeWidgetItem* i)
{
    return reinterpret_cast<HTREEITEM>(i);
}

// Row item of a list view; null for a row that does not exist.
QTreeWidgetItem* ListRow(HWND h, int item)
{
    auto* t = W<QTreeWidget>(h);
    return t && item >= 0 && item < t->topLevelItemCount() ? t->topLevelItem(item) : nullptr;
}

} // namespace

QWidget* ui_p::CreateControlWidget(const std::string& cls, DWORD style, QWidget* parent)
{
    if (Is(cls, "Button")) {
        DWORD type = style & BS_TYPEMASK;
        switch (type) {
        case BS_CHECKBOX:
        case BS_AUTOCHECKBOX:
        case BS_3STATE:
        case BS_AUTO3STATE: {
            auto* b = new VCheckBox(type == BS_AUTOCHECKBOX || type == BS_AUTO3STATE, parent);
            b->setTristate(type == BS_3STATE || type == BS_AUTO3STATE);
            return b;
        }
        case BS_RADIOBUTTON:
        case BS_AUTORADIOBUTTON:
            return new VRadio(type == BS_AUTORADIOBUTTON, parent);
        case BS_GROUPBOX:
            return new QGroupBox(parent);
        default: {
            auto* b = new QPushButton(parent);
            b->setDefault(type == BS_DEFPUSHBUTTON);
            b->setAutoDefault(false);
            return b;
        }
        }
    }
    if (Is(cls, "Edit")) {
        if (style & ES_MULTILINE) {
            auto* e = new QPlainTextEdit(parent);
            e->setReadOnly(style & ES_READONLY);
            return e;
        }
        auto* e = new QLineEdit(parent);
        e->setReadOnly(style & ES_READONLY);
        e->setAlignment(EditAlign(style));
        if (style & ES_PASSWORD) e->setEchoMode(QLineEdit::Password);
        if (style & ES_NUMBER)
            e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), e));
        e->setFrame((style & WS_BORDER) != 0);
        return e;
    }
    if (Is(cls, "Static")) {
        auto* l = new QLabel(parent);
        DWORD type = style & SS_TYPEMASK;
        l->setAlignment((type == SS_CENTER  ? Qt::AlignHCenter
                         : type == SS_RIGHT ? Qt::AlignRight
                                            : Qt::AlignLeft) |
                        ((style & SS_CENTERIMAGE) ? Qt::AlignVCenter : Qt::AlignTop));
        l->setWordWrap(type == SS_LEFT || type == SS_CENTER || type == SS_RIGHT);
        l->setTextFormat(Qt::PlainText);
        if (style & SS_SUNKEN) l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        return l;
    }
    if (Is(cls, "ComboBox")) {
        auto* c = new QComboBox(parent);
        DWORD kind = style & 3;
        c->setEditable(kind == CBS_DROPDOWN || kind == CBS_SIMPLE);
        c->setInsertPolicy(QComboBox::NoInsert);
        return c;
    }
    if (Is(cls, "ListBox")) {
        auto* l = new QListWidget(parent);
        l->setSelectionMode((style & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) ? QAbstractItemView::ExtendedSelection
                                                                          : QAbstractItemView::SingleSelection);
        if (style & LBS_SORT) l->setSortingEnabled(true);
        return l;
    }
    if (Is(cls, "SysListView32")) {
        auto* t = new QTreeWidget(parent);
        t->setRootIsDecorated(false);
        t->setUniformRowHeights(true);
        t->setColumnCount(0);
        t->setHeaderHidden((style & 3) != LVS_REPORT);
        t->setSelectionMode((style & LVS_SINGLESEL) ? QAbstractItemView::SingleSelection
                                                    : QAbstractItemView::ExtendedSelection);
        t->setSelectionBehavior(QAbstractItemView::SelectRows);
        t->setContextMenuPolicy(Qt::CustomContextMenu);
        return t;
    }
    if (Is(cls, "SysTreeView32")) {
        auto* t = new QTreeWidget(parent);
        t->setHeaderHidden(true);
        t->setColumnCount(1);
        t->setRootIsDecorated((style & (TVS_HASBUTTONS | TVS_LINESATROOT)) != 0);
        t->setContextMenuPolicy(Qt::CustomContextMenu);
        return t;
    }
    if (Is(cls, "msctls_progress32")) {
        auto* p = new QProgressBar(parent);
        p->setRange(0, 100);
        p->setValue(0);
        p->setTextVisible(false);
        p->setOrientation((style & PBS_VERTICAL) ? Qt::Vertical : Qt::Horizontal);
        return p;
    }
    if (Is(cls, "SysTabControl32")) return new QTabBar(parent);
    if (Is(cls, "msctls_trackbar32")) {
        auto* s = new QSlider((style & TBS_VERT) ? Qt::Vertical : Qt::Horizontal, parent);
        s->setRange(0, 100);
        return s;
    }
    if (Is(cls, "ScrollBar")) return new QScrollBar((style & SBS_VERT) ? Qt::Vertical : Qt::Horizontal, parent);
    if (Is(cls, "SysDateTimePick32")) {
        SYSTEMTIME now{};
        GetLocalTime(&now); // today on the clock in force
        auto* d = new QDateTimeEdit(QDate(now.wYear, now.wMonth, now.wDay), parent);
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        return d;
    }
    if (Is(cls, "msctls_updown32")) {
        auto* s = new QSpinBox(parent);
        s->setRange(0, 100);
        s->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
        return s;
    }
    return nullptr;
}

void ui_p::ConnectControl(HWND h, QWidget* w, const std::string& cls, DWORD style)
{
    if (auto* b = dynamic_cast<QAbstractButton*>(w)) {
        QObject::connect(b, &QAbstractButton::clicked, b, [h] { NotifyParent(h, BN_CLICKED); });
        return;
    }
    if (auto* e = dynamic_cast<QLineEdit*>(w)) {
        QObject::connect(e, &QLineEdit::textChanged, e, [h] { NotifyParent(h, EN_CHANGE); });
        return;
    }
    if (auto* e = dynamic_cast<QPlainTextEdit*>(w)) {
        QObject::connect(e, &QPlainTextEdit::textChanged, e, [h] { NotifyParent(h, EN_CHANGE); });
        return;
    }
    if (auto* c = dynamic_cast<QComboBox*>(w)) {
        QObject::connect(c, qOverload<int>(&QComboBox::activated), c, [h] { NotifyParent(h, CBN_SELCHANGE); });
        if (QLineEdit* le = c->lineEdit()) {
            // The edit inside a drop-down combo box is a child window of its own (id 1001).
            AdoptWidget(le, h, "Edit", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, 1001);
            QObject::connect(le, &QLineEdit::textEdited, c, [h] { NotifyParent(h, CBN_EDITCHANGE); });
        }
        return;
    }
    if (auto* l = dynamic_cast<QListWidget*>(w)) {
        QObject::connect(l, &QListWidget::currentRowChanged, l, [h] { NotifyParent(h, LBN_SELCHANGE); });
        if (style & LBS_NOTIFY)
            QObject::connect(l, &QListWidget::itemDoubleClicked, l, [h] { NotifyParent(h, LBN_DBLCLK); });
        return;
    }
    if (auto* t = dynamic_cast<QTreeWidget*>(w)) {
        bool list = Is(cls, "SysListView32");
        QObject::connect(t, &QTreeWidget::itemClicked, t, [h] { NotifyParentNm(h, NM_CLICK); });
        QObject::connect(t, &QTreeWidget::itemDoubleClicked, t, [h] { NotifyParentNm(h, NM_DBLCLK); });
        QObject::connect(t, &QWidget::customContextMenuRequested, t, [h] { NotifyParentNm(h, NM_RCLICK); });
        QObject::connect(t, &QTreeWidget::currentItemChanged, t,
                         [h, list] { NotifyParentNm(h, list ? LVN_ITEMCHANGED : TVN_SELCHANGED); });
        return;
    }
    if (auto* tb = dynamic_cast<QTabBar*>(w)) {
        QObject::connect(tb, &QTabBar::currentChanged, tb, [h] { NotifyParentNm(h, TCN_SELCHANGE); });
        return;
    }
    if (auto* s = dynamic_cast<QAbstractSlider*>(w)) {
        bool vertical = s->orientation() == Qt::Vertical;
        QObject::connect(s, &QAbstractSlider::actionTriggered, s, [h, s, vertical](int action) {
            UINT code = 0;
            if (!ScrollCodeOfSliderAction(action, code)) return;
            ScrollNotify(h, vertical, code, s->sliderPosition());
        });
        QObject::connect(s, &QAbstractSlider::sliderReleased, s, [h, s, vertical] {
            ScrollNotify(h, vertical, SB_THUMBPOSITION, s->sliderPosition());
            ScrollNotify(h, vertical, SB_ENDSCROLL, 0);
        });
        return;
    }
    if (auto* d = dynamic_cast<QDateTimeEdit*>(w)) {
        QObject::connect(d, &QDateTimeEdit::dateTimeChanged, d, [h] { NotifyParentNm(h, DTN_DATETIMECHANGE); });
        return;
    }
    if (auto* sp = dynamic_cast<QSpinBox*>(w)) {
        bool vertical = !(style & UDS_HORZ);
        QObject::connect(sp, qOverload<int>(&QSpinBox::valueChanged), sp,
                         [h, vertical](int v) { ScrollNotify(h, vertical, SB_THUMBPOSITION, v); });
        return;
    }
}

CWnd* ui_p::MakeWrapper(const std::string& cls)
{
    if (Is(cls, "Button")) return new CButton;
    if (Is(cls, "Edit")) return new CEdit;
    if (Is(cls, "Static")) return new CStatic;
    if (Is(cls, "ComboBox")) return new CComboBox;
    if (Is(cls, "ListBox")) return new CListBox;
    if (Is(cls, "SysListView32")) return new CListCtrl;
    if (Is(cls, "SysTreeView32")) return new CTreeCtrl;
    if (Is(cls, "msctls_progress32")) return new CProgressCtrl;
    if (Is(cls, "SysTabControl32")) return new CTabCtrl;
    if (Is(cls, "msctls_trackbar32")) return new CSliderCtrl;
    if (Is(cls, "ScrollBar")) return new CScrollBar;
    if (Is(cls, "SysDateTimePick32")) return new CDateTimeCtrl;
    if (Is(cls, "msctls_updown32")) return new CSpinButtonCtrl;
    return new CWnd;
}

bool ui_p::ControlGetText(QWidget* w, std::string& out)
{
    QString s;
    if (auto* g = dynamic_cast<QGroupBox*>(w))
        s = g->title();
    else if (auto* b = dynamic_cast<QAbstractButton*>(w))
        s = b->text();
    else if (auto* l = dynamic_cast<QLabel*>(w))
        s = l->text();
    else if (auto* e = dynamic_cast<QLineEdit*>(w))
        s = e->text();
    else if (auto* p = dynamic_cast<QPlainTextEdit*>(w))
        s = p->toPlainText();
    else if (auto* c = dynamic_cast<QComboBox*>(w))
        s = c->currentText();
    else if (auto* d = dynamic_cast<QDateTimeEdit*>(w))
        s = d->text();
    else
        return false;
    out = s.toStdString();
    return true;
}

bool ui_p::ControlSetText(QWidget* w, const std::string& text)
{
    QString s = QString::fromUtf8(text.c_str());
    if (auto* g = dynamic_cast<QGroupBox*>(w))
        g->setTitle(s);
    else if (auto* b = dynamic_cast<QAbstractButton*>(w))
        b->setText(s);
    else if (auto* l = dynamic_cast<QLabel*>(w))
        l->setText(QString(s)
                       .remove(QRegularExpression(QStringLiteral("&(?!&)")))
                       .replace(QStringLiteral("&&"), QStringLiteral("&")));
    else if (auto* e = dynamic_cast<QLineEdit*>(w))
        e->setText(s);
    else if (auto* p = dynamic_cast<QPlainTextEdit*>(w))
        p->setPlainText(s);
    else if (auto* c = dynamic_cast<QComboBox*>(w)) {
        if (c->isEditable())
            c->setEditText(s);
        else
            return true; // a drop-down list shows its selection only
    } else
        return false;
    return true;
}

bool ui_p::ButtonIsDown(QWidget* w)
{
    auto* b = dynamic_cast<QAbstractButton*>(w);
    return b && b->isDown();
}

bool ui_p::ControlDefProc(HWND, QWidget* w, UINT msg, WPARAM wp, LPARAM, LRESULT* result)
{
    auto* b = dynamic_cast<QAbstractButton*>(w);
    if (!b) return false;
    switch (msg) {
    case BM_GETCHECK:
        if (auto* c = dynamic_cast<QCheckBox*>(b))
            *result = c->checkState() == Qt::PartiallyChecked ? BST_INDETERMINATE
                      : c->isChecked()                        ? BST_CHECKED
                                                              : BST_UNCHECKED;
        else if (b->isCheckable())
            *result = b->isChecked() ? BST_CHECKED : BST_UNCHECKED;
        else
            *result = b->property("velkorCheck").toInt();
        return true;
    case BM_SETCHECK: {
        QSignalBlocker block(b);
        if (auto* c = dynamic_cast<QCheckBox*>(b))
            c->setCheckState(wp == BST_INDETERMINATE ? Qt::PartiallyChecked
                             : wp == BST_CHECKED     ? Qt::Checked
                                                     : Qt::Unchecked);
        else if (b->isCheckable())
            b->setChecked(wp == BST_CHECKED);
        else
            b->setProperty("velkorCheck", int(wp));
        *result = 0;
        return true;
    }
    case BM_GETSTATE: {
        LRESULT chk = 0;
        ControlDefProc(nullptr, w, BM_GETCHECK, 0, 0, &chk);
        *result = chk | (b->isDown() ? BST_PUSHED : 0) | (b->hasFocus() ? BST_FOCUS : 0);
        return true;
    }
    case BM_SETSTATE:
        b->setDown(wp != 0);
        *result = 0;
        return true;
    case BM_CLICK:
        b->click();
        *result = 0;
        return true;
    default:
        return false;
    }
}

// ---------------------------------------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CButton, CWnd)
IMPLEMENT_DYNAMIC(CStatic, CWnd)
IMPLEMENT_DYNAMIC(CEdit, CWnd)
IMPLEMENT_DYNAMIC(CComboBox, CWnd)
IMPLEMENT_DYNAMIC(CListBox, CWnd)
IMPLEMENT_DYNAMIC(CListCtrl, CWnd)
IMPLEMENT_DYNAMIC(CTreeCtrl, CWnd)
IMPLEMENT_DYNAMIC(CProgressCtrl, CWnd)
IMPLEMENT_DYNAMIC(CTabCtrl, CWnd)
IMPLEMENT_DYNAMIC(CSliderCtrl, CWnd)
IMPLEMENT_DYNAMIC(CScrollBar, CWnd)
IMPLEMENT_DYNAMIC(CDateTimeCtrl, CWnd)
IMPLEMENT_DYNAMIC(CSpinButtonCtrl, CWnd)

BOOL CButton::Create(LPCTSTR text, DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    return CWnd::Create("Button", text, style, rect, parent, id);
}

void CButton::SetButtonStyle(UINT style, BOOL redraw)
{
    ModifyStyle(0xFF, style & 0xFF);
    if (redraw) Invalidate();
}

HBITMAP CButton::SetBitmap(HBITMAP bmp)
{
    auto* b = W<QAbstractButton>(m_hWnd);
    if (!b || !bmp) return nullptr;
    b->setIcon(QIcon(QPixmap::fromImage(ui_p::Wrap(bmp).copy())));
    b->setIconSize(QSize(bmp->cx, bmp->cy));
    return nullptr;
}

BOOL CButton::OnChildNotify(UINT message, WPARAM, LPARAM lParam, LRESULT* result)
{
    if (message != WM_DRAWITEM) return FALSE;
    DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
    if (result) *result = TRUE;
    return TRUE;
}

BOOL CStatic::Create(LPCTSTR text, DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    return CWnd::Create("Static", text, style, rect, parent, id);
}

HBITMAP CStatic::SetBitmap(HBITMAP bmp)
{
    auto* l = W<QLabel>(m_hWnd);
    if (!l) return nullptr;
    if (bmp)
        l->setPixmap(QPixmap::fromImage(ui_p::Wrap(bmp).copy()));
    else
        l->clear();
    return nullptr;
}

HICON CStatic::SetIcon(HICON icon)
{
    auto* l = W<QLabel>(m_hWnd);
    if (!l || !icon || icon->shape) return nullptr;
    l->setPixmap(QPixmap::fromImage(ui_p::WrapIcon(icon).copy()));
    return nullptr;
}

BOOL CEdit::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    return CWnd::Create("Edit", "", style, rect, parent, id);
}

void CEdit::SetSel(int start, int end, BOOL)
{
    if (auto* e = W<QLineEdit>(m_hWnd)) {
        int n = int(e->text().size());
        if (start < 0) {
            e->deselect();
            return;
        }
        if (end < 0 || end > n) end = n;
        e->setSelection(start, end - start);
    }
}

void CEdit::GetSel(int& start, int& end) const
{
    start = end = 0;
    if (auto* e = W<QLineEdit>(m_hWnd)) {
        if (e->hasSelectedText()) {
            start = e->selectionStart();
            end = start + int(e->selectedText().size());
        } else {
            start = end = e->cursorPosition();
        }
    }
}

void CEdit::ReplaceSel(LPCTSTR text, BOOL)
{
    if (auto* e = W<QLineEdit>(m_hWnd)) e->insert(ui_p::Q(text));
    if (auto* p = W<QPlainTextEdit>(m_hWnd)) p->insertPlainText(ui_p::Q(text));
}

void CEdit::SetLimitText(UINT max)
{
    if (auto* e = W<QLineEdit>(m_hWnd)) e->setMaxLength(max ? int(std::min<UINT>(max, 32767)) : 32767);
}

BOOL CEdit::SetReadOnly(BOOL readOnly)
{
    if (auto* e = W<QLineEdit>(m_hWnd))
        e->setReadOnly(readOnly);
    else if (auto* p = W<QPlainTextEdit>(m_hWnd))
        p->setReadOnly(readOnly);
    else
        return FALSE;
    return TRUE;
}

int CEdit::GetLineCount() const
{
    if (auto* p = W<QPlainTextEdit>(m_hWnd)) return p->document()->blockCount();
    return 1;
}

// Combo box ----------------------------------------------------------------------------------------------------

BOOL CComboBox::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    return CWnd::Create("ComboBox", "", style, rect, parent, id);
}

int CComboBox::AddString(LPCTSTR text)
{
    auto* c = W<QComboBox>(m_hWnd);
    if (!c) return CB_ERR;
    QSignalBlocker block(c);
    c->addItem(ui_p::Q(text));
    return c->count() - 1;
}

int CComboBox::InsertString(int index, LPCTSTR text)
{
    auto* c = W<QComboBox>(m_hWnd);
    if (!c) return CB_ERR;
    if (index < 0 || index > c->count()) index = c->count();
    QSignalBlocker block(c);
    c->insertItem(index, ui_p::Q(text));
    return index;
}

int CComboBox::DeleteString(UINT index)
{
    auto* c = W<QComboBox>(m_hWnd);
    if (!c || int(index) >= c->count()) return CB_ERR;
    QSignalBlocker block(c);
    c->removeItem(int(index));
    return c->count();
}

void CComboBox::ResetContent()
{
    auto* c = W<QComboBox>(m_hWnd);
    if (!c) return;
    QSignalBlocker block(c);
    c->clear();
}

int CComboBox::GetCount() const
{
    auto* c = W<QComboBox>(m_hWnd);
    return c ? c->count() : CB_ERR;
}

int CComboBox::GetCurSel() const
{
    auto* c = W<QComboBox>(m_hWnd);
    return c ? c->currentIndex() : CB_ERR;
}

int CComboBox::SetCurSel(int index)
{
    auto* c = W<QComboBox>(m_hWnd);
    if (!c) return CB_ERR;
    QSignalBlocker block(c);
    if (index < 0 || index >= c->count()) {
        c->setCurrentIndex(-1);
        return CB_ERR;
    }
    c->setCurrentIndex(index);
    return index;
}

void CComboBox::GetLBText(int index, CString& text) const
{
    auto* c = W<QComboBox>(m_hWnd);
    text = c && index >= 0 && index < c->count() ? CString(c->itemText(index).toStdString()) : CString();
}

int CComboBox::GetLBTextLen(int index) const
{
    CString s;
    GetLBText(index, s);
    return s.GetLength();
}

int CComboBox::SetItemData(int index, uintptr_t data)
{
    auto* c = W<QComboBox>(m_hWnd);
    if (!c || index < 0 || index >= c->count()) return CB_ERR;
    c->setItemData(index, QVariant::fromValue<qulonglong>(data));
    return 0;
}

uintptr_t CComboBox::GetItemData(int index) const
{
    auto* c = W<QComboBox>(m_hWnd);
    if (!c || index < 0 || index >= c->count()) return uintptr_t(CB_ERR);
    return uintptr_t(c->itemData(index).toULongLong());
}

int CComboBox::FindStringExact(int start, LPCTSTR text) const
{
    auto* c = W<QComboBox>(m_hWnd);
    if (!c) return CB_ERR;
    QString t = ui_p::Q(text);
    int n = c->count();
    for (int k = 1; k <= n; ++k) {
        int i = (start + k) % n;
        if (start < 0) i = k - 1;
        if (c->itemText(i).compare(t, Qt::CaseInsensitive) == 0) return i;
    }
    return CB_ERR;
}

int CComboBox::SelectString(int start, LPCTSTR text)
{
    auto* c = W<QComboBox>(m_hWnd);
    if (!c) return CB_ERR;
    QString t = ui_p::Q(text);
    for (int i = std::max(0, start + 1); i < c->count(); ++i)
        if (c->itemText(i).startsWith(t, Qt::CaseInsensitive)) return SetCurSel(i);
    return CB_ERR;
}

void CComboBox::ShowDropDown(BOOL show)
{
    auto* c = W<QComboBox>(m_hWnd);
    if (!c) return;
    if (show)
        c->showPopup();
    else
        c->hidePopup();
}

// List box ------------------------------------------------------------------------------------------------------

BOOL CListBox::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    return CWnd::Create("ListBox", "", style, rect, parent, id);
}

int CListBox::AddString(LPCTSTR text)
{
    auto* l = W<QListWidget>(m_hWnd);
    if (!l) return LB_ERR;
    QSignalBlocker block(l);
    auto* it = new QListWidgetItem(ui_p::Q(text));
    l->addItem(it);
    return l->row(it);
}

int CListBox::InsertString(int index, LPCTSTR text)
{
    auto* l = W<QListWidget>(m_hWnd);
    if (!l) return LB_ERR;
    if (index < 0 || index > l->count()) index = l->count();
    QSignalBlocker block(l);
    l->insertItem(index, ui_p::Q(text));
    return index;
}

int CListBox::DeleteString(UINT index)
{
    auto* l = W<QListWidget>(m_hWnd);
    if (!l || int(index) >= l->count()) return LB_ERR;
    QSignalBlocker block(l);
    delete l->takeItem(int(index));
    return l->count();
}

void CListBox::ResetContent()
{
    auto* l = W<QListWidget>(m_hWnd);
    if (!l) return;
    QSignalBlocker block(l);
    l->clear();
}

int CListBox::GetCount() const
{
    auto* l = W<QListWidget>(m_hWnd);
    return l ? l->count() : LB_ERR;
}

int CListBox::GetCurSel() const
{
    auto* l = W<QListWidget>(m_hWnd);
    return l ? l->currentRow() : LB_ERR;
}

int CListBox::SetCurSel(int index)
{
    auto* l = W<QListWidget>(m_hWnd);
    if (!l) return LB_ERR;
    QSignalBlocker block(l);
    if (index < 0 || index >= l->count()) {
        l->setCurrentRow(-1);
        l->clearSelection();
        return LB_ERR;
    }
    l->setCurrentRow(index);
    return index;
}

void CListBox::GetText(int index, CString& text) const
{
    auto* l = W<QListWidget>(m_hWnd);
    text = l && index >= 0 && index < l->count() ? CString(l->item(index)->text().toStdString()) : CString();
}

int CListBox::SetItemData(int index, uintptr_t data)
{
    auto* l = W<QListWidget>(m_hWnd);
    if (!l || index < 0 || index >= l->count()) return LB_ERR;
    l->item(index)->setData(Qt::UserRole, QVariant::fromValue<qulonglong>(data));
    return 0;
}

uintptr_t CListBox::GetItemData(int index) const
{
    auto* l = W<QListWidget>(m_hWnd);
    if (!l || index < 0 || index >= l->count()) return uintptr_t(LB_ERR);
    return uintptr_t(l->item(index)->data(Qt::UserRole).toULongLong());
}

int CListBox::GetSel(int index) const
{
    auto* l = W<QListWidget>(m_hWnd);
    if (!l || index < 0 || index >= l->count()) return LB_ERR;
    return l->item(index)->isSelected() ? 1 : 0;
}

int CListBox::SetSel(int index, BOOL select)
{
    auto* l = W<QListWidget>(m_hWnd);
    if (!l) return LB_ERR;
    QSignalBlocker block(l);
    if (index < 0) {
        for (int i = 0; i < l->count(); ++i)
            l->item(i)->setSelected(select);
        return 0;
    }
    if (index >= l->count()) return LB_ERR;
    l->item(index)->setSelected(select);
    return 0;
}

int CListBox::GetSelCount() const
{
    auto* l = W<QListWidget>(m_hWnd);
    return l ? int(l->selectedItems().size()) : LB_ERR;
}

// List view -----------------------------------------------------------------------------------------------------

BOOL CListCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    return CWnd::Create("SysListView32", "", style, rect, parent, id);
}

int CListCtrl::InsertColumn(int col, LPCTSTR heading, int format, int width, int)
{
    auto* t = W<QTreeWidget>(m_hWnd);
    if (!t) return -1;
    int n = t->columnCount();
    if (col < 0 || col > n) col = n;
    QTreeWidgetItem* hdr = t->headerItem();
    QStringList labels;
    for (int i = 0; i < n; ++i)
        labels << hdr->text(i);
    labels.insert(col, QString::fromUtf8(heading ? heading : ""));
    t->setColumnCount(n + 1);
    t->setHeaderLabels(labels);
    hdr->setTextAlignment(col, format == LVCFMT_RIGHT    ? Qt::AlignRight
                               : format == LVCFMT_CENTER ? Qt::AlignHCenter
                                                         : Qt::AlignLeft);
    if (width >= 0) t->setColumnWidth(col, width);
    return col;
}

BOOL CListCtrl::DeleteColumn(int col)
{
    auto* t = W<QTreeWidget>(m_hWnd);
    if (!t || col < 0 || col >= t->columnCount()) return FALSE;
    QStringList labels;
    for (int i = 0; i < t->columnCount(); ++i)
        if (i != col) labels << t->headerItem()->text(i);
    t->setColumnCount(t->columnCount() - 1);
    t->setHeaderLabels(labels);
    return TRUE;
}

int CListCtrl::GetColumnCount() const
{
    auto* t = W<QTreeWidget>(m_hWnd);
    return t ? t->columnCount() : 0;
}

int CListCtrl::InsertItem(int item, LPCTSTR text)
{
    auto* t = W<QTreeWidget>(m_hWnd);
    if (!t) return -1;
    if (t->columnCount() == 0) t->setColumnCount(1);
    int n = t->topLevelItemCount();
    if (item < 0 || item > n) item = n;
    QSignalBlocker block(t);
    auto* it = new QTreeWidgetItem;
    it->setText(0, ui_p::Q(text));
    if (m_exStyle & LVS_EX_CHECKBOXES) it->setCheckState(0, Qt::Unchecked);
    t->insertTopLevelItem(item, it);
    return item;
}

BOOL CListCtrl::SetItemText(int item, int subItem, LPCTSTR text)
{
    QTreeWidgetItem* it = ListRow(m_hWnd, item);
    if (!it || subItem < 0 || subItem >= it->treeWidget()->columnCount()) return FALSE;
    it->setText(subItem, ui_p::Q(text));
    return TRUE;
}

CString CListCtrl::GetItemText(int item, int subItem) const
{
    QTreeWidgetItem* it = ListRow(m_hWnd, item);
    return it ? CString(it->text(subItem).toStdString()) : CString();
}

int CListCtrl::GetItemCount() const
{
    auto* t = W<QTreeWidget>(m_hWnd);
    return t ? t->topLevelItemCount() : 0;
}

BOOL CListCtrl::DeleteItem(int item)
{
    auto* t = W<QTreeWidget>(m_hWnd);
    if (!t || item < 0 || item >= t->topLevelItemCount()) return FALSE;
    QSignalBlocker block(t);
    delete t->takeTopLevelItem(item);
    return TRUE;
}

BOOL CListCtrl::DeleteAllItems()
{
    auto* t = W<QTreeWidget>(m_hWnd);
    if (!t) return FALSE;
    QSignalBlocker block(t);
    t->clear();
    return TRUE;
}

int CListCtrl::GetNextItem(int start, UINT flags) const
{
    auto* t = W<QTreeWidget>(m_hWnd);
    if (!t) return -1;
    for (int i = start + 1; i < t->topLevelItemCount(); ++i)
        if (!(flags & LVNI_SELECTED) || t->topLevelItem(i)->isSelected()) return i;
    return -1;
}

int CListCtrl::GetSelectionMark() const
{
    auto* t = W<QTreeWidget>(m_hWnd);
    if (!t || !t->currentItem()) return -1;
    return t->indexOfTopLevelItem(t->currentItem());
}

BOOL CListCtrl::SetItemState(int item, UINT state, UINT mask)
{
    QTreeWidgetItem* it = ListRow(m_hWnd, item);
    if (!it) return FALSE;
    QTreeWidget* t = it->treeWidget();
    QSignalBlocker block(t);
    if (mask & LVIS_SELECTED) it->setSelected(state & LVIS_SELECTED);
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
    it->setData(0, Qt::UserRole, QVariant::fromValue<qulonglong>(data));
    return TRUE;
}

uintptr_t CListCtrl::GetItemData(int item) const
{
    QTreeWidgetItem* it = ListRow(m_hWnd, item);
    return it ? uintptr_t(it->data(0, Qt::UserRole).toULongLong()) : 0;
}

DWORD CListCtrl::SetExtendedStyle(DWORD style)
{
    DWORD old = m_exStyle;
    m_exStyle = style;
    if (auto* t = W<QTreeWidget>(m_hWnd)) t->setSelectionBehavior(QAbstractItemView::SelectRows);
    return old;
}

BOOL CListCtrl::EnsureVisible(int item, BOOL)
{
    QTreeWidgetItem* it = ListRow(m_hWnd, item);
    if (!it) return FALSE;
    it->treeWidget()->scrollToItem(it);
    return TRUE;
}

BOOL CListCtrl::GetCheck(int item) const
{
    QTreeWidgetItem* it = ListRow(m_hWnd, item);
    return it && it->checkState(0) == Qt::Checked;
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
    auto* t = W<QTreeWidget>(m_hWnd);
    if (!t) return nullptr;
    QSignalBlocker block(t);
    auto* it = new QTreeWidgetItem;
    it->setText(0, ui_p::Q(text));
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
    auto* t = W<QTreeWidget>(m_hWnd);
    if (!t || !item) return FALSE;
    QSignalBlocker block(t);
    if (item == TVI_ROOT) {
        t->clear();
        return TRUE;
    }
    delete TreeItem(item);
    return TRUE;
}

BOOL CTreeCtrl::DeleteAllItems()
{
    return DeleteItem(TVI_ROOT);
}

HTREEITEM CTreeCtrl::GetRootItem() const
{
    auto* t = W<QTreeWidget>(m_hWnd);
    return t && t->topLevelItemCount() ? TreeHandle(t->topLevelItem(0)) : nullptr;
}

HTREEITEM CTreeCtrl::GetChildItem(HTREEITEM item) const
{
    if (!item) return nullptr;
    if (item == TVI_ROOT) return GetRootItem();
    QTreeWidgetItem* it = TreeItem(item);
    return it->childCount() ? TreeHandle(it->child(0)) : nullptr;
}

HTREEITEM CTreeCtrl::GetNextSiblingItem(HTREEITEM item) const
{
    auto* t = W<QTreeWidget>(m_hWnd);
    if (!t || !item) return nullptr;
    QTreeWidgetItem* it = TreeItem(item);
    QTreeWidgetItem* p = it->parent();
    int i = p ? p->indexOfChild(it) : t->indexOfTopLevelItem(it);
    int n = p ? p->childCount() : t->topLevelItemCount();
    if (i < 0 || i + 1 >= n) return nullptr;
    return TreeHandle(p ? p->child(i + 1) : t->topLevelItem(i + 1));
}

HTREEITEM CTreeCtrl::GetParentItem(HTREEITEM item) const
{
    return item ? TreeHandle(TreeItem(item)->parent()) : nullptr;
}

HTREEITEM CTreeCtrl::GetSelectedItem() const
{
    auto* t = W<QTreeWidget>(m_hWnd);
    return t ? TreeHandle(t->currentItem()) : nullptr;
}

BOOL CTreeCtrl::SelectItem(HTREEITEM item)
{
    auto* t = W<QTreeWidget>(m_hWnd);
    if (!t) return FALSE;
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
    TreeItem(item)->setText(0, ui_p::Q(text));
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

BOOL CTreeCtrl::Expand(HTREEITEM item, UINT code)
{
    if (!item) return FALSE;
    QTreeWidgetItem* it = TreeItem(item);
    bool expand = code == TVE_EXPAND || (code == TVE_TOGGLE && !it->isExpanded());
    it->setExpanded(expand);
    return TRUE;
}

BOOL CTreeCtrl::ItemHasChildren(HTREEITEM item) const
{
    return item && TreeItem(item)->childCount() > 0;
}

UINT CTreeCtrl::GetCount() const
{
    auto* t = W<QTreeWidget>(m_hWnd);
    if (!t) return 0;
    UINT n = 0;
    for (QTreeWidgetItemIterator it(t); *it; ++it)
        ++n;
    return n;
}

// Progress, tab, slider, scroll bar, date-time, up-down ----------------------------------------------------------

BOOL CProgressCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    return CWnd::Create("msctls_progress32", "", style, rect, parent, id);
}

void CProgressCtrl::SetRange32(int lower, int upper)
{
    if (auto* p = W<QProgressBar>(m_hWnd)) p->setRange(lower, upper);
}

void CProgressCtrl::GetRange(int& lower, int& upper) const
{
    auto* p = W<QProgressBar>(m_hWnd);
    lower = p ? p->minimum() : 0;
    upper = p ? p->maximum() : 0;
}

int CProgressCtrl::SetPos(int pos)
{
    auto* p = W<QProgressBar>(m_hWnd);
    if (!p) return 0;
    int old = p->value();
    p->setValue(std::clamp(pos, p->minimum(), p->maximum()));
    return old;
}

int CProgressCtrl::GetPos() const
{
    auto* p = W<QProgressBar>(m_hWnd);
    return p ? p->value() : 0;
}

int CProgressCtrl::OffsetPos(int delta)
{
    return SetPos(GetPos() + delta);
}
int CProgressCtrl::SetStep(int step)
{
    return std::exchange(m_step, step);
}

int CProgressCtrl::StepIt()
{
    auto* p = W<QProgressBar>(m_hWnd);
    if (!p) return 0;
    int old = p->value();
    int next = old + m_step;
    // Stepping past the end starts again from the beginning, as the platform's control does.
    if (next > p->maximum()) next = p->minimum() + (next - p->maximum());
    p->setValue(next);
    return old;
}

BOOL CTabCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    return CWnd::Create("SysTabControl32", "", style, rect, parent, id);
}

int CTabCtrl::InsertItem(int item, LPCTSTR text)
{
    auto* t = W<QTabBar>(m_hWnd);
    if (!t) return -1;
    QSignalBlocker block(t);
    return t->insertTab(item, ui_p::Q(text));
}

BOOL CTabCtrl::DeleteItem(int item)
{
    auto* t = W<QTabBar>(m_hWnd);
    if (!t || item < 0 || item >= t->count()) return FALSE;
    QSignalBlocker block(t);
    t->removeTab(item);
    return TRUE;
}

BOOL CTabCtrl::DeleteAllItems()
{
    auto* t = W<QTabBar>(m_hWnd);
    if (!t) return FALSE;
    QSignalBlocker block(t);
    while (t->count())
        t->removeTab(0);
    return TRUE;
}

int CTabCtrl::GetItemCount() const
{
    auto* t = W<QTabBar>(m_hWnd);
    return t ? t->count() : 0;
}

int CTabCtrl::GetCurSel() const
{
    auto* t = W<QTabBar>(m_hWnd);
    return t ? t->currentIndex() : -1;
}

int CTabCtrl::SetCurSel(int item)
{
    auto* t = W<QTabBar>(m_hWnd);
    if (!t || item < 0 || item >= t->count()) return -1;
    QSignalBlocker block(t);
    int old = t->currentIndex();
    t->setCurrentIndex(item);
    return old;
}

CString CTabCtrl::GetItemText(int item) const
{
    auto* t = W<QTabBar>(m_hWnd);
    return t && item >= 0 && item < t->count() ? CString(t->tabText(item).toStdString()) : CString();
}

BOOL CSliderCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    return CWnd::Create("msctls_trackbar32", "", style, rect, parent, id);
}

void CSliderCtrl::SetRange(int minVal, int maxVal, BOOL)
{
    if (auto* s = W<QSlider>(m_hWnd)) {
        QSignalBlocker block(s);
        s->setRange(minVal, maxVal);
    }
}

int CSliderCtrl::GetRangeMin() const
{
    auto* s = W<QSlider>(m_hWnd);
    return s ? s->minimum() : 0;
}

int CSliderCtrl::GetRangeMax() const
{
    auto* s = W<QSlider>(m_hWnd);
    return s ? s->maximum() : 0;
}

void CSliderCtrl::SetPos(int pos)
{
    if (auto* s = W<QSlider>(m_hWnd)) {
        QSignalBlocker block(s);
        s->setValue(pos);
    }
}

int CSliderCtrl::GetPos() const
{
    auto* s = W<QSlider>(m_hWnd);
    return s ? s->sliderPosition() : 0;
}

int CSliderCtrl::SetPageSize(int size)
{
    auto* s = W<QSlider>(m_hWnd);
    if (!s) return 0;
    int old = s->pageStep();
    s->setPageStep(size);
    return old;
}

int CSliderCtrl::SetLineSize(int size)
{
    auto* s = W<QSlider>(m_hWnd);
    if (!s) return 0;
    int old = s->singleStep();
    s->setSingleStep(size);
    return old;
}

void CSliderCtrl::SetTicFreq(int freq)
{
    if (auto* s = W<QSlider>(m_hWnd)) {
        s->setTickInterval(freq);
        s->setTickPosition(QSlider::TicksBelow);
    }
}

BOOL CScrollBar::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    return CWnd::Create("ScrollBar", "", style, rect, parent, id);
}

void CScrollBar::SetScrollRange(int minPos, int maxPos, BOOL)
{
    if (auto* s = W<QScrollBar>(m_hWnd)) {
        QSignalBlocker block(s);
        s->setRange(minPos, maxPos);
    }
}

void CScrollBar::GetScrollRange(int* minPos, int* maxPos) const
{
    auto* s = W<QScrollBar>(m_hWnd);
    if (minPos) *minPos = s ? s->minimum() : 0;
    if (maxPos) *maxPos = s ? s->maximum() : 0;
}

int CScrollBar::SetScrollPos(int pos, BOOL)
{
    auto* s = W<QScrollBar>(m_hWnd);
    if (!s) return 0;
    QSignalBlocker block(s);
    int old = s->value();
    s->setValue(pos);
    return old;
}

int CScrollBar::GetScrollPos() const
{
    auto* s = W<QScrollBar>(m_hWnd);
    return s ? s->sliderPosition() : 0;
}

BOOL CDateTimeCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    return CWnd::Create("SysDateTimePick32", "", style, rect, parent, id);
}

BOOL CDateTimeCtrl::SetTime(const SYSTEMTIME* st)
{
    auto* d = W<QDateTimeEdit>(m_hWnd);
    if (!d || !st) return FALSE;
    QDateTime dt(QDate(st->wYear, st->wMonth, st->wDay), QTime(st->wHour, st->wMinute, st->wSecond, st->wMilliseconds));
    if (!dt.isValid()) return FALSE;
    QSignalBlocker block(d);
    d->setDateTime(dt);
    return TRUE;
}

DWORD CDateTimeCtrl::GetTime(SYSTEMTIME* st) const
{
    auto* d = W<QDateTimeEdit>(m_hWnd);
    if (!d || !st) return 1;
    QDateTime dt = d->dateTime();
    *st = SYSTEMTIME{uint16_t(dt.date().year()),   uint16_t(dt.date().month()), uint16_t(dt.date().dayOfWeek() % 7),
                     uint16_t(dt.date().day()),    uint16_t(dt.time().hour()),  uint16_t(dt.time().minute()),
                     uint16_t(dt.time().second()), uint16_t(dt.time().msec())};
    return 0;
}

BOOL CDateTimeCtrl::SetFormat(LPCTSTR format)
{
    auto* d = W<QDateTimeEdit>(m_hWnd);
    if (!d || !format) return FALSE;
    d->setDisplayFormat(QString::fromUtf8(format));
    return TRUE;
}

BOOL CSpinButtonCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    return CWnd::Create("msctls_updown32", "", style, rect, parent, id);
}

void CSpinButtonCtrl::SetRange32(int lower, int upper)
{
    if (auto* s = W<QSpinBox>(m_hWnd)) {
        QSignalBlocker block(s);
        s->setRange(std::min(lower, upper), std::max(lower, upper));
    }
}

void CSpinButtonCtrl::GetRange32(int& lower, int& upper) const
{
    auto* s = W<QSpinBox>(m_hWnd);
    lower = s ? s->minimum() : 0;
    upper = s ? s->maximum() : 0;
}

int CSpinButtonCtrl::SetPos32(int pos)
{
    auto* s = W<QSpinBox>(m_hWnd);
    if (!s) return 0;
    QSignalBlocker block(s);
    int old = s->value();
    s->setValue(pos);
    return old;
}

int CSpinButtonCtrl::GetPos32(BOOL* error) const
{
    auto* s = W<QSpinBox>(m_hWnd);
    if (error) *error = s ? FALSE : TRUE;
    return s ? s->value() : 0;
}
