// The calibration pattern images and their drawing tool.
#include "confmgr/internal/calib_images.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "common/pcs_records.h"
#include "platform/ui/controls.h"

namespace fs = std::filesystem;

namespace {

// A label's height is its cell height (ascent plus descent), which is how the layouts were measured; the
// rasteriser takes em sizes. The face is metric-compatible with "Arial": a cell of 2288 units of its 2048-unit em,
// an average character width of 904.
constexpr double kEmPerCell = 2048.0 / 2288.0;
constexpr double kEmPerAverageWidth = 2048.0 / 904.0;

void SetPixel(uint8_t* image, int width, int height, int x, int y)
{
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    image[size_t(y) * size_t(width / 8) + size_t(x / 8)] |= uint8_t(0x80u >> (x % 8));
}

// An empty 1-bit picture of the images' form: white for 0, black for 1, 7085 pixels per metre.
dib::CDib Blank(int width, int height)
{
    dib::CDib d = dib::CreateDib(width, height, 1);
    d.palette = {{0xFF, 0xFF, 0xFF, 0}, {0, 0, 0, 0}};
    d.xPelsPerMeter = kCalibPelsPerMetre;
    d.yPelsPerMeter = kCalibPelsPerMetre;
    return d;
}

uint8_t* Row(dib::CDib& d, int row)
{
    return d.bits.data() + size_t(row) * size_t(d.Stride());
}

void Fill(uint8_t* row, int byte, int count, uint8_t value)
{
    std::fill(row + byte, row + byte + count, value);
}

constexpr int kBandRows = 768;

} // namespace

void CCalibImageDrawer::SetBitRun(uint8_t* row, int rowPixels, int x, int length)
{
    if (!row || x < 0) return;
    for (int i = x; i < x + length && i < rowPixels; ++i)
        row[i / 8] |= uint8_t(0x80u >> (i % 8));
}

void CCalibImageDrawer::DrawVLine(uint8_t* image, int width, int height, int column, int rowFrom, int rowTo, int step)
{
    if (!image || step < 1) return;
    for (int y = rowFrom; y <= rowTo; y += step)
        SetPixel(image, width, height, column, y);
}

void CCalibImageDrawer::DrawLine(uint8_t* image, int width, int height, int x0, int y0, int x1, int y1)
{
    if (!image) return;
    const int dx = x1 - x0, dy = y1 - y0;
    const int steps = std::max(std::abs(dx), std::abs(dy));
    if (steps == 0) {
        SetPixel(image, width, height, x0, y0);
        return;
    }
    for (int t = 0; t <= steps; ++t) {
        const double f = double(t) / double(steps);
        const int x = std::abs(dx) >= std::abs(dy) ? x0 + (dx < 0 ? -t : t) : int(std::floor(x0 + f * dx));
        const int y = std::abs(dx) >= std::abs(dy) ? int(std::floor(y0 + f * dy)) : y0 + (dy < 0 ? -t : t);
        SetPixel(image, width, height, x, y);
    }
}

bool CCalibImageDrawer::DrawText(uint8_t* image, int width, int height, int x, int y, const std::string& text,
                                 int fontHeight, float widthFactor, int clear, int escapement) const
{
    if (!image || !m_pText || width <= 0 || height <= 0 || text.empty() || fontHeight <= 0) return false;
    const bool halfTurn = escapement == -1800 || escapement == 1800;
    if (!halfTurn && escapement != 0) return false;
    const int emHeight = std::max(1, int(std::lround(fontHeight * kEmPerCell)));
    const int averageWidth = fontHeight > 16 && widthFactor > 0 ? int(float(fontHeight) * widthFactor) : 0;
    const int emWidth = averageWidth > 0 ? std::max(1, int(std::lround(averageWidth * kEmPerAverageWidth))) : 0;

    // The text upright on a line of its own with its top-left corner at (0, 0), then turned into the image about
    // (x, y): half a turn takes the pixel right of and below the point to the one left of and before it.
    const int em = std::max(emHeight, emWidth);
    const int lineWidth = (int(text.size() + 2) * em * 2 + 7) / 8 * 8;
    const int lineHeight = fontHeight * 2 + 8;
    std::vector<uint8_t> line(size_t(lineWidth / 8) * size_t(lineHeight), 0);
    const MonoRaster mono{line.data(), lineWidth / 8, lineWidth, lineHeight};
    if (!m_pText->DrawAt(mono, 0, 0, text, emWidth, emHeight, false)) return false;
    const size_t stride = size_t(width) / 8;
    for (int ty = 0; ty < lineHeight; ++ty)
        for (int tx = 0; tx < lineWidth; ++tx) {
            if (!((line[size_t(ty) * size_t(lineWidth / 8) + size_t(tx / 8)] >> (7 - tx % 8)) & 1)) continue;
            const int cx = halfTurn ? x - 1 - tx : x + tx;
            const int cy = halfTurn ? y - 1 - ty : y + ty;
            if (cx < 0 || cy < 0 || cx >= width || cy >= height) continue;
            uint8_t& byte = image[size_t(cy) * stride + size_t(cx / 8)];
            const auto bit = uint8_t(0x80u >> (cx % 8));
            byte = clear ? uint8_t(byte & ~bit) : uint8_t(byte | bit);
        }
    return true;
}

namespace {

// A label of the images: half-turned, at the face's own width.
void Label(const CCalibImageDrawer& tool, dib::CDib& d, int x, int y, const std::string& text, int fontHeight,
           int clear = 0)
{
    (void)tool.DrawText(d.bits.data(), d.width, d.height, x, y, text, fontHeight, 0.0f, clear, -1800);
}

} // namespace

dib::CDib MakeStatusImage(const CCalibImageDrawer& tool)
{
    dib::CDib d = Blank(1024, 3072);
    for (int n = 0; n < 4; ++n) {
        for (int r = 0; r < kBandRows; ++r) {
            uint8_t* row = Row(d, kBandRows * n + r);
            const int phase = r % 6;
            // The staircase: consecutive rows step through six positions.
            Fill(row, (n % 2 == 0 ? 32 : 74) + 7 * phase, 7, 0x55);
            // The ruler: a line with a tick per row, all five ticks every sixth row.
            CCalibImageDrawer::SetBitRun(row, d.width, 87, 1);
            if (phase != 0)
                CCalibImageDrawer::SetBitRun(row, d.width, 87 + 16 * phase, 1);
            else
                for (int tick = 1; tick <= 5; ++tick)
                    CCalibImageDrawer::SetBitRun(row, d.width, 87 + 16 * tick, 1);
        }
        Label(tool, d, n % 2 == 1 ? 552 : 888, 320 + kBandRows * n, std::to_string(n + 1), 128);
    }
    return d;
}

dib::CDib MakeBidirImage(const CCalibImageDrawer& tool)
{
    dib::CDib d = Blank(2048, 1536);
    uint8_t* bits = d.bits.data();
    for (int k = 0; k <= 8; ++k) {
        // The two halves of column k lie 4 - k pixels apart.
        CCalibImageDrawer::DrawVLine(bits, d.width, d.height, 124 + 223 * k, 772, 1535, 1);
        CCalibImageDrawer::DrawVLine(bits, d.width, d.height, 120 + 224 * k, 0, 767, 1);
        for (int r = 960; r <= 1343; ++r)
            CCalibImageDrawer::SetBitRun(Row(d, r), d.width, 124 + 223 * k - 64, 128);
    }
    for (int r : {0, 384, 768})
        CCalibImageDrawer::SetBitRun(Row(d, r), d.width, 120, 1911 - 120 + 1);
    for (int start : {456, 480})
        for (int r = start; r < start + 12; ++r)
            CCalibImageDrawer::SetBitRun(Row(d, r), d.width, 120, 1911 - 120 + 1);
    CCalibImageDrawer::DrawLine(bits, d.width, d.height, 986, 1476, 1016, 1536);
    CCalibImageDrawer::DrawLine(bits, d.width, d.height, 1046, 1476, 1016, 1536);
    for (int k = 0; k <= 8; ++k)
        Label(tool, d, 124 + 224 * k + (k < 4 ? 42 : 0), 1152, std::to_string(k - 4), 42, 1);
    return d;
}

dib::CDib MakeColourRegImage(const CCalibImageDrawer& tool, int direction)
{
    constexpr int kTileWidth = 1024, kTileBytes = kTileWidth / 8;
    // Six tiles, one per nozzle phase.
    std::vector<dib::CDib> tiles;
    for (int t = 0; t < 6; ++t)
        tiles.push_back(Blank(kTileWidth, kBandRows));
    for (int b = 0; b < 5; ++b) {
        for (int r = 256; r <= 399; ++r)
            if (r % 6 == 0)
                for (dib::CDib& tile : tiles)
                    CCalibImageDrawer::SetBitRun(Row(tile, r), kTileWidth, 56 + 128 * b, 16);
        // The bar of block b lies 2 - b pixels from its mark.
        for (int r = 382; r <= 525; ++r)
            CCalibImageDrawer::SetBitRun(Row(tiles[size_t((r - 126) % 6)], r), kTileWidth, 58 + 127 * b, 16);
    }
    for (dib::CDib& tile : tiles)
        for (int i = 0; i < 5; ++i) {
            const int v = direction == 0 ? i - 2 : 2 - i;
            Label(tool, tile, (v < 0 ? 176 : 136) + 128 * i, 296, std::to_string(v), 40);
        }

    dib::CDib d = Blank(7 * kTileWidth, 4 * kBandRows);
    for (int n = 0; n < 4; ++n) {
        for (int t = 0; t < 6; ++t)
            for (int r = 0; r < kBandRows; ++r)
                std::copy_n(Row(tiles[size_t(t)], r), kTileBytes, Row(d, kBandRows * n + r) + kTileBytes * t);
        // The horizontal vernier: dotted strips above, bars below, 255 against 256 pixels apart.
        for (int k = 0; k <= 18; ++k) {
            for (int r = 0; r <= 239; ++r)
                Fill(Row(d, kBandRows * n + r), (56 + 256 * k) / 8, 2, 0x55);
            for (int r = 528; r <= 767; ++r)
                CCalibImageDrawer::SetBitRun(Row(d, kBandRows * n + r), d.width, 65 + 255 * k, 16);
            const int v = direction == 1 ? 9 - k : k - 9;
            Label(tool, d, (v < 0 ? 244 : 164) + 256 * k, 160 + kBandRows * n, std::to_string(v), 80);
        }
        // The status staircase in the last column, the band's number and six numbered marks.
        for (int r = 0; r < kBandRows; ++r)
            Fill(Row(d, kBandRows * n + r), 778 + 9 * (r % 6) + (n % 2 == 1 ? 54 : 0), 9, 0x55);
        Label(tool, d, n % 2 == 0 ? 7000 : 6568, 320 + kBandRows * n, std::to_string(n + 1), 128);
        for (int j = 0; j < 6; ++j) {
            Label(tool, d, 5320 + 96 * j, 44 + j + kBandRows * n, std::to_string(j + 1), 40);
            Fill(Row(d, kBandRows * n + 44 + j), 660 + 12 * j, 6, 0x0F);
        }
        Fill(Row(d, kBandRows * n + kBandRows - 1), 650, 80, 0xF0);
    }
    for (int g = 1; g <= 4; ++g)
        for (int c = 1; c <= 6; ++c) {
            char text[32];
            std::snprintf(text, sizeof text, direction == 0 ? "%d-%d>" : "%d-%d<", g, c);
            Label(tool, d, 1016 + 1024 * (c - 1), 384 * (2 * g - 1) + 32, text, 64);
        }
    return d;
}

std::string CalibFolderName(const std::vector<std::string>& texts, int nameId, bool twoColoursPerHead)
{
    std::string name;
    for (const std::string& t : texts)
        name += t + "_";
    name += std::to_string(nameId) + "C" + (twoColoursPerHead ? "2" : "1");
    // A head type's name may hold a path separator ("KyJ4A/B"): the folder stays one name.
    for (char& c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (!(std::isalnum(u) && u < 0x80) && c != '-' && c != '_' && c != '.' && c != '+') c = '_';
    }
    return name;
}

std::vector<std::string> WriteCalibrationImages(const std::string& folder, const CCalibImageDrawer& tool)
{
    std::error_code error;
    const std::string test = folder + "/TEST";
    fs::create_directories(test, error);
    std::vector<std::string> failed;
    auto write = [&](const std::string& name, const dib::CDib& d) {
        const std::string path = test + "/" + name + ".bmp";
        if (!dib::WriteBmpFile(path, d)) failed.push_back(path);
    };
    write("STATUS", MakeStatusImage(tool));
    write("APRETDIV", MakeBidirImage(tool));
    for (int direction = 0; direction < 2; ++direction)
        write("APCLROT-" + std::to_string(direction), MakeColourRegImage(tool, direction));
    return failed;
}
