#pragma once
// CTemperatureVoltageGrid: the head temperature/voltage grid. One column per head in use (the heads whose channels the
// configuration maps below the channel limit, ascending), one row per voltage, temperature and pulse width of
// the head kind; cells edited in place, whole rows through their label. Voltages are kept within 0 .. the
// kind's maximum on every path into the head table.
#include <memory>
#include <vector>

#include "app/machine/head_tables.h"
#include "common/pcs_records.h"
#include "platform/ui/wnd.h"
#include "sharedctrls/color_edit.h"

// Sent to the parent after a value was edited (0, 0).
constexpr UINT WM_TVGRID_EDITED = WM_USER + 1127;
// Sent to the parent when a head or board is clicked: wParam 0 with the head from this grid, 1 with the board
// (or -1) from the state grid.
constexpr UINT WM_HEAD_SELECTED = WM_USER + 1979;

constexpr int kTVCellWidth = 80, kTVCellHeight = 22;
constexpr COLORREF kTVGridBack = RGB(255, 255, 220);
constexpr COLORREF kTVGridLine = RGB(192, 192, 192);
constexpr UINT kTVCornerString = 140, kTVHeadString = 139;

// The value slots of one head.
struct TVHeadValues
{
    float volt[2][kTVVoltSlots];
    float temp[kTVTempSlots];
    float pulseUs[kTVPulseSlots];
};

class CTemperatureVoltageGrid : public CWnd
{
  public:
    enum Group { kNone = -1, kVolt = 0, kTemp = 1, kPulse = 2 };

    CTemperatureVoltageGrid();
    ~CTemperatureVoltageGrid() override;

    BOOL Setup(int headKind, int voltageSet, tag_TVHeadTable* table, const tag_PrintHeadOpt* record);
    void StoreValues();
    BOOL CommitEdit();
    void SetVoltageSet(int set);
    void SelectHead(int headNumber);
    void GetFitRect(RECT* rc) const;

    void SetChannelLimit(uint32_t limit) { m_nChannelLimit = limit; }
    // Whether an access level allows editing.
    void SetAccess(BOOL access) { m_bAccess = access; }
    void SetHandCursor(HCURSOR cursor) { m_hHand = cursor; }

    // What the grid holds.
    const std::vector<int>& Heads() const { return m_heads; }
    const TVHeadValues& Values(int index) const { return m_values[size_t(index)]; }
    int Rows() const { return m_nVRows + m_nTRows + m_nPWRows; }
    // The label of grid row r (0-based over the value rows).
    const char* RowLabel(int r) const;
    int SelectedHead() const { return m_nSelHead; }
    float MaxVoltage() const { return m_fMaxVoltage; }
    BOOL Changed(Group g) const { return m_bChanged[g]; }
    void ClearChanged(Group g) { m_bChanged[g] = FALSE; }
    CColorEdit* Editor() const { return m_pEdit.get(); }
    // The client rectangle of a value cell (row over the value rows, head index into Heads()), for tests and the
    // editor; empty when the column is scrolled out.
    CRect CellRect(int row, int headIndex) const;

    void OnPaint();
    BOOL OnEraseBkgnd(CDC*) { return TRUE; }
    void OnLButtonDown(UINT flags, CPoint at);
    void OnLButtonUp(UINT flags, CPoint at);
    void OnMouseMove(UINT flags, CPoint at);
    void OnHScroll(UINT code, UINT pos, CScrollBar* bar);
    BOOL OnSetCursor(CWnd* wnd, UINT hit, UINT message);
    LRESULT OnEditTab(WPARAM, LPARAM);
    DECLARE_MESSAGE_MAP()

  private:
    void Draw(CDC& dc, const CRect& client);
    // The group of a value row and its index within the group.
    Group RowGroup(int row, int* index) const;
    // The head table channel of row index within group g for the head h; -1 when outside the table.
    int Channel(int head, Group g, int index) const;
    float& Slot(int headIndex, Group g, int index);
    float ClampVoltage(float v) const;
    void ScrollTo(int pos);
    void ScrollByPoint(CPoint at);
    int ScrollAreaTop() const { return (Rows() + 1) * kTVCellHeight; }

    const tag_TVHeadKindRow* m_pKind = nullptr;
    int m_nVRows = 0, m_nTRows = 0, m_nPWRows = 0;
    std::vector<int> m_heads;
    std::vector<TVHeadValues> m_values;
    int m_nVoltSet = 0;
    int m_nSelHead = -1;
    int m_nScroll = 0, m_nScrollMax = 0;
    uint32_t m_nChannelLimit = 32;
    BOOL m_bChanged[3] = {FALSE, FALSE, FALSE};
    BOOL m_bAccess = FALSE;
    BOOL m_bDragging = FALSE;
    std::unique_ptr<CColorEdit> m_pEdit;
    int m_nEditRow = -1, m_nEditHead = -1;
    float m_fMaxVoltage = 20.0f;
    CFont m_font;
    HCURSOR m_hHand = nullptr;
    tag_TVHeadTable* m_pTable = nullptr;
    const tag_PrintHeadOpt* m_pRecord = nullptr;
};
