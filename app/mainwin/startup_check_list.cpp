/*
 * Keeps and draws the rows of a start-up check list; each row is a fixed record with a state, a
 * text and an optional result at the right. AddItem and SetItemResultText change the rows. DrawAll
 * stores the area, remeasures rows when its width changes and draws each row through DrawItem,
 * which places it with RowRect. m_lines holds one line count per row, so it grows alongside
 * m_rows.
 */
#include "app/mainwin/startup_check_list.h"

#include <algorithm>
#include <cstring>

#include "app/formats/language_pack.h"
#include "platform/ui/readable.h"
#include "platform/ui/resource.h"

namespace {

void CopyText(char (&to)[256], const CString& from)
{
    // Copies at most 255 characters and always terminates the copy, so a longer text is cut.
    std::strncpy(to, from.GetString(), sizeof to - 1);
    to[sizeof to - 1] = 0;
}

COLORREF ListColour(UINT index)
{
    // A state or result with no colour entry is drawn black.
    return index < std::size(kCheckListColours) ? kCheckListColours[index] : RGB(0, 0, 0);
}

} // namespace

CStartupCheckList::CStartupCheckList()
{
    LOGFONT lf{};
    lf.lfHeight = 14;
    lf.lfWeight = 700;
    lf.lfCharSet = ANSI_CHARSET;
    lf.lfPitchAndFamily = FF_SWISS;
    std::strcpy(lf.lfFaceName, "Arial");
    m_font.CreateFontIndirect(&lf);
}

CStartupCheckList::~CStartupCheckList() = default;

int CStartupCheckList::AddItem(CString text, CString resultText, UINT state)
{
    auto row = std::make_unique<tag_FSINFODATA>();
    std::memset(row.get(), 0, sizeof(tag_FSINFODATA));
    // nResult starts at 4, so a result text given when the row is added shows in the done colour.
    row->nState = state > 3 ? 0 : state;
    row->nResult = 4;
    CopyText(row->szText, text);
    if (!resultText.IsEmpty()) {
        CopyText(row->szResult, resultText);
        row->bHasResult = 1;
    }
    // A running row has its result flag set, but DrawItem shows the result only after
    // SetItemResultText clears bRunning.
    if (row->nState == 3) {
        row->bHasResult = 1;
        row->bRunning = 1;
    }
    m_lines.push_back(MeasureLines(*row));
    m_rows.push_back(std::move(row));
    return int(m_rows.size()) - 1;
}

int CStartupCheckList::AddItemById(UINT textId, UINT resultTextId, UINT state)
{
    CString text, result;
    text.LoadString(textId);
    if (resultTextId) result.LoadString(resultTextId);
    return AddItem(text, result, state);
}

BOOL CStartupCheckList::SetItemResultText(int row, CString text, UINT result)
{
    // A row out of range is ignored, and TRUE is returned in every case.
    if (row < 0 || row >= GetCount()) return TRUE;
    tag_FSINFODATA& r = *m_rows[size_t(row)];
    r.bHasResult = 1;
    r.bRunning = 0;
    r.nResult = result;
    // An empty text keeps any result text stored before. DrawItem falls back to the result code's
    // text only when no text is stored.
    if (!text.IsEmpty()) CopyText(r.szResult, text);
    return TRUE;
}

BOOL CStartupCheckList::SetItemResult(int row, UINT textId, UINT result)
{
    CString text;
    if (textId) text.LoadString(textId);
    return SetItemResultText(row, text, result);
}

const tag_FSINFODATA* CStartupCheckList::Row(int row) const
{
    return row >= 0 && row < GetCount() ? m_rows[size_t(row)].get() : nullptr;
}

int CStartupCheckList::MeasureLines(const tag_FSINFODATA& row) const
{
    const int width = m_rcArea.Width() - kCheckListMargin;
    // Only a finished failed row wraps; its text is measured with DT_CALCRECT on a memory DC in
    // the list's font. A height of 45 gives (45+19)/20 = 3 lines, and anything above 80 is clamped
    // to 4.
    if (row.bRunning || row.nState != 1 || width <= 0) return 1;
    CDC dc;
    if (!dc.CreateCompatibleDC(nullptr)) return 1;
    CFont* old = dc.SelectObject(const_cast<CFont*>(&m_font));
    CRect calc(0, 0, width, 0);
    const int height = dc.DrawText(row.szText, -1, &calc, DT_CALCRECT | DT_WORDBREAK);
    dc.SelectObject(old);
    return std::clamp((height + kCheckListRowHeight - 1) / kCheckListRowHeight, 1, kCheckListMaxLines);
}

int CStartupCheckList::RowHeight(int row) const
{
    const int lines = row >= 0 && size_t(row) < m_lines.size() ? m_lines[size_t(row)] : 1;
    // Row 5 is at least two lines high, whatever its text.
    return kCheckListRowHeight * std::max(lines, row == 5 ? 2 : 1);
}

CRect CStartupCheckList::RowRect(int row) const
{
    int top = m_rcArea.top;
    // A row's top is the sum of the heights of all rows before it, so one taller failed row moves
    // every later row down.
    for (int i = 0; i < row; ++i)
        top += RowHeight(i);
    return CRect(m_rcArea.left, top, m_rcArea.right, top + RowHeight(row));
}

int CStartupCheckList::DrawAll(CDC* dc, const RECT* area)
{
    if (area) {
        const bool widthChanged = CRect(*area).Width() != m_rcArea.Width();
        m_rcArea = *area;
        if (widthChanged)
            for (size_t i = 0; i < m_rows.size(); ++i)
                m_lines[i] = MeasureLines(*m_rows[i]);
    }
    if (dc)
        for (int i = 0; i < GetCount(); ++i)
            DrawItem(i, dc);
    return GetCount() * kCheckListRowHeight;
}

void CStartupCheckList::DrawItem(int row, CDC* dc)
{
    const tag_FSINFODATA* r = Row(row);
    if (!r || !dc) return;
    CRect rc = RowRect(row);
    // A row that is not wholly inside the area is not drawn, which cuts the list off at its
    // bottom.
    if (rc.top < m_rcArea.top || rc.bottom > m_rcArea.bottom) return;
    rc.right -= kCheckListMargin;
    CFont* old = dc->SelectObject(&m_font);
    dc->SetBkMode(TRANSPARENT);
    if (r->bRunning) {
        dc->SetTextColor(ReadableOn(kCheckListRunning, kCheckListGround));
        dc->DrawText(r->szText, -1, &rc, DT_SINGLELINE | DT_VCENTER);
    } else {
        dc->SetTextColor(ReadableOn(ListColour(r->nState), kCheckListGround));
        dc->DrawText(r->szText, -1, &rc, r->nState == 1 ? DT_WORDBREAK : DT_SINGLELINE | DT_VCENTER);
    }
    if (r->bHasResult && !r->bRunning) {
        CRect rcResult(rc.right - kCheckListResultWidth, rc.top, rc.right, rc.bottom);
        CString text = r->szResult;
        // The code's text is loaded only when the result column starts right of the area's left
        // edge.
        if (text.IsEmpty() && rcResult.left > m_rcArea.left) {
            UINT id = r->nResult == 1   ? kCheckListFailedText
                      : r->nResult == 2 ? kCheckListWarningText
                      : r->nResult == 4 ? kCheckListDoneText
                                        : 0;
            if (id) text.LoadString(id);
        }
        dc->SetTextColor(ReadableOn(ListColour(r->nResult), kCheckListGround));
        dc->DrawText(text, &rcResult, DT_SINGLELINE | DT_VCENTER);
    }
    dc->SelectObject(old);
}
