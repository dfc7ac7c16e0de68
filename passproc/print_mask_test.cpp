/*
 * Tests CPrintMask on its own, with a PrintMaskShape filled in by hand and a scratch program
 * folder that may hold the template library or a mask data file. Each test builds a MaskJob and
 * asks the mask for one kind of build: by ink-volume factor, by part count, or through the direct
 * half, two-part and dot-pattern builders. It then reads the buffer through RowLength, RowsPerPart
 * and Row, or checks which row Apply picks for a line. Any message box the mask would show lands
 * in the job's boxes list, so a test can check that none came or exactly one did.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "passproc/internal/print_mask.h"
#include "passproc/testing/param_block.h"
#include "passproc/testing/scratch_folder.h"
#include "platform/kernel/log.h"

namespace {

// Counts the set bits of one byte; for example, 0x55 gives 4. Part shares and half patterns are
// checked in these counts.
int Bits(uint8_t b)
{
    return __builtin_popcount(b);
}

// A print mask for a job of one image line width, R rows a pass, four passes and two stacked heads, in a program
// folder with or without the template library and the half-mask data file.
struct MaskJob
{
    CScratchFolder folder;
    PrintMaskShape shape;
    CPrintMask mask;
    std::vector<std::string> boxes;
    // The lambda captures this, so each text the mask reports is appended to this job's own boxes.
    CPrintMask::Notify notify = [this](const char* text) { boxes.push_back(text); };

    // Bytes a line round up to whole bytes: 256 one-bit pixels give 32, and 64 two-bit pixels give
    // 16. Every job here uses four passes and two stacked heads.
    MaskJob(bool library, int rows = 16, int widthPixels = 256, int bits = 1)
    {
        if (library) folder.Install(HALFTEMPLATE_FILE, "libqvtemp.so");
        shape.rows = rows;
        shape.bytesPerLine = (widthPixels * bits + 7) / 8;
        shape.widthPixels = widthPixels;
        shape.bitsPerPixel = bits;
        shape.passCount = 4;
        shape.stackedHeads = 2;
    }
    int ForInkVolume(float factor) { return mask.BuildForInkVolume(factor, shape, folder.Path(), notify); }
    bool Parts(unsigned n) { return mask.BuildParts(n, shape, folder.Path()); }
    const uint8_t* Row(int part, int r) const { return mask.Row(part, r); }
};

TEST(PrintMask, FactorSelectsTheMask)
{
    // Each case pairs a factor with the expected result, part count and half flag. 1.9 builds
    // nothing (0, no buffer), 1.95 builds a one-part half mask, 2.95 builds three parts and 9.0
    // builds eight. No case may show a box.
    const struct
    {
        float factor;
        int result, parts;
        bool half;
    } cases[] = {{1.9f, 0, 1, false}, {1.95f, 1, 1, true}, {2.95f, 1, 3, false}, {9.0f, 1, 8, false}};
    for (const auto& c : cases) {
        MaskJob job(true);
        EXPECT_EQ(job.ForInkVolume(c.factor), c.result) << c.factor;
        EXPECT_EQ(job.mask.PartCount(), c.parts) << c.factor;
        EXPECT_EQ(job.mask.IsHalf(), c.half) << c.factor;
        EXPECT_EQ(job.mask.Buffer() != nullptr, c.result == 1) << c.factor;
        EXPECT_TRUE(job.boxes.empty());
    }
}

// Every pixel of every mask row is in exactly one part; returns the share of each part.
std::vector<double> PartShares(const MaskJob& job, int parts)
{
    std::vector<long> count(size_t(parts), 0);
    long total = 0;
    const int L = job.mask.RowLength();
    for (int r = 0; r < job.mask.RowsPerPart(); ++r) {
        for (int i = 0; i < L; ++i) {
            // For each byte, no two parts may share a bit, and together they must set all eight.
            // Each byte adds 8 pixels to the total, so a share is a part's set bits over all
            // pixels of the rows.
            uint8_t seen = 0;
            for (int p = 0; p < parts; ++p) {
                const uint8_t b = job.Row(p, r)[i];
                EXPECT_EQ(seen & b, 0) << "row " << r << " byte " << i << " part " << p << " overlaps another";
                seen |= b;
                count[size_t(p)] += Bits(b);
            }
            EXPECT_EQ(seen, 0xFF) << "row " << r << " byte " << i << " in no part";
            total += 8;
        }
    }
    std::vector<double> share;
    for (long c : count)
        share.push_back(double(c) / double(total));
    return share;
}

TEST(PrintMask, ThreePartsOnAThirdScreen)
{
    MaskJob job(true);
    ASSERT_TRUE(job.Parts(3));
    // Each of the three parts holds a third of the pixels, within 0.05.
    for (double s : PartShares(job, 3))
        EXPECT_NEAR(s, 1.0 / 3.0, 0.05);
}

TEST(PrintMask, FivePartsGiveTwoQuartersAndThreeSixths)
{
    MaskJob job(true);
    ASSERT_TRUE(job.Parts(5));
    const std::vector<double> s = PartShares(job, 5);
    // 0.25 + 0.25 + 3 × 1/6 = 1, so the five shares still cover every pixel.
    const double expected[5] = {0.25, 0.25, 1.0 / 6, 1.0 / 6, 1.0 / 6};
    for (int p = 0; p < 5; ++p)
        EXPECT_NEAR(s[size_t(p)], expected[p], 0.04) << "part " << p;
}

TEST(PrintMask, PixelsWidenWithTheBitsPerPixel)
{
    // Two bits a pixel on 64 pixels gives 16 bytes a line, with eight rows.
    MaskJob job(true, 8, 64, 2);
    ASSERT_TRUE(job.Parts(4));
    for (int p = 0; p < 4; ++p) {
        for (int i = 0; i < job.mask.RowLength(); ++i) {
            const uint8_t b = job.Row(p, 0)[i];
            // Masking with 0x55 on both sides compares each pair's high bit with its low bit. 0xCC
            // passes; 0x02 fails because it keeps half a pixel.
            EXPECT_EQ((b >> 1) & 0x55, b & 0x55) << "a two-bit pixel is kept or dropped whole";
        }
    }
}

TEST(PrintMask, HalfMaskByHeadRowParity)
{
    // Eight rows a part: the half mask holds 16 rows, and the second eight are the bitwise
    // complement of the first eight.
    MaskJob job(true, 8);
    ASSERT_EQ(job.ForInkVolume(2.0f), 1);
    const int L = job.mask.RowLength();
    ASSERT_EQ(job.mask.RowsPerPart(), 8);
    for (int r = 0; r < 8; ++r)
        for (int i = 0; i < L; ++i)
            ASSERT_EQ(uint8_t(job.Row(0, r)[i] ^ job.Row(0, 8 + r)[i]), 0xFF) << "second half is the complement";
    // Line 20: mask row (20 / 4) mod 8 = 5; even line: head row 1 the first half, head row 0 the complement.
    std::vector<uint8_t> data(size_t(job.shape.bytesPerLine), 0xFF);
    // Apply returns the row it used, and the data, all bits set beforehand, comes back equal to
    // that row.
    const uint8_t* used = job.mask.Apply(data.data(), 20, 1, 0, job.shape);
    EXPECT_EQ(used, job.Row(0, 5));
    EXPECT_EQ(0, std::memcmp(data.data(), job.Row(0, 5), data.size()));
    // The previous Apply changed the data, so it is set again before the next check.
    std::fill(data.begin(), data.end(), 0xFF);
    EXPECT_EQ(job.mask.Apply(data.data(), 20, 0, 0, job.shape), job.Row(0, 13));
    EXPECT_EQ(job.mask.Apply(data.data(), 21, 0, 0, job.shape), job.Row(0, 5)) << "odd line, head row 0";
    EXPECT_EQ(job.mask.Apply(data.data(), -1, 0, 0, job.shape), nullptr);
}

TEST(PrintMask, RowChoiceOfThePartMask)
{
    // Each case holds the Apply inputs and divider settings, followed by the expected part and
    // row.
    struct Case
    {
        const char* name;
        int line, headRow, headColumn, xDivider, lineDiv;
        bool combined;
        int part, row;
    };
    // Three parts of 16 rows; the part follows head row and line, the row the line over the part count.
    const Case cases[] = {
        {"line and head row", 10, 1, 0, 1, 1, false, (1 + 10) % 3, (10 / 3) % 16},
        {"head row counts modulo 4", 10, 5, 0, 1, 1, false, (1 + 10) % 3, 3},
        {"X divider 2 halves the line", 10, 0, 0, 2, 1, false, 5 % 3, (5 / 3) % 16},
        {"mask line divider", 100, 0, 0, 1, 4, false, 25 % 3, (25 / 3) % 16},
        {"combined line follows the head column", 7, 3, 3, 1, 1, true, 3 % 2, (7 / 3) % 16},
    };
    for (const auto& c : cases) {
        MaskJob job(true, 16);
        job.shape.xDivider = c.xDivider;
        job.shape.maskLineDiv = c.lineDiv;
        job.shape.combinedLine = c.combined;
        ASSERT_TRUE(job.Parts(3)) << c.name;
        std::vector<uint8_t> data(size_t(job.shape.bytesPerLine), 0xFF);
        EXPECT_EQ(job.mask.Apply(data.data(), c.line, c.headRow, c.headColumn, job.shape), job.Row(c.part, c.row))
            << c.name;
    }
}

TEST(PrintMask, HalfMaskFromTheDataFileFirst)
{
    MaskJob job(false, 4); // no template library: only the file can give the mask
    // Two records of kMaskRecordBytes, the first all 0xF0 and the second all 0x3C, written under
    // the data-file name the mask reads.
    std::vector<uint8_t> record(kMaskRecordBytes * 2, 0);
    std::fill(record.begin(), record.begin() + kMaskRecordBytes, 0xF0);
    std::fill(record.begin() + kMaskRecordBytes, record.end(), 0x3C);
    job.folder.Write("M12.dll", record);
    ASSERT_EQ(job.ForInkVolume(2.0f), 1);
    EXPECT_TRUE(job.boxes.empty());
    // With four rows a part, rows 0 and 1 take the two records and row 2 starts over at the first.
    // Row 4, the first of the complement half, is ~0xF0 = 0x0F.
    EXPECT_EQ(job.Row(0, 0)[0], 0xF0);
    EXPECT_EQ(job.Row(0, 1)[5], 0x3C);
    EXPECT_EQ(job.Row(0, 2)[0], 0xF0) << "records repeat";
    EXPECT_EQ(job.Row(0, 4)[0], 0x0F) << "the complement half";
}

TEST(PrintMask, MissingTemplateLibraryIsReported)
{
    for (const float factor : {2.0f, 3.0f, 6.0f}) {
        MaskJob job(false);
        job.mask.Allocate(64); // a mask left from an earlier job
        CLogCapture capture;
        // Every factor fails without the library, and the buffer allocated beforehand does not
        // survive the failure.
        EXPECT_EQ(job.ForInkVolume(factor), CPrintMask::kFailed) << factor;
        EXPECT_EQ(job.mask.Buffer(), nullptr) << factor;
        // Only factor 2.0, the half mask, shows the box; 3.0 and 6.0 ask for part masks, which
        // fail without one.
        if (factor < 3.0f) {
            ASSERT_EQ(job.boxes.size(), 1u);
            EXPECT_EQ(job.boxes[0], "Failed to Init Mask");
        } else {
            EXPECT_TRUE(job.boxes.empty()) << "the part mask has no box";
        }
    }
}

TEST(PrintMask, BuildersTheJobStartDoesNotCall)
{
    MaskJob job(false, 8, 256);
    CPassRandom random;
    // A fixed seed makes the random patterns repeat from run to run.
    random.Seed(7);
    ASSERT_EQ(job.mask.BuildHalfPattern(random, job.shape), 1);
    const uint8_t* m = job.mask.Buffer();
    const int L = job.mask.RowLength();
    // The row length is the line's 32 bytes plus 8192.
    ASSERT_EQ(L, 32 + 8192);
    for (int i = 0; i < L; ++i) {
        ASSERT_EQ(Bits(m[i]), 4) << "half patterns set four of eight bits";
        ASSERT_EQ(uint8_t(m[i] ^ m[L + i]), 0xFF);
    }

    ASSERT_EQ(job.mask.BuildTwoParts(random, job.shape), 1);
    m = job.mask.Buffer();
    const int L2 = job.mask.RowLength();
    ASSERT_EQ(L2, 32 + 12288);
    // Each bit is set in exactly two of the three rows; the last byte of a row is left out of the
    // check.
    for (int i = 0; i < L2 - 1; ++i) {
        const uint8_t r0 = m[i], r1 = m[L2 + i], r2 = m[2 * L2 + i];
        for (int b = 0; b < 8; ++b)
            ASSERT_EQ(((r0 >> b) & 1) + ((r1 >> b) & 1) + ((r2 >> b) & 1), 2) << "byte " << i << " bit " << b;
    }

    // A dot pattern of alternating dots and holes: row A takes the dots, row B every second dot and hole.
    tag_NetDotData dots;
    // 320 bytes of pattern, plus 16 zeroed bytes past its end.
    dots.pData.reset(new uint8_t[40 * 8 + 16]());
    std::memset(dots.pData.get(), 0x55, 40 * 8);
    dots.nRows = 40;
    dots.nRowLength = 8;
    dots.nDataSize = 40 * 8;
    ASSERT_EQ(job.mask.BuildFromDotPattern(dots, job.shape), 1);
    m = job.mask.Buffer();
    // The mask keeps the job's eight rows a part, not the pattern's 40.
    EXPECT_EQ(job.mask.RowsPerPart(), 8);
    EXPECT_EQ(m[0], 0x55);
    EXPECT_EQ(m[4], 0x55) << "the pattern repeats across the row";
    int dotsB = 0;
    for (int i = 0; i < 4; ++i)
        dotsB += Bits(m[size_t(40) * size_t(job.mask.RowLength()) + size_t(i)]);
    EXPECT_EQ(dotsB, 16) << "half of the 32 pixels of four bytes";
}

} // namespace
