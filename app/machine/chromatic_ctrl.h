#pragma once
// The colour-offset chart CChromaticCtrl: one column per colour, and per group a head line (the head's Y offset,
// or its overlap with the group before, in nozzles) and one value line per split group (the working position's
// difference from the reference, in native dots, in the shown word). Values are edited in place; a right click
// switches channels on and off by the calibration rows unit; the chart scrolls with its own bars and by dragging
// along its right edge.
//
// The grid cells are drawn by the machine pages' shared cell functions.
#include <cstdint>
#include <memory>

#include "app/machine/calib_data.h"
#include "app/machine/calib_grids.h"
#include "platform/ui/controls.h"
#include "platform/ui/gdi.h"
#include "platform/ui/wnd.h"
#include "sharedctrls/color_edit.h"

// The ids of a pane's own scroll bars.
constexpr UINT kPaneHScrollFirst = 0xEA00, kPaneVScrollFirst = 0xEA10, kPaneFirst = 0xE900;

class CChromaticCtrl : public CStatic
{
  public:
    static constexpr int kCellW = 54, kCellH = 23, kBarWidth = 16;
    CChromaticCtrl();
    ~CChromaticCtrl() override;

    void SetReference(const calib::CalibBlock& reference);
    void SetData(int colours, int groups, int splits, calib::CalibBlock* working, const uint32_t* channels, int spot,
                 int rowLength);
    // The shown values into the working block (a pending edit first).
    void ApplyToRecord();
    void SetDirection(int word);
    void EnableParts(BOOL values, BOOL headLines);
    void AddOffsets(const int values[16][8][16], BOOL rowMode);
    void AddHeadYOffsets(const float values[16][8]);
    // Derives the other word of every pair from the shown one: the largest shown position less each.
    void MirrorDirection();
    void GetRequiredSize(RECT* rc) const;
    virtual CWnd* GetPaneScrollBar(int bar) const;
    // The calibration rows unit as the configuration set gives it (0 counts as 1); kept within the split count.
    void SetRowsUnit(uint32_t unit);

    // What the chart shows.
    int Delta(int colour, int group, int split, int word) const
    {
        return m_nDelta[calib::EntryIndex(colour, group, split)][word];
    }
    float HeadLine(int colour, int group) const { return m_fHeadLine[colour][group]; }
    int ShownWord() const { return m_nWord; }
    int RowsUnit() const { return m_nUnit; }
    int LineCount() const { return m_nLines; }
    int ColumnCount() const { return m_nColumns; }
    // Whether the value line of split group j of a head is drawn as off (its channel's flag clear, or the channel
    // at or above the channel limit).
    bool IsOff(int colour, int group, int splitGroup) const;
    // A point in client coordinates to a cell: line 0 is the head line, line n the split n - 1.
    struct Hit
    {
        int colour, group, line;
    };
    bool HitTest(CPoint pt, Hit* hit) const;
    // The edit over a value cell while one is pending, or null.
    CColorEdit* PendingEdit() const;

    // Set by the owner before the first paint.
    tag_PrintHeadOpt* m_pRecord = nullptr;
    int m_nMultiple = 1;
    uint32_t m_nChannelLimit = 32;

    void OnPaint();
    void OnLButtonDown(UINT flags, CPoint pt);
    void OnLButtonUp(UINT flags, CPoint pt);
    void OnRButtonDown(UINT flags, CPoint pt);
    void OnMouseMove(UINT flags, CPoint pt);
    void OnHScroll(UINT code, UINT pos, CScrollBar* bar);
    void OnVScroll(UINT code, UINT pos, CScrollBar* bar);
    BOOL OnEraseBkgnd(CDC*) { return TRUE; }
    DECLARE_MESSAGE_MAP()

  private:
    void Recompute();
    void RecomputeHeadLines();
    void TakeEdit();
    void SwitchUnitOf(uint32_t channel, bool on);
    void ScrollByMouse(CPoint pt);
    void SetVPos(int pos);
    void UpdateRanges();
    UINT BarId(int bar) const;
    void Paint(CDC& dc, const CRect& client);
    void Repaint();

    calib::CalibBlock m_Reference{};
    calib::CalibBlock* m_pWorking = nullptr;
    const uint32_t* m_pChannels = nullptr;
    int m_nColours = 0, m_nGroups = 0, m_nSplits = 0, m_nSplitGroups = 0, m_nUnit = 1;
    uint32_t m_nUnitWord = 1;
    int m_nRowLength = 0, m_nSpot = 0;
    int m_nDelta[2048][2] = {};
    float m_fHeadLine[16][8] = {};
    int m_nWord = 0;
    BOOL m_bValues = TRUE, m_bHeadLines = TRUE;
    int m_nLines = 1, m_nColumns = 1;
    int m_nHPos = 0, m_nVPos = 0, m_nHRange = 0, m_nVRange = 0;
    bool m_bDragging = false;
    CRect m_rcClient;
    CScrollBar m_HBar, m_VBar;
    CFont m_Font;
    std::unique_ptr<CColorEdit> m_pEdit;
    int* m_pEditInt = nullptr;
    float* m_pEditFloat = nullptr;
};
