// The device context's drawing: selection and state, lines, shapes, fills, pixels, blits and icons, rasterised
// here pixel by pixel.
#include <QImage>
#include <QRegion>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/ui/gdi.h"
#include "platform/ui/internal/dc.h"
#include "platform/ui/internal/toolkit.h"

using namespace ui_p;

namespace {

// Any value other than WHITE_PEN or NULL_PEN gives the black pen. The pens are function statics
// shared by every device context, so a caller must never delete or change one.
CPen* StockPen(int which)
{
    static CPen black(PS_SOLID, 1, RGB(0, 0, 0)), white(PS_SOLID, 1, RGB(255, 255, 255)), null(PS_NULL, 1, 0);
    return which == WHITE_PEN ? &white : which == NULL_PEN ? &null : &black;
}

// Unknown indices, WHITE_BRUSH among them, fall to the default case and get the white brush. The
// null brush is built by a lambda because CBrush has no constructor that makes a null brush.
CBrush* StockBrush(int which)
{
    static CBrush white(RGB(255, 255, 255)), ltgray(RGB(192, 192, 192)), gray(RGB(128, 128, 128)),
        dkgray(RGB(64, 64, 64)), black(RGB(0, 0, 0));
    static CBrush null = [] {
        CBrush b;
        b.CreateNullBrush();
        return b;
    }();
    switch (which) {
    case LTGRAY_BRUSH:
        return &ltgray;
    case GRAY_BRUSH:
        return &gray;
    case DKGRAY_BRUSH:
        return &dkgray;
    case BLACK_BRUSH:
        return &black;
    case NULL_BRUSH:
        return &null;
    default:
        return &white;
    }
}

// Returns a remainder in [0, m) even for negative a, so pattern phases work left of or above the
// brush origin. For example, -3 % 8 is -3, which becomes 5. m must be positive.
int PosMod(int a, int m)
{
    int r = a % m;
    return r < 0 ? r + m : r;
}

// Raster operations on the target in device coordinates, with the clip applied.
struct Raster
{
    // b is read once, at construction. A Raster therefore keeps drawing into the bitmap that was
    // the target when it was made.
    DCState& s;
    HBITMAP b;
    explicit Raster(DCState& st) : s(st), b(st.target) {}
    bool ok() const { return b != nullptr; }
    // The bitmap bounds are checked first. The clip region holds device coordinates and is
    // consulted only when one is set.
    bool inClip(int x, int y) const
    {
        if (x < 0 || y < 0 || x >= b->cx || y >= b->cy) return false;
        return !s.hasClip || s.clip.contains(QPoint(x, y));
    }
    // Does no bounds check. Callers must call inClip first or clamp to the bitmap, as fill does.
    uint32_t& at(int x, int y) { return b->bits[size_t(y) * size_t(b->cx) + size_t(x)]; }
    void put(int x, int y, uint32_t argb)
    {
        if (inClip(x, y)) at(x, y) = argb;
    }
    // Pen pixels go through the drawing mode.
    void plot(int x, int y, uint32_t argb)
    {
        if (!inClip(x, y)) return;
        uint32_t& d = at(x, y);
        // Modes that combine colours force alpha to opaque. R2_NOT ignores the pen colour, and any
        // unlisted mode copies the pen pixel. For R2_XORPEN, destination 0xFF102030 with pen
        // 0xFF0000FF gives 0xFF1020CF.
        switch (s.rop2) {
        case R2_NOT:
            d = 0xFF000000u | (~d & 0xFFFFFF);
            break;
        case R2_XORPEN:
            d = 0xFF000000u | ((d ^ argb) & 0xFFFFFF);
            break;
        case R2_NOTXORPEN:
            d = 0xFF000000u | (~(d ^ argb) & 0xFFFFFF);
            break;
        case R2_NOP:
            break;
        default:
            d = argb;
            break;
        }
    }
    // A pattern pixel is taken at ((x - org.x) mod cx, (y - org.y) mod cy). With an 8x8 pattern
    // and origin (3, 0), device x = 0 reads pattern column 5. The pattern must have cx and cy
    // greater than 0.
    uint32_t brushPixel(const CBrush* br, int x, int y) const
    {
        if (br->GetKind() == CBrush::Kind::Pattern) {
            const HBITMAP__* p = br->Pattern();
            return 0xFF000000u | p->bits[size_t(PosMod(y - s.brushOrg.y, p->cy)) * size_t(p->cx) +
                                         size_t(PosMod(x - s.brushOrg.x, p->cx))];
        }
        return ui_p::ToArgb(br->Color());
    }
    // Fills the device rectangle [l, r) x [t, b) with the brush.
    void fill(int l, int t, int r, int bt, const CBrush* br)
    {
        // Null brushes and brushes never created draw nothing. The rectangle is clamped to the
        // bitmap. An empty or inverted height simply runs the row loop zero times.
        if (!br || br->GetKind() == CBrush::Kind::Null || br->GetKind() == CBrush::Kind::None) return;
        l = std::max(l, 0);
        t = std::max(t, 0);
        r = std::min(r, b->cx);
        bt = std::min(bt, b->cy);
        if (l >= r) return;
        // A solid brush gives every pixel the same colour: taken once, and rows without a clip stored straight.
        const bool solid = br->GetKind() != CBrush::Kind::Pattern;
        const uint32_t colour = solid ? ui_p::ToArgb(br->Color()) : 0;
        for (int y = t; y < bt; ++y) {
            uint32_t* row = b->bits.data() + size_t(y) * size_t(b->cx);
            if (solid && !s.hasClip) {
                ui_p::FillPixels(row + l, size_t(r - l), colour);
                continue;
            }
            for (int x = l; x < r; ++x)
                if (!s.hasClip || s.clip.contains(QPoint(x, y))) row[x] = solid ? colour : brushPixel(br, x, y);
        }
    }
    // Wraps the colour in a temporary solid brush so that clip handling stays in one place.
    void fillColor(int l, int t, int r, int bt, uint32_t argb)
    {
        CBrush br(ui_p::ToColorref(argb));
        fill(l, t, r, bt, &br);
    }
};

// Dash patterns of thin pens (on, off, ...), in pixels.
const std::vector<int>& DashPattern(int style)
{
    // Each pattern's lengths add up to the cycle length: 24 pixels for dash, dash-dot and
    // dash-dot-dot, 6 for dot. The empty solid pattern stands for always on, and every style not
    // listed (PS_SOLID, PS_INSIDEFRAME, ...) gets it.
    static const std::vector<int> solid, dash{18, 6}, dot{3, 3}, dashdot{9, 6, 3, 6}, dashdotdot{9, 3, 3, 3, 3, 3};
    switch (style) {
    case PS_DASH:
        return dash;
    case PS_DOT:
        return dot;
    case PS_DASHDOT:
        return dashdot;
    case PS_DASHDOTDOT:
        return dashdotdot;
    default:
        return solid;
    }
}

// Even entries of the pattern are on and odd entries are off. For PS_DASHDOT at pos 17: k = 17,
// then 17 - 9 = 8, then 8 - 6 = 2, and 2 < 3 lands in entry 2, so the pixel is on.
bool DashOn(int style, int pos)
{
    const auto& p = DashPattern(style);
    if (p.empty()) return true;
    int total = 0;
    for (int v : p)
        total += v;
    int k = pos % total;
    for (size_t i = 0; i < p.size(); ++i) {
        if (k < p[i]) return i % 2 == 0;
        k -= p[i];
    }
    return true;
}

} // namespace

// This is the friend of CDC that lets the code here reach a context's DCState.
struct DCAccess
{
    static DCState& S(CDC& dc) { return *dc.m_state; }
    static const DCState& S(const CDC& dc) { return *dc.m_state; }
};

namespace {

// selected counts the DCStates pointing at the bitmap, the saved copies of SaveDC included.
void Hold(HBITMAP t)
{
    if (t) ++t->selected;
}

// The bitmap is destroyed only after its delete was deferred (orphan) and the last state holding
// it lets it go.
void Release(HBITMAP t)
{
    if (t && --t->selected == 0 && t->orphan) ui_p::DestroyBitmap(t);
}

// Re-selecting the same bitmap returns early, so the count never moves for a no-op. Otherwise the
// new target is held before the old one is released.
void Retarget(DCState& s, HBITMAP t)
{
    if (s.target == t) return;
    Hold(t);
    Release(s.target);
    s.target = t;
}

// The DC draws with penUse, brushUse and fontUse, which are copies taken at selection. Changing a
// selected CPen, CBrush or CFont afterwards has no effect until it is selected again.
void InitState(DCState& s)
{
    s.pen = StockPen(BLACK_PEN);
    s.penUse = *s.pen;
    s.brush = StockBrush(WHITE_BRUSH);
    s.brushUse = *s.brush;
    s.font = GetDefaultGuiFont();
    s.font->GetLogFont(&s.fontUse);
}

} // namespace

CDC::CDC() : m_state(std::make_unique<DCState>())
{
    InitState(*m_state);
}

// Every saved state took a hold on its target in SaveDC, so each one is released here along with
// the current one.
CDC::~CDC()
{
    Release(m_state->target);
    for (DCState& saved : m_saved)
        Release(saved.target);
}

// The argument is not used. The target is let go before the state is overwritten; simply assigning
// a fresh DCState would leave the old bitmap's count raised. Saved states are kept.
BOOL CDC::CreateCompatibleDC(CDC*)
{
    Retarget(*m_state, nullptr);
    *m_state = DCState();
    InitState(*m_state);
    return TRUE;
}

// Only the target and the selected CBitmap are dropped. Pen, brush, font, clip and saved states
// stay as they are.
BOOL CDC::DeleteDC()
{
    Retarget(*m_state, nullptr);
    m_state->bitmap = nullptr;
    return TRUE;
}

// Sets a target handle with no CBitmap behind it, so a later SelectObject(CBitmap*) returns null
// as the previous bitmap.
void CDC::SetTarget(HBITMAP target)
{
    Retarget(*m_state, target);
}
HBITMAP CDC::GetTarget() const
{
    return m_state->target;
}

// The DC holds the handle, not the CBitmap object. If the CBitmap later creates or attaches
// another handle, drawing still goes into the old one, which the hold keeps alive. A null argument
// leaves the DC with no target.
CBitmap* CDC::SelectObject(CBitmap* bmp)
{
    CBitmap* old = m_state->bitmap;
    m_state->bitmap = bmp;
    Retarget(*m_state, bmp ? bmp->GetSafeHandle() : nullptr);
    return old;
}

// A null or invalid pen changes nothing, yet the current pen is still returned. Callers that
// restore with the returned pointer therefore get back what was there.
CPen* CDC::SelectObject(CPen* pen)
{
    CPen* old = m_state->pen;
    if (pen && pen->IsValid()) {
        m_state->pen = pen;
        m_state->penUse = *pen;
    }
    return old;
}

CBrush* CDC::SelectObject(CBrush* brush)
{
    CBrush* old = m_state->brush;
    if (brush && brush->IsValid()) {
        m_state->brush = brush;
        m_state->brushUse = *brush;
    }
    return old;
}

// The LOGFONT is copied now, so text uses the font as it was at selection.
CFont* CDC::SelectObject(CFont* font)
{
    CFont* old = m_state->font;
    if (font && font->IsValid()) {
        m_state->font = font;
        font->GetLogFont(&m_state->fontUse);
    }
    return old;
}

// Pen and font indices are routed to their own overloads. Every other index goes to StockBrush, so
// an unknown index selects the white brush. The result is the previously selected object of the
// kind that was changed.
CGdiObject* CDC::SelectStockObject(int index)
{
    switch (index) {
    case WHITE_PEN:
    case BLACK_PEN:
    case NULL_PEN:
        return SelectObject(StockPen(index));
    case SYSTEM_FONT:
    case DEFAULT_GUI_FONT:
        return SelectObject(GetDefaultGuiFont());
    default:
        return SelectObject(StockBrush(index));
    }
}

// A null CRgn, or one with no handle, removes clipping. Otherwise the DC keeps its own QRegion
// value, so later changes to rgn do not reach the clip.
int CDC::SelectClipRgn(CRgn* rgn)
{
    if (!rgn || !rgn->GetSafeHandle()) {
        m_state->hasClip = false;
        m_state->clip = QRegion();
        return SIMPLEREGION;
    }
    m_state->hasClip = true;
    m_state->clip = rgn->GetSafeHandle()->r; // region coordinates are device coordinates
    return RegionKind(m_state->clip);
}

// The rectangle is in logical coordinates. It is shifted by the viewport origin and turned into a
// width and height, since right and bottom are exclusive. With origin (10, 5), the rectangle (0,
// 0, 20, 10) becomes device columns 10..29 and rows 5..14.
int CDC::IntersectClipRect(int l, int t, int r, int b)
{
    QRect rc(l + m_state->vpOrg.x, t + m_state->vpOrg.y, r - l, b - t);
    // With no clip yet, the clip starts as the whole target, so the intersection is just the
    // rectangle. Without a target it starts as the rectangle itself.
    if (!m_state->hasClip) {
        m_state->hasClip = true;
        m_state->clip = m_state->target ? QRegion(0, 0, m_state->target->cx, m_state->target->cy) : QRegion(rc);
    }
    m_state->clip = m_state->clip.intersected(rc);
    return RegionKind(m_state->clip);
}

// The copy points at the same target, so the target gets one more hold. The returned level is
// 1-based and is what RestoreDC takes.
int CDC::SaveDC()
{
    m_saved.push_back(*m_state);
    Hold(m_state->target);
    return int(m_saved.size());
}

// Negative levels count back from the newest: with 3 states saved, -1 means 3. Restoring level n
// discards n and every later level, releasing the later levels' holds. With 3 saved, RestoreDC(2)
// releases the current target, takes level 2, releases level 3 and keeps level 1.
BOOL CDC::RestoreDC(int saved)
{
    if (saved < 0) saved = int(m_saved.size()) + 1 + saved;
    if (saved <= 0 || saved > int(m_saved.size())) return FALSE;
    Release(m_state->target);
    *m_state = m_saved[size_t(saved - 1)]; // takes over the saved state's hold on its target
    for (size_t i = size_t(saved); i < m_saved.size(); ++i)
        Release(m_saved[i].target);
    m_saved.resize(size_t(saved - 1));
    return TRUE;
}

// These setters store the value unchecked and return the previous one through std::exchange.
COLORREF CDC::SetTextColor(COLORREF c)
{
    return std::exchange(m_state->textColor, c);
}
COLORREF CDC::GetTextColor() const
{
    return m_state->textColor;
}
COLORREF CDC::SetBkColor(COLORREF c)
{
    return std::exchange(m_state->bkColor, c);
}
COLORREF CDC::GetBkColor() const
{
    return m_state->bkColor;
}
int CDC::SetBkMode(int mode)
{
    return std::exchange(m_state->bkMode, mode);
}
CPoint CDC::SetBrushOrg(int x, int y)
{
    return std::exchange(m_state->brushOrg, CPoint(x, y));
}
CPoint CDC::SetViewportOrg(int x, int y)
{
    // The drawing calls here add this origin to logical coordinates. The clip set by SelectClipRgn
    // does not have it added.
    return std::exchange(m_state->vpOrg, CPoint(x, y));
}
int CDC::SetStretchBltMode(int mode)
{
    return std::exchange(m_state->stretchMode, mode);
}
int CDC::SetROP2(int mode)
{
    return std::exchange(m_state->rop2, mode);
}
CBrush* CDC::GetCurrentBrush() const
{
    return m_state->brush;
}

// Resetting dashPos makes each new path start its dash pattern from the beginning. Consecutive
// LineTo calls carry the phase on across corners.
CPoint CDC::MoveTo(int x, int y)
{
    m_state->dashPos = 0;
    return std::exchange(m_state->pos, CPoint(x, y));
}

CPoint CDC::GetCurrentPosition() const
{
    return m_state->pos;
}

// The current position moves even when nothing is drawn (no target or a null pen), and the result
// is always TRUE. The loop is Bresenham's. From (0, 0) to (3, 1) it plots (0, 0), (1, 0) and (2,
// 1), and stops on reaching (3, 1).
BOOL CDC::LineTo(int x, int y)
{
    DCState& s = *m_state;
    CPoint from = s.pos;
    s.pos = CPoint(x, y);
    Raster ras(s);
    const CPen* pen = &s.penUse;
    if (!ras.ok() || !pen || pen->Style() == PS_NULL) return TRUE;
    uint32_t c = ui_p::ToArgb(pen->Color());
    int w = pen->Width();
    int x0 = from.x + s.vpOrg.x, y0 = from.y + s.vpOrg.y, x1 = x + s.vpOrg.x, y1 = y + s.vpOrg.y;
    int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
    int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    int err = dx + dy;
    // Wide pens stamp a span across the line's direction: for w = 3 on a horizontal line at y 10,
    // rows 9 to 11; for w = 4, rows 8 to 11. Sloped lines get a w by w square at each step.
    bool horizontal = dy == 0, vertical = dx == 0;
    // The end point itself is not drawn.
    while (!(x0 == x1 && y0 == y1)) {
        // Wide pens ignore the dash style, but dashPos still advances for every step.
        bool on = w > 1 || DashOn(pen->Style(), s.dashPos);
        ++s.dashPos;
        if (on) {
            if (w == 1) {
                ras.plot(x0, y0, c);
            } else if (horizontal) {
                for (int k = 0; k < w; ++k)
                    ras.plot(x0, y0 - w / 2 + k, c);
            } else if (vertical) {
                for (int k = 0; k < w; ++k)
                    ras.plot(x0 - w / 2 + k, y0, c);
            } else {
                for (int j = 0; j < w; ++j)
                    for (int k = 0; k < w; ++k)
                        ras.plot(x0 - w / 2 + k, y0 - w / 2 + j, c);
            }
        }
        int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += sy;
        }
    }
    return TRUE;
}

// Returns FALSE without a target, unlike LineTo. The brush fills the whole rectangle first and the
// outline is then drawn over it with the pen.
BOOL CDC::Rectangle(int l, int t, int r, int b)
{
    DCState& s = *m_state;
    Raster ras(s);
    if (!ras.ok()) return FALSE;
    CRect rc(l, t, r, b);
    rc.NormalizeRect();
    rc.OffsetRect(s.vpOrg);
    const CPen* pen = &s.penUse;
    bool nullPen = !pen || pen->Style() == PS_NULL;
    if (nullPen) {
        // Without a pen the filled area is one pixel smaller on the right and at the bottom.
        ras.fill(rc.left, rc.top, rc.right - 1, rc.bottom - 1, &s.brushUse);
        return TRUE;
    }
    ras.fill(rc.left, rc.top, rc.right, rc.bottom, &s.brushUse);
    int w = pen->Width();
    uint32_t c = ui_p::ToArgb(pen->Color());
    // A thin dashed outline is traced with LineTo. The viewport origin is zeroed because rc has
    // already been shifted, and the position is put back afterwards. Each segment leaves out its
    // end pixel, which is the next segment's start, so all four corners are drawn once.
    if (w == 1 && pen->Style() >= PS_DASH && pen->Style() <= PS_DASHDOTDOT) {
        CPoint keep = s.pos;
        CPoint org = s.vpOrg;
        s.vpOrg = CPoint();
        MoveTo(rc.left, rc.top);
        LineTo(rc.right - 1, rc.top);
        LineTo(rc.right - 1, rc.bottom - 1);
        LineTo(rc.left, rc.bottom - 1);
        LineTo(rc.left, rc.top);
        s.vpOrg = org;
        s.pos = keep;
        return TRUE;
    }
    // A normal pen's band is centred on the outline columns left and right - 1. For rc (10, 10,
    // 20, 20) with w = 3, it spans columns 9 to 20: the left band is 9..11 and the right band is
    // 18..20.
    int ol, ot, or_, ob; // outer bounds of the frame band
    if (pen->Style() == PS_INSIDEFRAME) {
        // An inside-frame pen stays within rc, and its width is capped at half the size so the
        // bands cannot cross. For a 5 by 3 rectangle, w = 4 becomes 2.
        w = std::min({w, (rc.Width() + 1) / 2, (rc.Height() + 1) / 2});
        ol = rc.left;
        ot = rc.top;
        or_ = rc.right;
        ob = rc.bottom;
    } else {
        ol = rc.left - w / 2;
        ot = rc.top - w / 2;
        or_ = rc.right - 1 - w / 2 + w;
        ob = rc.bottom - 1 - w / 2 + w;
    }
    // Bands go through plot, so the pen's drawing mode applies. The brush fill above ignores the
    // mode.
    auto band = [&](int bl, int bt, int br, int bb) {
        for (int y = bt; y < bb; ++y)
            for (int x = bl; x < br; ++x)
                ras.plot(x, y, c);
    };
    band(ol, ot, or_, ot + w);
    band(ol, ob - w, or_, ob);
    band(ol, ot, ol + w, ob);
    band(or_ - w, ot, or_, ob);
    return TRUE;
}

// Serves both RoundRect and Ellipse by testing each pixel of the normalised rectangle with
// InRound. For example, Ellipse(0, 0, 10, 6) uses radii 5 and 3.
static BOOL RoundFigure(DCState& s, int l, int t, int r, int b, double rx, double ry)
{
    Raster ras(s);
    if (!ras.ok()) return FALSE;
    CRect rc(l, t, r, b);
    rc.NormalizeRect();
    rc.OffsetRect(s.vpOrg);
    const CPen* pen = &s.penUse;
    int w = (!pen || pen->Style() == PS_NULL) ? 0 : pen->Width();
    uint32_t c = pen ? ui_p::ToArgb(pen->Color()) : 0;
    for (int y = rc.top; y < rc.bottom; ++y)
        for (int x = rc.left; x < rc.right; ++x) {
            if (!InRound(x, y, rc.left, rc.top, rc.right, rc.bottom, rx, ry)) continue;
            // A pixel of the frame has a pixel outside the figure within the pen's width.
            bool frame = false;
            // A pixel is part of the frame when a pixel up to w steps away, horizontally or
            // vertically, falls outside the figure. With a null pen w is 0, so every inside pixel
            // goes to the brush.
            for (int k = 1; k <= w && !frame; ++k)
                frame = !InRound(x - k, y, rc.left, rc.top, rc.right, rc.bottom, rx, ry) ||
                        !InRound(x + k, y, rc.left, rc.top, rc.right, rc.bottom, rx, ry) ||
                        !InRound(x, y - k, rc.left, rc.top, rc.right, rc.bottom, rx, ry) ||
                        !InRound(x, y + k, rc.left, rc.top, rc.right, rc.bottom, rx, ry);
            // The frame goes through plot (the drawing mode). Interior pixels are written straight
            // from the brush, and with a null brush the interior is left untouched.
            if (frame)
                ras.plot(x, y, c);
            else if (s.brushUse.GetKind() == CBrush::Kind::Solid || s.brushUse.GetKind() == CBrush::Kind::Pattern) {
                if (ras.inClip(x, y)) ras.at(x, y) = ras.brushPixel(&s.brushUse, x, y);
            }
        }
    return TRUE;
}

BOOL CDC::RoundRect(int l, int t, int r, int b, int ew, int eh)
{
    return RoundFigure(*m_state, l, t, r, b, ew / 2.0, eh / 2.0);
}
BOOL CDC::Ellipse(int l, int t, int r, int b)
{
    return RoundFigure(*m_state, l, t, r, b, std::abs(r - l) / 2.0, std::abs(b - t) / 2.0);
}

// Not normalised: an inverted rectangle fills nothing. Filling uses the brush passed in, not the
// selected one.
void CDC::FillRect(LPCRECT rc, CBrush* brush)
{
    Raster ras(*m_state);
    if (!ras.ok() || !rc) return;
    CRect r(rc);
    r.OffsetRect(m_state->vpOrg);
    ras.fill(r.left, r.top, r.right, r.bottom, brush);
}

// Normalising makes negative widths and heights work. Draw3dRect relies on this for its right and
// bottom edges.
void CDC::FillSolidRect(LPCRECT rc, COLORREF color)
{
    if (!rc) return;
    m_state->bkColor = color;
    CRect r(rc);
    r.NormalizeRect();
    CBrush br(color);
    FillRect(&r, &br);
}

void CDC::FillSolidRect(int x, int y, int cx, int cy, COLORREF color)
{
    CRect r(x, y, x + cx, y + cy);
    FillSolidRect(&r, color);
}

// Four one-pixel strips inside the rectangle's edges. Each goes through FillRect, which adds the
// viewport origin. Empty and inverted rectangles draw nothing.
void CDC::FrameRect(LPCRECT rc, CBrush* brush)
{
    if (!rc) return;
    CRect r(rc);
    if (r.IsRectEmpty()) return;
    CRect e[4] = {{r.left, r.top, r.right, r.top + 1},
                  {r.left, r.bottom - 1, r.right, r.bottom},
                  {r.left, r.top, r.left + 1, r.bottom},
                  {r.right - 1, r.top, r.right, r.bottom}};
    for (auto& x : e)
        FillRect(&x, brush);
}

void CDC::Draw3dRect(LPCRECT rc, COLORREF topLeft, COLORREF bottomRight)
{
    Draw3dRect(rc->left, rc->top, rc->right - rc->left, rc->bottom - rc->top, topLeft, bottomRight);
}

// For (0, 0, 4, 3): the top covers x 0..2 on row 0 and the left covers rows 0..1 at x 0, both in
// topLeft. The right column x 3 and the bottom row y 2 are in bottomRight. So the top-right and
// bottom-left corners take bottomRight.
void CDC::Draw3dRect(int x, int y, int cx, int cy, COLORREF topLeft, COLORREF bottomRight)
{
    // FillSolidRect changes the background colour, so the caller's colour is kept here and put
    // back.
    COLORREF keep = m_state->bkColor;
    FillSolidRect(x, y, cx - 1, 1, topLeft);
    FillSolidRect(x, y, 1, cy - 1, topLeft);
    FillSolidRect(x + cx, y, -1, cy, bottomRight);
    FillSolidRect(x, y + cy, cx, -1, bottomRight);
    m_state->bkColor = keep;
}

void CDC::DrawFocusRect(LPCRECT rc)
{
    Raster ras(*m_state);
    if (!ras.ok() || !rc) return;
    CRect r(rc);
    r.OffsetRect(m_state->vpOrg);
    if (r.IsRectEmpty()) return;
    auto inv = [&](int x, int y) {
        // The dots follow the parity of device x + y, so the pattern lines up between calls. XOR
        // with 0x00FFFFFF keeps alpha, and a second pass restores every pixel.
        if (((x + y) & 1) == 0 && ras.inClip(x, y)) ras.at(x, y) ^= 0x00FFFFFF;
    };
    for (int x = r.left; x < r.right; ++x) {
        inv(x, r.top);
        // For a rectangle one row high, the bottom row is the top row. Flipping it twice would
        // cancel the dots, so it is skipped; the same holds for one-column rectangles below.
        if (r.bottom - 1 != r.top) inv(x, r.bottom - 1);
    }
    for (int y = r.top + 1; y < r.bottom - 1; ++y) {
        inv(r.left, y);
        if (r.right - 1 != r.left) inv(r.right - 1, y);
    }
}

// Bits 0 and 1 of edge choose the outer ring, and bits 2 and 3 the inner one. A field with both of
// its bits set draws no ring. r is a copy, so the caller's rc is not deflated.
BOOL CDC::DrawEdge(LPRECT rc, UINT edge, UINT flags)
{
    if (!rc) return FALSE;
    CRect r(rc);
    // Outer and inner rings: raised edges are light at top/left; sunken edges the reverse.
    bool outerRaised = (edge & 0x3) == 0x1, outerSunken = (edge & 0x3) == 0x2;
    bool innerRaised = (edge & 0xC) == 0x4, innerSunken = (edge & 0xC) == 0x8;
    // Each ring shrinks r by one pixel whichever sides it draws. Bottom and right are drawn last,
    // so shared corners take the bottom-right colour.
    auto ring = [&](COLORREF tl, COLORREF br) {
        if (flags & BF_TOP) FillSolidRect(r.left, r.top, r.Width(), 1, tl);
        if (flags & BF_LEFT) FillSolidRect(r.left, r.top, 1, r.Height(), tl);
        if (flags & BF_BOTTOM) FillSolidRect(r.left, r.bottom - 1, r.Width(), 1, br);
        if (flags & BF_RIGHT) FillSolidRect(r.right - 1, r.top, 1, r.Height(), br);
        r.DeflateRect(1, 1);
    };
    COLORREF keep = m_state->bkColor;
    if (outerRaised) ring(GetSysColor(COLOR_3DLIGHT), GetSysColor(COLOR_3DDKSHADOW));
    if (outerSunken) ring(GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
    if (innerRaised) ring(GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_BTNSHADOW));
    if (innerSunken) ring(GetSysColor(COLOR_3DDKSHADOW), GetSysColor(COLOR_3DLIGHT));
    m_state->bkColor = keep;
    return TRUE;
}

BOOL CDC::DrawFrameControl(LPRECT rc, UINT kind, UINT state)
{
    if (!rc || (kind != DFC_BUTTON && kind != DFC_CAPTION)) return FALSE;
    CRect r(rc);
    r.NormalizeRect();
    const COLORREF keep = m_state->bkColor;
    // Example face 12 by 10: side = 5, x0 = left + 3, y0 = top + 2. Row 0 draws columns x0..x0+1
    // and x0+3..x0+4. Row 4 draws single pixels at x0+4 and x0, so the strokes end in the corners.
    if (kind == DFC_CAPTION) {
        // The close button: the face inside its frame, then a cross of two-pixel diagonal strokes over the middle
        // half of the smaller side.
        CRect face = r;
        // The flat frame is one pixel wide and DrawEdge's rings are two, so the face is deflated
        // by that much. DrawEdge does not change the rectangle itself.
        if (state & DFCS_FLAT) {
            Draw3dRect(&face, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNSHADOW));
            face.DeflateRect(1, 1);
        } else {
            DrawEdge(&face, (state & DFCS_PUSHED) ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
            face.DeflateRect(2, 2);
        }
        if (!face.IsRectEmpty()) {
            FillSolidRect(&face, GetSysColor(COLOR_BTNFACE));
            const COLORREF ink = GetSysColor((state & DFCS_INACTIVE) ? COLOR_GRAYTEXT : COLOR_BTNTEXT);
            const int side = std::min(face.Width(), face.Height()) / 2;
            const int x0 = face.left + (face.Width() - side) / 2, y0 = face.top + (face.Height() - side) / 2;
            for (int i = 0; i < side; ++i) {
                FillSolidRect(x0 + i, y0 + i, std::min(2, side - i), 1, ink);
                FillSolidRect(x0 + side - 1 - i - std::min(1, side - 1 - i), y0 + i, std::min(2, side - i), 1, ink);
            }
        }
        m_state->bkColor = keep;
        return TRUE;
    }
    // Any DFC_BUTTON state without DFCS_BUTTONPUSH falls through to the check box.
    if (state & DFCS_BUTTONPUSH) {
        CRect face = r;
        DrawEdge(&face, (state & DFCS_PUSHED) ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
        face.DeflateRect(2, 2);
        if (!face.IsRectEmpty()) FillSolidRect(&face, GetSysColor(COLOR_BTNFACE));
        m_state->bkColor = keep;
        return TRUE;
    }
    // A check box: a square of the smaller side, centred, sunken, with its mark drawn as a tick of three-pixel
    // strokes scaled to the box.
    const int side = std::min(r.Width(), r.Height());
    CRect box(r.left + (r.Width() - side) / 2, r.top + (r.Height() - side) / 2, 0, 0);
    box.right = box.left + side;
    box.bottom = box.top + side;
    CRect inner = box;
    DrawEdge(&inner, EDGE_SUNKEN, BF_RECT);
    inner.DeflateRect(2, 2);
    if (!inner.IsRectEmpty()) {
        FillSolidRect(&inner, GetSysColor((state & DFCS_INACTIVE) ? COLOR_BTNFACE : COLOR_WINDOW));
        if (state & DFCS_CHECKED) {
            const COLORREF ink = GetSysColor((state & DFCS_INACTIVE) ? COLOR_GRAYTEXT : COLOR_WINDOWTEXT);
            // For a 12 by 12 inner box: x0, x1, x2 = left + 2, + 4, + 10 and yTop, yMid, yLow =
            // top + 3, + 6, + 8. Strokes are 2 pixels tall. The tick descends from (2, 6) to (4,
            // 8), then rises to (10, 3). std::max(1, ...) keeps tiny boxes from dividing by zero.
            const int w = inner.Width(), h = inner.Height();
            // From the left a third of the way down, to the bottom third, then up to the right.
            const int x0 = inner.left + w / 6, x1 = inner.left + w * 2 / 5, x2 = inner.right - w / 6;
            const int yTop = inner.top + h / 4, yMid = inner.top + h / 2, yLow = inner.bottom - h / 4 - 1;
            auto column = [&](int x, int y) { FillSolidRect(x, y, 1, std::max(2, h / 6), ink); };
            for (int x = x0; x <= x1; ++x)
                column(x, yMid + (x - x0) * (yLow - yMid) / std::max(1, x1 - x0));
            for (int x = x1; x <= x2; ++x)
                column(x, yLow - (x - x1) * (yLow - yTop) / std::max(1, x2 - x1));
        }
    }
    m_state->bkColor = keep;
    return TRUE;
}

// Unlike the clip, the region is taken as logical coordinates and shifted by the viewport origin.
// It is filled one of its rectangles at a time, with the clip still applied.
BOOL CDC::FillRgn(CRgn* rgn, CBrush* brush)
{
    Raster ras(*m_state);
    if (!ras.ok() || !rgn || !rgn->GetSafeHandle() || !brush) return FALSE;
    for (const QRect& r : rgn->GetSafeHandle()->r) {
        QRect d = r.translated(m_state->vpOrg.x, m_state->vpOrg.y);
        ras.fill(d.left(), d.top(), d.left() + d.width(), d.top() + d.height(), brush);
    }
    return TRUE;
}

// A region pixel is painted when a pixel up to w columns or h rows away lies outside the region.
// With w = h = 1 this gives a one-pixel border. Tests are in region coordinates; painting is at
// the shifted device point.
BOOL CDC::FrameRgn(CRgn* rgn, CBrush* brush, int w, int h)
{
    Raster ras(*m_state);
    if (!ras.ok() || !rgn || !rgn->GetSafeHandle() || !brush) return FALSE;
    const QRegion& reg = rgn->GetSafeHandle()->r;
    QRect box = reg.boundingRect();
    for (int y = box.top(); y < box.top() + box.height(); ++y)
        for (int x = box.left(); x < box.left() + box.width(); ++x) {
            if (!reg.contains(QPoint(x, y))) continue;
            bool edge = false;
            for (int k = 1; k <= w && !edge; ++k)
                edge = !reg.contains(QPoint(x - k, y)) || !reg.contains(QPoint(x + k, y));
            for (int k = 1; k <= h && !edge; ++k)
                edge = !reg.contains(QPoint(x, y - k)) || !reg.contains(QPoint(x, y + k));
            int dx = x + m_state->vpOrg.x, dy = y + m_state->vpOrg.y;
            if (edge && ras.inClip(dx, dy)) ras.at(dx, dy) = ras.brushPixel(brush, dx, dy);
        }
    return TRUE;
}

// Writes straight to the bitmap, bypassing the drawing mode. Returns the colour as passed, or
// CLR_INVALID outside the target or clip.
COLORREF CDC::SetPixel(int x, int y, COLORREF c)
{
    Raster ras(*m_state);
    if (!ras.ok()) return CLR_INVALID;
    int dx = x + m_state->vpOrg.x, dy = y + m_state->vpOrg.y;
    if (!ras.inClip(dx, dy)) return CLR_INVALID;
    ras.at(dx, dy) = ui_p::ToArgb(c);
    return c;
}

// Only the target's bounds are checked; the clip does not limit reading.
COLORREF CDC::GetPixel(int x, int y) const
{
    HBITMAP b = m_state->target;
    int dx = x + m_state->vpOrg.x, dy = y + m_state->vpOrg.y;
    if (!b || dx < 0 || dy < 0 || dx >= b->cx || dy >= b->cy) return CLR_INVALID;
    return ui_p::ToColorref(b->bits[size_t(dy) * size_t(b->cx) + size_t(dx)]);
}

// SRCCOPY copies the source alpha as it is. The combining operations force alpha opaque, and
// unlisted codes act as SRCCOPY.
static uint32_t ApplyRop(DWORD rop, uint32_t d, uint32_t s, uint32_t pat)
{
    switch (rop) {
    case SRCCOPY:
        return s;
    case SRCAND:
        return 0xFF000000u | (d & s);
    case SRCPAINT:
        return 0xFF000000u | (d | s);
    case SRCINVERT:
        return 0xFF000000u | ((d ^ s) & 0xFFFFFF);
    case NOTSRCCOPY:
        return 0xFF000000u | (~s & 0xFFFFFF);
    case DSTINVERT:
        return 0xFF000000u | (~d & 0xFFFFFF);
    case PATCOPY:
        return pat;
    case BLACKNESS:
        return 0xFF000000u;
    case WHITENESS:
        return 0xFFFFFFFFu;
    default:
        return s;
    }
}

// Returns FALSE without a target, or without a source picture when the operation reads one. The
// source's own viewport origin is added to xs and ys.
BOOL CDC::BitBlt(int x, int y, int cx, int cy, CDC* src, int xs, int ys, DWORD rop)
{
    Raster ras(*m_state);
    if (!ras.ok()) return FALSE;
    bool needSrc = rop != PATCOPY && rop != BLACKNESS && rop != WHITENESS && rop != DSTINVERT;
    HBITMAP sb = src ? src->m_state->target : nullptr;
    if (needSrc && !sb) return FALSE;
    int dx0 = x + m_state->vpOrg.x, dy0 = y + m_state->vpOrg.y;
    int sx0 = needSrc ? xs + src->m_state->vpOrg.x : 0, sy0 = needSrc ? ys + src->m_state->vpOrg.y : 0;
    // When a listener is present, the copy is reported before any pixel changes.
    if (needSrc && ui_p::TextListened())
        ui_p::TellPictureCopied(sb, ras.b, CRect(sx0, sy0, sx0 + cx, sy0 + cy), CPoint(dx0, dy0));
    // Copy through a snapshot of the source rows when source and destination are the same picture.
    std::vector<uint32_t> copy;
    const uint32_t* sbits = nullptr;
    if (needSrc) {
        // When copying within one picture (scrolling), overlapping rows would otherwise be read
        // after they were already written. A snapshot of the whole picture is taken instead.
        if (sb == ras.b) copy = sb->bits;
        sbits = sb == ras.b ? copy.data() : sb->bits.data();
    }
    const bool clipped = m_state->hasClip;
    for (int j = 0; j < cy; ++j) {
        const int dy = dy0 + j;
        if (dy < 0 || dy >= ras.b->cy) continue;
        // The columns of the row that land inside the picture and, when the source is read, come from inside it.
        int i0 = std::max(0, -dx0), i1 = std::min(cx, ras.b->cx - dx0);
        const uint32_t* srow = nullptr;
        if (needSrc) {
            const int sy = sy0 + j;
            if (sy < 0 || sy >= sb->cy) continue;
            i0 = std::max(i0, -sx0);
            i1 = std::min(i1, sb->cx - sx0);
            srow = sbits + size_t(sy) * size_t(sb->cx);
        }
        if (i0 >= i1) continue;
        uint32_t* drow = &ras.at(0, dy);
        // Plain copies without a clip move whole row spans. srow is set here, since SRCCOPY always
        // reads a source.
        if (rop == SRCCOPY && !clipped) {
            std::copy(srow + sx0 + i0, srow + sx0 + i1, drow + dx0 + i0);
            continue;
        }
        for (int i = i0; i < i1; ++i) {
            const int dx = dx0 + i;
            if (clipped && !m_state->clip.contains(QPoint(dx, dy))) continue;
            const uint32_t s = needSrc ? srow[sx0 + i] : 0;
            const uint32_t pat = rop == PATCOPY ? ras.brushPixel(&m_state->brushUse, dx, dy) : 0;
            drow[dx] = ApplyRop(rop, drow[dx], s, pat);
        }
    }
    return TRUE;
}

namespace {

// The last half-tone stretch made on this thread: the source pixels it was made from and the stretched pixels. A
// window draws the same stretched picture at each paint; scaling it again would make the same pixels anew (in fresh
// memory) each time. Sources of more than kMaxPixels are not kept.
struct HalftoneMemo
{
    // That is 1,048,576 pixels, for example 1024 by 1024.
    static constexpr size_t kMaxPixels = size_t(1) << 20;
    int cxs = 0, cys = 0, cx = 0, cy = 0; // cx == 0: nothing kept
    std::vector<uint32_t> source;         // the source rectangle's rows
    std::vector<uint32_t> stretched;

    const uint32_t* Row(HBITMAP sb, int sx0, int sy0, int j) const
    {
        return &sb->bits[size_t(sy0 + j) * size_t(sb->cx) + size_t(sx0)];
    }
    // A match needs the same sizes and the same source pixels, compared row by row. A changed
    // picture is noticed even when the handle is the same. The rectangle must lie inside sb, which
    // the caller checks.
    bool Holds(HBITMAP sb, int sx0, int sy0, int cxs_, int cys_, int cx_, int cy_) const
    {
        if (cx_ != cx || cy_ != cy || cxs_ != cxs || cys_ != cys) return false;
        for (int j = 0; j < cys; ++j)
            if (!std::equal(Row(sb, sx0, sy0, j), Row(sb, sx0, sy0, j) + cxs, source.begin() + std::ptrdiff_t(j) * cxs))
                return false;
        return true;
    }
    // Only the source rows and sizes are recorded. The caller has already written stretched.
    void Keep(HBITMAP sb, int sx0, int sy0, int cxs_, int cys_, int cx_, int cy_)
    {
        source.resize(size_t(cxs_) * size_t(cys_));
        for (int j = 0; j < cys_; ++j)
            std::copy(Row(sb, sx0, sy0, j), Row(sb, sx0, sy0, j) + cxs_, source.begin() + std::ptrdiff_t(j) * cxs_);
        cxs = cxs_;
        cys = cys_;
        cx = cx_;
        cy = cy_;
    }
};

} // namespace

// The source rectangle stretched to cx by cy: its pixels, valid until the next stretch on this thread (null when
// there is nothing to stretch). Their storage is kept from blit to blit: a large picture made anew each time is fresh
// memory to fault in.
static const uint32_t* StretchSource(HBITMAP sb, int sx0, int sy0, int cxs, int cys, int cx, int cy, bool smooth)
{
    // Zero or negative sizes return null, so StretchBlt and TransparentBlt return FALSE for
    // mirrored or empty stretches.
    if (!sb || cx <= 0 || cy <= 0 || cxs <= 0 || cys <= 0) return nullptr;
    if (smooth) {
        thread_local HalftoneMemo memo;
        const bool inside = sx0 >= 0 && sy0 >= 0 && sx0 + cxs <= sb->cx && sy0 + cys <= sb->cy &&
                            size_t(cxs) * size_t(cys) <= HalftoneMemo::kMaxPixels;
        if (inside && memo.Holds(sb, sx0, sy0, cxs, cys, cx, cy)) return memo.stretched.data();
        // The memo is marked empty before stretched is rewritten. A rectangle that cannot be kept
        // then leaves no stale match behind.
        memo.cx = 0;
        const QImage whole = ui_p::Wrap(sb);
        const bool all = sx0 == 0 && sy0 == 0 && cxs == sb->cx && cys == sb->cy;
        ImageBits((all ? whole : whole.copy(sx0, sy0, cxs, cys))
                      .scaled(cx, cy, Qt::IgnoreAspectRatio, Qt::SmoothTransformation),
                  memo.stretched);
        if (inside) memo.Keep(sb, sx0, sy0, cxs, cys, cx, cy);
        return memo.stretched.data();
    }
    // Nearest-pixel sampling: with cxs = 3 and cx = 6, columns map to 0, 0, 1, 1, 2, 2. The
    // products are done in long long so they do not overflow. Sample points outside the source
    // picture become 0.
    thread_local std::vector<uint32_t> out;
    out.resize(size_t(cx) * size_t(cy));
    for (int j = 0; j < cy; ++j)
        for (int i = 0; i < cx; ++i) {
            int sx = sx0 + int((long long)i * cxs / cx), sy = sy0 + int((long long)j * cys / cy);
            out[size_t(j) * size_t(cx) + size_t(i)] = (sx >= 0 && sy >= 0 && sx < sb->cx && sy < sb->cy)
                                                          ? sb->bits[size_t(sy) * size_t(sb->cx) + size_t(sx)]
                                                          : 0;
        }
    return out.data();
}

BOOL CDC::StretchBlt(int x, int y, int cx, int cy, CDC* src, int xs, int ys, int cxs, int cys, DWORD rop)
{
    Raster ras(*m_state);
    if (!ras.ok() || !src || !src->m_state->target) return FALSE;
    // Equal sizes go through BitBlt, with its row clipping and its notification.
    if (cx == cxs && cy == cys) return BitBlt(x, y, cx, cy, src, xs, ys, rop);
    // The returned pixels are used at once, before any other stretch on this thread reuses the
    // buffer. HALFTONE selects the smoothed, memoised path.
    const uint32_t* px = StretchSource(src->m_state->target, xs + src->m_state->vpOrg.x, ys + src->m_state->vpOrg.y,
                                       cxs, cys, cx, cy, m_state->stretchMode == HALFTONE);
    if (!px) return FALSE;
    int dx0 = x + m_state->vpOrg.x, dy0 = y + m_state->vpOrg.y;
    for (int j = 0; j < cy; ++j)
        for (int i = 0; i < cx; ++i)
            if (ras.inClip(dx0 + i, dy0 + j))
                ras.at(dx0 + i, dy0 + j) =
                    ApplyRop(rop, ras.at(dx0 + i, dy0 + j), px[size_t(j) * size_t(cx) + size_t(i)], 0);
    return TRUE;
}

// Sampling is always nearest-pixel, even under HALFTONE. Copied pixels are made opaque. Sample
// points outside the source picture come back as 0, so they are drawn as opaque black unless the
// key is black.
BOOL CDC::TransparentBlt(int x, int y, int cx, int cy, CDC* src, int xs, int ys, int cxs, int cys, UINT key)
{
    Raster ras(*m_state);
    if (!ras.ok() || !src || !src->m_state->target) return FALSE;
    const uint32_t* px = StretchSource(src->m_state->target, xs + src->m_state->vpOrg.x, ys + src->m_state->vpOrg.y,
                                       cxs, cys, cx, cy, false);
    if (!px) return FALSE;
    uint32_t k = ui_p::ToArgb(key) & 0xFFFFFF;
    int dx0 = x + m_state->vpOrg.x, dy0 = y + m_state->vpOrg.y;
    // Only unscaled copies are reported to a listener.
    if (cx == cxs && cy == cys && ui_p::TextListened()) {
        const int sx0 = xs + src->m_state->vpOrg.x, sy0 = ys + src->m_state->vpOrg.y;
        ui_p::TellPictureCopied(src->m_state->target, ras.b, CRect(sx0, sy0, sx0 + cx, sy0 + cy), CPoint(dx0, dy0));
    }
    for (int j = 0; j < cy; ++j)
        for (int i = 0; i < cx; ++i) {
            uint32_t s = px[size_t(j) * size_t(cx) + size_t(i)];
            if ((s & 0xFFFFFF) == k) continue;
            if (ras.inClip(dx0 + i, dy0 + j)) ras.at(dx0 + i, dy0 + j) = 0xFF000000u | s;
        }
    return TRUE;
}

// The icon is scaled by nearest pixel. Alpha 0 is skipped and 255 copied. Otherwise, with a = 128,
// a source channel of 0x40 over 0xFF gives 64 + 127 = 191, and an opaque destination stays at
// alpha 255.
static void BlendIcon(Raster& ras, int dx0, int dy0, const HICON__* icon, int cx, int cy)
{
    for (int j = 0; j < cy; ++j)
        for (int i = 0; i < cx; ++i) {
            int sx = int((long long)i * icon->cx / cx), sy = int((long long)j * icon->cy / cy);
            uint32_t s = icon->bits[size_t(sy) * size_t(icon->cx) + size_t(sx)];
            uint32_t a = s >> 24;
            int dx = dx0 + i, dy = dy0 + j;
            if (a == 0 || !ras.inClip(dx, dy)) continue;
            uint32_t d = ras.at(dx, dy);
            if (a == 255) {
                ras.at(dx, dy) = s;
                continue;
            }
            // Premultiplied source over the destination.
            auto ch = [&](int sh) { return ((s >> sh) & 0xFF) + (((d >> sh) & 0xFF) * (255 - a) + 127) / 255; };
            ras.at(dx, dy) = (std::min<uint32_t>(255, a + ((d >> 24) * (255 - a) + 127) / 255) << 24) | (ch(16) << 16) |
                             (ch(8) << 8) | ch(0);
        }
}

// Standard cursor shapes have no pixels to draw and return FALSE.
BOOL CDC::DrawIcon(int x, int y, HICON icon)
{
    if (!icon || icon->shape) return FALSE;
    return DrawIconEx(x, y, icon, icon->cx, icon->cy);
}

// A cx or cy of zero or below means the icon's own width or height. An icon with no width is
// refused before it is sampled.
BOOL CDC::DrawIconEx(int x, int y, HICON icon, int cx, int cy)
{
    Raster ras(*m_state);
    if (!ras.ok() || !icon || icon->shape || icon->cx <= 0) return FALSE;
    if (cx <= 0) cx = icon->cx;
    if (cy <= 0) cy = icon->cy;
    BlendIcon(ras, x + m_state->vpOrg.x, y + m_state->vpOrg.y, icon, cx, cy);
    return TRUE;
}
