// Buttons, statics and edits.
#include <QAbstractButton>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <algorithm>

#include "platform/ui/internal/controls.h"

using namespace ui_p;

// Creates button, static and edit controls by passing a class name to CWnd::Create, then uses
// WidgetAs to find the toolkit widget behind the handle and drives that widget directly. Bitmaps
// and icons become pixmaps, and edit selection and length limits go straight to the line edit.
// Each method returns quietly when the handle's widget is not of the expected kind. The tooltip
// control keeps only its owner and sets text directly on each tool's widget.
IMPLEMENT_DYNAMIC(CButton, CWnd)
IMPLEMENT_DYNAMIC(CStatic, CWnd)
IMPLEMENT_DYNAMIC(CEdit, CWnd)

BOOL CButton::Create(LPCTSTR text, DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    return CWnd::Create("Button", text, style, rect, parent, id);
}

HBITMAP CButton::SetBitmap(HBITMAP bmp)
{
    auto* b = WidgetAs<QAbstractButton>(m_hWnd);
    if (!b || !bmp) return nullptr;
    // The wrapped image is deep-copied, so the pixmap owns its pixels. The icon is sized to the
    // bitmap's cx by cy.
    b->setIcon(QIcon(QPixmap::fromImage(ui_p::Wrap(bmp).copy())));
    b->setIconSize(QSize(bmp->cx, bmp->cy));
    // Returns null in every case, so callers never get a previous bitmap back.
    return nullptr;
}

BOOL CButton::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    // Only WM_DRAWITEM is handled here: lParam carries the draw structure, and the result is
    // marked as handled.
    if (message != WM_DRAWITEM) return CWnd::OnChildNotify(message, wParam, lParam, result);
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
    auto* l = WidgetAs<QLabel>(m_hWnd);
    if (!l) return nullptr;
    if (bmp)
        l->setPixmap(QPixmap::fromImage(ui_p::Wrap(bmp).copy()));
    else
        l->clear();
    return nullptr;
}

HICON CStatic::SetIcon(HICON icon)
{
    auto* l = WidgetAs<QLabel>(m_hWnd);
    // An icon with a nonzero shape is not shown.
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
    if (auto* e = WidgetAs<QLineEdit>(m_hWnd)) {
        int n = int(e->text().size());
        if (start < 0) {
            e->deselect();
            return;
        }
        // Example: with text "hello" (n = 5), SetSel(1, -1) selects from 1 to 5, which is 4
        // characters.
        if (end < 0 || end > n) end = n;
        e->setSelection(start, end - start);
    }
}

void CEdit::SetLimitText(UINT max)
{
    // Zero, or any value above 32767, gives a limit of 32767.
    if (auto* e = WidgetAs<QLineEdit>(m_hWnd)) e->setMaxLength(max ? int(std::min<UINT>(max, 32767)) : 32767);
}

// ---- CToolTipCtrl

BOOL CToolTipCtrl::Create(CWnd* owner, DWORD)
{
    m_pOwner = owner;
    return owner != nullptr;
}

BOOL CToolTipCtrl::AddTool(CWnd* wnd, LPCTSTR text)
{
    QWidget* w = wnd ? ui_p::WidgetOf(wnd->GetSafeHwnd()) : nullptr;
    if (!w) return FALSE;
    w->setToolTip(QString::fromUtf8(text ? text : ""));
    return TRUE;
}

CString CToolTipCtrl::GetToolText(const CWnd* wnd) const
{
    QWidget* w = wnd ? ui_p::WidgetOf(wnd->GetSafeHwnd()) : nullptr;
    return w ? CString(w->toolTip().toUtf8().constData()) : CString();
}
