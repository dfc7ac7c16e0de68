/*
 * Tests CWhiteDataSrc against files written into a scratch folder. WhiteFile builds a file from a
 * 16-byte header and line data whose every byte WhiteByte derives from its line, sub-line and
 * position, so HoldsLine can tell which white line a read delivered. The table test checks line
 * counts and reads for whole, bottom-up, cut and header-only files. The second test checks that
 * Open and ReadLine refuse bad input and a closed source.
 */
#include "passproc/whitedatasrc.h"

#include <gtest/gtest.h>

#include <vector>

#include "imagesrc/pellow/imgdatasrc.h"
#include "passproc/testing/scratch_folder.h"
#include "platform/kernel/log.h"

namespace {

// Byte j of sub-line k of white line L.
uint8_t WhiteByte(int line, int k, int j)
{
    // Neighbouring lines differ by 7 in each byte, so a read of the wrong line fails HoldsLine;
    // the sum wraps modulo 256.
    return uint8_t(line * 7 + k * 31 + j + 1);
}

// A white file of `lines` lines of 9 x bpl bytes after a 16-byte header, cut by `cut` bytes at the end.
std::vector<uint8_t> WhiteFile(int bpl, int lines, int cut = 0)
{
    // The header bytes hold 0xAA, which the reader skips and never checks.
    std::vector<uint8_t> file(16, 0xAA);
    for (int l = 0; l < lines; ++l)
        for (int k = 0; k < 9; ++k)
            for (int j = 0; j < bpl; ++j)
                file.push_back(WhiteByte(l, k, j));
    // Drops `cut` bytes from the end, so the last line can be cut partway or the data can be cut
    // down to fewer bytes than one line.
    file.resize(file.size() - size_t(cut));
    return file;
}

bool HoldsLine(const std::vector<uint8_t>& got, int line, int bpl)
{
    for (int k = 0; k < 9; ++k)
        for (int j = 0; j < bpl; ++j)
            if (got[size_t(k * bpl + j)] != WhiteByte(line, k, j)) return false;
    return true;
}

TEST(WhiteDataSrc, LinesOfTheFile)
{
    struct Case
    {
        const char* name;
        int lines;
        // Bytes dropped from the end; one line of 900 data bytes cut by 885 leaves 15 data bytes,
        // so the file passes Open's header check but holds 0 whole lines.
        int cut;
        unsigned mode;
        int wantLines;
        std::vector<std::pair<int, int>> reads; // asked line, white line delivered (-1: refused)
    } cases[] = {
        {"whole file", 500, 0, kOpenFile, 500, {{0, 0}, {1, 1}, {499, 499}, {500, -1}, {-1, -1}}},
        {"bottom-up image", 500, 0, kOpenFile | kOpenBottomUp, 500, {{0, 499}, {499, 0}, {500, -1}}},
        // A file cut inside its last line: that line is missing, never filled with the line before.
        {"last line cut", 500, 1, kOpenFile, 499, {{498, 498}, {499, -1}}},
        {"cut to fewer than 16 bytes of data", 1, 900 - 15, kOpenFile, 0, {{0, -1}}},
        {"header only", 0, 0, kOpenFile, 0, {{0, -1}}},
    };
    CLogCapture log;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CScratchFolder folder;
        folder.Write("image.prt.wbg", WhiteFile(100, c.lines, c.cut));
        CWhiteDataSrc src;
        // The path is given without the suffix, because Open appends it.
        ASSERT_TRUE(src.Open((folder / "image.prt").c_str(), 100, c.mode));
        EXPECT_EQ(src.Lines(), c.wantLines);
        for (auto [asked, delivered] : c.reads) {
            // Each read gets a fresh 900-byte buffer, which holds 9 sub-lines of 100 bytes.
            std::vector<uint8_t> got(900, 0xEE);
            const bool ok = src.ReadLine(got.data(), asked);
            EXPECT_EQ(ok, delivered >= 0) << asked;
            if (delivered >= 0) {
                EXPECT_TRUE(HoldsLine(got, delivered, 100)) << asked;
            }
        }
    }
}

TEST(WhiteDataSrc, OpenRefusals)
{
    CLogCapture log;
    CScratchFolder folder;
    CWhiteDataSrc src;
    // No file at that path.
    EXPECT_FALSE(src.Open((folder / "missing.prt").c_str(), 100, kOpenFile));
    folder.Write("short.prt.wbg", std::vector<uint8_t>(15, 0));
    // 15 bytes is one short of the header, so Open refuses the file.
    EXPECT_FALSE(src.Open((folder / "short.prt").c_str(), 100, kOpenFile));
    folder.Write("zero.prt.wbg", WhiteFile(4, 2));
    // The file exists, yet a line size of zero is refused before it is opened.
    EXPECT_FALSE(src.Open((folder / "zero.prt").c_str(), 0, kOpenFile));
    EXPECT_FALSE(src.Open(nullptr, 4, kOpenFile));
    std::vector<uint8_t> dst(36);
    EXPECT_FALSE(src.ReadLine(dst.data(), 0)); // nothing open
    // The same object opens after the failed attempts, because each Open starts with Close.
    ASSERT_TRUE(src.Open((folder / "zero.prt").c_str(), 4, kOpenFile));
    EXPECT_FALSE(src.ReadLine(nullptr, 0));
    src.Close();
    // After Close the descriptor is -1, so reads are refused.
    EXPECT_FALSE(src.ReadLine(dst.data(), 0));
}

} // namespace
