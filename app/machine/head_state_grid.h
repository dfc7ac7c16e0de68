#pragma once
// CHeadStateGrid: the head state grid. One box per head-driver board, placed where its heads sit on the carriage
// (X from the heads' reference positions, Y in bands from their reference Y values), with the colour names of
// its heads, its number, and the temperatures and voltages the print-job driver last read from it. A click
// selects a board and tells the parent; a right click shows the board's versions and state in a pop-up.
// Head types outside the table place no boards; a board shows at most 4 names, 16 voltages and 4 temperatures.
#include <memory>

#include "app/machine/head_tables.h"
#include "common/job_records.h"
#include "common/pcs_records.h"
#include "platform/ui/controls.h"

class CRipInfoWnd;

constexpr int kVTBoardSlots = kHeadSlots;

struct VTBoardName
{
    char name[16];
    COLORREF colour;
    int colourIndex;
    int group;
    int minX;  // negative: unset
    bool used; // a head of the board fills the slot
};

struct VTBoard
{
    bool present;
    bool selected;
    float volts[kVTVoltSlots];
    float temps[kVTTempSlots];
    VTBoardName names[kVTNameSlots];
    int y;
    int order[kVTNameSlots];
    CRect rect;
    const uint8_t* infoEntry;
};

class CHeadStateGrid : public CStatic
{
  public:
    CHeadStateGrid();
    ~CHeadStateGrid() override;

    int Setup(int headType, BOOL homeRight, tag_Printer_Info* info, const tag_PrintHeadOpt* record);
    void GetRequiredSize(RECT* rc);
    void RefreshValues(const void* trigger = nullptr);
    void SelectBoard(int board);
    void ClosePopup();
    void SetChannelLimit(uint32_t limit) { m_nChannelLimit = limit; }

    // What the grid holds.
    const VTBoard& Board(int b) const { return m_boards[b]; }
    int BandCount() const { return m_nBands; }
    int Voltages() const { return m_nV; }
    int Temps() const { return m_nT; }
    int NamesPerBoard() const { return m_nNames; }
    int ScrollRange() const { return m_nScrollRange; }
    // The board's rectangle as painted (moved by the scroll offset); empty for an absent board.
    CRect BoardRect(int b) const;
    CRipInfoWnd* Popup() const { return m_pPopup.get(); }
    // The text a board's lines show (temperatures, then voltages).
    CString BoardText(int b) const;
    // Lays the boards out in the client area (painting does it too).
    void Layout();

    void OnPaint();
    BOOL OnEraseBkgnd(CDC*) { return TRUE; }
    void OnLButtonDown(UINT flags, CPoint at);
    void OnRButtonDown(UINT flags, CPoint at);
    DECLARE_MESSAGE_MAP()

  private:
    void Draw(CDC& dc, const CRect& client);
    int BoardAt(CPoint at) const;

    VTBoard m_boards[kVTBoardSlots];
    int m_nType = -1;
    int m_nC = 1, m_nV = 0, m_nT = 0, m_nLT = 0, m_nLV = 0;
    int m_nNames = 1, m_nColumns = 0, m_nGroups = 0, m_nSplits = 1;
    int m_nRowLength = 0;
    uint32_t m_nChannelLimit = 32;
    int m_nMinX = 0, m_nMaxX = 0, m_nMinY = 0, m_nMaxY = 0;
    bool m_bAnyBoard = false;
    int m_nBands = 0;
    int m_nBoardW = 100, m_nBoardH = 25, m_nNameH = 25, m_nMinBoardH = 25;
    // The pitch of the boards' value lines as the font draws them.
    int LinePitch();
    int m_nScrollRange = 0, m_nScrollOffset = 0;
    CRect m_rcClient;
    tag_Printer_Info* m_pInfo = nullptr;
    CFont m_font16, m_font48, m_font8;
    std::unique_ptr<CRipInfoWnd> m_pPopup;
};
