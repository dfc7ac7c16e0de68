// Each pattern family over a table of configurations: header words, size, plane layout and the section file
// byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>

#include "jobdriver/adjust/adj_pattern_gen.h"
#include "jobdriver/adjust/rip_draw_tool.h"
#include "jobdriver/adjust/testing/pattern_fixture.h"

namespace {

// The expected header words of the generated image, checked field by field in Run against what
// AdjImage::Read returns.
struct Header
{
    // Compared in this order with image.xDpi, yDpi, planeBytes, lines and planes. Each comparison
    // is an EXPECT, so one mismatch still lets the others report.
    int xDpi, yDpi, planeBytes, lines, planes;
};

// One row of a family's table. Run builds a generator from config, calls Generate with type, a, b
// and c, and checks the output against file, header, section and the optional planes callback.
struct Case
{
    // Passed to SCOPED_TRACE, so every failure message names the table row it came from.
    const char* what;
    // Turned into print parameters by MakeParam, which the generator then receives through
    // SetParam.
    PatternConfig config;
    // The first argument of Generate. Across this file the tables use the values 1 to 8, and each
    // TEST_F covers its own values.
    unsigned type;
    // Passed unchanged as the second argument of Generate. b and c follow as the third and fourth.
    int a;
    unsigned b;
    int c;
    // Generate's returned path must equal folder.Tst(file), and the section file is expected under
    // the same name with ".ini" appended.
    const char* file;
    Header header;
    // Empty: no section file may exist (an old one is removed).
    std::vector<std::string> section;
    // Extra checks on the image and on the text calls the stub recorded; null skips them. They run
    // last, and only when the path and size asserts have passed.
    std::function<void(const AdjImage&, const std::vector<CStubTextRaster::Call>&)> planes;
    // Edits the print parameters after MakeParam and before SetParam hands them to the generator.
    // The null default leaves them as built.
    std::function<void(tag_PRINT_PARAM&)> adjust = nullptr;
};

// Fixture whose Run drives one Case end to end. Each family test holds a table of cases and calls
// Run once per row.
class PatternFamilyTest : public ::testing::Test
{
  protected:
    // Run builds and adjusts the parameters, wires the generator to a draw tool over the stub
    // raster, calls SetParam before Init, then Generate. For rows expecting no section file, a
    // stale one is planted first, so the later absence check shows that Generate removed it.
    void Run(const Case& c)
    {
        // The trace stays active until Run returns, so it also labels failures raised inside the
        // planes callback.
        SCOPED_TRACE(c.what);
        // Created on each Run call. Home gives the directory passed to Init, and Tst builds the
        // paths where the outputs are expected.
        CPatternFolder folder;
        // Used through get() and by dereference; it stays alive for the whole of Run, past every
        // generator call.
        auto param = MakeParam(c.config);
        // Runs before SetParam so the generator sees the edited values. Only the
        // BandedColourOffset table supplies one.
        if (c.adjust) c.adjust(*param);
        // The head options handed to Init alongside the folder's home directory.
        auto opt = MakeHeadOpt();
        // The stub records every drawn text as a Call with a text member; Called searches these
        // records.
        CStubTextRaster stub;
        // Because the tool is given the stub, its Text() returns the stub and never loads a face
        // of its own.
        CRipDrawTool tool(&stub);
        CAdjPatternGen gen(&tool);
        // SetParam precedes Init here, the same order in every case.
        gen.SetParam(param.get());
        gen.Init(720.0f, opt.get(), folder.Home().c_str());
        // The expected section file: the image's file name plus ".ini", under the same Tst
        // directory.
        const std::string iniPath = folder.Tst(std::string(c.file) + ".ini");
        // The temporary ofstream writes "old" and closes at the end of the statement, so the file
        // is on disk before Generate runs.
        if (c.section.empty()) std::ofstream(iniPath) << "old";

        // If the name differs, the ASSERT below returns from Run, since every later check would
        // read the wrong file.
        const std::string path = gen.Generate(c.type, c.a, c.b, c.c);
        ASSERT_EQ(path, folder.Tst(c.file));
        // Read back from disk, so the checks cover exactly the bytes Generate wrote.
        const AdjImage image = AdjImage::Read(path);
        EXPECT_EQ(image.xDpi, c.header.xDpi);
        EXPECT_EQ(image.yDpi, c.header.yDpi);
        EXPECT_EQ(image.planeBytes, c.header.planeBytes);
        EXPECT_EQ(image.lines, c.header.lines);
        EXPECT_EQ(image.planes, c.header.planes);
        // On failure, ASSERT returns from Run after printing the byte count. The section and
        // planes checks, which depend on the image bytes, are then skipped.
        ASSERT_TRUE(image.SizeMatches()) << image.bytes.size();
        // With no section lines, the planted file must be gone. Otherwise the file must equal the
        // lines joined by SectionText followed by ImageStamp of the image bytes, so any change in
        // the image bytes also fails here.
        if (c.section.empty())
            EXPECT_FALSE(std::filesystem::exists(iniPath));
        else
            EXPECT_EQ(ReadText(iniPath), SectionText(c.section) + ImageStamp(image.bytes));
        // Runs last, receiving the image and the full list of recorded label calls.
        if (c.planes) c.planes(image, stub.calls);
    }
};

// True when some recorded call drew exactly this text. A substring does not count, so a check for
// ">" is not satisfied by "1>".
bool Called(const std::vector<CStubTextRaster::Call>& calls, const std::string& text)
{
    // any_of gives false on an empty call list.
    return std::any_of(calls.begin(), calls.end(), [&](const auto& call) { return call.text == text; });
}

// Sets only these six fields; every other field keeps PatternConfig's default. Rows that need
// headType, groupJoint or directionSwap set them on the returned copy.
PatternConfig Config(unsigned colours, unsigned groups, unsigned splits, unsigned jets, unsigned jetRate = 1,
                     float yDpi = 360.0f)
{
    PatternConfig config;
    config.colours = colours;
    config.groups = groups;
    config.splits = splits;
    config.jets = jets;
    config.jetRate = jetRate;
    config.yDpi = yDpi;
    return config;
}

// Type 1 written to VerticalStp.adj. Its rows pass a as 0, -1 and 1; the -1 rows expect both {0}
// and {1} under [PDIR], and the others expect only one.
TEST_F(PatternFamilyTest, VerticalStep)
{
    // Two groups with groupJoint 0 and directionSwap 1. Its row expects a single plane and only
    // direction {1} in the section.
    PatternConfig noJoint = Config(1, 2, 1, 64);
    noJoint.groupJoint = 0;
    noJoint.directionSwap = 1;
    // Head type 17 with four splits of 192 jets. Its row expects a mask for splits 0 and 2 only.
    PatternConfig type17 = Config(1, 1, 4, 192);
    type17.headType = 17;
    // Field order of each row: label, config, type, a, b, c, file, header {xDpi, yDpi, planeBytes,
    // lines, planes}, section lines, planes check.
    const Case cases[] = {
        {"one direction",
         Config(2, 1, 1, 64),
         1,
         0,
         0,
         0,
         "VerticalStp.adj",
         {720, 360, 256, 128, 2},
         {"[PDIR]", "{0}=<-3064~118>", "[PHCMB]", "{2,1,1}=0", "[PSTPRATE]", "{RATE}=0.92", "[PIMGUNIT]",
          "{RE_LINES}=64", "[PHLMASK]", "{0,0,0,0}=<0~128>", "{0,1,0,0}=<0~128>"},
         [](const AdjImage& im, const auto& calls) {
             // Lower block: scale of period 63 on rows 40..59, marker rows 40 and 56.
             for (int line : {40, 56}) {
                 // On the marker rows, plane 0 is 0xFF over ranges 0..109 and 128..237. Plane 1
                 // holds only 128..237, and its first range is clear.
                 EXPECT_TRUE(im.All(line, 0, 0, 109, 0xFF) && im.All(line, 0, 128, 237, 0xFF)) << line;
                 EXPECT_TRUE(im.All(line, 1, 128, 237, 0xFF) && im.All(line, 1, 0, 127, 0)) << line;
             }
             // With period 63, row 50 has pixel 22 and pixel 63 + 22 = 85 set in plane 0, and
             // pixel 1024 + 22 = 1046 set in plane 1.
             EXPECT_TRUE(im.Pixel(50, 0, 22) && im.Pixel(50, 0, 63 + 22) && im.Pixel(50, 1, 1024 + 22));
             EXPECT_TRUE(im.All(50, 0, 128, 255, 0) && im.All(50, 1, 0, 127, 0));
             // Row 60 lies just past the lower block's rows 40..59, so the scale's first pixel is
             // clear there.
             EXPECT_FALSE(im.Pixel(60, 0, 22));
             // Upper block: scale of period 64 on rows 4..23, marker rows 23 and 7; each colour its own copy.
             EXPECT_TRUE(im.Pixel(64 + 10, 0, 16) && im.Pixel(64 + 10, 0, 64 + 16) && im.Pixel(64 + 10, 1, 1024 + 16));
             // Row 66 is row 2 of the upper block, before that block's rows 4..23 begin.
             EXPECT_FALSE(im.Pixel(64 + 2, 0, 16));
             // The upper block's marker rows are 64 + 23 = 87 and 64 + 7 = 71.
             for (int line : {64 + 23, 64 + 7})
                 EXPECT_TRUE(im.All(line, 0, 128, 237, 0xFF) && im.All(line, 1, 0, 127, 0)) << line;
             // Labels this configuration must draw, matched exactly.
             EXPECT_TRUE(Called(calls, ">") && Called(calls, "K") && Called(calls, "C") && Called(calls, "-6"));
         }},
        {"both directions, two groups, jet rate 2",
         Config(2, 2, 2, 64, 2, 720.0f),
         1,
         -1,
         0,
         0,
         "VerticalStp.adj",
         {720, 360, 256, 512, 2},
         {"[PDIR]", "{0}=<-3064~246>", "{1}=<247~512>", "[PHCMB]", "{2,2,2}=0", "[PSTPRATE]", "{RATE}=0.45",
          "[PIMGUNIT]", "{RE_LINES}=256", "[PHLMASK]", "{0,0,0,0}=<0~512>", "{0,0,1,0}=<0~512>", "{0,1,0,0}=<0~512>",
          "{0,1,1,0}=<0~512>"},
         [](const AdjImage& im, const auto& calls) {
             // The second direction starts over with its lower blocks.
             EXPECT_TRUE(im.All(256 + 40, 0, 0, 109, 0xFF) && im.All(256 + 64 + 40, 0, 0, 109, 0xFF));
             // With two groups in both directions, every label carries the group number before the
             // direction sign.
             EXPECT_TRUE(Called(calls, "1>") && Called(calls, "2>") && Called(calls, "1<") && Called(calls, "2<"));
         }},
        {"second direction, one group drawn, direction swap",
         noJoint,
         1,
         1,
         0,
         0,
         "VerticalStp.adj",
         {720, 360, 128, 128, 1},
         {"[PDIR]", "{1}=<-3064~118>", "[PHCMB]", "{1,2,1}=0", "[PSTPRATE]", "{RATE}=0.92", "[PIMGUNIT]",
          "{RE_LINES}=64", "[PHLMASK]", "{0,0,0,0}=<0~128>", "{0,0,1,0}=<0~128>"},
         [](const AdjImage&, const auto& calls) {
             // One group drawn in one direction: the bare ">" label appears.
             EXPECT_TRUE(Called(calls, ">"));
             // No reverse label and no group-numbered label may appear.
             EXPECT_FALSE(Called(calls, "<") || Called(calls, "1>") || Called(calls, "1<"));
         }},
        {"head type 17",
         type17,
         1,
         -1,
         0,
         0,
         "VerticalStp.adj",
         {720, 360, 128, 256, 1},
         {"[PDIR]", "{0}=<-3064~-10>", "{1}=<-8~256>", "[PHCMB]", "{1,1,4}=0", "[PSTPRATE]", "{RATE}=0.79",
          "[PIMGUNIT]", "{RE_LINES}=64", "[PHLMASK]", "{0,0,0,0}=<0~256>", "{0,0,0,2}=<0~256>"},
         nullptr},
    };
    // Each row runs in turn. A failed ASSERT returns from that row's Run only, and the loop
    // continues with the next row.
    for (const Case& c : cases)
        Run(c);
}

// Type 2 written to APStpLine.adj, with c varied from 1 to 3 across the rows.
TEST_F(PatternFamilyTest, StepLine)
{
    // Head type 17 with jet rate 2. Its row expects yDpi 180, where the other rows at the default
    // 360 dpi expect 360.
    PatternConfig type17 = Config(2, 1, 1, 192, 2);
    type17.headType = 17;
    const Case cases[] = {
        {"one pass",
         Config(2, 2, 1, 64),
         2,
         0,
         0,
         1,
         "APStpLine.adj",
         {360, 360, 1000, 128, 4},
         {"[PDIR]", "{0}=<-5000~128>", "{1}=<128~1128>", "[PHCMB]", "{2,2,1}=0", "[PHLMASK]", "{0,0,0,0}=<0~128>",
          "{0,1,0,0}=<0~128>"},
         [](const AdjImage& im, const auto& calls) {
             // Base bars (double rows at 48 rows a step) from the first row, in both halves of the line.
             for (int line : {0, 1, 48, 49}) {
                 // The bar runs from pixel 80 through 80 + 111 = 191, which is 112 pixels; pixel
                 // 192 stays clear.
                 EXPECT_TRUE(im.Pixel(line, 0, 80) && im.Pixel(line, 0, 80 + 111)) << line;
                 EXPECT_FALSE(im.Pixel(line, 0, 80 + 112)) << line;
                 // The same offset 80 is checked 4000 pixels along in plane 1, at 4080.
                 EXPECT_TRUE(im.Pixel(line, 1, 4000 + 80)) << line;
             }
             // Row 2 falls between the double rows 0, 1 and 48, 49, so it holds no bar.
             EXPECT_FALSE(im.Pixel(2, 0, 80));
             // Shifted bars: bar i on row i.
             EXPECT_TRUE(im.Pixel(64, 0, 128 + 1800) && im.Pixel(64 + 5, 0, 128 + 2800));
             EXPECT_FALSE(im.Pixel(64 + 4, 0, 128 + 2800));
             // Rows 0 and 77 both carry the edge bytes and the clear middle, so these runs span
             // every checked row.
             for (int line : {0, 77}) {
                 EXPECT_TRUE(im.All(line, 0, 0, 3, 0xFF) && im.All(line, 0, 980, 983, 0xFF)) << line;
                 EXPECT_TRUE(im.All(line, 0, 500, 979, 0)) << line;
                 EXPECT_TRUE(im.All(line, 1, 4, 7, 0xFF) && im.All(line, 1, 984, 987, 0xFF)) << line;
                 // Planes 2 and 3 are empty over all 1000 bytes, the full planeBytes of this
                 // image.
                 EXPECT_TRUE(im.All(line, 2, 0, 999, 0) && im.All(line, 3, 0, 999, 0)) << line;
             }
             // The pass label and the pair of signed labels this row draws.
             EXPECT_TRUE(Called(calls, "1 Pass") && Called(calls, "-9") && Called(calls, "9"));
         }},
        {"two passes on four groups: no section file",
         Config(2, 4, 1, 32),
         2,
         0,
         0,
         2,
         "APStpLine.adj",
         {360, 360, 1000, 256, 4},
         {},
         nullptr},
        {"head type 17, jet rate 2",
         type17,
         2,
         0,
         0,
         1,
         "APStpLine.adj",
         {360, 180, 1000, 128, 4},
         {"[PDIR]", "{0}=<-5000~128>", "{1}=<128~1128>", "[PHCMB]", "{2,1,1}=0", "[PHLMASK]", "{0,0,0,0}=<0~128>",
          "{0,1,0,0}=<0~128>"},
         nullptr},
        {"300 dpi: single rows every 24",
         Config(2, 2, 2, 64, 1, 300.0f),
         2,
         0,
         0,
         3,
         "APStpLine.adj",
         {360, 300, 1000, 128, 4},
         {"[PDIR]", "{0}=<-5000~128>", "{1}=<128~1128>", "[PHCMB]", "{2,2,2}=0", "[PHLMASK]", "{0,0,0,0}=<0~128>",
          "{0,0,0,1}=<0~128>", "{0,1,0,0}=<0~128>", "{0,1,0,1}=<0~128>"},
         [](const AdjImage& im, const auto&) {
             // At 300 dpi, single bars appear every 24 rows, so rows 24 and 48 hold the bar at
             // pixel 80.
             EXPECT_TRUE(im.Pixel(24, 0, 80) && im.Pixel(48, 0, 80));
             // Row 25 sits between bars, and row 0 carries no bar at this rate.
             EXPECT_FALSE(im.Pixel(25, 0, 80) || im.Pixel(0, 0, 80));
         }},
    };
    for (const Case& c : cases)
        Run(c);
}

// Types 4 and 7. In every row, the file suffix APRETDIV-n.adj matches the b passed to Generate.
TEST_F(PatternFamilyTest, Bidirectional)
{
    // Five splits with directionSwap set. Its row lists {1} before {0} under [PDIR], while the
    // unswapped five-split row lists {0} first.
    PatternConfig swap = Config(2, 1, 5, 64);
    swap.directionSwap = 1;
    // Head type 17 with the default jet rate. Its [PDIR] ranges end at -74, not 246 as in the
    // jet-rate-2 row.
    PatternConfig type17 = Config(2, 1, 1, 192);
    type17.headType = 17;
    const Case cases[] = {
        {"jet rate 2",
         Config(2, 1, 1, 128, 2, 720.0f),
         4,
         0,
         1,
         0,
         "APRETDIV-1.adj",
         {720, 720, 1200, 512, 4},
         {"[PDIR]", "{0}=<-5000~246>", "{1}=<246~512>", "[PHCMB]", "{2,1,1}=0", "[PSTPRATE]", "{RATE}=0 ", "[PIMGUNIT]",
          "{RE_LINES}=256", "[PHLMASK]", "{0,0,0,0}=<0~512>", "{0,1,0,0}=<0~512>"},
         [](const AdjImage& im, const auto& calls) {
             // Per plane p and segment s, row 0 sets byte 300·s + 296 − 2·p. For p = 1 and s = 2
             // that is 600 + 294 = 894.
             for (int p = 0; p < 4; ++p) {
                 for (int s = 0; s < 4; ++s)
                     EXPECT_EQ(im.Plane(0, p)[300 * s + 296 - 2 * p], 0xFF) << p << " " << s;
                 // Segment (p + 1) % 4 is clear on row 250 but set on row 511. For p = 3 the
                 // segment wraps to 0, giving byte 296 − 6 = 290.
                 EXPECT_EQ(im.Plane(250, p)[300 * ((p + 1) % 4) + 296 - 2 * p], 0) << p;
                 EXPECT_EQ(im.Plane(511, p)[300 * ((p + 1) % 4) + 296 - 2 * p], 0xFF) << p;
                 // The first half's middle line and the second half's marks, in the plane's own segment.
                 EXPECT_TRUE(im.Pixel(128, p, 2400 * p + 50) && im.Pixel(128, p, 2400 * p + 2249)) << p;
                 // Row 456 sets pixel 1050 − 199 = 851 within the plane's own 2400-pixel segment;
                 // the same pixel on row 200 is clear.
                 EXPECT_TRUE(im.Pixel(256 + 200, p, 2400 * p + 1050 - 199) && im.Pixel(256 + 200, p, 2400 * p + 1249));
                 EXPECT_FALSE(im.Pixel(200, p, 2400 * p + 1050 - 199)) << p;
             }
             // Ticks: plane 0 in segments 1..3, plane p in its own, on the first T lines and late in the second
             // half.
             for (int line : {0, 84, 400}) {
                 // Only the low bit of byte 300·s + 285 is tested, so other bits of that byte may
                 // hold other marks.
                 for (int s = 1; s <= 3; ++s)
                     EXPECT_EQ(im.Plane(line, 0)[300 * s + 285] & 1, 1) << line;
                 EXPECT_EQ(im.Plane(line, 2)[600 + 285] & 1, 1) << line;
                 EXPECT_EQ(im.Plane(line, 2)[300 + 285] & 1, 0) << line;
             }
             // Row 85 follows tick row 84, and row 342 lies before the late tick at 400; both are
             // clear in segment 1.
             EXPECT_EQ(im.Plane(85, 0)[300 + 285] & 1, 0);
             EXPECT_EQ(im.Plane(342, 0)[300 + 285] & 1, 0);
             // Both direction labels and the pair of signed labels are drawn.
             EXPECT_TRUE(Called(calls, ">") && Called(calls, "<") && Called(calls, "-5") && Called(calls, "5"));
         }},
        {"type 7 with five splits and the direction swap",
         swap,
         7,
         0,
         2,
         0,
         "APRETDIV-2.adj",
         {720, 360, 1200, 128, 4},
         {"[PDIR]", "{1}=<-5000~54>", "{0}=<54~128>", "[PHCMB]", "{2,1,5}=0", "[PSTPRATE]", "{RATE}=0 ", "[PIMGUNIT]",
          "{RE_LINES}=64", "[PHLMASK]", "{0,0,0,0}=<0~128>", "{0,0,0,2}=<0~128>", "{0,0,0,4}=<0~128>",
          "{0,1,0,0}=<0~128>", "{0,1,0,2}=<0~128>", "{0,1,0,4}=<0~128>"},
         nullptr},
        {"type 4 with five splits",
         Config(2, 1, 5, 64),
         4,
         0,
         3,
         0,
         "APRETDIV-3.adj",
         {720, 360, 1200, 128, 4},
         {"[PDIR]", "{0}=<-5000~54>", "{1}=<54~128>", "[PHCMB]", "{2,1,5}=0", "[PSTPRATE]", "{RATE}=0 ", "[PIMGUNIT]",
          "{RE_LINES}=64", "[PHLMASK]", "{0,0,0,0}=<0~128>", "{0,1,0,0}=<0~128>"},
         nullptr},
        {"head type 17",
         type17,
         4,
         0,
         1,
         0,
         "APRETDIV-1.adj",
         {720, 360, 1200, 128, 4},
         {"[PDIR]", "{0}=<-5000~-74>", "{1}=<-74~128>", "[PHCMB]", "{2,1,1}=0", "[PSTPRATE]", "{RATE}=0 ", "[PIMGUNIT]",
          "{RE_LINES}=64", "[PHLMASK]", "{0,0,0,0}=<0~128>", "{0,1,0,0}=<0~128>"},
         nullptr},
    };
    for (const Case& c : cases)
        Run(c);
}

// Type 5 written to APPhYDirOff.adj. Rows with an empty section list check that the planted
// section file is removed.
TEST_F(PatternFamilyTest, HeadYOffset)
{
    const Case cases[] = {
        {"200 dpi, one group",
         Config(2, 1, 1, 64, 1, 200.0f),
         5,
         0,
         0,
         0,
         "APPhYDirOff.adj",
         {360, 800, 168, 1600, 2},
         {},
         [](const AdjImage& im, const auto& calls) {
             // Reference row 100 with its gaps; the scale's bars step one row each.
             EXPECT_TRUE(im.Pixel(100, 0, 40) && im.Pixel(100, 0, 143) && im.Pixel(100, 0, 1167));
             // Pixels 144 and 167 on row 100 fall in a gap, and pixel 41 on row 101 is not part of
             // the reference line.
             EXPECT_FALSE(im.Pixel(100, 0, 144) || im.Pixel(100, 0, 167) || im.Pixel(101, 0, 41));
             EXPECT_TRUE(im.Pixel(101, 0, 40) && im.Pixel(101, 0, 1167)); // the frame
             // The scale steps by row: row 95 at 80, row 100 at 560, row 105 at 1040, so every 5
             // rows the bar moves 480 pixels.
             EXPECT_TRUE(im.Pixel(95, 1, 80) && im.Pixel(100, 1, 560) && im.Pixel(105, 1, 1040));
             EXPECT_FALSE(im.Pixel(100, 1, 80) || im.Pixel(101, 1, 560));
             // Keeps only labels that contain a '.' or are exactly "0". Order matters in the
             // comparison below, so the labels must be drawn from 1.25 down to -1.25.
             std::vector<std::string> labels;
             for (const auto& call : calls)
                 if (call.text.find('.') != std::string::npos || call.text == "0") labels.push_back(call.text);
             EXPECT_EQ(labels, (std::vector<std::string>{"1.25", "1.00", "0.75", "0.50", "0.25", "0", "-0.25", "-0.50",
                                                         "-0.75", "-1.00", "-1.25"}));
         }},
        {"four colours, one group",
         Config(4, 1, 1, 64),
         5,
         0,
         0,
         0,
         "APPhYDirOff.adj",
         {360, 720, 504, 1440, 4},
         {},
         [](const AdjImage& im, const auto&) {
             // Colour 3's scale is in the third 1344-pixel section: 2·1344 + 560 = 3248.
             EXPECT_TRUE(im.Pixel(100, 3, 2 * 1344 + 560));
             // Bytes 0..335 of plane 3 are all clear, so nothing of colour 3 lies before its
             // section.
             EXPECT_TRUE(im.All(100, 3, 0, 335, 0));
             EXPECT_TRUE(im.Pixel(100, 1, 560) && im.Pixel(100, 0, 1344 + 40) && im.Pixel(100, 0, 2 * 1344 + 40));
         }},
        {"two groups, jet rate 2",
         Config(2, 2, 1, 64, 2),
         5,
         0,
         0,
         0,
         "APPhYDirOff.adj",
         {360, 720, 336, 2880, 3},
         {"[PDIR]", "{0}=<-5000~2880>", "{1}=<2880~3880>", "[PHCMB]", "{2,2,1}=0", "[PHLMASK]", "{0,0,0,0}=<0~2880>",
          "{0,1,0,0}=<0~1439>", "{0,0,1,0}=<1440~2879>", "{0,1,1,0}=<1440~2879>"},
         [](const AdjImage& im, const auto& calls) {
             // Colour 0's scale only under the second group, in the last plane; every row drawn twice.
             EXPECT_TRUE(im.All(100, 2, 0, 335, 0));
             // Rows 1540 and 1541 both hold pixel 560, showing each row drawn twice at jet rate 2.
             EXPECT_TRUE(im.Pixel(1440 + 100, 2, 560) && im.Pixel(1440 + 101, 2, 560));
             EXPECT_TRUE(im.Pixel(100, 1, 1344 + 560) && im.All(100, 1, 0, 167, 0));
             // The doubled row 101 holds the bar at 1344 + 100, while row 102 has no pixel at 100.
             EXPECT_TRUE(im.Pixel(101, 0, 1344 + 100) && !im.Pixel(102, 0, 100));
             // Group labels "1" and "2" are drawn once each group is present.
             EXPECT_TRUE(Called(calls, "1") && Called(calls, "2"));
         }},
    };
    for (const Case& c : cases)
        Run(c);
}

// Types 3 and 6. An a of 1 gives APCLROT-C1.adj, with {0} and {1} swapped in [PDIR]; an a of 0
// gives C0.
TEST_F(PatternFamilyTest, ColourOffset)
{
    // Head type 17 with 192 jets. Its row expects only 64 lines, the same as the 64-jet type 6
    // row.
    PatternConfig type17 = Config(2, 1, 1, 192);
    type17.headType = 17;
    const Case cases[] = {
        {"head type 17: the spare rows left out",
         type17,
         3,
         0,
         0,
         0,
         "APCLROT-C0.adj",
         {720, 360, 512, 64, 3},
         {"[PDIR]", "{0}=<-8000~64>", "{1}=<64~1064>", "[PHCMB]", "{2,1,1}=0", "[PIMGUNIT]", "{RE_LINES}=64",
          "[PHLMASK]", "{0,0,0,0}=<0~64>", "{0,1,0,0}=<0~64>"},
         nullptr},
        {"four colours, one cell each",
         Config(4, 1, 1, 256),
         3,
         0,
         0,
         0,
         "APCLROT-C0.adj",
         {720, 360, 1024, 256, 5},
         {"[PDIR]", "{0}=<-8000~256>", "{1}=<256~1256>", "[PHCMB]", "{4,1,1}=0", "[PIMGUNIT]", "{RE_LINES}=256",
          "[PHLMASK]", "{0,0,0,0}=<0~256>", "{0,1,0,0}=<0~256>", "{0,2,0,0}=<0~256>", "{0,3,0,0}=<0~256>"},
         [](const AdjImage& im, const auto& calls) {
             // Each colour m has a cell 2048 pixels wide. For m = 2 the scale starts at 4096 + 40
             // = 4136 and ends at 4096 + 1640 = 5736.
             for (int m = 0; m < 4; ++m) {
                 EXPECT_TRUE(im.Pixel(100, 0, 2048 * m + 40) && im.Pixel(100, 0, 2048 * m + 1640)) << m;
                 EXPECT_FALSE(im.Pixel(100, 0, 2048 * m + 45)) << m;
                 // Edge lines on rows 2 and h - 4 from 40 to 1639 (1640 is the last scale line).
                 EXPECT_TRUE(im.Pixel(2, 0, 2048 * m + 1000) && im.Pixel(252, 0, 2048 * m + 1639)) << m;
                 EXPECT_FALSE(im.Pixel(2, 0, 2048 * m + 1641) || im.Pixel(252, 0, 2048 * m + 39)) << m;
             }
             // The test scale of column 0 in the last plane, of column m in plane m.
             EXPECT_TRUE(im.Pixel(100, 4, 45) && im.Pixel(100, 4, 159 * 10 + 45));
             EXPECT_FALSE(im.Pixel(100, 4, 2048 + 45));
             EXPECT_TRUE(im.Pixel(100, 1, 2048 + 45) && !im.Pixel(100, 1, 45));
             // Hatch blocks: two set, two clear.
             EXPECT_EQ(im.Plane(8, 0)[7], 0xCC);
             EXPECT_EQ(im.Plane(8, 0)[8], 0xCC);
             // Every label ending in a direction sign must be exactly "1>", so no reverse or
             // other-group label may appear.
             for (const auto& call : calls)
                 if (call.text.back() == '>' || call.text.back() == '<') {
                     EXPECT_EQ(call.text, "1>");
                 }
             EXPECT_TRUE(Called(calls, "1>") && Called(calls, "-5") && Called(calls, "Y"));
         }},
        {"type 6: cells a group high",
         Config(2, 1, 2, 64),
         6,
         0,
         0,
         0,
         "APCLROT-C0.adj",
         {720, 360, 512, 64, 3},
         {"[PDIR]", "{0}=<-8000~64>", "{1}=<64~1064>", "[PHCMB]", "{2,1,2}=0", "[PIMGUNIT]", "{RE_LINES}=64",
          "[PHLMASK]", "{0,0,0,0}=<0~64>", "{0,0,0,1}=<0~64>", "{0,1,0,0}=<0~64>", "{0,1,0,1}=<0~64>"},
         nullptr},
        {"two groups, reverse",
         Config(2, 2, 1, 64),
         3,
         1,
         0,
         0,
         "APCLROT-C1.adj",
         {720, 360, 512, 128, 3},
         {"[PDIR]", "{0}=<128~1128>", "{1}=<-8000~128>", "[PHCMB]", "{2,2,1}=0", "[PIMGUNIT]", "{RE_LINES}=64",
          "[PHLMASK]", "{0,0,0,0}=<0~128>", "{0,0,1,0}=<64~128>", "{0,1,0,0}=<0~64>", "{0,1,1,0}=<64~128>"},
         [](const AdjImage&, const auto& calls) {
             // The reverse run draws both groups' "<" labels and no forward label.
             EXPECT_TRUE(Called(calls, "1<") && Called(calls, "2<") && !Called(calls, "1>"));
             EXPECT_TRUE(Called(calls, "5") && Called(calls, "-5"));
         }},
        {"two groups of two splits, jet rate 2",
         Config(2, 2, 2, 64, 2),
         3,
         0,
         0,
         0,
         "APCLROT-C0.adj",
         {720, 180, 512, 128, 3},
         {"[PDIR]", "{0}=<-8000~128>", "{1}=<128~1128>", "[PHCMB]", "{2,2,2}=0", "[PIMGUNIT]", "{RE_LINES}=128",
          "[PHLMASK]", "{0,0,0,0}=<0~128>", "{0,0,0,1}=<32~64>", "{0,0,1,0}=<64~96>", "{0,0,1,1}=<96~128>",
          "{0,1,0,0}=<0~32>", "{0,1,0,1}=<32~64>", "{0,1,1,0}=<64~96>", "{0,1,1,1}=<96~128>"},
         [](const AdjImage& im, const auto& calls) {
             // With two groups of two splits, labels take the form group-split-direction.
             EXPECT_TRUE(Called(calls, "1-1>") && Called(calls, "1-2>") && Called(calls, "2-1>") &&
                         Called(calls, "2-2>"));
             // Cells of 32 rows: the scale restarts in every cell.
             EXPECT_TRUE(im.Pixel(32 + 2, 0, 40) && im.Pixel(96 + 2, 2, 45));
         }},
    };
    for (const Case& c : cases)
        Run(c);
}

// Type 8. An a of 0 or 1 selects APCLROT-0.adj or APCLROT-1.adj. The first row moves colours 4 to
// 7 through twoBands.
TEST_F(PatternFamilyTest, BandedColourOffset)
{
    // Sets nHeadYOffset[c][0] = 48·64 = 3072 for colours 4 to 7 only. It is applied through
    // Case::adjust before SetParam.
    const auto twoBands = [](tag_PRINT_PARAM& p) {
        for (int c = 4; c < 8; ++c)
            p.nHeadYOffset[c][0] = 48 * 64; // one band further along the feed
    };
    const Case cases[] = {
        {"eight colours in two bands",
         Config(8, 1, 1, 64),
         8,
         0,
         0,
         0,
         "APCLROT-0.adj",
         {720, 360, 1296, 256, 8},
         {"[PDIR]", "{0}=<-4000~256>", "{1}=<256~1256>", "[PSTPRATE]", "{RATE}=0 ", "[PHCMB]", "{8,1,1}=0",
          "[PIMGUNIT]", "{RE_LINES}=128", "[PHLMASK]", "{0,0,0,0}=<0~128>", "{0,1,0,0}=<128~192>",
          "{0,2,0,0}=<128~192>", "{0,3,0,0}=<128~192>", "{0,4,0,0}=<0~128>", "{0,5,0,0}=<192~256>",
          "{0,6,0,0}=<192~256>", "{0,7,0,0}=<192~256>"},
         [](const AdjImage& im, const auto& calls) {
             // Colours 0..3 against colour 0 (plane 0) in the first band, 4..7 against colour 4 (plane 4).
             EXPECT_TRUE(im.Pixel(40, 0, 2048 + 40) && im.Pixel(64 + 40, 4, 2048 + 40));
             EXPECT_FALSE(im.Pixel(64 + 40, 0, 2048 + 40));
             // Test scales of colours 1 and 5 sit in their own planes, 128 rows down plus one
             // band.
             EXPECT_TRUE(im.Pixel(128 + 10, 1, 2048 + 45) && im.Pixel(128 + 64 + 10, 5, 2048 + 45));
             EXPECT_FALSE(im.Pixel(128 + 64 + 10, 1, 2048 + 45));
             // The band joint: the small reference at the end of band 0, the small test scale in plane 4.
             for (int q = 0; q < 15; ++q) {
                 EXPECT_TRUE(im.Pixel(47 + q, 0, 8192 + 40)) << q;
                 EXPECT_TRUE(im.Pixel(192 + q, 4, 8192 + 45)) << q;
             }
             // Row 46 is just before the reference run that starts at row 47.
             EXPECT_FALSE(im.Pixel(46, 0, 8192 + 40));
             // The band-joint label and the forward direction label are drawn.
             EXPECT_TRUE(Called(calls, "G1-2") && Called(calls, "1>"));
         },
         twoBands},
        {"one band, two groups of two splits, reverse",
         Config(2, 2, 2, 64),
         8,
         1,
         0,
         0,
         "APCLROT-1.adj",
         {720, 360, 1040, 128, 2},
         {"[PDIR]", "{0}=<128~1128>", "{1}=<-4000~128>", "[PSTPRATE]", "{RATE}=0 ", "[PHCMB]", "{2,2,2}=0",
          "[PIMGUNIT]", "{RE_LINES}=64", "[PHLMASK]", "{0,0,0,0}=<0~64>", "{0,0,0,1}=<96~128>",
          "{0,0,1,0}=<0~64><128~160>", "{0,0,1,1}=<160~192>", "{0,1,0,0}=<64~96>", "{0,1,0,1}=<96~128>",
          "{0,1,1,0}=<128~160>", "{0,1,1,1}=<160~192>"},
         [](const AdjImage&, const auto& calls) {
             // Reverse labels for the first and last group-split pairs appear, and no forward
             // label does.
             EXPECT_TRUE(Called(calls, "1-1<") && Called(calls, "2-2<") && !Called(calls, "1-1>"));
         }},
    };
    for (const Case& c : cases)
        Run(c);
}

} // namespace
