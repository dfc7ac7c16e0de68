#pragma once
// CQVDialogEx: the base of every framed dialog. It takes the system caption away and paints the whole client area
// itself from nine frame images, a background, a centre image, a caption icon and a title; cuts the corners to the
// frame's colour key; draws its own close, maximise/restore and minimise buttons; moves the window by its inner
// area and resizes it by a 4-pixel border. At initialisation it binds the template's standard controls to the
// library's skinned classes and puts the chosen unit text in place of "mm" in static texts and group boxes.
//
// Options that act at initialisation (caption buttons, unit text, replace-all-statics, the window icon) are set
// before the base OnInitDialog runs; frame images may be set at any time. A dialog that forwards WM_TIMER to
// OnTimer uses ids outside 1..9 (those are border drag steps), and uses no controls with ids 12000..12002.
#include <vector>

#include "platform/ui/dialog.h"
#include "skin/skarn_export.h"
#include "skin/skinbtn.h"

SKARN_INTERFACE_BEGIN

class CQVStaticEx;

// The geometry of the frame as functions of their inputs, so that it can be checked without windows.
namespace qvframe {

// Positions of the nine frame images.
enum Part { TL, TM, TR, CL, CM, CR, BL, BM, BR, kParts };
using Sizes = CSize[kParts];

constexpr int kBorder = 4;
constexpr int kMinDragWidth = 170, kMinDragHeight = 400; // limits of the timer-driven steps

// The client rectangle inset by the frame: CL left, TM top, CR right, BM bottom.
CRect WorkArea(const CRect& client, const Sizes& s);
// Left, top and right as WorkArea; bottom = client bottom - BL.cy.
CRect MenuWorkArea(const CRect& client, const Sizes& s);
// The error-message and ink-message boxes of the main-window layout.
CRect ErrMsgArea(const CRect& client, const Sizes& s);
CRect InkMsgArea(const CRect& client, const Sizes& s);
// Border region 1..9 of a client point (1 top-left, 2 top, 3 top-right, 4 left, 5 inner, 6 right, 7 bottom-left,
// 8 bottom, 9 bottom-right).
int RegionOf(const CRect& client, POINT p, int border = kBorder);
// The drag start rectangle changed by the cursor's movement (dx, dy) as the region moves its edges.
CRect DragRect(int region, const CRect& start, CPoint delta);

// One timer-driven step: the window rectangle to move to (none when the case's condition does not hold) and the
// new drag start point.
struct TimerStep
{
    bool move = false;
    CRect to;
    POINT origin{0, 0};
};
// id 1..9; window = W, cursor = P, start = S, origin = O.
TimerStep TimerStepOf(int id, const CRect& window, POINT cursor, const CRect& start, POINT origin);

// The window region of a painted picture: its whole rectangle without the pixels of the key colour in the four
// 8 x 8 corner squares (squares kept inside the picture).
BOOL RegionFromPicture(HBITMAP picture, COLORREF key, CRgn& out);

} // namespace qvframe

class CQVDialogEx : public CDialog
{
  public:
    DECLARE_DYNAMIC(CQVDialogEx)
    CQVDialogEx(UINT templateId, CWnd* parent);
    explicit CQVDialogEx(CWnd* parent = nullptr);
    ~CQVDialogEx() override;

    BOOL DestroyWindow() override;
    void DoDataExchange(CDataExchange* dx) override;
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnInitDialog() override;
    // Draws the caption buttons' normal images onto dc, once per client size (see the source).
    virtual void ReDrawCrl(CDC* dc);

    // Options.
    void EnableClsBtn(BOOL enable) { m_bClsBtn = enable; }
    void EnableSizeBtn(BOOL enable) { m_bSizeBtn = enable; }
    void EnableMinBtn(BOOL enable) { m_bMinBtn = enable; }
    void EnableMoveWnd(BOOL enable) { m_bMoveWnd = enable; }
    void EnableDrawCenter(BOOL enable) { m_bDrawCenter = enable; }
    // TRUE: statics with their own ids become skinned too (the name is spelt so).
    void EableAllSubWnd(BOOL enable) { m_bAllSubWnd = enable; }
    void SetMinWindowSize(int cx, int cy)
    {
        m_nMinWidth = cx;
        m_nMinHeight = cy;
    }
    void SetTitlePostion(UINT pos) { m_nTitlePos = pos; }
    void SetCustomDialog() { m_bFramed = FALSE; }
    void SetBkColor(COLORREF colour);
    void SetBkImage(UINT id);
    // Unit text in place of "mm"; rebuilds the texts of the statics replaced at initialisation.
    void SetUiUnitTxt(const char* unit);
    HICON SetIconText(HICON icon, const char* title, COLORREF titleColour);
    void SetTitleFont(const char* face, UINT height, UINT weight);

    // Frame images: by resource id (empties the position when it does not load), by handle (taken over; null is
    // ignored) or from a file (the previous image stays when it does not load).
#define QVDIALOGEX_IMAGE_SETTERS(Name)                                                                                 \
    void Set##Name##Image(UINT id);                                                                                    \
    void Set##Name##Image(HBITMAP bmp);
    QVDIALOGEX_IMAGE_SETTERS(TopLeft)
    QVDIALOGEX_IMAGE_SETTERS(TopMid)
    QVDIALOGEX_IMAGE_SETTERS(TopRight)
    QVDIALOGEX_IMAGE_SETTERS(CenterLeft)
    QVDIALOGEX_IMAGE_SETTERS(CenterMid)
    QVDIALOGEX_IMAGE_SETTERS(CenterRight)
    QVDIALOGEX_IMAGE_SETTERS(BottomLeft)
    QVDIALOGEX_IMAGE_SETTERS(BottomMid)
    QVDIALOGEX_IMAGE_SETTERS(BottomRight)
#undef QVDIALOGEX_IMAGE_SETTERS
    void SetTopLeftImage(CString path);
    void SetTopMidImage(CString path);
    void SetTopRightImage(CString path);
    void SetCenterLeftImage(CString path);
    BOOL SetCenterMidImage(CString path);
    void SetCenterRightImage(CString path);
    void SetBottomLeftImage(CString path);
    void SetBottomMidImage(CString path);
    void SetBottomRightImage(CString path);

    // Drawing and geometry. DrawDialog paints the whole client area into dc; without a window it paints a
    // picture the size of the one selected into dc.
    void DrawDialog(CDC& dc);
    void ChangeWindowRgn(CDC* picture);
    void DrawPosImage(CBitmap* bmp, CDC* dc, CPoint at);
    void DrawRangeImage(CBitmap* bmp, CDC* dc, CRect area);
    void DrawRangeImageByStretch(CBitmap* bmp, CDC* dc, CRect area);
    BOOL GetWorkArea(RECT* out);
    BOOL GetWorkArea2(RECT* out);
    BOOL GetMenuWorkArea(RECT* out);
    BOOL GetWorkAreaErrMsg(RECT* out);
    BOOL GetWorkAreaInkMsg(RECT* out);
    int GetCurRegion(POINT& clientPoint);
    void ChangeWndSizeOrPos(POINT unused);

    // What the tests and derived dialogs read back.
    const std::vector<CWnd*>& GetSkinnedChildren() const
    {
        return m_skinned;
    }
    const std::vector<CQVStaticEx*>& GetUnitTextChildren() const
    {
        return m_unitTexts;
    }
    CRect GetErrMsgRect() const
    {
        return m_rcErrMsg;
    }
    CRect GetInkMsgRect() const
    {
        return m_rcInkMsg;
    }
    CSkinBtn& GetCloseButton()
    {
        return m_btnClose;
    }
    CSkinBtn& GetMaxButton()
    {
        return m_btnMax;
    }
    CSkinBtn& GetMinButton()
    {
        return m_btnMin;
    }
    HICON GetCaptionIcon() const
    {
        return m_hIcon;
    }

    // Handlers, callable from derived dialogs' own.
    void OnLButtonDown(UINT flags, CPoint pt);
    void OnLButtonUp(UINT flags, CPoint pt);
    void OnMouseMove(UINT flags, CPoint pt);
    BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message);
    void OnTimer(UINT_PTR id);
    void OnSize(UINT type, int cx, int cy);
    void OnPaint();
    void OnDestroy();
    BOOL OnEraseBkgnd(CDC*)
    {
        return TRUE;
    }
    void OnBnClickedCloseBtn();
    void OnBnClickedMinBtn();
    void OnBnClickedMaxBtn();
    DECLARE_MESSAGE_MAP()

  protected:
    // Destroys and deletes the objects made by the walk; empties both lists.
    void DeleteAllChild();

  private:
    void Init();
    void SkinChild(HWND h);
    static BOOL SkinChildProc(HWND h, LPARAM lParam);
    void SetImage(qvframe::Part part, UINT id);
    void SetImage(qvframe::Part part, HBITMAP bmp);
    BOOL SetImage(qvframe::Part part, const CString& path);
    static void SetImageSize(const CBitmap& bmp, CSize& size);
    CSize Sz(qvframe::Part p) const
    {
        return m_size[p];
    }
    CRect CurrentClient() const;
    bool HasTopImages() const;

    std::vector<CWnd*> m_skinned;
    std::vector<CQVStaticEx*> m_unitTexts;
    CRect m_rcInkMsg;
    CRect m_rcErrMsg;
    CString m_strUnit;
    BOOL m_bUnitOn = FALSE;
    CRect m_rcLastClient;
    COLORREF m_crTitle = RGB(255, 255, 255);
    UINT m_nTitlePos = 0;
    BOOL m_bUseTitleFont = FALSE;
    BOOL m_bFramed = TRUE;
    HICON m_hIcon = nullptr;
    CFont m_titleFont;
    int m_nMinWidth = 400, m_nMinHeight = 300;
    CString m_strTitle;
    BOOL m_bAllSubWnd = FALSE;
    BOOL m_bMinBtn = FALSE;
    BOOL m_bSizeBtn = FALSE;
    BOOL m_bClsBtn = TRUE;
    BOOL m_bMoveWnd = TRUE;
    CSkinBtn m_btnClose;
    CSkinBtn m_btnMin;
    CSkinBtn m_btnMax;
    COLORREF m_crBk = RGB(255, 255, 255);
    COLORREF m_crKey = RGB(255, 0, 255);
    BOOL m_bCaptured = FALSE;
    BOOL m_bDrawCenter = TRUE;
    DWORD m_dwLastStep = 0;
    BOOL m_bBkImage = FALSE;
    CBitmap m_bmpBk;
    CBitmap m_bmpFrame; // the frame's picture, drawn whole and copied to the window at each paint
    CBitmap m_bmp[qvframe::kParts];
    CSize m_size[qvframe::kParts];
    POINT m_ptStart{0, 0};
    RECT m_rcStart{0, 0, 0, 0};
    int m_nBorder = qvframe::kBorder;
    bool m_bDragging = false;
    int m_nRegion = -1;
};

SKARN_INTERFACE_END
