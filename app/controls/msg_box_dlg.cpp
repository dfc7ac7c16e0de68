/*
 * Implements the program's own message box. ChooseMsgBox turns a type word into an icon, a button
 * row and a button-area width, and LayoutMsgBox places the box's parts around a measured text.
 * DoMessageBox stores the choice and loads the icon, then lists the box in a shared registry while
 * its modal run lasts, so EndOpenBoxes can answer it from outside. OnInitDialog creates the
 * buttons, and OnPaint places them and resizes the window to the text.
 */
#include "app/controls/msg_box_dlg.h"

#include <algorithm>

#include "app/core/run_settings.h"

namespace {

// Indexed by MsgBoxChoice::row, each row holding its button ids in display order; no row has more
// than three, the size of the button array.
const std::vector<int> kRows[] = {
    {IDABORT, IDRETRY, IDIGNORE}, {IDOK}, {IDOK, IDCANCEL}, {IDYES, IDNO}, {IDRETRY, IDCANCEL}, {IDYES, IDNO, IDCANCEL},
};

} // namespace

MsgBoxChoice ChooseMsgBox(UINT type)
{
    MsgBoxChoice c{};
    // The combined patterns come first because they contain the single bits: 0x30 before 0x10 and
    // 0x20, and 3 and 5 before 2, 1 and 4. For example, 0x24 gets the question icon and, failing
    // 3, 2, 5 and 1, row 3 with Yes and No.
    if ((type & 0x30) == 0x30)
        c.iconId = kMsgBoxIconExclamation;
    else if (type & 0x10)
        c.iconId = kMsgBoxIconStop;
    else if (type & 0x20)
        c.iconId = kMsgBoxIconQuestion;
    else
        c.iconId = kMsgBoxIconOther;
    if ((type & 3) == 3)
        c.row = 5;
    else if (type & 2)
        c.row = 0;
    else if ((type & 5) == 5)
        c.row = 4;
    else if (type & 1)
        c.row = 2;
    else if (type & 4)
        c.row = 3;
    else
        c.row = 1;
    c.buttons = kRows[c.row];
    // One 125-pixel step per button plus 50, so two buttons give 300.
    c.areaWidth = int(c.buttons.size()) * kMsgBoxButtonStep + 50;
    return c;
}

UINT MsgBoxButtonTextId(int id)
{
    static const UINT ids[] = {0, 51627, 51624, 51626, 51628, 51625, 51622, 51623};
    return id >= 1 && id <= 7 ? ids[id] : 0;
}

MsgBoxLayout LayoutMsgBox(CSize textSize, int areaWidth, const CRect& work)
{
    MsgBoxLayout l;
    // The text starts 50 pixels into the work area (right of the icon) and keeps 10 from its right edge.
    l.needed = CSize(std::max<int>(textSize.cx + 60, areaWidth), std::max<int>(textSize.cy + 5, 40) + 30);
    // A negative dx or dy shrinks the area, and division truncates toward zero. A growth of 261
    // moves left out 130 and right out 131, while dy = -5 moves top down 2 and bottom up 3.
    int dx = l.needed.cx - work.Width(), dy = l.needed.cy - work.Height();
    l.work = CRect(work.left - dx / 2, work.top - dy / 2, work.right + (dx - dx / 2), work.bottom + (dy - dy / 2));
    // The row is centred across the new width with a 30-pixel inset and sits 30 pixels above the
    // bottom.
    l.button0 = CPoint(l.work.left + (l.needed.cx - areaWidth) / 2 + 30, l.work.bottom - 30);
    l.text = CRect(l.work.left + 50, l.work.top + 10, l.work.right, l.work.bottom - 30);
    return l;
}

// The range runs from IDABORT to IDNO; IDOK and IDCANCEL lie below it, so OK arrives through OnOK.
BEGIN_MESSAGE_MAP(CMsgBoxDlg, CXPDialogEx)
ON_WM_PAINT()
ON_COMMAND_RANGE(IDABORT, IDNO, OnButton)
END_MESSAGE_MAP()

CMsgBoxDlg::CMsgBoxDlg(CWnd* parent) : CXPDialogEx(kMsgBoxTemplate, parent) {}

CMsgBoxDlg::~CMsgBoxDlg() = default;

INT_PTR CMsgBoxDlg::DoMessageBox(LPCTSTR text, LPCTSTR caption, UINT type)
{
    if (text) m_strText = text;
    if (caption) m_strCaption = caption;
    m_choice = ChooseMsgBox(type);
    // Releasing first means a failed load leaves no handle, and OnPaint then draws no icon.
    m_bmpIcon.DeleteObject();
    m_szIcon = CSize(0, 0);
    if (m_bmpIcon.LoadBitmap(m_choice.iconId)) {
        BITMAP bm{};
        m_bmpIcon.GetBitmap(&bm);
        m_szIcon = CSize(bm.bmWidth, bm.bmHeight);
    }
    m_nCount = int(m_choice.buttons.size());
    m_nAreaWidth = m_choice.areaWidth;
    // The box is listed only while DoModal runs, so EndOpenBoxes never reaches it after it
    // returns.
    OpenBoxes().push_back(this);
    const INT_PTR chosen = DoModal();
    std::erase(OpenBoxes(), this);
    return chosen;
}

std::vector<CMsgBoxDlg*>& CMsgBoxDlg::OpenBoxes()
{
    // Boxes run on the UI thread only.
    static std::vector<CMsgBoxDlg*> open;
    return open;
}

int CMsgBoxDlg::EndOpenBoxes()
{
    int ended = 0;
    for (CMsgBoxDlg* box : OpenBoxes()) {
        const std::vector<int>& buttons = box->m_choice.buttons;
        // A listed box may not have its window yet; such boxes, and boxes without buttons, are
        // skipped and not counted.
        if (buttons.empty() || !box->GetSafeHwnd()) continue;
        int answer = buttons.back();
        for (int id : {IDNO, IDCANCEL})
            if (std::find(buttons.begin(), buttons.end(), id) != buttons.end()) {
                answer = id;
                break;
            }
        box->EndDialog(answer);
        ++ended;
    }
    return ended;
}

BOOL CMsgBoxDlg::OnInitDialog()
{
    SetIconText(nullptr, m_strCaption, RGB(255, 255, 255));
    CXPDialogEx::OnInitDialog();
    SetBkColor(0xECEBE8);
    for (int i = 0; i < m_nCount; ++i) {
        int id = m_choice.buttons[size_t(i)];
        CString caption;
        caption.LoadString(MsgBoxButtonTextId(id));
        m_btn[i].Create(caption, WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON,
                        CRect(0, 0, kMsgBoxButtonWidth, kMsgBoxButtonHeight), this, UINT(id));
        m_btn[i].SetFont(GetFont());
    }
    // The focus on OK, else Yes, else the row's first button, so that Enter never reaches the frame's close button
    // and always answers with the row's first button.
    CWnd* focus = GetDlgItem(IDOK);
    if (!focus) focus = GetDlgItem(IDYES);
    if (!focus && m_nCount > 0) focus = &m_btn[0];
    if (focus) {
        focus->SetFocus();
        // FALSE tells the dialog framework the focus was set here and must not be moved.
        return FALSE;
    }
    return TRUE;
}

void CMsgBoxDlg::OnOK()
{
    EndDialog(m_choice.buttons.front());
}

void CMsgBoxDlg::OnButton(UINT id)
{
    EndDialog(int(id));
}

void CMsgBoxDlg::OnPaint()
{
    // Measure the text with the dialog's font and fit the window around it.
    CRect work;
    GetWorkArea(&work);
    CSize textSize;
    {
        CClientDC measure(this);
        CFont* old = measure.SelectObject(GetFont());
        CRect calc(0, 0, 0, 0);
        measure.DrawText(m_strText, &calc, DT_CALCRECT);
        measure.SelectObject(old);
        textSize = calc.Size();
    }
    MsgBoxLayout l = LayoutMsgBox(textSize, m_nAreaWidth, work);
    // After the move, the work area already has the needed size, so the second layout gives dx =
    // dy = 0 and later paints leave the window where it is.
    if (l.work.left != work.left || l.work.top != work.top || l.work.right != work.right ||
        l.work.bottom != work.bottom) {
        CRect wr;
        GetWindowRect(&wr);
        wr.left += l.work.left - work.left;
        wr.top += l.work.top - work.top;
        wr.right += l.work.right - work.right;
        wr.bottom += l.work.bottom - work.bottom;
        MoveWindow(&wr);
        // Sized to its text, the box opens centred over its owner (over the screen without one).
        CenterWindow();
        GetWorkArea(&work);
        l = LayoutMsgBox(textSize, m_nAreaWidth, work);
    }
    for (int i = 0; i < m_nCount; ++i)
        m_btn[i].MoveWindow(l.button0.x + i * kMsgBoxButtonStep, l.button0.y, kMsgBoxButtonWidth, kMsgBoxButtonHeight);

    CPaintDC dc(this);
    DrawDialog(dc);
    if (m_bmpIcon.GetSafeHandle()) {
        CDC mem;
        mem.CreateCompatibleDC(&dc);
        CBitmap* old = mem.SelectObject(&m_bmpIcon);
        dc.StretchBlt(work.left + 5, work.top + 4, m_szIcon.cx, m_szIcon.cx, &mem, 0, 0, m_szIcon.cx, m_szIcon.cy,
                      SRCCOPY);
        mem.SelectObject(old);
    }
    CFont* oldFont = dc.SelectObject(GetFont());
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(RGB(0, 0, 0));
    dc.DrawText(m_strText, &l.text, 0);
    dc.SelectObject(oldFont);
}

INT_PTR ShowMsgBox(LPCTSTR caption, LPCTSTR text, UINT type)
{
    CMsgBoxDlg box;
    return box.DoMessageBox(text, caption, type);
}

void ShowRecordNotSaved(const CRunSettings& runSettings, UINT textId, const std::string& name, const std::string& file)
{
    CString format, text;
    format.LoadString(textId);
    // An empty format string falls back to "%s: %s".
    text.Format(format.IsEmpty() ? "%s: %s" : format.GetString(), name.c_str(), file.c_str());
    CMsgBoxDlg box;
    (void)box.DoMessageBox(text, runSettings.MsgTitle().c_str(), MB_OK | MB_ICONWARNING);
}

INT_PTR ShowMsgBoxID(const CRunSettings& runSettings, UINT textId, UINT type)
{
    CString text;
    text.LoadString(textId);
    CMsgBoxDlg box;
    return box.DoMessageBox(text, runSettings.MsgTitle().c_str(), type);
}
