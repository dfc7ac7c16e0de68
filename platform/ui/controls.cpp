// The kinds of control: the toolkit widget of each window class, its notifications to the parent, its text and
// the default processing of button messages.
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
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTreeWidget>
#include <algorithm>
#include <cstring>
#include <map>
#include <strings.h>

#include "platform/kernel/clock.h"
#include "platform/ui/header.h"
#include "platform/ui/internal/controls.h"
#include "platform/ui/internal/window.h"

using namespace ui_p;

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

Qt::Alignment EditAlign(DWORD style)
{
    if ((style & 3) == ES_CENTER) return Qt::AlignCenter;
    if ((style & 3) == ES_RIGHT) return Qt::AlignRight | Qt::AlignVCenter;
    return Qt::AlignLeft | Qt::AlignVCenter;
}

} // namespace

namespace {

// The standard controls, given to the windows while the library loads.
class StandardControls final : public ui_p::ControlKinds
{
  public:
    QWidget* CreateWidget(const std::string& cls, DWORD style, QWidget* parent) override;
    void Connect(HWND h, QWidget* w, const std::string& cls, DWORD style) override;
    CWnd* MakeWrapper(const std::string& cls) override;
    bool GetText(QWidget* w, std::string& out) override;
    bool SetText(QWidget* w, const std::string& text) override;
    bool DefProc(HWND h, QWidget* w, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    bool ButtonIsDown(QWidget* w) override;
    void StyleChanged(const std::string& cls, QWidget* w, DWORD old, DWORD now) override;
};

StandardControls g_standardControls;
const bool g_controlsGiven = ui_p::SetControlKinds(&g_standardControls);

} // namespace

// A list view's header keeps its height when the list has no columns yet, as the platform's header does.
class ListHeader : public QHeaderView
{
  public:
    explicit ListHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent)
    {
        setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    }
    QSize sizeHint() const override
    {
        QSize s = QHeaderView::sizeHint();
        s.setHeight(std::max(s.height(), fontMetrics().height() + 6));
        return s;
    }
};

// The colours of an edit: before each paint its parent is asked (WM_CTLCOLOR, the control's own handler when the
// parent leaves it); an answer paints the text in the colour left in the device context and the background in the
// brush's colour. Without an answer the edit keeps the colours it had.
class EditColours : public QObject
{
  public:
    EditColours(HWND h, QLineEdit* edit) : QObject(edit), m_h(h), m_edit(edit), m_own(edit->palette())
    {
        edit->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() == QEvent::Paint && watched == m_edit) Ask();
        return false;
    }

  private:
    void Ask()
    {
        Rec* r = RecOf(m_h);
        if (!r || !r->parent || !Alive(r->parent)) return;
        CDC dc;
        if (!dc.CreateCompatibleDC(nullptr)) return;
        dc.SetTextColor(GetSysColor(COLOR_WINDOWTEXT));
        dc.SetBkColor(GetSysColor(COLOR_WINDOW));
        AFX_CTLCOLOR cc{m_h, dc.GetSafeHdc(), CTLCOLOR_EDIT};
        auto* brush = reinterpret_cast<CBrush*>(SendMessage(r->parent, WM_CTLCOLOR, 0, reinterpret_cast<LPARAM>(&cc)));
        QPalette pal = m_own;
        if (brush) {
            const COLORREF text = dc.GetTextColor();
            const COLORREF bk = brush->GetKind() == CBrush::Kind::Solid ? brush->Color() : dc.GetBkColor();
            pal.setColor(QPalette::Text, QColor(GetRValue(text), GetGValue(text), GetBValue(text)));
            pal.setColor(QPalette::Base, QColor(GetRValue(bk), GetGValue(bk), GetBValue(bk)));
        }
        // Only a change repaints (a palette set inside the paint would otherwise ask again without end).
        if (pal != m_edit->palette()) m_edit->setPalette(pal);
    }

    HWND m_h;
    QLineEdit* m_edit;
    QPalette m_own;
};

// Custom draw of a list view: before each paint the parent is asked (pre-paint stage); when it answers
// CDRF_NOTIFYITEMDRAW it is asked again for each row painted (item pre-paint stage) and the row is painted in the
// text and background colours it leaves in the record.
class ListCustomDraw : public QStyledItemDelegate
{
  public:
    ListCustomDraw(HWND h, QTreeWidget* list) : QStyledItemDelegate(list), m_h(h), m_viewport(list->viewport())
    {
        m_viewport->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* e) override
    {
        // Only the viewport's paint reaches the list (other events may come while the list is being destroyed).
        if (e->type() == QEvent::Paint && watched == m_viewport) {
            NMCUSTOMDRAW nm{};
            nm.hdr.code = NM_CUSTOMDRAW;
            nm.dwDrawStage = CDDS_PREPAINT;
            const QRect r = m_viewport->rect();
            nm.rc = RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
            m_itemDraw = (ui_p::NotifyParentRecord(m_h, &nm.hdr) & CDRF_NOTIFYITEMDRAW) != 0;
            m_rows.clear();
            if (ui_p::TextListened()) ui_p::TellWindowRepainted(m_h, CRect(nm.rc));
        }
        return QStyledItemDelegate::eventFilter(watched, e);
    }

  protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        if (!m_itemDraw) return;
        const int row = index.row();
        auto it = m_rows.find(row);
        if (it == m_rows.end()) it = m_rows.emplace(row, AskRow(index, option->rect)).first;
        option->backgroundBrush =
            QBrush(QColor(GetRValue(it->second.bk), GetGValue(it->second.bk), GetBValue(it->second.bk)));
        const QColor text(GetRValue(it->second.text), GetGValue(it->second.text), GetBValue(it->second.text));
        option->palette.setColor(QPalette::Text, text);
        option->palette.setColor(QPalette::WindowText, text);
        if (ui_p::TextListened() && !option->text.trimmed().isEmpty()) {
            ui_p::TextPainted t;
            t.window = m_h;
            t.text = option->text.toStdString();
            t.colour = it->second.text;
            t.groundPainted = true;
            t.ground = it->second.bk;
            ui_p::TellTextPainted(t);
        }
    }

  private:
    struct Colours
    {
        COLORREF text, bk;
    };
    Colours AskRow(const QModelIndex& index, const QRect& cell) const
    {
        NMLVCUSTOMDRAW nm{};
        nm.nmcd.hdr.code = NM_CUSTOMDRAW;
        nm.nmcd.dwDrawStage = CDDS_ITEMPREPAINT;
        nm.nmcd.rc = RECT{0, cell.top(), m_viewport->width(), cell.top() + cell.height()};
        nm.nmcd.dwItemSpec = UINT_PTR(index.row());
        nm.nmcd.lItemlParam = LPARAM(index.sibling(index.row(), 0).data(Qt::UserRole).toULongLong());
        // The row starts in the list's own text colour.
        const QColor text = m_viewport->parentWidget()->palette().color(QPalette::Text);
        nm.clrText = RGB(text.red(), text.green(), text.blue());
        nm.clrTextBk = GetSysColor(COLOR_WINDOW);
        (void)ui_p::NotifyParentRecord(m_h, &nm.nmcd.hdr);
        return {nm.clrText, nm.clrTextBk};
    }

    HWND m_h;
    QWidget* m_viewport;
    bool m_itemDraw = false;
    // The colours each row was given in this paint.
    mutable std::map<int, Colours> m_rows;
};

QWidget* StandardControls::CreateWidget(const std::string& cls, DWORD style, QWidget* parent)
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
            e->setFrameShape(QFrame::NoFrame);
            return e;
        }
        auto* e = new QLineEdit(parent);
        e->setReadOnly(style & ES_READONLY);
        e->setAlignment(EditAlign(style));
        if (style & ES_PASSWORD) e->setEchoMode(QLineEdit::Password);
        if (style & ES_NUMBER)
            e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), e));
        // The border is the window's non-client part: drawn by the default processing of WM_NCPAINT only.
        e->setFrame(false);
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
        t->setHeader(new ListHeader(t));
        t->setHeaderHidden((style & 3) != LVS_REPORT);
        // Columns keep the widths they were given; the header shows a blank rest after the last one.
        t->header()->setStretchLastSection(false);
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

// The width of a line edit's border (one pixel for WS_BORDER, two for the sunken client edge): the text keeps
// clear of what WM_NCPAINT draws there.
static int EditBorderWidth(HWND h, DWORD style)
{
    Rec* r = RecOf(h);
    return ((style & WS_BORDER) ? 1 : 0) + (r && (r->exStyle & WS_EX_CLIENTEDGE) ? 2 : 0);
}

void StandardControls::Connect(HWND h, QWidget* w, const std::string& cls, DWORD style)
{
    if (auto* b = dynamic_cast<QAbstractButton*>(w)) {
        QObject::connect(b, &QAbstractButton::clicked, b, [h] { NotifyParent(h, BN_CLICKED); });
        return;
    }
    if (auto* e = dynamic_cast<QLineEdit*>(w)) {
        QObject::connect(e, &QLineEdit::textChanged, e, [h] { NotifyParent(h, EN_CHANGE); });
        new EditColours(h, e);
        int n = EditBorderWidth(h, style);
        e->setTextMargins(n, n, n, n);
        return;
    }
    if (auto* e = dynamic_cast<QPlainTextEdit*>(w)) {
        // (The document's own margin keeps the text clear of the border.)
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
        // A list view tells a right click on its rows when the button comes up; a tree when its menu is asked for.
        if (list)
            InstallRightClickNotify(h, t->viewport());
        else
            QObject::connect(t, &QWidget::customContextMenuRequested, t, [h] { NotifyParentNm(h, NM_RCLICK); });
        QObject::connect(t, &QTreeWidget::currentItemChanged, t,
                         [h, list] { NotifyParentNm(h, list ? LVN_ITEMCHANGED : TVN_SELCHANGED); });
        if (!list) {
            QObject::connect(t, &QTreeWidget::itemExpanded, t,
                             [h](QTreeWidgetItem* it) { TreeExpandNotify(h, it, TVE_EXPAND); });
            QObject::connect(t, &QTreeWidget::itemCollapsed, t,
                             [h](QTreeWidgetItem* it) { TreeExpandNotify(h, it, TVE_COLLAPSE); });
        }
        // A list view's header is a window of its own: the header's viewport, where it paints and takes input.
        if (list) {
            t->setItemDelegate(new ListCustomDraw(h, t));
            bool shown = (style & 3) == LVS_REPORT;
            AdoptWidget(t->header()->viewport(), h, "SysHeader32", WS_CHILD | (shown ? WS_VISIBLE : 0), 0);
        }
        return;
    }
    if (auto* tb = dynamic_cast<QTabBar*>(w)) {
        QObject::connect(tb, &QTabBar::currentChanged, tb, [h] { NotifyParentNm(h, TCN_SELCHANGE); });
        InstallRightClickNotify(h, tb);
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
            NotifyParentNm(h, NM_RELEASEDCAPTURE);
        });
        // A click on the groove moves the thumb without a drag; its release ends the interaction just the same.
        InstallSliderReleaseNotify(h, s);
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

void StandardControls::StyleChanged(const std::string& cls, QWidget* w, DWORD old, DWORD now)
{
    // A list view shows its header in report mode only.
    if (Is(cls, "SysListView32") && ((old ^ now) & 3))
        if (auto* t = dynamic_cast<QTreeWidget*>(w)) t->setHeaderHidden((now & 3) != LVS_REPORT);
}

CWnd* StandardControls::MakeWrapper(const std::string& cls)
{
    if (Is(cls, "Button")) return new CButton;
    if (Is(cls, "Edit")) return new CEdit;
    if (Is(cls, "Static")) return new CStatic;
    if (Is(cls, "ComboBox")) return new CComboBox;
    if (Is(cls, "ListBox")) return new CListBox;
    if (Is(cls, "SysListView32")) return new CListCtrl;
    if (Is(cls, "SysHeader32")) return new CHeaderCtrl;
    if (Is(cls, "SysTreeView32")) return new CTreeCtrl;
    if (Is(cls, "msctls_progress32")) return new CProgressCtrl;
    if (Is(cls, "SysTabControl32")) return new CTabCtrl;
    if (Is(cls, "msctls_trackbar32")) return new CSliderCtrl;
    if (Is(cls, "ScrollBar")) return new CScrollBar;
    if (Is(cls, "SysDateTimePick32")) return new CDateTimeCtrl;
    if (Is(cls, "msctls_updown32")) return new CSpinButtonCtrl;
    return new CWnd;
}

bool StandardControls::GetText(QWidget* w, std::string& out)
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

bool StandardControls::SetText(QWidget* w, const std::string& text)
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

bool StandardControls::ButtonIsDown(QWidget* w)
{
    auto* b = dynamic_cast<QAbstractButton*>(w);
    return b && b->isDown();
}

bool StandardControls::DefProc(HWND, QWidget* w, UINT msg, WPARAM wp, LPARAM, LRESULT* result)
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
        DefProc(nullptr, w, BM_GETCHECK, 0, 0, &chk);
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
