#pragma once
// The step chart CASetpCtrl (the feed factor of each pass count the record enables, edited in place or through the
// conversion dialog from a measured deviation) and the large-pass step editor CQVBigPassRateEdit (two rows of
// eight factors). Both scroll sideways by a cell with their "<" and ">" buttons when their columns do not fit.
#include <memory>

#include "common/pcs_records.h"
#include "platform/ui/controls.h"
#include "platform/ui/gdi.h"
#include "platform/ui/wnd.h"
#include "sharedctrls/color_edit.h"

// Sent by the step chart to its parent after the conversion dialog changed a factor (wParam 0, lParam 0).
constexpr UINT WM_STEP_FACTOR_EDITED = WM_USER + 1197;

// The sideways scrolling both grids share: an offset moved a cell at a time by "<" and ">" within the range the
// content leaves beyond the client.
class CCellScroller
{
  public:
    static constexpr int kCell = 54;
    static constexpr UINT kLeftId = 140001, kRightId = 140002;
    // Commands of the buttons arrive with the low 16 bits of their ids.
    static constexpr UINT kLeftCommand = kLeftId & 0xFFFF, kRightCommand = kRightId & 0xFFFF;

    // Puts the buttons up when content is wider than the owner's client, else hides them; offset 0.
    void Layout(CWnd* owner, int contentWidth);
    void Left();
    void Right();
    int Offset() const { return m_nOffset; }
    int Range() const { return m_nRange; }
    bool LeftShown() const;
    bool RightShown() const;

  private:
    int m_nOffset = 0, m_nRange = 0;
    std::unique_ptr<CButton> m_pLeft, m_pRight;
};

// What the step chart and the large-pass editor share: a grid of factors a cell wide, edited in place within 0.5
// to 10.0, scrolled sideways by its buttons.
class CFactorGrid : public CStatic
{
  public:
    CFactorGrid();
    ~CFactorGrid() override;
    // A pending in-place factor into its place, clamped to the edit's limits; the edit is hidden.
    void CommitEdit();
    CColorEdit* PendingEdit() const;
    CCellScroller& Scroller() { return m_Scroll; }

    BOOL OnEraseBkgnd(CDC*) { return TRUE; }
    void OnLeft();
    void OnRight();
    DECLARE_MESSAGE_MAP()

  protected:
    // The edit over cell for value: decimal, 0.001 a step, within 0.5 .. 10.0.
    void OpenEdit(const CRect& cell, float* value);
    void HideEdit();
    void Repaint();
    CFont m_Font;
    CCellScroller m_Scroll;

  private:
    std::unique_ptr<CColorEdit> m_pEdit;
    float* m_pEditValue = nullptr;
};

class CASetpCtrl : public CFactorGrid
{
  public:
    void SetData(tag_PrintHeadOpt* record);

    // Set by the owner.
    int m_nGroupJets = 512;
    int m_nJets = 512;
    BOOL m_bGroupJoint = TRUE;
    int m_nUnit = 48;

    int ColumnCount() const { return m_nColumns; }
    int ColumnRow(int i) const { return m_nColumnRows[i]; }
    // The feed length the conversion dialog gets for a pass count.
    int FeedLength(int passes) const;

    void OnPaint();
    void OnLButtonDown(UINT flags, CPoint pt);
    DECLARE_MESSAGE_MAP()

  private:
    tag_PrintHeadOpt* m_pRecord = nullptr;
    int m_nColumnRows[24] = {};
    int m_nColumns = 0;
};

class CQVBigPassRateEdit : public CFactorGrid
{
  public:
    static constexpr int kColumns = 8;
    CQVBigPassRateEdit();
    void Layout();
    // Row 0 then row 1, 16 each (the block's layout); columns 0..7 are shown.
    float m_fFactors[2][16];

    void OnPaint();
    void OnLButtonDown(UINT flags, CPoint pt);
    DECLARE_MESSAGE_MAP()
};
