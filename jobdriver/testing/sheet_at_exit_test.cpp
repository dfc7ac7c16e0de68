// The sheet a process's simulator writes when the process ends: its dots read back compare with the file as the
// live sheet did, its picture is the live sheet's, nothing is written without the key, and a folder that cannot
// be written does not hold up the exit.
#include "jobdriver/testing/sheet_compare.h"

#include "imagesrc/pellow/imgdatasrc.h"
#include "imagesrc/pellow/writers/print_writer.h"
#include "jobdriver/testing/machine_profile.h"
#include "jobdriver/testing/print_job.h"
#include "platform/kernel/file_io.h"
#include "sim/sheet.h"
#include "tools/cli/testing/run_tool.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Reads at most 2^28 bytes. Any failed read gives an empty string, so a caller comparing two files
// must rule out both being empty.
std::string ReadBytes(const std::string& path)
{
    std::string text;
    return ReadWholeFile(path, size_t(1) << 28, text) == ReadResult::Ok ? text : std::string();
}

// ASSERT_TRUE inside a void helper returns from the helper only, so a failed write is recorded but
// the calling test goes on running.
void WriteText(const std::string& path, const std::string& text)
{
    ASSERT_TRUE(WriteFileAtomic(path, text.data(), text.size())) << path;
}

// A sheet with dots of every field: two engines, both directions, values 1 to 3, feed positions that are not
// whole numbers.
void FillSampleSheet(CSimSheet& sheet)
{
    // Eight nozzles of two bits each make two bytes per channel in a column. Engine 0 has two
    // channels and engine 1 has one, which is why the loop below gives engine 0 two blocks.
    SimSheetGeometry g;
    g.rows = 8;
    g.bitsPerDot = 2;
    g.nozzlesPerLine = 8;
    g.feedScale = 3;
    g.engines[0] = {SimSheetChannel{0, 0, 0, 0, 0, false, 5, 0.25}, SimSheetChannel{1, 1, 0, 0, 1, true, -7, 1}};
    g.engines[1] = {SimSheetChannel{4, 0, 1, 0, 2, false, 11, 1.0 / 3}};
    sheet.SetGeometry(g);
    const uint8_t bytes[] = {0x1B, 0xE4, 0x00, 0x93};
    for (int e = 0; e < 2; ++e)
        for (int c = 0; c < 3; ++c) {
            SimFiredColumn column;
            column.engine = e;
            column.column = uint32_t(c);
            // Columns 0, 1 and 2 sit at positions 100, 104 and 108 and feeds 10, 11 and 12. Column
            // 1 runs in the other direction.
            column.position = 100 + 4 * c;
            column.feed = 10 + c;
            column.direction = c % 2 == 1;
            for (int block = 0; block < (e == 0 ? 2 : 1); ++block)
                column.data.insert(column.data.end(), bytes, bytes + 2);
            // Adding c to the first byte keeps the three columns of an engine from carrying the
            // same data.
            column.data[0] = uint8_t(column.data[0] + c);
            sheet.AddColumn(column);
        }
}

bool SameDot(const SimDot& a, const SimDot& b)
{
    // x and y are compared exactly, so the fractional feed positions must survive the write and
    // read unchanged.
    return a.x == b.x && a.y == b.y && a.value == b.value && a.plane == b.plane && a.channel == b.channel &&
           a.nozzle == b.nozzle && a.engine == b.engine && a.column == b.column && a.direction == b.direction;
}

TEST(SheetDots, ReadBackEqualsTheSheetInEveryField)
{
    CTestFolder folder;
    CSimSheet sheet;
    FillSampleSheet(sheet);
    const std::vector<SimDot> want = sheet.Dots();
    // Requiring more than ten dots keeps the field-by-field loop from passing on an empty or
    // near-empty sheet.
    ASSERT_GT(want.size(), 10u);
    ASSERT_TRUE(WriteSimSheetDots(folder.Path("s.dots"), sheet));
    std::vector<SimDot> got;
    std::string error;
    ASSERT_TRUE(ReadSheetDots(folder.Path("s.dots"), got, error)) << error;
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i)
        EXPECT_TRUE(SameDot(got[i], want[i])) << "dot " << i;
}

TEST(SheetDots, AFileThatIsNotWholeIsRefusedNamingItsLine)
{
    CTestFolder folder;
    // The first dot line is 20 bytes and the second is 18. Cutting the last 18 bytes leaves one of
    // the two dots. In the third case the file is 22 + 20 = 42 bytes, and 42 / 18 = 2 is fewer
    // than the 3 announced.
    const std::string good = "velkor-sheet-dots 1 2\n4 0.5 1 0 0 3 0 2 0\n8 1 3 1 1 4 1 2 1\n";
    const struct
    {
        std::string text;
        std::string why;
    } cases[] = {
        {"velkor-sheet-dots 3 0\n", "line 1: not a sheet dots file"},
        {"velkor-sheet-dots 1 x\n", "line 1: no dot count"},
        {"velkor-sheet-dots 1 3\n4 0.5 1 0 0 3 0 2 0\n", "line 1: more dots than the file can hold"},
        {good.substr(0, good.size() - 18), "line 3: the file ends after 1 of 2 dots"},
        {good + "8 1 3 1 1 4 1 2 1\n", "line 4: more than the 2 dots"},
        {"velkor-sheet-dots 1 1\n4 0.5 1 0 0 3 0 2 2\n", "line 2: not a dot line"},
        {"velkor-sheet-dots 1 1\n4 0.5 256 0 0 3 0 2 0\n", "line 2: not a dot line"},
        {"velkor-sheet-dots 1 1\n4 0.5 1 0 0 3 0 2\n0\n", "line 2: not a dot line"},
    };
    std::vector<SimDot> dots;
    std::string error;
    WriteText(folder.Path("good.dots"), good);
    ASSERT_TRUE(ReadSheetDots(folder.Path("good.dots"), dots, error)) << error;
    ASSERT_EQ(dots.size(), 2u);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        WriteText(folder.Path("bad.dots"), c.text);
        // Each refused read gets a copy holding two dots, so the test can check that a failure
        // leaves the output vector as it was.
        std::vector<SimDot> kept = dots;
        EXPECT_FALSE(ReadSheetDots(folder.Path("bad.dots"), kept, error));
        EXPECT_NE(error.find(c.why), std::string::npos) << error;
        EXPECT_EQ(kept.size(), 2u); // untouched
    }
}

// The file of columns is refused, naming where, when any part of it is cut, added to or does not read; the dots
// asked for stay as they were.
TEST(SheetDots, AFileOfColumnsThatIsNotWholeIsRefusedNamingWhere)
{
    CTestFolder folder;
    CSimSheet sheet;
    FillSampleSheet(sheet);
    ASSERT_TRUE(WriteSimSheetDots(folder.Path("s.dots"), sheet));
    const std::string good = ReadBytes(folder.Path("s.dots"));
    // The offset just past the "columns" line, where the first column record starts.
    const size_t columns = good.find("columns\n") + 8;
    // If the line is missing, npos + 8 wraps around in size_t. Comparing with the same sum catches
    // that.
    ASSERT_NE(columns, std::string::npos + 8);
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = good;
        // Replaces the first occurrence of from in the good file. Every case below names text the
        // writer produced.
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    std::string wrongEngine = good;
    wrongEngine[columns + 24] = 2; // the first record's engine byte
    const std::string head = good.substr(0, good.find('\n'));
    const struct
    {
        std::string text;
        std::string why;
    } cases[] = {
        {good.substr(0, good.size() - 1), "the file ends in its bytes"},
        {good.substr(0, columns + 10), "column 0 at byte " + std::to_string(columns) + ": the file ends in its record"},
        {good + "x", "1 bytes after the last column"},
        {replaced(head, "velkor-sheet-dots 2 1 6 1"), "the columns hold"},
        {replaced(head, "velkor-sheet-dots 2 x"), "line 1: no counts"},
        {replaced("geometry 8 0 2", "geometry 8 0 9"), "line 2: not a geometry line"},
        {replaced("channel 1 1 0 0 1 1", "channel 1 1 0 0 1 2"), "line 4: not a channel line"},
        {replaced("columns\n", "column\n"), "no columns line"},
        {wrongEngine, "column 0 at byte " + std::to_string(columns) + ": not a column record"},
    };
    std::vector<SimDot> dots;
    std::string error;
    ASSERT_TRUE(ReadSheetDots(folder.Path("s.dots"), dots, error)) << error;
    // The read-back must give as many dots as the sheet holds before any bad variant is tried.
    ASSERT_EQ(dots.size(), sheet.DotCount());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        WriteText(folder.Path("bad.dots"), c.text);
        std::vector<SimDot> kept = dots;
        EXPECT_FALSE(ReadSheetDots(folder.Path("bad.dots"), kept, error));
        EXPECT_NE(error.find(c.why), std::string::npos) << error;
        EXPECT_EQ(kept.size(), dots.size()); // untouched
    }
}

// The child prints on the S-small profile at one pixel a dot: 720 dpi across, 360 dpi heads times 4 passes along.
constexpr int kPasses = 4;

struct ChildRun
{
    toolcli::testing::ToolRun run;
    std::string folder; // the child's working folder
};

// Runs the child in a working folder of its own with the profile's scenario plus extra lines.
ChildRun RunChild(const CTestFolder& folder, const std::string& name, const std::string& extra, const std::string& args)
{
    ChildRun child;
    child.folder = folder.Path(name);
    fs::create_directories(child.folder);
    const MachineProfile profile = *FindMachineProfile("S-small");
    const std::string scenario = child.folder + "/scenario.cfg";
    // The extra lines come after the profile's scenario and the transfer cost.
    const std::string text = ProfileScenarioText(profile) + "transfer_cost_us = 100\n" + extra;
    // If the scenario cannot be written, the child is never started and run keeps its default
    // value.
    if (!WriteFileAtomic(scenario, text.data(), text.size())) return child;
    // Changing into the child's folder makes relative outputs such as out/sheet and live.png land
    // inside child.folder. VELKOR_SIM_CONFIG points the child at its scenario.
    child.run = toolcli::testing::RunTool("cd " + child.folder + " && VELKOR_SIM_CONFIG=" + scenario + " " +
                                              std::string(KIT_PRINT_CHILD_EXE),
                                          "S-small " + args);
    return child;
}

// Lists every file and folder below folder by relative path, sorted, so a test can compare the
// listing with a fixed vector.
std::vector<std::string> FilesIn(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        names.push_back(fs::relative(entry.path(), folder).string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(SheetAtExit, TheChildsSheetComparesWithTheFileAsTheLiveSheetDid)
{
    CKitProgramFolder folder; // the RIP descriptions the file is read back with
    // A picture with every value in every plane.
    PrintFileLayout layout;
    layout.kind = PrintHeaderKind::Own48;
    layout.width = 40;
    layout.height = 24;
    layout.planes = 4;
    layout.bitsPerPixel = 2;
    layout.xDpi = 720;
    // The image has 360 × 4 = 1440 lines per inch along the feed.
    layout.yDpi = 360 * kPasses;
    const std::string file = folder.Path("sample.prt");
    ASSERT_TRUE(WritePrintFile(file, layout, [&](int line, int plane, uint8_t* out) {
        const int bpl = BytesPerLineOf(layout);
        // The line is cleared first because the pixels are ORed in.
        std::fill(out, out + bpl, 0);
        for (int col = 0; col < layout.width; ++col)
            out[col / 4] |= uint8_t(((line + col + plane) % 4) << (6 - 2 * (col % 4)));
    }));

    const ChildRun child =
        RunChild(folder, "run", "sheet_at_exit = out/sheet\n", file + " " + std::to_string(kPasses) + " live.png");
    ASSERT_EQ(child.run.exit, 0) << child.run.output;
    const size_t at = child.run.output.find("live: ");
    ASSERT_NE(at, std::string::npos) << child.run.output;
    int liveEqual = -1;
    long long liveDots = -1, liveHit = -1;
    double liveOrigin = 0, liveY0 = 0;
    // All five values of the child's "live:" line must be read, or the live comparison cannot be
    // held against the read-back.
    ASSERT_EQ(std::sscanf(child.run.output.c_str() + at, "live: equal %d dots %lld hit %lld origin %lf y0 %lf",
                          &liveEqual, &liveDots, &liveHit, &liveOrigin, &liveY0),
              5)
        << child.run.output;
    EXPECT_EQ(liveEqual, 1) << child.run.output;

    // The dots read back, held against the file as the kit held the live sheet.
    const std::string sheetFolder = child.folder + "/out/sheet";
    std::vector<SimDot> dots;
    std::string error;
    ASSERT_TRUE(ReadSheetDots(sheetFolder + "/" + kSimSheetDotsName, dots, error)) << error;
    CImgDataSrc source;
    source.Init(folder.Home().c_str());
    const MachineProfile profile = *FindMachineProfile("S-small");
    tag_PRINT_PARAM param{};
    FillProfileParam(profile, param);
    source.SetSystemEncDPI(param.fXDpi);
    ASSERT_EQ(source.OpenImg(file.c_str(), 1), 1);
    FilePlanes planes;
    ASSERT_TRUE(ReadFilePlanes(source, planes, error)) << error;
    source.Close();
    // CompareSettingsFor sets the line pitch to 48 / 4 = 12 counts and the X step to the whole
    // part of machineXDpi / 720 + 0.4. AtHeadDepth shifts the file's 2-bit values to the head's
    // bits per dot.
    const SheetComparison read =
        CompareSheet(dots, AtHeadDepth(planes, profile.bitsPerDot), CompareSettingsFor(param.fXDpi, 720, kPasses));
    EXPECT_TRUE(read.Equal()) << read.Summary();
    EXPECT_EQ(read.sheetDots, liveDots);
    EXPECT_EQ(read.hitOnce, liveHit);
    // Origin and y0 are compared exactly: the same dots against the same file must give the same
    // fit as the live sheet.
    EXPECT_EQ(read.origin, liveOrigin);
    EXPECT_EQ(read.y0, liveY0);

    // The picture is the one WritePng gave for the live sheet.
    const std::string png = ReadBytes(sheetFolder + "/" + kSimSheetPngName);
    // Two failed reads would both be empty and compare equal, so emptiness is ruled out first.
    EXPECT_FALSE(png.empty());
    EXPECT_EQ(png, ReadBytes(child.folder + "/live.png"));
}

TEST(SheetAtExit, NothingIsWrittenWithoutTheKeyAndAnUnwritableFolderIsLogged)
{
    CTestFolder folder;
    // Without the sheet_at_exit key and with "-" as the only argument, the child should leave
    // behind only its scenario.
    const ChildRun plain = RunChild(folder, "plain", "", "-");
    ASSERT_EQ(plain.run.exit, 0) << plain.run.output;
    EXPECT_EQ(FilesIn(plain.folder), std::vector<std::string>{"scenario.cfg"});

    // A folder below a regular file can be made by nobody, root included.
    const std::string blocked = folder.Path("blocked");
    fs::create_directories(blocked);
    WriteText(blocked + "/file", "a file, not a folder");
    // The key points below the regular file, so the sheet's folder cannot be created.
    const ChildRun refused = RunChild(folder, "blocked", "sheet_at_exit = file/sheet\n", "-");
    // Exit code 0 shows that the failed write only produced a log line and did not stop the
    // process from ending normally.
    EXPECT_EQ(refused.run.exit, 0) << refused.run.output;
    // The message names the full path the child tried, built from its working folder.
    EXPECT_NE(refused.run.output.find("the sheet cannot be written to the folder " + refused.folder + "/file/sheet"),
              std::string::npos)
        << refused.run.output;
}

} // namespace
