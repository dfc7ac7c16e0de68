#pragma once
// The step chart CASetpCtrl (the feed factor of each pass count the record enables, edited in place or through the
// conversion dialog from a measured deviation) and the large-pass step editor CQVBigPassRateEdit (two rows of
// eight factors). Both scroll sideways by a cell with their "<" and ">" buttons when their columns do not fit.
#include <memory>

#include "app/controls/color_edit.h"
#include "common/pcs_records.h"
#include "platform/ui/controls.h"
#include "platform/ui/gdi.h"
#include "platform/ui/wnd.h"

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

class CASetpCtrl : public CStatic
{
  public:
    CASetpCtrl();
    ~CASetpCtrl() override;
    void SetData(tag_PrintHeadOpt* record);
    // A pending in-place factor into its place, clamped to the edit's limits.
    void CommitEdit();

    // Set by the owner.
    int m_nGroupJets = 512;
    int m_nJets = 512;
    BOOL m_bGroupJoint = TRUE;
    int m_nUnit = 48;

    int ColumnCount() const { return m_nColumns; }
    int ColumnRow(int i) const { return m_nColumnRows[i]; }
    CColorEdit* PendingEdit() const;
    CCellScroller& Scroller() { return m_Scroll; }
    // The feed length the conversion dialog gets for a pass count.
    int FeedLength(int passes) const;

    void OnPaint();
    void OnLButtonDown(UINT flags, CPoint pt);
    BOOL OnEraseBkgnd(CDC*) { return TRUE; }
    void OnLeft();
    void OnRight();
    DECLARE_MESSAGE_MAP()

  private:
    void Repaint();
    tag_PrintHeadOpt* m_pRecord = nullptr;
    int m_nColumnRows[24] = {};
    int m_nColumns = 0;
    CFont m_Font;
    std::unique_ptr<CColorEdit> m_pEdit;
    float* m_pEditValue = nullptr;
    CCellScroller m_Scroll;
};

class CQVBigPassRateEdit : public CStatic
{
  public:
    static constexpr int kColumns = 8;
    CQVBigPassRateEdit();
    ~CQVBigPassRateEdit() override;
    void Layout();
    void CommitEdit();
    // Row 0 then row 1, 16 each (the block's layout); columns 0..7 are shown.
    float m_fFactors[2][16];

    CColorEdit* PendingEdit() const;
    CCellScroller& Scroller() { return m_Scroll; }

    void OnPaint();
    void OnLButtonDown(UINT flags, CPoint pt);
    BOOL OnEraseBkgnd(CDC*) { return TRUE; }
    void OnLeft();
    void OnRight();
    DECLARE_MESSAGE_MAP()

  private:
    void Repaint();
    CFont m_Font;
    std::unique_ptr<CColorEdit> m_pEdit;
    float* m_pEditValue = nullptr;
    CCellScroller m_Scroll;
};
