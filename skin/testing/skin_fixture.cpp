/*
 * Implements the shared test fixture: a parent that paints one solid colour and records tab posts
 * and commands, pixel scans over bitmaps, and the setup that brackets each test. SetUp installs a
 * virtual clock scope, puts an in-memory resource pack into the chain and creates the parent. The
 * pack's file reader serves the files map, which AddBitmap fills with encoded BMP bytes while
 * registering the id. TearDown undoes these steps in reverse and deletes the temporary folder only
 * if Dir made one.
 */
#include "skin/testing/skin_fixture.h"

#include <cstdlib>
#include <filesystem>

#include "platform/ui/bmp.h"
#include "skin/internal/skarn_resources.h"

namespace skin_test {

BEGIN_MESSAGE_MAP(CColourParent, CWnd)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_MESSAGE(WM_USER + 100, OnTabSelect)
END_MESSAGE_MAP()

void CColourParent::OnPaint()
{
    CPaintDC dc(this);
    CRect rc;
    GetClientRect(&rc);
    // The whole client area is one colour and erasing is skipped, so any pixel of kParent in a
    // grab is the parent showing through.
    dc.FillSolidRect(&rc, colour);
}

HBITMAP SolidWithKeyCorners(int cx, int cy, COLORREF colour)
{
    CBitmap b;
    b.CreateBitmap(cx, cy);
    for (int y = 0; y < cy; ++y)
        for (int x = 0; x < cx; ++x) {
            // A pixel is a corner only when it lies within three of a vertical edge and within
            // three of a horizontal edge. In a 10 x 10 picture, (2, 0) and (8, 9) are
            // key-coloured, but (2, 5) is not.
            bool corner = (x < 3 || x >= cx - 3) && (y < 3 || y >= cy - 3);
            b.SetPixel(x, y, corner ? kKey : colour);
        }
    return b.Detach();
}

std::unique_ptr<CBitmap> Grab(HWND h)
{
    auto b = std::make_unique<CBitmap>();
    b->Attach(ui_test::GrabWindow(h));
    return b;
}

CRect BoundsOf(const CBitmap& pic, COLORREF colour, CRect area)
{
    CRect r;
    bool any = false;
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x)
            if (pic.GetPixel(x, y) == colour) {
                // The first match seeds a one-pixel rectangle, and later matches only grow it.
                if (!any) r = CRect(x, y, x + 1, y + 1);
                r.left = std::min<LONG>(r.left, x);
                r.top = std::min<LONG>(r.top, y);
                r.right = std::max<LONG>(r.right, x + 1);
                r.bottom = std::max<LONG>(r.bottom, y + 1);
                any = true;
            }
    return r;
}

int CountOf(const CBitmap& pic, COLORREF colour, CRect area)
{
    int n = 0;
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x)
            n += pic.GetPixel(x, y) == colour;
    return n;
}

std::string WriteBmpFile(const std::string& d, const std::string& name, HBITMAP bmp)
{
    std::string path = d + "/" + name;
    EXPECT_TRUE(dib::WriteBmpFile(path, BitmapToDib24(bmp)));
    // The handle is deleted whether or not the write succeeded, so the caller must not use it
    // afterwards.
    DeleteBitmapHandle(bmp);
    return path;
}

void SkinTest::SetUp()
{
    AfxUiInit();
    clockScope = std::make_unique<CClockScope>(clock);
    SkarnUseOwnResources();
    pack = std::make_shared<CResourcePack>();
    // Lookups use the exact path as key and fail for anything AddBitmap did not store.
    pack->SetFileReader([this](const std::string& path, std::vector<uint8_t>& bytes) {
        auto it = files.find(path);
        if (it == files.end()) return false;
        bytes = it->second;
        return true;
    });
    CResourceChain::Get().AddModule("SkinTest", pack, 0);
    ASSERT_TRUE(parent.CreateEx(0, "SkinParent", "", WS_POPUP | WS_VISIBLE, CRect(100, 100, 500, 400), nullptr, 0));
}

void SkinTest::TearDown()
{
    parent.DestroyWindow();
    // Pending messages are drained after the parent is destroyed, while the test module and the
    // clock scope are still in place.
    ui_test::ProcessEvents();
    ui_test::ClearCursorPos();
    CResourceChain::Get().RemoveModule("SkinTest");
    clockScope.reset();
    if (!dir.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
}

void SkinTest::AddBitmap(UINT id, HBITMAP bmp)
{
    std::string name = "pic" + std::to_string(id) + ".bmp";
    // For example, id 12 is stored as pic12.bmp in 24-bit BMP bytes. Adding the same id again
    // overwrites the stored bytes.
    files[name] = dib::WriteBmp(BitmapToDib24(bmp));
    DeleteBitmapHandle(bmp);
    pack->AddBitmapFile(id, name);
}

const std::string& SkinTest::Dir()
{
    if (dir.empty()) {
        std::string tmpl = (std::filesystem::temp_directory_path() / "skarn_test_XXXXXX").string();
        // mkdtemp replaces the trailing XXXXXX in place. On failure dir stays empty, so the next
        // call tries again and TearDown removes nothing.
        if (mkdtemp(tmpl.data())) dir = tmpl;
    }
    return dir;
}

POINT SkinTest::ScreenPoint(CWnd& w, int x, int y)
{
    POINT p{x, y};
    w.ClientToScreen(&p);
    return p;
}

} // namespace skin_test
