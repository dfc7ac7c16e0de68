// Tool bar and status bar, drawn by the layer through a device context.
#include "platform/ui/bars.h"

#include <map>
#include <memory>
#include <mutex>

#include "platform/ui/resource.h"

namespace {

constexpr COLORREF kFace = RGB(240, 240, 240);
constexpr COLORREF kShadow = RGB(160, 160, 160);
constexpr COLORREF kLight = RGB(255, 255, 255);
// The strip's background: pixels of this colour are left out when a picture is drawn.
constexpr COLORREF kStripKey = RGB(192, 192, 192);
constexpr COLORREF kGreyed = RGB(160, 160, 160);
constexpr int kSeparatorWidth = 8;
constexpr int kGripperWidth = 6;

// The buttons registered under one tool bar id. strip is null when the caller gave no picture, and
// LoadToolBar then loads the bitmap of the same id instead.
struct ToolBarResource
{
    std::vector<UINT> buttons;
    std::shared_ptr<CBitmap> strip;
};
std::mutex g_barLock; // guards g_toolBars
// Keyed by tool bar id; registering an id again replaces its entry.
std::map<UINT, ToolBarResource> g_toolBars;

// Attach and Detach only borrow h, so the caller keeps its handle. The pixels are copied one by
// one into a bitmap owned by the shared_ptr. If CreateBitmap fails, an empty copy is returned, not
// null, so LoadToolBar still takes the SetBitmap path.
std::shared_ptr<CBitmap> CopyOf(HBITMAP h)
{
    if (!h) return nullptr;
    CBitmap src;
    src.Attach(h);
    CSize sz = src.GetBitmapDimension();
    auto copy = std::make_shared<CBitmap>();
    if (copy->CreateBitmap(sz.cx, sz.cy))
        for (int y = 0; y < sz.cy; ++y)
            for (int x = 0; x < sz.cx; ++x)
                copy->SetPixel(x, y, src.GetPixel(x, y));
    src.Detach();
    return copy;
}

} // namespace

// The pixel copy runs before the lock is taken, so g_barLock is held only for the map update.
void AfxAddToolBar(UINT id, const std::vector<UINT>& buttons, HBITMAP strip)
{
    std::shared_ptr<CBitmap> copy = CopyOf(strip);
    std::lock_guard<std::mutex> lock(g_barLock);
    g_toolBars[id] = {buttons, copy};
}

IMPLEMENT_DYNAMIC(CControlBar, CWnd)
IMPLEMENT_DYNAMIC(CToolBar, CControlBar)
IMPLEMENT_DYNAMIC(CStatusBar, CControlBar)

CControlBar::~CControlBar()
{
    // Without this, the dock site would keep the bar in its list after the bar is gone.
    if (m_pDockSite) m_pDockSite->RemoveControlBar(this);
}

BOOL CControlBar::CreateBar(CWnd* parent, DWORD style, UINT id, DWORD side)
{
    m_side = side;
    // The alignment and gripper bits are removed from the window style; the side is kept in m_side
    // instead.
    if (!CWnd::Create("VelkorControlBar", "", (style | WS_CHILD) & ~(CBRS_ALIGN_ANY | CBRS_GRIPPER),
                      CRect(0, 0, 10, 10), parent, id))
        return FALSE;
    // Only a frame parent becomes the dock site. With any other parent m_pDockSite stays null, and
    // DockAt then always returns FALSE.
    if (auto* f = dynamic_cast<CFrameWnd*>(parent)) {
        m_pDockSite = f;
        f->AddControlBar(this);
    }
    return TRUE;
}

BOOL CControlBar::DockAt(DWORD side)
{
    // Exactly one side is accepted; a combination such as CBRS_ALIGN_ANY is refused.
    if (side != CBRS_ALIGN_TOP && side != CBRS_ALIGN_BOTTOM && side != CBRS_ALIGN_LEFT && side != CBRS_ALIGN_RIGHT)
        return FALSE;
    // The side must be allowed by the bar's EnableDocking, and by the frame's own dock sides.
    if (!(m_dockSides & side) || !m_pDockSite || !(m_pDockSite->GetDockSides() & side)) return FALSE;
    m_side = side;
    m_pDockSite->RecalcLayout();
    Invalidate();
    return TRUE;
}

// ---------------------------------------------------------------------------------------------------------------
// Tool bar

BOOL CToolBar::Create(CWnd* parent, DWORD style, UINT id)
{
    m_gripper = (style & CBRS_GRIPPER) != 0;
    // When several alignment bits are set, bottom wins over left, and left over right; with none
    // the bar goes to the top.
    const DWORD side = style & CBRS_ALIGN_BOTTOM  ? CBRS_ALIGN_BOTTOM
                       : style & CBRS_ALIGN_LEFT  ? CBRS_ALIGN_LEFT
                       : style & CBRS_ALIGN_RIGHT ? CBRS_ALIGN_RIGHT
                                                  : CBRS_ALIGN_TOP;
    return CreateBar(parent, style, id, side);
}

BOOL CToolBar::CreateEx(CWnd* parent, DWORD ctrlStyle, DWORD style, CRect, UINT id)
{
    // Only the flat flag is taken from the control style. The borders rectangle is ignored.
    m_flat = (ctrlStyle & TBSTYLE_FLAT) != 0;
    return Create(parent, style, id);
}

BOOL CToolBar::LoadToolBar(UINT id)
{
    ToolBarResource res;
    {
        std::lock_guard<std::mutex> lock(g_barLock);
        auto it = g_toolBars.find(id);
        if (it == g_toolBars.end()) return FALSE;
        // The entry is copied under the lock, so SetButtons and SetBitmap run without it. A later
        // registration under the same id does not change this load.
        res = it->second;
    }
    if (!SetButtons(res.buttons.data(), int(res.buttons.size()))) return FALSE;
    // SetBitmap copies the pixels into m_strip, so the bar does not keep the shared strip itself.
    return res.strip ? SetBitmap(*res.strip) : LoadBitmap(id);
}

BOOL CToolBar::LoadBitmap(UINT id)
{
    HBITMAP h = CResourceChain::Get().LoadBitmap(id);
    if (!h) return FALSE;
    CBitmap b;
    b.Attach(h);
    return SetBitmap(b);
}

BOOL CToolBar::SetBitmap(HBITMAP strip)
{
    CBitmap src;
    src.Attach(strip);
    CSize sz = src.GetBitmapDimension();
    // The old strip is freed first. If CreateBitmap fails, the copy loop does not run, the bar has
    // no pictures and FALSE is returned.
    m_strip.DeleteObject();
    BOOL ok = m_strip.CreateBitmap(sz.cx, sz.cy);
    for (int y = 0; ok && y < sz.cy; ++y)
        for (int x = 0; x < sz.cx; ++x)
            m_strip.SetPixel(x, y, src.GetPixel(x, y));
    src.Detach();
    if (m_hWnd) Invalidate();
    return ok;
}

BOOL CToolBar::SetButtons(const UINT* ids, int count)
{
    m_ids.assign(ids, ids + count);
    // m_enabled is indexed by the same positions as m_ids, so both must keep one length. Each
    // button starts enabled until the next OnUpdateCmdUI pass.
    m_enabled.assign(m_ids.size(), true);
    if (m_pDockSite) m_pDockSite->RecalcLayout();
    if (m_hWnd) Invalidate();
    return TRUE;
}

int CToolBar::Lead() const
{
    // Buttons start 4 pixels in, or 10 when the bar has a gripper.
    return m_gripper ? 4 + kGripperWidth : 4;
}

void CToolBar::GetItemRect(int index, LPRECT rc) const
{
    // Along the bar: left to right at the top or bottom, top to bottom at a side.
    const bool across = IsHorizontal();
    const int length = across ? m_button.cx : m_button.cy;
    int at = Lead();
    // Example: a horizontal bar with no gripper, 23 x 22 buttons and ids {A, SEP, B}. Index 2
    // starts at 4 + 23 + 8 = 35 and gets CRect(35, 2, 58, 24). An index past the end sums every
    // item and gets a button's length.
    for (int i = 0; i < index && i < int(m_ids.size()); ++i)
        at += m_ids[size_t(i)] == ID_SEPARATOR ? kSeparatorWidth : length;
    const int size = index < int(m_ids.size()) && m_ids[size_t(index)] == ID_SEPARATOR ? kSeparatorWidth : length;
    *rc = across ? CRect(at, 2, at + size, 2 + m_button.cy) : CRect(2, at, 2 + m_button.cx, at + size);
}

int CToolBar::CommandToIndex(UINT id) const
{
    for (size_t i = 0; i < m_ids.size(); ++i)
        if (m_ids[i] == id && id != ID_SEPARATOR) return int(i);
    return -1;
}

BOOL CToolBar::IsButtonEnabled(UINT id) const
{
    int i = CommandToIndex(id);
    // An unknown id gives FALSE instead of indexing m_enabled.
    return i >= 0 && m_enabled[size_t(i)];
}

int CToolBar::CalcHeight() const
{
    // With the default 23 x 22 buttons this is 28 at the top or bottom, and 29 at a side.
    return (IsHorizontal() ? m_button.cy : m_button.cx) + 6;
}

DWORD CToolBar::NearestSide(CPoint p) const
{
    CRect frame;
    // This dereferences m_pDockSite unchecked; a drag starts only when it is set.
    m_pDockSite->GetClientRect(&frame);
    // The point is moved from the bar's client coordinates to the frame's, so it can be measured
    // against the frame's client rectangle.
    ClientToScreen(&p);
    m_pDockSite->ScreenToClient(&p);
    const std::pair<int, DWORD> sides[] = {{p.y - frame.top, CBRS_ALIGN_TOP},
                                           {frame.bottom - p.y, CBRS_ALIGN_BOTTOM},
                                           {p.x - frame.left, CBRS_ALIGN_LEFT},
                                           {frame.right - p.x, CBRS_ALIGN_RIGHT}};
    DWORD best = 0;
    int bestDistance = 0;
    // A point beyond an edge gives a negative distance and so wins that edge. Ties go to the
    // earlier entry: top, bottom, left, right. The result is 0 when neither the bar nor the frame
    // allows any side. Example: in a frame 400 high, y = 390 is 10 from the bottom and 390 from
    // the top.
    for (const auto& [distance, side] : sides) {
        if (!(m_dockSides & m_pDockSite->GetDockSides() & side)) continue;
        if (!best || distance < bestDistance) {
            best = side;
            bestDistance = distance;
        }
    }
    return best;
}

int CToolBar::HitTest(CPoint p) const
{
    for (int i = 0; i < int(m_ids.size()); ++i) {
        CRect r;
        GetItemRect(i, &r);
        // Items do not overlap, so a hit on a separator ends the search with -1.
        if (r.PtInRect(p)) return m_ids[size_t(i)] == ID_SEPARATOR ? -1 : i;
    }
    return -1;
}

void CToolBar::OnUpdateCmdUI(CFrameWnd* frame)
{
    bool changed = false;
    for (size_t i = 0; i < m_ids.size(); ++i) {
        if (m_ids[i] == ID_SEPARATOR) continue;
        CCmdUI ui;
        ui.m_nID = m_ids[i];
        // A button is enabled only when the frame handles its command and the update left it
        // enabled. Repainting happens only when some button changed.
        bool on = frame->OnCmdMsg(m_ids[i], &ui) && ui.m_bEnabled;
        if (on != m_enabled[i]) {
            m_enabled[i] = on;
            changed = true;
        }
    }
    if (changed) Invalidate();
}

void CToolBar::Paint(CDC& dc)
{
    CRect rc;
    GetClientRect(&rc);
    dc.FillSolidRect(&rc, kFace);
    if (m_gripper) {
        // Two raised lines across the bar's leading end.
        for (int line = 0; line < 2; ++line) {
            // The two lines sit at 3 and 6 along the bar, each 3 pixels thick.
            const int at = 3 + line * 3;
            if (IsHorizontal())
                dc.Draw3dRect(CRect(at, 2, at + 3, rc.Height() - 2), kLight, kShadow);
            else
                dc.Draw3dRect(CRect(2, at, rc.Width() - 2, at + 3), kLight, kShadow);
        }
    }
    // Only buttons consume pictures, so button k of the strip is the k-th non-separator item.
    int picture = 0;
    for (int i = 0; i < int(m_ids.size()); ++i) {
        CRect r;
        GetItemRect(i, &r);
        if (m_ids[size_t(i)] == ID_SEPARATOR) {
            if (m_flat && IsHorizontal()) {
                // A flat separator is a shadow line and a light line in the middle of its 8
                // pixels, at left + 3 and left + 4.
                int x = r.left + kSeparatorWidth / 2 - 1;
                dc.FillSolidRect(x, r.top + 1, 1, r.Height() - 2, kShadow);
                dc.FillSolidRect(x + 1, r.top + 1, 1, r.Height() - 2, kLight);
            } else if (m_flat) {
                int y = r.top + kSeparatorWidth / 2 - 1;
                dc.FillSolidRect(r.left + 1, y, r.Width() - 2, 1, kShadow);
                dc.FillSolidRect(r.left + 1, y + 1, r.Width() - 2, 1, kLight);
            }
            continue;
        }
        bool enabled = m_enabled[size_t(i)];
        bool pressed = i == m_pressed;
        if (pressed)
            dc.Draw3dRect(&r, kShadow, kLight);
        else if (!m_flat)
            dc.Draw3dRect(&r, kLight, kShadow);
        CSize strip = m_strip.GetBitmapDimension();
        int sx = picture * m_image.cx;
        // The picture is centred in its button: (23 - 16) / 2 = 3 pixels in for the default sizes.
        // It is moved 1 pixel right and down while the button is pressed.
        int ox = r.left + (r.Width() - m_image.cx) / 2 + (pressed ? 1 : 0);
        int oy = r.top + (r.Height() - m_image.cy) / 2 + (pressed ? 1 : 0);
        // The loops are clamped to the strip's size, so buttons past the strip's last picture stay
        // blank.
        for (int y = 0; y < m_image.cy && y < strip.cy; ++y)
            for (int x = 0; x < m_image.cx && sx + x < strip.cx; ++x) {
                COLORREF c = m_strip.GetPixel(sx + x, y);
                // The top byte is masked off before comparing with the key colour.
                if ((c & 0xFFFFFF) == kStripKey) continue;
                // A disabled button keeps its outline but draws every opaque pixel in one grey.
                dc.SetPixel(ox + x, oy + y, enabled ? c : kGreyed);
            }
        ++picture;
    }
}

LRESULT CToolBar::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_PAINT: {
        CPaintDC dc(this);
        Paint(dc);
        return 0;
    }
    case WM_ERASEBKGND:
        // Returning 1 skips the background erase; Paint fills the whole client area itself.
        return 1;
    case WM_LBUTTONDOWN: {
        const CPoint p(lParam);
        // A press on the gripper starts a drag to another edge of the frame.
        if (m_gripper && m_pDockSite && (IsHorizontal() ? p.x : p.y) < Lead() - 2) {
            m_dragging = true;
            SetCapture();
            return 0;
        }
        int i = HitTest(p);
        // A press on a disabled button or a separator captures nothing.
        if (i >= 0 && m_enabled[size_t(i)]) {
            m_pressed = i;
            SetCapture();
            Invalidate();
        }
        return 0;
    }
    case WM_LBUTTONUP: {
        if (m_dragging) {
            m_dragging = false;
            ReleaseCapture();
            // No side allowed, or the bar's own side, leaves the bar where it is.
            if (const DWORD side = NearestSide(CPoint(lParam)); side && side != m_side) DockAt(side);
            return 0;
        }
        int pressed = m_pressed;
        if (pressed < 0) return 0;
        m_pressed = -1;
        ReleaseCapture();
        Invalidate();
        // The command is sent only when the release lands on the pressed button and it is still
        // enabled; releasing elsewhere cancels the press.
        if (HitTest(CPoint(lParam)) == pressed && m_enabled[size_t(pressed)] && GetParent())
            GetParent()->SendMessage(WM_COMMAND, MAKEWPARAM(m_ids[size_t(pressed)], 0), 0);
        return 0;
    }
    default:
        return CControlBar::WindowProc(message, wParam, lParam);
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Status bar

namespace {

// Text an indicator shows while it is on.
CString IndicatorText(UINT id)
{
    // A string resource for the id wins; the built-in names are used only when it is empty.
    CString s = LoadStringId(id);
    if (!s.IsEmpty()) return s;
    switch (id) {
    case ID_INDICATOR_CAPS:
        return "CAP";
    case ID_INDICATOR_NUM:
        return "NUM";
    case ID_INDICATOR_SCRL:
        return "SCRL";
    default:
        return "";
    }
}

UINT LockKeyOf(UINT id)
{
    // Any other id gives 0, and OnUpdateCmdUI then leaves that pane's text as the program set it.
    return id == ID_INDICATOR_CAPS   ? VK_CAPITAL
           : id == ID_INDICATOR_NUM  ? VK_NUMLOCK
           : id == ID_INDICATOR_SCRL ? VK_SCROLL
                                     : 0;
}

constexpr int kIndicatorWidth = 44;

} // namespace

BOOL CStatusBar::Create(CWnd* parent, DWORD style, UINT id)
{
    return CreateBar(parent, style, id, style & CBRS_ALIGN_TOP ? CBRS_ALIGN_TOP : CBRS_ALIGN_BOTTOM);
}

BOOL CStatusBar::SetIndicators(const UINT* ids, int count)
{
    m_ids.assign(ids, ids + count);
    m_texts.assign(m_ids.size(), CString());
    // Only a message pane first in the list gets the idle text, or "Ready" when no string is
    // loaded.
    if (!m_ids.empty() && m_ids[0] == ID_SEPARATOR) {
        CString idle = LoadStringId(AFX_IDS_IDLEMESSAGE);
        m_texts[0] = idle.IsEmpty() ? CString("Ready") : idle;
    }
    if (m_hWnd) Invalidate();
    return TRUE;
}

CString CStatusBar::GetPaneText(int index) const
{
    return index >= 0 && index < int(m_texts.size()) ? m_texts[size_t(index)] : CString();
}

BOOL CStatusBar::SetPaneText(int index, LPCTSTR text, BOOL update)
{
    if (index < 0 || index >= int(m_texts.size())) return FALSE;
    // A null text stores an empty string.
    m_texts[size_t(index)] = text ? text : "";
    if (update && m_hWnd) Invalidate();
    return TRUE;
}

void CStatusBar::GetItemRect(int index, LPRECT rc) const
{
    CRect client;
    GetClientRect(&client);
    int n = int(m_ids.size());
    int right = client.right - 2;
    // Indicators are 44 wide with 2-pixel gaps, packed against the right edge; pane 0 takes the
    // rest. Example: client right 300 and 3 panes: pane 2 is 254 to 298, pane 1 is 208 to 252,
    // pane 0 is 2 to 206.
    for (int i = n - 1; i > index && i > 0; --i)
        right -= kIndicatorWidth + 2;
    int left = index == 0 ? 2 : right - kIndicatorWidth;
    *rc = CRect(left, 2, right, client.bottom - 1);
}

int CStatusBar::CalcHeight() const
{
    return 22;
}

void CStatusBar::OnUpdateCmdUI(CFrameWnd*)
{
    bool changed = false;
    for (size_t i = 0; i < m_ids.size(); ++i) {
        UINT vk = LockKeyOf(m_ids[i]);
        if (!vk) continue;
        // A lock indicator shows its text while the key is toggled on, and is empty otherwise.
        CString want = AfxKeyToggled(vk) ? IndicatorText(m_ids[i]) : CString();
        if (want != m_texts[i]) {
            m_texts[i] = want;
            changed = true;
        }
    }
    if (changed) Invalidate();
}

void CStatusBar::Paint(CDC& dc)
{
    CRect rc;
    GetClientRect(&rc);
    dc.FillSolidRect(&rc, kFace);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(RGB(0, 0, 0));
    CFont* old = dc.SelectObject(GetFont());
    for (int i = 0; i < int(m_ids.size()); ++i) {
        CRect r;
        GetItemRect(i, &r);
        // The message pane has no sunken frame; each indicator has one.
        if (i > 0) dc.Draw3dRect(&r, kShadow, kLight);
        CRect t = r;
        t.DeflateRect(3, 0);
        // The message is left-aligned and the indicators are centred.
        dc.DrawText(m_texts[size_t(i)], &t, DT_SINGLELINE | DT_VCENTER | (i == 0 ? DT_LEFT : DT_CENTER));
    }
    if (old) dc.SelectObject(old);
}

LRESULT CStatusBar::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_PAINT) {
        CPaintDC dc(this);
        Paint(dc);
        return 0;
    }
    if (message == WM_ERASEBKGND) return 1;
    return CControlBar::WindowProc(message, wParam, lParam);
}
