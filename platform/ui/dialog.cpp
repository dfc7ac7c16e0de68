/*
 * Builds the framework's dialog layer on the Qt widget toolkit: message boxes, the file, colour
 * and font dialogs, dialog data exchange with validation, and dialogs made from templates.
 * Questions for the user go through ThePerson(); the CPerson methods here show toolkit dialogs, or
 * return a default answer without showing anything on a headless display. The file, colour and
 * font dialogs first install the resource chain's language through SpeakTheChainsLanguage.
 * CDialog::Build turns a CDialogTemplate into a window and its controls, sized in dialog units
 * scaled from the template's font, then sends WM_INITDIALOG, whose default handler fills the
 * controls through UpdateData(FALSE). OnOK reads them back through UpdateData(TRUE) and ends the
 * dialog only when no DDX or DDV call failed; each DDX call records its control in CDataExchange,
 * so a later failure can name that field and focus it.
 */
#include "platform/ui/dialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QFontDialog>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTranslator>
#include <QWidget>
#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <strings.h>

#include "platform/kernel/clock.h"
#include "platform/kernel/log.h"
#include "platform/ui/controls.h"
#include "platform/ui/internal/dispatch.h"
#include "platform/ui/internal/window.h"
#include "platform/ui/person.h"
#include "platform/ui/resource.h"

// ---------------------------------------------------------------------------------------------------------------
// The person's answers

namespace {

// The buttons of a message box in order, with the result each gives.
struct BoxButton
{
    // q is the toolkit's button and id is the IDOK-style result that pressing it returns; the
    // order of a BoxButtons list is what DefaultButtonIndex counts in.
    QMessageBox::StandardButton q;
    int id;
};
// The caption of a button in the language of the resource chain; the toolkit's own without one there.
UINT ButtonCaptionId(QMessageBox::StandardButton q)
{
    // Buttons other than these seven give 0, which names no caption string.
    switch (q) {
    case QMessageBox::Ok:
        return AFX_IDS_BUTTON_OK;
    case QMessageBox::Cancel:
        return AFX_IDS_BUTTON_CANCEL;
    case QMessageBox::Yes:
        return AFX_IDS_BUTTON_YES;
    case QMessageBox::No:
        return AFX_IDS_BUTTON_NO;
    case QMessageBox::Abort:
        return AFX_IDS_BUTTON_ABORT;
    case QMessageBox::Retry:
        return AFX_IDS_BUTTON_RETRY;
    case QMessageBox::Ignore:
        return AFX_IDS_BUTTON_IGNORE;
    default:
        return 0;
    }
}
std::vector<BoxButton> BoxButtons(UINT type)
{
    // Only the bits under MB_TYPEMASK choose the set; any other value, MB_OK included, gives OK
    // alone.
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL:
        return {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}};
    case MB_ABORTRETRYIGNORE:
        return {{QMessageBox::Abort, IDABORT}, {QMessageBox::Retry, IDRETRY}, {QMessageBox::Ignore, IDIGNORE}};
    case MB_YESNOCANCEL:
        return {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}};
    case MB_YESNO:
        return {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}};
    case MB_RETRYCANCEL:
        return {{QMessageBox::Retry, IDRETRY}, {QMessageBox::Cancel, IDCANCEL}};
    default:
        return {{QMessageBox::Ok, IDOK}};
    }
}
size_t DefaultButtonIndex(UINT type, size_t count)
{
    // Only MB_DEFBUTTON2 moves the default, and only when there is a second button:
    // MB_YESNO|MB_DEFBUTTON2 gives index 1 (IDNO), while MB_OK|MB_DEFBUTTON2 stays at 0 so the
    // index never runs past a one-button list.
    return (type & 0xF00) == MB_DEFBUTTON2 && count > 1 ? 1 : 0;
}

} // namespace

// The answer a box gives when nobody is asked: MB_YESNOCANCEL|MB_DEFBUTTON2 gives IDNO and MB_OK
// gives IDOK.
int MessageBoxDefaultResult(UINT type)
{
    std::vector<BoxButton> buttons = BoxButtons(type);
    return buttons[DefaultButtonIndex(type, buttons.size())].id;
}

int CPerson::AnswerMessageBox(const std::string& text, const std::string& caption, UINT type, CWnd* owner)
{
    // On a headless display no box is built; the default button's result comes back at once.
    if (ui_p::HeadlessDisplay()) return MessageBoxDefaultResult(type);
    // The box sits on the owner's top-level window when the owner has a widget; otherwise it has
    // no parent.
    QMessageBox box(owner && ui_p::WidgetOf(owner->m_hWnd) ? ui_p::WidgetOf(owner->m_hWnd)->window() : nullptr);
    box.setWindowTitle(QString::fromUtf8(caption.c_str()));
    box.setText(QString::fromUtf8(text.c_str()));
    switch (type & MB_ICONMASK) {
    case MB_ICONERROR:
        box.setIcon(QMessageBox::Critical);
        break;
    case MB_ICONQUESTION:
        box.setIcon(QMessageBox::Question);
        break;
    case MB_ICONWARNING:
        box.setIcon(QMessageBox::Warning);
        break;
    case MB_ICONINFORMATION:
        box.setIcon(QMessageBox::Information);
        break;
    default:
        break;
    }
    std::vector<BoxButton> buttons = BoxButtons(type);
    // The buttons are joined into one flag set, because the toolkit takes its standard buttons all
    // at once.
    QMessageBox::StandardButtons all;
    for (auto& b : buttons)
        all |= b.q;
    box.setStandardButtons(all);
    // A caption is replaced only when the resource chain has a non-empty string for that button;
    // otherwise the toolkit's own caption stays.
    for (auto& b : buttons) {
        CString label;
        if (AfxLoadString(ButtonCaptionId(b.q), label) && !label.IsEmpty())
            box.button(b.q)->setText(QString::fromUtf8(label.GetString()));
    }
    box.setDefaultButton(buttons[DefaultButtonIndex(type, buttons.size())].q);
    // exec returns the standard button that was pressed, and the loop maps it back to its result;
    // a value that matches no button in the set is reported as IDCANCEL.
    int r = box.exec();
    int result = IDCANCEL;
    for (auto& b : buttons)
        if (r == b.q) result = b.id;
    return result;
}

namespace {

// The toolkit's own texts, and its dates and numbers, in the language the resource chain names
// (AFX_IDS_TOOLKIT_LANGUAGE), installed before a toolkit dialog is shown; a language without the toolkit's translation
// on this machine keeps its English. Looked up again at each dialog: the chain may change while the program runs.
void SpeakTheChainsLanguage()
{
    // Both statics live across calls: current is the locale name last applied, and installed is
    // the translator this function owns, if any.
    static QString current;
    static QTranslator* installed = nullptr;
    ui_p::EnsureApp();
    CString name;
    const QString locale =
        AfxLoadString(AFX_IDS_TOOLKIT_LANGUAGE, name) ? QString::fromUtf8(name.GetString()) : QString();
    // An unchanged name does nothing; because current starts empty, a chain that names no language
    // leaves the default locale untouched on the first call as well.
    if (locale == current) return;
    current = locale;
    // Dates, numbers and file kinds (the file dialog's columns) in the same language.
    QLocale::setDefault(locale.isEmpty() ? QLocale::system() : QLocale(locale));
    // The old translator is removed from the application before it is deleted, so the application
    // never keeps a pointer to it.
    if (installed) {
        QCoreApplication::removeTranslator(installed);
        delete installed;
        installed = nullptr;
    }
    if (locale.isEmpty()) return;
    auto translator = std::make_unique<QTranslator>();
    // A failed load deletes the translator through the unique_ptr, but current already holds the
    // name, so the load is not tried again until the chain names a different language.
    if (!translator->load(QStringLiteral("qtbase_") + locale, QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        Logf(LogLevel::Warning, "ui", "the toolkit has no translation for %s: its dialogs stay in English",
             locale.toUtf8().constData());
        return;
    }
    installed = translator.release();
    QCoreApplication::installTranslator(installed);
    Logf(LogLevel::Info, "ui", "the toolkit's dialogs speak %s", locale.toUtf8().constData());
}

} // namespace

std::vector<std::string> CPerson::ChooseFiles(const FileQuestion& question)
{
    std::vector<std::string> paths;
    if (ui_p::HeadlessDisplay()) return paths;
    // "Name|*.a;*.b|Name2|*.c||" to the toolkit's "Name (*.a *.b);;Name2 (*.c)".
    QStringList parts = QString::fromUtf8(question.filter.c_str()).split(QLatin1Char('|'));
    QStringList filters;
    // Names and patterns come in pairs. The loop stops at the first empty name, which the closing
    // "||" produces: "Name|*.a;*.b|Name2|*.c||" splits into six parts, makes filters from parts 0
    // and 2, and stops at part 4.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].isEmpty()) break;
        QString pat = parts[i + 1];
        pat.replace(QLatin1Char(';'), QLatin1Char(' '));
        // A name that already shows its patterns ("Files (*.a)") keeps them once: the toolkit reads the patterns
        // from the last parentheses of the name either way.
        const QString shown = QStringLiteral("(") + pat + QStringLiteral(")");
        const QString name = parts[i].trimmed();
        // A name "Text" with the pattern "*.txt" becomes "Text (*.txt)", while "Files (*.a)" with
        // "*.a" stays as it is.
        filters << (name.endsWith(shown) ? name : name + QStringLiteral(" ") + shown);
    }
    QWidget* pw = question.owner ? ui_p::WidgetOf(question.owner->m_hWnd) : nullptr;
    QString start = QString::fromUtf8(question.start.c_str());
    QString title = QString::fromUtf8(question.title.c_str());
    QString filter = filters.join(QStringLiteral(";;"));
    // Opening several files, opening one, and saving each take a different path, and a cancel
    // leaves paths empty in every case.
    if (question.open && question.multiple) {
        for (const QString& p : QFileDialog::getOpenFileNames(pw, title, start, filter))
            paths.push_back(p.toStdString());
    } else if (question.open) {
        const QString p = QFileDialog::getOpenFileName(pw, title, start, filter);
        if (!p.isEmpty()) paths.push_back(p.toStdString());
    } else {
        // The extension goes on inside the dialog, so that the question whether to replace a file is asked of the
        // file that will be written.
        QFileDialog dialog(pw, title, start, filter);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix(QString::fromUtf8(question.defaultExt.c_str()));
        // Only the first selected file is returned for a save.
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            paths.push_back(dialog.selectedFiles().front().toStdString());
    }
    return paths;
}

bool CPerson::ChooseColor(COLORREF& color, CWnd* owner)
{
    if (ui_p::HeadlessDisplay()) return false;
    QWidget* pw = owner ? ui_p::WidgetOf(owner->m_hWnd) : nullptr;
    // The dialog starts on the current colour; an invalid result means it was cancelled, and color
    // is then left unchanged.
    QColor c = QColorDialog::getColor(QColor(GetRValue(color), GetGValue(color), GetBValue(color)), pw);
    if (!c.isValid()) return false;
    color = RGB(c.red(), c.green(), c.blue());
    return true;
}

bool CPerson::ChooseFont(LOGFONT& font, CWnd* owner)
{
    if (ui_p::HeadlessDisplay()) return false;
    bool ok = false;
    QWidget* pw = owner ? ui_p::WidgetOf(owner->m_hWnd) : nullptr;
    QFont f = QFontDialog::getFont(&ok, ui_p::FontFromLogFont(font), pw);
    if (!ok) return false;
    // lf starts zeroed, so every field that is not set below, such as the width and the character
    // set, is 0.
    LOGFONT lf{};
    // A pixel size is used as it is; otherwise points are converted at 96 dots per inch, so 12 pt
    // becomes 16 px. The value is negative, so it gives the character height in the LOGFONT
    // convention.
    lf.lfHeight = f.pixelSize() > 0 ? -f.pixelSize() : -int(std::lround(f.pointSizeF() * 96.0 / 72.0));
    lf.lfWeight = f.weight();
    lf.lfItalic = f.italic();
    lf.lfUnderline = f.underline();
    lf.lfStrikeOut = f.strikeOut();
    std::string face = f.family().toStdString();
    // At most size - 1 bytes are copied into the zeroed array, so the face name stays terminated,
    // and a longer name is cut short.
    std::strncpy(lf.lfFaceName, face.c_str(), sizeof(lf.lfFaceName) - 1);
    font = lf;
    return true;
}

// ---------------------------------------------------------------------------------------------------------------
// Message boxes

int AfxMessageBoxText(LPCTSTR text, LPCTSTR caption, UINT type, CWnd* owner)
{
    // A null text becomes empty. A null caption takes the application's name, or becomes empty
    // when there is no application or name.
    std::string t = text ? text : "";
    std::string c = caption ? caption : (AfxGetApp() && AfxGetApp()->m_pszAppName ? AfxGetApp()->m_pszAppName : "");
    return ThePerson().AnswerMessageBox(t, c, type, owner);
}

int AfxMessageBox(LPCTSTR text, UINT type, UINT)
{
    // The help id is ignored, and the box has no owner.
    return AfxMessageBoxText(text, nullptr, type, nullptr);
}

int AfxMessageBox(UINT stringId, UINT type, UINT)
{
    return AfxMessageBoxText(LoadStringId(stringId), nullptr, type, nullptr);
}

int AfxEndOpenMessageBoxes()
{
    int ended = 0;
    // topLevelWidgets also returns hidden and non-box windows, so only visible message boxes are
    // ended and counted.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (!box || !box->isVisible()) continue;
        // As Escape: the box's escape button (No, Cancel), or no button at all (the caller's Cancel).
        if (QAbstractButton* escape = box->escapeButton())
            escape->click();
        else
            box->reject();
        ++ended;
    }
    return ended;
}

CString AfxFormatFrameworkString(UINT id, const char* arg1, const char* arg2)
{
    // A string found in the resources wins. For the ids listed, English text is used in its place;
    // any other id without a resource gives an empty string. For example, AFX_IDP_PARSE_INT_RANGE
    // with "1" and "10" gives "Please enter an integer between 1 and 10."
    CString s;
    if (!AfxLoadString(id, s)) {
        switch (id) {
        case AFX_IDP_PARSE_INT:
            s = "Please enter an integer.";
            break;
        case AFX_IDP_PARSE_REAL:
            s = "Please enter a number.";
            break;
        case AFX_IDP_PARSE_INT_RANGE:
            s = "Please enter an integer between %1 and %2.";
            break;
        case AFX_IDP_PARSE_REAL_RANGE:
            s = "Please enter a number between %1 and %2.";
            break;
        case AFX_IDP_PARSE_STRING_SIZE:
            s = "Please enter no more than %1 characters.";
            break;
        case AFX_IDP_PARSE_UINT:
            s = "Please enter a positive integer.";
            break;
        case AFX_IDP_PARSE_CHOICE:
            s = "Please choose an entry of the list.";
            break;
        case AFX_IDP_FIELD_MESSAGE:
            s = "%1: %2";
            break;
        default:
            break;
        }
    }
    // A null argument leaves its marker in the text.
    if (arg1) s.Replace("%1", arg1);
    if (arg2) s.Replace("%2", arg2);
    return s;
}

// ---------------------------------------------------------------------------------------------------------------
// Data exchange

HWND CDataExchange::PrepareCtrl(int id)
{
    // The id is remembered for Fail and FieldName. The edit flag is cleared here, so only
    // PrepareEditCtrl, which sets it after this call, marks an edit control.
    m_idLastControl = id;
    m_bEditLastControl = false;
    return ::GetDlgItem(m_pDlgWnd->m_hWnd, id);
}

HWND CDataExchange::PrepareEditCtrl(int id)
{
    HWND h = PrepareCtrl(id);
    m_bEditLastControl = true;
    return h;
}

void CDataExchange::Fail()
{
    // Setting m_bFailed makes every later DDX and DDV call in the same exchange return at once.
    m_bFailed = true;
    CWnd* c = m_pDlgWnd->GetDlgItem(m_idLastControl);
    if (!c) return;
    c->SetFocus();
    // The text is selected only for an edit exchange whose widget is a QLineEdit, so the person
    // can type over the bad value.
    if (m_bEditLastControl) {
        if (auto* e = dynamic_cast<QLineEdit*>(ui_p::WidgetOf(c->m_hWnd))) e->selectAll();
    }
}

// The name of a control's field: a button's own caption, else the static text beside it (the nearest to its left on
// its row), else the one above it; without an accelerator mark or a closing colon. Empty when there is none. Statics
// are known by their window class, so that a skinned one counts too.
static std::string FieldName(CDataExchange* dx)
{
    CWnd* control = dx->m_pDlgWnd->GetDlgItem(dx->m_idLastControl);
    QWidget* w = control ? ui_p::WidgetOf(control->m_hWnd) : nullptr;
    if (!w) return {};
    CString text;
    // A button names itself, so its caption is the field name.
    if (qobject_cast<QAbstractButton*>(w)) {
        control->GetWindowText(text);
    } else {
        const QRect r = w->geometry();
        CWnd* beside = nullptr;
        CWnd* above = nullptr;
        QRect besideAt, aboveAt;
        // Only the dialog's direct children are searched, and the control itself, hidden widgets,
        // non-Static classes and blank labels are skipped.
        for (HWND h : dx->m_pDlgWnd->GetChildren()) {
            CWnd* other = CWnd::FromHandle(h);
            QWidget* ow = ui_p::WidgetOf(h);
            if (!other || !ow || ow == w || ow->isHidden() || other->GetClassNameText().CompareNoCase("Static") != 0)
                continue;
            CString label;
            other->GetWindowText(label);
            if (label.Trim().IsEmpty()) continue;
            const QRect l = ow->geometry();
            const int middle = l.center().y();
            // A label counts as beside the control when its right edge is at most 2 px past the
            // control's left edge and its vertical middle lies within the control's rows; of
            // several, the one with the largest right edge, the closest, wins.
            if (l.right() <= r.left() + 2 && middle >= r.top() && middle <= r.bottom()) {
                if (!beside || l.right() > besideAt.right()) {
                    beside = other;
                    besideAt = l;
                }
            } else if (l.bottom() <= r.top() + 2 && l.left() < r.right() && l.right() > r.left()) {
                if (!above || l.bottom() > aboveAt.bottom()) {
                    above = other;
                    aboveAt = l;
                }
            }
        }
        if (CWnd* label = beside ? beside : above) label->GetWindowText(text);
    }
    QString name = QString::fromUtf8(text.GetString());
    name.remove(QLatin1Char('&'));
    name = name.trimmed();
    // The loop strips trailing ASCII or full-width colons and trims after each one: "&Age ::"
    // becomes "Age ::", then "Age :", then "Age".
    while (name.endsWith(QLatin1Char(':')) || name.endsWith(QChar(0xFF1A)))
        name = name.left(name.size() - 1).trimmed();
    return name.toStdString();
}

static void FailWith(CDataExchange* dx, UINT id, const char* a1 = nullptr, const char* a2 = nullptr)
{
    // With a field name the message becomes, with the built-in text, "Age: Please enter an
    // integer."; the box is shown before Fail moves the focus.
    CString text = AfxFormatFrameworkString(id, a1, a2);
    const std::string field = FieldName(dx);
    if (!field.empty()) text = AfxFormatFrameworkString(AFX_IDP_FIELD_MESSAGE, field.c_str(), text);
    AfxMessageBoxText(text, nullptr, MB_OK | MB_ICONEXCLAMATION, dx->m_pDlgWnd);
    dx->Fail();
}

// Whether the control last exchanged is a list whose index is exchanged (its range is that of its entries).
static bool LastIsList(CDataExchange* dx)
{
    // The test is on the control's C++ object, so a list control bound to no CComboBox or CListBox
    // object does not count.
    CWnd* control = dx->m_pDlgWnd->GetDlgItem(dx->m_idLastControl);
    return control && (dynamic_cast<CComboBox*>(control) || dynamic_cast<CListBox*>(control));
}

static bool ReadText(CDataExchange* dx, int id, CString& s)
{
    // With no control under that id the caller's value is left unchanged.
    HWND h = dx->PrepareEditCtrl(id);
    if (!h) return false;
    CWnd::FromHandle(h)->GetWindowText(s);
    return true;
}

static void WriteText(CDataExchange* dx, int id, const char* s)
{
    HWND h = dx->PrepareEditCtrl(id);
    if (h) CWnd::FromHandle(h)->SetWindowText(s);
}

template <class T> static void ExchangeInteger(CDataExchange* dx, int id, T& value, bool isSigned)
{
    // After an earlier failure nothing is exchanged, not even the display.
    if (dx->m_bFailed) return;
    if (!dx->m_bSaveAndValidate) {
        CString s;
        if (isSigned)
            s.Format("%lld", static_cast<long long>(value));
        else
            s.Format("%llu", static_cast<unsigned long long>(value));
        WriteText(dx, id, s);
        return;
    }
    CString s;
    if (!ReadText(dx, id, s)) return;
    s.Trim();
    // errno is reset first, so that an error left from an earlier call is not taken for an
    // overflow here.
    errno = 0;
    char* end = nullptr;
    bool ok = !s.IsEmpty();
    long long v = 0;
    if (ok && isSigned) {
        // end must reach the end of the string, so "12abc" fails. The range check is against T, so
        // "3000000000" fits in long long but fails for int.
        v = std::strtoll(s.GetString(), &end, 10);
        ok = end && *end == 0 && errno == 0 && v >= (long long)std::numeric_limits<T>::min() &&
             v <= (long long)std::numeric_limits<T>::max();
    } else if (ok) {
        // strtoull accepts a leading minus and wraps it, so "-1" would become the largest value;
        // the minus is checked first so that it fails instead. Trim has already removed any space
        // in front.
        ok = s.GetString()[0] != '-';
        unsigned long long u = std::strtoull(s.GetString(), &end, 10);
        ok = ok && end && *end == 0 && errno == 0 && u <= (unsigned long long)std::numeric_limits<T>::max();
        v = (long long)u;
    }
    if (!ok) {
        FailWith(dx, isSigned ? AFX_IDP_PARSE_INT : AFX_IDP_PARSE_UINT);
        return;
    }
    // value changes only on success, so a failed read keeps the old number.
    value = T(v);
}

void DDX_Text(CDataExchange* dx, int id, int& value)
{
    ExchangeInteger(dx, id, value, true);
}
void DDX_Text(CDataExchange* dx, int id, UINT& value)
{
    ExchangeInteger(dx, id, value, false);
}

template <class T> static void ExchangeReal(CDataExchange* dx, int id, T& value, int digits)
{
    if (dx->m_bFailed) return;
    if (!dx->m_bSaveAndValidate) {
        CString s;
        // With FLT_DIG (6) digits, 3.14159265f is shown as "3.14159".
        s.Format("%.*g", digits, double(value));
        WriteText(dx, id, s);
        return;
    }
    CString s;
    if (!ReadText(dx, id, s)) return;
    s.Trim();
    errno = 0;
    char* end = nullptr;
    // Text that is empty or partly parsed fails, as does a value strtod reports with ERANGE. "inf"
    // and "nan" parse but fail isfinite, and for a float a value beyond FLT_MAX that fits a
    // double, such as "1e39", fails too.
    double v = s.IsEmpty() ? 0 : std::strtod(s.GetString(), &end);
    if (s.IsEmpty() || !end || *end != 0 || errno == ERANGE || !std::isfinite(v) ||
        (sizeof(T) == sizeof(float) && std::fabs(v) > FLT_MAX)) {
        FailWith(dx, AFX_IDP_PARSE_REAL);
        return;
    }
    value = T(v);
}

void DDX_Text(CDataExchange* dx, int id, float& value)
{
    ExchangeReal(dx, id, value, FLT_DIG);
}

void DDX_Text(CDataExchange* dx, int id, CString& value)
{
    if (dx->m_bFailed) return;
    // Text needs no parsing, so it cannot fail here; a missing control leaves value unchanged.
    if (dx->m_bSaveAndValidate)
        ReadText(dx, id, value);
    else
        WriteText(dx, id, value);
}

void DDX_Check(CDataExchange* dx, int id, int& value)
{
    if (dx->m_bFailed) return;
    HWND h = dx->PrepareCtrl(id);
    if (!h) return;
    // The check state passes as the int itself in both directions.
    if (dx->m_bSaveAndValidate)
        value = int(::SendMessage(h, BM_GETCHECK, 0, 0));
    else
        ::SendMessage(h, BM_SETCHECK, WPARAM(value), 0);
}

// By the button's own word, not its style: a radio button made owner-drawn still is one.
static bool IsRadio(HWND h)
{
    return (::SendMessage(h, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON) != 0;
}

void DDX_Radio(CDataExchange* dx, int id, int& value)
{
    if (dx->m_bFailed) return;
    // The group starts at the control with this id and runs through the following siblings, in
    // child order, until the next WS_GROUP.
    HWND first = dx->PrepareCtrl(id);
    if (!first) return;
    std::vector<HWND> kids = dx->m_pDlgWnd->GetChildren();
    auto it = std::find(kids.begin(), kids.end(), first);
    // A control that is not a direct child of the dialog stops here, before value is reset, so
    // value stays unchanged even when saving.
    if (it == kids.end()) return;
    // When saving, -1 means that no radio in the group is checked.
    if (dx->m_bSaveAndValidate) value = -1;
    int index = 0;
    for (auto k = it; k != kids.end(); ++k) {
        // The first control's own WS_GROUP, which starts the group, does not end it.
        if (k != it && (CWnd::FromHandle(*k)->GetStyle() & WS_GROUP)) break;
        // Only radios are counted: with three radios and a checked second one, value becomes 1.
        // When loading, a value of -1 unchecks all of them.
        if (!IsRadio(*k)) continue;
        if (dx->m_bSaveAndValidate) {
            if (::SendMessage(*k, BM_GETCHECK, 0, 0) == BST_CHECKED) value = index;
        } else {
            ::SendMessage(*k, BM_SETCHECK, index == value ? BST_CHECKED : BST_UNCHECKED, 0);
        }
        ++index;
    }
}

void DDX_CBIndex(CDataExchange* dx, int id, int& index)
{
    if (dx->m_bFailed) return;
    HWND h = dx->PrepareCtrl(id);
    // Only a control bound to a CComboBox object is exchanged; any other is left alone.
    auto* c = h ? dynamic_cast<CComboBox*>(CWnd::FromHandle(h)) : nullptr;
    if (!c) return;
    if (dx->m_bSaveAndValidate)
        index = c->GetCurSel();
    else
        c->SetCurSel(index);
}

void DDX_DateTimeCtrl(CDataExchange* dx, int id, SYSTEMTIME& value)
{
    if (dx->m_bFailed) return;
    HWND h = dx->PrepareCtrl(id);
    auto* c = h ? dynamic_cast<CDateTimeCtrl*>(CWnd::FromHandle(h)) : nullptr;
    if (!c) return;
    if (dx->m_bSaveAndValidate)
        (void)c->GetTime(&value);
    else
        (void)c->SetTime(&value);
}

void DDX_Control(CDataExchange* dx, int id, CWnd& control)
{
    // An object that is already bound is skipped, so that later UpdateData calls do not bind it
    // again.
    if (control.m_hWnd) return;
    HWND h = dx->PrepareCtrl(id);
    // A window binds to one object only: a second binding is refused and the object stays unbound.
    if (h) control.SubclassWindow(h);
}

void DDV_MinMaxInt(CDataExchange* dx, int value, int minVal, int maxVal)
{
    // Validators work only while saving, and they act on m_idLastControl, so each must follow the
    // DDX call of the control it checks.
    if (!dx->m_bSaveAndValidate || dx->m_bFailed) return;
    if (value < minVal || value > maxVal) {
        // An index out of range, such as -1 with nothing selected, gets the message to choose an
        // entry instead of a numeric range.
        if (LastIsList(dx)) {
            FailWith(dx, AFX_IDP_PARSE_CHOICE);
            return;
        }
        CString a, b;
        a.Format("%d", minVal);
        b.Format("%d", maxVal);
        FailWith(dx, AFX_IDP_PARSE_INT_RANGE, a, b);
    }
}

void DDV_MinMaxFloat(CDataExchange* dx, float const& value, float minVal, float maxVal)
{
    if (!dx->m_bSaveAndValidate || dx->m_bFailed) return;
    if (value < minVal || value > maxVal) {
        CString a, b;
        // The bounds use the same number of digits as the field shows.
        a.Format("%.*g", FLT_DIG, double(minVal));
        b.Format("%.*g", FLT_DIG, double(maxVal));
        FailWith(dx, AFX_IDP_PARSE_REAL_RANGE, a, b);
    }
}

void DDV_MaxChars(CDataExchange* dx, const CString& value, int maxChars)
{
    if (!dx->m_bSaveAndValidate || dx->m_bFailed) return;
    // Characters, not bytes: a Chinese character counts once.
    if (QString::fromUtf8(value.GetString()).size() > maxChars) {
        CString a;
        a.Format("%d", maxChars);
        FailWith(dx, AFX_IDP_PARSE_STRING_SIZE, a);
    }
}

BOOL CWnd::UpdateData(BOOL saveAndValidate)
{
    // A new CDataExchange each time means a failure from an earlier call does not carry over.
    CDataExchange dx(this, saveAndValidate);
    DoDataExchange(&dx);
    return dx.m_bFailed ? FALSE : TRUE;
}

// ---------------------------------------------------------------------------------------------------------------
// Dialogs

IMPLEMENT_DYNAMIC(CDialog, CWnd)

BEGIN_MESSAGE_MAP(CDialog, CWnd)
AFX_ENTRY(WM_INITDIALOG, 0, 0, 0, return AFX_THIS(t)->OnInitDialog();)
AFX_ENTRY(WM_COMMAND, BN_CLICKED, IDOK, IDOK, AFX_THIS(t)->OnOK(); return 0;)
AFX_ENTRY(WM_COMMAND, BN_CLICKED, IDCANCEL, IDCANCEL, AFX_THIS(t)->OnCancel(); return 0;)
END_MESSAGE_MAP()

CDialog::CDialog() = default;
CDialog::CDialog(UINT templateId, CWnd* parent) : m_nIDTemplate(templateId), m_pParentWnd(parent) {}
CDialog::~CDialog() = default;

BOOL CDialog::OnInitDialog()
{
    // The controls are filled from the members, and TRUE is returned.
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::OnOK()
{
    // A failed validation keeps the dialog open, with the focus on the field that Fail chose.
    if (!UpdateData(TRUE)) return;
    EndDialog(IDOK);
}

void CDialog::OnCancel()
{
    EndDialog(IDCANCEL);
}

void CDialog::EndDialog(int result)
{
    // Inside a modal loop the loop ends with result. Otherwise the result is stored and the dialog
    // is only hidden, not destroyed.
    if (m_modalLoop || m_bInModal) {
        EndModalLoop(result);
        return;
    }
    m_nModalResult = result;
    if (m_hWnd) ShowWindow(SW_HIDE);
}

void CDialog::MapDialogRect(LPRECT rc) const
{
    // Dialog units: x scales by m_baseX/4 and y by m_baseY/8. With bases of 7 and 16, x = 100
    // becomes 175 px and y = 50 becomes 100 px.
    rc->left = MulDiv(rc->left, m_baseX, 4);
    rc->right = MulDiv(rc->right, m_baseX, 4);
    rc->top = MulDiv(rc->top, m_baseY, 8);
    rc->bottom = MulDiv(rc->bottom, m_baseY, 8);
}

BOOL CDialog::Build(const CDialogTemplate& t, CWnd* parent, bool modal)
{
    ui_p::EnsureApp();
    // The old font is freed first, because Build can run again on the same object.
    m_dlgFont.DeleteObject();
    // CreatePointFont takes tenths of a point, so an 8-point template gives 80.
    m_dlgFont.CreatePointFont(t.pointSize * 10, t.face.c_str());
    {
        LOGFONT lf{};
        m_dlgFont.GetLogFont(&lf);
        QFontMetrics fm(ui_p::FontFromLogFont(lf));
        int w = fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
        // w/26 is twice the average width of a letter, and (+1)/2 rounds it: w = 364 gives 14,
        // then 7. Neither base goes below 1, so sizes never collapse to 0.
        m_baseX = std::max(1, (w / 26 + 1) / 2);
        m_baseY = std::max(1, fm.height());
    }
    CRect rc(t.x, t.y, t.x + t.cx, t.y + t.cy);
    MapDialogRect(&rc);
    // Visibility is removed, so the window shows only after WM_INITDIALOG and placement.
    DWORD style = t.style & ~WS_VISIBLE;
    // Only a modeless dialog with a parent and WS_CHILD becomes a child; a modal one is always a
    // popup.
    bool child = (style & WS_CHILD) && parent && !modal;
    if (!child) {
        style &= ~WS_CHILD;
        style |= WS_POPUP;
        // Top-level: relative to the owner's client area, or centred when asked (or when there is no owner).
        CPoint org(0, 0);
        if (parent && parent->m_hWnd) parent->ClientToScreen(&org);
        rc.OffsetRect(org);
        // Centring uses the parent's window rect when it has a window, else the primary screen's
        // free area, or 1024×768 without a screen: a 300 px-wide dialog in a 1024 px area at x 0
        // gets left 362.
        if ((t.style & DS_CENTER) || !parent) {
            QRect area = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry()
                                                          : QRect(0, 0, 1024, 768);
            if (parent && parent->m_hWnd) {
                CRect pr;
                parent->GetWindowRect(&pr);
                area = QRect(pr.left, pr.top, pr.Width(), pr.Height());
            }
            rc.MoveToXY(area.x() + (area.width() - rc.Width()) / 2, area.y() + (area.height() - rc.Height()) / 2);
        }
    }
    HWND h = ui_p::CreateWindowRec(this, "#32770", t.caption, style, t.exStyle, rc, parent ? parent->m_hWnd : nullptr,
                                   0, true);
    if (!h) return FALSE;
    SetFont(&m_dlgFont, FALSE);
    if (modal) {
        // An application-modal widget blocks input to the program's other windows while it shows.
        if (QWidget* w = ui_p::WidgetOf(h)) w->setWindowModality(Qt::ApplicationModal);
    }
    for (const CDlgItemTemplate& it : t.items) {
        CRect r(it.x, it.y, it.x + it.cx, it.y + it.cy);
        MapDialogRect(&r);
        std::string text = it.text;
        // A picture static's text names its resource, so it is created with no text.
        bool image = strcasecmp(it.cls.c_str(), "Static") == 0 &&
                     ((it.style & SS_TYPEMASK) == SS_BITMAP || (it.style & SS_TYPEMASK) == SS_ICON);
        HWND c = ui_p::CreateWindowRec(nullptr, it.cls, image ? std::string() : text, it.style | WS_CHILD, it.exStyle,
                                       r, h, it.id, false);
        // A control that fails to be created is skipped, and the rest are still built.
        if (!c) continue;
        CWnd* cw = CWnd::FromHandle(c);
        cw->SetFont(&m_dlgFont, FALSE);
        if (image && !text.empty()) {
            // The text of a picture static names its resource: "#123" or "123".
            UINT id = UINT(std::strtoul(text.c_str() + (text[0] == '#' ? 1 : 0), nullptr, 10));
            auto* st = static_cast<CStatic*>(cw);
            if ((it.style & SS_TYPEMASK) == SS_ICON) {
                st->SetIcon(CResourceChain::Get().LoadIcon(id));
            } else {
                CBitmap bmp;
                if (bmp.LoadBitmap(id)) st->SetBitmap(bmp);
            }
        }
    }
    // The rect taken before WM_INITDIALOG shows whether OnInitDialog moved the dialog.
    CRect before;
    GetWindowRect(&before);
    SendMessage(WM_INITDIALOG, 0, 0);
    // OnInitDialog may have destroyed the window, and that counts as a failure.
    if (!IsWindow(h)) return FALSE;
    // A top-level dialog its initialisation left where it was made opens centred on its owner, the window its
    // parent lies in: the template's place is relative to the parent's client corner, where a dialog would cover
    // what it was opened from.
    if (!child && parent && parent->m_hWnd) {
        CRect after;
        GetWindowRect(&after);
        CWnd* owner = parent->GetTopLevelParent();
        // A dialog that OnInitDialog moved keeps its place.
        if (after == before) CenterWindow(owner ? owner : parent);
    }
    // A modal dialog is always shown, and a modeless one only when its template has WS_VISIBLE.
    if ((t.style & WS_VISIBLE) || modal) ShowWindow(SW_SHOW);
    return TRUE;
}

INT_PTR CDialog::DoModal()
{
    // A missing template or a failed Build gives -1.
    const CDialogTemplate* t = CResourceChain::Get().FindDialog(m_nIDTemplate);
    if (!t) return -1;
    CDialogTemplate copy = *t;
    // The answer is fetched before the window exists. When it is non-empty, it is posted so that
    // it runs from inside the modal loop, and only while the window still exists.
    std::function<void(CDialog&)> answer = ThePerson().ModalDialogAnswer(*this);
    m_nModalResult = -1;
    m_bInModal = true;
    // The owner is the given parent, else the main window, but never the dialog itself.
    CWnd* owner = m_pParentWnd ? m_pParentWnd : (AfxGetApp() ? AfxGetApp()->m_pMainWnd : nullptr);
    if (owner == this) owner = nullptr;
    if (!Build(copy, owner, true)) {
        m_bInModal = false;
        return -1;
    }
    if (answer && m_bInModal)
        ui_p::PostCall([this, answer] {
            if (m_hWnd) answer(*this);
        });
    // OnInitDialog may have ended the dialog already.
    if (m_bInModal) RunModalLoop();
    // The window is destroyed after the loop. The result is whatever m_nModalResult holds then,
    // and it starts at -1.
    if (m_hWnd) {
        ShowWindow(SW_HIDE);
        DestroyWindow();
    }
    return m_nModalResult;
}

BOOL CDialog::Create(UINT templateId, CWnd* parent)
{
    // The id and parent are stored even when the template is missing and FALSE is returned.
    m_nIDTemplate = templateId;
    m_pParentWnd = parent;
    const CDialogTemplate* t = CResourceChain::Get().FindDialog(templateId);
    if (!t) return FALSE;
    CDialogTemplate copy = *t;
    return Build(copy, parent, false);
}

BOOL CDialog::CreateIndirect(const CDialogTemplate& t, CWnd* parent)
{
    m_pParentWnd = parent;
    return Build(t, parent, false);
}

BOOL CDialog::PreTranslateMessage(MSG* msg)
{
    // Only key-down messages are handled; all others go on unchanged.
    if (!msg || msg->message != WM_KEYDOWN || !m_hWnd) return FALSE;
    // Only keys meant for this dialog or its controls, not for a child dialog's own controls.
    HWND h = msg->hwnd;
    // The walk goes up from the target. A dialog met on the way, nested inside this one, keeps its
    // own keys, and a walk that ends at null means the key is not inside this dialog.
    while (h && h != m_hWnd) {
        CWnd* w = CWnd::FromHandlePermanent(h);
        if (w && w != this && dynamic_cast<CDialog*>(w)) return FALSE;
        h = ::GetParent(h);
    }
    if (!h) return FALSE;
    // Escape acts as a click on IDCANCEL, so the message map calls OnCancel.
    if (msg->wParam == VK_ESCAPE) {
        SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        return TRUE;
    }
    if (msg->wParam == VK_RETURN) {
        CWnd* focus = CWnd::GetFocus();
        // A multiline edit keeps Return for a new line.
        if (focus && (focus->GetStyle() & ES_MULTILINE) && ui_p::ClassOf(focus->m_hWnd) == "Edit") return FALSE;
        // With the focus on a push button, a default push button (the two lowest BS_ types) or an
        // owner-drawn button, Return clicks that button.
        if (focus && focus != this && strcasecmp(ui_p::ClassOf(focus->m_hWnd).c_str(), "Button") == 0 &&
            ((focus->GetStyle() & BS_TYPEMASK) <= BS_DEFPUSHBUTTON ||
             (focus->GetStyle() & BS_TYPEMASK) == BS_OWNERDRAW)) {
            SendMessage(WM_COMMAND, MAKEWPARAM(focus->GetDlgCtrlID(), BN_CLICKED),
                        reinterpret_cast<LPARAM>(focus->m_hWnd));
            return TRUE;
        }
        // Otherwise the first default push button in child order is clicked, or IDOK when there is
        // none.
        int def = IDOK;
        for (HWND k : GetChildren()) {
            CWnd* w = CWnd::FromHandle(k);
            if (strcasecmp(ui_p::ClassOf(k).c_str(), "Button") == 0 &&
                (w->GetStyle() & BS_TYPEMASK) == BS_DEFPUSHBUTTON) {
                def = w->GetDlgCtrlID();
                break;
            }
        }
        SendMessage(WM_COMMAND, MAKEWPARAM(def, BN_CLICKED), 0);
        return TRUE;
    }
    return FALSE;
}

// ---------------------------------------------------------------------------------------------------------------
// Common dialogs

CFileDialog::CFileDialog(BOOL openFile, LPCTSTR defExt, LPCTSTR fileName, DWORD flags, LPCTSTR filter, CWnd* parent)
    : m_ofn{flags, {}, {}}, m_open(openFile), m_defExt(defExt ? defExt : ""), m_fileName(fileName ? fileName : ""),
      m_filter(filter ? filter : ""), m_parent(parent)
{
}

std::string FileDialogExtension(const std::string& defExt)
{
    // Callers hand the extension as the name of a file type ("cbk", ".pcm") or as its pattern ("*.cbk"); a pattern
    // that still holds a wildcard ("*.pr*", "*.*") names no one extension.
    std::string ext = defExt;
    // Only one leading "*." or "." is removed: "*.cbk" and ".pcm" give "cbk" and "pcm".
    if (ext.rfind("*.", 0) == 0)
        ext.erase(0, 2);
    else if (ext.rfind('.', 0) == 0)
        ext.erase(0, 1);
    // Anything left that holds a wildcard, a dot or a separator gives empty: "*.pr*", "*.*" and
    // "tar.gz" all do.
    if (ext.find_first_of("*?./\\") != std::string::npos) return {};
    return ext;
}

std::string SavedFileName(const std::string& chosen, const std::string& defExt)
{
    const std::string ext = FileDialogExtension(defExt);
    // A name is returned as it is when there is no usable extension, when it is empty, or when it
    // ends in a slash as a folder.
    if (chosen.empty() || ext.empty() || chosen.back() == '/') return chosen;
    // A name typed with an extension of its own keeps it (a caller may want to see and change it); the dot that
    // starts a hidden file's name is none.
    const size_t slash = chosen.rfind('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = chosen.rfind('.');
    // "/a/walk1.txt" keeps its own extension, while "/a/.hidden" has its dot at the start of the
    // name and so becomes "/a/.hidden.cbk".
    if (dot != std::string::npos && dot > nameStart && dot + 1 < chosen.size()) return chosen;
    // "walk1." is the name without an extension, not one with an empty extension.
    const std::string name = dot + 1 == chosen.size() && dot > nameStart ? chosen.substr(0, dot) : chosen;
    return name + "." + ext;
}

INT_PTR CFileDialog::DoModal()
{
    FileQuestion question;
    question.open = m_open;
    // Multiple selection applies only when opening files.
    question.multiple = m_open && (m_ofn.Flags & OFN_ALLOWMULTISELECT);
    question.title = m_ofn.lpstrTitle;
    // A file name, when there is one, is the dialog's start, before the initial folder.
    question.start = m_fileName.empty() ? m_ofn.lpstrInitialDir : m_fileName;
    question.filter = m_filter;
    question.defaultExt = FileDialogExtension(m_defExt);
    question.owner = m_parent;
    SpeakTheChainsLanguage();
    m_paths = ThePerson().ChooseFiles(question);
    // A saved file takes the dialog's extension, whoever answered (the toolkit's dialog or a program's own person).
    if (!m_open)
        for (std::string& path : m_paths)
            path = SavedFileName(path, m_defExt);
    // No chosen path counts as a cancel.
    return m_paths.empty() ? IDCANCEL : IDOK;
}

CString CFileDialog::GetPathName() const
{
    return m_paths.empty() ? CString() : CString(m_paths.front());
}

CString CFileDialog::GetFileName() const
{
    std::string p = m_paths.empty() ? std::string() : m_paths.front();
    // Paths are split at '/': "/a/b.txt" gives "b.txt", and a path without a slash is returned
    // whole.
    size_t s = p.rfind('/');
    return CString(s == std::string::npos ? p : p.substr(s + 1));
}

CString CFileDialog::GetFileExt() const
{
    std::string n = GetFileName().str();
    // The last dot counts: "b.tar.gz" gives "gz", and a name without a dot gives an empty
    // extension.
    size_t d = n.rfind('.');
    return CString(d == std::string::npos ? std::string() : n.substr(d + 1));
}

CString CFileDialog::GetFileTitle() const
{
    std::string n = GetFileName().str();
    size_t d = n.rfind('.');
    // The title is everything before the last dot: "b.tar.gz" gives "b.tar", and ".profile" gives
    // an empty title.
    return CString(d == std::string::npos ? n : n.substr(0, d));
}

CString CFileDialog::GetFolderPath() const
{
    std::string p = m_paths.empty() ? std::string() : m_paths.front();
    size_t s = p.rfind('/');
    // "/a/b.txt" gives "/a", "/b.txt" gives an empty string, and so does a path without a slash.
    return CString(s == std::string::npos ? std::string() : p.substr(0, s));
}

CColorDialog::CColorDialog(COLORREF initial, DWORD, CWnd* parent) : m_color(initial), m_parent(parent) {}

INT_PTR CColorDialog::DoModal()
{
    // The work is done on a copy, so a cancel leaves m_color unchanged.
    COLORREF color = m_color;
    SpeakTheChainsLanguage();
    if (!ThePerson().ChooseColor(color, m_parent)) return IDCANCEL;
    m_color = color;
    return IDOK;
}

CFontDialog::CFontDialog(const LOGFONT* initial, DWORD, CDC*, CWnd* parent) : m_parent(parent)
{
    // A null initial font leaves m_lf as it was built.
    if (initial) m_lf = *initial;
}

INT_PTR CFontDialog::DoModal()
{
    // The work is done on a copy, so a cancel leaves m_lf unchanged.
    LOGFONT font = m_lf;
    SpeakTheChainsLanguage();
    if (!ThePerson().ChooseFont(font, m_parent)) return IDCANCEL;
    m_lf = font;
    return IDOK;
}
