#pragma once
// The main window's start-up check list: one row per start-up step, with its result at the right.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/ui/controls.h"
#include "platform/ui/gdi.h"

// One row of the start-up check list.
struct tag_FSINFODATA
{
    uint32_t nState;     // 0 plain, 1 failed, 2 warning, 3 running
    uint32_t bHasResult; // a result part is shown
    uint32_t bRunning;   // the row shows a step in progress
    uint32_t nResult;    // 1 failed, 2 warning, 4 done
    char szText[256];    // zero-terminated, at most 255 characters
    char szResult[256];  // zero-terminated, at most 255 characters
};
static_assert(sizeof(tag_FSINFODATA) == 528);
static_assert(offsetof(tag_FSINFODATA, nState) == 0);
static_assert(offsetof(tag_FSINFODATA, bHasResult) == 4);
static_assert(offsetof(tag_FSINFODATA, bRunning) == 8);
static_assert(offsetof(tag_FSINFODATA, nResult) == 12);
static_assert(offsetof(tag_FSINFODATA, szText) == 16);
static_assert(offsetof(tag_FSINFODATA, szResult) == 272);

// Colours of the list by state or result.
constexpr COLORREF kCheckListColours[5] = {RGB(0, 0, 0), 0x0000FF, 0x00FFFF, RGB(0, 0, 0), 0x00FF00};
constexpr COLORREF kCheckListRunning = 0x00FF00;
// The ground the list stands on (the main window's white message box); each state's colour is shown in a shade of
// it that reads there.
constexpr COLORREF kCheckListGround = RGB(255, 255, 255);
constexpr int kCheckListRowHeight = 20;
constexpr int kCheckListResultWidth = 50;
// The right margin of a row, and the most lines a row's text takes.
constexpr int kCheckListMargin = 12;
constexpr int kCheckListMaxLines = 4;
// Result texts for a result without one: failed, warning, done.
constexpr UINT kCheckListFailedText = 51598, kCheckListWarningText = 51599, kCheckListDoneText = 51597;

class CStartupCheckList
{
  public:
    CStartupCheckList();
    virtual ~CStartupCheckList();

    // A new row at the end; returns its index. A state above 3 is stored as 0; state 3 shows the row running.
    int AddItem(CString text, CString resultText, UINT state);
    int AddItemById(UINT textId, UINT resultTextId, UINT state);
    // Ends a row's step with a result (and the text when it is not empty). A row out of range changes nothing.
    BOOL SetItemResultText(int row, CString text, UINT result);
    BOOL SetItemResult(int row, UINT textId, UINT result);
    // Stores the area and draws every row (dc may be null: only the area is stored); returns rows x 20.
    int DrawAll(CDC* dc, const RECT* area);
    // Draws one row in the stored area.
    void DrawItem(int row, CDC* dc);

    // The row's rectangle: 20 pixels a line, a row one line high, the sixth row two; a failed row whose text
    // needs more lines in the list's width (wrapped words) as many as it needs, at most kCheckListMaxLines, and the
    // rows after it that much lower, so that the whole text of a failure shows (not only its first line).
    CRect RowRect(int row) const;
    const tag_FSINFODATA* Row(int row) const;
    int GetCount() const { return int(m_rows.size()); }

  private:
    // Lines the row's text takes in the area's width: more than one only for a failed row (drawn with wrapped
    // words).
    int MeasureLines(const tag_FSINFODATA& row) const;
    int RowHeight(int row) const;

    CFont m_font;
    CRect m_rcArea;
    std::vector<std::unique_ptr<tag_FSINFODATA>> m_rows;
    std::vector<int> m_lines; // per row, measured when it is added and when the area's width changes
};
