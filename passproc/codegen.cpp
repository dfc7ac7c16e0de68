/*
 * Draws Code 39 and Code 128 bar codes into a 1-bit raster, optionally with a character by each
 * symbol, and can OR the result into a caller's buffer. Symbol patterns come from digit strings
 * turned once into width arrays. The generators turn text into symbols and lay out each bar
 * through SetBar at module-scaled offsets, then place text boxes through DrawText. NewRaster must
 * run before SetBar or DrawText, since it sizes and clears the bits they write. The margin,
 * orientation and font size set beforehand shape both the raster size and the layout; the
 * overloads that take a buffer set those three, generate, then call CopyOut.
 */
#include "passproc/internal/codegen.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "passproc/internal/passlog.h"

namespace {

// Code 128 element widths (bar, space, bar, space, bar, space) of values 0 to 105, then the stop symbol.
constexpr const char* kCode128[107] = {
    "212222", "222122", "222221", "121223", "121322", "131222", "122213", "122312", "132212", "221213", "221312",
    "231212", "112232", "122132", "122231", "113222", "123122", "123221", "223211", "221132", "221231", "213212",
    "223112", "312131", "311222", "321122", "321221", "312212", "322112", "322211", "212123", "212321", "232121",
    "111323", "131123", "131321", "112313", "132113", "132311", "211313", "231113", "231311", "112133", "112331",
    "132131", "113123", "113321", "133121", "313121", "211331", "231131", "213113", "213311", "213131", "311123",
    "311321", "331121", "312113", "312311", "332111", "314111", "221411", "431111", "111224", "111422", "121124",
    "121421", "141122", "141221", "112214", "112412", "122114", "122411", "142112", "142211", "241211", "221114",
    "413111", "241112", "134111", "111242", "121142", "121241", "114212", "124112", "124211", "411212", "421112",
    "421211", "212141", "214121", "412121", "111143", "111341", "131141", "114113", "114311", "411113", "411311",
    "113141", "114131", "311141", "411131", "211412", "211214", "211232", "2331112"};

// Code 39: character, then its nine elements (1 narrow, 2 wide), bar first.
struct Code39Symbol
{
    char c;
    const char* widths;
};
constexpr Code39Symbol kCode39[44] = {
    {'0', "111221211"}, {'1', "211211112"}, {'2', "112211112"}, {'3', "212211111"}, {'4', "111221112"},
    {'5', "211221111"}, {'6', "112221111"}, {'7', "111211212"}, {'8', "211211211"}, {'9', "112211211"},
    {'A', "211112112"}, {'B', "112112112"}, {'C', "212112111"}, {'D', "111122112"}, {'E', "211122111"},
    {'F', "112122111"}, {'G', "111112212"}, {'H', "211112211"}, {'I', "112112211"}, {'J', "111122211"},
    {'K', "211111122"}, {'L', "112111122"}, {'M', "212111121"}, {'N', "111121122"}, {'O', "211121121"},
    {'P', "112121121"}, {'Q', "111111222"}, {'R', "211111221"}, {'S', "112111221"}, {'T', "111121221"},
    {'U', "221111112"}, {'V', "122111112"}, {'W', "222111111"}, {'X', "121121112"}, {'Y', "221121111"},
    {'Z', "122121111"}, {'-', "121111212"}, {'.', "221111211"}, {' ', "122111211"}, {'*', "121121211"},
    {'$', "121212111"}, {'/', "121211121"}, {'+', "121112121"}, {'%', "111212121"}};

// Width digits of both tables as numbers, seven per Code 128 value and nine per Code 39 symbol.
// Values 0 to 105 have six digits, so their seventh entry stays zero from the initializer, and
// only the stop (106) fills all seven.
struct Tables
{
    uint8_t code128[107][7] = {};
    uint8_t code39[44][9] = {};
    Tables()
    {
        for (int v = 0; v < 107; ++v)
            for (size_t e = 0; kCode128[v][e]; ++e)
                code128[v][e] = uint8_t(kCode128[v][e] - '0');
        for (int s = 0; s < 44; ++s)
            for (int e = 0; e < 9; ++e)
                code39[s][e] = uint8_t(kCode39[s].widths[e] - '0');
    }
};

// A function-local static, built on the first call only, so the digit strings are parsed once and
// every later call returns the same arrays.
const Tables& Widths()
{
    static const Tables tables;
    return tables;
}

// Linear search of the 44 symbols; any character not in the table gets index 38, the entry for '
// '.
int Code39Index(char c)
{
    for (int s = 0; s < 44; ++s)
        if (kCode39[s].c == c) return s;
    return 38; // the space
}

} // namespace

CCodeGen::CCodeGen() = default;
CCodeGen::~CCodeGen() = default;

// Null for any value outside 0 to 106; the callers in this file pass only values from
// Code128Values or the stop, 106.
const uint8_t* CCodeGen::Code128Widths(int value)
{
    return value >= 0 && value < 107 ? Widths().code128[value] : nullptr;
}

const uint8_t* CCodeGen::Code39Widths(char c)
{
    // The top bit is dropped and the result upper-cased, so 'a' and '\xE1' both give the pattern
    // of 'A'; characters still absent, such as '?', fall back to the space.
    c = char(std::toupper(static_cast<unsigned char>(c & 0x7F)));
    return Widths().code39[Code39Index(c)];
}

// Values are 104 first, one per character, then a check. Each byte is taken modulo 128; bytes
// below 32 become 0 and the others lose 32. The check is (104 + the sum of value × position) mod
// 103, with positions counted from 1. For "AB": 65 → 33, 66 → 34, sum 104 + 33 + 68 = 205, check
// 102. Null text gives {104, 1}.
std::vector<int> CCodeGen::Code128Values(const char* text)
{
    std::vector<int> values{104};
    int sum = 104;
    const size_t n = text ? std::strlen(text) : 0;
    for (size_t i = 0; i < n; ++i) {
        const int c = static_cast<unsigned char>(text[i]) % 128;
        const int v = c >= 32 ? c - 32 : 0;
        values.push_back(v);
        sum += v * int(i + 1);
    }
    values.push_back(sum % 103);
    return values;
}

void CCodeGen::SetLinePixelUnits(int pixels)
{
    // A width below 1 is ignored and the previous module width kept.
    if (pixels >= 1) m_nModule = pixels;
}

void CCodeGen::SetBarHeight(int pixels)
{
    // Zero or negative heights leave the current bar height.
    if (pixels > 0) m_nBarHeight = pixels;
}

// Stored without checks: the height enters the raster size and the text boxes, and both values go
// to the text raster.
void CCodeGen::SetBarFontSize(int width, int height)
{
    m_nFontWidth = width;
    m_nFontHeight = height;
}

void CCodeGen::SetTextRaster(std::unique_ptr<ITextRaster> raster)
{
    // Text counts as tried, so DrawText never replaces this raster with its own font raster;
    // passing null therefore turns text off.
    m_text = std::move(raster);
    m_bTextTried = true;
}

// Sizes the raster for a code `length` pixels long and `across` pixels wide, each at least 1,
// padding the width up to a multiple of 32 pixels. A turned code runs along the height, which is
// not padded. Example: flat, length 114, across 66 gives 128 × 66 pixels, 16 bytes a row, all
// zero.
void CCodeGen::NewRaster(int length, int across)
{
    length = std::max(length, 1);
    across = std::max(across, 1);
    if (m_bVertical) {
        m_nWidth = (across + 31) / 32 * 32;
        m_nHeight = length;
    } else {
        m_nWidth = (length + 31) / 32 * 32;
        m_nHeight = across;
    }
    m_bits.assign(size_t(m_nWidth / 8) * size_t(m_nHeight), 0);
}

// Marks `pixels` pixels of the code from pixel `start` along it, the bar length across.
void CCodeGen::SetBar(int start, int pixels)
{
    const int rowBytes = m_nWidth / 8;
    // Sets one pixel, most significant bit first in its byte; pixels outside the raster are
    // dropped, so a large margin or bar height clips the bars.
    auto set = [&](int x, int y) {
        if (x < 0 || y < 0 || x >= m_nWidth || y >= m_nHeight) return;
        m_bits[size_t(y) * size_t(rowBytes) + size_t(x / 8)] |= uint8_t(0x80u >> (x % 8));
    };
    for (int q = 0; q < pixels; ++q) {
        for (int b = 0; b < m_nBarHeight; ++b) {
            // Turned, pixel `start` lands on row height − 1 − start, so the code runs upwards, and
            // the bar spans columns margin to margin + bar height − 1. Flat, it sits at column
            // margin + start across rows 0 to bar height − 1.
            if (m_bVertical)
                set(m_nMargin + b, m_nHeight - 1 - (start + q));
            else
                set(m_nMargin + start + q, b);
        }
    }
}

void CCodeGen::DrawText(const TextBox& box, char c)
{
    // The font raster is made only when text is first drawn without a raster set; if that yields
    // null, text stays off for this generator and nothing is logged.
    if (!m_bTextTried) {
        m_bTextTried = true;
        m_text = MakeFontTextRaster("Arial");
    }
    if (!m_text) return;
    const MonoRaster raster{m_bits.data(), m_nWidth / 8, m_nWidth, m_nHeight};
    // A refused character is only logged; the bars are already drawn.
    if (!m_text->Draw(raster, box, std::string_view(&c, 1), m_nFontWidth, m_nFontHeight, m_bVertical != 0))
        PassLog(LogLevel::Warning, "bar code: character %d not drawn", int(static_cast<unsigned char>(c)));
}

int CCodeGen::GenBarCode39(const char* text)
{
    // The 7-bit, upper-cased text is wrapped in '*', so "a-1" becomes "*A-1*", 5 symbols.
    std::string drawn = "*";
    for (const char* p = text ? text : ""; *p; ++p)
        drawn += char(std::toupper(static_cast<unsigned char>(*p & 0x7F)));
    drawn += '*';
    const int n = int(drawn.size());
    const int m = m_nModule, g = m_nMargin, F = m_nFontHeight;
    const int across = m * 12 - 2 + m_nBarHeight + 10;
    // Each symbol is 12 modules of elements plus a 2-module gap, with the last gap left off:
    // "*A-1*" at module 1 gives 14 × 5 − 2 = 68 pixels, plus the margin.
    NewRaster((14 * n - 2) * m + g, across);
    for (int i = 0; i < n; ++i) {
        const uint8_t* w = Code39Widths(drawn[size_t(i)]);
        int module = 0;
        for (int e = 0; e < 9; ++e) {
            // Even elements are bars; odd ones only advance `module`.
            if (e % 2 == 0) SetBar(m * (14 * i + module), w[e] * m);
            module += w[e];
        }
    }
    const int H = m_nHeight;
    for (int i = 0; i < n; ++i) {
        TextBox box;
        // Boxes are left, top, right, bottom. Flat, each is a 12-module cell starting one pixel
        // into symbol i, from the bar height to the last row; for i = 2 at module 1 it starts at
        // 29.
        if (m_bVertical)
            box = {g + m_nBarHeight, H - 1 - 14 * m * i - 12 * m, g + m_nBarHeight + F + F / 2,
                   H - 1 - 14 * m * i + int(1.5 * F)};
        else
            box = {m * 14 * i + 1, m_nBarHeight, m * 14 * i + 1 + 12 * m, across - 1};
        DrawText(box, drawn[size_t(i)]);
    }
    return 1;
}

int CCodeGen::GenBarCode128(const char* text)
{
    const std::vector<int> values = Code128Values(text);
    // L is the text length, since the values also hold the leading 104 and the check.
    const int L = int(values.size()) - 2;
    const int m = m_nModule, g = m_nMargin, F = m_nFontHeight;
    const int across = m_nBarHeight + F + 10;
    // Each symbol is 11 modules and the stop 13, so L characters need 11(L + 2) + 13 = 11L + 35
    // modules; "AB" at module 2 gives 114 pixels, padded to 128.
    NewRaster((11 * L + 35) * m + g, across);
    auto draw = [&](int position, int value, int elements) {
        const uint8_t* w = Code128Widths(value);
        int module = 11 * position;
        for (int e = 0; e < elements; ++e) {
            if (e % 2 == 0) SetBar(m * module, w[e] * m);
            module += w[e];
        }
    };
    for (int i = 0; i <= L + 1; ++i)
        draw(i, values[size_t(i)], 6);
    // The stop goes at position L + 2 with all seven elements.
    draw(L + 2, 106, 7);
    const int H = m_nHeight;
    // Only the character symbols 1 to L get text, each its own byte of `text`; the leading and
    // check symbols get none.
    for (int i = 1; i <= L; ++i) {
        TextBox box;
        if (m_bVertical)
            box = {g + m_nBarHeight, H - 1 - 11 * m * i - 11 * m, g + m_nBarHeight + F + F / 2,
                   H - 1 - 11 * m * i + int(1.5 * F)};
        else
            box = {11 * m * i + 1, m_nBarHeight, 11 * m * i + 1 + 11 * m, across - 1};
        DrawText(box, text[i - 1]);
    }
    return 1;
}

// ORs the raster into `destination` row by row, keeping what was there. It copies at most `rows`
// rows and `destinationStride` bytes a row, so a narrow stride takes the start of each row.
// Nothing happens for a null destination, a stride of 0 or less, or before any raster exists.
void CCodeGen::CopyOut(uint8_t* destination, int destinationStride, int rows) const
{
    if (!destination || m_bits.empty() || destinationStride <= 0) return;
    const int n = std::min(rows, m_nHeight);
    const int bytes = std::min(destinationStride, m_nWidth / 8);
    for (int r = 0; r < n; ++r) {
        uint8_t* d = destination + size_t(r) * size_t(destinationStride);
        const uint8_t* s = m_bits.data() + size_t(r) * size_t(m_nWidth / 8);
        for (int j = 0; j < bytes; ++j)
            d[j] |= s[j];
    }
}

int CCodeGen::GenBarCode39(const char* text, uint8_t* destination, int destinationStride, int rows, int margin,
                           int fontWidth, int fontHeight, int vertical)
{
    // Orientation and margin are set before generating, because NewRaster, SetBar and the text
    // boxes read them.
    m_bVertical = vertical;
    m_nMargin = margin;
    SetBarFontSize(fontWidth, fontHeight);
    if (!GenBarCode39(text)) return 0;
    CopyOut(destination, destinationStride, rows);
    return 1;
}

int CCodeGen::GenBarCode128(const char* text, uint8_t* destination, int destinationStride, int rows, int margin,
                            int fontWidth, int fontHeight, int vertical)
{
    m_bVertical = vertical;
    m_nMargin = margin;
    SetBarFontSize(fontWidth, fontHeight);
    if (!GenBarCode128(text)) return 0;
    CopyOut(destination, destinationStride, rows);
    return 1;
}
