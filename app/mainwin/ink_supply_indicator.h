#pragma once
// CInkSupplyIndicator: the ink supply indicator of the main window's status band. One cell a channel in the channel's
// colour, a low channel's cell half white with a blinking top, an error cell "E" at the right, and an alarm to
// the main window when a watched channel has been low for more than 100 s.
#include "platform/ui/controls.h"
#include "platform/ui/gdi.h"

#include <cstdint>

constexpr UINT kInkPosTimer = 11;
constexpr UINT kInkPosTimerMs = 800;
// Posted to the thread's main window: wParam kInkLowAlarmKind, lParam the mask of the cells low too long.
constexpr UINT WM_INK_LOW_ALARM = WM_USER + 4118;
constexpr WPARAM kInkLowAlarmKind = 16;
constexpr uint32_t kInkLowAlarmMs = 100000;

class CInkSupplyIndicator : public CStatic
{
  public:
    static constexpr int kCells = 16;
    static constexpr int kNameChars = 16;

    CInkSupplyIndicator();
    ~CInkSupplyIndicator() override;

    // The number of cells when below 17 (two rows from 11 cells on) and the channel names by channel id.
    void SetChannelNames(UINT nChannels, const char names[kCells][kNameChars]);
    // Channel id and colour of each cell (colours[id] for ids below 16, else grey 0xC0C0C0), the watched cells
    // of a row; starts the blink timer.
    void SetChannelMap(const UINT ids[kCells], const COLORREF* colours, UINT nWatched);
    // Bit i set: cell i low, clear: ok.
    void SetInkLowMask(UINT mask);
    void SetErrorState(BOOL on);
    // Every cell's low time starts now.
    void ResetLowTimers();
    // The size the cells take: ((cells / rows) x 5 + 5) x 4 across, rows x 30 down.
    void GetFitRect(CRect* out) const;

    int Cells() const { return m_nCells; }
    int Rows() const { return m_nRows; }
    UINT CellId(int i) const { return m_cells[i].id; }
    COLORREF CellColour(int i) const { return m_cells[i].colour; }
    static bool BlinkPhase();

    void OnPaint();
    BOOL OnEraseBkgnd(CDC*) { return TRUE; }
    void OnTimer(UINT_PTR id);
    void OnDestroy();
    DECLARE_MESSAGE_MAP()

  private:
    struct Cell
    {
        UINT id = 0;
        int ok = 1;
        COLORREF colour = 0;
        int lastOk = 1;
        uint32_t since = 0;
    };
    void DrawCell(CDC& dc, int index, int row, int column, bool full);
    void DrawName(CDC& dc, const Cell& cell, const CRect& rc);
    void DrawErrorCell(CDC& dc);
    int PerRow() const { return m_nRows > 0 ? m_nCells / m_nRows : 0; }

    Cell m_cells[kCells];
    char m_names[kCells][kNameChars] = {};
    int m_nCells = 6;
    int m_nWatched = 6;
    int m_nRows = 1;
    BOOL m_bError = FALSE;
    // The names or the channel map changed since the timer last drew the cells (the setters do not redraw).
    bool m_bCellsChanged = true;
    CFont m_font;
};
