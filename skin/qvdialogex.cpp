/*
 * Draws a borderless dialog whose caption, edges, corners, centre picture and title are painted
 * from nine part pictures, and whose window shape comes from the key-coloured pixels in the
 * picture's corners. The qvframe functions hold the geometry and drag arithmetic as plain
 * functions of rectangles and points. The mouse handlers use them to move or resize the window by
 * hand. OnInitDialog makes the caption buttons and walks the child windows, putting skinned
 * control objects on the standard ones and optionally swapping "mm" in their texts for another
 * unit. DrawDialog runs at every paint and builds the whole client picture off screen before
 * copying it to the window.
 */
#include "skin/qvdialogex.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <set>
#include <utility>
#include <vector>

#include "platform/kernel/clock.h"
#include "platform/ui/readable.h"
#include "skin/internal/skarn_resources.h"
#include "skin/skinctrls.h"
#include "skin/xpbutton.h"

namespace qvframe {

// The client rectangle less the left and right middle pieces' widths and the top and bottom middle
// pieces' heights.
CRect WorkArea(const CRect& c, const Sizes& s)
{
    return CRect(c.left + s[CL].cx, c.top + s[TM].cy, c.right - s[CR].cx, c.bottom - s[BM].cy);
}

// Same as WorkArea, but the bottom sits above the bottom-left piece instead of the bottom-middle
// one.
CRect MenuWorkArea(const CRect& c, const Sizes& s)
{
    CRect r = WorkArea(c, s);
    r.bottom = c.bottom - s[BL].cy;
    return r;
}

// A box to the right of the right-middle piece's inner edge, laid out from the piece sizes plus
// fixed offsets. DrawDialog fills the same box white in the main-window layout.
CRect ErrMsgArea(const CRect& c, const Sizes& s)
{
    return CRect(c.right - s[CR].cx + 80, s[TR].cy + s[CR].cy + 30, c.right - 12,
                 c.bottom - s[BR].cy / 2 - s[BL].cy + 50);
}

// Keeps ErrMsgArea's left and right and places a 155-high box starting 5 below ErrMsgArea's
// bottom, since that bottom is base + 50.
CRect InkMsgArea(const CRect& c, const Sizes& s)
{
    CRect r = ErrMsgArea(c, s);
    int base = c.bottom - s[BR].cy / 2 - s[BL].cy;
    r.top = base + 55;
    r.bottom = base + 210;
    return r;
}

// Numbers the 3 x 3 grid cut by a border of width b, row by row from 1 at the top-left to 9 at the
// bottom-right, with 5 as the inside. For example, c = (0,0,400,300), b = 5 and p = (2,150) give
// column 0 and row 1, so region 4. Only c.right and c.bottom are read, so p must be in client
// coordinates starting at 0.
int RegionOf(const CRect& c, POINT p, int b)
{
    int col = p.x < b ? 0 : (p.x >= c.right - b ? 2 : 1);
    int row = p.y < b ? 0 : (p.y >= c.bottom - b ? 2 : 1);
    return 1 + col + 3 * row;
}

// Moves the edges that region names by the cursor's travel d. Region 5 shifts the whole rectangle,
// and any other value returns start unchanged. For example, region 9, start (100,100,500,400) and
// d = (10,-5) give (100,100,510,395).
CRect DragRect(int region, const CRect& start, CPoint d)
{
    CRect r = start;
    switch (region) {
    case 1:
        r.left += d.x, r.top += d.y;
        break;
    case 2:
        r.top += d.y;
        break;
    case 3:
        r.top += d.y, r.right += d.x;
        break;
    case 4:
        r.left += d.x;
        break;
    case 5:
        r.OffsetRect(d.x, d.y);
        break;
    case 6:
        r.right += d.x;
        break;
    case 7:
        r.left += d.x, r.bottom += d.y;
        break;
    case 8:
        r.bottom += d.y;
        break;
    case 9:
        r.right += d.x, r.bottom += d.y;
        break;
    default:
        break;
    }
    return r;
}

// One step of a timer-driven drag for region id. W is the current window rect, P the cursor, S the
// start rect and O the cursor's offset into the window. The result says whether to move, where to,
// and the new offset. When no case matches, move stays false and origin is O.
TimerStep TimerStepOf(int id, const CRect& W, POINT P, const CRect& S, POINT O)
{
    TimerStep t;
    t.origin = O;
    const int ww = W.Width(), wh = W.Height();
    // Turns an origin and size into the target rectangle and marks the step as a move.
    auto to = [&](int x, int y, int cx, int cy) {
        t.move = true;
        t.to = CRect(x, y, x + cx, y + cy);
    };
    // Strict comparisons: a cursor exactly on a limit moves nothing.
    const bool above = P.y<W.bottom - kMinDragHeight, below = P.y> W.bottom - kMinDragHeight;
    const bool leftOfRight = P.x<W.right - kMinDragWidth, rightOfRight = P.x> W.right - kMinDragWidth;
    const bool rightOfLeft = P.x > W.left + kMinDragWidth, leftOfLeft = P.x < W.left + kMinDragWidth;
    const bool belowTop = P.y > W.top + kMinDragHeight, aboveTop = P.y < W.top + kMinDragHeight;
    switch (id) {
    // Top-left corner. The top and left follow the cursor while they stay clear of the opposite
    // edges by the minimum drag size; otherwise only the free axis follows.
    case 1:
        if (above && leftOfRight)
            to(P.x - O.x, P.y - O.y, S.right - P.x + O.x, S.bottom - P.y + O.y);
        else if (above && rightOfRight)
            to(S.left, P.y - O.y, ww, S.bottom - P.y + O.y);
        else if (below && leftOfRight)
            to(P.x - O.x, S.top, S.right - P.x + O.x, wh);
        break;
    case 2:
        if (above) to(S.left, P.y - O.y, ww, S.bottom - P.y + O.y);
        break;
    case 3:
        // Top-right corner. When the cursor passes left of the minimum width, the width is held at
        // kMinDragWidth.
        if (above && rightOfLeft) {
            to(S.left, P.y - O.y, W.right - S.left - O.x - W.left + P.x, S.top - W.top - P.y + O.y + W.bottom);
            t.origin.x = P.x - S.left;
        } else if (above && leftOfLeft) {
            to(S.left, P.y - O.y, kMinDragWidth, S.bottom - P.y + O.y);
            t.origin.x = kMinDragWidth;
        } else if (below && rightOfLeft) {
            to(S.left, S.top, W.right - S.left - O.x - W.left + P.x, S.bottom - S.top);
            t.origin.x = P.x - S.left;
        }
        break;
    case 4:
        if (leftOfRight) to(P.x - O.x, S.top, S.right - P.x + O.x, wh);
        break;
    // Moving always steps. For example, P = (300,200), O = (20,10) on a 400 x 300 window gives
    // (280,190,680,490).
    case 5:
        to(P.x - O.x, P.y - O.y, ww, wh);
        break;
    case 6:
        if (rightOfLeft) {
            to(S.left, S.top, P.x - S.left - O.x - W.left + W.right, wh);
            t.origin.x = P.x - S.left;
        }
        break;
    case 7:
        if (belowTop && leftOfRight) {
            to(P.x - O.x, S.top, S.right - P.x + O.x, P.y - S.top - O.y - W.top + W.bottom);
            t.origin.y = P.y - S.top;
        } else if (aboveTop && leftOfRight) {
            to(P.x - O.x, S.top, S.right - P.x + O.x, wh);
        } else if (belowTop && rightOfRight) {
            to(S.left, S.top, ww, P.y - S.top - O.y - W.top + W.bottom);
            t.origin.x = 0;
            t.origin.y = P.y - S.top;
        }
        break;
    case 8:
        if (belowTop) {
            to(S.left, S.top, ww, P.y - S.top - O.y - W.top + W.bottom);
            t.origin.y = P.y - S.top;
        }
        break;
    case 9:
        // Bottom-right corner. The size follows the cursor, and an axis that has come within the
        // minimum of the top or left is held at its minimum.
        if (belowTop && rightOfLeft) {
            to(S.left, S.top, P.x - W.left - S.left - O.x + W.right, P.y - W.top - S.top - O.y + W.bottom);
            t.origin = {P.x - S.left, P.y - S.top};
        } else if (belowTop && leftOfLeft) {
            to(S.left, S.top, kMinDragWidth, P.y - W.top - S.top - O.y + W.bottom);
            t.origin = {kMinDragWidth, P.y - S.top};
        } else if (aboveTop && rightOfLeft) {
            to(S.left, S.top, P.x - W.left - S.left - O.x + W.right, kMinDragHeight);
            t.origin = {P.x - S.left, kMinDragHeight};
        }
        break;
    default:
        break;
    }
    return t;
}

// Starts from the whole picture's rectangle and cuts out each key-coloured pixel of the four 8 x 8
// corner squares. Pixels are read as 0x..RRGGBB words. It fails only on a missing or empty picture
// or when the region cannot be made; a picture with no key in its corners keeps the full
// rectangle.
BOOL RegionFromPicture(HBITMAP pic, COLORREF key, CRgn& out)
{
    if (!pic || pic->cx <= 0 || pic->cy <= 0) return FALSE;
    const int w = pic->cx, h = pic->cy;
    if (!out.CreateRectRgn(0, 0, w, h)) return FALSE;
    // The corner squares' columns and rows, kept inside the picture (a small picture's squares overlap).
    std::set<int> xs, ys;
    // The sets merge the coordinates of overlapping squares. With w = 5, both passes give only 0
    // to 4, so each pixel is tested once.
    for (int i = 0; i < 8; ++i) {
        for (int x : {i, w - 8 + i})
            if (x >= 0 && x < w) xs.insert(x);
        for (int y : {i, h - 8 + i})
            if (y >= 0 && y < h) ys.insert(y);
    }
    auto inCorner = [&](int x, int y) { return (x < 8 || x >= w - 8) && (y < 8 || y >= h - 8); };
    for (int y : ys)
        for (int x : xs) {
            if (!inCorner(x, y)) continue;
            uint32_t p = pic->bits[size_t(y) * size_t(w) + size_t(x)];
            COLORREF c = RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
            if (c != (key & 0xFFFFFF)) continue;
            CRgn dot;
            dot.CreateRectRgn(x, y, x + 1, y + 1);
            out.CombineRgn(&out, &dot, RGN_DIFF);
        }
    return TRUE;
}

} // namespace qvframe

using namespace qvframe;

namespace {

// The colour of middle brightness among the picture's pixels in rc (every other one, across and down): the ground a
// text drawn there stands on, whatever band or gradient the skin painted.
COLORREF GroundUnder(CDC& picture, const CRect& rc)
{
    // Each sample is paired with a brightness that weights green most, then red, then blue.
    std::vector<std::pair<int, COLORREF>> pixels;
    for (int y = rc.top; y < rc.bottom; y += 2)
        for (int x = rc.left; x < rc.right; x += 2) {
            const COLORREF c = picture.GetPixel(x, y);
            // Points outside the picture read as CLR_INVALID and are skipped.
            if (c == CLR_INVALID) continue;
            pixels.emplace_back(2126 * GetRValue(c) + 7152 * GetGValue(c) + 722 * GetBValue(c), c & 0xFFFFFF);
        }
    // With no samples, such as an empty rc, the ground is taken as white.
    if (pixels.empty()) return RGB(255, 255, 255);
    // nth_element moves the median into place without sorting the rest.
    const auto mid = pixels.begin() + std::ptrdiff_t(pixels.size() / 2);
    std::nth_element(pixels.begin(), mid, pixels.end());
    return mid->second;
}

// The window classes the walk knows, compared without regard to case; what each becomes is decided in SkinChild.
const char kClassTable[17][32] = {
    "Button",
    "Edit",
    "ComboBox",
    "ListBox",
    "ScrollBar",
    "Static",
    "#32770",
    "msctls_hotkey32",
    "SysIPAddress32",
    "SysListView32",
    "SysTreeView32",
    "SysDateTimePick32",
    "msctls_updown32",
    "SysMonthCal32",
    "SysTabControl32",
    "msctls_progress32",
    "msctls_trackbar32",
};
// Positions in kClassTable of the classes SkinChild handles, kept in step with the table's order.
enum { kButton = 0, kEdit = 1, kComboBox = 2, kStatic = 5 };

// A linear search of the 17 names; -1 for a class not in the table.
int ClassIndex(const char* name)
{
    for (int i = 0; i < 17; ++i)
        if (strcasecmp(name, kClassTable[i]) == 0) return i;
    return -1;
}

// Every "mm" of text replaced by unit, left to right; the number of replacements.
int ReplaceMm(const CString& text, const CString& unit, CString& out)
{
    std::string s(static_cast<const char*>(text));
    std::string u(static_cast<const char*>(unit));
    std::string r;
    int n = 0;
    size_t i = 0;
    // Matches do not overlap: "mmm" with unit "in" gives "inm" and a count of 1. An empty unit
    // removes every "mm".
    while (i < s.size()) {
        if (s.compare(i, 2, "mm") == 0) {
            r += u;
            i += 2;
            ++n;
        } else {
            r += s[i++];
        }
    }
    out = CString(r.c_str());
    return n;
}

// A memory device context over a new picture of that size.
class Picture
{
  public:
    // Over bmp, kept by the caller from drawing to drawing: made anew when its size is not cx by cy, else set
    // back to the opaque black a new picture starts as.
    Picture(CDC& compatible, CBitmap& bmp, int cx, int cy)
    {
        // Sizes are clamped to at least 1, so an empty client still gets a picture to draw into.
        cx = std::max(cx, 1);
        cy = std::max(cy, 1);
        HBITMAP b = bmp.GetSafeHandle();
        // Reusing the same-sized picture avoids a new allocation at every paint.
        if (b && b->cx == cx && b->cy == cy) {
            std::fill(b->bits.begin(), b->bits.end(), 0xFF000000u);
        } else {
            bmp.DeleteObject();
            bmp.CreateCompatibleBitmap(&compatible, cx, cy);
        }
        m_dc.CreateCompatibleDC(&compatible);
        m_old = m_dc.SelectObject(&bmp);
    }
    // Restores the selection so bmp is no longer selected when the context goes.
    ~Picture() { m_dc.SelectObject(m_old); }
    CDC& dc() { return m_dc; }

  private:
    CDC m_dc;
    CBitmap* m_old = nullptr;
};

// A memory device context with a bitmap selected for reading.
class Source
{
  public:
    explicit Source(CBitmap* bmp)
    {
        m_dc.CreateCompatibleDC(nullptr);
        m_old = m_dc.SelectObject(bmp);
    }
    ~Source() { m_dc.SelectObject(m_old); }
    CDC& dc() { return m_dc; }

  private:
    CDC m_dc;
    CBitmap* m_old = nullptr;
};

} // namespace

// The message map links the three caption buttons' ids, made in OnInitDialog, to their click
// handlers.
IMPLEMENT_DYNAMIC(CQVDialogEx, CDialog)

BEGIN_MESSAGE_MAP(CQVDialogEx, CDialog)
ON_WM_SIZE()
ON_WM_DESTROY()
ON_WM_ERASEBKGND()
ON_WM_LBUTTONDOWN()
ON_WM_TIMER()
ON_WM_LBUTTONUP()
ON_WM_SETCURSOR()
ON_WM_MOUSEMOVE()
ON_WM_PAINT()
ON_BN_CLICKED(12002, OnBnClickedCloseBtn)
ON_BN_CLICKED(12000, OnBnClickedMinBtn)
ON_BN_CLICKED(12001, OnBnClickedMaxBtn)
END_MESSAGE_MAP()

CQVDialogEx::CQVDialogEx(UINT templateId, CWnd* parent) : CDialog(templateId, parent)
{
    Init();
}

// Made without a template, so the parent is set directly on the dialog.
CQVDialogEx::CQVDialogEx(CWnd* parent)
{
    m_pParentWnd = parent;
    Init();
}

// DeleteAllChild empties its list first, so running it here after DestroyWindow or OnDestroy
// already did does nothing more.
CQVDialogEx::~CQVDialogEx()
{
    DeleteAllChild();
}

// Defaults: framed layout, only the close button, moving on and sizing off, white background and
// title, and a minimum size of 400 x 300 for hand resizing.
void CQVDialogEx::Init()
{
    // The caption buttons' pictures are the library's own.
    SkarnUseOwnResources();
    m_skinned.clear();
    m_unitTexts.clear();
    m_rcInkMsg.SetRectEmpty();
    m_rcErrMsg.SetRectEmpty();
    m_strUnit = "mm";
    m_bUnitOn = FALSE;
    m_crTitle = RGB(255, 255, 255);
    m_nTitlePos = 0;
    m_bUseTitleFont = FALSE;
    m_bFramed = TRUE;
    m_hIcon = nullptr;
    m_titleFont.CreateFont(16, 0, 0, 0, FW_BOLD, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, FF_SWISS, "Arial");
    m_nMinWidth = 400;
    m_nMinHeight = 300;
    m_strTitle = "";
    m_bAllSubWnd = FALSE;
    m_bMinBtn = FALSE;
    m_bSizeBtn = FALSE;
    m_bClsBtn = TRUE;
    m_bMoveWnd = TRUE;
    m_crBk = RGB(255, 255, 255);
    // Magenta, the same colour the library's own pictures key out, which RegionFromPicture cuts
    // from the frame's corners.
    m_crKey = RGB(255, 0, 255);
    m_bCaptured = FALSE;
    m_bDrawCenter = TRUE;
    m_dwLastStep = 0;
    m_bBkImage = FALSE;
    for (CSize& s : m_size)
        s = CSize(0, 0);
    m_ptStart = {0, 0};
    m_rcStart = {0, 0, 0, 0};
    m_nBorder = kBorder;
    m_bDragging = false;
    m_nRegion = -1;
}

// The skinned child objects are destroyed before the window, while their windows still exist.
BOOL CQVDialogEx::DestroyWindow()
{
    DeleteAllChild();
    return CDialog::DestroyWindow();
}

void CQVDialogEx::DoDataExchange(CDataExchange*) {}

LRESULT CQVDialogEx::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    return CDialog::DefWindowProc(message, wParam, lParam);
}

// ---- options ----------------------------------------------------------------------------------------------------

void CQVDialogEx::SetBkColor(COLORREF colour)
{
    m_crBk = colour;
    m_bBkImage = FALSE;
}

void CQVDialogEx::SetBkImage(UINT id)
{
    // A failed load keeps the previous background and mode.
    CBitmap b;
    if (!b.LoadBitmap(id)) return;
    m_bmpBk.Attach(b.Detach());
    m_bBkImage = TRUE;
}

HICON CQVDialogEx::SetIconText(HICON icon, const char* title, COLORREF titleColour)
{
    m_hIcon = icon;
    if (title) m_strTitle = title;
    m_crTitle = titleColour;
    if (m_hWnd) {
        CRect rc;
        GetClientRect(&rc);
        // Only the caption strip, the top 25 pixels, is redrawn, and it is redrawn at once.
        rc.bottom = 25;
        RedrawWindow(&rc, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    }
    return icon;
}

void CQVDialogEx::SetTitleFont(const char* face, UINT height, UINT weight)
{
    CFont f;
    // A face that cannot be made leaves the current title font and setting untouched.
    if (!f.CreateFont(int(height), 0, 0, 0, int(weight), 0, 0, 0, ANSI_CHARSET, 0, 0, 0, FF_SWISS, face)) return;
    LOGFONT lf{};
    f.GetLogFont(&lf);
    m_titleFont.CreateFontIndirect(&lf);
    m_bUseTitleFont = TRUE;
}

// ---- frame images -----------------------------------------------------------------------------------------------

void CQVDialogEx::SetImageSize(const CBitmap& bmp, CSize& size)
{
    size = bmp.GetSafeHandle() ? bmp.GetBitmapDimension() : CSize(0, 0);
}

void CQVDialogEx::SetImage(Part part, UINT id)
{
    CBitmap b;
    // A failed load clears the part, so its size becomes 0 x 0 and drawing skips it.
    if (b.LoadBitmap(id))
        m_bmp[part].Attach(b.Detach());
    else
        m_bmp[part].DeleteObject();
    SetImageSize(m_bmp[part], m_size[part]);
}

void CQVDialogEx::SetImage(Part part, HBITMAP bmp)
{
    // A null handle is ignored and the part keeps its picture.
    if (!bmp) return;
    m_bmp[part].Attach(bmp);
    SetImageSize(m_bmp[part], m_size[part]);
}

BOOL CQVDialogEx::SetImage(Part part, const CString& path)
{
    CBitmap b;
    // A file that cannot be read keeps the old picture and returns FALSE.
    if (!b.LoadFile(path)) return FALSE;
    m_bmp[part].Attach(b.Detach());
    SetImageSize(m_bmp[part], m_size[part]);
    return TRUE;
}

// Defines the resource-id and handle setters for each of the nine parts.
#define QVDIALOGEX_IMAGE_SETTERS(Name, part)                                                                           \
    void CQVDialogEx::Set##Name##Image(UINT id)                                                                        \
    {                                                                                                                  \
        SetImage(part, id);                                                                                            \
    }                                                                                                                  \
    void CQVDialogEx::Set##Name##Image(HBITMAP bmp)                                                                    \
    {                                                                                                                  \
        SetImage(part, bmp);                                                                                           \
    }
QVDIALOGEX_IMAGE_SETTERS(TopLeft, TL)
QVDIALOGEX_IMAGE_SETTERS(TopMid, TM)
QVDIALOGEX_IMAGE_SETTERS(TopRight, TR)
QVDIALOGEX_IMAGE_SETTERS(CenterLeft, CL)
QVDIALOGEX_IMAGE_SETTERS(CenterMid, CM)
QVDIALOGEX_IMAGE_SETTERS(CenterRight, CR)
QVDIALOGEX_IMAGE_SETTERS(BottomLeft, BL)
QVDIALOGEX_IMAGE_SETTERS(BottomMid, BM)
QVDIALOGEX_IMAGE_SETTERS(BottomRight, BR)
#undef QVDIALOGEX_IMAGE_SETTERS

void CQVDialogEx::SetTopLeftImage(CString path)
{
    SetImage(TL, path);
}
void CQVDialogEx::SetTopMidImage(CString path)
{
    SetImage(TM, path);
}
void CQVDialogEx::SetTopRightImage(CString path)
{
    SetImage(TR, path);
}
void CQVDialogEx::SetCenterLeftImage(CString path)
{
    SetImage(CL, path);
}
// The only path setter that passes back whether the file loaded.
BOOL CQVDialogEx::SetCenterMidImage(CString path)
{
    return SetImage(CM, path);
}
void CQVDialogEx::SetCenterRightImage(CString path)
{
    SetImage(CR, path);
}
void CQVDialogEx::SetBottomLeftImage(CString path)
{
    SetImage(BL, path);
}
void CQVDialogEx::SetBottomMidImage(CString path)
{
    SetImage(BM, path);
}
void CQVDialogEx::SetBottomRightImage(CString path)
{
    SetImage(BR, path);
}

// ---- drawing ----------------------------------------------------------------------------------------------------

void CQVDialogEx::DrawPosImage(CBitmap* bmp, CDC* dc, CPoint at)
{
    if (!bmp || !bmp->GetSafeHandle()) return;
    CSize s = bmp->GetBitmapDimension();
    Source src(bmp);
    // The picture is copied at its own size with no key, so key pixels stay in the frame picture
    // for the region.
    dc->BitBlt(at.x, at.y, s.cx, s.cy, &src.dc(), 0, 0, SRCCOPY);
}

void CQVDialogEx::DrawRangeImage(CBitmap* bmp, CDC* dc, CRect area)
{
    if (!bmp || !bmp->GetSafeHandle()) return;
    CSize s = bmp->GetBitmapDimension();
    if (s.cx <= 0 || s.cy <= 0) return;
    Source src(bmp);
    // The picture is tiled from the area's top-left and the last row and column are clipped. For
    // example, a 10-wide tile over a 25-wide area is copied at x offsets 0, 10 and 20 with widths
    // 10, 10 and 5.
    for (int y = area.top; y < area.bottom; y += s.cy)
        for (int x = area.left; x < area.right; x += s.cx)
            dc->BitBlt(x, y, std::min<int>(s.cx, area.right - x), std::min<int>(s.cy, area.bottom - y), &src.dc(), 0, 0,
                       SRCCOPY);
}

void CQVDialogEx::DrawRangeImageByStretch(CBitmap* bmp, CDC* dc, CRect area)
{
    // Fills the area with one copy scaled to fit, and puts back the dc's previous stretch mode
    // afterwards.
    if (!bmp || !bmp->GetSafeHandle() || area.IsRectEmpty()) return;
    CSize s = bmp->GetBitmapDimension();
    Source src(bmp);
    int old = dc->SetStretchBltMode(HALFTONE);
    dc->StretchBlt(area.left, area.top, area.Width(), area.Height(), &src.dc(), 0, 0, s.cx, s.cy, SRCCOPY);
    dc->SetStretchBltMode(old);
}

bool CQVDialogEx::HasTopImages() const
{
    // All three top pieces are required; without them DrawDialog draws none of the frame's edge
    // pieces.
    return m_bmp[TL].GetSafeHandle() && m_bmp[TM].GetSafeHandle() && m_bmp[TR].GetSafeHandle();
}

CRect CQVDialogEx::CurrentClient() const
{
    CRect rc;
    // An empty rectangle when there is no window yet.
    if (m_hWnd) GetClientRect(&rc);
    return rc;
}

void CQVDialogEx::DrawDialog(CDC& dc)
{
    CRect rc;
    // Without a window, such as drawing straight into a memory picture, the size is that of the
    // dc's target.
    if (m_hWnd) {
        GetClientRect(&rc);
    } else if (HBITMAP t = dc.GetTarget()) {
        rc = CRect(0, 0, t->cx, t->cy);
    }
    // Kept for GetWorkArea, GetMenuWorkArea and GetCurRegion, which use the last painted size.
    m_rcLastClient = rc;
    const int W = rc.Width(), H = rc.Height();

    // Caption buttons from the right edge leftwards; x ends at the left edge of the leftmost one.
    // A button already in its place is left alone: a move repaints it and the frame behind it, and this runs at
    // every paint of the frame.
    int x = W - 25;
    auto place = [&](CSkinBtn& b) {
        if (!b.m_hWnd) return;
        CRect br;
        b.GetWindowRect(&br);
        if (m_hWnd) ScreenToClient(&br);
        if (br.left != x || br.top != 5) b.MoveWindow(x, 5, br.Width(), br.Height(), TRUE);
    };
    // With all three on, close goes to W - 25, maximise to W - 45 and minimise to W - 65. The
    // first paint moves buttons that OnInitDialog made at W - 21.
    if (m_bClsBtn) {
        place(m_btnClose);
        x -= 20;
    }
    if (m_bSizeBtn) {
        place(m_btnMax);
        x -= 20;
    }
    if (m_bMinBtn) place(m_btnMin);
    // The buttons are placed even for an empty client, but nothing is drawn.
    if (W <= 0 || H <= 0) return;

    // The whole client is composed in m_bmpFrame and copied in one BitBlt at the end.
    Picture pic(dc, m_bmpFrame, W, H);
    CDC& m = pic.dc();
    CRect all(0, 0, W, H);
    if (m_bBkImage && m_bmpBk.GetSafeHandle()) {
        CBrush br;
        br.CreatePatternBrush(&m_bmpBk);
        m.FillRect(&all, &br);
    } else {
        m.FillSolidRect(&all, m_crBk);
    }

    // The centre image stands at the work area's bottom-right corner, above the bottom band; in the main-window
    // layout that band is the bottom-left piece, stretched across the window.
    if (m_bmp[CM].GetSafeHandle() && m_bDrawCenter) {
        // For example, W = 600, H = 400, CR 10 wide, CM 100 x 50 and a 20-high band put CM at
        // (490,330).
        const int band = m_bFramed ? Sz(BM).cy : std::max(Sz(BM).cy, Sz(BL).cy);
        DrawPosImage(&m_bmp[CM], &m, CPoint(W - Sz(CR).cx - Sz(CM).cx, H - band - Sz(CM).cy));
    }

    if (HasTopImages()) {
        DrawPosImage(&m_bmp[TL], &m, CPoint(0, 0));
        DrawRangeImage(&m_bmp[TM], &m, CRect(Sz(TL).cx, 0, W - Sz(TR).cx, Sz(TM).cy));
        DrawPosImage(&m_bmp[TR], &m, CPoint(W - Sz(TR).cx, 0));
        DrawRangeImage(&m_bmp[CL], &m, CRect(0, Sz(TL).cy, Sz(CL).cx, H - Sz(BL).cy));
        // The framed layout draws all eight edge pieces around the client.
        if (m_bFramed) {
            DrawRangeImage(&m_bmp[CR], &m, CRect(W - Sz(CR).cx, Sz(TR).cy, W, H - Sz(BR).cy));
            DrawPosImage(&m_bmp[BL], &m, CPoint(0, H - Sz(BL).cy));
            DrawRangeImage(&m_bmp[BM], &m, CRect(Sz(BL).cx, H - Sz(BM).cy, W - Sz(BR).cx, H));
            DrawPosImage(&m_bmp[BR], &m, CPoint(W - Sz(BR).cx, H - Sz(BR).cy));
        } else {
            // The main-window layout puts CR once at the top right, stretches BL along the bottom,
            // tiles BR down a right-hand panel, and lays two white message boxes in that panel.
            DrawPosImage(&m_bmp[CR], &m, CPoint(W - Sz(CR).cx, Sz(TR).cy - 2));
            DrawRangeImageByStretch(&m_bmp[BL], &m, CRect(0, H - Sz(BL).cy, W, H));
            DrawRangeImage(&m_bmp[BR], &m, CRect(W - Sz(CR).cx + 76, Sz(TR).cy + Sz(CR).cy - 3, W - 2, H - Sz(BL).cy));
            // These boxes match ErrMsgArea and InkMsgArea for the same client size.
            m_rcErrMsg =
                CRect(W - Sz(CR).cx + 80, Sz(TR).cy + Sz(CR).cy + 30, W - 12, H - Sz(BR).cy / 2 - Sz(BL).cy + 50);
            m_rcInkMsg = CRect(m_rcErrMsg.left, m_rcErrMsg.bottom + 5, m_rcErrMsg.right, m_rcErrMsg.bottom + 160);
            for (const CRect& box : {m_rcErrMsg, m_rcInkMsg}) {
                m.FillSolidRect(&box, RGB(255, 255, 255));
                m.Draw3dRect(&box, RGB(255, 255, 255), RGB(255, 255, 255));
            }
        }
    }

    // The icon is drawn at 16 x 16 at (6,6), so a left-aligned title starts at 24 instead of 12.
    if (m_hIcon) m.DrawIconEx(6, 6, m_hIcon, 16, 16);

    // The title font is the one set through SetTitleFont, else the dialog's own font, else the
    // default GUI font.
    CFont* font = m_bUseTitleFont ? &m_titleFont : (m_hWnd ? GetFont() : nullptr);
    if (!font) font = GetDefaultGuiFont();
    CFont* oldFont = m.SelectObject(font);
    m.SetBkMode(TRANSPARENT);
    // At least to x = 300, and a longer title on to the caption buttons; or centred.
    const int width = m.GetTextExtent(m_strTitle).cx;
    // For a centred title, (x - width) / 2 is the left edge for left-aligned text, centring it
    // between 0 and x. For example, x = 335 and width 100 give a left of 117.
    CRect tr = m_nTitlePos == 0 ? CRect(m_hIcon ? 24 : 12, 0, std::max(300, x), 30) : CRect((x - width) / 2, 2, x, 32);
    // The title's colour in a shade that reads on the caption band under it.
    m.SetTextColor(
        ReadableOn(m_crTitle, GroundUnder(m, CRect(tr.left, tr.top, std::min(tr.left + width, tr.right), tr.bottom))));
    m.DrawText(m_strTitle, &tr, DT_SINGLELINE | DT_VCENTER | (m_nTitlePos == 0 ? DT_LEFT : 0));
    m.SelectObject(oldFont);

    // The region comes from this picture before the copy, so the shape always matches what is
    // shown.
    if (m_hWnd) ChangeWindowRgn(&m);
    dc.BitBlt(rc.left, rc.top, W, H, &m, 0, 0, SRCCOPY);
}

void CQVDialogEx::ChangeWindowRgn(CDC* picture)
{
    if (!picture || !m_hWnd) return;
    CRgn rgn;
    if (!RegionFromPicture(picture->GetTarget(), m_crKey, rgn)) return;
    // The frame is drawn at every paint: a region equal to the window's own is left as it is, since setting it
    // redraws the window and so would paint it again without end.
    CRgn now;
    (void)now.CreateRectRgn(0, 0, 0, 0);
    // The current region is compared first because setting an equal one would only cause another
    // paint.
    if (GetWindowRgn(now.GetSafeHandle()) != RGN_ERROR && now.EqualRgn(&rgn)) return;
    // The region is detached because the window holds it once SetWindowRgn takes it, so this
    // object must not delete it.
    SetWindowRgn(rgn.Detach(), TRUE);
}

void CQVDialogEx::ReDrawCrl(CDC* dc)
{
    // One size for the whole process: the buttons' pictures are drawn again only after the client size changed or
    // while a drag is going on.
    static CSize s_remembered(-1, -1);
    const CSize now = CurrentClient().Size();
    if (now.cx == s_remembered.cx && now.cy == s_remembered.cy && !m_bDragging) return;
    // The size is recorded even when dc is null, so the next call with the same size does nothing.
    s_remembered = now;
    if (!dc) return;
    for (CSkinBtn* b : {&m_btnClose, &m_btnMin, &m_btnMax}) {
        if (!b->m_hWnd) continue;
        CQVImage* img = b->GetPaintImage();
        if (!img || img->IsNull()) continue;
        CRect r = b->GetRectInParent();
        // Each button's current picture is copied over its place in the parent with the key colour
        // left out.
        img->TransparentBlt(dc->GetSafeHdc(), r.left, r.top, img->GetWidth(), img->GetHeight(), m_crKey);
    }
}

// ---- geometry ---------------------------------------------------------------------------------------------------

BOOL CQVDialogEx::GetWorkArea(RECT* out)
{
    // Uses the client size of the last paint, not the current one.
    if (out) *out = qvframe::WorkArea(m_rcLastClient, m_size);
    return TRUE;
}

BOOL CQVDialogEx::GetWorkArea2(RECT* out)
{
    // Same as GetWorkArea but for the client as it is now.
    if (out) *out = qvframe::WorkArea(CurrentClient(), m_size);
    return TRUE;
}

BOOL CQVDialogEx::GetMenuWorkArea(RECT* out)
{
    if (!out) return TRUE;
    CRect r = qvframe::WorkArea(m_rcLastClient, m_size);
    // Mixes sizes: the sides and top come from the last paint, and the bottom from the current
    // client above the bottom-left piece.
    r.bottom = CurrentClient().bottom - Sz(BL).cy;
    *out = r;
    return TRUE;
}

BOOL CQVDialogEx::GetWorkAreaErrMsg(RECT* out)
{
    if (out) *out = ErrMsgArea(CurrentClient(), m_size);
    return TRUE;
}

BOOL CQVDialogEx::GetWorkAreaInkMsg(RECT* out)
{
    if (out) *out = InkMsgArea(CurrentClient(), m_size);
    return TRUE;
}

int CQVDialogEx::GetCurRegion(POINT& p)
{
    // p must be in client coordinates; the grid is that of the last painted client.
    return RegionOf(m_rcLastClient, p, m_nBorder);
}

// ---- mouse ------------------------------------------------------------------------------------------------------

void CQVDialogEx::ChangeWndSizeOrPos(POINT)
{
    POINT p;
    GetCursorPos(&p);
    CRect start(m_rcStart);
    // The cursor is read again instead of using the argument. The travel is measured from the
    // point and rectangle recorded at the button press or the last resize step.
    CRect r = DragRect(m_nRegion, start, CPoint(p.x - m_ptStart.x, p.y - m_ptStart.y));
    // A plain move keeps the start point and rectangle, so each step applies the whole travel from
    // the press.
    if (m_bMoveWnd && m_nRegion == 5) {
        MoveWindow(&r, TRUE);
    } else if (m_bSizeBtn && r.Width() > m_nMinWidth && r.Height() > m_nMinHeight) {
        MoveWindow(&r, TRUE);
        if (m_nRegion != 5) Invalidate(FALSE);
        // Rebasing makes the next step measure from this size and cursor position.
        m_rcStart = r;
        m_ptStart = p;
    }
}

void CQVDialogEx::OnLButtonDown(UINT, CPoint pt)
{
    if (GetCapture() != this) {
        SetCapture();
        m_bCaptured = TRUE;
    }
    // Starts the 100 ms throttle in OnMouseMove.
    m_dwLastStep = GetTickCount();
    m_bDragging = true;
    GetCursorPos(&m_ptStart);
    GetWindowRect(&m_rcStart);
    // The region is fixed at the press and decides the whole drag.
    m_nRegion = GetCurRegion(pt);
    Default();
}

void CQVDialogEx::OnMouseMove(UINT, CPoint pt)
{
    if (!m_bMoveWnd && !m_bSizeBtn) {
        Default();
        return;
    }
    if (m_bDragging) {
        DWORD now = GetTickCount();
        // Steps at most once per 100 ms. The unsigned subtraction stays right when the tick count
        // wraps.
        if (DWORD(now - m_dwLastStep) > 100) {
            ChangeWndSizeOrPos(pt);
            m_dwLastStep = now;
        }
    } else {
        // When not dragging, the region is tracked so OnSetCursor can choose the shape before a
        // press.
        GetWindowRect(&m_rcStart);
        m_nRegion = GetCurRegion(pt);
        if (m_nRegion == 5 || m_bCaptured) {
            if (m_bCaptured) {
                ReleaseCapture();
                m_bCaptured = FALSE;
            }
        } else {
            SetCapture();
            m_bCaptured = TRUE;
        }
    }
    Default();
}

void CQVDialogEx::OnLButtonUp(UINT, CPoint)
{
    if (m_bDragging) {
        // After a resize, the whole frame is repainted at its final size.
        if (m_nRegion != 5) Invalidate(FALSE);
        m_bDragging = false;
    }
    if (m_bCaptured) {
        ReleaseCapture();
        m_bCaptured = FALSE;
    }
    // Region 5 makes the cursor plain until the next move finds the region again.
    m_nRegion = 5;
    Default();
}

BOOL CQVDialogEx::OnSetCursor(CWnd*, UINT, UINT)
{
    // Without sizing, the default cursor handling applies everywhere.
    if (!m_bSizeBtn) return BOOL(Default());
    LPCTSTR shape = IDC_ARROW;
    switch (m_nRegion) {
    case 1:
    case 9:
        shape = IDC_SIZENWSE;
        break;
    case 2:
    case 8:
        shape = IDC_SIZENS;
        break;
    case 3:
    case 7:
        shape = IDC_SIZENESW;
        break;
    case 4:
    case 6:
        shape = IDC_SIZEWE;
        break;
    // Region 5, or -1 before any mouse input, gives the arrow, or the wait cursor while the window
    // is disabled.
    default:
        shape = IsWindowEnabled() ? IDC_ARROW : IDC_WAIT;
        break;
    }
    ::SetCursor(LoadCursor(nullptr, shape));
    return TRUE;
}

void CQVDialogEx::OnTimer(UINT_PTR id)
{
    // Timer ids 1 to 9 are read as drag regions and stepped by TimerStepOf from the start
    // rectangle and offset.
    if (id >= 1 && id <= 9) {
        CRect w;
        GetWindowRect(&w);
        POINT p;
        GetCursorPos(&p);
        TimerStep t = TimerStepOf(int(id), w, p, CRect(m_rcStart), m_ptStart);
        if (t.move) {
            MoveWindow(t.to.left, t.to.top, t.to.Width(), t.to.Height(), TRUE);
            m_ptStart = t.origin;
            // After a resize step, the start rectangle becomes the window's new one. A move keeps
            // its start.
            if (id != 5) GetWindowRect(&m_rcStart);
        }
        if (id != 5) Invalidate(TRUE);
    }
    Default();
}

void CQVDialogEx::OnSize(UINT, int, int)
{
    Default();
    // The whole client is invalidated, because the frame pieces' places depend on the size.
    Invalidate(TRUE);
}

void CQVDialogEx::OnPaint()
{
    CPaintDC dc(this);
    if (IsIconic()) {
        SendMessage(WM_ICONERASEBKGND, WPARAM(dc.GetSafeHdc()), 0);
        CRect rc;
        GetClientRect(&rc);
        // Centres the icon. For example, a client 36 wide and a 32-wide icon give x = (36 - 32 +
        // 1) / 2 = 2.
        int x = (rc.Width() - GetSystemMetrics(SM_CXICON) + 1) / 2;
        int y = (rc.Height() - GetSystemMetrics(SM_CYICON) + 1) / 2;
        if (m_hIcon) dc.DrawIcon(x, y, m_hIcon);
        return;
    }
    DrawDialog(dc);
}

void CQVDialogEx::OnDestroy()
{
    DeleteAllChild();
    Default();
}

void CQVDialogEx::OnBnClickedCloseBtn()
{
    SendMessage(WM_CLOSE, 0, 0);
}

void CQVDialogEx::OnBnClickedMinBtn()
{
    ShowWindow(SW_SHOWMINIMIZED);
}

void CQVDialogEx::OnBnClickedMaxBtn()
{
    ShowWindow(IsZoomed() ? SW_RESTORE : SW_MAXIMIZE);
}

// ---- initialisation, child skinning and unit text ---------------------------------------------------------------

BOOL CQVDialogEx::OnInitDialog()
{
    // The system caption is removed before the base initialisation. SWP_FRAMECHANGED makes the
    // window recompute its frame, so the painted caption takes the system caption's place.
    ModifyStyle(WS_CAPTION, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    BOOL result = CDialog::OnInitDialog();
    SendMessage(WM_SETICON, ICON_BIG, LPARAM(m_hIcon));
    SendMessage(WM_SETICON, ICON_SMALL, LPARAM(m_hIcon));
    m_rcInkMsg.SetRectEmpty();
    m_rcErrMsg.SetRectEmpty();
    // EnumChildWindows visits every descendant, not only direct children.
    EnumChildWindows(m_hWnd, &CQVDialogEx::SkinChildProc, LPARAM(this));
    UpdateData(FALSE);

    CRect rc;
    GetClientRect(&rc);
    // A 16 x 16 button is made per enabled option, from right to left 20 apart, using the same
    // order as DrawDialog.
    int x = rc.Width() - 21;
    struct Btn
    {
        BOOL on;
        CSkinBtn* b;
        UINT id, normal, hot, pressed;
    };
    // Each row lists the option, the button, its command id (as in the message map), and its
    // normal, hot and pressed picture ids from the library's pack. The normal picture is reused as
    // the fourth image.
    const Btn btns[] = {{m_bClsBtn, &m_btnClose, 12002, 12148, 12147, 12149},
                        {m_bSizeBtn, &m_btnMax, 12001, 12166, 12165, 12164},
                        {m_bMinBtn, &m_btnMin, 12000, 12169, 12168, 12167}};
    for (const Btn& b : btns) {
        if (!b.on) continue;
        // A button that already has a window is not made again.
        if (!b.b->m_hWnd && b.b->Create("", WS_CHILD | WS_VISIBLE, CRect(x, 5, x + 16, 21), this, b.id))
            b.b->SetImage(b.normal, b.hot, b.pressed, b.normal);
        x -= 20;
    }
    return result;
}

BOOL CQVDialogEx::SkinChildProc(HWND h, LPARAM lParam)
{
    reinterpret_cast<CQVDialogEx*>(lParam)->SkinChild(h);
    // Returning TRUE lets the enumeration go on to the next child.
    return TRUE;
}

void CQVDialogEx::SkinChild(HWND h)
{
    // A window the derived dialog bound already (its data exchange) keeps its own object.
    if (CWnd::FromHandlePermanent(h)) return;
    char name[261] = {};
    ::GetClassName(h, name, int(sizeof name));
    int kind = ClassIndex(name);
    CWnd* wnd = CWnd::FromHandle(h);
    DWORD style = wnd->GetStyle();
    CWnd* obj = nullptr;
    CQVStaticEx* text = nullptr;
    switch (kind) {
    case kButton: {
        // The low five bits of the style are the button's kind.
        UINT type = style & 0x1F;
        if (type == BS_GROUPBOX) {
            auto* g = new (std::nothrow) CGroupStatic;
            obj = g;
            text = g;
        } else if (type == BS_3STATE || type == BS_AUTO3STATE) {
            // The skinned button has no drawing for a third state: these stay with the system.
        } else if (auto* b = new (std::nothrow) CXPButton) {
            b->SetButtonType(type);
            obj = b;
        }
        break;
    }
    case kEdit:
        obj = new (std::nothrow) CQVEditEx;
        break;
    case kComboBox:
        obj = new (std::nothrow) CXPComboBox;
        break;
    case kStatic:
        // A static is skinned only when its control id's low word is 0xFFFF, unless m_bAllSubWnd
        // asks for all of them. Other listed classes, such as list boxes, are left as they are.
        if ((UINT(wnd->GetDlgCtrlID()) & 0xFFFF) == 0xFFFF || m_bAllSubWnd) {
            auto* t = new (std::nothrow) CHotTxtctrl;
            obj = t;
            text = t;
        }
        break;
    default:
        break;
    }
    // An unknown class, a three-state button or a failed allocation leaves the window with the
    // system.
    if (!obj) return;
    // An object that could not attach is deleted at once, so m_skinned holds only attached
    // objects.
    if (!obj->SubclassWindow(h)) {
        delete obj;
        return;
    }
    m_skinned.push_back(obj);
    // The unit must be on before the walk. SetUiUnitTxt later changes only the texts recorded in
    // m_unitTexts here.
    if (text && m_bUnitOn) {
        CString s;
        obj->GetWindowText(s);
        text->m_strSavedText = s;
        CString replaced;
        // Only texts that had an "mm" are recorded; the original stays in m_strSavedText.
        if (ReplaceMm(s, m_strUnit, replaced) > 0) {
            obj->SetWindowText(replaced);
            m_unitTexts.push_back(text);
        }
    }
}

void CQVDialogEx::SetUiUnitTxt(const char* unit)
{
    // A null unit becomes empty, which deletes each "mm" from the recorded texts.
    m_strUnit = unit ? unit : "";
    m_bUnitOn = TRUE;
    if (!m_hWnd) return;
    for (CQVStaticEx* t : m_unitTexts) {
        if (!t || !t->m_hWnd) continue;
        CString replaced;
        // Replacing from the saved original each time keeps repeated calls from piling one unit on
        // another.
        if (ReplaceMm(t->m_strSavedText, m_strUnit, replaced) > 0) t->SetWindowText(replaced);
    }
}

void CQVDialogEx::DeleteAllChild()
{
    std::vector<CWnd*> objects;
    // The list is emptied before any deleting, so a call made while this one is running finds
    // nothing to free.
    objects.swap(m_skinned);
    // m_unitTexts points at objects deleted below, so it is cleared with them.
    m_unitTexts.clear();
    for (CWnd* w : objects) {
        if (!w) continue;
        // A window still alive is destroyed before its object is deleted.
        if (w->m_hWnd) w->DestroyWindow();
        delete w;
    }
}
