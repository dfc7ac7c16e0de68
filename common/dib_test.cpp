/*
 * Tests the bitmap module against exact file bytes and round trips. Expected files are built byte
 * by byte with little-endian helpers and compared with the writer's output. Each picture is then
 * read back and resampled as grey. Damaged or cut files must be refused with the target picture
 * left as it was. The last test works in a temporary folder: it checks file writes, the grey
 * file's 0 and 1 return codes, and that a named pipe and a link to a device are refused.
 */
#include "common/dib.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using dib::CDib;

// Appends x low byte first, as bitmap headers store it; 1078 gives 0x36, 0x04, 0, 0.
void Put32(std::vector<uint8_t>& v, uint32_t x)
{
    for (int i = 0; i < 4; ++i)
        v.push_back(uint8_t(x >> (8 * i)));
}
void Put16(std::vector<uint8_t>& v, uint16_t x)
{
    v.push_back(uint8_t(x));
    v.push_back(uint8_t(x >> 8));
}

// A grey file built field by field: width 3 (stride 4), height 2.
std::vector<uint8_t> HandBuiltGreyFile(const std::vector<uint8_t>& rows)
{
    std::vector<uint8_t> f = {'B', 'M'};
    // File size: 8 pixel bytes (2 rows of stride 4) after 1078 bytes of headers and palette, 14 +
    // 40 + 256 × 4.
    Put32(f, 4 * 2 + 1078);
    Put32(f, 0);
    // Offset of the pixel bytes from the start of the file.
    Put32(f, 1078);
    Put32(f, 40);
    Put32(f, 3);
    // Height 2, positive, so the stored rows run bottom-up in the bitmap format.
    Put32(f, 2);
    Put16(f, 1);
    Put16(f, 8);
    Put32(f, 0);     // no compression
    Put32(f, 4 * 2); // image size
    // Horizontal then vertical resolution in pixels per metre, about 72 per inch.
    Put32(f, 2834);
    Put32(f, 2834);
    // Colours used and colours important: both 0.
    Put32(f, 0);
    Put32(f, 0);
    // Grey palette: entry i is (i, i, i, 0), so a pixel's value is its own grey level.
    for (int i = 0; i < 256; ++i)
        f.insert(f.end(), {uint8_t(i), uint8_t(i), uint8_t(i), 0});
    f.insert(f.end(), rows.begin(), rows.end());
    return f;
}

TEST(Dib, OneBitFileHasTheExpectedBytes)
{
    // 3 x 2, 1 bit: rows of 4 bytes, bottom row first, palette black then white.
    CDib d = dib::CreateDib(3, 2, 1);
    // Row y = 0 is the top row, so it lands in the last stored row.
    d.SetPixelValue(0, 0, 1); // top-left white
    d.SetPixelValue(2, 1, 1); // bottom-right white
    std::vector<uint8_t> got = dib::WriteBmp(d);
    // Pixels start at 14 + 40 + 2 × 4 = 62. A 3-pixel 1-bit row needs one byte, padded to 4. The
    // highest bit is pixel 0, so 0x80 is x = 0 and 0x20 is x = 2.
    const std::vector<uint8_t> want = {
        'B',  'M', 70, 0, 0,   0,   0,   0, 0, 0, 62, 0, 0, 0, // file header: size 70, bits at 62
        40,   0,   0,  0, 3,   0,   0,   0, 2, 0, 0,  0, 1, 0, 1, 0,
        0,    0,   0,  0, 8,   0,   0,   0,                          // 3 x 2, 1 plane, 1 bit, 8 bytes
        0,    0,   0,  0, 0,   0,   0,   0, 0, 0, 0,  0, 0, 0, 0, 0, // resolution, colours used, important
        0,    0,   0,  0, 255, 255, 255, 0,                          // palette
        0x20, 0,   0,  0,                                            // bottom row: pixel 2 set
        0x80, 0,   0,  0,                                            // top row: pixel 0 set
    };
    EXPECT_EQ(got, want);
}

TEST(Dib, GreyImageBytesMatchAHandBuiltFileAndReadBack)
{
    const uint8_t grey[6] = {10, 20, 30, 40, 50, 60}; // memory row 0 first
    // Memory row 0 is stored first; each 3-byte row gets one zero byte to reach stride 4.
    const std::vector<uint8_t> want = HandBuiltGreyFile({10, 20, 30, 0, 40, 50, 60, 0});
    const std::vector<uint8_t> got = dib::GreyBmpBytes(grey, 3, 2);
    ASSERT_EQ(got.size(), want.size());
    EXPECT_EQ(got, want);

    CDib d;
    std::string err;
    ASSERT_TRUE(dib::ReadBmp(got, d, &err)) << err;
    EXPECT_EQ(d.width, 3);
    EXPECT_EQ(d.height, 2);
    EXPECT_EQ(d.bitCount, 8);
    EXPECT_EQ(d.xPelsPerMeter, 2834);
    // Writing the read picture gives the same bytes, so resolution and palette survive the read.
    EXPECT_EQ(dib::WriteBmp(d), got);
    std::vector<uint8_t> back;
    ASSERT_TRUE(dib::ResampleGrey(d, 3, 2, back));
    EXPECT_EQ(back, std::vector<uint8_t>(grey, grey + 6));
}

TEST(Dib, ResamplingTakesTheNearestStoredPixelBelow)
{
    // 4 x 2 input, rows {0 1 2 3} and {10 11 12 13}.
    const uint8_t grey[8] = {0, 1, 2, 3, 10, 11, 12, 13};
    CDib d;
    ASSERT_TRUE(dib::ReadBmp(dib::GreyBmpBytes(grey, 4, 2), d));
    // Each case is consistent with output pixel x taking source x × in / out, rounded down. For
    // width 2 from 4, x = 1 takes 1 × 4 / 2 = 2. For height 4 from 2, output rows 0 and 1 both
    // take source row 0.
    struct Case
    {
        int w, h;
        std::vector<uint8_t> want;
    } cases[] = {
        {2, 1, {0, 2}},
        {8, 2, {0, 0, 1, 1, 2, 2, 3, 3, 10, 10, 11, 11, 12, 12, 13, 13}},
        {3, 4, {0, 1, 2, 0, 1, 2, 10, 11, 12, 10, 11, 12}},
    };
    for (const Case& c : cases) {
        // Labels a failing case by w × 100 + h; width 3 and height 4 show as 304.
        SCOPED_TRACE(c.w * 100 + c.h);
        std::vector<uint8_t> out;
        ASSERT_TRUE(dib::ResampleGrey(d, c.w, c.h, out));
        EXPECT_EQ(out, c.want);
    }
}

TEST(Dib, ResamplingRefusesWhatItCannotIndex)
{
    // 40 one-bit pixels fill 5 bytes in a row of 8, fewer bytes than pixels, so there is nothing
    // to index per pixel.
    const CDib oneBit = dib::CreateDib(40, 2, 1); // 40 pixels in rows of 8 bytes
    std::vector<uint8_t> out = {7};
    EXPECT_FALSE(dib::ResampleGrey(oneBit, 40, 2, out));
    EXPECT_FALSE(dib::ResampleGrey(dib::CreateDib(4, 4, 8), 0, 4, out));
    EXPECT_FALSE(dib::ResampleGrey(CDib{}, 4, 4, out));
    // Every refusal leaves out as it was.
    EXPECT_EQ(out, std::vector<uint8_t>{7});
}

TEST(Dib, DamagedFilesAreRefused)
{
    const uint8_t grey[6] = {1, 2, 3, 4, 5, 6};
    const std::vector<uint8_t> good = dib::GreyBmpBytes(grey, 3, 2);
    struct Case
    {
        const char* what;
        size_t at;
        uint8_t value;
        size_t keep;
    } cases[] = {
        {"not a bitmap", 0, 'X', good.size()}, {"pixels cut short", 0, 'B', good.size() - 1},
        {"palette cut short", 0, 'B', 100},    {"compressed", 30, 1, good.size()},
        {"two planes", 26, 2, good.size()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Copies the first keep bytes, then overwrites one byte. Writing 'B' at 0 keeps the magic,
        // so only the cut applies. 100 bytes cuts inside the palette, which runs from 54 to 1078.
        std::vector<uint8_t> f(good.begin(), good.begin() + long(c.keep));
        f[c.at] = c.value;
        CDib d;
        // A marker value: the refused read must leave it unchanged.
        d.width = 99;
        EXPECT_FALSE(dib::ReadBmp(f, d));
        EXPECT_EQ(d.width, 99);
    }
}

TEST(Dib, DamagedHeaderFieldsAreRefused)
{
    CDib good = dib::CreateDib(4, 4, 8);
    std::vector<uint8_t> ok = dib::WriteBmp(good);
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"empty", {}});
    cases.push_back({"truncated pixels", std::vector<uint8_t>(ok.begin(), ok.end() - 1)});
    // Copies the good 4 × 4 file and overwrites v at byte offset at.
    auto patch = [&](const char* name, size_t at, std::vector<uint8_t> v) {
        std::vector<uint8_t> b = ok;
        for (size_t i = 0; i < v.size(); ++i)
            b[at + i] = v[i];
        cases.push_back({name, b});
    };
    patch("magic", 0, {'X', 'M'});
    patch("zero width", 18, {0, 0, 0, 0});
    // Height 0x7FFFFFFF, the largest positive value.
    patch("huge height", 22, {0xFF, 0xFF, 0xFF, 0x7F});
    patch("compressed", 30, {1, 0, 0, 0});
    // Colours used 257, more than an 8-bit picture can index.
    patch("palette too large", 46, {0x01, 0x01, 0, 0});
    // Pixel offset 14 points into the info header, before the palette.
    patch("pixels before palette", 10, {14, 0, 0, 0});
    patch("bad depth", 28, {7, 0});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDib d = good;
        d.width = 99;
        std::string err;
        EXPECT_FALSE(dib::ReadBmp(c.bytes, d, &err));
        // Each refusal must give its reason.
        EXPECT_FALSE(err.empty());
        EXPECT_EQ(d.width, 99); // untouched
    }
}

TEST(Dib, FileWriteIsWholeAndReadsBack)
{
    // The process id keeps folders of parallel runs apart.
    const std::string folder = testing::TempDir() + "dib_test_" + std::to_string(getpid());
    std::filesystem::create_directories(folder);
    CDib d = dib::CreateDib(5, 3, 24);
    d.SetPixelValue(4, 0, 0x102030);
    ASSERT_TRUE(dib::WriteBmpFile(folder + "/a.bmp", d));
    CDib back;
    ASSERT_TRUE(dib::ReadBmpFile(folder + "/a.bmp", back));
    EXPECT_EQ(back.GetPixelValue(4, 0), 0x102030u);
    EXPECT_EQ(dib::WriteBmp(back), dib::WriteBmp(d));
    EXPECT_FALSE(dib::WriteBmpFile(folder + "/missing/a.bmp", d));

    // The grey form: 0 written, 1 not created; read back resampled.
    const uint8_t grey[6] = {10, 20, 30, 40, 50, 60};
    // The grey writer returns 0 when written and 1 when not.
    ASSERT_EQ(dib::WriteGreyBmpFile(folder + "/g.bmp", grey, 3, 2), 0);
    EXPECT_EQ(std::filesystem::file_size(folder + "/g.bmp"), 4u * 2 + 1078);
    std::vector<uint8_t> wide;
    ASSERT_TRUE(dib::ReadGreyBmpFile(folder + "/g.bmp", 6, 2, wide));
    EXPECT_EQ(wide, (std::vector<uint8_t>{10, 10, 20, 20, 30, 30, 40, 40, 50, 50, 60, 60}));
    EXPECT_EQ(dib::WriteGreyBmpFile(folder + "/missing/g.bmp", grey, 3, 2), 1);
    // Width 0 is refused, and the file already at that name keeps its size.
    EXPECT_EQ(dib::WriteGreyBmpFile(folder + "/g.bmp", grey, 0, 2), 1);
    EXPECT_EQ(std::filesystem::file_size(folder + "/g.bmp"), 4u * 2 + 1078); // the old file stays
    EXPECT_FALSE(dib::ReadGreyBmpFile(folder + "/missing/g.bmp", 3, 2, wide));
    EXPECT_EQ(wide.size(), 12u);
    EXPECT_FALSE(dib::ReadBmpFile(folder + "/missing/a.bmp", back));

    // What is no regular file is refused, not waited on (a pipe nobody writes to) nor read without end.
    ASSERT_EQ(::mkfifo((folder + "/pipe.bmp").c_str(), 0600), 0);
    // A link to a device that yields zeros without end.
    std::filesystem::create_symlink("/dev/zero", folder + "/zero.bmp");
    for (const char* name : {"/pipe.bmp", "/zero.bmp"}) {
        std::string error;
        EXPECT_FALSE(dib::ReadBmpFile(folder + name, back, &error)) << name;
        EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
        EXPECT_FALSE(dib::ReadGreyBmpFile(folder + name, 3, 2, wide)) << name;
    }
    EXPECT_EQ(back.GetPixelValue(4, 0), 0x102030u); // untouched
    EXPECT_EQ(wide.size(), 12u);
    std::filesystem::remove_all(folder);
}

} // namespace
