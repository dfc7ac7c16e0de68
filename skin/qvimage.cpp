/*
 * Keeps one bitmap or icon handle in a reference-counted Shared block. Copies of a holder point at
 * the same block, and the last copy to drop it destroys the handle according to its kind. Hold is
 * where a handle enters: it drops the old block first, and Attach and both loaders go through it.
 * Deatch clears the handle inside the block, so every copy then reads as empty.
 */
#include "skin/qvimage.h"

#include <algorithm>

#include "platform/ui/resource.h"
#include "skin/internal/offscreen.h"
#include "skin/internal/skarn_resources.h"

// The picture all copies of one holder share; released when the last copy lets it go.
struct CQVImage::Shared
{
    void* handle = nullptr;
    UINT type = IMAGE_BITMAP;
    ~Shared()
    {
        if (!handle) return;
        if (type == IMAGE_ICON)
            DestroyIcon(static_cast<HICON>(handle));
        else
            DeleteBitmapHandle(static_cast<HBITMAP>(handle));
    }
};

using skarn_p::BorrowedDC;

CQVImage::CQVImage()
{
    SkarnUseOwnResources();
}

CQVImage::CQVImage(const CQVImage& other) : m_pic(other.m_pic), m_type(other.m_type) {}

CQVImage& CQVImage::operator=(const CQVImage& other)
{
    m_pic = other.m_pic; // what was held before goes with its last holder
    m_type = other.m_type;
    return *this;
}

CQVImage::~CQVImage() = default;

void CQVImage::Release()
{
    m_pic.reset();
}

void CQVImage::Hold(void* handle, UINT type)
{
    Release();
    // A null handle leaves no block, so IsNull, GetBitmap and GetIcon all report empty.
    if (!handle) return;
    m_pic = std::make_shared<Shared>();
    m_pic->handle = handle;
    m_pic->type = type;
}

HBITMAP CQVImage::GetBitmap() const
{
    // The block's type decides, not m_type: after Attach, GetType can still say icon while this
    // returns the bitmap.
    return m_pic && m_pic->type == IMAGE_BITMAP ? static_cast<HBITMAP>(m_pic->handle) : nullptr;
}

HICON CQVImage::GetIcon() const
{
    return m_pic && m_pic->type == IMAGE_ICON ? static_cast<HICON>(m_pic->handle) : nullptr;
}

BOOL CQVImage::IsNull() const
{
    return !m_pic || !m_pic->handle;
}

int CQVImage::GetWidth() const
{
    if (HBITMAP b = GetBitmap()) return b->cx;
    if (HICON i = GetIcon()) return i->cx;
    return 0;
}

int CQVImage::GetHeight() const
{
    if (HBITMAP b = GetBitmap()) return b->cy;
    if (HICON i = GetIcon()) return i->cy;
    return 0;
}

BOOL CQVImage::LoadFromResource(UINT id, UINT type)
{
    if (type == IMAGE_ICON) {
        // The chain's icons belong to their pack: the holder keeps a copy of its own.
        HICON shared = CResourceChain::Get().LoadIcon(id);
        // A failed lookup passes null to Hold, which empties the holder; m_type below is set even
        // then.
        Hold(shared ? CopyIcon(shared) : nullptr, IMAGE_ICON);
    } else {
        Hold(CResourceChain::Get().LoadBitmap(id), IMAGE_BITMAP);
    }
    m_type = type == IMAGE_ICON ? IMAGE_ICON : IMAGE_BITMAP;
    return !IsNull();
}

BOOL CQVImage::Load(const char* path, UINT type)
{
    // Released first, so a null path also leaves the holder empty.
    Release();
    if (!path) return FALSE;
    if (type == IMAGE_ICON)
        Hold(LoadIconFile(path), IMAGE_ICON);
    else
        Hold(LoadBitmapFile(path), IMAGE_BITMAP);
    m_type = type == IMAGE_ICON ? IMAGE_ICON : IMAGE_BITMAP;
    return !IsNull();
}

BOOL CQVImage::Attach(HBITMAP bmp)
{
    Hold(bmp, IMAGE_BITMAP);
    return TRUE;
}

void CQVImage::Deatch()
{
    if (m_pic) m_pic->handle = nullptr; // every copy forgets it, none releases it
    m_pic.reset();
}

BOOL CQVImage::GetWindowText(CString& out)
{
    out = "AA";
    return TRUE;
}

BOOL CQVImage::TransparentBlt(HDC dc, int x, int y, int cx, int cy, COLORREF key)
{
    CDC* d = CDC::FromHandle(dc);
    if (IsNull() || !d) return FALSE;
    if (HICON icon = GetIcon()) {
        d->DrawIconEx(x, y, icon, cx, cy);
        return TRUE;
    }
    HBITMAP b = GetBitmap();
    // Clipped to the picture: a 10 x 8 bitmap asked for 20 x 15 draws only 10 x 8.
    int w = std::min(cx, b->cx), h = std::min(cy, b->cy);
    if (w <= 0 || h <= 0) return TRUE;
    BorrowedDC src(b);
    d->TransparentBlt(x, y, w, h, src.dc(), 0, 0, w, h, key);
    return TRUE;
}

void CQVImage::DrawRangeImage(CDC* dc, CRect area)
{
    HBITMAP b = GetBitmap();
    if (!b || !dc || b->cx <= 0 || b->cy <= 0) return;
    BorrowedDC src(b);
    // Steps by whole bitmap sizes and never cuts the last copy: a 4 x 3 bitmap over a 9 x 5 area
    // at (2, 1) lands at x 2, 6, 10 and y 1, 4, reaching x 13 and y 6.
    for (int y = area.top; y < area.bottom; y += b->cy)
        for (int x = area.left; x < area.right; x += b->cx)
            dc->BitBlt(x, y, b->cx, b->cy, src.dc(), 0, 0, SRCCOPY);
}

BOOL CQVImage::StretchBlt(CDC* dc, RECT* area)
{
    HBITMAP b = GetBitmap();
    if (!b || !dc || !area) return FALSE;
    CRect r(area);
    BorrowedDC src(b);
    int old = dc->SetStretchBltMode(HALFTONE);
    // The area only gives the size; its left and top are ignored, and the previous stretch mode is
    // restored afterwards.
    dc->StretchBlt(0, 0, r.Width(), r.Height(), src.dc(), 0, 0, b->cx, b->cy, SRCCOPY);
    dc->SetStretchBltMode(old);
    return TRUE;
}
