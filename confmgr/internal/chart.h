#pragma once
// The head arrangement chart of the record editor: a scrollable grid with a column per colour slot and, per group,
// a row for the group and a row per split. The position page shows and edits each head's Y value and each entry's
// X position, the channel page each entry's physical channel. The chart works on a copy of the record's values
// and writes them back only when the editor asks it to commit.
#include <cstdint>
#include <memory>
#include <string>

#include "common/pcs_records.h"
#include "platform/ui/gdi.h"
#include "platform/ui/wnd.h"
#include "sharedctrls/color_edit.h"

// The chart's cell size in pixels.
constexpr int kChartCellWidth = 54;
constexpr int kChartCellHeight = 24;

// A point of the chart's content (client point plus the scroll positions) as a cell.
struct ChartHit
{
    enum Kind { None, Header, GroupRow, SplitRow };
    Kind kind = None;
    int colour = 0;
    int group = 0;
    int split = 0;
    bool operator==(const ChartHit&) const = default;
};

// The cell under content point (x, y) of a chart of that size.
ChartHit ChartHitTest(int x, int y, int colours, int groups, int splits);

class CChromaticCtrl : public CWnd
{
  public:
    CChromaticCtrl();
    ~CChromaticCtrl() override;

    // The record whose colour slots are shown and assigned (may be null).
    void SetRecord(tag_PrintHeadOpt* record) { m_pRecord = record; }
    tag_PrintHeadOpt* GetRecord() const { return m_pRecord; }
    // Takes the grid size, copies the record's positions and Y offsets, shows both scroll bars and repaints.
    void Setup(int colours, int groups, int splits);
    void SetChannelsPerHead(int perHead, int perSplit);
    // Ends a pending in-place edit and writes the chart back into the record.
    void Commit();
    void SetChannelPage(int page);
    void SetSpotColourCount(int count);
    void SetHomeRight(int right);
    // The head move: the head of that entry gets the number the operator gives, and its entries move by the
    // offset given.
    void MoveHead(int entry);
    // The program folder whose ink-id table the colour dialog reads.
    void SetProgramFolder(const std::string& folder) { m_strFolder = folder; }

    int GetChannelPage() const { return m_nPage; }
    // The values as the chart shows them: X position of an entry in millimetres, Y value of a head.
    float XPosition(int entry) const { return m_fX[entry]; }
    float YValue(int head) const { return m_fY[head]; }
    int ScrollMax(int bar) const { return bar == SB_VERT ? m_nVMax : m_nHMax; }
    int ScrollPosition(int bar) const { return bar == SB_VERT ? m_nVPos : m_nHPos; }
    bool IsDragging() const { return m_bDrag; }
    // The in-place edit (null before the first edit).
    CColorEdit* InPlaceEdit() const { return m_pEdit.get(); }
    // The text of a grid cell (column and row of the whole grid, label columns and header row included) and the
    // display colour of a colour slot, as the chart paints them.
    std::string CellText(int column, int row) const;
    COLORREF SlotColour(int slot) const;
    // The chart as painted now over its client size.
    void Draw(CDC& dc);

    void OnPaint();
    BOOL OnEraseBkgnd(CDC*) { return TRUE; }
    void OnLButtonDown(UINT flags, CPoint pt);
    void OnLButtonUp(UINT flags, CPoint pt);
    void OnRButtonDown(UINT flags, CPoint pt);
    void OnMouseMove(UINT flags, CPoint pt);
    void OnVScroll(UINT code, UINT pos, CScrollBar*) { OnScroll(SB_VERT, code, pos); }
    void OnHScroll(UINT code, UINT pos, CScrollBar*) { OnScroll(SB_HORZ, code, pos); }
    DECLARE_MESSAGE_MAP()

  private:
    enum class EditKind { None, Float, Channel };
    void Reload();
    void EndEdit();
    void BeginEdit(const ChartHit& hit);
    void OpenColourDialog(int slot);
    void AutoScroll(CPoint pt);
    void Scroll(int bar, int pos);
    // A scroll bar's message: lines of 1 pixel, pages of the client's size, the thumb, the ends.
    void OnScroll(int bar, UINT code, UINT pos);
    int LabelColumns() const { return m_nGroups > 1 ? 2 : 1; }
    CSize ContentSize() const;
    void UpdateScrollBars(const CRect& client);

    tag_PrintHeadOpt* m_pRecord = nullptr;
    int m_nColours = 0, m_nGroups = 0, m_nSplits = 0;
    int m_nPerHead = 1, m_nPerSplit = 1;
    int m_nPage = 0;
    int m_nSpot = 0;
    int m_bHomeRight = 0;
    std::string m_strFolder;
    // The working copy: position pairs and Y offsets as loaded, and the values shown.
    std::unique_ptr<int32_t[][2]> m_nPos;
    int32_t m_nYOff[128] = {};
    std::unique_ptr<float[]> m_fX;
    float m_fY[128] = {};
    // The value an in-place edit writes when it ends.
    EditKind m_editKind = EditKind::None;
    float* m_pEditFloat = nullptr;
    uint32_t* m_pEditChannel = nullptr;
    std::unique_ptr<CColorEdit> m_pEdit;
    bool m_bDrag = false;
    int m_nHPos = 0, m_nVPos = 0, m_nHMax = 0, m_nVMax = 0;
    CFont m_font14, m_font20;
};
