#pragma once
// The head colour-offset editor, in which the operator types the corrections read from a printed colour-offset or
// head Y-offset pattern (one integer per channel in mode 0, one per head in mode 1, one float per head in nozzles in
// mode 2). The grid shows groups and splits in reverse: the top line of a colour is its last group's last split.
#include <memory>

#include "common/pcs_records.h"
#include "platform/ui/controls.h"
#include "platform/ui/gdi.h"
#include "platform/ui/wnd.h"
#include "sharedctrls/color_edit.h"

class CColorOffsetEdit : public CStatic
{
  public:
    static constexpr int kCellW = 60, kCellH = 24;
    CColorOffsetEdit();
    ~CColorOffsetEdit() override;

    void Setup(const tag_PrintHeadOpt* record, int mode);
    void GetRequiredSize(RECT* rc) const;
    void CommitEdit();

    int Mode() const { return m_nMode; }
    int Colours() const { return m_nColours; }
    int Groups() const { return m_nGroups; }
    // The label of display line (display group g, display cell c) in column 0, and the data group and split a
    // display line shows.
    CString LineLabel(int g, int c) const;
    int DataGroup(int g) const { return m_nGroups - 1 - g; }
    int DataSplit(int c) const { return m_nCells - 1 - c; }
    // One value for every colour on a display line, as the label column's number dialog sets it.
    void FillLine(int g, int c, float v);
    // The group fill dialog's value into the ticked rows r (data group groups - 1 - r) of one colour.
    void FillGroups(int colour, const int checks[8], int value);
    CColorEdit* PendingEdit() const;

    // The entered values: integers per entry (modes 0, 1: split 0 per head) and floats per head (mode 2).
    int m_nValues[16][8][16] = {};
    float m_fValues[16][8] = {};

    void OnPaint();
    void OnLButtonDown(UINT flags, CPoint pt);
    BOOL OnEraseBkgnd(CDC*) { return TRUE; }
    DECLARE_MESSAGE_MAP()

  private:
    void Repaint();
    void Paint(CDC& dc);
    const tag_PrintHeadOpt* m_pRecord = nullptr;
    int m_nMode = 0, m_nColours = 0, m_nGroups = 0, m_nCells = 1, m_nLines = 1, m_nColumns = 1;
    CFont m_Font;
    std::unique_ptr<CColorEdit> m_pEdit;
    int* m_pEditInt = nullptr;
    float* m_pEditFloat = nullptr;
    CRect m_rcEdit;
};
