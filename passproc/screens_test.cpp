/*
 * Tests the screens and masks against a real template library installed into a scratch folder. An
 * environment variable points the library at a record folder. Recorded reads numbered grey files
 * back from there, so tests can check which grey image each screen requested, and whether one was
 * requested at all. Other tests write mask and dot pattern files into the folder. They check the
 * file records, widening, the two-of-three split and the refusals of LoadNetDotFormFile, including
 * its log lines.
 */
#include "passproc/internal/screens.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "passproc/internal/print_data_core.h"
#include "passproc/testing/scratch_folder.h"
#include "platform/kernel/log.h"

namespace {

// Reads bits most significant first, in the same order SetBits writes them.
bool Bit(const uint8_t* row, size_t bit)
{
    return (row[bit / 8] >> (7 - bit % 8)) & 1;
}

size_t CountBits(const uint8_t* data, size_t bytes)
{
    size_t n = 0;
    for (size_t i = 0; i < bytes; ++i)
        n += size_t(__builtin_popcount(data[i]));
    return n;
}

// A program folder with the template library, recording its inputs into a folder of its own.
class ScreensTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // Installs the library under the file name the loader looks for, so every screen in a test
        // can be made.
        folder.Install(HALFTEMPLATE_FILE, "libqvtemp.so");
        std::filesystem::create_directories(folder / "rec");
        setenv("VELKOR_HALFTONE_RECORD", (folder / "rec").c_str(), 1);
    }
    // Clears the variable so that later tests record nothing.
    void TearDown() override { unsetenv("VELKOR_HALFTONE_RECORD"); }

    // The grey images the library was given, in order: (width, height, bytes).
    struct Grey
    {
        int width, height;
        std::vector<uint8_t> bytes;
    };
    // Reads files numbered from 1 until the first one that is missing or shorter than its 8-byte
    // header. Width and height are read as little-endian 32-bit values.
    std::vector<Grey> Recorded() const
    {
        std::vector<Grey> out;
        for (int n = 1;; ++n) {
            char name[64];
            std::snprintf(name, sizeof name, "rec/grey-%06d.bin", n);
            std::ifstream in(folder / name, std::ios::binary);
            if (!in) return out;
            std::vector<uint8_t> all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            if (all.size() < 8) return out;
            Grey g;
            g.width = int(all[0] | all[1] << 8 | all[2] << 16 | all[3] << 24);
            g.height = int(all[4] | all[5] << 8 | all[6] << 16 | all[7] << 24);
            g.bytes.assign(all.begin() + 8, all.end());
            out.push_back(std::move(g));
        }
    }

    CScratchFolder folder;
};

TEST_F(ScreensTest, TemplateRowLengthNotAMultipleOfFourConvertsNothing)
{
    const std::vector<uint8_t> grey(240 * 4, 100);
    // A row length of 30 is refused before the library is called, so nothing is recorded; 32
    // converts once.
    EXPECT_EQ(TemplateHalftone(folder.Path(), grey.data(), 30, 240, 4), nullptr);
    EXPECT_TRUE(Recorded().empty());
    ASSERT_NE(TemplateHalftone(folder.Path(), grey.data(), 32, 240, 4), nullptr);
    EXPECT_EQ(Recorded().size(), 1u);
}

TEST_F(ScreensTest, NoTemplateLibraryNoScreen)
{
    CScratchFolder empty;
    EXPECT_EQ(MakeFlatScreen(empty.Path(), 8, 8, 100), nullptr);
    EXPECT_EQ(MakeDotMask(empty.Path(), 64, 2, 8, 250), nullptr);
    // With no library and no mask file, the two-of-three mask has neither source.
    EXPECT_EQ(MakeTwoOfThreeMask(empty.Path(), 64, 1, 8), nullptr);
}

// A series of screens keeps the library it loaded: with the library's file gone from the folder after the load,
// every screen of the series is still made (and equals one made while the file was there), where a single screen
// asked afterwards finds no library.
TEST_F(ScreensTest, ASeriesOfScreensLoadsTheLibraryOnce)
{
    // Made while the library file is still present; used below as the reference.
    const ScreenBlock before = MakeDotMask(folder.Path(), 64, 2, 16, 250);
    ASSERT_NE(before, nullptr);
    const CHalftoneTemplate series(folder.Path());
    std::filesystem::remove(folder / "libqvtemp.so");
    for (int k = 1; k <= 3; ++k)
        ASSERT_NE(series.DotMask(64, 2, 16, 255 - k), nullptr) << k;
    const ScreenBlock again = series.DotMask(64, 2, 16, 250);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(std::memcmp(again.get(), before.get(), 64 * 16), 0);
    // A standalone call builds a new template object, which now finds no library.
    EXPECT_EQ(MakeDotMask(folder.Path(), 64, 2, 16, 250), nullptr);
}

TEST_F(ScreensTest, FlatScreenShareAndItsGreyImage)
{
    for (int v : {0, 85, 128, 170, 254}) {
        ScreenBlock s = MakeFlatScreen(folder.Path(), 64, 64, v);
        ASSERT_NE(s, nullptr);
        // For example, grey 85 gives a share of about 2/3.
        EXPECT_NEAR(double(CountBits(s.get(), 64 * 64)) / (64 * 64 * 8), (255 - v) / 255.0, 0.01) << v;
    }
    const auto grey = Recorded();
    ASSERT_EQ(grey.size(), 5u);
    // The second image is grey 85, and its 64-byte rows make it 512 pixels wide.
    EXPECT_EQ(grey[1].width, 512);
    EXPECT_EQ(grey[1].height, 64);
    EXPECT_EQ(grey[1].bytes, std::vector<uint8_t>(512 * 64, 85));
}

TEST_F(ScreensTest, DotMaskEntryLetsItsShareThrough)
{
    const int rows = 64;
    for (int k = 1; k <= 31; k += 5) {
        // Grey 255 − k lets about k/255 of the pixels through, e.g. 1/255 for k = 1.
        ScreenBlock m = MakeDotMask(folder.Path(), 64, 2, rows, 255 - k);
        ASSERT_NE(m, nullptr);
        size_t through = 0;
        for (int r = 0; r < rows; ++r)
            for (size_t p = 0; p < 256; ++p) {
                const uint8_t* row = m.get() + size_t(r) * 64;
                const bool hi = Bit(row, 2 * p), lo = Bit(row, 2 * p + 1);
                ASSERT_EQ(hi, lo) << "a pixel is both bits or none";
                through += hi;
            }
        // The tolerance is tight because each step of k moves the share by only 1/255.
        EXPECT_NEAR(double(through) / (rows * 256), k / 255.0, 0.002) << k;
    }
    // The caller's grey image: 256 pixels (32 screen bytes) by the rows, all of grey 254 for entry 1.
    const auto grey = Recorded();
    ASSERT_FALSE(grey.empty());
    EXPECT_EQ(grey[0].width, 256);
    EXPECT_EQ(grey[0].height, rows);
    EXPECT_EQ(grey[0].bytes, std::vector<uint8_t>(256 * rows, 254));
}

// Checks the split at 1 and at 2 bits per pixel: every pixel lies in mask a or b, and about a
// third lie in both.
TEST_F(ScreensTest, TwoOfThreeFromTheScreen)
{
    for (int g : {1, 2}) {
        const int length = 100, rows = 32;
        ScreenBlock m = MakeTwoOfThreeMask(folder.Path(), length, g, rows);
        ASSERT_NE(m, nullptr);
        size_t both = 0, pixels = 0;
        for (int r = 0; r < rows; ++r) {
            const uint8_t* a = m.get() + size_t(2 * r) * length;
            const uint8_t* b = a + length;
            for (size_t p = 0; p < size_t(length) * 8 / size_t(g); ++p) {
                const bool inA = Bit(a, p * g), inB = Bit(b, p * g);
                EXPECT_TRUE(inA || inB) << "g " << g << " row " << r << " pixel " << p;
                both += inA && inB;
                ++pixels;
            }
        }
        EXPECT_NEAR(double(both) / double(pixels), 1.0 / 3, 0.02) << g;
    }
    const auto grey = Recorded();
    ASSERT_EQ(grey.size(), 2u);
    EXPECT_EQ(grey[0].width, 100 * 8) << "(100 / 1 + 3) / 4 × 4 screen bytes";
    // At 2 bits per pixel the screen is (100 / 2 + 3) / 4 × 4 = 52 bytes.
    EXPECT_EQ(grey[1].width, 52 * 8);
    EXPECT_EQ(grey[1].bytes, std::vector<uint8_t>(52 * 8 * 32, 85));
}

TEST_F(ScreensTest, TwoOfThreeCutPixelKeepsItsBitsInsideTheRow)
{
    // Rows whose length is no whole number of pixels: the last pixel is cut by the row's end. Its bits inside the
    // row belong to the masks like any other pixel's; only the bits beyond the row are dropped.
    const struct
    {
        int length, bits;
    } cases[] = {
        {10, 3}, // 80 bits: pixel 26 keeps bits 78 and 79
        {10, 1}, {7, 2}, {11, 3}, {9, 4}, {13, 5},
    };
    for (const auto& c : cases) {
        const int rows = 24;
        ScreenBlock m = MakeTwoOfThreeMask(folder.Path(), c.length, c.bits, rows);
        ASSERT_NE(m, nullptr);
        const size_t rowBits = size_t(c.length) * 8;
        for (int r = 0; r < rows; ++r) {
            const uint8_t* a = m.get() + size_t(2 * r) * size_t(c.length);
            const uint8_t* b = a + c.length;
            // Every bit of a row must lie in some mask and match the first bit of its pixel,
            // including the bits of the pixel cut by the row's end.
            for (size_t bit = 0; bit < rowBits; ++bit) {
                const size_t first = bit / size_t(c.bits) * size_t(c.bits);
                ASSERT_TRUE(Bit(a, bit) || Bit(b, bit))
                    << c.length << " bytes, " << c.bits << " bits: row " << r << " bit " << bit << " in no mask";
                ASSERT_EQ(Bit(a, bit), Bit(a, first)) << c.length << " bytes, " << c.bits << " bits: row " << r
                                                      << " bit " << bit << " apart from its pixel in the first mask";
                ASSERT_EQ(Bit(b, bit), Bit(b, first)) << c.length << " bytes, " << c.bits << " bits: row " << r
                                                      << " bit " << bit << " apart from its pixel in the second mask";
            }
        }
    }
}

// Record r has bytes of 0x11 × (r + 1), with 0x80 added at every seventh byte, so records differ
// from each other and vary within themselves.
std::vector<uint8_t> Records(int count, int bytesEach = kMaskRecordBytes)
{
    std::vector<uint8_t> file;
    for (int r = 0; r < count; ++r)
        for (int i = 0; i < bytesEach; ++i)
            file.push_back(uint8_t(0x11 * (r + 1) + (i % 7 == 0 ? 0x80 : 0)));
    return file;
}

TEST_F(ScreensTest, MaskFileRecordsAndTheirRepetition)
{
    // Three records used for 100 rows repeat 0, 1, 2, 0, ...; rows longer than a record repeat it.
    folder.Write("M12.dll", Records(3));
    // At 1 bit per pixel a whole record is taken and widened to its own length, so each row
    // repeats its record byte for byte.
    const int length = 2 * kMaskRecordBytes + 100;
    ScreenBlock m = LoadMaskFile(folder.Path(), length, 100, 1, 1);
    ASSERT_NE(m, nullptr);
    const auto file = Records(3);
    for (int r = 0; r < 100; ++r) {
        const uint8_t* row = m.get() + size_t(r) * length;
        const uint8_t* record = file.data() + size_t(r % 3) * kMaskRecordBytes;
        for (int i = 0; i < length; ++i)
            ASSERT_EQ(row[i], record[i % kMaskRecordBytes]) << "row " << r << " byte " << i;
    }
    EXPECT_EQ(LoadMaskFile(folder.Path(), length, 100, 1, 4), nullptr) << "no fifth file";
    EXPECT_EQ(LoadMaskFile(folder.Path(), length, 100, 1, 2), nullptr) << "absent file";
}

TEST_F(ScreensTest, MaskFileWidensItsBits)
{
    std::vector<uint8_t> file(kMaskRecordBytes, 0);
    file[0] = 0xA0; // pixels 0 and 2
    folder.Write("M13.dll", file);
    // 2 bits a pixel, row of 12 bytes: 6 record bytes are read and widened to 12.
    ScreenBlock m = LoadMaskFile(folder.Path(), 12, 2, 2, 2);
    ASSERT_NE(m, nullptr);
    const std::vector<uint8_t> row(m.get(), m.get() + 12);
    EXPECT_EQ(row, (std::vector<uint8_t>{0xCC, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    // 4 bits a pixel, a row of 5 bytes: one record byte widened to 4, then repeated and cut.
    ScreenBlock m4 = LoadMaskFile(folder.Path(), 5, 1, 4, 2);
    ASSERT_NE(m4, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(m4.get(), m4.get() + 5), (std::vector<uint8_t>{0xF0, 0xF0, 0, 0, 0xF0}));
}

TEST_F(ScreensTest, ShortMaskFileCountsAsMissing)
{
    // One byte short of a record gives zero records.
    folder.Write("M23.dll", std::vector<uint8_t>(kMaskRecordBytes - 1, 0xFF));
    EXPECT_EQ(LoadMaskFile(folder.Path(), 64, 4, 1, 0), nullptr);
    // ... so the two-of-three mask comes from the screen.
    EXPECT_NE(MakeTwoOfThreeMask(folder.Path(), 64, 1, 4), nullptr);
    // The single recorded image is the fallback screen.
    EXPECT_EQ(Recorded().size(), 1u);
}

TEST_F(ScreensTest, TwoOfThreeFromTheFileWhenItHasRecords)
{
    folder.Write("M23.dll", Records(2));
    // Three rows need six mask rows, which alternate between the file's two records.
    ScreenBlock m = MakeTwoOfThreeMask(folder.Path(), 64, 1, 3);
    ASSERT_NE(m, nullptr);
    const auto file = Records(2);
    for (int r = 0; r < 6; ++r)
        EXPECT_EQ(std::vector<uint8_t>(m.get() + r * 64, m.get() + r * 64 + 64),
                  std::vector<uint8_t>(file.begin() + (r % 2) * kMaskRecordBytes,
                                       file.begin() + (r % 2) * kMaskRecordBytes + 64))
            << r;
    // The file satisfies the mask, so the library is never asked for a screen.
    EXPECT_TRUE(Recorded().empty()) << "no screen made";
}

// A dot pattern file: rows of stride bytes, palette entry 0 as given.
std::vector<uint8_t> NetDotFile(int32_t height, uint32_t stride, uint8_t paletteGrey, size_t totalBytes = 0)
{
    // With no positive height, dataSize falls back to one stride, so the header still claims data.
    const uint32_t dataSize = height > 0 ? uint32_t(height) * stride : stride;
    // totalBytes pads the file with zeros to an exact size; otherwise the file is the 62-byte
    // header plus the rows.
    std::vector<uint8_t> f(std::max<size_t>(totalBytes, 62 + size_t(dataSize)), 0);
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            f[at + i] = uint8_t(v >> (8 * i));
    };
    put32(22, uint32_t(height));
    f[28] = 1;
    put32(34, dataSize);
    f[54] = f[55] = f[56] = paletteGrey;
    for (size_t i = 62; i < 62 + size_t(dataSize); ++i)
        f[i] = uint8_t(i * 13);
    return f;
}

TEST_F(ScreensTest, DotPatternFileCases)
{
    struct
    {
        const char* name;
        std::vector<uint8_t> file;
        int expected;
    } cases[] = {
        {"exactly 8 MiB", NetDotFile(64, 16, 0xFF, kNetDotMaxBytes), 1},
        {"one byte more", NetDotFile(64, 16, 0xFF, kNetDotMaxBytes + 1), 0},
        {"height 0", NetDotFile(0, 16, 0xFF, 200), 0},
        {"negative height", NetDotFile(-2, 16, 0xFF, 200), 0},
        {"rows beyond the file",
         [] {
             // 8 rows of 16 bytes with 20 bytes cut off, so the last row ends beyond the file.
             auto f = NetDotFile(8, 16, 0xFF);
             f.resize(f.size() - 20);
             return f;
         }(),
         0},
        {"62 bytes", std::vector<uint8_t>(62, 0), 0},
        {"two bits a pixel",
         [] {
             auto f = NetDotFile(4, 8, 0xFF);
             f[28] = 2;
             return f;
         }(),
         0},
    };
    CPrintDataCore proc;
    for (const auto& c : cases) {
        folder.Write("nths.dat", c.file);
        tag_NetDotData record;
        const CLogCapture log;
        // The outcome of each case is given by its name in the failure message.
        EXPECT_EQ(proc.LoadNetDotFormFile((folder / "nths.dat").c_str(), &record), c.expected) << c.name;
        EXPECT_EQ(record.pData != nullptr, c.expected == 1) << c.name;
        // A refused file is told with its reason, in one line.
        const std::vector<CLogCapture::Line> lines = log.Lines();
        // A loaded file logs no refusal, and a refused one logs exactly one line naming the dot
        // pattern file and the refusal.
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [](const CLogCapture::Line& l) {
                                    return l.message.find("dot pattern file") != std::string::npos &&
                                           l.message.find("refused") != std::string::npos;
                                }),
                  c.expected == 1 ? 0 : 1)
            << c.name;
    }
}

TEST_F(ScreensTest, BlackPaletteEntryInvertsThePattern)
{
    for (uint8_t palette : {uint8_t(0), uint8_t(0xFF)}) {
        // Rows of 12 bytes keep 8 bytes each; a palette of 0 inverts every kept byte, while 0xFF
        // leaves them as they are.
        const auto file = NetDotFile(3, 12, palette);
        folder.Write("nths.dat", file);
        tag_NetDotData record;
        CPrintDataCore proc;
        ASSERT_EQ(proc.LoadNetDotFormFile((folder / "nths.dat").c_str(), &record), 1);
        EXPECT_EQ(record.nRows, 3);
        EXPECT_EQ(record.nRowLength, 8);
        for (int r = 0; r < 3; ++r)
            for (int i = 0; i < 8; ++i) {
                const uint8_t raw = file[62 + size_t(r) * 12 + i];
                EXPECT_EQ(record.pData[size_t(r) * 8 + i], palette == 0 ? uint8_t(~raw) : raw);
            }
    }
}

} // namespace
