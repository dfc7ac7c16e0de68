#pragma once
// Drawing: bitmaps, pens, brushes, fonts, regions, icons, image lists and the device context.
//
// A device context draws into a 32-bit image with the raster rules callers were written against: right and bottom
// edges of rectangles are exclusive, LineTo leaves out its end pixel, pattern brushes are phased to the device
// origin (shifted by SetBrushOrg), colour-keyed blits leave key pixels untouched. Geometry is rasterised here,
// pixel by pixel; only text goes through the toolkit underneath.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/uitypes.h"
#include "platform/ui/velkor_ui_export.h"

// A device context's state (internal/dc.h), named here outside the exported part: it stays inside the library.
struct DCState;

VELKOR_UI_INTERFACE_BEGIN

// Pixels are 0xAARRGGBB, rows top-down, no padding. Drawing writes opaque pixels; a window's paint image starts
// fully transparent, so what a handler leaves unpainted shows the parent behind it.
struct HBITMAP__
{
    int cx = 0;
    int cy = 0;
    std::vector<uint32_t> bits;
    // Device contexts drawing into it; deleting a selected bitmap is put off until the last one lets it go.
    int selected = 0;
    bool orphan = false;
};

// An icon or cursor: an ARGB picture with a hot spot, or one of the standard cursor shapes (shape != 0, the
// number of the IDC_ constant).
struct HICON__
{
    int cx = 0;
    int cy = 0;
    std::vector<uint32_t> bits;
    int hotX = 0;
    int hotY = 0;
    int shape = 0;
};

struct BITMAP
{
    LONG bmType;
    LONG bmWidth;
    LONG bmHeight;
    LONG bmWidthBytes;
    WORD bmPlanes;
    WORD bmBitsPixel;
    void* bmBits;
};

struct LOGFONT
{
    LONG lfHeight; // < 0: character (em) height in pixels; > 0: cell height; 0: the default size
    LONG lfWidth;  // 0: natural width; else average character width (stretches the font)
    LONG lfEscapement;
    LONG lfOrientation;
    LONG lfWeight;
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    char lfFaceName[32]; // UTF-8
};
constexpr BYTE NONANTIALIASED_QUALITY = 3;

struct TEXTMETRIC
{
    LONG tmHeight;
    LONG tmAscent;
    LONG tmDescent;
    LONG tmInternalLeading;
    LONG tmExternalLeading;
    LONG tmAveCharWidth;
    LONG tmMaxCharWidth;
    LONG tmWeight;
};

// Stock objects for CDC::SelectStockObject.
constexpr int WHITE_BRUSH = 0, LTGRAY_BRUSH = 1, GRAY_BRUSH = 2, DKGRAY_BRUSH = 3, BLACK_BRUSH = 4, NULL_BRUSH = 5,
              HOLLOW_BRUSH = 5, WHITE_PEN = 6, BLACK_PEN = 7, NULL_PEN = 8, SYSTEM_FONT = 13, DEFAULT_GUI_FONT = 17;
constexpr int R2_NOT = 6, R2_XORPEN = 7, R2_NOP = 11, R2_NOTXORPEN = 10, R2_COPYPEN = 13;
constexpr int LOGPIXELSX = 88, LOGPIXELSY = 90, HORZRES = 8, VERTRES = 10, BITSPIXEL = 12;

class CGdiObject
{
  public:
    virtual ~CGdiObject() = default;
    virtual BOOL DeleteObject() = 0;
    virtual bool IsValid() const = 0;
};

// A drawing object that owns one handle: deleting the object, creating another handle or attaching one lets the
// old handle go. What letting go means is the handle kind's own (DeleteObject, defined for each kind).
template <class H> class CGdiHandle : public CGdiObject
{
  public:
    CGdiHandle() = default;
    ~CGdiHandle() override { DeleteObject(); }
    CGdiHandle(const CGdiHandle&) = delete;
    CGdiHandle& operator=(const CGdiHandle&) = delete;
    BOOL DeleteObject() final;
    bool IsValid() const final { return m_h != nullptr; }
    H GetSafeHandle() const { return m_h; }
    operator H() const { return m_h; }

  protected:
    BOOL Attach(H h)
    {
        if (!h) return FALSE;
        DeleteObject();
        m_h = h;
        return TRUE;
    }
    H Detach()
    {
        H h = m_h;
        m_h = nullptr;
        return h;
    }

    H m_h = nullptr;
};
template <> BOOL CGdiHandle<HBITMAP>::DeleteObject();
template <> BOOL CGdiHandle<HFONT>::DeleteObject();
template <> BOOL CGdiHandle<HRGN>::DeleteObject();

class CBitmap : public CGdiHandle<HBITMAP>
{
  public:
    using CGdiHandle::Attach;
    using CGdiHandle::Detach;

    // A new bitmap, black, of that size (the bits argument, when given, holds cx x cy pixels 0xAARRGGBB).
    BOOL CreateBitmap(int cx, int cy, const uint32_t* bits = nullptr);
    BOOL CreateCompatibleBitmap(class CDC* dc, int cx, int cy);
    // Bitmap resource by id through the resource chain.
    BOOL LoadBitmap(UINT id);
    // A picture file: BMP (read by our own reader), or any format the toolkit reads (PNG, JPEG, ICO).
    BOOL LoadFile(const char* path);
    int GetBitmap(BITMAP* bm) const;
    CSize GetBitmapDimension() const { return m_h ? CSize(m_h->cx, m_h->cy) : CSize(); }
    // Pixel access for tests and for code that scans a picture (region building).
    COLORREF GetPixel(int x, int y) const;
    void SetPixel(int x, int y, COLORREF c);
};
HBITMAP CreateBitmapHandle(int cx, int cy);
BOOL DeleteBitmapHandle(HBITMAP h);
// Reads a picture file into a new handle (null when it does not load).
HBITMAP LoadBitmapFile(const char* path);
// Writes a bitmap as a PNG (pictures for people to look at; not a file format of the system).
BOOL SaveBitmapPng(HBITMAP h, const char* path);
// Conversions to and from BMP pictures (platform/ui/bmp.h).
namespace dib {
struct CDib;
}
struct CDib;
HBITMAP DibToBitmap(const dib::CDib& dib);
CDib BitmapToDib24(HBITMAP bmp);

class CPen : public CGdiObject
{
  public:
    CPen() = default;
    CPen(int style, int width, COLORREF color) { CreatePen(style, width, color); }
    BOOL CreatePen(int style, int width, COLORREF color);
    BOOL DeleteObject() override
    {
        m_valid = false;
        return TRUE;
    }
    bool IsValid() const override { return m_valid; }
    int Style() const { return m_style; }
    int Width() const { return m_width; }
    COLORREF Color() const { return m_color; }

  private:
    bool m_valid = false;
    int m_style = PS_SOLID;
    int m_width = 1;
    COLORREF m_color = 0;
};

class CBrush : public CGdiObject
{
  public:
    CBrush() = default;
    explicit CBrush(COLORREF color) { CreateSolidBrush(color); }
    BOOL CreateSolidBrush(COLORREF color);
    // The brush keeps its own copy of the pattern; the bitmap may go afterwards.
    BOOL CreatePatternBrush(const CBitmap* pattern);
    BOOL CreateNullBrush();
    BOOL DeleteObject() override;
    bool IsValid() const override { return m_kind != Kind::None; }
    enum class Kind { None, Solid, Pattern, Null };
    Kind GetKind() const { return m_kind; }
    COLORREF Color() const { return m_color; }
    const HBITMAP__* Pattern() const { return m_pattern.get(); }

  private:
    Kind m_kind = Kind::None;
    COLORREF m_color = 0;
    std::shared_ptr<HBITMAP__> m_pattern;
};

struct HFONT__
{
    LOGFONT lf;
    class CFont* owner;
};

class CFont : public CGdiHandle<HFONT>
{
  public:
    BOOL CreateFontIndirect(const LOGFONT* lf);
    BOOL CreateFont(int height, int width, int escapement, int orientation, int weight, BYTE italic, BYTE underline,
                    BYTE strikeOut, BYTE charSet, BYTE outPrecision, BYTE clipPrecision, BYTE quality,
                    BYTE pitchAndFamily, const char* face);
    // Size in tenths of a point at 96 pixels per inch (90 = 9 point = 12 pixels em height).
    BOOL CreatePointFont(int pointSizeTenths, const char* face, class CDC* dc = nullptr);
    int GetLogFont(LOGFONT* lf) const;
    static CFont* FromHandle(HFONT h) { return h ? h->owner : nullptr; }
};
// The font of dialogs and controls when nobody set one (Arial, 12 pixels).
CFont* GetDefaultGuiFont();

// Deleting a region that a window was given only lets go of it (the window owns it).
class CRgn : public CGdiHandle<HRGN>
{
  public:
    using CGdiHandle::Attach;
    using CGdiHandle::Detach;
    BOOL CreateRectRgn(int l, int t, int r, int b);
    BOOL CreateRoundRectRgn(int l, int t, int r, int b, int ew, int eh);
    // Combines a and b into this region (which must exist); returns the region kind or RGN_ERROR.
    int CombineRgn(const CRgn* a, const CRgn* b, int mode);
    BOOL PtInRegion(int x, int y) const;
    BOOL PtInRegion(POINT p) const { return PtInRegion(p.x, p.y); }
    int GetRgnBox(LPRECT rc) const;
    BOOL EqualRgn(const CRgn* other) const;
};
void DeleteRegionHandle(HRGN h);

// Icons and cursors.
HICON LoadIconFile(const char* path);             // ICO, PNG or BMP (BMP: magenta 0xFF00FF transparent)
HCURSOR LoadCursor(void* instance, LPCTSTR name); // standard shapes (IDC_ARROW, ...) with a null instance
// Pixels of colour key become transparent; CLR_INVALID keeps every pixel.
HICON CreateIconFromBitmap(const CBitmap& bmp, COLORREF key, int hotX = 0, int hotY = 0);
BOOL DestroyIcon(HICON icon);
// A new icon with the same picture and hot spot, the caller's to destroy (icons and cursors from the resource chain
// belong to their pack; a holder that releases what it holds keeps a copy). Standard shapes are returned as they
// are (they are never destroyed); null for null.
HICON CopyIcon(HICON icon);

constexpr UINT ILC_MASK = 1, ILC_COLOR24 = 0x18, ILC_COLOR32 = 0x20;
constexpr UINT ILD_NORMAL = 0, ILD_TRANSPARENT = 1;

// Equal-sized images cut from strips, each with its own mask colour.
class CImageList
{
  public:
    BOOL Create(int cx, int cy, UINT flags, int initial, int grow);
    // Cuts the strip into images of the list's width (a last partial image is dropped); pixels of the mask
    // colour are transparent. Returns the index of the first new image, -1 on failure.
    int Add(const CBitmap* strip, COLORREF mask);
    int Add(HICON icon);
    int GetImageCount() const { return int(m_images.size()); }
    BOOL Draw(class CDC* dc, int index, POINT pt, UINT style) const;
    CSize GetImageSize() const { return CSize(m_cx, m_cy); }
    BOOL DeleteImageList();

  private:
    int m_cx = 0, m_cy = 0;
    std::vector<std::vector<uint32_t>> m_images; // ARGB, transparent where masked
    friend struct ImageListAccess;
};

class CDC
{
  public:
    CDC();
    virtual ~CDC();
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;

    // A memory device context; draw into it after selecting a bitmap.
    BOOL CreateCompatibleDC(CDC* dc);
    BOOL DeleteDC();
    HDC GetSafeHdc() const { return reinterpret_cast<HDC>(const_cast<CDC*>(this)); }
    operator HDC() const { return GetSafeHdc(); }
    static CDC* FromHandle(HDC h) { return reinterpret_cast<CDC*>(h); }

    CBitmap* SelectObject(CBitmap* bmp);
    CPen* SelectObject(CPen* pen);
    CBrush* SelectObject(CBrush* brush);
    CFont* SelectObject(CFont* font);
    CGdiObject* SelectStockObject(int index);
    int SelectClipRgn(CRgn* rgn);
    int IntersectClipRect(int l, int t, int r, int b);
    int IntersectClipRect(LPCRECT rc) { return IntersectClipRect(rc->left, rc->top, rc->right, rc->bottom); }
    int SaveDC();
    BOOL RestoreDC(int saved);

    COLORREF SetTextColor(COLORREF c);
    COLORREF GetTextColor() const;
    COLORREF SetBkColor(COLORREF c);
    COLORREF GetBkColor() const;
    int SetBkMode(int mode);
    CPoint SetBrushOrg(int x, int y);
    CPoint SetViewportOrg(int x, int y);
    int SetStretchBltMode(int mode);
    // Drawing mode of pen pixels (lines and outlines): R2_COPYPEN, R2_NOT (inverting), R2_XORPEN, ...
    int SetROP2(int mode);
    CBrush* GetCurrentBrush() const;

    CPoint MoveTo(int x, int y);
    CPoint MoveTo(POINT p) { return MoveTo(p.x, p.y); }
    BOOL LineTo(int x, int y);
    BOOL LineTo(POINT p) { return LineTo(p.x, p.y); }
    CPoint GetCurrentPosition() const;
    BOOL Rectangle(int l, int t, int r, int b);
    BOOL Rectangle(LPCRECT rc) { return Rectangle(rc->left, rc->top, rc->right, rc->bottom); }
    BOOL RoundRect(int l, int t, int r, int b, int ew, int eh);
    BOOL RoundRect(LPCRECT rc, POINT ellipse)
    {
        return RoundRect(rc->left, rc->top, rc->right, rc->bottom, ellipse.x, ellipse.y);
    }
    BOOL Ellipse(int l, int t, int r, int b);
    void FillRect(LPCRECT rc, CBrush* brush);
    // Also makes color the background colour, as the solid fill is done with it.
    void FillSolidRect(LPCRECT rc, COLORREF color);
    void FillSolidRect(int x, int y, int cx, int cy, COLORREF color);
    void FrameRect(LPCRECT rc, CBrush* brush);
    void Draw3dRect(LPCRECT rc, COLORREF topLeft, COLORREF bottomRight);
    void Draw3dRect(int x, int y, int cx, int cy, COLORREF topLeft, COLORREF bottomRight);
    // Dotted outline drawn by inverting: a second call with the same rectangle removes it.
    void DrawFocusRect(LPCRECT rc);
    BOOL DrawEdge(LPRECT rc, UINT edge, UINT flags);
    // A button's face in rc: kind DFC_BUTTON with DFCS_BUTTONPUSH (raised, sunk with DFCS_PUSHED) or
    // DFCS_BUTTONCHECK (a sunken box, white or face-coloured with DFCS_INACTIVE, its mark with DFCS_CHECKED);
    // kind DFC_CAPTION with DFCS_CAPTIONCLOSE: a caption's close button, a cross on the face, raised, or framed by
    // one shadow-coloured line with DFCS_FLAT. FALSE for any other kind.
    BOOL DrawFrameControl(LPRECT rc, UINT kind, UINT state);
    BOOL FillRgn(CRgn* rgn, CBrush* brush);
    BOOL FrameRgn(CRgn* rgn, CBrush* brush, int w, int h);
    COLORREF SetPixel(int x, int y, COLORREF c);
    BOOL SetPixelV(int x, int y, COLORREF c)
    {
        SetPixel(x, y, c);
        return TRUE;
    }
    COLORREF GetPixel(int x, int y) const;
    COLORREF GetPixel(POINT p) const { return GetPixel(p.x, p.y); }

    BOOL BitBlt(int x, int y, int cx, int cy, CDC* src, int xs, int ys, DWORD rop);
    BOOL StretchBlt(int x, int y, int cx, int cy, CDC* src, int xs, int ys, int cxs, int cys, DWORD rop);
    // Copies all source pixels except those whose colour equals key (compared on red, green and blue).
    BOOL TransparentBlt(int x, int y, int cx, int cy, CDC* src, int xs, int ys, int cxs, int cys, UINT key);
    BOOL DrawIcon(int x, int y, HICON icon);
    BOOL DrawIconEx(int x, int y, HICON icon, int cx, int cy);

    // Returns the height of the text; with DT_CALCRECT sets rc's right and bottom and draws nothing.
    int DrawText(const char* text, int len, LPRECT rc, UINT format);
    int DrawText(const CString& text, LPRECT rc, UINT format) { return DrawText(text, -1, rc, format); }
    BOOL TextOut(int x, int y, const char* text, int len);
    BOOL TextOut(int x, int y, const CString& text) { return TextOut(x, y, text, -1); }
    CSize GetTextExtent(const char* text, int len) const;
    CSize GetTextExtent(const CString& text) const { return GetTextExtent(text, -1); }
    BOOL GetTextMetrics(TEXTMETRIC* tm) const;
    // Text (flags DST_TEXT) or a bitmap/icon, greyed with DSS_DISABLED: an embossed look in the 3D colours.
    BOOL DrawState(CPoint pt, CSize size, const char* text, UINT flags, BOOL prefixText = TRUE, int len = 0,
                   CBrush* brush = nullptr);

    // The picture being drawn into (null when no bitmap is selected).
    HBITMAP GetTarget() const;

  protected:
    void SetTarget(HBITMAP target);

  private:
    friend struct DCAccess;
    std::unique_ptr<DCState> m_state;
    std::vector<DCState> m_saved;
};

// The device contexts of a window. CPaintDC draws into the picture of the paint in progress; CClientDC and
// CWindowDC into a picture laid over the window at its next paint.
class CWnd;
struct PAINTSTRUCT
{
    HDC hdc;
    BOOL fErase;
    RECT rcPaint;
};
class CPaintDC : public CDC
{
  public:
    explicit CPaintDC(CWnd* wnd);
    ~CPaintDC() override;
    PAINTSTRUCT m_ps;

  private:
    HWND m_hWnd;
};
class CClientDC : public CDC
{
  public:
    explicit CClientDC(CWnd* wnd);
    ~CClientDC() override;

  private:
    HWND m_hWnd;
};
class CWindowDC : public CDC
{
  public:
    explicit CWindowDC(CWnd* wnd);
    ~CWindowDC() override;

  private:
    HWND m_hWnd;
};

VELKOR_UI_INTERFACE_END
