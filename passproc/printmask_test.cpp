/*
 * Tests the channel census and the print mask through the public pass processor. The census is
 * checked through CalCVPDMask and TakeChannelCensus on a parameter block; the masks through the
 * processor's Init builders and MaskPrintData. A CPrintMaskProbe on the processor sets the job
 * fields these builders read (image, bits a pixel, jets used, pass count, program folder, ink
 * volume, dividers). It also reads back the mask buffer, its row length, its rows a part and its
 * part count. Message boxes reach the processor's notifier, a plain function that appends them to
 * the current job's list through a static pointer.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "passproc/printdataproc.h"
#include "passproc/testing/param_block.h"
#include "passproc/testing/print_mask_probe.h"
#include "passproc/testing/scratch_folder.h"
#include "platform/kernel/log.h"

namespace {

int Bits(uint8_t b)
{
    return __builtin_popcount(b);
}

// ---- Channel census ----

TEST(ChannelCensus, DenseIndicesAndGroupsOnTwoGroups)
{
    // Eight channels over two head groups gives four channels a group.
    auto p = MakePassParam(8);
    p->nHeadGroups = 2; // four channels a group
    p->nColours = 2;
    p->nGroups = 3;
    p->nSplitCount = 2;
    // Every map entry starts at 999, which is out of range, so only the entries set below count.
    for (auto& row : p->dwChannelMap)
        for (auto& head : row)
            for (auto& line : head)
                line = 999;
    p->ColourKind[0] = 1; // colour row on stacked heads 0 and 2
    p->ColourKind[1] = 2; // white row on stacked head 1
    p->dwChannelMap[0][0][0] = 0;
    p->dwChannelMap[0][0][1] = 2;
    p->dwChannelMap[0][2][0] = 6;
    // Channel 8 equals the channel count, so it is dropped, leaving five channels: 0, 2, 5, 6 and
    // 7.
    p->dwChannelMap[0][2][1] = 8; // not below the channel count
    p->dwChannelMap[1][1][0] = 5;
    p->dwChannelMap[1][1][1] = 7;
    CPrintDataProc proc;
    ASSERT_EQ(proc.SetPrintParam(p.get()), 1);
    // At least one mapped line makes CalCVPDMask give 1.
    EXPECT_EQ(proc.CalCVPDMask(), 1);
    const ChannelCensus g = TakeChannelCensus(*p);
    EXPECT_EQ(g.mappedLines, 5);
    EXPECT_EQ(g.channelsPerGroup, 4);
    // Dense indices number the mapped channels in channel order across both groups, so 0, 2, 5, 6
    // and 7 become 0 to 4. The entries for channels 1, 3 and 4 are not checked.
    const int dense[8] = {0, 0, 1, 0, 0, 2, 3, 4};
    for (int c : {0, 2, 5, 6, 7})
        EXPECT_EQ(g.denseIndex[size_t(c)], dense[c]) << "channel " << c;
    // Both groups hold mapped channels, so the mask is 0b11. Group 1 starts at dense index 2,
    // after group 0's two channels, and holds three.
    EXPECT_EQ(g.headGroupMask, 3u);
    EXPECT_EQ(g.headGroupCount, 2);
    EXPECT_EQ(g.groupFirst[0], 0);
    EXPECT_EQ(g.groupChannels[0], 2);
    EXPECT_EQ(g.groupFirst[1], 2);
    EXPECT_EQ(g.groupChannels[1], 3);
    EXPECT_EQ(g.colourColumnMask, 0b101u) << "the white row's column carries no colour";
    EXPECT_EQ(g.colourColumns, 2);
    // Column 1 is not a colour column and reads 0; column 2 is the second colour column.
    EXPECT_EQ(g.colourColumnIndex[0], 0);
    EXPECT_EQ(g.colourColumnIndex[1], 0);
    EXPECT_EQ(g.colourColumnIndex[2], 1);
}

TEST(ChannelCensus, NoValidChannel)
{
    auto p = MakePassParam(4);
    p->nHeadGroups = 1;
    p->nColours = 2;
    p->nGroups = 1;
    p->nSplitCount = 2;
    p->ColourKind[0] = 1;
    // 300 lies beyond the four channels in every entry, so nothing maps.
    for (auto& row : p->dwChannelMap)
        for (auto& head : row)
            for (auto& line : head)
                line = 300;
    CPrintDataProc proc;
    ASSERT_EQ(proc.SetPrintParam(p.get()), 1);
    // With no mapped line, the census call gives 0.
    EXPECT_EQ(proc.CalCVPDMask(), 0);
    const ChannelCensus g = TakeChannelCensus(*p);
    EXPECT_EQ(g.mappedLines, 0);
    // The colour column count still comes out 1 with no line mapped, while the head-group mask
    // stays empty.
    EXPECT_EQ(g.colourColumns, 1);
    EXPECT_EQ(g.headGroupMask, 0u);
}

// ---- Print mask ----

// A processor with a job of one image line width and R rows a pass, in a program folder with or without the
// template library and the half-mask data file.
struct MaskJob
{
    CScratchFolder folder;
    std::unique_ptr<tag_PRINT_PARAM> param = MakePassParam(4);
    tag_PRT_IMAGE_INFO image{};
    CPrintDataProc proc;
    CPrintMaskProbe g{proc};
    std::vector<std::string> boxes;

    MaskJob(bool library, int rows = 16, int widthPixels = 256, int bits = 1)
    {
        if (library) folder.Install(HALFTEMPLATE_FILE, "libqvtemp.so");
        // Two groups give the mask shape two stacked heads.
        param->nGroups = 2;
        EXPECT_EQ(proc.SetPrintParam(param.get()), 1);
        image.nWidth = widthPixels;
        // Bytes a line round up: 256 one-bit pixels give 32.
        image.nBytesPerLine = (widthPixels * bits + 7) / 8;
        image.nBitsPerPixel = bits;
        g.SetImage(&image);
        g.SetBitsPerPixel(bits);
        g.SetJetsUsed(rows);
        g.SetPassCount(4);
        g.SetProgramFolder(folder.Path());
        // PassNotifier is a plain function pointer and cannot capture, so the list is reached
        // through s_boxes. Each new job points it at its own list, so only the latest job's boxes
        // collect.
        s_boxes = &boxes;
        proc.SetNotifier([](const char* text, const char*) { s_boxes->push_back(text); });
    }
    const uint8_t* Row(int part, int r) const
    {
        // Parts lie one after another, each RowsPerPart rows of MaskRowLength bytes. For 16-row
        // parts, part 2, row 3 starts (2 × 16 + 3) = 35 row lengths in.
        return g.MaskBuffer() + (size_t(part) * size_t(g.RowsPerPart()) + size_t(r)) * size_t(g.MaskRowLength());
    }
    static std::vector<std::string>* s_boxes;
};
// Stays null until the first MaskJob sets it.
std::vector<std::string>* MaskJob::s_boxes = nullptr;

TEST(PrintMask, FactorSelectsTheMask)
{
    // 1.9 builds nothing, 1.95 builds a one-part half mask, 2.95 builds three parts and 9.0 builds
    // eight. No case may show a box.
    const struct
    {
        float factor;
        int result, parts;
        bool half;
    } cases[] = {{1.9f, 0, 1, false}, {1.95f, 1, 1, true}, {2.95f, 1, 3, false}, {9.0f, 1, 8, false}};
    for (const auto& c : cases) {
        MaskJob job(true);
        // The factor goes in through the probe before the build reads it.
        job.g.SetInkVolume(c.factor);
        EXPECT_EQ(job.proc.InitInkVolumnVP(), c.result) << c.factor;
        EXPECT_EQ(job.g.PartCount(), c.parts) << c.factor;
        EXPECT_EQ(job.g.HalfMask(), c.half) << c.factor;
        EXPECT_EQ(job.g.MaskBuffer() != nullptr, c.result == 1) << c.factor;
        EXPECT_TRUE(job.boxes.empty());
    }
}

// Every pixel of every mask row is in exactly one part; returns the share of each part.
std::vector<double> PartShares(const MaskJob& job, int parts)
{
    std::vector<long> count(size_t(parts), 0);
    long total = 0;
    const int L = job.g.MaskRowLength();
    for (int r = 0; r < job.g.RowsPerPart(); ++r) {
        for (int i = 0; i < L; ++i) {
            // No two parts may share a bit of the byte, and together they must set all eight; each
            // byte adds 8 pixels to the total.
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
    // Each of the three parts holds a third of the pixels, within 0.05.
    ASSERT_TRUE(job.proc.InitErrorNetDot(3));
    for (double s : PartShares(job, 3))
        EXPECT_NEAR(s, 1.0 / 3.0, 0.05);
}

TEST(PrintMask, FivePartsGiveTwoQuartersAndThreeSixths)
{
    MaskJob job(true);
    ASSERT_TRUE(job.proc.InitErrorNetDot(5));
    const std::vector<double> s = PartShares(job, 5);
    // 0.25 + 0.25 + 3 × 1/6 = 1, so the five shares cover every pixel.
    const double expected[5] = {0.25, 0.25, 1.0 / 6, 1.0 / 6, 1.0 / 6};
    for (int p = 0; p < 5; ++p)
        EXPECT_NEAR(s[size_t(p)], expected[p], 0.04) << "part " << p;
}

TEST(PrintMask, PixelsWidenWithTheBitsPerPixel)
{
    // Two bits a pixel on 64 pixels gives 16 bytes a line, with eight rows.
    MaskJob job(true, 8, 64, 2);
    ASSERT_TRUE(job.proc.InitErrorNetDot(4));
    for (int p = 0; p < 4; ++p) {
        for (int i = 0; i < job.g.MaskRowLength(); ++i) {
            const uint8_t b = job.Row(p, 0)[i];
            // This compares each pair's high bit with its low bit. 0xCC passes; 0x02 fails because
            // it keeps half a pixel.
            EXPECT_EQ((b >> 1) & 0x55, b & 0x55) << "a two-bit pixel is kept or dropped whole";
        }
    }
}

TEST(PrintMask, HalfMaskByHeadRowParity)
{
    MaskJob job(true, 8);
    job.g.SetInkVolume(2.0f);
    // Factor 2.0 gives the half mask: 16 rows, the second eight being the complement of the first
    // eight.
    ASSERT_EQ(job.proc.InitInkVolumnVP(), 1);
    const int L = job.g.MaskRowLength();
    ASSERT_EQ(job.g.RowsPerPart(), 8);
    for (int r = 0; r < 8; ++r)
        for (int i = 0; i < L; ++i)
            ASSERT_EQ(uint8_t(job.Row(0, r)[i] ^ job.Row(0, 8 + r)[i]), 0xFF) << "second half is the complement";
    // Line 20: mask row (20 / 4) mod 8 = 5; even line: head row 1 the first half, head row 0 the complement.
    std::vector<uint8_t> data(size_t(job.image.nBytesPerLine), 0xFF);
    const uint8_t* used = job.proc.MaskPrintData(data.data(), 20, 1, 0, 0);
    EXPECT_EQ(used, job.Row(0, 5));
    EXPECT_EQ(0, std::memcmp(data.data(), job.Row(0, 5), data.size()));
    // The previous call changed the data, so it is set again.
    std::fill(data.begin(), data.end(), 0xFF);
    EXPECT_EQ(job.proc.MaskPrintData(data.data(), 20, 0, 0, 0), job.Row(0, 13));
    EXPECT_EQ(job.proc.MaskPrintData(data.data(), 21, 0, 0, 0), job.Row(0, 5)) << "odd line, head row 0";
    // A negative line gives nullptr.
    EXPECT_EQ(job.proc.MaskPrintData(data.data(), -1, 0, 0, 0), nullptr);
}

TEST(PrintMask, RowChoiceOfThePartMask)
{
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
        job.g.SetXDivider(c.xDivider);
        job.g.SetMaskLineDiv(c.lineDiv);
        job.g.SetCombinedLine(c.combined);
        ASSERT_TRUE(job.proc.InitErrorNetDot(3)) << c.name;
        job.g.SetXDivider(c.xDivider);
        std::vector<uint8_t> data(size_t(job.image.nBytesPerLine), 0xFF);
        // The fourth argument is the ignored one, and the head column goes fifth.
        EXPECT_EQ(job.proc.MaskPrintData(data.data(), c.line, c.headRow, 0, c.headColumn), job.Row(c.part, c.row))
            << c.name;
    }
}

TEST(PrintMask, HalfMaskFromTheDataFileFirst)
{
    MaskJob job(false, 4); // no template library: only the file can give the mask
    // Two records, one all 0xF0 and one all 0x3C, in the file the mask reads.
    std::vector<uint8_t> record(kMaskRecordBytes * 2, 0);
    std::fill(record.begin(), record.begin() + kMaskRecordBytes, 0xF0);
    std::fill(record.begin() + kMaskRecordBytes, record.end(), 0x3C);
    job.folder.Write("M12.dll", record);
    job.g.SetInkVolume(2.0f);
    ASSERT_EQ(job.proc.InitInkVolumnVP(), 1);
    EXPECT_TRUE(job.boxes.empty());
    // Rows 0 and 1 take the two records, and row 2 starts over. Row 4, the first complement row,
    // is ~0xF0 = 0x0F.
    EXPECT_EQ(job.Row(0, 0)[0], 0xF0);
    EXPECT_EQ(job.Row(0, 1)[5], 0x3C);
    EXPECT_EQ(job.Row(0, 2)[0], 0xF0) << "records repeat";
    EXPECT_EQ(job.Row(0, 4)[0], 0x0F) << "the complement half";
}

TEST(PrintMask, MissingTemplateLibraryIsReported)
{
    for (const float factor : {2.0f, 3.0f, 6.0f}) {
        MaskJob job(false);
        job.proc.CreateMaskBuf(64); // a mask left from an earlier job
        job.g.SetInkVolume(factor);
        CLogCapture capture;
        // Every factor fails without the library, and the buffer created beforehand is gone
        // afterwards.
        EXPECT_EQ(job.proc.InitInkVolumnVP(), CPrintDataProc::kInkMaskFailed) << factor;
        EXPECT_EQ(job.g.MaskBuffer(), nullptr) << factor;
        // Only factor 2.0, the half mask, shows the box.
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
    // The processor's own generator, seeded with 7 so the patterns repeat from run to run.
    job.proc.Random().Seed(7);
    ASSERT_EQ(job.proc.InitHalfNetDot(), 1);
    const int L = job.g.MaskRowLength();
    // The line's 32 bytes plus 8192.
    ASSERT_EQ(L, 32 + 8192);
    for (int i = 0; i < L; ++i) {
        ASSERT_EQ(Bits(job.g.MaskBuffer()[i]), 4) << "half patterns set four of eight bits";
        ASSERT_EQ(uint8_t(job.g.MaskBuffer()[i] ^ job.g.MaskBuffer()[L + i]), 0xFF);
    }

    ASSERT_EQ(job.proc.InitTwoPartNetDot(), 1);
    const int L2 = job.g.MaskRowLength();
    ASSERT_EQ(L2, 32 + 12288);
    // Each bit is set in exactly two of the three rows; the last byte of a row is not checked.
    for (int i = 0; i < L2 - 1; ++i) {
        const uint8_t r0 = job.g.MaskBuffer()[i], r1 = job.g.MaskBuffer()[L2 + i], r2 = job.g.MaskBuffer()[2 * L2 + i];
        for (int b = 0; b < 8; ++b)
            ASSERT_EQ(((r0 >> b) & 1) + ((r1 >> b) & 1) + ((r2 >> b) & 1), 2) << "byte " << i << " bit " << b;
    }

    // A dot pattern of alternating dots and holes: row A takes the dots, row B every second dot and hole.
    job.g.SetNetDot(40, 8, std::vector<uint8_t>(40 * 8, 0x55));
    // Builds from 40 pattern rows of 8 bytes, all 0x55.
    ASSERT_EQ(job.proc.InitHalfSrceenFormFile(), 1);
    EXPECT_EQ(job.g.RowsPerPart(), 8);
    EXPECT_EQ(job.g.MaskBuffer()[0], 0x55);
    EXPECT_EQ(job.g.MaskBuffer()[4], 0x55) << "the pattern repeats across the row";
    int dotsB = 0;
    for (int i = 0; i < 4; ++i)
        dotsB += Bits(job.g.MaskBuffer()[size_t(40) * size_t(job.g.MaskRowLength()) + size_t(i)]);
    EXPECT_EQ(dotsB, 16) << "half of the 32 pixels of four bytes";
}

} // namespace
