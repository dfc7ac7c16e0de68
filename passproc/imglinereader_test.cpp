#include "passproc/internal/imglinereader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "passproc/internal/print_data_core.h"
#include "passproc/testing/captured_boxes.h"
#include "passproc/testing/pipeline_fixture.h"
#include "passproc/testing/reader_fixture.h"
#include "passproc/testing/scratch_folder.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/log.h"

namespace {

// Opens `reader` on an image held in memory; the geometry or null.
const tag_PRT_IMAGE_HEAD* OpenMemory(CImgLineReader& reader, std::unique_ptr<CMemoryImage> image, tag_IMGPROCMODE& mode)
{
    reader.SetSourceForTest(std::move(image));
    const tag_TASK_IMAGE record = MakeImageRecord("memory", kOpenFile);
    return reader.Open(&mode, &record);
}

// The line ids of channel `channel` for print lines first .. first + count - 1 after one hand-off.
std::vector<int> ReadLines(CImgLineReader& reader, int first, int count, unsigned channel = 0)
{
    std::vector<int> ids;
    EXPECT_GT(reader.HandOff(first, count, nullptr, 0), 0);
    for (int p = first; p < first + count; ++p)
        ids.push_back(LineIdAt(reader.LineAddress(p, channel, CImgLineReader::kColour, 0, 0, -1)));
    return ids;
}

std::vector<int> Range(int from, int to) // from .. to - 1
{
    std::vector<int> v;
    for (int i = from; i < to; ++i)
        v.push_back(i);
    return v;
}

TEST(ImgLineReader, LineScaleFromTheImageAndThePrintGrid)
{
    struct Case
    {
        int imageDpi;
        float stretch;
        double scale;
        int linesPerImageLine;
        std::vector<std::pair<int, int>> printToImage; // print line, image line (-1 blank)
    } cases[] = {
        {720, 1.0f, 1.0, 1, {{0, 0}, {1, 1}, {999, 999}}},
        {360, 1.0f, 0.5, 2, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {1999, 999}}},
        // A stretch inside 0.8 .. 1.2 makes 1,100 lines of a 1,000-line copy, the last 100 blank.
        {720, 1.1f, 1.1, 1, {{0, 0}, {900, 990}, {909, 999}, {950, -1}}},
        // Outside it the stretch is ignored.
        {720, 1.3f, 1.0, 1, {{950, 950}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.imageDpi << " dpi, stretch " << c.stretch);
        CImgLineReader reader;
        auto mode = MakeReaderMode(4, 180, 720);
        mode->Settings.fScale = c.stretch;
        ASSERT_NE(OpenMemory(reader, std::make_unique<CMemoryImage>(1000, 4, 8, c.imageDpi), *mode), nullptr);
        EXPECT_NEAR(reader.LineScale(), c.scale, 1e-6);
        EXPECT_EQ(reader.LinesPerImageLine(), c.linesPerImageLine);
        ASSERT_TRUE(reader.Start(0));
        ASSERT_GT(reader.HandOff(0, 2000, nullptr, 0), 0);
        for (auto [p, id] : c.printToImage)
            EXPECT_EQ(LineIdAt(reader.LineAddress(p, 0, CImgLineReader::kColour, 0, 0, -1)), id) << p;
        reader.Close();
    }
}

// The job's print lines are every print line whose image line lies in the image: where a print line is not a whole
// number of image lines, the height over the line scale, truncated, would end before the image's last line.
TEST(ImgLineReader, ThePrintLinesReachTheImagesLastLine)
{
    struct Case
    {
        int imageYDpi;
        int height;
        int printLines;
    } cases[] = {
        {540, 47, 63},              // 0.75 image lines a print line: print line 62 carries line 46
        {540, 2, 3},   {900, 2, 2}, // 1.25: print line 1 carries line 1
        {900, 47, 38}, {720, 1000, 1000}, {360, 1000, 2000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.height << " lines at " << c.imageYDpi << " dpi on a 720 dpi grid");
        CImgLineReader reader;
        auto mode = MakeReaderMode(4, 180, 720);
        auto image = std::make_unique<CMemoryImage>(c.height, 4, 8, 720);
        image->Edit().nYDpi = c.imageYDpi;
        const tag_PRT_IMAGE_HEAD* g = OpenMemory(reader, std::move(image), *mode);
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->nHeight, c.printLines);
        ASSERT_TRUE(reader.Start(0));
        const std::vector<int> ids = ReadLines(reader, 0, c.printLines + 1);
        EXPECT_EQ(ids[size_t(c.printLines) - 1], c.height - 1);
        EXPECT_EQ(ids[size_t(c.printLines)], -1);
        reader.Close();
    }
}

TEST(ImgLineReader, ScaleByOneAndAHalfComposesTwoLinesIntoThree)
{
    CScratchFolder folder;
    folder.Install(HALFTEMPLATE_FILE, "libqvtemp.so");
    CImgLineReader reader;
    reader.Init(folder.Path().c_str());
    reader.SetScale15(1);
    // A print grid of 1,080 lines an inch on a 720 dpi image: after the 1.5 scale one image line a print line.
    auto mode = MakeReaderMode(4, 270, 720);
    ASSERT_NE(OpenMemory(reader, std::make_unique<CMemoryImage>(4, 1, 8, 720), *mode), nullptr);
    EXPECT_NEAR(reader.LineScale(), 1.0, 1e-6);
    ASSERT_TRUE(reader.Start(0));
    ASSERT_GT(reader.HandOff(0, 6, nullptr, 0), 0);
    std::vector<uint8_t> l0(8), l1(8);
    FillLineId(0, 0, l0.data(), 8);
    FillLineId(1, 0, l1.data(), 8);
    const uint8_t* m0 = reader.Mask15(0, 0);
    const uint8_t* m1 = reader.Mask15(0, 1);
    ASSERT_NE(m0, nullptr);
    for (int j = 0; j < 8; ++j) {
        const uint8_t want[3] = {uint8_t(l0[j] & m0[j]), uint8_t((l0[j] & ~m0[j]) | (l1[j] & ~m1[j])),
                                 uint8_t(l1[j] & m1[j])};
        for (int p = 0; p < 3; ++p)
            EXPECT_EQ(reader.LineAddress(p, 0, CImgLineReader::kColour, 0, 0, -1)[j], want[p]) << p << "/" << j;
    }
}

TEST(ImgLineReader, CopiesDownWithGapsAndAFractionalLastCopy)
{
    CImgLineReader reader;
    // 254 dpi image and grid: a 10 mm gap is 100 lines.
    auto mode = MakeReaderMode(1, 254, 254);
    mode->Settings.dwProcFlags = 1;
    mode->Settings.fRepeatY = 2.5f;
    mode->Settings.fGapY = 10.0f;
    const tag_PRT_IMAGE_HEAD* g = OpenMemory(reader, std::make_unique<CMemoryImage>(1000, 4, 8, 254), *mode);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->nHeight, 2700);
    ASSERT_TRUE(reader.Start(0));
    std::vector<int> want = Range(0, 1000);
    want.insert(want.end(), 100, -1);
    for (int i : Range(0, 1000))
        want.push_back(i);
    want.insert(want.end(), 100, -1);
    for (int i : Range(0, 500))
        want.push_back(i);
    want.insert(want.end(), 10, -1); // nothing after the job's last line
    EXPECT_EQ(ReadLines(reader, 0, 2710), want);
    EXPECT_TRUE(reader.Ended());
}

TEST(ImgLineReader, CopiesAcrossForAngledHeads)
{
    // At 254 dpi a 1 mm gap is 10 pixels; 2.5 copies across lay two whole copies and widen the line for the half.
    CImgLineReader reader;
    reader.SetShear(0.02f); // (254 x 0.02 + 7) / 8: 1 byte of margin each side
    auto mode = MakeReaderMode(1, 254, 254);
    mode->Settings.dwProcFlags = 1;
    mode->Settings.fRepeatX = 2.5f;
    mode->Settings.fGapX = 1.0f;
    const tag_PRT_IMAGE_HEAD* g = OpenMemory(reader, std::make_unique<CMemoryImage>(10, 4, 8, 254), *mode);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(mode->Settings.dwProcFlags & 1, 0u); // tiled here, not again by the processor
    EXPECT_EQ(g->nBytesPerLine, 24);               // 8 x 2.5 + 1 x 2, two margins, to 4 bytes
    EXPECT_EQ(reader.ImageOffset(), 1);
    ASSERT_TRUE(reader.Start(0));
    ASSERT_GT(reader.HandOff(0, 5, nullptr, 0), 0);
    const uint8_t* line = reader.LineAddress(3, 2, CImgLineReader::kColour, 0, 0, -1);
    ASSERT_NE(line, nullptr);
    std::vector<uint8_t> plane(8);
    FillLineId(3, 2, plane.data(), 8);
    std::vector<uint8_t> want(24, 0);
    std::copy(plane.begin(), plane.end(), want.begin() + 1);
    std::copy(plane.begin(), plane.end(), want.begin() + 10);
    EXPECT_EQ(std::vector<uint8_t>(line, line + 24), want);
}

// A pixel value of a plane line that differs from its neighbours' in most places, so that a window cut one pixel off
// shows.
unsigned PixelOf(int line, int plane, int col, int bits)
{
    const uint32_t h = uint32_t(line * 73856093) ^ uint32_t(plane * 19349663) ^ uint32_t(col * 83492791);
    return (h ^ (h >> 13) ^ (h >> 7)) & ((1u << bits) - 1u);
}

unsigned PixelAt(const uint8_t* line, int col, int bits)
{
    const int perByte = 8 / bits;
    return (unsigned(line[col / perByte]) >> (8 - bits - (col % perByte) * bits)) & ((1u << bits) - 1u);
}

// The crop window is cut at the pixel: at 1 and 2 bits a pixel, a window whose edges fall inside a byte (odd, even,
// on a byte's start) takes exactly the window's columns and lines, its first column at the ring line's start and
// nothing after its last; a window that ends past the image by the rounding of the image's size to 0.1 mm ends at
// the image's edge.
TEST(ImgLineReader, CropIsCutAtThePixel)
{
    struct Case
    {
        const char* name;
        int bits;
        int width, height;  // the image, pixels and lines
        int x0, x1, y0, y1; // the window, pixels and lines from the image's first column and line
        bool bottomUp;
        int wantX1, wantY1; // where the window ends on the image
    } cases[] = {
        {"2 bits, odd edges", 2, 97, 40, 25, 82, 3, 30, false, 82, 30},
        {"2 bits, even edges", 2, 97, 40, 26, 80, 4, 31, false, 80, 31},
        {"2 bits, odd start even end", 2, 45, 20, 1, 2, 0, 1, false, 2, 1},
        {"2 bits, byte edges", 2, 64, 20, 4, 60, 0, 20, false, 60, 20},
        {"2 bits, to the last column", 2, 97, 40, 30, 97, 0, 40, false, 97, 40},
        {"2 bits, bottom-up", 2, 97, 40, 13, 70, 5, 17, true, 70, 17},
        {"1 bit, odd edges", 1, 97, 40, 3, 61, 7, 39, false, 61, 39},
        {"1 bit, even edges", 1, 97, 40, 26, 82, 2, 12, false, 82, 12},
        {"1 bit, one column", 1, 97, 40, 9, 10, 0, 1, false, 10, 1},
        {"1 bit, byte edges", 1, 97, 40, 8, 96, 8, 16, false, 96, 16},
        {"1 bit, bottom-up", 1, 97, 40, 1, 95, 0, 39, true, 95, 39},
        {"1 bit, past the image by its rounded size", 1, 97, 40, 20, 99, 10, 42, false, 97, 40},
    };
    constexpr int kDpi = 720;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int bpl = (c.width * c.bits + 7) / 8;
        auto image = std::make_unique<CMemoryImage>(c.height, 2, bpl, kDpi);
        image->Edit().nBitsPerPixel = c.bits;
        image->Edit().nWidth = c.width;
        // The bits after the last column of a line are set: a window ending there takes none of them.
        image->fill = [&c](int line, int plane, uint8_t* out, int bytes) {
            std::memset(out, 0xFF, size_t(bytes));
            for (int col = 0; col < c.width; ++col) {
                const int at = col * c.bits;
                const unsigned keep = ~(((1u << c.bits) - 1u) << (8 - c.bits - at % 8)) & 0xFFu;
                out[at / 8] =
                    uint8_t((out[at / 8] & keep) | (PixelOf(line, plane, col, c.bits) << (8 - c.bits - at % 8)));
            }
        };
        // The window's edges in millimetres from the image's first column and line.
        auto mm = [](int pixels) { return float(pixels * 25.4 / kDpi); };
        auto mode = MakeReaderMode(2, 360, kDpi);
        mode->Settings.dwProcFlags = 2;
        mode->Settings.fCropX0 = mm(c.x0);
        mode->Settings.fCropX1 = mm(c.x1);
        mode->Settings.fCropY0 = mm(c.y0);
        mode->Settings.fCropY1 = mm(c.y1);
        CImgLineReader reader;
        reader.SetSourceForTest(std::move(image));
        const tag_TASK_IMAGE record = MakeImageRecord("memory", kOpenFile | (c.bottomUp ? kOpenBottomUp : 0u));
        const tag_PRT_IMAGE_HEAD* g = reader.Open(mode.get(), &record);
        ASSERT_NE(g, nullptr);
        const int columns = c.wantX1 - c.x0, lines = c.wantY1 - c.y0;
        EXPECT_EQ(g->nWidth, columns);
        EXPECT_EQ(g->nHeight, lines);
        ASSERT_GE(g->nBytesPerLine * 8, columns * c.bits);
        ASSERT_TRUE(reader.Start(0));
        ASSERT_GT(reader.HandOff(0, lines, nullptr, 0), 0);
        // A bottom-up file holds the window's lines counted from its end.
        const int firstFileLine = c.bottomUp ? c.height - lines - c.y0 : c.y0;
        int wrong = 0;
        for (int p = 0; p < lines; ++p)
            for (int plane = 0; plane < 2; ++plane) {
                const uint8_t* line = reader.LineAddress(p, unsigned(plane), CImgLineReader::kColour, 0, 0, -1);
                ASSERT_NE(line, nullptr);
                for (int col = 0; col < g->nBytesPerLine * 8 / c.bits; ++col) {
                    const unsigned want = col < columns ? PixelOf(firstFileLine + p, plane, c.x0 + col, c.bits) : 0;
                    if (PixelAt(line, col, c.bits) != want && ++wrong <= 5)
                        ADD_FAILURE() << "print line " << p << " plane " << plane << " column " << col << ": "
                                      << PixelAt(line, col, c.bits) << " for " << want;
                }
            }
        EXPECT_EQ(wrong, 0);
        reader.Close();
    }
}

TEST(ImgLineReader, ReverseReadTakesBlocksOf256FromTheEnd)
{
    CImgLineReader reader;
    reader.SetReverseRead(1);
    auto mode = MakeReaderMode(1, 254, 254);
    auto image = std::make_unique<CMemoryImage>(600, 4, 8, 254);
    CMemoryImage* source = image.get();
    std::vector<int> order;
    source->fill = [&order](int line, int plane, uint8_t* out, int bytes) {
        if (plane == 0) order.push_back(line);
        FillLineId(line, plane, out, bytes);
    };
    ASSERT_NE(OpenMemory(reader, std::move(image), *mode), nullptr);
    ASSERT_TRUE(reader.Start(0));
    std::vector<int> want;
    for (int i = 599; i >= 0; --i)
        want.push_back(i);
    EXPECT_EQ(ReadLines(reader, 0, 600), want);
    std::vector<int> read = Range(344, 600);
    for (int i : Range(88, 344))
        read.push_back(i);
    for (int i = 87; i >= 0; --i)
        read.push_back(i);
    EXPECT_EQ(order, read);
}

TEST(ImgLineReader, RingLengthAndReserve)
{
    for (int reverse : {0, 1}) {
        CImgLineReader reader;
        reader.SetReverseRead(reverse);
        reader.SetRingInches(49);
        auto mode = MakeReaderMode(4, 180, 720);
        ASSERT_NE(OpenMemory(reader, std::make_unique<CMemoryImage>(10, 1, 4, 720), *mode), nullptr);
        EXPECT_EQ(reader.RingLength(), reverse ? 36512 : 36000);
        EXPECT_EQ(reader.Reserve(), reverse ? 256 : 1);
    }
}

TEST(ImgLineReader, HandOffRefusesDiscardedLines)
{
    CImgLineReader reader;
    auto mode = MakeReaderMode(1, 254, 254);
    ASSERT_NE(OpenMemory(reader, std::make_unique<CMemoryImage>(1000, 4, 8, 254), *mode), nullptr);
    ASSERT_TRUE(reader.Start(0));
    // At the start a negative first line is clipped to the image's top.
    EXPECT_GT(reader.HandOff(-5, 10, nullptr, 0), 0);
    EXPECT_EQ(reader.HandOff(-20, 10, nullptr, 0), 1); // wholly above the image
    EXPECT_GT(reader.HandOff(100, 10, nullptr, 0), 0);
    EXPECT_EQ(reader.HandOff(50, 10, nullptr, 0), -2);
    EXPECT_EQ(reader.HandOff(-5, 10, nullptr, 0), -1);
    EXPECT_EQ(LineIdAt(reader.LineAddress(100, 0, CImgLineReader::kColour, 0, 0, -1)), 100);
    // Lines outside the ring: the blank template, or nothing when asked to.
    EXPECT_EQ(LineIdAt(reader.LineAddress(50, 0, CImgLineReader::kColour, 0, 0, -1)), -1);
    EXPECT_EQ(reader.LineAddress(-1, 0, CImgLineReader::kColour, 0, 0, -1), nullptr);
}

TEST(ImgLineReader, StartLinePositionsTheReader)
{
    struct Case
    {
        int start;
        int firstId;
    } cases[] = {{0, 0}, {100, 0}, {150, 50}, {600, 500}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        CImgLineReader reader;
        auto mode = MakeReaderMode(1, 254, 254);
        auto image = std::make_unique<CMemoryImage>(1000, 4, 8, 254);
        CMemoryImage* source = image.get();
        ASSERT_NE(OpenMemory(reader, std::move(image), *mode), nullptr);
        ASSERT_TRUE(reader.Start(c.start));
        EXPECT_EQ(ReadLines(reader, c.firstId, 3), Range(c.firstId, c.firstId + 3));
        reader.Close();
        EXPECT_GE(source->reads.load(), 3);
    }
}

// A consumer that moves past the ring's end (a resume whose readers start at the top, a jump ahead) gets its
// lines: the reader makes and drops the lines in between instead of waiting for room that never comes.
TEST(ImgLineReader, JumpsBeyondTheRingReturnTheirLines)
{
    CImgLineReader reader;
    reader.SetRingInches(0); // one inch: 100 lines
    auto mode = MakeReaderMode(1, 100, 100);
    ASSERT_NE(OpenMemory(reader, std::make_unique<CMemoryImage>(1000, 4, 8, 100), *mode), nullptr);
    EXPECT_EQ(reader.RingLength(), 100);
    ASSERT_TRUE(reader.Start(0));
    EXPECT_EQ(ReadLines(reader, 500, 10), Range(500, 510)); // resume at a pass beyond the ring
    EXPECT_EQ(ReadLines(reader, 505, 10), Range(505, 515));
    EXPECT_EQ(ReadLines(reader, 900, 20), Range(900, 920)); // jump ahead
    EXPECT_EQ(reader.HandOff(100, 10, nullptr, 0), -2);
}

TEST(ImgLineReader, ReadFailureInsideTheImageEndsTheHandOff)
{
    CImgLineReader reader;
    auto mode = MakeReaderMode(1, 254, 254);
    auto image = std::make_unique<CMemoryImage>(1000, 4, 8, 254);
    image->failAt = 40;
    ASSERT_NE(OpenMemory(reader, std::move(image), *mode), nullptr);
    ASSERT_TRUE(reader.Start(0));
    EXPECT_EQ(reader.HandOff(0, 100, nullptr, 0), -2);
    EXPECT_EQ(reader.Error(), -1);
}

TEST(ImgLineReader, StopFlagEndsAWaitingHandOff)
{
    CVirtualClock clock; // the hand-off's bounded wait round passes without real time
    CClockScope scope(clock);
    // Declared before the reader: its thread may still look at them until the reader's close joins it.
    std::atomic<bool> release{false};
    std::atomic<int> stop{0};
    CImgLineReader reader;
    auto mode = MakeReaderMode(1, 254, 254);
    auto image = std::make_unique<CMemoryImage>(1000, 4, 8, 254);
    image->fill = [&](int line, int plane, uint8_t* out, int bytes) {
        if (line == 20) {
            stop.store(1);
            while (!release.load())
                std::this_thread::yield();
        }
        FillLineId(line, plane, out, bytes);
    };
    ASSERT_NE(OpenMemory(reader, std::move(image), *mode), nullptr);
    ASSERT_TRUE(reader.Start(0));
    EXPECT_EQ(reader.HandOff(0, 100, &stop, 0), 0);
    release = true;
}

TEST(ImgLineReader, OpenRefusals)
{
    struct Case
    {
        const char* name;
        int planes;
        int printerChannels;
        int layerChannels;
        int passes;
        float xTarget;
        bool opens;
    } cases[] = {
        {"29 planes", 29, 4, 0, 4, 720, true},
        {"33 planes: more ring channels than 32", 33, 4, 0, 4, 720, false},
        {"32 printer channels all layers: 33 ring channels", 4, 32, 32, 4, 720, false},
        {"31 printer channels all layers", 4, 31, 31, 4, 720, true},
        {"no passes", 4, 4, 0, 0, 720, false},
        {"target X below the image's", 4, 4, 0, 4, 360, false},
        {"target X over 200 times the image's", 4, 4, 0, 4, 720 * 201, false},
    };
    CLogCapture log;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CImgLineReader reader;
        reader.SetPrinterChannels(unsigned(c.printerChannels));
        reader.SetLayerChannels(c.layerChannels);
        reader.SetRingInches(0);
        auto mode = MakeReaderMode(c.passes, 180, c.xTarget);
        const bool opened = OpenMemory(reader, std::make_unique<CMemoryImage>(10, c.planes, 4, 720), *mode);
        EXPECT_EQ(opened, c.opens);
    }
}

TEST(ImgLineReader, TooLittleMemoryRefusesTheOpenWithAWarning)
{
    struct Case
    {
        uint64_t free;
        bool opens;
        const char* need;
    } cases[] = {
        {512ull << 20, false, "Also need 0Inch"}, // below the 1 GB kept free: nothing fits
        {(1ull << 30) + 720 * 8 * 4 * 3, false, "Also need 3Inch"},
        {8ull << 30, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.free);
        CImgLineReader reader;
        std::vector<std::pair<std::string, std::string>> boxes;
        reader.SetFreeMemory([&] { return c.free; });
        reader.SetNotifier([&](const char* text, const char* caption) { boxes.emplace_back(text, caption); });
        auto mode = MakeReaderMode(4, 180, 720);
        const bool opened = OpenMemory(reader, std::make_unique<CMemoryImage>(720 * 10, 4, 8, 720), *mode);
        EXPECT_EQ(opened, c.opens);
        if (c.opens) {
            EXPECT_TRUE(boxes.empty());
            continue;
        }
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_NE(boxes[0].first.find("Memory size is too small! Recommend to replace the larger memory."),
                  std::string::npos);
        EXPECT_NE(boxes[0].first.find(c.need), std::string::npos) << boxes[0].first;
        EXPECT_EQ(boxes[0].second, "Warning");
    }
}

TEST(ImgLineReader, ProcessorSeamsReachItsReaders)
{
    g_boxes.clear();
    CLogCapture quiet;
    auto param = MakeLayoutParam(MachineLayout{});
    CPrintDataCore proc;
    proc.SetFreeMemoryOverride(uint64_t(900) << 20); // under the 1 GB kept free
    proc.SetNotifier(&CaptureBox);
    ASSERT_EQ(proc.SetPrintParam(param.get()), 1);
    proc.EnableColor(0, 1, 0);
    proc.SetImageSource(0, std::make_unique<CMemoryImage>(100, 4, 8, 720));
    auto mode = MakeJobMode(4, 0);
    EXPECT_EQ(proc.StartPrintProc(0, mode.get()), CPrintDataCore::kStartNoImage);
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0].first,
              "Memory size is too small! Recommend to replace the larger memory. Also need 0Inch  Image "
              "Data Size Memory");
    EXPECT_EQ(g_boxes[0].second, "Warning");
    proc.SetFreeMemoryOverride(uint64_t(4) << 30);
    auto again = MakeJobMode(4, 0);
    EXPECT_GT(proc.StartPrintProc(0, again.get()), 0);
    EXPECT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(proc.StopPrintProc(), 0);
}

TEST(ImgLineReader, ChannelRolesAndLayerLines)
{
    // Six planes on a four-colour head with two layer channels: white at plane 4, varnish at plane 5.
    CImgLineReader reader;
    reader.SetPrinterChannels(6);
    reader.SetLayerChannels(2);
    reader.SetWhiteMode(5);
    reader.SetVarnishMode(2);
    auto mode = MakeReaderMode(1, 254, 254);
    ASSERT_NE(OpenMemory(reader, std::make_unique<CMemoryImage>(100, 6, 8, 254), *mode), nullptr);
    EXPECT_EQ(reader.WhiteIndex(), 4);
    EXPECT_EQ(reader.VarnishIndex(), 5);
    ASSERT_TRUE(reader.Start(0));
    ASSERT_GT(reader.HandOff(0, 50, nullptr, 0), 0);
    EXPECT_EQ(reader.LineAddress(10, 0, CImgLineReader::kWhite, 0, 0, -1)[2], 4); // plane byte
    EXPECT_EQ(reader.LineAddress(10, 0, CImgLineReader::kVarnish, 0, 0, -1)[2], 5);
    EXPECT_EQ(reader.LineAddress(1, 0, CImgLineReader::kWhite, 0, 0, -1), nullptr); // the first two lines
}

TEST(ImgLineReader, WhiteUnderInkNarrowedAtTheEdges)
{
    // White mode 2 takes the OR of the colour planes; a shrink of 8 pixels (1 byte at 1 bit) trims each run.
    CImgLineReader reader;
    reader.SetPrinterChannels(5);
    reader.SetLayerChannels(1);
    reader.SetWhiteMode(2);
    reader.SetWhiteShrinkMm(0.8f); // 8 pixels at 254 dpi
    auto mode = MakeReaderMode(1, 254, 254);
    auto image = std::make_unique<CMemoryImage>(100, 4, 8, 254);
    image->fill = [](int line, int plane, uint8_t* out, int bytes) {
        std::memset(out, 0, size_t(bytes));
        if (plane == 1) std::memset(out + 1, 0x0F, 5); // bytes 1..5
        if (plane == 3) out[3] = 0xF0;
        (void)line;
    };
    ASSERT_NE(OpenMemory(reader, std::move(image), *mode), nullptr);
    EXPECT_EQ(reader.WhiteIndex(), 4);
    ASSERT_TRUE(reader.Start(0));
    ASSERT_GT(reader.HandOff(0, 50, nullptr, 0), 0);
    const uint8_t* white = reader.LineAddress(20, 0, CImgLineReader::kWhite, 0, 0, -1);
    ASSERT_NE(white, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(white, white + 8), (std::vector<uint8_t>{0, 0, 0x0F, 0xFF, 0x0F, 0, 0, 0}));
    // Within the first shrink lines of the image the white is off.
    const uint8_t* top = reader.LineAddress(5, 0, CImgLineReader::kWhite, 0, 0, -1);
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(top, top + 8), std::vector<uint8_t>(8, 0));
}

TEST(ImgLineReader, WhitePhasesFromTheWhiteFile)
{
    // A 360 dpi image on a 720 grid: two print lines an image line, white repeat 2 picks phase 0, then 1.
    CScratchFolder folder;
    const int bpl = 8, lines = 20;
    std::vector<uint8_t> file(16, 0);
    for (int l = 0; l < lines; ++l)
        for (int k = 0; k < 9; ++k)
            for (int j = 0; j < bpl; ++j)
                file.push_back(uint8_t(l * 9 + k + 1));
    folder.Write("image.prt.wbg", file);
    CImgLineReader reader;
    reader.SetPrinterChannels(5);
    reader.SetLayerChannels(1);
    reader.SetWhiteMode(4);
    reader.SetWhiteSelect(1, 2);
    auto mode = MakeReaderMode(4, 180, 360);
    reader.SetSourceForTest(std::make_unique<CMemoryImage>(lines, 4, bpl, 360));
    const tag_TASK_IMAGE record = MakeImageRecord(folder / "image.prt", kOpenFile);
    ASSERT_NE(reader.Open(mode.get(), &record), nullptr);
    EXPECT_EQ(reader.LinesPerImageLine(), 2);
    ASSERT_TRUE(reader.Start(0));
    ASSERT_GT(reader.HandOff(0, 2 * lines, nullptr, 0), 0);
    for (int p : {4, 5, 10, 11, 39}) {
        const uint8_t* white = reader.LineAddress(p, 0, CImgLineReader::kWhite, 0, 0, -1);
        ASSERT_NE(white, nullptr) << p;
        EXPECT_EQ(white[0], uint8_t((p / 2) * 9 + p % 2 + 1)) << p;
    }
    // Without the white file the open is refused.
    const tag_TASK_IMAGE other = MakeImageRecord(folder / "other.prt", kOpenFile);
    CLogCapture log;
    EXPECT_EQ(reader.Open(mode.get(), &other), nullptr);
}

// Print files through the image data source.
class ReaderFileTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        m_folder.AddRdv("prt.rdv", Described());
        CImgDataSrc probe;
        probe.Init(m_folder.Home().c_str());
        CImgDataSrc::GetRipMan()->EnumAllRiptype(m_folder.RipFolder().c_str());
        m_reader.Init(m_folder.Home().c_str());
        m_reader.SetSystemEncDPI(254); // the files' own X resolution, kept as it is
    }
    static RdvLayout Described()
    {
        RdvLayout s;
        s.signature = kSigOwnHeader;
        s.headerSize = 48;
        s.ext = "prt";
        s.name = "prt";
        s.tables = IdentityTables(1, 4);
        return s;
    }
    std::string Write(const PrintFileLayout& desc)
    {
        const std::string path = m_folder.Path("image.prt");
        const int bpl = BytesPerLineOf(desc);
        EXPECT_TRUE(WritePrintFile(path, desc, [bpl](int y, int p, uint8_t* out) { FillLineId(y, p, out, bpl); }));
        return path;
    }
    CTestFolder m_folder;
    CImgLineReader m_reader;
};

TEST_F(ReaderFileTest, FilesTopDownAndBottomUpCroppedOrWhole)
{
    PrintFileLayout desc;
    desc.width = 64;
    desc.height = 300;
    desc.planes = 4;
    desc.xDpi = desc.yDpi = 254;
    const std::string path = Write(desc);
    struct Case
    {
        uint32_t recordMode;
        bool crop;
        std::vector<int> first3;
    } cases[] = {
        {kOpenFile, false, {0, 1, 2}},
        // Bottom-up files are read in file order by the reader (the source's reversal is suppressed).
        {kOpenFile | kOpenBottomUp, false, {0, 1, 2}},
        // A crop of lines 100 .. 200 (10 mm at 254 dpi is 100 lines) and bytes 1 .. 3.
        {kOpenFile, true, {100, 101, 102}},
        {kOpenFile | kOpenBottomUp, true, {100, 101, 102}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.recordMode << (c.crop ? " cropped" : ""));
        auto mode = MakeReaderMode(1, 254, 254);
        if (c.crop) {
            mode->Settings.dwProcFlags = 2;
            mode->Settings.fCropX0 = 0.8f; // 8 pixels: byte 1
            mode->Settings.fCropX1 = 3.2f; // 32 pixels: byte 4
            mode->Settings.fCropY0 = 10;
            mode->Settings.fCropY1 = 20;
        }
        const tag_TASK_IMAGE record = MakeImageRecord(path, c.recordMode);
        const tag_PRT_IMAGE_HEAD* g = m_reader.Open(mode.get(), &record);
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->nHeight, c.crop ? 100 : 300);
        ASSERT_TRUE(m_reader.Start(0));
        ASSERT_GT(m_reader.HandOff(0, 3, nullptr, 0), 0);
        for (int p = 0; p < 3; ++p) {
            const uint8_t* line = m_reader.LineAddress(p, 1, CImgLineReader::kColour, 0, 0, -1);
            ASSERT_NE(line, nullptr);
            if (c.crop) {
                // The cut starts at byte 1 of plane 1 of the file line.
                std::vector<uint8_t> want(8);
                FillLineId(c.first3[size_t(p)], 1, want.data(), 8);
                EXPECT_EQ(std::vector<uint8_t>(line, line + 3),
                          std::vector<uint8_t>(want.begin() + 1, want.begin() + 4));
            } else {
                EXPECT_EQ(LineIdAt(line), c.first3[size_t(p)]);
                EXPECT_EQ(line[2], 1);
            }
        }
        m_reader.Close();
    }
}

// A RIP image driver keeps one image: a second reader of a driver-backed image is refused while the first holds
// it, and opens once the first has closed.
TEST_F(ReaderFileTest, OneDriverBackedImageAtATime)
{
    std::filesystem::copy_file(PELLOW_TEST_DRIVER, m_folder.RipFolder() + "libPellowTestIgd.so");
    RdvLayout s;
    s.signature = 0x44474954;
    s.headerSize = 16;
    s.ext = "tig";
    s.name = "tig";
    s.tables = IdentityTables(1, 4);
    s.driver = "PellowTestIgd.dll";
    m_folder.AddRdv("tig.rdv", s);
    CImgDataSrc::GetRipMan()->EnumAllRiptype(m_folder.RipFolder().c_str());
    auto driverFile = [](int width, int height, int planes) {
        const int bpl = (width + 7) / 8;
        std::vector<uint8_t> bytes(16);
        std::memcpy(bytes.data(), "TIGD", 4);
        const int32_t h[3] = {width, height, planes};
        std::memcpy(bytes.data() + 4, h, 12);
        for (int y = 0; y < height; ++y)
            for (int p = 0; p < planes; ++p) {
                std::vector<uint8_t> line(size_t(bpl), 0);
                FillLineId(y, p, line.data(), bpl);
                bytes.insert(bytes.end(), line.begin(), line.end());
            }
        return bytes;
    };
    m_folder.AddBytes("a.tig", driverFile(32, 6, 3));
    m_folder.AddBytes("b.tig", driverFile(32, 4, 3));
    CImgLineReader second;
    second.Init(m_folder.Home().c_str());
    auto mode = MakeReaderMode(1, 360, 720);
    const tag_TASK_IMAGE a = MakeImageRecord(m_folder.Path("a.tig"), kOpenFile);
    const tag_TASK_IMAGE b = MakeImageRecord(m_folder.Path("b.tig"), kOpenFile);
    CLogCapture log;
    ASSERT_NE(m_reader.Open(mode.get(), &a), nullptr);
    EXPECT_TRUE(m_reader.DataSource().IsDriverInUse());
    EXPECT_EQ(second.Open(mode.get(), &b), nullptr);
    ASSERT_TRUE(m_reader.Start(0));
    ASSERT_GT(m_reader.HandOff(0, 3, nullptr, 0), 0);
    EXPECT_EQ(LineIdAt(m_reader.LineAddress(2, 1, CImgLineReader::kColour, 0, 0, -1)), m_reader.RawLineIndex(2, 0, -1));
    m_reader.Close();
    ASSERT_NE(second.Open(mode.get(), &b), nullptr);
    EXPECT_TRUE(second.DataSource().IsDriverInUse());
    second.Close();
}

TEST_F(ReaderFileTest, LiveJobThroughTheSpoolAndACloseThatEndsAWaitingRead)
{
    const std::string section = "trelba-reader-" + std::to_string(getpid());
    pellow_hooks::SetSpoolSectionName(section);
    PrintFileLayout desc;
    desc.width = 64;
    desc.height = 400;
    desc.planes = 4;
    desc.xDpi = desc.yDpi = 254;
    const std::string path = Write(desc);
    const std::vector<uint8_t> header = BuildPrintHeader(desc);
    const int64_t size = int64_t(std::filesystem::file_size(path));
    {
        CSpoolWriter job(section);
        ASSERT_TRUE(job.Create(4096, size));
        std::thread feeder([&] { EXPECT_TRUE(FeedFileThroughSpool(section, path, 1000)); });
        auto mode = MakeReaderMode(1, 254, 254);
        const tag_TASK_IMAGE record = MakeImageRecord("live.prt", 0);
        ASSERT_NE(m_reader.Open(mode.get(), &record), nullptr);
        ASSERT_TRUE(m_reader.Start(0));
        std::vector<int> ids;
        ASSERT_GT(m_reader.HandOff(0, 400, nullptr, 0), 0);
        for (int p = 0; p < 400; ++p)
            ids.push_back(LineIdAt(m_reader.LineAddress(p, 3, CImgLineReader::kColour, 0, 0, -1)));
        EXPECT_EQ(ids, Range(0, 400));
        m_reader.Close();
        feeder.join();
        job.Remove();
    }
    {
        // Only the header arrives: the reader thread waits in a spool read until the close cancels it.
        CSpoolWriter job(section);
        ASSERT_TRUE(job.Create(4096, size));
        ASSERT_TRUE(job.Write(header.data(), header.size()));
        auto mode = MakeReaderMode(1, 254, 254);
        const tag_TASK_IMAGE record = MakeImageRecord("live.prt", 0);
        ASSERT_NE(m_reader.Open(mode.get(), &record), nullptr);
        ASSERT_TRUE(m_reader.Start(0));
        m_reader.Close();
        EXPECT_TRUE(m_reader.Ended());
        job.Remove();
    }
    pellow_hooks::SetSpoolSectionName({});
}

} // namespace
