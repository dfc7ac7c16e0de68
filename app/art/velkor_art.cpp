// One plain look for the main program's pictures: steel-blue frames for the dialogs, slate frames for the
// information windows, round marks with a white sign for messages. Everything is drawn with the layer's own
// rasteriser (no text, no smoothing), so the files come out the same on every machine.
#include "app/art/velkor_art.h"

#include "skin/art/canvas.h"

namespace velkor_art {

namespace {

using skarn_art::Canvas;
using skarn_art::kKey;

constexpr COLORREF kWhite = RGB(255, 255, 255);
// The message box's face (its background colour), which its icons are drawn on.
constexpr COLORREF kBoxFace = 0xECEBE8;
// The colour keys of the level icons and of the run-information strip.
constexpr COLORREF kLevelKey = RGB(0, 0, 0);
constexpr COLORREF kRunInfoKey = 0xEDD4BE;

constexpr COLORREF kBlue = RGB(40, 96, 176);
constexpr COLORREF kBlueEdge = RGB(24, 60, 120);
constexpr COLORREF kRed = RGB(208, 44, 40);
constexpr COLORREF kRedEdge = RGB(140, 24, 20);
constexpr COLORREF kYellow = RGB(242, 194, 28);
constexpr COLORREF kYellowEdge = RGB(168, 120, 8);
constexpr COLORREF kGreen = RGB(52, 168, 72);
constexpr COLORREF kGreenEdge = RGB(28, 110, 44);
constexpr COLORREF kDarkInk = RGB(48, 40, 16);

// A frame look: the title band's two colours, the sides' colour and the edge line's.
struct FrameLook
{
    COLORREF titleTop, titleBottom, side, edge;
    int titleHeight, sideWidth, bottomHeight, topCorner, bottomCorner;
};

// The dialogs' frame (message box, wait dialogs and most small dialogs): a deep steel-blue title band.
constexpr FrameLook kXPLook = {RGB(58, 104, 160), RGB(30, 64, 112), RGB(96, 128, 170), RGB(22, 46, 84), 30, 4, 6, 7, 3};
// The information windows' frame: a lower slate band (they have no caption buttons).
constexpr FrameLook kInfoLook = {
    RGB(112, 124, 140), RGB(70, 82, 98), RGB(140, 150, 164), RGB(54, 62, 74), 22, 3, 4, 5, 2};

enum class Piece { TopLeft, Top, TopRight, Left, Right, BottomLeft, Bottom, BottomRight };

std::vector<uint8_t> FramePiece(const FrameLook& k, Piece piece)
{
    const int corner = k.titleHeight;
    switch (piece) {
    case Piece::TopLeft:
    case Piece::Top:
    case Piece::TopRight: {
        int cx = piece == Piece::Top ? 8 : corner;
        Canvas c(cx, k.titleHeight, k.edge);
        c.VerticalBlend(0, k.titleHeight, k.titleTop, k.titleBottom);
        c.dc().FillSolidRect(0, 0, cx, 1, k.edge);
        c.dc().FillSolidRect(0, k.titleHeight - 1, cx, 1, k.edge);
        if (piece == Piece::TopLeft) c.dc().FillSolidRect(0, 0, 1, k.titleHeight, k.edge);
        if (piece == Piece::TopRight) c.dc().FillSolidRect(cx - 1, 0, 1, k.titleHeight, k.edge);
        if (piece == Piece::TopLeft) c.RoundCorner(false, false, k.topCorner);
        if (piece == Piece::TopRight) c.RoundCorner(true, false, k.topCorner);
        return c.Bytes();
    }
    case Piece::Left:
    case Piece::Right: {
        Canvas c(k.sideWidth, 8, k.side);
        c.dc().FillSolidRect(piece == Piece::Left ? 0 : k.sideWidth - 1, 0, 1, 8, k.edge);
        return c.Bytes();
    }
    case Piece::BottomLeft:
    case Piece::Bottom:
    case Piece::BottomRight: {
        Canvas c(8, k.bottomHeight, k.side);
        c.dc().FillSolidRect(0, k.bottomHeight - 1, 8, 1, k.edge);
        if (piece == Piece::BottomLeft) c.dc().FillSolidRect(0, 0, 1, k.bottomHeight, k.edge);
        if (piece == Piece::BottomRight) c.dc().FillSolidRect(7, 0, 1, k.bottomHeight, k.edge);
        if (piece == Piece::BottomLeft) c.RoundCorner(false, true, k.bottomCorner);
        if (piece == Piece::BottomRight) c.RoundCorner(true, true, k.bottomCorner);
        return c.Bytes();
    }
    }
    return {};
}

// A triangle pointing up in the box (x0, y0, w, h): rows widen from the apex, the outermost pixels of each row
// in the edge colour.
void TriangleUp(Canvas& c, int x0, int y0, int w, int h, COLORREF fill, COLORREF edge)
{
    for (int y = 0; y < h; ++y) {
        int half = 1 + (w / 2 - 1) * y / (h - 1);
        int left = x0 + w / 2 - half;
        c.dc().FillSolidRect(left, y0 + y, 2 * half, 1, y == h - 1 ? edge : fill);
        c.Pixel(left, y0 + y, edge);
        c.Pixel(left + 2 * half - 1, y0 + y, edge);
    }
}

void TriangleDown(Canvas& c, int x0, int y0, int w, int h, COLORREF fill, COLORREF edge)
{
    for (int y = 0; y < h; ++y) {
        int half = 1 + (w / 2 - 1) * (h - 1 - y) / (h - 1);
        int left = x0 + w / 2 - half;
        c.dc().FillSolidRect(left, y0 + y, 2 * half, 1, y == 0 ? edge : fill);
        c.Pixel(left, y0 + y, edge);
        c.Pixel(left + 2 * half - 1, y0 + y, edge);
    }
}

// A diagonal cross of the given stroke in the square (x0, y0, n).
void Cross(Canvas& c, int x0, int y0, int n, int stroke, COLORREF ink)
{
    for (int i = 0; i + stroke <= n; ++i) {
        c.dc().FillSolidRect(x0 + i, y0 + i, stroke, stroke, ink);
        c.dc().FillSolidRect(x0 + n - stroke - i, y0 + i, stroke, stroke, ink);
    }
}

// The signs of the 16-pixel marks, drawn in a 16 x 16 cell at x0.
void SmallSign(Canvas& c, int x0, char sign, COLORREF ink)
{
    switch (sign) {
    case 'i':
        c.dc().FillSolidRect(x0 + 7, 3, 2, 2, ink);
        c.dc().FillSolidRect(x0 + 7, 6, 2, 7, ink);
        break;
    case '!':
        c.dc().FillSolidRect(x0 + 7, 4, 2, 6, ink);
        c.dc().FillSolidRect(x0 + 7, 11, 2, 2, ink);
        break;
    case 'x':
        Cross(c, x0 + 4, 4, 8, 2, ink);
        break;
    default:
        break;
    }
}

// The message line's level icons, 16 x 16 each on black (their key): 0 plain, 1 notice, 2 warning, 3 error.
std::vector<uint8_t> LevelIcons()
{
    Canvas c(64, 16, kLevelKey);
    c.Ellipse(1, 1, 15, 15, kBlueEdge, kBlue);
    SmallSign(c, 0, 'i', kWhite);
    c.Ellipse(17, 1, 31, 15, RGB(80, 104, 150), RGB(125, 150, 200));
    SmallSign(c, 16, '!', kWhite);
    TriangleUp(c, 32, 1, 16, 14, kYellow, kYellowEdge);
    c.dc().FillSolidRect(39, 5, 2, 5, kDarkInk);
    c.dc().FillSolidRect(39, 11, 2, 2, kDarkInk);
    c.Ellipse(49, 1, 63, 15, kRedEdge, kRed);
    SmallSign(c, 48, 'x', kWhite);
    return c.Bytes();
}

// The message box's icons, 32 x 32 on the box's face.
enum class BoxSign { Other, Question, Exclamation, Stop };

std::vector<uint8_t> BoxIcon(BoxSign sign)
{
    Canvas c(32, 32, kBoxFace);
    switch (sign) {
    case BoxSign::Other:
        c.Ellipse(1, 1, 31, 31, kBlueEdge, kBlue);
        c.dc().FillSolidRect(14, 7, 4, 4, kWhite);
        c.dc().FillSolidRect(14, 13, 4, 12, kWhite);
        c.dc().FillSolidRect(12, 23, 8, 2, kWhite);
        break;
    case BoxSign::Question:
        c.Ellipse(1, 1, 31, 31, RGB(20, 96, 120), RGB(36, 140, 170));
        c.Stamp(10, 6,
                {
                    "  ######  ",
                    " ######## ",
                    "###    ###",
                    "###    ###",
                    "       ###",
                    "      ### ",
                    "     ###  ",
                    "    ###   ",
                    "    ###   ",
                    "    ###   ",
                    "          ",
                    "          ",
                    "    ###   ",
                    "    ###   ",
                    "    ###   ",
                },
                kWhite, kWhite);
        break;
    case BoxSign::Exclamation:
        TriangleUp(c, 1, 2, 30, 28, kYellow, kYellowEdge);
        c.dc().FillSolidRect(14, 10, 4, 11, kDarkInk);
        c.dc().FillSolidRect(14, 23, 4, 4, kDarkInk);
        break;
    case BoxSign::Stop:
        c.Ellipse(1, 1, 31, 31, kRedEdge, kRed);
        Cross(c, 9, 9, 14, 3, kWhite);
        break;
    }
    return c.Bytes();
}

// The information window's background, laid as a pattern: pale paper with a faint diagonal.
std::vector<uint8_t> InfoBackground()
{
    Canvas c(32, 32, RGB(250, 248, 236));
    for (int i = 0; i < 32; ++i) {
        c.Pixel(i, 31 - i, RGB(238, 234, 212));
        c.Pixel(i, (47 - i) % 32, RGB(244, 241, 224));
    }
    return c.Bytes();
}

// The split bars of the print page, 8 x 8 tiles: a raised grey ridge across the bar (198 for the upright bars,
// shaded from left to right; 200 for the lying ones, shaded from top to bottom).
std::vector<uint8_t> SplitBar(bool upright)
{
    static const COLORREF shades[8] = {RGB(160, 160, 160), RGB(212, 212, 212), RGB(236, 236, 236), RGB(224, 224, 224),
                                       RGB(208, 208, 208), RGB(192, 192, 192), RGB(168, 168, 168), RGB(128, 128, 128)};
    Canvas c(8, 8, shades[0]);
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 8; ++j)
            c.Pixel(upright ? i : j, upright ? j : i, shades[i]);
    return c.Bytes();
}

// The run-information panel's marks, 16 x 16 each on its key: ready, printing, paused, stopped, done, failed,
// waiting, moving.
std::vector<uint8_t> RunInfoIcons()
{
    Canvas c(128, 16, kRunInfoKey);
    c.Ellipse(3, 3, 13, 13, kGreenEdge, kGreen);
    // printing: a blue arrow head pointing right
    for (int x = 0; x < 9; ++x) {
        int half = 6 - x * 6 / 8;
        c.dc().FillSolidRect(16 + 4 + x, 8 - half, 1, 2 * half, x == 8 ? kBlueEdge : kBlue);
    }
    c.dc().FillSolidRect(32 + 4, 3, 3, 10, RGB(224, 128, 24));
    c.dc().FillSolidRect(32 + 9, 3, 3, 10, RGB(224, 128, 24));
    c.Shape(48 + 3, 3, 48 + 13, 13, kRedEdge, kRed, false);
    c.Stamp(64 + 2, 4,
            {
                "          ##",
                "         ###",
                "##      ### ",
                "###    ###  ",
                " ###  ###   ",
                "  ######    ",
                "   ####     ",
                "    ##      ",
            },
            kGreenEdge, kGreenEdge);
    c.Ellipse(80 + 1, 1, 80 + 15, 15, kRedEdge, kRed);
    SmallSign(c, 80, 'x', kWhite);
    c.Ellipse(96 + 1, 1, 96 + 15, 15, RGB(96, 104, 116), kWhite);
    c.dc().FillSolidRect(96 + 7, 4, 2, 5, RGB(48, 56, 68));
    c.dc().FillSolidRect(96 + 8, 7, 4, 2, RGB(48, 56, 68));
    c.dc().FillSolidRect(112 + 2, 7, 8, 2, kBlue);
    for (int x = 0; x < 5; ++x)
        c.dc().FillSolidRect(112 + 9 + x, 3 + x, 1, 10 - 2 * x, kBlue);
    return c.Bytes();
}

// The carriage buttons' arrows, 32 x 32 icons on magenta: up (the carriage rises) and down.
std::vector<uint8_t> CarriageArrow(bool up)
{
    Canvas c(32, 32, kKey);
    if (up) {
        TriangleUp(c, 4, 3, 24, 13, kBlue, kBlueEdge);
        c.Shape(11, 15, 21, 29, kBlueEdge, kBlue, false);
    } else {
        TriangleDown(c, 4, 16, 24, 13, kBlue, kBlueEdge);
        c.Shape(11, 3, 21, 17, kBlueEdge, kBlue, false);
    }
    return c.Bytes();
}

// The head height page's drawing of the carriage-height module, 180 x 135: the carriage over the table and the
// medium, its height travel between the two arrows, and the detector's probe reaching down beside the heads.
std::vector<uint8_t> HeightModule()
{
    constexpr COLORREF kPaper = RGB(244, 246, 250), kSteel = RGB(150, 160, 174), kSteelEdge = RGB(80, 90, 104);
    Canvas c(180, 135, kPaper);
    // The table and the medium on it.
    c.dc().FillSolidRect(10, 118, 160, 10, kSteel);
    c.dc().FillSolidRect(10, 118, 160, 1, kSteelEdge);
    c.dc().FillSolidRect(30, 112, 120, 6, kYellow);
    c.dc().FillSolidRect(30, 112, 120, 1, kYellowEdge);
    // The rail the carriage rides up and down, and the carriage with its heads.
    c.dc().FillSolidRect(86, 4, 8, 60, kSteel);
    c.dc().FillSolidRect(86, 4, 1, 60, kSteelEdge);
    c.dc().FillSolidRect(93, 4, 1, 60, kSteelEdge);
    c.dc().FillSolidRect(60, 40, 60, 36, kBlue);
    c.dc().FillSolidRect(60, 40, 60, 1, kBlueEdge);
    c.dc().FillSolidRect(60, 75, 60, 1, kBlueEdge);
    for (int h = 0; h < 4; ++h)
        c.dc().FillSolidRect(66 + h * 13, 76, 9, 10, kDarkInk);
    // The detector's probe beside the heads, reaching towards the medium.
    c.dc().FillSolidRect(124, 50, 6, 50, kRed);
    c.dc().FillSolidRect(124, 100, 6, 4, kRedEdge);
    // The height travel: up above the carriage, down below.
    TriangleUp(c, 20, 30, 20, 12, kGreen, kGreenEdge);
    c.dc().FillSolidRect(28, 42, 4, 24, kGreen);
    TriangleDown(c, 20, 78, 20, 12, kGreen, kGreenEdge);
    c.dc().FillSolidRect(28, 66, 4, 12, kGreen);
    return c.Bytes();
}

// ---- The calibration wizard: its start header, its introduction picture and one header a step.

constexpr int kWizardWidth = 800, kWizardHeaderHeight = 80, kWizardIntroHeight = 260;
constexpr COLORREF kWizardBand = RGB(226, 234, 246), kWizardEdge = RGB(70, 100, 140), kWizardSheet = RGB(252, 252, 248);
constexpr COLORREF kSteelGrey = RGB(150, 160, 174);
// The reference colour and the colours under test of the drawn patterns.
constexpr COLORREF kPatternInks[] = {RGB(20, 20, 20), RGB(0, 150, 200), RGB(200, 40, 140), RGB(230, 190, 0)};

// The header band every wizard header shares: a light band with a dark rule at the foot and a step marker on the
// left (a filled disc for each step done, a ring for the steps still to come; none at the start).
void WizardBand(Canvas& c, int step)
{
    c.dc().FillSolidRect(0, kWizardHeaderHeight - 3, kWizardWidth, 3, kWizardEdge);
    if (step >= 0)
        for (int i = 0; i < 6; ++i) {
            const int x = 14 + 18 * i;
            c.Ellipse(x, 32, x + 12, 44, kWizardEdge, i <= step ? kWizardEdge : kWizardBand);
        }
}

// A sheet on the header's right, where each step's pattern is drawn.
void WizardSheet(Canvas& c)
{
    c.Shape(480, 8, 780, 70, kWizardEdge, kWizardSheet, false);
}

// The start header: the printer's carriage over a sheet with every step's marks in a row.
std::vector<uint8_t> WizardStartHeader()
{
    Canvas c(kWizardWidth, kWizardHeaderHeight, kWizardBand);
    WizardBand(c, -1);
    WizardSheet(c);
    c.dc().FillSolidRect(470, 18, 320, 6, kSteelGrey);
    c.Shape(600, 10, 660, 34, kBlueEdge, kBlue, true);
    for (int i = 0; i < 4; ++i)
        c.dc().FillSolidRect(500 + 70 * i, 44, 40, 16, kPatternInks[i]);
    TriangleUp(c, 24, 22, 36, 30, kGreen, kGreenEdge);
    return c.Bytes();
}

// The introduction: a sheet of printed patterns under the carriage, a magnifier over a scale whose marks line up
// in the middle.
std::vector<uint8_t> WizardIntroduction()
{
    Canvas c(kWizardWidth, kWizardIntroHeight, kWhite);
    c.Shape(60, 40, 520, 240, kWizardEdge, kWizardSheet, false);
    c.dc().FillSolidRect(30, 20, 520, 10, kSteelGrey);
    c.Shape(200, 6, 300, 44, kBlueEdge, kBlue, true);
    // Blocks of the four inks, then two scales: the upper row's period one step shorter than the lower's.
    for (int i = 0; i < 4; ++i)
        c.dc().FillSolidRect(90 + 100 * i, 70, 80, 40, kPatternInks[i]);
    for (int i = 0; i <= 20; ++i) {
        c.dc().FillSolidRect(90 + 20 * i, 140, 2, 30, kPatternInks[0]);
        c.dc().FillSolidRect(110 + 19 * i, 172, 2, 30, kPatternInks[1]);
    }
    // The magnifier over the mark that lines up (the tenth of each row).
    c.Ellipse(560, 90, 720, 250, kWizardEdge, kWhite);
    c.dc().FillSolidRect(636, 120, 8, 60, kPatternInks[0]);
    c.dc().FillSolidRect(636, 184, 8, 50, kPatternInks[1]);
    c.dc().FillSolidRect(520, 180, 50, 4, kWizardEdge);
    return c.Bytes();
}

// A step's header: the band with the step marked, and on the sheet the step's pattern.
std::vector<uint8_t> WizardStepHeader(int step)
{
    Canvas c(kWizardWidth, kWizardHeaderHeight, kWizardBand);
    WizardBand(c, step);
    WizardSheet(c);
    switch (step) {
    case 0: // vertical step: the lower end of one pass beside the upper end of the next
        c.dc().FillSolidRect(500, 16, 260, 20, kPatternInks[0]);
        c.dc().FillSolidRect(500, 40, 260, 20, kPatternInks[1]);
        for (int i = 0; i < 10; ++i)
            c.dc().FillSolidRect(506 + 26 * i, 36, 2, 4, kPatternInks[2]);
        break;
    case 1: // step: bars of two passes, one of them lined up
        for (int i = 0; i < 9; ++i) {
            c.dc().FillSolidRect(496 + 30 * i, 20, 20, 3, kPatternInks[0]);
            c.dc().FillSolidRect(500 + 30 * i, 20 + 4 * (i - 4) + 20, 20, 3, kPatternInks[1]);
        }
        break;
    case 2: // colour offset, first direction: the scales and an arrow to the right
    case 3: // colour offset, second direction: the arrow to the left
        for (int i = 0; i < 12; ++i) {
            c.dc().FillSolidRect(500 + 22 * i, 14, 2, 20, kPatternInks[0]);
            c.dc().FillSolidRect(502 + 21 * i, 36, 2, 20, kPatternInks[1 + i % 3]);
        }
        c.dc().FillSolidRect(40, 56, 300, 4, kWizardEdge);
        if (step == 2)
            TriangleDown(c, 330, 46, 24, 24, kWizardEdge, kWizardEdge);
        else
            TriangleDown(c, 26, 46, 24, 24, kWizardEdge, kWizardEdge);
        break;
    case 4: // head Y offset: a reference row over bars each a line lower
        c.dc().FillSolidRect(500, 20, 260, 3, kPatternInks[0]);
        for (int i = 0; i < 11; ++i)
            c.dc().FillSolidRect(500 + 24 * i, 18 + 2 * i, 16, 3, kPatternInks[1 + i % 3]);
        break;
    default: // bidirectional: marks of both directions over one band, the arrows both ways
        for (int i = 0; i < 12; ++i) {
            c.dc().FillSolidRect(500 + 22 * i, 14, 2, 20, kPatternInks[0]);
            c.dc().FillSolidRect(502 + 21 * i, 36, 2, 20, kPatternInks[0]);
        }
        TriangleUp(c, 40, 20, 24, 24, kGreen, kGreenEdge);
        TriangleDown(c, 80, 36, 24, 24, kGreen, kGreenEdge);
        break;
    }
    return c.Bytes();
}

// ---- The main window.

// The main window's frame: a wide top band for the logo and the toolbar, a left column for the page tabs, a right
// column for the move pad and the start-up check list, a bottom band for the menu button, the message line and
// the run information. The heights set where the frame puts its boxes: the right piece's, under the move pad, the
// top of the start-up list's box; the bottom pieces' (the bottom-left one is the band under the page, the bottom
// one the band under the work area), the status band's box in the right column just above the message line.
constexpr int kMainTop = 150, kMainLeft = 140, kMainRight = 300, kMainRightHeight = 80, kMainBottomLeft = 140,
              kMainBottom = 90, kMainBottomRight = 310;
constexpr COLORREF kMainBand = RGB(214, 226, 240), kMainBandDeep = RGB(168, 190, 218), kMainEdge = RGB(70, 100, 140);
constexpr COLORREF kMainPanel = RGB(236, 241, 248);
// The buttons' colour key and faces.
constexpr COLORREF kButtonKey = 0xEDD4BE;
constexpr COLORREF kButtonFace = RGB(72, 120, 184), kButtonEdge = RGB(36, 70, 120), kButtonOn = RGB(240, 160, 40),
                   kButtonOff = RGB(170, 176, 186), kButtonOffEdge = RGB(120, 126, 136);

enum class MainPiece { TopLeft, Top, TopRight, Left, Centre, Right, BottomLeft, Bottom, BottomRight };

std::vector<uint8_t> MainFramePiece(MainPiece piece)
{
    int cx = 8, cy = 8;
    switch (piece) {
    case MainPiece::TopLeft:
        cx = kMainLeft, cy = kMainTop;
        break;
    case MainPiece::Top:
        cy = kMainTop;
        break;
    case MainPiece::TopRight:
        cx = kMainRight, cy = kMainTop;
        break;
    case MainPiece::Left:
        cx = kMainLeft;
        break;
    case MainPiece::Centre:
        cx = 64, cy = 64;
        break;
    case MainPiece::Right:
        cx = kMainRight, cy = kMainRightHeight;
        break;
    case MainPiece::BottomLeft:
        cx = kMainLeft, cy = kMainBottomLeft;
        break;
    case MainPiece::Bottom:
        cy = kMainBottom;
        break;
    case MainPiece::BottomRight:
        cx = kMainRight, cy = kMainBottomRight;
        break;
    }
    if (piece == MainPiece::Centre) return Canvas(cx, cy, kMainPanel).Bytes();
    Canvas c(cx, cy, kMainBand);
    const bool top = piece == MainPiece::TopLeft || piece == MainPiece::Top || piece == MainPiece::TopRight;
    if (top) {
        c.VerticalBlend(0, 40, kMainBandDeep, kMainBand);
        c.dc().FillSolidRect(0, cy - 1, cx, 1, kMainEdge);
    }
    const bool bottom = piece == MainPiece::BottomLeft || piece == MainPiece::Bottom || piece == MainPiece::BottomRight;
    if (bottom) c.dc().FillSolidRect(0, 0, cx, 1, kMainEdge);
    if (piece == MainPiece::Left || piece == MainPiece::TopLeft || piece == MainPiece::BottomLeft)
        c.dc().FillSolidRect(cx - 1, top ? cy - 1 : 0, 1, top ? 1 : cy, kMainEdge);
    if (piece == MainPiece::Right || piece == MainPiece::TopRight || piece == MainPiece::BottomRight)
        c.dc().FillSolidRect(0, top ? cy - 1 : 0, 1, top ? 1 : cy, kMainEdge);
    return c.Bytes();
}

// The toolbar's and the move pad's signs, drawn in white on the button's face.
enum class ButtonSign {
    Print,
    Pause,
    Stop,
    EdgeFind,
    Flash,
    Clean,
    Home,
    Shove,
    Uncapped,
    Capped,
    Exit,
    Left,
    Right,
    FeedOut,
    FeedIn
};

// A triangle pointing left (or right) in the box (x0, y0, w, h): columns widen from the apex.
void TriangleSideways(Canvas& c, int x0, int y0, int w, int h, bool left, COLORREF fill)
{
    for (int x = 0; x < w; ++x) {
        const int half = 1 + (h / 2 - 1) * x / (w - 1);
        const int column = left ? x0 + x : x0 + w - 1 - x;
        c.dc().FillSolidRect(column, y0 + h / 2 - half, 1, 2 * half, fill);
    }
}

// An ink drop: a round bottom under a point.
void Drop(Canvas& c, int x0, int y0, int w, COLORREF fill, COLORREF edge)
{
    TriangleUp(c, x0, y0, w, w / 2 + 2, fill, fill);
    c.Ellipse(x0, y0 + w / 3, x0 + w, y0 + w / 3 + w, edge, fill);
}

void DrawSign(Canvas& c, ButtonSign sign, COLORREF face)
{
    auto fill = [&](int l, int t, int r, int b) { c.dc().FillSolidRect(l, t, r - l, b - t, kWhite); };
    switch (sign) {
    case ButtonSign::Print: // a printer: the sheet going in, the body, the sheet coming out
        fill(30, 14, 50, 22);
        c.Shape(22, 22, 58, 40, kWhite, kWhite, true, 4);
        c.dc().FillSolidRect(26, 30, 28, 3, face);
        fill(30, 36, 50, 48);
        c.dc().FillSolidRect(33, 40, 14, 2, face);
        break;
    case ButtonSign::Pause:
        fill(28, 16, 36, 46);
        fill(44, 16, 52, 46);
        break;
    case ButtonSign::Stop:
        fill(26, 16, 54, 44);
        break;
    case ButtonSign::EdgeFind: // an arrow to the sheet's edge
        fill(48, 12, 54, 48);
        fill(22, 28, 38, 32);
        TriangleSideways(c, 36, 22, 10, 16, false, kWhite);
        break;
    case ButtonSign::Flash: // drops spraying from a nozzle bar
        fill(22, 12, 58, 18);
        for (int i = 0; i < 3; ++i)
            Drop(c, 24 + 11 * i, 24 + (i % 2) * 8, 10, kWhite, kWhite);
        break;
    case ButtonSign::Clean: // a drop over a wiper
        Drop(c, 31, 12, 18, kWhite, kWhite);
        fill(22, 42, 58, 46);
        break;
    case ButtonSign::Home: // a house
        TriangleUp(c, 20, 12, 40, 16, kWhite, kWhite);
        fill(26, 28, 54, 48);
        c.dc().FillSolidRect(36, 36, 8, 12, face);
        break;
    case ButtonSign::Shove: // pressed down onto a drop
        fill(36, 10, 44, 20);
        TriangleDown(c, 30, 20, 20, 8, kWhite, kWhite);
        Drop(c, 32, 30, 16, kWhite, kWhite);
        break;
    case ButtonSign::Uncapped: // the head above its open cap
    case ButtonSign::Capped: { // the head down in the cap
        const int head = sign == ButtonSign::Capped ? 26 : 12;
        fill(28, head, 52, head + 12);
        fill(22, 34, 26, 48);
        fill(54, 34, 58, 48);
        fill(22, 44, 58, 48);
        break;
    }
    case ButtonSign::Exit: // a door and an arrow out of it
        c.Shape(22, 12, 42, 48, kWhite, face, false);
        fill(36, 28, 50, 32);
        TriangleSideways(c, 48, 22, 10, 16, false, kWhite);
        break;
    case ButtonSign::Left:
    case ButtonSign::Right: { // an arrow: its head, then its shaft
        const bool left = sign == ButtonSign::Left;
        TriangleSideways(c, left ? 22 : 40, 14, 18, 32, left, kWhite);
        fill(left ? 40 : 22, 24, left ? 58 : 40, 36);
        break;
    }
    case ButtonSign::FeedOut:
        TriangleUp(c, 24, 12, 32, 18, kWhite, kWhite);
        fill(34, 30, 46, 48);
        break;
    case ButtonSign::FeedIn:
        TriangleDown(c, 24, 30, 32, 18, kWhite, kWhite);
        fill(34, 12, 46, 30);
        break;
    }
}

// A toolbar or move-pad button: a rounded face on the colour key with its sign; the button draws its own text
// below.
std::vector<uint8_t> MainButton(COLORREF face, COLORREF edge, ButtonSign sign)
{
    Canvas c(80, 90, kButtonKey);
    c.Shape(14, 4, 66, 56, edge, face, true, 12);
    DrawSign(c, sign, face);
    return c.Bytes();
}

// The menu button: a round face with three bars.
std::vector<uint8_t> MenuButton()
{
    Canvas c(120, 120, kButtonKey);
    c.Ellipse(10, 10, 110, 110, kButtonEdge, kButtonFace);
    for (int i = 0; i < 3; ++i)
        c.dc().FillSolidRect(35, 40 + 16 * i, 50, 8, kWhite);
    return c.Bytes();
}

// The connection pictures, 45 x 28 each: connected (green), not connected (red), extended device (blue).
std::vector<uint8_t> ConnectionStrip()
{
    Canvas c(135, 28, kKey);
    const COLORREF fills[3] = {kGreen, kRed, kBlue}, edges[3] = {kGreenEdge, kRedEdge, kBlueEdge};
    for (int i = 0; i < 3; ++i) {
        c.Shape(45 * i + 2, 4, 45 * i + 43, 24, edges[i], fills[i], true, 8);
        c.dc().FillSolidRect(45 * i + 14, 12, 17, 4, kWhite);
    }
    return c.Bytes();
}

// A page tab, 100 x 100, in its normal, hot or chosen state.
std::vector<uint8_t> MainTab(int state)
{
    const COLORREF fills[3] = {RGB(196, 212, 232), RGB(220, 232, 246), RGB(250, 252, 255)};
    Canvas c(100, 100, kMainBand);
    c.Shape(4, 4, 96, 96, kMainEdge, fills[state], true, 14);
    return c.Bytes();
}

// The maintenance view's current tab: a 16 x 24 tile, a soft vertical gradient in light blue (the strip and the
// other tabs take the small grid header cell's picture).
std::vector<uint8_t> MaintTabCurrent()
{
    Canvas c(16, 24, kKey);
    for (int y = 0; y < 24; ++y) {
        const int shade = 24 - y;
        c.dc().FillSolidRect(0, y, 16, 1, RGB(200 + shade, 222 + shade / 2, 250));
    }
    return c.Bytes();
}

// The program's icon.
std::vector<uint8_t> MainIcon()
{
    Canvas c(32, 32, kKey);
    c.Shape(2, 6, 30, 26, kBlueEdge, kBlue, true, 6);
    c.dc().FillSolidRect(8, 12, 16, 8, kWhite);
    return c.Bytes();
}

// The print queue's task icon (also the preview list's picture of a file it cannot show): a sheet with a
// folded corner and printed bands, on the key.
std::vector<uint8_t> TaskIcon()
{
    Canvas c(32, 32, kKey);
    c.Shape(6, 2, 27, 30, kBlueEdge, kWhite, false);
    for (int i = 0; i < 5; ++i)
        c.dc().FillSolidRect(10, 10 + 4 * i, i == 4 ? 8 : 13, 2, i % 2 ? kGreen : kBlue);
    // The folded corner.
    for (int i = 0; i < 6; ++i) {
        c.dc().FillSolidRect(26 - 6 + i, 2 + i, 6 - i, 1, kKey);
        c.Pixel(26 - 6 + i, 2 + i, kBlueEdge);
    }
    c.dc().FillSolidRect(20, 8, 7, 1, kBlueEdge);
    return c.Bytes();
}

// The task settings dialog's icon: a sheet with three setting sliders, on the key.
std::vector<uint8_t> TaskSettingsIcon()
{
    Canvas c(32, 32, kKey);
    c.Shape(4, 2, 28, 30, kBlueEdge, kWhite, false);
    const int knobs[3] = {10, 19, 14};
    for (int i = 0; i < 3; ++i) {
        const int y = 9 + 7 * i;
        c.dc().FillSolidRect(8, y, 16, 2, kBlueEdge);
        c.Shape(knobs[i] - 2, y - 3, knobs[i] + 3, y + 5, kGreenEdge, kGreen, false);
    }
    return c.Bytes();
}

// The queue rows' state marks, 16 x 16 each on the key: 0 waiting (a clock), 1 printing (a play mark),
// 2 paused (two bars), 3 stopped (a square), 4 done (a tick), 5 interrupted (a resume arrow).
std::vector<uint8_t> QueueStates()
{
    Canvas c(96, 16, kKey);
    c.Ellipse(1, 1, 15, 15, RGB(90, 98, 110), RGB(230, 234, 240));
    c.dc().FillSolidRect(7, 4, 2, 5, kDarkInk);
    c.dc().FillSolidRect(7, 8, 4, 2, kDarkInk);
    for (int y = 0; y < 12; ++y) {
        const int w = 1 + (y < 6 ? y : 11 - y);
        c.dc().FillSolidRect(16 + 4, 2 + y, w, 1, kGreen);
        c.Pixel(16 + 4 + w - 1, 2 + y, kGreenEdge);
    }
    c.dc().FillSolidRect(32 + 3, 2, 4, 12, RGB(225, 100, 0));
    c.dc().FillSolidRect(32 + 9, 2, 4, 12, RGB(225, 100, 0));
    c.Shape(48 + 3, 3, 48 + 13, 13, kRedEdge, kRed, false);
    for (int i = 0; i < 4; ++i)
        c.dc().FillSolidRect(64 + 3 + i, 7 + i, 2, 2, kGreenEdge);
    for (int i = 0; i < 6; ++i)
        c.dc().FillSolidRect(64 + 7 + i, 10 - i * 1, 2, 2, kGreenEdge);
    c.Ellipse(80 + 1, 1, 80 + 15, 15, kYellowEdge, kYellow);
    TriangleUp(c, 80 + 4, 4, 8, 5, kDarkInk, kDarkInk);
    c.dc().FillSolidRect(80 + 7, 9, 2, 4, kDarkInk);
    return c.Bytes();
}

// The grids' header cells, one picture a range of cell heights: a pale blue-grey band, lighter at the top, as
// tall as the tallest cell of its range, so that a cell never repeats it downwards.
std::vector<uint8_t> GridHeaderCell(int height)
{
    Canvas c(8, height, RGB(214, 222, 232));
    c.VerticalBlend(0, height, RGB(244, 247, 251), RGB(206, 215, 228));
    return c.Bytes();
}

// The queue header's marks, 16 x 16 on the key: the id column's number sign, the name column's sheet.
std::vector<uint8_t> HeaderMark(bool id)
{
    Canvas c(16, 16, kKey);
    if (id) {
        c.dc().FillSolidRect(5, 2, 2, 12, kBlueEdge);
        c.dc().FillSolidRect(10, 2, 2, 12, kBlueEdge);
        c.dc().FillSolidRect(2, 5, 12, 2, kBlueEdge);
        c.dc().FillSolidRect(2, 10, 12, 2, kBlueEdge);
    } else {
        c.Shape(3, 1, 13, 15, kBlueEdge, kWhite, false);
        for (int i = 0; i < 3; ++i)
            c.dc().FillSolidRect(5, 4 + 3 * i, 6, 1, kBlue);
    }
    return c.Bytes();
}

// The work view's buttons, 32 x 32 on the key: the glyph in its colours for the state (0 normal, 1 hot, 2
// disabled). Glyphs: 0 open files (a folder), 1 double print (two sheets), 2 start from the carriage (the carriage
// over a marker), 3 nozzle status (a head over rows of dots).
std::vector<uint8_t> WorkButton(int glyph, int state)
{
    Canvas c(32, 32, kKey);
    const COLORREF grey = RGB(150, 150, 150), greyEdge = RGB(110, 110, 110);
    const bool off = state == 2;
    const COLORREF fill = off ? grey : state == 1 ? RGB(92, 150, 226) : kBlue;
    const COLORREF edge = off ? greyEdge : kBlueEdge;
    const COLORREF accent = off ? greyEdge : state == 1 ? RGB(250, 214, 60) : kYellow;
    switch (glyph) {
    case 0:
        c.Shape(3, 6, 15, 12, edge, accent, false);
        c.Shape(3, 9, 29, 27, edge, accent, false);
        c.dc().FillSolidRect(6, 13, 20, 2, edge);
        break;
    case 1:
        c.Shape(4, 3, 20, 23, edge, kWhite, false);
        c.Shape(12, 9, 28, 29, edge, fill, false);
        break;
    case 2:
        c.Shape(4, 5, 28, 17, edge, fill, true, 4);
        c.dc().FillSolidRect(9, 9, 14, 3, kWhite);
        TriangleDown(c, 10, 20, 12, 6, accent, edge);
        c.dc().FillSolidRect(4, 28, 24, 2, edge);
        break;
    default:
        c.Shape(8, 3, 24, 13, edge, fill, false);
        for (int row = 0; row < 3; ++row)
            for (int i = 0; i < 5; ++i)
                c.dc().FillSolidRect(7 + 4 * i, 17 + 4 * row, 2, 2, row == 1 && i == 2 ? kRed : edge);
        break;
    }
    return c.Bytes();
}

// ---- The program folder's own pictures.

// The OEM's logo above the page tabs, on the buttons' key (the window leaves that colour out): a rounded badge with
// three ink drops over a white band.
std::vector<uint8_t> OemLogo()
{
    Canvas c(128, 64, kButtonKey);
    c.Shape(2, 4, 126, 60, kMainEdge, kBlue, true, 18);
    c.dc().FillSolidRect(12, 40, 104, 8, kWhite);
    const COLORREF drops[3] = {RGB(0, 170, 220), RGB(220, 40, 140), kYellow};
    for (int i = 0; i < 3; ++i) {
        const int x = 22 + 32 * i;
        c.Ellipse(x, 14, x + 20, 34, kBlueEdge, drops[i]);
        TriangleUp(c, x + 4, 8, 12, 8, drops[i], drops[i]);
    }
    return c.Bytes();
}

// The product mark at the work area's bottom-right corner, on the work area's colour: a wide printer with a sheet
// of colour bands coming out of it.
std::vector<uint8_t> OemProductLogo()
{
    Canvas c(240, 120, kMainPanel);
    c.Shape(20, 20, 220, 62, kMainEdge, kBlue, true, 10);
    c.dc().FillSolidRect(34, 30, 60, 8, kWhite);
    c.Shape(40, 56, 200, 106, kBlueEdge, kWhite, false);
    const COLORREF bands[4] = {RGB(0, 170, 220), RGB(220, 40, 140), kYellow, RGB(40, 40, 40)};
    for (int i = 0; i < 4; ++i)
        c.dc().FillSolidRect(52, 66 + 9 * i, 136, 6, bands[i]);
    c.dc().FillSolidRect(30, 62, 8, 50, kMainEdge);
    c.dc().FillSolidRect(202, 62, 8, 50, kMainEdge);
    return c.Bytes();
}

// The picture the window shows while it goes at exit: the frame's colours with a round power mark.
std::vector<uint8_t> OemExitShow()
{
    Canvas c(320, 200, kMainPanel);
    c.VerticalBlend(0, 60, kMainBandDeep, kMainPanel);
    c.Ellipse(110, 50, 210, 150, kMainEdge, kBlue);
    c.Ellipse(126, 66, 194, 134, kMainEdge, kMainPanel);
    c.dc().FillSolidRect(150, 40, 20, 30, kMainPanel);
    c.dc().FillSolidRect(154, 44, 12, 56, kBlue);
    return c.Bytes();
}

// The page tabs' picture strip, 100 x 100 a tab on the buttons' key: print options (three sliders), the file
// browser (a folder), the work view (a sheet under the carriage), maintenance (a wrench).
std::vector<uint8_t> TabStrip()
{
    Canvas c(400, 100, kButtonKey);
    // Print options.
    for (int i = 0; i < 3; ++i) {
        const int y = 18 + 16 * i, knob = 30 + 18 * ((i + 1) % 3);
        c.dc().FillSolidRect(16, y, 68, 4, kBlueEdge);
        c.Shape(knob - 5, y - 6, knob + 6, y + 10, kBlueEdge, kYellow, true, 4);
    }
    // File browser.
    c.Shape(116, 14, 146, 26, kYellowEdge, kYellow, false);
    c.Shape(116, 22, 184, 66, kYellowEdge, kYellow, false);
    c.dc().FillSolidRect(122, 30, 56, 3, kYellowEdge);
    // Work view.
    c.Shape(222, 30, 278, 68, kBlueEdge, kWhite, false);
    for (int i = 0; i < 3; ++i)
        c.dc().FillSolidRect(228, 40 + 8 * i, 44, 4, i == 1 ? kGreen : kBlue);
    c.Shape(216, 12, 284, 26, kMainEdge, kBlue, true, 6);
    TriangleDown(c, 244, 26, 12, 6, kYellow, kYellowEdge);
    // Maintenance.
    c.Ellipse(316, 12, 348, 44, kMainEdge, kSteelGrey);
    c.Ellipse(326, 22, 338, 34, kMainEdge, kButtonKey);
    c.dc().FillSolidRect(326, 10, 12, 14, kButtonKey);
    for (int i = 0; i < 30; ++i)
        c.dc().FillSolidRect(340 + i, 38 + i, 8, 6, kSteelGrey);
    return c.Bytes();
}

// The message line's help button: a blue round mark with a white question sign, on the icon key.
std::vector<uint8_t> MessageHelpIcon()
{
    Canvas c(24, 24, kKey);
    c.Ellipse(1, 1, 23, 23, kBlueEdge, kBlue);
    c.Stamp(8, 5, {"..##..", ".#..#.", "....#.", "...#..", "..#...", "..#...", "......", "..#...", "..#..."}, kWhite,
            kBlue);
    return c.Bytes();
}

// The print records button: a sheet with the rows of a list, on the icon key.
std::vector<uint8_t> PrintListIcon()
{
    Canvas c(24, 24, kKey);
    c.Shape(3, 1, 21, 23, kBlueEdge, kWhite, false);
    for (int i = 0; i < 4; ++i) {
        c.dc().FillSolidRect(6, 5 + 4 * i, 2, 2, kGreenEdge);
        c.dc().FillSolidRect(9, 5 + 4 * i, 9, 2, kBlue);
    }
    return c.Bytes();
}

uint16_t Le16(const std::vector<uint8_t>& b, size_t at)
{
    return uint16_t(b[at] | b[at + 1] << 8);
}
uint32_t Le32(const std::vector<uint8_t>& b, size_t at)
{
    return uint32_t(Le16(b, at)) | uint32_t(Le16(b, at + 2)) << 16;
}
void Put16(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    Put16(out, v);
    Put16(out, v >> 16);
}

// An icon file of one 32-bit picture made from a bottom-up 24-bit BMP: the key colour becomes fully transparent
// (alpha 0 and set in the mask), every other pixel opaque.
std::vector<uint8_t> IconFile(const std::vector<uint8_t>& bmp, COLORREF key)
{
    const uint32_t bits = Le32(bmp, 10), cx = Le32(bmp, 18), cy = Le32(bmp, 22);
    const uint32_t stride = (cx * 3 + 3) & ~3u, maskStride = ((cx + 31) / 32) * 4;
    const uint32_t imageBytes = 40 + cx * cy * 4 + maskStride * cy;
    std::vector<uint8_t> out;
    Put16(out, 0); // the directory: reserved, type 1 (icon), one picture
    Put16(out, 1);
    Put16(out, 1);
    out.push_back(uint8_t(cx)); // the entry: size, no palette, planes 1, 32 bits, bytes, offset
    out.push_back(uint8_t(cy));
    out.push_back(0);
    out.push_back(0);
    Put16(out, 1);
    Put16(out, 32);
    Put32(out, imageBytes);
    Put32(out, 6 + 16);
    Put32(out, 40); // the picture's header: twice the height (colour rows, then the mask's)
    Put32(out, cx);
    Put32(out, cy * 2);
    Put16(out, 1);
    Put16(out, 32);
    Put32(out, 0);
    Put32(out, cx * cy * 4 + maskStride * cy);
    for (int i = 0; i < 4; ++i)
        Put32(out, 0);
    std::vector<uint8_t> mask(size_t(maskStride) * cy, 0);
    for (uint32_t y = 0; y < cy; ++y)
        for (uint32_t x = 0; x < cx; ++x) {
            const size_t at = bits + size_t(y) * stride + size_t(x) * 3;
            const uint8_t b = bmp[at], g = bmp[at + 1], r = bmp[at + 2];
            const bool clear = RGB(r, g, b) == key;
            out.push_back(clear ? 0 : b);
            out.push_back(clear ? 0 : g);
            out.push_back(clear ? 0 : r);
            out.push_back(clear ? 0 : 255);
            if (clear) mask[size_t(y) * maskStride + x / 8] |= uint8_t(0x80 >> (x % 8));
        }
    out.insert(out.end(), mask.begin(), mask.end());
    return out;
}

} // namespace

const std::vector<Picture>& Pictures()
{
    const int xpT = kXPLook.titleHeight, xpS = kXPLook.sideWidth, xpB = kXPLook.bottomHeight;
    const int inT = kInfoLook.titleHeight, inS = kInfoLook.sideWidth, inB = kInfoLook.bottomHeight;
    static const std::vector<Picture> list = {
        {224, "xp_frame_bottom.bmp", 8, xpB, "BITMAP"},
        {225, "xp_frame_bottom_left.bmp", 8, xpB, "BITMAP"},
        {226, "xp_frame_bottom_right.bmp", 8, xpB, "BITMAP"},
        {228, "xp_frame_left.bmp", xpS, 8, "BITMAP"},
        {229, "xp_frame_right.bmp", xpS, 8, "BITMAP"},
        {230, "xp_frame_top.bmp", 8, xpT, "BITMAP"},
        {231, "xp_frame_top_left.bmp", xpT, xpT, "BITMAP"},
        {232, "xp_frame_top_right.bmp", xpT, xpT, "BITMAP"},
        {152, "info_frame_bottom_left.bmp", 8, inB, "BITMAP"},
        {155, "info_frame_bottom.bmp", 8, inB, "BITMAP"},
        {156, "info_frame_bottom_right.bmp", 8, inB, "BITMAP"},
        {157, "info_frame_left.bmp", inS, 8, "BITMAP"},
        {158, "info_frame_right.bmp", inS, 8, "BITMAP"},
        {165, "info_frame_top_left.bmp", inT, inT, "BITMAP"},
        {167, "info_frame_top.bmp", 8, inT, "BITMAP"},
        {168, "info_frame_top_right.bmp", inT, inT, "BITMAP"},
        {169, "info_background.bmp", 32, 32, "BITMAP"},
        {198, "split_bar_upright.bmp", 8, 8, "BITMAP"},
        {200, "split_bar_lying.bmp", 8, 8, "BITMAP"},
        {205, "run_info_icons.bmp", 128, 16, "BITMAP"},
        {210, "message_levels.bmp", 64, 16, "BITMAP"},
        {214, "box_other.bmp", 32, 32, "BITMAP"},
        {215, "box_question.bmp", 32, 32, "BITMAP"},
        {216, "box_exclamation.bmp", 32, 32, "BITMAP"},
        {217, "box_stop.bmp", 32, 32, "BITMAP"},
        {3007, "carriage_down.bmp", 32, 32, "ICON"},
        {3010, "carriage_up.bmp", 32, 32, "ICON"},
        {299, "height_module.bmp", 180, 135, "BITMAP"},
        {143, "main_frame_top_left.bmp", kMainLeft, kMainTop, "BITMAP"},
        {141, "main_frame_top.bmp", 8, kMainTop, "BITMAP"},
        {145, "main_frame_top_right.bmp", kMainRight, kMainTop, "BITMAP"},
        {146, "main_frame_left.bmp", kMainLeft, 8, "BITMAP"},
        {137, "main_frame_centre.bmp", 64, 64, "BITMAP"},
        {140, "main_frame_right.bmp", kMainRight, kMainRightHeight, "BITMAP"},
        {130, "main_frame_bottom_left.bmp", kMainLeft, kMainBottomLeft, "BITMAP"},
        {133, "main_frame_bottom.bmp", 8, kMainBottom, "BITMAP"},
        {134, "main_frame_bottom_right.bmp", kMainRight, kMainBottomRight, "BITMAP"},
        {207, "main_menu.bmp", 120, 120, "BITMAP"},
        {219, "main_connection.bmp", 135, 28, "BITMAP"},
        {196, "main_tab.bmp", 100, 100, "BITMAP"},
        {206, "main_tab_hot.bmp", 100, 100, "BITMAP"},
        {197, "main_tab_chosen.bmp", 100, 100, "BITMAP"},
        {129, "main_icon.bmp", 32, 32, "ICON"},
        {192, "maint_tab_current.bmp", 16, 24, "BITMAP"},
        // The toolbar's and the move pad's buttons, each with its sign (the button draws its own text below it):
        // the face, the disabled face, the flash button's face while flashing is on, the capping button's capped
        // and uncapped faces.
        {135, "queue_task.bmp", 32, 32, "ICON"},
        {164, "task_settings.bmp", 32, 32, "ICON"},
        {202, "queue_states.bmp", 96, 16, "BITMAP"},
        {204, "queue_head_id.bmp", 16, 16, "BITMAP"},
        {149, "queue_head_name.bmp", 16, 16, "BITMAP"},
        {1, "button_home.bmp", 80, 90, "BITMAP"},
        {234, "button_home_off.bmp", 80, 90, "BITMAP"},
        {236, "button_clean.bmp", 80, 90, "BITMAP"},
        {235, "button_clean_off.bmp", 80, 90, "BITMAP"},
        {238, "button_print.bmp", 80, 90, "BITMAP"},
        {237, "button_print_off.bmp", 80, 90, "BITMAP"},
        {240, "button_feed_in.bmp", 80, 90, "BITMAP"},
        {239, "button_feed_in_off.bmp", 80, 90, "BITMAP"},
        {242, "button_flash.bmp", 80, 90, "BITMAP"},
        {241, "button_flash_off.bmp", 80, 90, "BITMAP"},
        {243, "button_flash_on.bmp", 80, 90, "BITMAP"},
        {245, "button_left.bmp", 80, 90, "BITMAP"},
        {244, "button_left_off.bmp", 80, 90, "BITMAP"},
        {248, "button_right.bmp", 80, 90, "BITMAP"},
        {247, "button_right_off.bmp", 80, 90, "BITMAP"},
        {250, "button_stop_move.bmp", 80, 90, "BITMAP"},
        {249, "button_stop_move_off.bmp", 80, 90, "BITMAP"},
        {252, "button_feed_out.bmp", 80, 90, "BITMAP"},
        {251, "button_feed_out_off.bmp", 80, 90, "BITMAP"},
        {253, "button_edge_find.bmp", 80, 90, "BITMAP"},
        {246, "button_edge_find_off.bmp", 80, 90, "BITMAP"},
        {255, "button_pause.bmp", 80, 90, "BITMAP"},
        {254, "button_pause_off.bmp", 80, 90, "BITMAP"},
        {260, "button_stop.bmp", 80, 90, "BITMAP"},
        {259, "button_stop_off.bmp", 80, 90, "BITMAP"},
        {263, "button_shove.bmp", 80, 90, "BITMAP"},
        {264, "button_shove_off.bmp", 80, 90, "BITMAP"},
        {305, "button_uncapped.bmp", 80, 90, "BITMAP"},
        {292, "button_capping_off.bmp", 80, 90, "BITMAP"},
        {306, "button_capped.bmp", 80, 90, "BITMAP"},
        {311, "button_exit.bmp", 80, 90, "BITMAP"},
        {310, "button_exit_off.bmp", 80, 90, "BITMAP"},
        {191, "grid_header_40.bmp", 8, 40, "BITMAP"},
        {194, "grid_header_60.bmp", 8, 60, "BITMAP"},
        {265, "grid_header_90.bmp", 8, 90, "BITMAP"},
        {193, "grid_header_110.bmp", 8, 110, "BITMAP"},
        {267, "grid_header_130.bmp", 8, 130, "BITMAP"},
        {266, "grid_header_138.bmp", 8, 138, "BITMAP"},
        {327, "grid_header_tall.bmp", 8, 200, "BITMAP"},
        // The work view's buttons: one picture serves both the normal and the pressed state.
        {172, "work_open.bmp", 32, 32, "BITMAP"},
        {173, "work_open_hot.bmp", 32, 32, "BITMAP"},
        {183, "work_open_off.bmp", 32, 32, "BITMAP"},
        {330, "work_double.bmp", 32, 32, "BITMAP"},
        {331, "work_double_off.bmp", 32, 32, "BITMAP"},
        {273, "work_carriage.bmp", 32, 32, "BITMAP"},
        {272, "work_carriage_hot.bmp", 32, 32, "BITMAP"},
        {271, "work_carriage_off.bmp", 32, 32, "BITMAP"},
        {185, "work_nozzle.bmp", 32, 32, "BITMAP"},
        {188, "work_nozzle_hot.bmp", 32, 32, "BITMAP"},
        {186, "work_nozzle_off.bmp", 32, 32, "BITMAP"},
        // The calibration wizard: its start header, its introduction and the header of each of its six steps.
        {321, "wizard_start.bmp", kWizardWidth, kWizardHeaderHeight, "BITMAP"},
        {313, "wizard_intro.bmp", kWizardWidth, kWizardIntroHeight, "BITMAP"},
        {315, "wizard_step_0.bmp", kWizardWidth, kWizardHeaderHeight, "BITMAP"},
        {316, "wizard_step_1.bmp", kWizardWidth, kWizardHeaderHeight, "BITMAP"},
        {317, "wizard_step_2.bmp", kWizardWidth, kWizardHeaderHeight, "BITMAP"},
        {318, "wizard_step_3.bmp", kWizardWidth, kWizardHeaderHeight, "BITMAP"},
        {319, "wizard_step_4.bmp", kWizardWidth, kWizardHeaderHeight, "BITMAP"},
        {320, "wizard_step_5.bmp", kWizardWidth, kWizardHeaderHeight, "BITMAP"},
    };
    return list;
}

const std::vector<Picture>& ProgramPictures()
{
    static const std::vector<Picture> list = {
        {0, "OEM/MLogo.bmp", 128, 64, "BITMAP"},     {0, "OEM/ProductLogo.bmp", 240, 120, "BITMAP"},
        {0, "OEM/ExitShow.bmp", 320, 200, "BITMAP"}, {0, "WFACE/MTAB-Veska.BMP", 400, 100, "BITMAP"},
        {0, "WFACE/MsgHelper.ico", 24, 24, "ICON"},  {0, "WFACE/PrtList.ico", 24, 24, "ICON"},
    };
    return list;
}

std::vector<uint8_t> DrawPicture(const std::string& file)
{
    struct Entry
    {
        const char* file;
        const FrameLook* look;
        Piece piece;
    };
    static const Entry frames[] = {
        {"xp_frame_bottom.bmp", &kXPLook, Piece::Bottom},
        {"xp_frame_bottom_left.bmp", &kXPLook, Piece::BottomLeft},
        {"xp_frame_bottom_right.bmp", &kXPLook, Piece::BottomRight},
        {"xp_frame_left.bmp", &kXPLook, Piece::Left},
        {"xp_frame_right.bmp", &kXPLook, Piece::Right},
        {"xp_frame_top.bmp", &kXPLook, Piece::Top},
        {"xp_frame_top_left.bmp", &kXPLook, Piece::TopLeft},
        {"xp_frame_top_right.bmp", &kXPLook, Piece::TopRight},
        {"info_frame_bottom_left.bmp", &kInfoLook, Piece::BottomLeft},
        {"info_frame_bottom.bmp", &kInfoLook, Piece::Bottom},
        {"info_frame_bottom_right.bmp", &kInfoLook, Piece::BottomRight},
        {"info_frame_left.bmp", &kInfoLook, Piece::Left},
        {"info_frame_right.bmp", &kInfoLook, Piece::Right},
        {"info_frame_top_left.bmp", &kInfoLook, Piece::TopLeft},
        {"info_frame_top.bmp", &kInfoLook, Piece::Top},
        {"info_frame_top_right.bmp", &kInfoLook, Piece::TopRight},
    };
    for (const Entry& e : frames)
        if (file == e.file) return FramePiece(*e.look, e.piece);
    if (file == "info_background.bmp") return InfoBackground();
    if (file == "split_bar_upright.bmp") return SplitBar(true);
    if (file == "split_bar_lying.bmp") return SplitBar(false);
    if (file == "run_info_icons.bmp") return RunInfoIcons();
    if (file == "message_levels.bmp") return LevelIcons();
    if (file == "box_other.bmp") return BoxIcon(BoxSign::Other);
    if (file == "box_question.bmp") return BoxIcon(BoxSign::Question);
    if (file == "box_exclamation.bmp") return BoxIcon(BoxSign::Exclamation);
    if (file == "box_stop.bmp") return BoxIcon(BoxSign::Stop);
    if (file == "carriage_down.bmp") return CarriageArrow(false);
    if (file == "carriage_up.bmp") return CarriageArrow(true);
    if (file == "height_module.bmp") return HeightModule();
    static const std::pair<const char*, MainPiece> mainFrames[] = {
        {"main_frame_top_left.bmp", MainPiece::TopLeft},
        {"main_frame_top.bmp", MainPiece::Top},
        {"main_frame_top_right.bmp", MainPiece::TopRight},
        {"main_frame_left.bmp", MainPiece::Left},
        {"main_frame_centre.bmp", MainPiece::Centre},
        {"main_frame_right.bmp", MainPiece::Right},
        {"main_frame_bottom_left.bmp", MainPiece::BottomLeft},
        {"main_frame_bottom.bmp", MainPiece::Bottom},
        {"main_frame_bottom_right.bmp", MainPiece::BottomRight},
    };
    for (const auto& [name, piece] : mainFrames)
        if (file == name) return MainFramePiece(piece);
    if (file == "main_menu.bmp") return MenuButton();
    if (file == "main_connection.bmp") return ConnectionStrip();
    if (file == "main_tab.bmp") return MainTab(0);
    if (file == "main_tab_hot.bmp") return MainTab(1);
    if (file == "main_tab_chosen.bmp") return MainTab(2);
    if (file == "main_icon.bmp") return MainIcon();
    if (file == "maint_tab_current.bmp") return MaintTabCurrent();
    if (file == "queue_task.bmp") return TaskIcon();
    if (file == "task_settings.bmp") return TaskSettingsIcon();
    if (file == "queue_states.bmp") return QueueStates();
    if (file == "queue_head_id.bmp") return HeaderMark(true);
    if (file == "queue_head_name.bmp") return HeaderMark(false);
    enum class Face { Normal, On, Off };
    struct ButtonEntry
    {
        const char* file;
        ButtonSign sign;
        Face face;
    };
    static const ButtonEntry buttons[] = {
        {"button_home.bmp", ButtonSign::Home, Face::Normal},
        {"button_home_off.bmp", ButtonSign::Home, Face::Off},
        {"button_clean.bmp", ButtonSign::Clean, Face::Normal},
        {"button_clean_off.bmp", ButtonSign::Clean, Face::Off},
        {"button_print.bmp", ButtonSign::Print, Face::Normal},
        {"button_print_off.bmp", ButtonSign::Print, Face::Off},
        {"button_feed_in.bmp", ButtonSign::FeedIn, Face::Normal},
        {"button_feed_in_off.bmp", ButtonSign::FeedIn, Face::Off},
        {"button_flash.bmp", ButtonSign::Flash, Face::Normal},
        {"button_flash_off.bmp", ButtonSign::Flash, Face::Off},
        {"button_flash_on.bmp", ButtonSign::Flash, Face::On},
        {"button_left.bmp", ButtonSign::Left, Face::Normal},
        {"button_left_off.bmp", ButtonSign::Left, Face::Off},
        {"button_right.bmp", ButtonSign::Right, Face::Normal},
        {"button_right_off.bmp", ButtonSign::Right, Face::Off},
        {"button_stop_move.bmp", ButtonSign::Stop, Face::Normal},
        {"button_stop_move_off.bmp", ButtonSign::Stop, Face::Off},
        {"button_feed_out.bmp", ButtonSign::FeedOut, Face::Normal},
        {"button_feed_out_off.bmp", ButtonSign::FeedOut, Face::Off},
        {"button_edge_find.bmp", ButtonSign::EdgeFind, Face::Normal},
        {"button_edge_find_off.bmp", ButtonSign::EdgeFind, Face::Off},
        {"button_pause.bmp", ButtonSign::Pause, Face::Normal},
        {"button_pause_off.bmp", ButtonSign::Pause, Face::Off},
        {"button_stop.bmp", ButtonSign::Stop, Face::Normal},
        {"button_stop_off.bmp", ButtonSign::Stop, Face::Off},
        {"button_shove.bmp", ButtonSign::Shove, Face::Normal},
        {"button_shove_off.bmp", ButtonSign::Shove, Face::Off},
        {"button_uncapped.bmp", ButtonSign::Uncapped, Face::Normal},
        {"button_capping_off.bmp", ButtonSign::Uncapped, Face::Off},
        {"button_capped.bmp", ButtonSign::Capped, Face::Normal},
        {"button_exit.bmp", ButtonSign::Exit, Face::Normal},
        {"button_exit_off.bmp", ButtonSign::Exit, Face::Off},
    };
    for (const ButtonEntry& e : buttons) {
        if (file != e.file) continue;
        if (e.face == Face::Off) return MainButton(kButtonOff, kButtonOffEdge, e.sign);
        return MainButton(e.face == Face::On ? kButtonOn : kButtonFace, kButtonEdge, e.sign);
    }
    for (const Picture& p : Pictures())
        if (file == p.file && file.rfind("grid_header_", 0) == 0) return GridHeaderCell(p.cy);
    static const std::pair<const char*, int> workGlyphs[] = {
        {"work_open", 0}, {"work_double", 1}, {"work_carriage", 2}, {"work_nozzle", 3}};
    for (const auto& [stem, glyph] : workGlyphs)
        for (int state = 0; state < 3; ++state)
            if (file == std::string(stem) + (state == 0 ? "" : state == 1 ? "_hot" : "_off") + ".bmp")
                return WorkButton(glyph, state);
    if (file == "OEM/MLogo.bmp") return OemLogo();
    if (file == "OEM/ProductLogo.bmp") return OemProductLogo();
    if (file == "OEM/ExitShow.bmp") return OemExitShow();
    if (file == "WFACE/MTAB-Veska.BMP") return TabStrip();
    if (file == "WFACE/MsgHelper.ico") return IconFile(MessageHelpIcon(), kKey);
    if (file == "WFACE/PrtList.ico") return IconFile(PrintListIcon(), kKey);
    if (file == "wizard_start.bmp") return WizardStartHeader();
    if (file == "wizard_intro.bmp") return WizardIntroduction();
    for (int step = 0; step < 6; ++step)
        if (file == "wizard_step_" + std::to_string(step) + ".bmp") return WizardStepHeader(step);
    return {};
}

std::string PackLine(const Picture& p)
{
    return std::string(p.kind) + " " + std::to_string(p.id) + " \"" + p.file + "\"";
}

} // namespace velkor_art
