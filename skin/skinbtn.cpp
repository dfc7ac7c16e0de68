/*
 * Implements CSkinBtn, an owner-drawn image button. The constructor makes sure the library's
 * resource pack is in the chain, and the setters only store images, icons, text, font and colours.
 * DrawItem turns the owner-draw flags into m_state, and DrawButton paints that state into an
 * offscreen picture that starts from the background snapshot OnEraseBkgnd takes at the first
 * erase, then copies it to the client in one step. OnMouseMove enters the hot state and starts a
 * 10 ms timer; OnTimer leaves it once the cursor is outside the window rectangle. m_enabled, kept
 * by OnEnable and DrawItem, gates both.
 */
#include "skin/skinbtn.h"

#include <vector>

#include "platform/ui/resource.h"
#include "skin/internal/offscreen.h"
#include "skin/internal/pack_ids.h"
#include "skin/internal/skarn_resources.h"

IMPLEMENT_DYNAMIC(CSkinBtn, CButton)

BEGIN_MESSAGE_MAP(CSkinBtn, CButton)
ON_WM_MOUSEMOVE()
ON_WM_TIMER()
ON_WM_ERASEBKGND()
ON_WM_SETCURSOR()
ON_WM_ENABLE()
END_MESSAGE_MAP()

namespace {
constexpr UINT_PTR kHoverTimer = 1;
constexpr UINT kHoverMs = 10;
} // namespace

CSkinBtn::CSkinBtn() : m_font(std::make_unique<CFont>())
{
    SkarnUseOwnResources();
    // CreatePointFont takes tenths of a point: 90 gives a 9 pt default font.
    m_font->CreatePointFont(90, "Arial");
}

CSkinBtn::~CSkinBtn()
{
    // The snapshot bitmap is selected back out of m_bgDC before the members are destroyed; m_bgOld
    // is set only once a snapshot exists.
    if (m_bgOld) m_bgDC.SelectObject(m_bgOld);
}

void CSkinBtn::SetImage(CString normal, CString hot, CString pressed, CString disabled)
{
    m_imgNormal.Load(normal, IMAGE_BITMAP);
    m_imgHot.Load(hot, IMAGE_BITMAP);
    m_imgPressed.Load(pressed, IMAGE_BITMAP);
    m_imgDisabled.Load(disabled, IMAGE_BITMAP);
}

void CSkinBtn::SetImage(UINT normal, UINT hot, UINT pressed, UINT disabled)
{
    m_imgNormal.LoadFromResource(normal, IMAGE_BITMAP);
    m_imgHot.LoadFromResource(hot, IMAGE_BITMAP);
    m_imgPressed.LoadFromResource(pressed, IMAGE_BITMAP);
    m_imgDisabled.LoadFromResource(disabled, IMAGE_BITMAP);
}

void CSkinBtn::SetIcon(CString normal, CString hot)
{
    m_iconNormal.Load(normal, IMAGE_ICON);
    m_iconHot.Load(hot, IMAGE_ICON);
}

void CSkinBtn::SetIconRect(int cx, int cy)
{
    // The icon rectangle sits at the origin; DrawButton shifts it by the image position each time
    // it draws.
    m_iconRect = CRect(0, 0, cx, cy);
}

void CSkinBtn::SetImgAlignMode(int mode)
{
    m_align = mode;
}

void CSkinBtn::EnableHotRect(BOOL enable)
{
    m_hotRect = enable;
}

void CSkinBtn::SetTransferColor(COLORREF key)
{
    m_key = key;
}

void CSkinBtn::SetColor(COLORREF foreground, COLORREF background)
{
    m_fg = foreground;
    m_bg = background;
    // Before the window exists the colours are only stored and are used at the first paint.
    if (m_hWnd) Invalidate();
}

void CSkinBtn::SetButtonText(const char* text, CFont* font, POINT pos, UINT format)
{
    m_text = text;
    m_textPos = pos;
    m_format = format;
    LOGFONT lf{};
    // The font is rebuilt from its LOGFONT, so the button owns a separate copy; a null font or a
    // failed copy keeps the current font.
    if (font && font->GetLogFont(&lf)) {
        auto copy = std::make_unique<CFont>();
        if (copy->CreateFontIndirect(&lf)) m_font = std::move(copy);
    }
    if (m_hWnd) Invalidate();
}

void CSkinBtn::SetButtonText(UINT textId, CFont* font, POINT pos, UINT format)
{
    SetButtonText(LoadStringId(textId), font, pos, format);
}

void CSkinBtn::SetOwnerDraw(bool ownerDraw)
{
    // Without a window there is no style to change, and nothing is recorded.
    if (!m_hWnd) return;
    if (ownerDraw)
        ModifyStyle(0, BS_OWNERDRAW);
    else
        ModifyStyle(BS_OWNERDRAW, 0);
    Invalidate(TRUE);
}

// Offsets from the parent's window rectangle, which includes its frame: a button at screen (120,
// 130) in a parent at (100, 100) gives (20, 30).
CRect CSkinBtn::GetRectInParent() const
{
    CRect rc, prc;
    GetWindowRect(&rc);
    if (CWnd* p = GetParent()) {
        p->GetWindowRect(&prc);
        rc.OffsetRect(-prc.left, -prc.top);
    }
    return rc;
}

void CSkinBtn::PreSubclassWindow()
{
    // Owner draw is set before the base runs, so the button is then painted through DrawItem.
    SetOwnerDraw(TRUE);
    CButton::PreSubclassWindow();
}

void CSkinBtn::DrawItem(LPDRAWITEMSTRUCT dis)
{
    // Pressed (2) needs focus and selection, and hot (1) needs focus and hover; an unfocused
    // button under the mouse maps to 0 here. Disabled overrides both and clears m_enabled, which
    // stops hover handling until OnEnable sets it again.
    m_state = 0;
    if (dis->itemState & ODS_FOCUS) {
        if (dis->itemState & ODS_SELECTED)
            m_state = 2;
        else if (m_hovering)
            m_state = 1;
    }
    if (dis->itemState & ODS_DISABLED) {
        m_state = 3;
        m_enabled = false;
    }
    DrawButton();
}

void CSkinBtn::DrawButton()
{
    if (!m_hWnd) return;
    CRect rc;
    GetClientRect(&rc);
    skarn_p::Offscreen pic(rc.Width(), rc.Height());
    // Nothing is painted when the offscreen picture could not be made.
    if (!pic.ok()) return;
    CDC& dc = pic.dc();
    // The snapshot goes in first, so the images' key pixels leave the saved background showing.
    if (m_bgSaved) dc.BitBlt(0, 0, rc.Width(), rc.Height(), &m_bgDC, 0, 0, SRCCOPY);
    CFont* oldFont = dc.SelectObject(m_font.get());
    dc.SetBkMode(TRANSPARENT);
    // The x offset is computed from the normal image's width for every state: a client 80 wide
    // with a 40 wide image gives x0 = 20.
    int x0 = m_align == 1 ? (rc.Width() - m_imgNormal.GetWidth()) / 2 : 0;
    HDC h = dc.GetSafeHdc();
    auto drawImage = [&](CQVImage& img, int x, int y) {
        img.TransparentBlt(h, x, y, img.GetWidth(), img.GetHeight(), m_key);
    };
    auto drawIcon = [&](CQVImage& icon, int dx, int dy) {
        CRect r = m_iconRect;
        r.OffsetRect(dx, dy);
        icon.TransparentBlt(h, r.left, r.top, r.Width(), r.Height(), m_key);
    };
    // drawText applies m_format in a box from the text position to the client's bottom-right
    // corner; textOut ignores the format.
    auto drawText = [&](CPoint at, COLORREF color) {
        CRect tr(at.x, at.y, rc.right, rc.bottom);
        dc.SetTextColor(color);
        dc.DrawText(m_text, &tr, m_format);
    };
    auto textOut = [&](CPoint at, COLORREF color) {
        dc.SetTextColor(color);
        dc.TextOut(at.x, at.y, m_text);
    };
    // Normal and disabled draw the normal icon after their image, with its text in m_fg; hot and
    // pressed draw their icon inside their own case.
    bool iconStep = false;
    switch (m_state) {
    case 0:
        if (!m_imgNormal.IsNull()) {
            drawImage(m_imgNormal, x0, 0);
            if (!m_text.IsEmpty()) drawText(m_textPos, m_fg);
        }
        iconStep = true;
        break;
    case 1:
        // The frame comes first, so the image covers it where they overlap.
        if (m_hotRect) dc.Draw3dRect(&rc, RGB(0xC0, 0xC0, 0xC0), RGB(0xC0, 0xC0, 0xC0));
        if (!m_imgHot.IsNull()) {
            drawImage(m_imgHot, x0, 0);
            drawText(m_textPos, GetSysColor(COLOR_HIGHLIGHT));
        }
        if (!m_iconHot.IsNull()) {
            drawIcon(m_iconHot, x0, 0);
            // With a hot icon, the text is drawn again in m_bg, on top of the highlight-coloured
            // text.
            textOut(m_textPos, m_bg);
        }
        break;
    case 2:
        if (!m_imgPressed.IsNull()) {
            // Pressed shifts the image, icon and text by (1, 1).
            drawImage(m_imgPressed, x0 + 1, 1);
            drawText(m_textPos + CPoint(1, 1), m_fg);
        }
        if (!m_iconNormal.IsNull()) {
            drawIcon(m_iconNormal, x0 + 1, 1);
            textOut(m_textPos + CPoint(1, 1), m_bg);
        }
        break;
    case 3:
        if (!m_imgDisabled.IsNull()) {
            drawImage(m_imgDisabled, x0, 0);
            drawText(m_textPos, GetSysColor(COLOR_GRAYTEXT));
        }
        iconStep = true;
        break;
    default:
        break; // only the background
    }
    if (iconStep && !m_iconNormal.IsNull()) {
        drawIcon(m_iconNormal, x0, 0);
        textOut(m_textPos, m_fg);
    }
    dc.SelectObject(oldFont);
    CClientDC out(this);
    // A single copy to the client means the window never shows a partly drawn button.
    out.BitBlt(0, 0, rc.Width(), rc.Height(), &dc, 0, 0, SRCCOPY);
}

bool CSkinBtn::CursorInside() const
{
    POINT p{};
    GetCursorPos(&p);
    CRect rc;
    GetWindowRect(&rc);
    // Both rectangles are in screen coordinates; the window rectangle includes the non-client
    // area.
    return rc.PtInRect(p);
}

void CSkinBtn::OnMouseMove(UINT, CPoint)
{
    // Only the first move after a hover ends does anything: the state becomes hot, the button is
    // drawn at once only if the cursor really is inside, and the timer starts. When the cursor is
    // outside, the message is not passed on; later moves go straight to Default.
    if (!m_hovering && m_enabled) {
        m_hovering = true;
        m_state = 1;
        bool inside = CursorInside();
        if (inside) DrawButton();
        SetTimer(kHoverTimer, kHoverMs);
        if (!inside) return;
    }
    Default();
}

void CSkinBtn::OnTimer(UINT_PTR)
{
    // The hover ends only when the cursor is outside and the button is enabled; while it is
    // disabled the timer keeps running, and the state stays until it is enabled again.
    if (!CursorInside() && m_hovering && m_enabled) {
        KillTimer(kHoverTimer);
        m_hovering = false;
        m_state = 0;
        DrawButton();
    }
    Default();
}

BOOL CSkinBtn::OnEraseBkgnd(CDC* dc)
{
    if (!m_bgSaved && dc) {
        // The picture being erased: in this layer it holds no parent pixels (the parent shows through whatever
        // the button leaves unpainted), so the key pixels show the parent as it is at each paint.
        CRect rc;
        GetClientRect(&rc);
        // At least 1 x 1, so a client of zero size still gets a bitmap to select.
        skarn_p::CreateTransparent(m_bgBmp, std::max(1, rc.Width()), std::max(1, rc.Height()));
        m_bgDC.CreateCompatibleDC(dc);
        m_bgOld = m_bgDC.SelectObject(&m_bgBmp);
        m_bgDC.BitBlt(0, 0, rc.Width(), rc.Height(), dc, 0, 0, SRCCOPY);
        CRgn rgn;
        rgn.CreateRectRgn(0, 0, rc.Width(), rc.Height());
        SetWindowRgn(rgn.Detach(), FALSE);
        // The snapshot is taken once: m_bgSaved is never reset, so a later resize keeps the first
        // picture.
        m_bgSaved = TRUE;
    }
    // TRUE tells the system the background is done, so no default erase paints over the control.
    return TRUE;
}

BOOL CSkinBtn::OnSetCursor(CWnd*, UINT, UINT)
{
    ::SetCursor(CResourceChain::Get().LoadCursor(kHandCursor));
    return TRUE;
}

void CSkinBtn::OnEnable(BOOL enable)
{
    // The default handling runs first, then m_enabled follows the new state; re-enabling lets
    // OnTimer end a hover that began before the button was disabled.
    Default();
    m_enabled = enable != FALSE;
}
