// One plain look for the library's pictures: flat, light blue-grey, one blue accent, magenta 0xFF00FF wherever a
// picture is drawn with a colour key. Everything is drawn with the layer's own rasteriser (no text, no smoothing),
// so the files come out the same on every machine.
#include "skin/art/skarn_art.h"

#include <cstring>

#include "skin/art/canvas.h"

namespace skarn_art {

namespace {

constexpr COLORREF kFace = RGB(226, 232, 240);
constexpr COLORREF kFaceHot = RGB(205, 222, 242);
constexpr COLORREF kFrame = RGB(120, 135, 155);
constexpr COLORREF kInk = RGB(60, 70, 85);
constexpr COLORREF kAccent = RGB(40, 110, 200);
constexpr COLORREF kAccentDark = RGB(25, 80, 160);
constexpr COLORREF kDisabled = RGB(170, 178, 188);
constexpr COLORREF kWhite = RGB(255, 255, 255);

enum class Glyph { Close, MaxRestore, Min };
enum class Look { Normal, Hot, Pressed };

std::vector<uint8_t> CaptionButton(Glyph g, Look look)
{
    Canvas c(16, 16, kKey);
    COLORREF pen = look == Look::Normal ? kFrame : kAccentDark;
    COLORREF fill = look == Look::Normal ? kFace : look == Look::Hot ? kFaceHot : kAccent;
    COLORREF ink = look == Look::Normal ? kInk : look == Look::Hot ? kAccentDark : kWhite;
    c.Shape(0, 0, 16, 16, pen, fill, true);
    switch (g) {
    case Glyph::Close:
        for (int i = 4; i <= 11; ++i) {
            c.Pixel(i, i, ink);
            c.Pixel(15 - i, i, ink);
            if (i < 11) {
                c.Pixel(i + 1, i, ink);
                c.Pixel(14 - i, i, ink);
            }
        }
        break;
    case Glyph::MaxRestore:
        for (int i = 4; i <= 11; ++i) {
            c.Pixel(i, 4, ink);
            c.Pixel(i, 5, ink);
            c.Pixel(i, 11, ink);
            c.Pixel(4, i, ink);
            c.Pixel(11, i, ink);
        }
        break;
    case Glyph::Min:
        for (int i = 4; i <= 11; ++i) {
            c.Pixel(i, 10, ink);
            c.Pixel(i, 11, ink);
        }
        break;
    }
    return c.Bytes();
}

std::vector<uint8_t> HandCursor()
{
    Canvas c(32, 32, kKey);
    c.Stamp(0, 0,
            {
                "     ##           ",
                "    #..#          ",
                "    #..#          ",
                "    #..#          ",
                "    #..###        ",
                "    #..#..##      ",
                "    #..#..#.##    ",
                "    #..#..#..#.   ",
                " ## #..#..#..##.# ",
                "#..##..........#  ",
                "#...#..........#  ",
                " #.............#  ",
                "  #............#  ",
                "  #...........#   ",
                "   #..........#   ",
                "    #........#    ",
                "    #........#    ",
                "    ##########    ",
            },
            RGB(0, 0, 0), kWhite);
    // The odd pixels of the finger joints, evened out.
    c.Pixel(14, 7, RGB(0, 0, 0));
    c.Pixel(15, 8, RGB(0, 0, 0));
    c.Pixel(16, 8, kKey);
    return c.Bytes();
}

// Marks: radio buttons 0-5, check boxes 6-11; in each group off, on, hovered, hovered on, disabled, disabled on.
std::vector<uint8_t> Marks()
{
    Canvas c(192, 16, kKey);
    for (int i = 0; i < 12; ++i) {
        int x0 = i * 16, k = i % 6;
        bool on = k % 2 == 1, hot = k == 2 || k == 3, off = k >= 4;
        COLORREF pen = off ? kDisabled : hot ? kAccent : kFrame;
        COLORREF fill = off ? kFace : hot ? kFaceHot : kWhite;
        COLORREF ink = off ? kDisabled : kAccent;
        if (i < 6) {
            c.Ellipse(x0 + 1, 1, x0 + 15, 15, pen, fill);
            if (on) c.Ellipse(x0 + 5, 5, x0 + 11, 11, ink, ink);
        } else {
            c.Shape(x0 + 1, 1, x0 + 15, 15, pen, fill, false);
            if (on)
                c.Stamp(x0 + 3, 4,
                        {
                            "       ##",
                            "      ## ",
                            "#    ##  ",
                            "##  ##   ",
                            " ####    ",
                            "  ##     ",
                        },
                        ink, ink);
        }
    }
    return c.Bytes();
}

std::vector<uint8_t> PushLikePattern()
{
    Canvas c(4, 4, kFaceHot);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            if ((x + y) % 2) c.Pixel(x, y, RGB(190, 210, 235));
    return c.Bytes();
}

// Three 16 x 16 drop buttons on white (the mask colour of their list): normal, hot, pressed.
std::vector<uint8_t> DropButtons()
{
    Canvas c(48, 16, kWhite);
    for (int i = 0; i < 3; ++i) {
        int x0 = i * 16;
        COLORREF pen = i == 0 ? kFrame : kAccentDark;
        COLORREF fill = i == 0 ? kFace : i == 1 ? kFaceHot : kAccent;
        COLORREF ink = i == 0 ? kInk : i == 1 ? kAccentDark : RGB(250, 250, 252);
        c.Shape(x0 + 1, 0, x0 + 16, 16, pen, fill, false);
        c.Stamp(x0 + 4, 6,
                {
                    "########",
                    " ###### ",
                    "  ####  ",
                    "   ##   ",
                },
                ink, ink);
    }
    return c.Bytes();
}

std::vector<uint8_t> TitleStrip()
{
    Canvas c(1, 21, kWhite);
    const int top[3] = {246, 248, 252}, bottom[3] = {208, 218, 232};
    for (int y = 0; y < 21; ++y) {
        int v[3];
        for (int k = 0; k < 3; ++k)
            v[k] = top[k] + (bottom[k] - top[k]) * y / 20;
        c.Pixel(0, y, RGB(v[0], v[1], v[2]));
    }
    return c.Bytes();
}

std::vector<uint8_t> ProgressDone()
{
    Canvas c(12, 8, kAccent);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 12; ++x) {
            COLORREF col = x % 6 < 4 ? kAccent : RGB(90, 150, 225);
            if (y < 2) col = x % 6 < 4 ? RGB(80, 145, 220) : RGB(130, 180, 235);
            c.Pixel(x, y, col);
        }
    return c.Bytes();
}

std::vector<uint8_t> ProgressRest()
{
    Canvas c(3, 8, RGB(232, 236, 242));
    for (int x = 0; x < 3; ++x) {
        c.Pixel(x, 0, RGB(214, 220, 230));
        c.Pixel(x, 7, RGB(244, 246, 250));
    }
    return c.Bytes();
}

} // namespace

const std::vector<Picture>& Pictures()
{
    static const std::vector<Picture> list = {
        {12148, "close_normal.bmp", 16, 16, "BITMAP"},  {12147, "close_hot.bmp", 16, 16, "BITMAP"},
        {12149, "close_pressed.bmp", 16, 16, "BITMAP"}, {12166, "max_normal.bmp", 16, 16, "BITMAP"},
        {12165, "max_hot.bmp", 16, 16, "BITMAP"},       {12164, "max_pressed.bmp", 16, 16, "BITMAP"},
        {12169, "min_normal.bmp", 16, 16, "BITMAP"},    {12168, "min_hot.bmp", 16, 16, "BITMAP"},
        {12167, "min_pressed.bmp", 16, 16, "BITMAP"},   {12151, "hand_cursor.bmp", 32, 32, "CURSOR", 5, 0},
        {12159, "marks.bmp", 192, 16, "BITMAP"},        {12137, "pushlike_check.bmp", 4, 4, "BITMAP"},
        {12171, "drop_button.bmp", 48, 16, "BITMAP"},   {12172, "title_strip.bmp", 1, 21, "BITMAP"},
        {1002, "progress_done.bmp", 12, 8, "BITMAP"},   {1001, "progress_rest.bmp", 3, 8, "BITMAP"},
    };
    return list;
}

std::vector<uint8_t> DrawPicture(UINT id)
{
    switch (id) {
    case 12148:
        return CaptionButton(Glyph::Close, Look::Normal);
    case 12147:
        return CaptionButton(Glyph::Close, Look::Hot);
    case 12149:
        return CaptionButton(Glyph::Close, Look::Pressed);
    case 12166:
        return CaptionButton(Glyph::MaxRestore, Look::Normal);
    case 12165:
        return CaptionButton(Glyph::MaxRestore, Look::Hot);
    case 12164:
        return CaptionButton(Glyph::MaxRestore, Look::Pressed);
    case 12169:
        return CaptionButton(Glyph::Min, Look::Normal);
    case 12168:
        return CaptionButton(Glyph::Min, Look::Hot);
    case 12167:
        return CaptionButton(Glyph::Min, Look::Pressed);
    case 12151:
        return HandCursor();
    case 12159:
        return Marks();
    case 12137:
        return PushLikePattern();
    case 12171:
        return DropButtons();
    case 12172:
        return TitleStrip();
    case 1002:
        return ProgressDone();
    case 1001:
        return ProgressRest();
    default:
        return {};
    }
}

std::string PackText()
{
    std::string t = "# The UI control library's own pictures, written by skin/art (skarn_art): draw them again there,\n"
                    "# do not edit the files by hand.\n";
    for (const Picture& p : Pictures()) {
        t += std::string(p.kind) + " " + std::to_string(p.id) + " \"" + p.file + "\"";
        if (std::strcmp(p.kind, "CURSOR") == 0) t += " " + std::to_string(p.hotX) + " " + std::to_string(p.hotY);
        t += "\n";
    }
    return t;
}

} // namespace skarn_art
