// The sample frame: a deep blue title band with rounded top corners cut by the key colour, thin blue-grey sides, a
// light lattice background and a faint watermark in the bottom-right corner.
#include "skin/art/frame_art.h"

#include "skin/art/canvas.h"

namespace skarn_art {

namespace {

// The darker outline colour shared by the title band's bottom line, the edges of the sides and the
// bottom parts.
constexpr COLORREF kEdge = RGB(70, 90, 120);
constexpr COLORREF kSide = RGB(110, 135, 170);

// corner picks the rounded top corner: -1 left, 1 right, 0 none.
std::vector<uint8_t> TitleBand(int cx, int cy, int corner)
{
    Canvas c(cx, cy, kEdge);
    c.VerticalBlend(0, cy, RGB(40, 90, 170), RGB(20, 50, 110));
    // A light line just above the bottom edge line, drawn over the blend.
    c.dc().FillSolidRect(0, cy - 2, cx, 1, RGB(120, 160, 220));
    c.dc().FillSolidRect(0, cy - 1, cx, 1, kEdge);
    // Cut after the fill so the key overwrites it; with radius 7, pixel (0,0) has dx = dy = 7 and
    // 98 > 49, so it is keyed, while (6,6) has dx = dy = 1 and stays.
    if (corner < 0) c.RoundCorner(false, false, 7);
    if (corner > 0) c.RoundCorner(true, false, 7);
    return c.Bytes();
}

// Only 8 pixels tall: a 1-pixel edge on each side over the side colour, which repeats as the side
// is laid down.
std::vector<uint8_t> Side(int cx, int cy)
{
    Canvas c(cx, cy, kSide);
    c.dc().FillSolidRect(0, 0, 1, cy, kEdge);
    c.dc().FillSolidRect(cx - 1, 0, 1, cy, kEdge);
    return c.Bytes();
}

// As the title band, corner picks the side: the bottom row is the edge, the corner piece also
// takes an edge on its outer side, and its outer bottom corner is keyed with radius 3.
std::vector<uint8_t> Bottom(int cx, int cy, int corner)
{
    Canvas c(cx, cy, kSide);
    c.dc().FillSolidRect(0, cy - 1, cx, 1, kEdge);
    if (corner < 0) c.dc().FillSolidRect(0, 0, 1, cy, kEdge);
    if (corner > 0) c.dc().FillSolidRect(cx - 1, 0, 1, cy, kEdge);
    if (corner < 0) c.RoundCorner(false, true, 3);
    if (corner > 0) c.RoundCorner(true, true, 3);
    return c.Bytes();
}

std::vector<uint8_t> Background()
{
    // A darker top row and left column on a 16 x 16 tile, so repeated tiles form a lattice with a
    // 16-pixel pitch.
    Canvas c(16, 16, RGB(236, 240, 246));
    c.dc().FillSolidRect(0, 0, 16, 1, RGB(226, 232, 242));
    c.dc().FillSolidRect(0, 0, 1, 16, RGB(226, 232, 242));
    return c.Bytes();
}

std::vector<uint8_t> Watermark()
{
    Canvas c(120, 80, RGB(236, 240, 246));
    CPen pen(PS_SOLID, 3, RGB(214, 222, 236));
    CBrush none;
    // The null brush leaves the shapes unfilled, so only the 3-pixel outlines show on the
    // background colour.
    none.CreateNullBrush();
    CPen* op = c.dc().SelectObject(&pen);
    CBrush* ob = c.dc().SelectObject(&none);
    c.dc().RoundRect(20, 20, 100, 60, 12, 12);
    c.dc().Rectangle(35, 8, 85, 22);
    c.dc().Rectangle(35, 55, 85, 74);
    c.dc().SelectObject(op);
    c.dc().SelectObject(ob);
    return c.Bytes();
}

std::vector<uint8_t> Icon()
{
    // Filled with the key colour, so everything outside the drawn shapes is transparent.
    Canvas c(16, 16, kKey);
    CPen pen(PS_SOLID, 1, RGB(255, 255, 255));
    CBrush fill(RGB(240, 170, 40));
    CPen* op = c.dc().SelectObject(&pen);
    CBrush* ob = c.dc().SelectObject(&fill);
    c.dc().RoundRect(1, 5, 15, 12, 3, 3);
    c.dc().Rectangle(4, 1, 12, 6);
    c.dc().Rectangle(4, 10, 12, 15);
    c.dc().SelectObject(op);
    c.dc().SelectObject(ob);
    return c.Bytes();
}

std::vector<uint8_t> Panel()
{
    Canvas c(250, 40, RGB(200, 212, 230));
    c.VerticalBlend(0, 40, RGB(214, 224, 238), RGB(180, 196, 220));
    // A 2-pixel edge at the left only.
    c.dc().FillSolidRect(0, 0, 2, 40, kEdge);
    return c.Bytes();
}

// The main-window layout stretches its bottom-left part over the whole width, under the message boxes.
std::vector<uint8_t> Foot()
{
    Canvas c(16, 210, kSide);
    c.VerticalBlend(0, 210, RGB(190, 204, 226), RGB(150, 170, 200));
    // Edge lines on the first and last rows of the 210.
    c.dc().FillSolidRect(0, 0, 16, 1, kEdge);
    c.dc().FillSolidRect(0, 209, 16, 1, kEdge);
    return c.Bytes();
}

} // namespace

const std::vector<FramePicture>& FramePictures()
{
    // Each size must match what DrawFramePicture draws for the same name; frame_cl and frame_cr
    // come from the same drawing.
    static const std::vector<FramePicture> list = {
        {"frame_tl.bmp", 30, 30},    {"frame_tm.bmp", 8, 30},    {"frame_tr.bmp", 30, 30},
        {"frame_cl.bmp", 4, 8},      {"frame_cm.bmp", 120, 80},  {"frame_cr.bmp", 4, 8},
        {"frame_bl.bmp", 8, 6},      {"frame_bm.bmp", 8, 6},     {"frame_br.bmp", 8, 6},
        {"frame_back.bmp", 16, 16},  {"frame_icon.bmp", 16, 16}, {"frame_panel.bmp", 250, 40},
        {"frame_foot.bmp", 16, 210},
    };
    return list;
}

std::vector<uint8_t> DrawFramePicture(const std::string& file)
{
    // -1, 0 and 1 choose the left, middle and right parts, as in TitleBand and Bottom.
    if (file == "frame_tl.bmp") return TitleBand(30, 30, -1);
    if (file == "frame_tm.bmp") return TitleBand(8, 30, 0);
    if (file == "frame_tr.bmp") return TitleBand(30, 30, 1);
    if (file == "frame_cl.bmp" || file == "frame_cr.bmp") return Side(4, 8);
    if (file == "frame_cm.bmp") return Watermark();
    if (file == "frame_bl.bmp") return Bottom(8, 6, -1);
    if (file == "frame_bm.bmp") return Bottom(8, 6, 0);
    if (file == "frame_br.bmp") return Bottom(8, 6, 1);
    if (file == "frame_back.bmp") return Background();
    if (file == "frame_icon.bmp") return Icon();
    if (file == "frame_panel.bmp") return Panel();
    if (file == "frame_foot.bmp") return Foot();
    // Any name not in the list gives an empty vector.
    return {};
}

} // namespace skarn_art
