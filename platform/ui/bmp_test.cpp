/*
 * Tests the BMP layer. Writing and then reading must give back the same bytes and colours at 1, 8
 * and 24 bits, and a file written to disk must match the in-memory writer. It also checks that
 * hand-built top-down 4-bit files are read, and that converting between bitmap handles and 24-bit
 * pictures keeps colours.
 */
#include "platform/ui/bmp.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/ui/gdi.h"

namespace {

TEST(Bmp, WrittenFilesReadBackByteForByte)
{
    for (int bits : {1, 8, 24}) {
        SCOPED_TRACE(bits);
        CDib d = CreateDib(5, 3, bits);
        // The resolution is set so the byte comparison also covers those header fields.
        d.xPelsPerMeter = 2835;
        d.yPelsPerMeter = 2835;
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x)
                d.SetPixelValue(x, y,
                                bits == 1   ? uint32_t((x + y) & 1)
                                : bits == 8 ? uint32_t(x * 40 + y)
                                            : uint32_t(0x102030 * (x + 1) + y));
        std::vector<uint8_t> first = WriteBmp(d);
        ASSERT_FALSE(first.empty());
        CDib back;
        std::string err;
        ASSERT_TRUE(ReadBmp(first, back, &err)) << err;
        // Writing the read-back picture must reproduce the bytes, so the reader keeps everything
        // the writer emits.
        EXPECT_EQ(WriteBmp(back), first);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x)
                EXPECT_EQ(back.GetPixel(x, y), d.GetPixel(x, y));
    }
}

TEST(Bmp, FileWriteIsWholeAndReadable)
{
    std::string path = ::testing::TempDir() + "/ui_bmp_test.bmp";
    CDib d = CreateDib(2, 2, 24);
    d.SetPixelValue(1, 0, 0xFF0000);
    ASSERT_TRUE(WriteBmpFile(path, d));
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes, WriteBmp(d));
    // No temporary file is left beside it.
    for (const auto& e : std::filesystem::directory_iterator(::testing::TempDir()))
        EXPECT_NE(e.path().filename().string().rfind("ui_bmp_test.bmp.", 0), 0u) << e.path();
    CBitmap bmp;
    ASSERT_TRUE(bmp.LoadFile(path.c_str()));
    EXPECT_EQ(bmp.GetPixel(1, 0), RGB(255, 0, 0));
    // A pixel never set reads back black.
    EXPECT_EQ(bmp.GetPixel(0, 1), RGB(0, 0, 0));
    std::remove(path.c_str());
}

TEST(Bmp, TopDownAndFourBitFilesAreRead)
{
    // A top-down 2 x 2 4-bit file with a two-entry palette.
    std::vector<uint8_t> f = {
        'B',  'M',  0,    0,    0,    0, 0, 0, 0, 0, 62, 0, 0, 0, 40,  0, 0,   0, 2, 0, 0,
        0,    0xFE, 0xFF, 0xFF, 0xFF, 1, 0, 4, 0, 0, 0,  0, 0, 0, 0,   0, 0,   0, 0, 0, 0,
        0,    0,    0,    0,    2,    0, 0, 0, 0, 0, 0,  0, 0, 0, 255, 0, 255, 0, 0, 0, // red, blue
        0x01, 0,    0,    0,                                                            // top row: red, blue
        0x10, 0,    0,    0};                                                           // bottom row: blue, red
    CDib d;
    std::string err;
    ASSERT_TRUE(ReadBmp(f, d, &err)) << err;
    EXPECT_EQ(d.GetPixel(0, 0), RGB(255, 0, 0));
    EXPECT_EQ(d.GetPixel(1, 0), RGB(0, 0, 255));
    EXPECT_EQ(d.GetPixel(0, 1), RGB(0, 0, 255));
    EXPECT_EQ(WriteBmp(d), std::vector<uint8_t>()); // 4 bits are read, not written
}

TEST(Bmp, BitmapConversionKeepsColours)
{
    CBitmap bmp;
    bmp.CreateBitmap(3, 1);
    bmp.SetPixel(0, 0, RGB(1, 2, 3));
    bmp.SetPixel(2, 0, RGB(250, 128, 7));
    // The colours must survive a trip from the bitmap to a 24-bit picture and back to a bitmap
    // handle.
    CDib d = BitmapToDib24(bmp);
    EXPECT_EQ(d.GetPixel(0, 0), RGB(1, 2, 3));
    EXPECT_EQ(d.GetPixel(2, 0), RGB(250, 128, 7));
    HBITMAP back = DibToBitmap(d);
    CBitmap b2;
    b2.Attach(back);
    EXPECT_EQ(b2.GetPixel(2, 0), RGB(250, 128, 7));
}

} // namespace
