/*
 * Checks CreatePreviewFile byte for byte against a preview worked out independently from the
 * generated print file's bytes. It also checks the header's size fields and the order of reports a
 * recording window receives. Further tests cover a stop raised mid-build, which must leave a
 * shorter file that is a prefix of the full one, and the inputs the builder refuses. After each
 * build the source's lock must be back at zero.
 */
#include "app/mainwin/internal/preview_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "app/mainwin/testing/print_page_fixture.h"
#include "common/record_flags.h"

namespace {

// Print file lines are read from the end, the order ExpectedPreview assumes when it maps source
// line i to image line height - 1 - i.
constexpr UINT kFromEnd = image_mode::kPrintFile | image_mode::kBottomUp;

// A missing file reads as no bytes.
std::vector<uint8_t> ReadAll(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

uint32_t Le32(const std::vector<uint8_t>& b, size_t at)
{
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// The preview as the builder must write it, worked out here from the image's own bytes: the lines are counted from
// the image's end, so source line i is image line height - 1 - i; lines past the image read as zeros.
std::vector<uint8_t> ExpectedPreview(const PrintFileLayout& l, const tag_PreviewColours& colours)
{
    // The shape is recomputed as PreviewShapeOf does, with 640 and the 11 or 16 summed lines
    // written out.
    const int bits = std::clamp(l.bitsPerPixel, 1, 4);
    const int n = bits == 2 ? 11 : 16;
    const int bpl = BytesPerLineOf(l);
    const int w16 = l.width / 16;
    const int h16 = int(l.height * 0.0625);
    const double s = (w16 > 640 || h16 > 640) ? double(std::max(w16, h16)) / 640.0 : 1.0;
    const double v = double(l.yDpi) * s / double(l.xDpi);
    const int W = int(w16 / s), H = int(h16 / v);
    const int stride = ((W * 24 + 31) / 32) * 4;
    // Sums each bits-wide field of a byte: at 4 bits, 0x3C gives 12 + 3 = 15.
    auto level = [bits](uint8_t b) {
        int sum = 0;
        for (int shift = 0; shift < 8; shift += (bits == 2 ? 2 : bits == 4 ? 4 : 1))
            sum += (b >> shift) & ((1 << (bits == 2 ? 2 : bits == 4 ? 4 : 1)) - 1);
        return sum;
    };
    // SparseByte gives the byte the print file was generated with; lines at or past the height
    // read as zero.
    auto sourceByte = [&](int line, int plane, int column) -> uint8_t {
        return line < l.height ? SparseByte(l.height - 1 - line, plane, column) : uint8_t(0);
    };
    std::vector<uint8_t> out(54, 0);
    const uint32_t image = uint32_t(stride * H);
    // Offset and value of each 32-bit field. The 16-bit plane and bit-count fields at 26 and 28
    // are set below, their high bytes staying zero.
    const uint32_t fields[][2] = {{2, image + 54},
                                  {10, 54},
                                  {14, 40},
                                  {18, uint32_t(W)},
                                  {22, uint32_t(H)},
                                  {34, image},
                                  {38, uint32_t(std::ceil(l.xDpi * 10000.0 / 254.0))},
                                  {42, uint32_t(std::ceil(l.yDpi * 10000.0 / 254.0))}};
    out[0] = 'B';
    out[1] = 'M';
    for (const auto& f : fields)
        for (int i = 0; i < 4; ++i)
            out[f[0] + uint32_t(i)] = uint8_t(f[1] >> (8 * i));
    out[26] = 1;
    out[28] = 24;
    for (int y = 0; y < H; ++y) {
        const int start = std::max(int(l.height - (y * v + 1) * 16), 1);
        std::vector<uint8_t> row(size_t(stride), 0);
        for (int x = 0; x < W; ++x) {
            const int i = std::max(bpl - 2 - int(x * s * 2 * bits), 0);
            int S[16] = {};
            for (int p = 0; p < l.planes; ++p)
                for (int k = 0; k < n; ++k)
                    S[p] += level(sourceByte(start + k, p, i)) + level(sourceByte(start + k, p, i + 1));
            // Composition entries hold the cyan, magenta, yellow and black percentages from the
            // top byte down.
            int C = S[0], M = S[1], Y = S[2], K = S[3];
            for (int p = 4; p < l.planes; ++p) {
                const uint32_t e = colours.Composition[colours.PlaneMap[p]];
                C += int(e >> 24) * S[p] / 100;
                M += int((e >> 16) & 0xFF) * S[p] / 100;
                Y += int((e >> 8) & 0xFF) * S[p] / 100;
                K += int(e & 0xFF) * S[p] / 100;
            }
            auto f = [K](int X, double d) {
                return std::min(int(std::pow(X, 1.1) + std::pow(K, 1.1) - (X + K) * 0.6 + d), 255);
            };
            row[size_t(3 * x)] = uint8_t(255 - f(Y, 2.0));
            row[size_t(3 * x + 1)] = uint8_t(255 - f(M, 3.0));
            row[size_t(3 * x + 2)] = uint8_t(255 - f(C, 4.0));
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

// Reports arrive at a popup window created for each test. The spot colours make planes past the
// fourth change the mixed pixels.
class PreviewFile : public PrintPageFixture, public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(wnd.CreateEx(0, "PreviewReports", "", WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0));
        // Spot planes 4 to 7 drawn with orange, green, a light grey and violet.
        const uint32_t spot[] = {0x0080FF, 0x00C000, 0xC0C0C0, 0x800080};
        for (int p = 4; p < 8; ++p) {
            // Planes 4 to 7 map to composition entries 11 down to 8, so a mix that used the plane
            // number in place of the map would read other entries.
            colours.PlaneMap[p] = uint32_t(15 - p);
            colours.Composition[15 - p] = PreviewCompositionOf(spot[p - 4]);
        }
    }
    void TearDown() override { wnd.DestroyWindow(); }

    int Build(const std::string& file, const char* previewPath, std::atomic<int>* stopFlag = nullptr)
    {
        wnd.reports.clear();
        // The fixture's own stop flag is used unless a test passes one.
        return CreatePreviewFile(wnd.m_hWnd, file.c_str(), previewPath, stopFlag ? stopFlag : &stop, kFromEnd, &preview,
                                 colours);
    }

    CReportWnd wnd;
    tag_PreviewColours colours;
    std::atomic<int> stop{0};
};

TEST_F(PreviewFile, WritesThePreviewOfEachKindOfImage)
{
    // Preview sizes follow PreviewShapeOf. 400 x 320 is 25 x 20 cells. 320 x 640 at 720 x 1440 dpi
    // is 20 x 40 cells, halved by vstep 2 to 20 x 20. At 8 across there are 0 cells, so the stride
    // is zero and the file is the header alone, yet two rows are still reported.
    struct Case
    {
        const char* name;
        PrintFileLayout layout;
        int width, height; // of the preview
    } const cases[] = {
        {"one bit four planes", Layout(400, 320, 4, 1), 25, 20},
        {"two bits six planes at 720 x 1440", Layout(320, 640, 6, 2, 720, 1440, PrintHeaderKind::Header280), 20, 20},
        {"four bits eight planes", Layout(96, 48, 8, 4), 6, 3},
        // Tall: 62 x 4,000 cells scaled by 6.25 to 9 x 640.
        {"1,000 x 64,000", Layout(1000, 64000, 1, 1), 9, 640},
        // Wide: 700 cells across scaled by 1.09375; the byte index steps by a fraction.
        {"11,200 across", Layout(11200, 40, 2, 1, 720, 720, PrintHeaderKind::Header152), 640, 1},
        // Narrower than one cell: rows of no pixels.
        {"8 across", Layout(8, 40, 1, 1), 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = MakePrintFile(folder.Path(std::string("img/") + c.name + ".prt"), c.layout);
        const std::string out = file + kPreviewSuffix;
        ASSERT_EQ(Build(file, out.c_str()), kPreviewOk);
        const std::vector<uint8_t> got = ReadAll(out);
        ASSERT_GE(got.size(), 54u);
        EXPECT_EQ(int(Le32(got, 18)), c.width);
        EXPECT_EQ(int(Le32(got, 22)), c.height);
        EXPECT_TRUE(got == ExpectedPreview(c.layout, colours));
        // Started, one report a row, finished.
        ASSERT_EQ(wnd.reports.size(), size_t(c.height) + 2);
        EXPECT_EQ(wnd.reports.front(), std::make_pair(0, 0));
        for (int y = 0; y < c.height; ++y)
            EXPECT_EQ(wnd.reports[size_t(y) + 1], std::make_pair(1, y * 100 / c.height));
        EXPECT_EQ(wnd.reports.back(), std::make_pair(0, 1));
        // The source is free again.
        EXPECT_EQ(preview.GetPellowLock(), 0);
    }
}

TEST_F(PreviewFile, AStopKeepsTheRowsWrittenSoFar)
{
    const PrintFileLayout l = Layout(320, 640, 5, 1);
    const std::string file = MakePrintFile(folder.Path("stop.prt"), l);
    const std::string out = file + kPreviewSuffix;
    stop = 1; // cleared when the build starts
    int rows = 0;
    // The fifth progress report raises the stop, and the builder checks it right after that
    // report, so exactly five rows are written.
    wnd.onReport = [&](int w, int) {
        if (w == kPreviewProgress && ++rows == 5) stop = 1;
    };
    ASSERT_EQ(Build(file, out.c_str()), kPreviewOk);
    const std::vector<uint8_t> full = ExpectedPreview(l, colours);
    // Width 20 at 3 bytes a pixel is already a multiple of four, so the stride needs no padding.
    const size_t stride = 20 * 3;
    const std::vector<uint8_t> got = ReadAll(out);
    // Five rows, the header as for the whole picture.
    ASSERT_EQ(got.size(), 54 + 5 * stride);
    // std::equal walks got against the start of the full preview, so the header, height field
    // included, must be the full picture's.
    EXPECT_TRUE(std::equal(got.begin(), got.end(), full.begin()));
    // Start, five progress reports and the finished one.
    EXPECT_EQ(wnd.reports.size(), 7u);
    EXPECT_EQ(wnd.reports.back(), std::make_pair(0, 1));
}

TEST_F(PreviewFile, FailuresAndRefusals)
{
    const std::string good = MakePrintFile(folder.Path("good.prt"), Layout(64, 64, 4, 1));
    // Images the builder cannot take: the source refuses them at the door, and the builder refuses them itself
    // whatever source it is given.
    const std::string planes16 = MakePrintFile(folder.Path("planes16.prt"), Layout(64, 64, 16, 1));
    const std::string zeroY = MakePrintFile(folder.Path("zeroy.prt"), Layout(64, 64, 4, 1, 720, 0));
    struct Case
    {
        const char* name;
        std::string file;
        std::string out;
        bool noSource;
        int result;
        std::vector<std::pair<int, int>> reports;
    } const cases[] = {
        {"missing print file",
         folder.Path("none.prt"),
         folder.Path("none.pvw2"),
         false,
         kPreviewOpenFailed,
         {{-1, -1}}},
        {"no source", good, good + ".pvw2", true, kPreviewOpenFailed, {{-1, -1}}},
        {"16 planes", planes16, planes16 + ".pvw2", false, kPreviewOpenFailed, {{-1, -1}}},
        {"no Y resolution", zeroY, zeroY + ".pvw2", false, kPreviewOpenFailed, {{-1, -1}}},
        {"preview in a missing folder",
         good,
         folder.Path("no/such/dir/x.pvw2"),
         false,
         kPreviewCreateFailed,
         {{0, 0}, {-1, -2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        wnd.reports.clear();
        EXPECT_EQ(CreatePreviewFile(wnd.m_hWnd, c.file.c_str(), c.out.c_str(), &stop, kFromEnd,
                                    c.noSource ? nullptr : &preview, colours),
                  c.result);
        // Open failures send only the failure report, with no start before it. A preview that
        // cannot be created fails after a start has been sent.
        EXPECT_EQ(wnd.reports, c.reports);
        // Holds trivially for other results; for an open failure, no preview file may exist.
        EXPECT_FALSE(std::filesystem::exists(c.out) && c.result == kPreviewOpenFailed);
        EXPECT_EQ(preview.GetPellowLock(), 0);
    }
    // Without a preview name nothing happens at all.
    wnd.reports.clear();
    EXPECT_EQ(CreatePreviewFile(wnd.m_hWnd, good.c_str(), nullptr, &stop, kFromEnd, &preview, colours), kPreviewOk);
    EXPECT_TRUE(wnd.reports.empty());
}

} // namespace
