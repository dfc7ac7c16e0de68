// The drawing objects: bitmaps, pens, brushes, fonts, regions, icons and cursors.
#include <QFontMetricsF>
#include <QImage>
#include <QRegion>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <sanitizer/asan_interface.h>

#include "platform/kernel/file_io.h"
#include "platform/kernel/log.h"
#include "platform/ui/bmp.h"
#include "platform/ui/gdi.h"
#include "platform/ui/internal/dc.h"
#include "platform/ui/internal/toolkit.h"

using namespace ui_p;

// ---------------------------------------------------------------------------------------------------------------
// Bitmaps

namespace {

bool BitmapSizeOk(int cx, int cy)
{
    return cx > 0 && cy > 0 && cx <= 32768 && cy <= 32768;
}

// The pixel storage of deleted large pictures, kept for the next picture that fits in it. Windows and dialogs make
// pictures of the same few sizes again and again, and a large picture's storage is otherwise memory mapped afresh
// and faulted in page by page as the picture is filled. While kept, the storage is marked unaddressable for the
// address checker, so a stale use of a deleted picture is still caught.
class SpareStorage
{
  public:
    // Storage for n pixels, its contents left as they were (the caller writes every pixel): a kept one at least that
    // large and at most twice, else an empty vector.
    std::vector<uint32_t> Take(size_t n)
    {
        std::vector<uint32_t> v;
        if (n < kLargePixels) return v;
        std::lock_guard<std::mutex> lock(m_mutex);
        auto best = m_spare.end();
        for (auto it = m_spare.begin(); it != m_spare.end(); ++it)
            if (it->capacity() >= n && it->capacity() <= 2 * n &&
                (best == m_spare.end() || it->capacity() < best->capacity()))
                best = it;
        if (best == m_spare.end()) return v;
        v = std::move(*best);
        m_spare.erase(best);
        m_pixels -= v.capacity();
        ASAN_UNPOISON_MEMORY_REGION(v.data(), v.capacity() * sizeof(uint32_t));
        return v;
    }
    // Keeps a large picture's storage (the oldest kept goes when there is no room); a small one is freed with v.
    void Give(std::vector<uint32_t>& v)
    {
        const size_t n = v.capacity();
        if (n < kLargePixels || n > kMaxPixels) return;
        std::lock_guard<std::mutex> lock(m_mutex);
        while (!m_spare.empty() && (m_spare.size() >= kMaxSpare || m_pixels + n > kMaxPixels)) {
            std::vector<uint32_t>& oldest = m_spare.front();
            m_pixels -= oldest.capacity();
            ASAN_UNPOISON_MEMORY_REGION(oldest.data(), oldest.capacity() * sizeof(uint32_t));
            m_spare.erase(m_spare.begin());
        }
        ASAN_POISON_MEMORY_REGION(v.data(), n * sizeof(uint32_t));
        m_pixels += n;
        m_spare.push_back(std::move(v));
    }

  private:
    static constexpr size_t kLargePixels = 32 * 1024;      // 128 KB: below this the allocator reuses memory itself
    static constexpr size_t kMaxPixels = 16 * 1024 * 1024; // 64 MB kept at most
    static constexpr size_t kMaxSpare = 16;
    std::mutex m_mutex;
    std::vector<std::vector<uint32_t>> m_spare; // oldest first
    size_t m_pixels = 0;
};

// One for the process, never destroyed: pictures are deleted until the very end.
SpareStorage& Spare()
{
    static auto* spare = new SpareStorage;
    return *spare;
}

} // namespace

HBITMAP CreateBitmapHandle(int cx, int cy)
{
    if (!BitmapSizeOk(cx, cy)) return nullptr;
    auto* b = new HBITMAP__;
    b->cx = cx;
    b->cy = cy;
    const size_t n = size_t(cx) * size_t(cy);
    b->bits = Spare().Take(n);
    b->bits.resize(n);
    ui_p::FillPixels(b->bits.data(), n, 0xFF000000u);
    return b;
}

void ui_p::DestroyBitmap(HBITMAP h)
{
    if (!h) return;
    Spare().Give(h->bits);
    delete h;
}

BOOL DeleteBitmapHandle(HBITMAP h)
{
    if (!h) return FALSE;
    if (h->selected > 0) {
        h->orphan = true;
        return TRUE;
    }
    DestroyBitmap(h);
    return TRUE;
}

void ui_p::ImageBits(const QImage& src, std::vector<uint32_t>& out)
{
    QImage img = src.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const size_t width = size_t(img.width());
    const size_t height = size_t(img.height());
    if (height > 0 && size_t(img.bytesPerLine()) == width * 4) {
        // Rows without padding: the picture copied in one go, without clearing the vector first.
        const auto* first = reinterpret_cast<const uint32_t*>(img.constBits());
        out.assign(first, first + width * height);
        return;
    }
    out.resize(width * height);
    for (size_t y = 0; y < height; ++y)
        std::memcpy(&out[y * width], img.constScanLine(int(y)), width * 4);
}

std::vector<uint32_t> ui_p::ImageBits(const QImage& src)
{
    std::vector<uint32_t> bits;
    ImageBits(src, bits);
    return bits;
}

HBITMAP ui_p::FromImage(const QImage& src)
{
    if (src.isNull() || !BitmapSizeOk(src.width(), src.height())) return nullptr;
    // The picture's own bits from the start: no blank bitmap filled first only to be overwritten.
    auto* b = new HBITMAP__;
    b->cx = src.width();
    b->cy = src.height();
    b->bits = Spare().Take(size_t(b->cx) * size_t(b->cy));
    ImageBits(src, b->bits);
    return b;
}

namespace {

// The largest picture file read: as the BMP reader's limit.
constexpr size_t kMaxPictureFileBytes = size_t{256} << 20;

// Reads a picture file: a BMP into dib, any other format the toolkit knows into image. Only a regular file of at
// most a picture's size is read; a pipe or a device under the name is refused at once, never waited on or read
// without end (the caller may be the UI thread). False when nothing was read.
bool ReadPictureFile(const char* path, CDib& dib, QImage& image)
{
    std::vector<uint8_t> bytes;
    if (ReadWholeFile(path, kMaxPictureFileBytes, bytes, MissingFile::Quiet) != ReadResult::Ok) return false;
    std::string why;
    if (ReadBmp(bytes, dib, &why)) return true;
    // A bitmap whose header gives a size beyond any screen is not handed to another reader: the picture is left
    // out, and the log says why. Other forms this reader does not take (compressed bitmaps, other formats) go to
    // the toolkit's readers.
    const bool bitmap = bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M';
    if (bitmap && why == dib::kBmpBadSize) {
        Logf(LogLevel::Warning, "ui", "%s: picture refused: %s", path, why.c_str());
        return false;
    }
    ui_p::EnsureApp();
    image = QImage::fromData(bytes.data(), int(bytes.size()));
    if (image.isNull())
        Logf(LogLevel::Warning, "ui", "%s: picture refused: %s", path,
             bitmap ? why.c_str() : "not a picture of a known format");
    return !image.isNull();
}

} // namespace

HBITMAP LoadBitmapFile(const char* path)
{
    if (!path || !*path) return nullptr;
    CDib dib;
    QImage img;
    if (!ReadPictureFile(path, dib, img)) return nullptr;
    return img.isNull() ? DibToBitmap(dib) : ui_p::FromImage(img);
}

BOOL SaveBitmapPng(HBITMAP h, const char* path)
{
    if (!h) return FALSE;
    ui_p::EnsureApp();
    QImage img = ui_p::Wrap(h).copy();
    return img.save(QString::fromUtf8(path), "PNG") ? TRUE : FALSE;
}

BOOL CBitmap::CreateBitmap(int cx, int cy, const uint32_t* bits)
{
    DeleteObject();
    m_h = CreateBitmapHandle(cx, cy);
    if (m_h && bits) std::memcpy(m_h->bits.data(), bits, m_h->bits.size() * 4);
    return m_h != nullptr;
}

BOOL CBitmap::CreateCompatibleBitmap(CDC*, int cx, int cy)
{
    return CreateBitmap(cx, cy);
}

BOOL CBitmap::LoadFile(const char* path)
{
    return Attach(LoadBitmapFile(path));
}

template <> BOOL CGdiHandle<HBITMAP>::DeleteObject()
{
    if (!m_h) return FALSE;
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
    if (!m_h || x < 0 || y < 0 || x >= m_h->cx || y >= m_h->cy) return CLR_INVALID;
    return ui_p::ToColorref(m_h->bits[size_t(y) * size_t(m_h->cx) + size_t(x)]);
}

void CBitmap::SetPixel(int x, int y, COLORREF c)
{
    if (!m_h || x < 0 || y < 0 || x >= m_h->cx || y >= m_h->cy) return;
    m_h->bits[size_t(y) * size_t(m_h->cx) + size_t(x)] = ui_p::ToArgb(c);
}

// ---------------------------------------------------------------------------------------------------------------
// Pens, brushes

BOOL CPen::CreatePen(int style, int width, COLORREF color)
{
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
    m_kind = Kind::None;
    m_pattern.reset();
    return TRUE;
}

// ---------------------------------------------------------------------------------------------------------------
// Fonts

BOOL CFont::CreateFontIndirect(const LOGFONT* lf)
{
    if (!lf) return FALSE;
    DeleteObject();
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
    if (face) std::strncpy(lf.lfFaceName, face, sizeof(lf.lfFaceName) - 1);
    return CreateFontIndirect(&lf);
}

BOOL CFont::CreatePointFont(int pointSizeTenths, const char* face, CDC*)
{
    LOGFONT lf{};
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

template <> BOOL CGdiHandle<HFONT>::DeleteObject()
{
    if (!m_h) return FALSE;
    delete m_h;
    m_h = nullptr;
    return TRUE;
}

CFont* GetDefaultGuiFont()
{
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
    if (face.isEmpty()) face = QStringLiteral("Arial");
    QFont f(face);
    int weight = lf.lfWeight == 0 ? FW_NORMAL : std::clamp<int>(lf.lfWeight, 100, 900);
    f.setWeight(QFont::Weight(weight));
    f.setItalic(lf.lfItalic != 0);
    f.setUnderline(lf.lfUnderline != 0);
    f.setStrikeOut(lf.lfStrikeOut != 0);
    if (lf.lfQuality == NONANTIALIASED_QUALITY) f.setStyleStrategy(QFont::NoAntialias);
    f.setHintingPreference(QFont::PreferFullHinting);
    if (lf.lfHeight < 0) {
        f.setPixelSize(int(-lf.lfHeight));
    } else if (lf.lfHeight > 0) {
        // A positive height is the cell (ascent + descent): scale the em size by the face's proportions.
        QFont probe(f);
        probe.setPixelSize(1000);
        QFontMetricsF fm(probe);
        double cell = fm.ascent() + fm.descent();
        int px = cell > 0 ? int(std::lround(lf.lfHeight * 1000.0 / cell)) : int(lf.lfHeight);
        f.setPixelSize(std::max(1, px));
    } else {
        f.setPixelSize(12);
    }
    if (lf.lfWidth > 0) {
        QFontMetricsF fm(f);
        double avg = fm.averageCharWidth();
        if (avg > 0) f.setStretch(std::clamp(int(std::lround(lf.lfWidth * 100.0 / avg)), 1, 4000));
    }
    return f;
}

// ---------------------------------------------------------------------------------------------------------------
// Regions

int ui_p::RegionKind(const QRegion& r)
{
    if (r.isEmpty()) return NULLREGION;
    return r.rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

BOOL CRgn::CreateRectRgn(int l, int t, int r, int b)
{
    DeleteObject();
    CRect rc(l, t, r, b);
    rc.NormalizeRect();
    m_h = new HRGN__{rc.IsRectEmpty() ? QRegion() : QRegion(rc.left, rc.top, rc.Width(), rc.Height())};
    return TRUE;
}

static QRegion RoundShape(int l, int t, int r, int b, double rx, double ry);

BOOL CRgn::CreateRoundRectRgn(int l, int t, int r, int b, int ew, int eh)
{
    DeleteObject();
    m_h = new HRGN__{RoundShape(l, t, r, b, ew / 2.0, eh / 2.0)};
    return TRUE;
}

int CRgn::CombineRgn(const CRgn* a, const CRgn* b, int mode)
{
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
        return RGN_ERROR;
    }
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

BOOL CRgn::EqualRgn(const CRgn* other) const
{
    return m_h && other && other->m_h && m_h->r == other->m_h->r ? TRUE : FALSE;
}

template <> BOOL CGdiHandle<HRGN>::DeleteObject()
{
    if (!m_h) return FALSE;
    if (m_h->windowOwned) {
        m_h = nullptr;
        return FALSE;
    }
    delete m_h;
    m_h = nullptr;
    return TRUE;
}

void DeleteRegionHandle(HRGN h)
{
    delete h;
}

bool ui_p::InRound(int x, int y, int l, int t, int r, int b, double rx, double ry)
{
    if (x < l || x >= r || y < t || y >= b) return false;
    if (rx <= 0 || ry <= 0) return true;
    double px = x + 0.5, py = y + 0.5;
    double cx = px < l + rx ? l + rx : (px > r - rx ? r - rx : px);
    double cy = py < t + ry ? t + ry : (py > b - ry ? b - ry : py);
    double dx = (px - cx) / rx, dy = (py - cy) / ry;
    return dx * dx + dy * dy <= 1.0 + 1e-9;
}

static QRegion RoundShape(int l, int t, int r, int b, double rx, double ry)
{
    QRegion reg;
    for (int y = t; y < b; ++y) {
        int x0 = -1;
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
    QImage img;
    if (!ReadPictureFile(path, dib, img)) return nullptr;
    if (img.isNull()) {
        CBitmap bmp;
        bmp.Attach(DibToBitmap(dib));
        return CreateIconFromBitmap(bmp, RGB(255, 0, 255));
    }
    auto* ic = new HICON__;
    ic->cx = img.width();
    ic->cy = img.height();
    ic->bits = ImageBits(img);
    return ic;
}

HCURSOR LoadCursor(void*, LPCTSTR name)
{
    uintptr_t id = reinterpret_cast<uintptr_t>(name);
    if (id == 0 || id > 0xFFFF) return nullptr;
    static HICON__ shapes[32];
    static const int ids[] = {32512, 32513, 32514, 32515, 32642, 32643, 32644, 32645, 32646, 32648, 32649};
    for (size_t i = 0; i < std::size(ids); ++i)
        if (int(id) == ids[i]) {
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
    ic->bits = b->bits;
    if (key == CLR_INVALID) return ic;
    for (auto& p : ic->bits)
        if ((p & 0xFFFFFF) == (ui_p::ToArgb(key) & 0xFFFFFF)) p = 0;
    return ic;
}

BOOL DestroyIcon(HICON icon)
{
    if (!icon || icon->shape) return FALSE;
    delete icon;
    return TRUE;
}

HICON CopyIcon(HICON icon)
{
    if (!icon || icon->shape) return icon;
    return new HICON__(*icon);
}

// ---------------------------------------------------------------------------------------------------------------
// BMP pictures as bitmaps

HBITMAP DibToBitmap(const dib::CDib& d)
{
    if (d.width <= 0 || d.height <= 0) return nullptr;
    HBITMAP b = CreateBitmapHandle(d.width, d.height);
    for (int y = 0; y < d.height; ++y)
        for (int x = 0; x < d.width; ++x) {
            COLORREF c = DibPixelColour(d, x, y);
            b->bits[size_t(y) * size_t(d.width) + size_t(x)] =
                0xFF000000u | uint32_t(GetRValue(c)) << 16 | uint32_t(GetGValue(c)) << 8 | GetBValue(c);
        }
    return b;
}

CDib BitmapToDib24(HBITMAP b)
{
    if (!b) return CDib();
    CDib d = CreateDib(b->cx, b->cy, 24);
    for (int y = 0; y < b->cy; ++y)
        for (int x = 0; x < b->cx; ++x)
            d.SetPixelValue(x, y, b->bits[size_t(y) * size_t(b->cx) + size_t(x)] & 0xFFFFFF);
    return d;
}
