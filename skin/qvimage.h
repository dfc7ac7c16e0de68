#pragma once
// CQVImage: a holder of one picture, a bitmap or an icon, with the drawing the skinned controls need: drawing with
// one colour left out (the key that gives buttons and caption images their shape), tiling and stretching.
//
// Copies share the picture: the holder counts them and the last one to go releases it. Assigning, loading and
// attaching release the picture held before (when no other copy holds it). Deatch hands the picture out: every
// copy forgets it and none releases it.
#include <memory>

#include "platform/ui/gdi.h"
#include "skin/skarn_export.h"

SKARN_INTERFACE_BEGIN

class CQVImage
{
  public:
    CQVImage();
    CQVImage(const CQVImage& other);
    CQVImage& operator=(const CQVImage& other);
    virtual ~CQVImage();

    BOOL IsNull() const;
    // Size of the held picture; 0 when empty.
    int GetWidth() const;
    int GetHeight() const;
    // Bitmap (type IMAGE_BITMAP) or icon (IMAGE_ICON) of that id through the resource chain, at its own size.
    // The holder is empty when it does not load.
    BOOL LoadFromResource(UINT id, UINT type);
    // A bitmap or icon file at its own size; the holder is empty when it does not load.
    BOOL Load(const char* path, UINT type);
    // Takes the bitmap over; the type is not changed.
    BOOL Attach(HBITMAP bmp);
    // Forgets the picture without releasing it (the name is spelt so).
    void Deatch();
    BOOL GetWindowText(CString& out);
    // Draws the picture at (x, y) in a cx x cy rectangle leaving out pixels of the key colour; an icon is drawn
    // with its own transparency at cx x cy. Nothing is drawn beyond the picture's own size. FALSE when empty.
    BOOL TransparentBlt(HDC dc, int x, int y, int cx, int cy, COLORREF key);
    // Whole copies of the bitmap from the area's top-left corner, row by row; the last row and column are not
    // cut, so they may run past the area.
    void DrawRangeImage(CDC* dc, CRect area);
    // The whole bitmap stretched to the area's width and height at the DC's origin (0, 0), smoothly.
    BOOL StretchBlt(CDC* dc, RECT* area);

    HBITMAP GetBitmap() const;
    HICON GetIcon() const;
    UINT GetType() const { return m_type; }

  private:
    struct Shared;
    void Release();
    void Hold(void* handle, UINT type);

    std::shared_ptr<Shared> m_pic;
    UINT m_type = 0;
};

constexpr UINT IMAGE_BITMAP = 0, IMAGE_ICON = 1;

SKARN_INTERFACE_END
