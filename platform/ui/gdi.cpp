/*
 * Implements the drawing layer in software on 32-bit 0xAARRGGBB pixel buffers. Bitmaps, pens,
 * brushes, fonts, regions and icons are plain value holders. A CDC keeps one DCState: the target
 * bitmap, the objects the caller selected along with copies of their attributes, the viewport
 * origin, the clip and the current position. Each shape call turns logical coordinates into device
 * coordinates by adding the viewport origin, then writes pixels through a Raster over the target.
 * Text goes through a toolkit painter on the wrapped target. A device context holds each bitmap it
 * targets by count, so deleting a selected bitmap only marks it, and the last release frees it.
 */
#include "platform/ui/gdi.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QImageReader>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/ui/bmp.h"
#include "platform/ui/resource.h"
#include "platform/ui/ui_p.h"

// ---------------------------------------------------------------------------------------------------------------
// Value types

int MulDiv(int a, int b, int c)
{
    // A zero divisor gives -1. The product is computed in double so it cannot overflow int before
    // the division, and the result is rounded to nearest. Example: MulDiv(90, 96, 720) = 8640 /
    // 720 = 12.
    if (c == 0) return -1;
    return int(std::llround(double(a) * double(b) / double(c)));
}

void CRect::NormalizeRect()
{
    // Swaps each pair of edges independently, so (10, 10, 0, 0) becomes (0, 0, 10, 10).
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
}

BOOL CRect::IntersectRect(const RECT& a, const RECT& b)
{
    // Example: a = (0,0,10,10) and b = (5,5,20,20) give (5,5,10,10). Disjoint inputs leave right ≤
    // left, and the empty check below catches that.
    left = std::max(a.left, b.left);
    top = std::max(a.top, b.top);
    right = std::min(a.right, b.right);
    bottom = std::min(a.bottom, b.bottom);
    if (IsRectEmpty()) {
        // A failed intersection leaves all four fields zero instead of the inverted edges.
        SetRectEmpty();
        return FALSE;
    }
    return TRUE;
}

BOOL CRect::UnionRect(const RECT& a, const RECT& b)
{
    CRect ra(a), rb(b);
    // An empty input is ignored and the other input is taken as it is. When both are empty the
    // result is b, still empty, and the call returns FALSE.
    if (ra.IsRectEmpty()) {
        *this = rb;
        return !IsRectEmpty();
    }
    if (rb.IsRectEmpty()) {
        *this = ra;
        return TRUE;
    }
    // Both inputs are non-empty here, so the result is their bounding box.
    SetRect(std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom));
    return TRUE;
}

COLORREF GetSysColor(int index)
{
    // The palette is fixed and does not follow the host's colour scheme. Indices that are not
    // listed give black.
    switch (index) {
    case COLOR_WINDOW:
        return RGB(255, 255, 255);
    case COLOR_WINDOWTEXT:
        return RGB(0, 0, 0);
    case COLOR_HIGHLIGHT:
        return RGB(0, 120, 215);
    case COLOR_HIGHLIGHTTEXT:
        return RGB(255, 255, 255);
    case COLOR_BTNFACE:
        return RGB(240, 240, 240);
    case COLOR_BTNSHADOW:
        return RGB(160, 160, 160);
    case COLOR_GRAYTEXT:
        return RGB(109, 109, 109);
    case COLOR_BTNTEXT:
        return RGB(0, 0, 0);
    case COLOR_BTNHIGHLIGHT:
        return RGB(255, 255, 255);
    case COLOR_3DDKSHADOW:
        return RGB(105, 105, 105);
    case COLOR_3DLIGHT:
        return RGB(227, 227, 227);
    default:
        return RGB(0, 0, 0);
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Bitmaps

HBITMAP CreateBitmapHandle(int cx, int cy)
{
    // Each side must lie in 1..32768. The pixels start as opaque black, because alpha 0xFF is set
    // and RGB is zero.
    if (cx <= 0 || cy <= 0 || cx > 32768 || cy > 32768) return nullptr;
    auto* b = new HBITMAP__;
    b->cx = cx;
    b->cy = cy;
    b->bits.assign(size_t(cx) * size_t(cy), 0xFF000000u);
    return b;
}

BOOL DeleteBitmapHandle(HBITMAP h)
{
    if (!h) return FALSE;
    // A positive count means at least one device context still targets this bitmap, directly or
    // through a saved state. It is only marked, and Release frees it when the last hold goes. The
    // call reports TRUE either way.
    if (h->selected > 0) {
        h->orphan = true;
        return TRUE;
    }
    delete h;
    return TRUE;
}

// The pixels of a toolkit image, premultiplied 0xAARRGGBB, rows top-down without padding.
static std::vector<uint32_t> ImageBits(const QImage& src)
{
    // Rows are copied one at a time because the image's scan lines may be padded. The buffer holds
    // exactly width × height values with no gaps.
    QImage img = src.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    std::vector<uint32_t> bits(size_t(img.width()) * size_t(img.height()));
    for (int y = 0; y < img.height(); ++y)
        std::memcpy(&bits[size_t(y) * size_t(img.width())], img.constScanLine(y), size_t(img.width()) * 4);
    return bits;
}

HBITMAP ui_p::FromImage(const QImage& src)
{
    // A null image, or one outside CreateBitmapHandle's size limits, gives null. Otherwise the
    // zero-filled pixels are replaced with the image's own.
    if (src.isNull()) return nullptr;
    HBITMAP b = CreateBitmapHandle(src.width(), src.height());
    if (b) b->bits = ImageBits(src);
    return b;
}

HBITMAP LoadBitmapFile(const char* path)
{
    // The BMP reader is tried first. The toolkit's decoder is reached only when that reader fails.
    if (!path || !*path) return nullptr;
    CDib dib;
    if (ReadBmpFile(path, dib)) return DibToBitmap(dib);
    ui_p::EnsureApp();
    QImage img(QString::fromUtf8(path));
    return ui_p::FromImage(img);
}

BOOL SaveBitmapPng(HBITMAP h, const char* path)
{
    if (!h) return FALSE;
    ui_p::EnsureApp();
    // Saves a copy of the wrapped pixels as PNG. The result is the toolkit's save result.
    QImage img = ui_p::Wrap(h).copy();
    return img.save(QString::fromUtf8(path), "PNG") ? TRUE : FALSE;
}

CBitmap::~CBitmap()
{
    DeleteObject();
}

BOOL CBitmap::CreateBitmap(int cx, int cy, const uint32_t* bits)
{
    // Any previous bitmap is released first. When bits is given it must hold at least cx × cy
    // values, and without it the new bitmap stays opaque black.
    DeleteObject();
    m_h = CreateBitmapHandle(cx, cy);
    if (m_h && bits) std::memcpy(m_h->bits.data(), bits, m_h->bits.size() * 4);
    return m_h != nullptr;
}

BOOL CBitmap::CreateCompatibleBitmap(CDC*, int cx, int cy)
{
    // The device context is not used. The bitmap is a plain 32-bit buffer whatever the context is.
    return CreateBitmap(cx, cy);
}

BOOL CBitmap::LoadBitmap(UINT id)
{
    // Attach refuses a null handle, so a failed load leaves any bitmap this object already held in
    // place.
    return Attach(CResourceChain::Get().LoadBitmap(id));
}

BOOL CBitmap::LoadFile(const char* path)
{
    return Attach(LoadBitmapFile(path));
}

BOOL CBitmap::Attach(HBITMAP h)
{
    // A null handle leaves the current bitmap untouched and returns FALSE. Otherwise the old one
    // is released and this object takes ownership of h.
    if (!h) return FALSE;
    DeleteObject();
    m_h = h;
    return TRUE;
}

HBITMAP CBitmap::Detach()
{
    // Ownership passes to the caller, who must delete it with DeleteBitmapHandle.
    HBITMAP h = m_h;
    m_h = nullptr;
    return h;
}

BOOL CBitmap::DeleteObject()
{
    if (!m_h) return FALSE;
    // Goes through DeleteBitmapHandle, so a bitmap still selected into a device context survives
    // until that context lets it go.
    DeleteBitmapHandle(m_h);
    m_h = nullptr;
    return TRUE;
}

int CBitmap::GetBitmap(BITMAP* bm) const
{
    if (!m_h || !bm) return 0;
    *bm = BITMAP{0, m_h->cx, m_h->cy, m_h->cx * 4, 1, 32, m_h->bits.data()};
    return int(sizeof(BITMAP));
}

COLORREF CBitmap::GetPixel(int x, int y) const
{
    // Coordinates outside the bitmap, or no bitmap, give CLR_INVALID. The pixel is converted from
    // ARGB to a COLORREF.
    if (!m_h || x < 0 || y < 0 || x >= m_h->cx || y >= m_h->cy) return CLR_INVALID;
    return ui_p::ToColorref(m_h->bits[size_t(y) * size_t(m_h->cx) + size_t(x)]);
}

void CBitmap::SetPixel(int x, int y, COLORREF c)
{
    // Out-of-range writes are ignored without error.
    if (!m_h || x < 0 || y < 0 || x >= m_h->cx || y >= m_h->cy) return;
    m_h->bits[size_t(y) * size_t(m_h->cx) + size_t(x)] = ui_p::ToArgb(c);
}

// ---------------------------------------------------------------------------------------------------------------
// Pens, brushes

BOOL CPen::CreatePen(int style, int width, COLORREF color)
{
    // Styles outside PS_SOLID..PS_INSIDEFRAME fail and leave the pen as it was. Widths of 0 or
    // less become 1.
    if (style < PS_SOLID || style > PS_INSIDEFRAME) return FALSE;
    m_valid = true;
    m_style = style;
    m_width = width < 1 ? 1 : width;
    m_color = color;
    return TRUE;
}

BOOL CBrush::CreateSolidBrush(COLORREF color)
{
    m_kind = Kind::Solid;
    m_color = color;
    m_pattern.reset();
    return TRUE;
}

BOOL CBrush::CreatePatternBrush(const CBitmap* pattern)
{
    if (!pattern || !pattern->GetSafeHandle()) return FALSE;
    // The brush stores its own copy of the pattern bitmap, including its pixels, held by a shared
    // pointer. Later changes to the CBitmap do not reach the brush, while copies of the brush
    // share one pattern.
    m_pattern = std::make_shared<HBITMAP__>(*pattern->GetSafeHandle());
    m_kind = Kind::Pattern;
    return TRUE;
}

BOOL CBrush::CreateNullBrush()
{
    m_kind = Kind::Null;
    m_pattern.reset();
    return TRUE;
}

BOOL CBrush::DeleteObject()
{
    // The None kind makes Raster::fill draw nothing with this brush.
    m_kind = Kind::None;
    m_pattern.reset();
    return TRUE;
}

// ---------------------------------------------------------------------------------------------------------------
// Fonts

CFont::~CFont()
{
    DeleteObject();
}

BOOL CFont::CreateFontIndirect(const LOGFONT* lf)
{
    if (!lf) return FALSE;
    DeleteObject();
    // The handle keeps a copy of the LOGFONT and a pointer back to this CFont. The face name's
    // last byte is forced to zero so the string is always terminated.
    m_h = new HFONT__{*lf, this};
    m_h->lf.lfFaceName[sizeof(m_h->lf.lfFaceName) - 1] = 0;
    return TRUE;
}

BOOL CFont::CreateFont(int height, int width, int escapement, int orientation, int weight, BYTE italic, BYTE underline,
                       BYTE strikeOut, BYTE charSet, BYTE outPrecision, BYTE clipPrecision, BYTE quality,
                       BYTE pitchAndFamily, const char* face)
{
    LOGFONT lf{};
    lf.lfHeight = height;
    lf.lfWidth = width;
    lf.lfEscapement = escapement;
    lf.lfOrientation = orientation;
    lf.lfWeight = weight;
    lf.lfItalic = italic;
    lf.lfUnderline = underline;
    lf.lfStrikeOut = strikeOut;
    lf.lfCharSet = charSet;
    lf.lfOutPrecision = outPrecision;
    lf.lfClipPrecision = clipPrecision;
    lf.lfQuality = quality;
    lf.lfPitchAndFamily = pitchAndFamily;
    // The LOGFONT was zero-initialised and the copy is limited to one byte less than the buffer,
    // so the name stays terminated.
    if (face) std::strncpy(lf.lfFaceName, face, sizeof(lf.lfFaceName) - 1);
    return CreateFontIndirect(&lf);
}

BOOL CFont::CreatePointFont(int pointSizeTenths, const char* face, CDC*)
{
    LOGFONT lf{};
    // Converts tenths of a point to pixels at a fixed 96 dpi, using 720 tenths per inch. Example:
    // 90 (9 pt) gives 12, stored as -12. A negative height means the em size in pixels.
    lf.lfHeight = -MulDiv(pointSizeTenths, 96, 720);
    lf.lfWeight = FW_NORMAL;
    if (face) std::strncpy(lf.lfFaceName, face, sizeof(lf.lfFaceName) - 1);
    return CreateFontIndirect(&lf);
}

int CFont::GetLogFont(LOGFONT* lf) const
{
    if (!m_h || !lf) return 0;
    *lf = m_h->lf;
    return int(sizeof(LOGFONT));
}

BOOL CFont::DeleteObject()
{
    if (!m_h) return FALSE;
    delete m_h;
    m_h = nullptr;
    return TRUE;
}

CFont* GetDefaultGuiFont()
{
    // Built on first use and never deleted, so the pointer stays valid for the whole program.
    static CFont* font = [] {
        auto* f = new CFont;
        f->CreateFont(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, FF_SWISS, "Arial");
        return f;
    }();
    return font;
}

QFont ui_p::FontFromLogFont(const LOGFONT& lf)
{
    EnsureApp();
    QString face = QString::fromUtf8(lf.lfFaceName);
    // A LOGFONT with no face name falls back to Arial.
    if (face.isEmpty()) face = QStringLiteral("Arial");
    QFont f(face);
    // A weight of 0 means normal. Other weights are clamped to 100..900 and cast straight to the
    // toolkit's weight.
    int weight = lf.lfWeight == 0 ? FW_NORMAL : std::clamp<int>(lf.lfWeight, 100, 900);
    f.setWeight(QFont::Weight(weight));
    f.setItalic(lf.lfItalic != 0);
    f.setUnderline(lf.lfUnderline != 0);
    f.setStrikeOut(lf.lfStrikeOut != 0);
    if (lf.lfQuality == NONANTIALIASED_QUALITY) f.setStyleStrategy(QFont::NoAntialias);
    f.setHintingPreference(QFont::PreferFullHinting);
    // A negative height is taken as the em size in pixels.
    if (lf.lfHeight < 0) {
        f.setPixelSize(int(-lf.lfHeight));
    } else if (lf.lfHeight > 0) {
        // A positive height is the cell (ascent + descent): scale the em size by the face's proportions.
        QFont probe(f);
        probe.setPixelSize(1000);
        QFontMetricsF fm(probe);
        double cell = fm.ascent() + fm.descent();
        // Example: if ascent + descent is 1150 at 1000 px and lfHeight is 23, the size becomes
        // round(23 × 1000 / 1150) = 20 px. A face with no metrics uses the height as it is.
        int px = cell > 0 ? int(std::lround(lf.lfHeight * 1000.0 / cell)) : int(lf.lfHeight);
        f.setPixelSize(std::max(1, px));
    } else {
        // A zero height gives a 12 px font.
        f.setPixelSize(12);
    }
    // A width becomes a stretch percentage against the average character width. Example: lfWidth
    // 14 with an average of 7 gives stretch 200, clamped to 1..4000.
    if (lf.lfWidth > 0) {
        QFontMetricsF fm(f);
        double avg = fm.averageCharWidth();
        if (avg > 0) f.setStretch(std::clamp(int(std::lround(lf.lfWidth * 100.0 / avg)), 1, 4000));
    }
    return f;
}

// ---------------------------------------------------------------------------------------------------------------
// Regions

CRgn::~CRgn()
{
    DeleteObject();
}

static int RegionKind(const QRegion& r)
{
    // An empty region is NULLREGION, one rectangle is SIMPLEREGION, and anything more is
    // COMPLEXREGION.
    if (r.isEmpty()) return NULLREGION;
    return r.rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

BOOL CRgn::CreateRectRgn(int l, int t, int r, int b)
{
    // The corners are normalised, so (10,10,0,0) builds the same region as (0,0,10,10). A
    // rectangle with no area gives an empty region rather than failing.
    DeleteObject();
    CRect rc(l, t, r, b);
    rc.NormalizeRect();
    m_h = new HRGN__{rc.IsRectEmpty() ? QRegion() : QRegion(rc.left, rc.top, rc.Width(), rc.Height())};
    return TRUE;
}

BOOL CRgn::CreateRectRgnIndirect(LPCRECT rc)
{
    return rc ? CreateRectRgn(rc->left, rc->top, rc->right, rc->bottom) : FALSE;
}

static QRegion RoundShape(int l, int t, int r, int b, double rx, double ry);

BOOL CRgn::CreateRoundRectRgn(int l, int t, int r, int b, int ew, int eh)
{
    DeleteObject();
    // ew and eh are the full width and height of the corner ellipse, so they are halved into radii
    // for RoundShape.
    m_h = new HRGN__{RoundShape(l, t, r, b, ew / 2.0, eh / 2.0)};
    return TRUE;
}

BOOL CRgn::CreateEllipticRgn(int l, int t, int r, int b)
{
    DeleteObject();
    // The radii are half the box, so every corner ellipse meets in the middle and the result is an
    // ellipse.
    m_h = new HRGN__{RoundShape(l, t, r, b, (r - l) / 2.0, (b - t) / 2.0)};
    return TRUE;
}

int CRgn::CombineRgn(const CRgn* a, const CRgn* b, int mode)
{
    // This region must already have a handle, because combining never creates one. RGN_COPY needs
    // only a, and every other mode also needs b.
    if (!m_h || !a || !a->m_h) return RGN_ERROR;
    if (mode == RGN_COPY) {
        m_h->r = a->m_h->r;
        return RegionKind(m_h->r);
    }
    if (!b || !b->m_h) return RGN_ERROR;
    switch (mode) {
    case RGN_AND:
        m_h->r = a->m_h->r.intersected(b->m_h->r);
        break;
    case RGN_OR:
        m_h->r = a->m_h->r.united(b->m_h->r);
        break;
    case RGN_XOR:
        m_h->r = a->m_h->r.xored(b->m_h->r);
        break;
    case RGN_DIFF:
        m_h->r = a->m_h->r.subtracted(b->m_h->r);
        break;
    default:
        // Unknown modes leave this region unchanged.
        return RGN_ERROR;
    }
    return RegionKind(m_h->r);
}

int CRgn::CopyRgn(const CRgn* src)
{
    if (!src || !src->m_h) return RGN_ERROR;
    // Unlike CombineRgn, copying creates this region's handle when it has none.
    if (!m_h) m_h = new HRGN__;
    m_h->r = src->m_h->r;
    return RegionKind(m_h->r);
}

BOOL CRgn::PtInRegion(int x, int y) const
{
    return m_h && m_h->r.contains(QPoint(x, y)) ? TRUE : FALSE;
}

int CRgn::GetRgnBox(LPRECT rc) const
{
    if (!m_h || !rc) return RGN_ERROR;
    QRect br = m_h->r.boundingRect();
    *rc = br.isEmpty() ? RECT{0, 0, 0, 0} : RECT{br.left(), br.top(), br.left() + br.width(), br.top() + br.height()};
    return RegionKind(m_h->r);
}

int CRgn::OffsetRgn(int dx, int dy)
{
    if (!m_h) return RGN_ERROR;
    m_h->r.translate(dx, dy);
    return RegionKind(m_h->r);
}

BOOL CRgn::EqualRgn(const CRgn* other) const
{
    // FALSE when either side has no handle, even if both have none.
    return m_h && other && other->m_h && m_h->r == other->m_h->r ? TRUE : FALSE;
}

BOOL CRgn::Attach(HRGN h)
{
    if (!h) return FALSE;
    DeleteObject();
    m_h = h;
    return TRUE;
}

HRGN CRgn::Detach()
{
    HRGN h = m_h;
    m_h = nullptr;
    return h;
}

BOOL CRgn::DeleteObject()
{
    // A region owned by a window is only let go here and not freed. FALSE tells the caller nothing
    // was deleted.
    if (!m_h) return FALSE;
    if (m_h->windowOwned) {
        m_h = nullptr;
        return FALSE;
    }
    delete m_h;
    m_h = nullptr;
    return TRUE;
}

HRGN CopyRegionHandle(HRGN h)
{
    // The copy is a new handle that the caller owns and frees with DeleteRegionHandle.
    return h ? new HRGN__{h->r} : nullptr;
}
void DeleteRegionHandle(HRGN h)
{
    delete h;
}

// Pixel (x, y) belongs to a rounded rectangle when its centre lies inside the corner ellipse of its corner.
static bool InRound(int x, int y, int l, int t, int r, int b, double rx, double ry)
{
    // Pixels outside the box are never in the shape. With a zero radius the shape is the plain
    // rectangle.
    if (x < l || x >= r || y < t || y >= b) return false;
    if (rx <= 0 || ry <= 0) return true;
    double px = x + 0.5, py = y + 0.5;
    // The pixel centre is clamped into the inner rectangle to find the centre of its nearest
    // corner ellipse. Along the straight sides that centre lies on the pixel's own row or column,
    // so the distance is zero. Example: l=0, rx=3, x=0 gives centre 0.5, clamped to 3, so dx =
    // -0.833.
    double cx = px < l + rx ? l + rx : (px > r - rx ? r - rx : px);
    double cy = py < t + ry ? t + ry : (py > b - ry ? b - ry : py);
    double dx = (px - cx) / rx, dy = (py - cy) / ry;
    // The small tolerance keeps pixels that lie exactly on the ellipse inside.
    return dx * dx + dy * dy <= 1.0 + 1e-9;
}

static QRegion RoundShape(int l, int t, int r, int b, double rx, double ry)
{
    QRegion reg;
    for (int y = t; y < b; ++y) {
        int x0 = -1;
        // x runs up to r itself, so a run that reaches the right edge is closed by the final step,
        // where 'in' is false. Each run becomes a one-pixel-high rectangle.
        for (int x = l; x <= r; ++x) {
            bool in = x < r && InRound(x, y, l, t, r, b, rx, ry);
            if (in && x0 < 0) x0 = x;
            if (!in && x0 >= 0) {
                reg += QRect(x0, y, x - x0, 1);
                x0 = -1;
            }
        }
    }
    return reg;
}

// ---------------------------------------------------------------------------------------------------------------
// Icons and cursors

HICON LoadIconFile(const char* path)
{
    if (!path || !*path) return nullptr;
    CDib dib;
    // BMP files get magenta as their transparent colour. The local CBitmap frees its bitmap on
    // return, after CreateIconFromBitmap has copied the pixels.
    if (ReadBmpFile(path, dib)) {
        CBitmap bmp;
        bmp.Attach(DibToBitmap(dib));
        return CreateIconFromBitmap(bmp, RGB(255, 0, 255));
    }
    ui_p::EnsureApp();
    // Other formats keep their own alpha, stored premultiplied.
    QImage img(QString::fromUtf8(path));
    if (img.isNull()) return nullptr;
    auto* ic = new HICON__;
    ic->cx = img.width();
    ic->cy = img.height();
    ic->bits = ImageBits(img);
    return ic;
}

HCURSOR LoadCursor(void*, LPCTSTR name)
{
    // The name carries an integer id rather than a string. Ids of zero or above 0xFFFF give null.
    uintptr_t id = reinterpret_cast<uintptr_t>(name);
    if (id == 0 || id > 0xFFFF) return nullptr;
    static HICON__ shapes[32];
    static const int ids[] = {32512, 32513, 32514, 32515, 32642, 32643, 32644, 32645, 32646, 32648, 32649};
    for (size_t i = 0; i < std::size(ids); ++i)
        if (int(id) == ids[i]) {
            // Each known id maps to one static entry that is shared by all callers and marked with
            // its shape. DestroyIcon refuses such entries and DrawIcon will not draw them.
            shapes[i].shape = ids[i];
            return &shapes[i];
        }
    return nullptr;
}

HICON CreateIconFromBitmap(const CBitmap& bmp, COLORREF key, int hotX, int hotY)
{
    HBITMAP b = bmp.GetSafeHandle();
    if (!b) return nullptr;
    auto* ic = new HICON__;
    ic->cx = b->cx;
    ic->cy = b->cy;
    ic->hotX = hotX;
    ic->hotY = hotY;
    // The pixels are copied, so the icon does not depend on the bitmap afterwards.
    ic->bits = b->bits;
    if (key == CLR_INVALID) return ic;
    for (auto& p : ic->bits)
        if ((p & 0xFFFFFF) == (ui_p::ToArgb(key) & 0xFFFFFF)) p = 0;
    return ic;
}

BOOL DestroyIcon(HICON icon)
{
    // Shared cursor entries are never deleted.
    if (!icon || icon->shape) return FALSE;
    delete icon;
    return TRUE;
}

// ---------------------------------------------------------------------------------------------------------------
// Device context

struct DCState
{
    // target is the bitmap drawn into, and it is held by count while set. bitmap is the CBitmap
    // last selected, returned by the next bitmap selection.
    HBITMAP target = nullptr;
    CBitmap* bitmap = nullptr;
    // The selected objects as the caller gave them (returned by the next selection) and copies of their
    // attributes, which are what is drawn with: the objects may go while still selected.
    CPen* pen = nullptr;
    CBrush* brush = nullptr;
    CFont* font = nullptr;
    CPen penUse;
    CBrush brushUse;
    LOGFONT fontUse{};
    COLORREF textColor = RGB(0, 0, 0);
    COLORREF bkColor = RGB(255, 255, 255);
    int bkMode = OPAQUE;
    CPoint brushOrg;
    // vpOrg is added to every logical coordinate to give device coordinates. pos is where LineTo
    // starts.
    CPoint vpOrg;
    CPoint pos;
    int stretchMode = COLORONCOLOR;
    int rop2 = R2_COPYPEN;
    // Without a clip the whole target is drawable.
    bool hasClip = false;
    QRegion clip; // device coordinates
    // dashPos is the pixel offset into the pen's dash pattern. It carries across LineTo calls, and
    // MoveTo resets it.
    int dashPos = 0;
};

namespace {

CPen* StockPen(int which)
{
    // Program-wide stock objects. Any index other than WHITE_PEN or NULL_PEN gives the black pen.
    static CPen black(PS_SOLID, 1, RGB(0, 0, 0)), white(PS_SOLID, 1, RGB(255, 255, 255)), null(PS_NULL, 1, 0);
    return which == WHITE_PEN ? &white : which == NULL_PEN ? &null : &black;
}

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
    // Unknown brush indices give the white brush.
    default:
        return &white;
    }
}

// Modulo that is never negative, so patterns tile to the left of and above the brush origin too.
// Example: PosMod(-1, 8) = 7.
int PosMod(int a, int m)
{
    int r = a % m;
    return r < 0 ? r + m : r;
}

// Raster operations on the target in device coordinates, with the clip applied.
struct Raster
{
    DCState& s;
    HBITMAP b;
    // The target is read once when the Raster is built. ok() is false when no bitmap is selected,
    // and drawing calls then do nothing.
    explicit Raster(DCState& st) : s(st), b(st.target) {}
    bool ok() const { return b != nullptr; }
    bool inClip(int x, int y) const
    {
        if (x < 0 || y < 0 || x >= b->cx || y >= b->cy) return false;
        return !s.hasClip || s.clip.contains(QPoint(x, y));
    }
    // at() does no bounds check, so callers must test inClip first.
    uint32_t& at(int x, int y) { return b->bits[size_t(y) * size_t(b->cx) + size_t(x)]; }
    void put(int x, int y, uint32_t argb)
    {
        if (inClip(x, y)) at(x, y) = argb;
    }
    // Pen pixels go through the drawing mode.
    void plot(int x, int y, uint32_t argb)
    {
        // The R2_NOT, XOR and NOT-XOR modes work on RGB only and force the result opaque. Any mode
        // not listed copies the pen colour.
        if (!inClip(x, y)) return;
        uint32_t& d = at(x, y);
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
    uint32_t brushPixel(const CBrush* br, int x, int y) const
    {
        if (br->GetKind() == CBrush::Kind::Pattern) {
            const HBITMAP__* p = br->Pattern();
            // The pattern is tiled from the brush origin and forced opaque. Example: an 8×8
            // pattern with origin (2,0) gives pixel x=1 the pattern column PosMod(-1, 8) = 7.
            return 0xFF000000u | p->bits[size_t(PosMod(y - s.brushOrg.y, p->cy)) * size_t(p->cx) +
                                         size_t(PosMod(x - s.brushOrg.x, p->cx))];
        }
        return ui_p::ToArgb(br->Color());
    }
    // Fills the device rectangle [l, r) x [t, b) with the brush.
    void fill(int l, int t, int r, int bt, const CBrush* br)
    {
        // Null and None brushes paint nothing. The rectangle is clamped to the target before the
        // loop.
        if (!br || br->GetKind() == CBrush::Kind::Null || br->GetKind() == CBrush::Kind::None) return;
        l = std::max(l, 0);
        t = std::max(t, 0);
        r = std::min(r, b->cx);
        bt = std::min(bt, b->cy);
        for (int y = t; y < bt; ++y)
            for (int x = l; x < r; ++x)
                if (!s.hasClip || s.clip.contains(QPoint(x, y))) at(x, y) = brushPixel(br, x, y);
    }
    void fillColor(int l, int t, int r, int bt, uint32_t argb)
    {
        // A one-off solid brush of the given colour.
        CBrush br(ui_p::ToColorref(argb));
        fill(l, t, r, bt, &br);
    }
};

// Dash patterns of thin pens (on, off, ...), in pixels.
const std::vector<int>& DashPattern(int style)
{
    // The lengths alternate on, off, on, off, in pixels. Solid is the empty pattern.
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

bool DashOn(int style, int pos)
{
    const auto& p = DashPattern(style);
    if (p.empty()) return true;
    int total = 0;
    for (int v : p)
        total += v;
    // Example: a dash pattern {18, 6} totals 24. At pos 20, k starts at 20, passes the 18-pixel on
    // part with 2 left, and lands in the off part, so the result is false.
    int k = pos % total;
    for (size_t i = 0; i < p.size(); ++i) {
        if (k < p[i]) return i % 2 == 0;
        k -= p[i];
    }
    return true;
}

} // namespace

struct DCAccess
{
    // Gives this file's helpers access to a CDC's state.
    static DCState& S(CDC& dc) { return *dc.m_state; }
    static const DCState& S(const CDC& dc) { return *dc.m_state; }
};

namespace {

void Hold(HBITMAP t)
{
    // Each hold delays DeleteBitmapHandle's delete until the matching Release.
    if (t) ++t->selected;
}

void Release(HBITMAP t)
{
    // When the last hold goes and DeleteBitmapHandle already marked the bitmap, it is freed here.
    if (t && --t->selected == 0 && t->orphan) delete t;
}

void Retarget(DCState& s, HBITMAP t)
{
    if (s.target == t) return;
    // The hold is taken before the release, so a bitmap is never freed between the two.
    Hold(t);
    Release(s.target);
    s.target = t;
}

void InitState(DCState& s)
{
    // A fresh state draws with the black pen, the white brush and the default GUI font. Copies are
    // taken at once, because drawing reads only the copies.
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

CDC::~CDC()
{
    // Releases this state's hold and each saved state's, since SaveDC took one per save.
    Release(m_state->target);
    for (DCState& saved : m_saved)
        Release(saved.target);
}

BOOL CDC::CreateCompatibleDC(CDC*)
{
    // The source context is ignored. The current target is released before the state is reset, so
    // its hold is not lost. Saved states are kept.
    Retarget(*m_state, nullptr);
    *m_state = DCState();
    InitState(*m_state);
    return TRUE;
}

BOOL CDC::DeleteDC()
{
    // Only the target goes. Pens, colours and saved states are kept.
    Retarget(*m_state, nullptr);
    m_state->bitmap = nullptr;
    return TRUE;
}

void CDC::SetTarget(HBITMAP target)
{
    Retarget(*m_state, target);
}
HBITMAP CDC::GetTarget() const
{
    return m_state->target;
}

CBitmap* CDC::SelectObject(CBitmap* bmp)
{
    CBitmap* old = m_state->bitmap;
    m_state->bitmap = bmp;
    // A null bitmap, or one without a handle, leaves the context with no target, and drawing then
    // does nothing.
    Retarget(*m_state, bmp ? bmp->GetSafeHandle() : nullptr);
    return old;
}

CPen* CDC::SelectObject(CPen* pen)
{
    CPen* old = m_state->pen;
    // A null or invalid pen is ignored, but the current one is still returned. The pen is copied,
    // so later changes to it only take effect when it is selected again.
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

CFont* CDC::SelectObject(CFont* font)
{
    CFont* old = m_state->font;
    if (font && font->IsValid()) {
        m_state->font = font;
        font->GetLogFont(&m_state->fontUse);
    }
    return old;
}

CGdiObject* CDC::SelectStockObject(int index)
{
    // Any index that is not a pen or font goes to StockBrush, which gives white for unknown
    // indices.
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

int CDC::SelectClipRgn(CRgn* rgn)
{
    // A null region, or one without a handle, removes the clip. The region's contents are copied,
    // so later changes to rgn do not affect the clip.
    if (!rgn || !rgn->GetSafeHandle()) {
        m_state->hasClip = false;
        m_state->clip = QRegion();
        return SIMPLEREGION;
    }
    m_state->hasClip = true;
    m_state->clip = rgn->GetSafeHandle()->r; // region coordinates are device coordinates
    return RegionKind(m_state->clip);
}

int CDC::IntersectClipRect(int l, int t, int r, int b)
{
    // The rectangle is given in logical coordinates and shifted by the viewport origin. Example:
    // origin (10,0) and rectangle (0,0,5,5) clip to device (10,0,15,5).
    QRect rc(l + m_state->vpOrg.x, t + m_state->vpOrg.y, r - l, b - t);
    if (!m_state->hasClip) {
        m_state->hasClip = true;
        // The first clip starts from the whole target, or from the rectangle itself when there is
        // no target.
        m_state->clip = m_state->target ? QRegion(0, 0, m_state->target->cx, m_state->target->cy) : QRegion(rc);
    }
    m_state->clip = m_state->clip.intersected(rc);
    return RegionKind(m_state->clip);
}

int CDC::GetClipBox(LPRECT rc) const
{
    // The bounding box is returned in logical coordinates, with the origin subtracted. With
    // neither clip nor target it is empty and the result is NULLREGION.
    QRect br = m_state->hasClip ? m_state->clip.boundingRect()
                                : (m_state->target ? QRect(0, 0, m_state->target->cx, m_state->target->cy) : QRect());
    *rc = RECT{br.left() - m_state->vpOrg.x, br.top() - m_state->vpOrg.y, br.left() + br.width() - m_state->vpOrg.x,
               br.top() + br.height() - m_state->vpOrg.y};
    return br.isEmpty() ? NULLREGION : SIMPLEREGION;
}

int CDC::SaveDC()
{
    // The saved copy also refers to the target, so it takes its own hold. Levels count from 1.
    m_saved.push_back(*m_state);
    Hold(m_state->target);
    return int(m_saved.size());
}

BOOL CDC::RestoreDC(int saved)
{
    // Negative levels count back from the newest save. With 3 saved states, -1 means 3 and -3
    // means 1.
    if (saved < 0) saved = int(m_saved.size()) + 1 + saved;
    if (saved <= 0 || saved > int(m_saved.size())) return FALSE;
    Release(m_state->target);
    *m_state = m_saved[size_t(saved - 1)]; // takes over the saved state's hold on its target
    // The states above the restored one are discarded and their holds released. The restored level
    // and everything above it leave the stack.
    for (size_t i = size_t(saved); i < m_saved.size(); ++i)
        Release(m_saved[i].target);
    m_saved.resize(size_t(saved - 1));
    return TRUE;
}

COLORREF CDC::SetTextColor(COLORREF c)
{
    // The setters in this group return the previous value.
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
int CDC::GetBkMode() const
{
    return m_state->bkMode;
}
CPoint CDC::SetBrushOrg(int x, int y)
{
    return std::exchange(m_state->brushOrg, CPoint(x, y));
}
CPoint CDC::GetBrushOrg() const
{
    return m_state->brushOrg;
}
CPoint CDC::SetViewportOrg(int x, int y)
{
    // The new origin applies from the next drawing call. Regions selected as clips are not shifted
    // by it.
    return std::exchange(m_state->vpOrg, CPoint(x, y));
}
CPoint CDC::OffsetViewportOrg(int dx, int dy)
{
    return std::exchange(m_state->vpOrg, CPoint(m_state->vpOrg.x + dx, m_state->vpOrg.y + dy));
}
CPoint CDC::GetViewportOrg() const
{
    return m_state->vpOrg;
}
int CDC::SetStretchBltMode(int mode)
{
    return std::exchange(m_state->stretchMode, mode);
}
int CDC::SetROP2(int mode)
{
    return std::exchange(m_state->rop2, mode);
}
int CDC::GetROP2() const
{
    return m_state->rop2;
}
CPen* CDC::GetCurrentPen() const
{
    return m_state->pen;
}
CBrush* CDC::GetCurrentBrush() const
{
    return m_state->brush;
}
CFont* CDC::GetCurrentFont() const
{
    return m_state->font;
}
CBitmap* CDC::GetCurrentBitmap() const
{
    return m_state->bitmap;
}

int CDC::GetDeviceCaps(int index) const
{
    // Fixed at 96 dpi and 32 bits per pixel. The resolution is the target's size. Unlisted indices
    // give 0.
    switch (index) {
    case LOGPIXELSX:
    case LOGPIXELSY:
        return 96;
    case HORZRES:
        return m_state->target ? m_state->target->cx : 0;
    case VERTRES:
        return m_state->target ? m_state->target->cy : 0;
    case BITSPIXEL:
        return 32;
    default:
        return 0;
    }
}

CPoint CDC::MoveTo(int x, int y)
{
    // Resets the dash phase, so each MoveTo starts the pattern afresh while consecutive LineTo
    // calls continue it.
    m_state->dashPos = 0;
    return std::exchange(m_state->pos, CPoint(x, y));
}

CPoint CDC::GetCurrentPosition() const
{
    return m_state->pos;
}

BOOL CDC::LineTo(int x, int y)
{
    DCState& s = *m_state;
    CPoint from = s.pos;
    // The position moves even when nothing is drawn, for example with no target or a null pen.
    s.pos = CPoint(x, y);
    Raster ras(s);
    const CPen* pen = &s.penUse;
    if (!ras.ok() || !pen || pen->Style() == PS_NULL) return TRUE;
    uint32_t c = ui_p::ToArgb(pen->Color());
    int w = pen->Width();
    // Bresenham's line in device coordinates. dy is kept negative, and err steps x, y or both on
    // each pass.
    int x0 = from.x + s.vpOrg.x, y0 = from.y + s.vpOrg.y, x1 = x + s.vpOrg.x, y1 = y + s.vpOrg.y;
    int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
    int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    int err = dx + dy;
    bool horizontal = dy == 0, vertical = dx == 0;
    // The end point itself is not drawn.
    while (!(x0 == x1 && y0 == y1)) {
        // Wide pens are always solid, and dashes apply only at width 1. The phase advances on
        // every pixel, drawn or not.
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

BOOL CDC::Rectangle(int l, int t, int r, int b)
{
    DCState& s = *m_state;
    Raster ras(s);
    // Without a target nothing is drawn and the result is FALSE.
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
    // The interior is filled first, then the frame is plotted over it.
    ras.fill(rc.left, rc.top, rc.right, rc.bottom, &s.brushUse);
    int w = pen->Width();
    uint32_t c = ui_p::ToArgb(pen->Color());
    // A thin dashed pen is drawn by four LineTo calls along the outline pixels. Each call leaves
    // out its end point, so each corner is drawn once. The origin is zeroed because rc is already
    // in device coordinates, and the origin and position are restored afterwards.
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
    int ol, ot, or_, ob; // outer bounds of the frame band
    if (pen->Style() == PS_INSIDEFRAME) {
        // An inside frame keeps its band within the rectangle, its width capped at half the size.
        // Example: a 5-pixel-wide rectangle with w=4 gives w=3.
        w = std::min({w, (rc.Width() + 1) / 2, (rc.Height() + 1) / 2});
        ol = rc.left;
        ot = rc.top;
        or_ = rc.right;
        ob = rc.bottom;
    } else {
        // Otherwise the band is centred on the outline pixels, right-1 and bottom-1. Example:
        // (0,0,10,10) with w=3 gives x from -1 to 11, so the left band covers -1..1 and the right
        // band 8..10.
        ol = rc.left - w / 2;
        ot = rc.top - w / 2;
        or_ = rc.right - 1 - w / 2 + w;
        ob = rc.bottom - 1 - w / 2 + w;
    }
    auto band = [&](int bl, int bt, int br, int bb) {
        for (int y = bt; y < bb; ++y)
            for (int x = bl; x < br; ++x)
                ras.plot(x, y, c);
    };
    // The bands are plotted through the drawing mode. Corner pixels lie in two bands and are
    // plotted twice.
    band(ol, ot, or_, ot + w);
    band(ol, ob - w, or_, ob);
    band(ol, ot, ol + w, ob);
    band(or_ - w, ot, or_, ob);
    return TRUE;
}

static BOOL RoundFigure(DCState& s, int l, int t, int r, int b, double rx, double ry)
{
    Raster ras(s);
    if (!ras.ok()) return FALSE;
    CRect rc(l, t, r, b);
    rc.NormalizeRect();
    rc.OffsetRect(s.vpOrg);
    const CPen* pen = &s.penUse;
    // A null pen gives width 0, so no pixel counts as frame and the whole shape takes the brush.
    int w = (!pen || pen->Style() == PS_NULL) ? 0 : pen->Width();
    uint32_t c = pen ? ui_p::ToArgb(pen->Color()) : 0;
    for (int y = rc.top; y < rc.bottom; ++y)
        for (int x = rc.left; x < rc.right; ++x) {
            if (!InRound(x, y, rc.left, rc.top, rc.right, rc.bottom, rx, ry)) continue;
            // A pixel of the frame has a pixel outside the figure within the pen's width.
            bool frame = false;
            // Example: with w=1, an inside pixel whose left, right, upper or lower neighbour is
            // outside the shape is frame.
            for (int k = 1; k <= w && !frame; ++k)
                frame = !InRound(x - k, y, rc.left, rc.top, rc.right, rc.bottom, rx, ry) ||
                        !InRound(x + k, y, rc.left, rc.top, rc.right, rc.bottom, rx, ry) ||
                        !InRound(x, y - k, rc.left, rc.top, rc.right, rc.bottom, rx, ry) ||
                        !InRound(x, y + k, rc.left, rc.top, rc.right, rc.bottom, rx, ry);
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
    // ew and eh are the full corner ellipse sizes, halved into radii.
    return RoundFigure(*m_state, l, t, r, b, ew / 2.0, eh / 2.0);
}
BOOL CDC::Ellipse(int l, int t, int r, int b)
{
    // abs allows reversed corners. RoundFigure normalises the rectangle too.
    return RoundFigure(*m_state, l, t, r, b, std::abs(r - l) / 2.0, std::abs(b - t) / 2.0);
}

void CDC::FillRect(LPCRECT rc, CBrush* brush)
{
    Raster ras(*m_state);
    // The rectangle is not normalised, so reversed corners fill nothing. A null brush also fills
    // nothing.
    if (!ras.ok() || !rc) return;
    CRect r(rc);
    r.OffsetRect(m_state->vpOrg);
    ras.fill(r.left, r.top, r.right, r.bottom, brush);
}

void CDC::FillSolidRect(LPCRECT rc, COLORREF color)
{
    if (!rc) return;
    // The background colour is left set to color. Draw3dRect and DrawEdge save and restore it
    // around their calls.
    m_state->bkColor = color;
    CRect r(rc);
    // Normalising makes negative extents work. Example: FillSolidRect(x+cx, y, -1, cy) builds
    // (x+cx, y, x+cx-1, y+cy), which normalises to the single column x+cx-1.
    r.NormalizeRect();
    CBrush br(color);
    FillRect(&r, &br);
}

void CDC::FillSolidRect(int x, int y, int cx, int cy, COLORREF color)
{
    CRect r(x, y, x + cx, y + cy);
    FillSolidRect(&r, color);
}

void CDC::FrameRect(LPCRECT rc, CBrush* brush)
{
    if (!rc) return;
    CRect r(rc);
    if (r.IsRectEmpty()) return;
    // Four one-pixel strips: top, bottom, left and right. Empty rectangles draw nothing.
    CRect e[4] = {{r.left, r.top, r.right, r.top + 1},
                  {r.left, r.bottom - 1, r.right, r.bottom},
                  {r.left, r.top, r.left + 1, r.bottom},
                  {r.right - 1, r.top, r.right, r.bottom}};
    for (auto& x : e)
        FillRect(&x, brush);
}

void CDC::InvertRect(LPCRECT rc)
{
    Raster ras(*m_state);
    if (!ras.ok() || !rc) return;
    CRect r(rc);
    r.OffsetRect(m_state->vpOrg);
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            if (ras.inClip(x, y)) ras.at(x, y) ^= 0x00FFFFFF;
}

void CDC::Draw3dRect(LPCRECT rc, COLORREF topLeft, COLORREF bottomRight)
{
    Draw3dRect(rc->left, rc->top, rc->right - rc->left, rc->bottom - rc->top, topLeft, bottomRight);
}

void CDC::Draw3dRect(int x, int y, int cx, int cy, COLORREF topLeft, COLORREF bottomRight)
{
    COLORREF keep = m_state->bkColor;
    // Example: x=0, y=0, cx=10, cy=5 gives top (0,0,9,1) and left (0,0,1,4) in topLeft. Right
    // (9,0,10,5) and bottom (0,4,10,5) come from the negative extents and use bottomRight.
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
        // Inverts only pixels whose x+y is even, a dotted pattern. Drawing the same rectangle
        // again restores it.
        if (((x + y) & 1) == 0 && ras.inClip(x, y)) ras.at(x, y) ^= 0x00FFFFFF;
    };
    for (int x = r.left; x < r.right; ++x) {
        inv(x, r.top);
        // A one-row or one-column rectangle is not inverted twice on the same line. The side loops
        // skip the top and bottom rows, so corners are inverted once.
        if (r.bottom - 1 != r.top) inv(x, r.bottom - 1);
    }
    for (int y = r.top + 1; y < r.bottom - 1; ++y) {
        inv(r.left, y);
        if (r.right - 1 != r.left) inv(r.right - 1, y);
    }
}

BOOL CDC::DrawEdge(LPRECT rc, UINT edge, UINT flags)
{
    if (!rc) return FALSE;
    CRect r(rc);
    // Outer and inner rings: raised edges are light at top/left; sunken edges the reverse.
    bool outerRaised = (edge & 0x3) == 0x1, outerSunken = (edge & 0x3) == 0x2;
    bool innerRaised = (edge & 0xC) == 0x4, innerSunken = (edge & 0xC) == 0x8;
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

BOOL CDC::FillRgn(CRgn* rgn, CBrush* brush)
{
    Raster ras(*m_state);
    if (!ras.ok() || !rgn || !rgn->GetSafeHandle() || !brush) return FALSE;
    // Region rectangles are treated as logical here and shifted by the origin, unlike
    // SelectClipRgn, which takes regions as device coordinates.
    for (const QRect& r : rgn->GetSafeHandle()->r) {
        QRect d = r.translated(m_state->vpOrg.x, m_state->vpOrg.y);
        ras.fill(d.left(), d.top(), d.left() + d.width(), d.top() + d.height(), brush);
    }
    return TRUE;
}

BOOL CDC::FrameRgn(CRgn* rgn, CBrush* brush, int w, int h)
{
    Raster ras(*m_state);
    if (!ras.ok() || !rgn || !rgn->GetSafeHandle() || !brush) return FALSE;
    const QRegion& reg = rgn->GetSafeHandle()->r;
    QRect box = reg.boundingRect();
    // A pixel is drawn when it lies in the region and some pixel within w columns or h rows of it
    // lies outside. The brush is applied directly, without the drawing mode.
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

COLORREF CDC::SetPixel(int x, int y, COLORREF c)
{
    Raster ras(*m_state);
    if (!ras.ok()) return CLR_INVALID;
    int dx = x + m_state->vpOrg.x, dy = y + m_state->vpOrg.y;
    // A clipped or off-target pixel gives CLR_INVALID. Otherwise the given colour is returned.
    if (!ras.inClip(dx, dy)) return CLR_INVALID;
    ras.at(dx, dy) = ui_p::ToArgb(c);
    return c;
}

// Reading ignores the clip and is bounded only by the target.
COLORREF CDC::GetPixel(int x, int y) const
{
    HBITMAP b = m_state->target;
    int dx = x + m_state->vpOrg.x, dy = y + m_state->vpOrg.y;
    if (!b || dx < 0 || dy < 0 || dx >= b->cx || dy >= b->cy) return CLR_INVALID;
    return ui_p::ToColorref(b->bits[size_t(dy) * size_t(b->cx) + size_t(dx)]);
}

static uint32_t ApplyRop(DWORD rop, uint32_t d, uint32_t s, uint32_t pat)
{
    // Only the listed raster operations are known, and others behave as SRCCOPY. SRCCOPY keeps the
    // source alpha, while the other operations force the result opaque.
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

BOOL CDC::BitBlt(int x, int y, int cx, int cy, CDC* src, int xs, int ys, DWORD rop)
{
    Raster ras(*m_state);
    if (!ras.ok()) return FALSE;
    // These operations do not read a source, so src may be null for them. The other operations
    // fail without a source bitmap.
    bool needSrc = rop != PATCOPY && rop != BLACKNESS && rop != WHITENESS && rop != DSTINVERT;
    HBITMAP sb = src ? src->m_state->target : nullptr;
    if (needSrc && !sb) return FALSE;
    int dx0 = x + m_state->vpOrg.x, dy0 = y + m_state->vpOrg.y;
    int sx0 = needSrc ? xs + src->m_state->vpOrg.x : 0, sy0 = needSrc ? ys + src->m_state->vpOrg.y : 0;
    // Copy through a snapshot of the source rows when source and destination are the same picture.
    std::vector<uint32_t> copy;
    const uint32_t* sbits = nullptr;
    if (needSrc) {
        // The whole buffer is copied once, so overlapping copies within one bitmap read the
        // original pixels.
        if (sb == ras.b) copy = sb->bits;
        sbits = sb == ras.b ? copy.data() : sb->bits.data();
    }
    for (int j = 0; j < cy; ++j)
        for (int i = 0; i < cx; ++i) {
            int dx = dx0 + i, dy = dy0 + j;
            if (!ras.inClip(dx, dy)) continue;
            uint32_t s = 0;
            if (needSrc) {
                int sx = sx0 + i, sy = sy0 + j;
                // Destination pixels whose source falls outside the source bitmap are left as they
                // are.
                if (sx < 0 || sy < 0 || sx >= sb->cx || sy >= sb->cy) continue;
                s = sbits[size_t(sy) * size_t(sb->cx) + size_t(sx)];
            }
            // PATCOPY takes the selected brush at device coordinates, tiled from the brush origin.
            uint32_t pat = rop == PATCOPY ? ras.brushPixel(&m_state->brushUse, dx, dy) : 0;
            ras.at(dx, dy) = ApplyRop(rop, ras.at(dx, dy), s, pat);
        }
    return TRUE;
}

static bool StretchSource(HBITMAP sb, int sx0, int sy0, int cxs, int cys, int cx, int cy, bool smooth,
                          std::vector<uint32_t>& out)
{
    if (!sb || cx <= 0 || cy <= 0 || cxs <= 0 || cys <= 0) return false;
    // The output holds exactly cx × cy pixels. Non-positive sizes or a missing source give false.
    out.assign(size_t(cx) * size_t(cy), 0);
    if (smooth) {
        // HALFTONE mode scales the source sub-rectangle with the toolkit's smooth filter.
        out = ImageBits(
            ui_p::Wrap(sb).copy(sx0, sy0, cxs, cys).scaled(cx, cy, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        return true;
    }
    for (int j = 0; j < cy; ++j)
        for (int i = 0; i < cx; ++i) {
            // Otherwise the nearest pixel is taken. Example: cxs=10 and cx=5 take i=3 from source
            // column sx0 + 6. Pixels outside the source become 0.
            int sx = sx0 + int((long long)i * cxs / cx), sy = sy0 + int((long long)j * cys / cy);
            out[size_t(j) * size_t(cx) + size_t(i)] = (sx >= 0 && sy >= 0 && sx < sb->cx && sy < sb->cy)
                                                          ? sb->bits[size_t(sy) * size_t(sb->cx) + size_t(sx)]
                                                          : 0;
        }
    return true;
}

BOOL CDC::StretchBlt(int x, int y, int cx, int cy, CDC* src, int xs, int ys, int cxs, int cys, DWORD rop)
{
    Raster ras(*m_state);
    if (!ras.ok() || !src || !src->m_state->target) return FALSE;
    // Equal sizes go to BitBlt, which applies the full set of raster operations. Unequal sizes
    // pass pattern 0.
    if (cx == cxs && cy == cys) return BitBlt(x, y, cx, cy, src, xs, ys, rop);
    std::vector<uint32_t> px;
    if (!StretchSource(src->m_state->target, xs + src->m_state->vpOrg.x, ys + src->m_state->vpOrg.y, cxs, cys, cx, cy,
                       m_state->stretchMode == HALFTONE, px))
        return FALSE;
    int dx0 = x + m_state->vpOrg.x, dy0 = y + m_state->vpOrg.y;
    for (int j = 0; j < cy; ++j)
        for (int i = 0; i < cx; ++i)
            if (ras.inClip(dx0 + i, dy0 + j))
                ras.at(dx0 + i, dy0 + j) =
                    ApplyRop(rop, ras.at(dx0 + i, dy0 + j), px[size_t(j) * size_t(cx) + size_t(i)], 0);
    return TRUE;
}

BOOL CDC::TransparentBlt(int x, int y, int cx, int cy, CDC* src, int xs, int ys, int cxs, int cys, UINT key)
{
    Raster ras(*m_state);
    if (!ras.ok() || !src || !src->m_state->target) return FALSE;
    std::vector<uint32_t> px;
    if (!StretchSource(src->m_state->target, xs + src->m_state->vpOrg.x, ys + src->m_state->vpOrg.y, cxs, cys, cx, cy,
                       false, px))
        return FALSE;
    // The key is compared on RGB after nearest-pixel stretching. Pixels that are drawn are forced
    // opaque, whatever the source alpha.
    uint32_t k = ui_p::ToArgb(key) & 0xFFFFFF;
    int dx0 = x + m_state->vpOrg.x, dy0 = y + m_state->vpOrg.y;
    for (int j = 0; j < cy; ++j)
        for (int i = 0; i < cx; ++i) {
            uint32_t s = px[size_t(j) * size_t(cx) + size_t(i)];
            if ((s & 0xFFFFFF) == k) continue;
            if (ras.inClip(dx0 + i, dy0 + j)) ras.at(dx0 + i, dy0 + j) = 0xFF000000u | s;
        }
    return TRUE;
}

BOOL CDC::PatBlt(int x, int y, int cx, int cy, DWORD rop)
{
    // No source is given, so any raster operation that needs one returns FALSE.
    return BitBlt(x, y, cx, cy, nullptr, 0, 0, rop);
}

static void BlendIcon(Raster& ras, int dx0, int dy0, const HICON__* icon, int cx, int cy)
{
    for (int j = 0; j < cy; ++j)
        for (int i = 0; i < cx; ++i) {
            // Nearest-pixel scaling from the icon's size to cx × cy.
            int sx = int((long long)i * icon->cx / cx), sy = int((long long)j * icon->cy / cy);
            uint32_t s = icon->bits[size_t(sy) * size_t(icon->cx) + size_t(sx)];
            uint32_t a = s >> 24;
            int dx = dx0 + i, dy = dy0 + j;
            // Fully transparent pixels are skipped, and fully opaque ones overwrite the
            // destination.
            if (a == 0 || !ras.inClip(dx, dy)) continue;
            uint32_t d = ras.at(dx, dy);
            if (a == 255) {
                ras.at(dx, dy) = s;
                continue;
            }
            // Premultiplied source over the destination.
            auto ch = [&](int sh) { return ((s >> sh) & 0xFF) + (((d >> sh) & 0xFF) * (255 - a) + 127) / 255; };
            // Example: alpha 128 with source channel 100 over destination 200 gives 100 + (200×127
            // + 127)/255 = 200. The alpha becomes 128 + 127 = 255 over an opaque destination.
            ras.at(dx, dy) = (std::min<uint32_t>(255, a + ((d >> 24) * (255 - a) + 127) / 255) << 24) | (ch(16) << 16) |
                             (ch(8) << 8) | ch(0);
        }
}

BOOL CDC::DrawIcon(int x, int y, HICON icon)
{
    // Shared cursor entries carry no pixels and are not drawn.
    if (!icon || icon->shape) return FALSE;
    return DrawIconEx(x, y, icon, icon->cx, icon->cy);
}

BOOL CDC::DrawIconEx(int x, int y, HICON icon, int cx, int cy)
{
    Raster ras(*m_state);
    if (!ras.ok() || !icon || icon->shape || icon->cx <= 0) return FALSE;
    // A size of 0 or less means the icon's own size.
    if (cx <= 0) cx = icon->cx;
    if (cy <= 0) cy = icon->cy;
    BlendIcon(ras, x + m_state->vpOrg.x, y + m_state->vpOrg.y, icon, cx, cy);
    return TRUE;
}

// ---------------------------------------------------------------------------------------------------------------
// Text

namespace {

QFont DcFont(const DCState& s)
{
    // The toolkit font is rebuilt from the state's LOGFONT copy on every call.
    return ui_p::FontFromLogFont(s.fontUse);
}

void SetupPainter(QPainter& p, const DCState& s)
{
    // The clip is already in device coordinates. The painter's pen colour is the text colour.
    if (s.hasClip) p.setClipRegion(s.clip);
    p.setFont(DcFont(s));
    p.setPen(QColor(GetRValue(s.textColor), GetGValue(s.textColor), GetBValue(s.textColor)));
}

QString TextOf(const char* text, int len)
{
    // The text is UTF-8. A negative length reads up to the terminating zero.
    if (!text) return QString();
    return QString::fromUtf8(text, len < 0 ? -1 : len);
}

} // namespace

int CDC::DrawText(const char* text, int len, LPRECT rc, UINT format)
{
    if (!rc) return 0;
    DCState& s = *m_state;
    QString str = TextOf(text, len);
    bool single = format & DT_SINGLELINE;
    // Single-line text has its CR and LF removed rather than breaking.
    if (single) str.remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
    int flags = 0;
    // DT_CENTER wins over DT_RIGHT.
    flags |= (format & DT_CENTER) ? Qt::AlignHCenter : (format & DT_RIGHT) ? Qt::AlignRight : Qt::AlignLeft;
    // Vertical placement only works on single lines; other text always starts at the top.
    if (single && (format & DT_VCENTER))
        flags |= Qt::AlignVCenter;
    else if (single && (format & DT_BOTTOM))
        flags |= Qt::AlignBottom;
    else
        flags |= Qt::AlignTop;
    if (!single && (format & DT_WORDBREAK))
        flags |= (format & DT_EDITCONTROL) ? Qt::TextWrapAnywhere : Qt::TextWordWrap;
    if (format & DT_EXPANDTABS) flags |= Qt::TextExpandTabs;
    // Without DT_NOPREFIX, '&' marks the next character as a mnemonic and is not drawn itself.
    if (!(format & DT_NOPREFIX)) flags |= Qt::TextShowMnemonic;
    QFont font = DcFont(s);
    QFontMetrics fm(font);
    CRect r(rc);
    // Logical to device. A reversed rectangle gets zero width or height.
    QRect qr(r.left + s.vpOrg.x, r.top + s.vpOrg.y, std::max(0, r.Width()), std::max(0, r.Height()));
    if (format & DT_CALCRECT) {
        QRect box =
            fm.boundingRect(QRect(qr.left(), qr.top(), (flags & Qt::TextWordWrap) ? qr.width() : 100000, 100000),
                            flags & ~(Qt::AlignVCenter | Qt::AlignBottom | Qt::AlignHCenter | Qt::AlignRight), str);
        // An empty string still measures one line high. Only right and bottom are updated, and
        // left and top stay put.
        if (str.isEmpty()) box.setHeight(fm.height());
        rc->right = rc->left + box.width();
        rc->bottom = rc->top + box.height();
        return box.height();
    }
    if (single && (format & (DT_END_ELLIPSIS | DT_PATH_ELLIPSIS)))
        str = fm.elidedText(str, (format & DT_PATH_ELLIPSIS) ? Qt::ElideMiddle : Qt::ElideRight, qr.width());
    QRect box = fm.boundingRect(qr, flags, str);
    // Without a target the text is measured but not drawn.
    if (!s.target) return box.height();
    QImage img = ui_p::Wrap(s.target);
    QPainter p(&img);
    SetupPainter(p, s);
    // The text is clipped to its rectangle, intersected with the context's clip when one is set.
    if (!(format & DT_NOCLIP)) p.setClipRect(qr, s.hasClip ? Qt::IntersectClip : Qt::ReplaceClip);
    if (s.bkMode == OPAQUE && !str.isEmpty())
        p.fillRect(box.intersected(qr), QColor(GetRValue(s.bkColor), GetGValue(s.bkColor), GetBValue(s.bkColor)));
    p.drawText(qr, flags, str);
    return box.height();
}

BOOL CDC::TextOut(int x, int y, const char* text, int len)
{
    DCState& s = *m_state;
    if (!s.target) return FALSE;
    QString str = TextOf(text, len);
    QFont font = DcFont(s);
    QFontMetrics fm(font);
    QImage img = ui_p::Wrap(s.target);
    QPainter p(&img);
    SetupPainter(p, s);
    int dx = x + s.vpOrg.x, dy = y + s.vpOrg.y;
    int esc = s.fontUse.lfEscapement;
    p.translate(dx, dy);
    // The painter turns about the start point, so the text rotates around (x, y).
    if (esc) p.rotate(-esc / 10.0); // escapement is anticlockwise in tenths of a degree
    // The background cell is the text's advance by one line height. The baseline is drawn at the
    // ascent below y.
    QRect cell(0, 0, fm.horizontalAdvance(str), fm.height());
    if (s.bkMode == OPAQUE) p.fillRect(cell, QColor(GetRValue(s.bkColor), GetGValue(s.bkColor), GetBValue(s.bkColor)));
    p.drawText(0, fm.ascent(), str);
    return TRUE;
}

CSize CDC::GetTextExtent(const char* text, int len) const
{
    QFontMetrics fm(DcFont(*m_state));
    QString str = TextOf(text, len);
    // The width is the advance of the whole string, and the height is one line.
    return CSize(fm.horizontalAdvance(str), fm.height());
}

BOOL CDC::GetTextMetrics(TEXTMETRIC* tm) const
{
    if (!tm) return FALSE;
    QFont f = DcFont(*m_state);
    QFontMetrics fm(f);
    tm->tmAscent = fm.ascent();
    tm->tmDescent = fm.descent();
    tm->tmHeight = fm.height();
    // The internal leading is estimated as the line height minus the em pixel size, never below
    // zero.
    tm->tmInternalLeading = std::max(0, fm.height() - f.pixelSize());
    tm->tmExternalLeading = fm.leading();
    tm->tmAveCharWidth = fm.averageCharWidth();
    tm->tmMaxCharWidth = fm.maxWidth();
    tm->tmWeight = f.weight();
    return TRUE;
}

BOOL CDC::DrawState(CPoint pt, CSize size, const char* text, UINT flags, BOOL prefixText, int len, CBrush*)
{
    if (!m_state->target) return FALSE;
    // Draws transparent single-line text from the top-left corner. The caller's background mode
    // and text colour are restored at the end.
    UINT fmt = DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOCLIP | (prefixText ? 0 : DT_NOPREFIX);
    int keepMode = SetBkMode(TRANSPARENT);
    COLORREF keepColor = GetTextColor();
    // A zero width means the text's own extent. A length of 0 or less means the whole string.
    CRect r(pt, size.cx > 0 ? size : GetTextExtent(text, len > 0 ? len : -1));
    // Disabled text is drawn twice: a highlight copy one pixel down and right, then the text
    // itself in the shadow colour.
    if (flags & DSS_DISABLED) {
        CRect hi = r;
        hi.OffsetRect(1, 1);
        SetTextColor(GetSysColor(COLOR_3DHILIGHT));
        DrawText(text, len > 0 ? len : -1, &hi, fmt);
        SetTextColor(GetSysColor(COLOR_3DSHADOW));
    }
    DrawText(text, len > 0 ? len : -1, &r, fmt);
    SetTextColor(keepColor);
    SetBkMode(keepMode);
    return TRUE;
}

BOOL CDC::DrawState(CPoint pt, CSize size, HICON icon, UINT flags, CBrush*)
{
    if (!icon) return FALSE;
    if (!(flags & DSS_DISABLED)) return DrawIconEx(pt.x, pt.y, icon, size.cx, size.cy);
    // Disabled: the icon's opaque pixels in the shadow colour.
    HICON__ grey = *icon;
    uint32_t g = ui_p::ToArgb(GetSysColor(COLOR_3DSHADOW));
    // The copy is greyed, so the caller's icon is unchanged. Pixels with alpha of 128 or more
    // become the shadow colour, and the rest become transparent.
    for (auto& p : grey.bits)
        if ((p >> 24) >= 128)
            p = g;
        else
            p = 0;
    return DrawIconEx(pt.x, pt.y, &grey, size.cx, size.cy);
}

// ---------------------------------------------------------------------------------------------------------------
// Image lists

BOOL CImageList::Create(int cx, int cy, UINT, int, int)
{
    // Flags and growth counts are ignored. Creating again empties the list.
    if (cx <= 0 || cy <= 0) return FALSE;
    m_cx = cx;
    m_cy = cy;
    m_images.clear();
    return TRUE;
}

int CImageList::Add(const CBitmap* strip, COLORREF mask)
{
    if (m_cx <= 0 || !strip || !strip->GetSafeHandle()) return -1;
    HBITMAP b = strip->GetSafeHandle();
    // The strip is cut into width / cx images, and leftover columns and rows below cy are ignored.
    // Example: an 80-pixel strip with cx=16 gives 5 images.
    int n = b->cx / m_cx;
    if (n <= 0 || b->cy < m_cy) return -1;
    int first = int(m_images.size());
    uint32_t key = ui_p::ToArgb(mask) & 0xFFFFFF;
    for (int k = 0; k < n; ++k) {
        std::vector<uint32_t> img(size_t(m_cx) * size_t(m_cy));
        for (int y = 0; y < m_cy; ++y)
            for (int x = 0; x < m_cx; ++x) {
                uint32_t p = b->bits[size_t(y) * size_t(b->cx) + size_t(k * m_cx + x)];
                // Pixels of the mask colour become transparent, and the others opaque.
                img[size_t(y) * size_t(m_cx) + size_t(x)] = (p & 0xFFFFFF) == key ? 0 : (p | 0xFF000000u);
            }
        m_images.push_back(std::move(img));
    }
    // Returns the index of the first image added.
    return first;
}

int CImageList::Add(HICON icon)
{
    if (m_cx <= 0 || !icon || icon->shape) return -1;
    std::vector<uint32_t> img(size_t(m_cx) * size_t(m_cy));
    for (int y = 0; y < m_cy; ++y)
        for (int x = 0; x < m_cx; ++x)
            img[size_t(y) * size_t(m_cx) + size_t(x)] =
                icon->bits[size_t(y * icon->cy / m_cy) * size_t(icon->cx) + size_t(x * icon->cx / m_cx)];
    m_images.push_back(std::move(img));
    return int(m_images.size()) - 1;
}

BOOL CImageList::Draw(CDC* dc, int index, POINT pt, UINT) const
{
    if (!dc || index < 0 || index >= int(m_images.size())) return FALSE;
    HICON__ ic;
    ic.cx = m_cx;
    ic.cy = m_cy;
    ic.bits = m_images[size_t(index)];
    // Blended through DrawIconEx at the list's size. The style argument is ignored.
    return dc->DrawIconEx(pt.x, pt.y, &ic, m_cx, m_cy);
}

BOOL CImageList::DeleteImageList()
{
    m_images.clear();
    return TRUE;
}

// ---------------------------------------------------------------------------------------------------------------
// Window device contexts

class CWnd;
HWND WndHandleOf(CWnd* wnd); // wnd.cpp

CPaintDC::CPaintDC(CWnd* wnd) : m_ps{}, m_hWnd(WndHandleOf(wnd))
{
    // rcPaint always covers the whole target, and no erase is requested.
    HBITMAP t = ui_p::PaintTarget(m_hWnd);
    SetTarget(t);
    m_ps.hdc = GetSafeHdc();
    m_ps.fErase = FALSE;
    m_ps.rcPaint = t ? RECT{0, 0, t->cx, t->cy} : RECT{0, 0, 0, 0};
}
CPaintDC::~CPaintDC() = default;

CClientDC::CClientDC(CWnd* wnd) : m_hWnd(WndHandleOf(wnd))
{
    // The target comes from OverlayTarget with false, and CWindowDC passes true. The destructor's
    // OverlayDone runs before the CDC destructor releases the target.
    SetTarget(ui_p::OverlayTarget(m_hWnd, false));
}
CClientDC::~CClientDC()
{
    ui_p::OverlayDone(m_hWnd);
}

CWindowDC::CWindowDC(CWnd* wnd) : m_hWnd(WndHandleOf(wnd))
{
    // The same as CClientDC but with true. OverlayDone is called when the context ends.
    SetTarget(ui_p::OverlayTarget(m_hWnd, true));
}
CWindowDC::~CWindowDC()
{
    ui_p::OverlayDone(m_hWnd);
}
