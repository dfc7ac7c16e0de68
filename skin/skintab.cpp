/*
 * Implements a tab strip on a static control, which the caller first sizes with SetCount, then
 * fills per tab with SetRect, SetSkin, SetIcon and optionally a shared picture strip. Painting
 * composes an offscreen picture on top of a one-time snapshot of the background. Unselected tabs
 * are drawn from the highest index down with their bitmaps shifted right, and the selected tab is
 * drawn last. Mouse moves set the hot tab, and TrackMouseEvent plus PreTranslateMessage clear it
 * when the pointer leaves. A click on a new tab stores it as selected and posts its index to the
 * parent.
 */
#include "skin/skintab.h"

#include <algorithm>
#include <vector>

#include "platform/ui/resource.h"
#include "skin/internal/offscreen.h"
#include "skin/internal/pack_ids.h"
#include "skin/internal/skarn_resources.h"

IMPLEMENT_DYNAMIC(CSkinTab, CStatic)

BEGIN_MESSAGE_MAP(CSkinTab, CStatic)
ON_WM_PAINT()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONDOWN()
ON_WM_ERASEBKGND()
ON_WM_SETCURSOR()
END_MESSAGE_MAP()

namespace {
constexpr int kIconSize = 55;
constexpr int kShift = 20; // unselected tabs' bitmaps lie this far right of their rectangles
} // namespace

CSkinTab::CSkinTab()
{
    SkarnUseOwnResources();
    // One hand cursor is loaded here and set by OnSetCursor over the whole strip.
    m_cursor = CResourceChain::Get().LoadCursor(kHandCursor);
}

CSkinTab::~CSkinTab()
{
    ClearTabs();
    // The snapshot DC gets its original bitmap back before the members are destroyed, so m_bgBmp
    // is not deleted while selected.
    if (m_bgOld) m_bgDC.SelectObject(m_bgOld);
}

void CSkinTab::ClearTabs()
{
    // Only icons are destroyed by hand; the bitmaps are held by unique_ptr and freed with the
    // vectors.
    for (HICON ic : m_icons)
        if (ic) DestroyIcon(ic);
    m_icons.clear();
    m_rects.clear();
    m_normal.clear();
    m_hotBmp.clear();
    m_selectedBmp.clear();
    m_texts.clear();
}

void CSkinTab::SetCount(int count, SIZE itemSize)
{
    ClearTabs();
    // A negative count gives zero tabs; m_selected and m_hot are left as they were.
    m_count = std::max(0, count);
    size_t n = size_t(m_count);
    m_rects.assign(n, CRect());
    m_icons.assign(n, nullptr);
    m_texts.assign(n, CString());
    for (auto* v : {&m_normal, &m_hotBmp, &m_selectedBmp}) {
        v->clear();
        for (size_t i = 0; i < n; ++i)
            v->push_back(std::make_unique<CBitmap>());
    }
    m_itemSize = itemSize;
    m_list.DeleteImageList();
    // The image list is rebuilt at the item size and is empty until SetBitmapList adds a strip.
    m_list.Create(itemSize.cx, itemSize.cy, ILC_COLOR24 | ILC_MASK, m_count, m_count);
}

void CSkinTab::SetRect(int index, CRect rect)
{
    if (Valid(index)) m_rects[size_t(index)] = rect;
}

void CSkinTab::SetSkin(int index, UINT normal, UINT hot, UINT selected)
{
    if (!Valid(index)) return;
    size_t i = size_t(index);
    // Each state's old bitmap is deleted first, so an id of 0 leaves that state empty and
    // DrawBitmap skips it.
    m_normal[i]->DeleteObject();
    m_hotBmp[i]->DeleteObject();
    m_selectedBmp[i]->DeleteObject();
    if (normal) m_normal[i]->LoadBitmap(normal);
    if (hot) m_hotBmp[i]->LoadBitmap(hot);
    if (selected) m_selectedBmp[i]->LoadBitmap(selected);
}

void CSkinTab::SetIcon(int index, CString iconFile, const char* text)
{
    if (!Valid(index)) return;
    size_t i = size_t(index);
    // The previous icon is destroyed before it is replaced; a null handle from LoadIconFile means
    // the tab shows no icon.
    if (m_icons[i]) DestroyIcon(m_icons[i]);
    m_icons[i] = LoadIconFile(iconFile);
    m_texts[i] = text;
}

void CSkinTab::SetBitmapList(UINT bitmapId, COLORREF mask)
{
    m_listStrip.DeleteObject();
    if (!m_listStrip.LoadBitmap(bitmapId)) return;
    // Image i of the strip is drawn for tab i; a strip that fails to load leaves the list and
    // m_listInUse as they were.
    m_list.Add(&m_listStrip, mask);
    m_listInUse = TRUE;
}

void CSkinTab::SetBitmapList(CString bitmapFile, const char*, COLORREF mask)
{
    m_listStrip.DeleteObject();
    if (!m_listStrip.LoadFile(bitmapFile)) return;
    m_list.Add(&m_listStrip, mask);
    m_listInUse = TRUE;
}

void CSkinTab::SetTextColor(COLORREF color)
{
    // This also resets the hot colour, so SetTextHotColor must come after it.
    m_textColor = color;
    m_hotTextColor = color;
}

void CSkinTab::SetTextHotColor(COLORREF color)
{
    m_hotTextColor = color;
}

void CSkinTab::DrawBitmap(CDC* dc, HBITMAP bmp, CRect rect)
{
    if (!bmp) return;
    // Only the overlap of rectangle and bitmap is copied, from the bitmap's top-left; pixels of
    // colour kKey are left out.
    int w = std::min(rect.Width(), bmp->cx), h = std::min(rect.Height(), bmp->cy);
    if (w <= 0 || h <= 0) return;
    skarn_p::BorrowedDC src(bmp);
    dc->TransparentBlt(rect.left, rect.top, w, h, src.dc(), 0, 0, w, h, kKey);
}

void CSkinTab::DrawIcon(CDC* dc, HICON icon, CRect rect, UINT placement)
{
    if (!icon) return;
    CPoint at(0, 0);
    // Placement 2 centres on the width without adding rect.left: width 120 gives x 32, y top + 4.
    // Placement 4 gives (left + 2, top + (height - 56) / 2), and any other placement draws at (0,
    // 0).
    if (placement == 2)
        at = CPoint((rect.Width() - kIconSize) / 2, rect.top + 4);
    else if (placement == 4)
        at = CPoint(rect.left + 2, rect.top + (rect.Height() - 56) / 2);
    dc->DrawIconEx(at.x, at.y, icon, kIconSize, kIconSize);
}

void CSkinTab::PreSubclassWindow()
{
    // A static without SS_NOTIFY lets mouse clicks pass through to its parent, so this style is
    // needed for clicks to reach the tabs.
    ModifyStyle(0, SS_NOTIFY);
    CStatic::PreSubclassWindow();
}

BOOL CSkinTab::PreTranslateMessage(MSG* msg)
{
    // WM_MOUSELEAVE comes from the TrackMouseEvent request in OnMouseMove and clears the hot tab.
    if (msg->message == WM_MOUSELEAVE && msg->hwnd == m_hWnd) {
        m_hot = -1;
        Invalidate(TRUE);
    }
    return CStatic::PreTranslateMessage(msg);
}

int CSkinTab::TabAt(CPoint pt) const
{
    for (int i = 0; i < m_count; ++i)
        if (m_rects[size_t(i)].PtInRect(pt)) return i;
    return -1;
}

void CSkinTab::OnPaint()
{
    CPaintDC paint(this);
    CRect rc;
    GetClientRect(&rc);
    skarn_p::Offscreen pic(rc.Width(), rc.Height());
    if (!pic.ok()) return;
    CDC& dc = pic.dc();
    // The snapshot from the first erase is the background; without one, the offscreen picture
    // starts as Offscreen made it.
    if (m_bgSaved) dc.BitBlt(0, 0, rc.Width(), rc.Height(), &m_bgDC, 0, 0, SRCCOPY);
    dc.SelectObject(GetFont());
    dc.SetTextColor(m_textColor);
    dc.SetBkMode(TRANSPARENT);
    auto picture = [&](int i, CRect& r, UINT placement) {
        if (m_icons[size_t(i)]) {
            DrawIcon(&dc, m_icons[size_t(i)], r, placement);
            // After an icon or list picture, the text is centred in what is left below the item
            // height.
            r.top += m_itemSize.cy;
        } else if (m_listInUse) {
            m_list.Draw(&dc, i, CPoint(r.left + 10, r.top + 3), ILD_TRANSPARENT);
            r.top += m_itemSize.cy;
        }
    };
    // Drawing from the last tab down paints lower indexes over higher ones, which matches TabAt
    // letting the lowest index take the mouse.
    for (int i = m_count - 1; i >= 0; --i) {
        CRect r = m_rects[size_t(i)];
        CRect shifted = r;
        shifted.OffsetRect(kShift, 0);
        if (i == m_hot) {
            DrawBitmap(&dc, m_hotBmp[size_t(i)]->GetSafeHandle(), shifted);
            dc.SetTextColor(m_hotTextColor);
        } else {
            DrawBitmap(&dc, m_normal[size_t(i)]->GetSafeHandle(), shifted);
            dc.SetTextColor(m_textColor);
        }
        picture(i, r, 2);
        dc.DrawText(m_texts[size_t(i)], &r, DT_CENTER | DT_SINGLELINE | DT_VCENTER);
    }
    if (m_selected >= 0 && m_selected < m_count) {
        // On top, unmoved, in the colour the first tab's text had.
        CRect r = m_rects[size_t(m_selected)];
        DrawBitmap(&dc, m_selectedBmp[size_t(m_selected)]->GetSafeHandle(), r);
        // The selected tab is redrawn on top with its icon at the left (placement 4), over its own
        // shifted unselected drawing.
        picture(m_selected, r, 4);
        dc.DrawText(m_texts[size_t(m_selected)], &r, DT_CENTER | DT_SINGLELINE | DT_VCENTER);
    }
    paint.BitBlt(0, 0, rc.Width(), rc.Height(), &dc, 0, 0, SRCCOPY);
}

void CSkinTab::OnMouseMove(UINT, CPoint pt)
{
    int i = TabAt(pt);
    // A move over no tab keeps the current hot tab; only WM_MOUSELEAVE clears it.
    if (i >= 0 && i != m_hot) {
        m_hot = i;
        Invalidate(TRUE);
    }
    // The leave request is renewed on every move, so one WM_MOUSELEAVE arrives after the pointer
    // leaves.
    m_leave = TRACKMOUSEEVENT{sizeof(TRACKMOUSEEVENT), TME_LEAVE, m_hWnd, 0};
    ::TrackMouseEvent(&m_leave);
    Default();
}

void CSkinTab::OnLButtonDown(UINT, CPoint pt)
{
    int i = TabAt(pt);
    // Clicking the selected tab again, or clicking outside every tab, neither changes the
    // selection nor notifies the parent.
    if (i >= 0 && i != m_selected) {
        m_selected = i;
        Invalidate(TRUE);
        // The message is posted, not sent, so the parent handles it after this handler returns.
        if (CWnd* parent = GetParent()) parent->PostMessage(WM_SKINTAB_SELECT, 0, LPARAM(i));
    }
    Default();
}

BOOL CSkinTab::OnEraseBkgnd(CDC* dc)
{
    // Only the first erase that has a DC is captured; later erases keep the same snapshot.
    if (!m_bgSaved && dc) {
        // As with the image button: the picture being erased is transparent here, so the snapshot is too and
        // what the tabs leave unpainted shows the parent as it is now.
        CRect rc;
        GetClientRect(&rc);
        int w = std::max(1, rc.Width()), h = std::max(1, rc.Height());
        skarn_p::CreateTransparent(m_bgBmp, w, h);
        m_bgDC.CreateCompatibleDC(dc);
        m_bgOld = m_bgDC.SelectObject(&m_bgBmp);
        m_bgDC.BitBlt(0, 0, w, h, dc, 0, 0, SRCCOPY);
        m_bgSaved = true;
    }
    // TRUE reports the background as erased; OnPaint lays the snapshot under the tabs instead.
    return TRUE;
}

BOOL CSkinTab::OnSetCursor(CWnd*, UINT, UINT)
{
    ::SetCursor(m_cursor);
    return TRUE;
}
