#include "tools/vprint/sheet_picture.h"
#include "tools/vprint/vprint.h"

#include "imagesrc/pellow/writers/print_writer.h"
#include "jobdriver/testing/print_job.h"
#include "platform/kernel/log.h"
#include "sim/machine_scenario.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

namespace {

// The argument vector of a command line (the words outlive it).
std::vector<char*> Argv(std::vector<std::string>& words)
{
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    return argv;
}

int Parse(std::vector<std::string> words, VprintOptions& opts, std::string& err)
{
    words.insert(words.begin(), "vprint");
    std::vector<char*> argv = Argv(words);
    std::ostringstream out, errs;
    bool help = false;
    const int code = ParseVprintArguments(int(words.size()), argv.data(), opts, help, out, errs);
    err = errs.str();
    return code;
}

TEST(Vprint, ArgumentsAreCheckedBeforeAnyWork)
{
    struct Case
    {
        std::vector<std::string> words;
        int code;
        const char* err; // part of the refusal
    };
    const Case cases[] = {
        {{"--out", "o", "f.prt"}, 0, ""},
        {{"--profile", "l-SMALL", "--passes", "24", "--direction", "1", "--out", "o", "f.prt"}, 0, ""},
        {{"--profile", "XL", "--out", "o", "f.prt"}, 2, "unknown profile XL"},
        {{"--passes", "0", "--out", "o", "f.prt"}, 2, "passes"},
        {{"--passes", "25", "--out", "o", "f.prt"}, 2, "passes"},
        {{"--direction", "2", "--out", "o", "f.prt"}, 2, "direction is bi, 0 or 1"},
        {{"--feather", "10", "--out", "o", "f.prt"}, 0, ""},
        {{"--halve-x", "--mirror", "--out", "o", "f.prt"}, 0, ""},
        {{"--halve-x=1", "--out", "o", "f.prt"}, 2, "halve-x"},
        {{"--feather", "11", "--out", "o", "f.prt"}, 2, "feather"},
        {{"--feather", "-1", "--out", "o", "f.prt"}, 2, "feather"},
        {{"f.prt"}, 2, "--out DIR is needed"},
        {{"--out", "o"}, 2, "one print file is needed"},
        {{"--out", "o", "a.prt", "b.prt"}, 2, "one print file is needed"},
    };
    for (const Case& c : cases) {
        std::string joined;
        for (const std::string& w : c.words)
            joined += w + " ";
        SCOPED_TRACE(joined);
        VprintOptions opts;
        std::string err;
        EXPECT_EQ(Parse(c.words, opts, err), c.code);
        EXPECT_NE(err.find(c.err), std::string::npos) << err;
    }
    VprintOptions opts;
    std::string err;
    ASSERT_EQ(Parse({"--profile", "m", "--passes", "3", "--direction", "0", "--feather", "3", "--out", "dir", "x.prt"},
                    opts, err),
              0);
    EXPECT_EQ(opts.feather, 3);
    EXPECT_EQ(opts.profile, "m");
    EXPECT_EQ(opts.passes, 3);
    EXPECT_EQ(opts.direction, "0");
    EXPECT_EQ(opts.out, "dir");
    EXPECT_EQ(opts.file, "x.prt");
    EXPECT_FALSE(opts.halveX);
    EXPECT_FALSE(opts.mirror);
    ASSERT_EQ(Parse({"--halve-x", "--mirror", "--out", "dir", "x.prt"}, opts, err), 0);
    EXPECT_TRUE(opts.halveX);
    EXPECT_TRUE(opts.mirror);
}

// 30 x 40 pixels, four planes of 2 bits, at the S profiles' resolution in four passes.
PrintFileLayout SmallLayout()
{
    PrintFileLayout small;
    small.width = 30;
    small.height = 40;
    small.planes = 4;
    small.bitsPerPixel = 2;
    small.xDpi = 720;
    small.yDpi = 1440;
    return small;
}

// A file printed on a profile: the report says what the file is, how the job went and that the sheet equals the
// file; the picture of the sheet and the simulated printer's scenario are left in the folder.
TEST(Vprint, PrintsTheFileAndReportsIt)
{
    CKitProgramFolder folder;
    PrintFileLayout layout = SmallLayout();
    layout.height = 20;
    layout.yDpi = 2400; // the L profiles' heads' 600 dpi times four passes
    const std::string file = folder.Path("small.prt");
    ASSERT_TRUE(WritePrintFile(file, layout, [&](int line, int plane, uint8_t* out) {
        FillPattern(line, plane, out, BytesPerLineOf(layout));
    }));
    VprintOptions opts;
    opts.profile = "L-small";
    opts.out = folder.Path("out");
    opts.file = file;
    VprintReport report;
    {
        // The optional mask extension is not installed: nothing above a debug line says so.
        CLogCapture log;
        EXPECT_EQ(RunVprint(opts, report), 0) << VprintReportText(report);
        for (const CLogCapture::Line& line : log.Lines())
            if (line.message.find("Pashet") != std::string::npos) {
                EXPECT_EQ(line.level, LogLevel::Debug) << line.module << ": " << line.message;
            }
    }
    EXPECT_EQ(report.width, 30);
    EXPECT_EQ(report.height, 20);
    EXPECT_EQ(report.planes, 4);
    EXPECT_EQ(report.bitsPerPixel, 2);
    EXPECT_EQ(report.passCount, 4);
    EXPECT_TRUE(report.printed);
    EXPECT_TRUE(report.equal);
    EXPECT_EQ(report.lastError, 0);
    EXPECT_EQ(report.passesPrinted, report.totalPasses);
    ASSERT_FALSE(report.events.empty());
    EXPECT_EQ(report.events.back(), "0/0");
    EXPECT_TRUE(std::filesystem::is_regular_file(report.picturePath)) << report.picturePath;
    const std::string text = VprintReportText(report);
    EXPECT_NE(text.find("image: 30 x 20 pixels, 4 planes, 2 bits a pixel"), std::string::npos) << text;
    EXPECT_NE(text.find("compared with the file: equal"), std::string::npos) << text;

    std::ifstream in(report.scenarioPath);
    std::stringstream scenarioText;
    scenarioText << in.rdbuf();
    SimScenario scenario;
    std::vector<std::string> problems;
    ASSERT_TRUE(ParseSimScenario(scenarioText.str(), scenario, problems));
    ASSERT_TRUE(scenario.heads.has_value());
    EXPECT_EQ(scenario.heads->engines[1].size(), 32u);
}

// Writes a print file of the layout (the pattern in its planes), then lets change() spoil it.
std::string BadFile(CKitProgramFolder& folder, const std::string& name, PrintFileLayout layout,
                    const std::function<void(const std::string&)>& change = nullptr)
{
    const std::string path = folder.Path(name);
    EXPECT_TRUE(WritePrintFile(path, layout, [&](int line, int plane, uint8_t* out) {
        FillPattern(line, plane, out, BytesPerLineOf(layout));
    }));
    if (change) change(path);
    return path;
}

// One 32-bit word of a file's header replaced.
void PatchWord(const std::string& path, long offset, int32_t value)
{
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(offset);
    f.write(reinterpret_cast<const char*>(&value), 4);
}

// What is wrong with a file, or with what it asks of the machine, is said in words: the exit status is 1, the note
// (or a warning for a sheet that still prints) names the reason, and nothing is compared after a refusal or a
// failed job. None of them ends the program.
TEST(Vprint, BadInputsAreRefusedWithTheirReason)
{
    CKitProgramFolder folder;
    const PrintFileLayout small = SmallLayout();
    const long lineBytes = long(BytesPerLineOf(small)) * small.planes;
    constexpr long kHeight = 16; // the own header's height word
    constexpr long kWidth = 12;
    constexpr long kPlanes = 24;
    std::filesystem::create_directories(folder.Path("a-folder.prt"));
    {
        std::ofstream empty(folder.Path("empty.prt"));
    }
    PrintFileLayout tall = small; // more than an inch: 400 lines at 360 dpi
    tall.height = 400;
    tall.yDpi = 360;
    PrintFileLayout eight = small;
    eight.planes = 8;
    PrintFileLayout deep = small; // a depth the heads do not fire
    deep.bitsPerPixel = 8;
    PrintFileLayout thin = small; // one pixel wide: the image source reads 8 bits a pixel
    thin.width = 1;
    PrintFileLayout fine = small; // above 500 dpi across, for the high-resolution option
    fine.xDpi = 1440;
    fine.yDpi = 1080;
    fine.height = 4;
    PrintFileLayout wide = small;
    wide.width = 3000; // 106 mm at 720 dpi: wider than the 100 mm table
    wide.height = 8;
    wide.yDpi = 1440;
    struct Case
    {
        const char* name;
        std::string file;
        int code;
        const char* says; // in the note, or in a warning when printed
        bool printed;     // the job ran
        bool compared;    // the sheet was held against the file
        int passes = 0;
        bool halveX = false;
    };
    const Case cases[] = {
        {"missing", folder.Path("missing.prt"), 1, "does not exist", false, false},
        {"folder", folder.Path("a-folder.prt"), 1, "is a folder", false, false},
        {"zero bytes", folder.Path("empty.prt"), 1, "is empty (0 bytes)", false, false},
        {"cut header",
         BadFile(folder, "cut-header.prt", small, [](const std::string& p) { std::filesystem::resize_file(p, 20); }), 1,
         "the file header ends early", false, false},
        {"unknown signature", BadFile(folder, "signature.prt", small, [](const std::string& p) { PatchWord(p, 0, 7); }),
         1, "no RIP description", false, false},
        {"bad plane count",
         BadFile(folder, "planes.prt", small, [&](const std::string& p) { PatchWord(p, kPlanes, 16); }), 1,
         "the file header holds impossible values", false, false},
        {"height 2^31 - 1 on 40 lines",
         BadFile(folder, "tall.prt", small, [&](const std::string& p) { PatchWord(p, kHeight, 0x7FFFFFFF); }), 1,
         "the raster is cut short: it holds 40 of the 2147483647 lines", false, false},
        {"cut before the last inch",
         BadFile(folder, "cut.prt", tall,
                 [&](const std::string& p) { std::filesystem::resize_file(p, 48 + 10 * lineBytes); }),
         1, "it holds 10 of the 400 lines the header gives; lines before the file's last inch are missing", false,
         false},
        {"width 0", BadFile(folder, "empty-image.prt", small, [&](const std::string& p) { PatchWord(p, kWidth, 0); }),
         1, "the image is empty", false, false},
        {"wider than the media", BadFile(folder, "wide.prt", wide), 1, "-22: the image is wider than the media", false,
         false},
        {"8 planes on 4 colours", BadFile(folder, "eight.prt", eight), 1, "planes 4 to 7 have no heads", true, true},
        {"8 bits a pixel", BadFile(folder, "deep.prt", deep), 1,
         "the file has 8 bits a pixel (the image source takes them from the bytes a line over the width, so a file "
         "one pixel wide has 8 or more); the heads print 1, 2 or 4 bits a pixel",
         false, false},
        {"one pixel wide", BadFile(folder, "thin.prt", thin), 1, "the file has 8 bits a pixel", false, false},
        {"the high-resolution option at 3 passes", BadFile(folder, "fine.prt", fine), 1,
         "-31: the high-resolution option needs an even pass count", false, false, 3, true},
        {"cut within the last inch",
         BadFile(folder, "cut-tail.prt", small,
                 [&](const std::string& p) { std::filesystem::resize_file(p, 48 + 35 * lineBytes); }),
         0, "the missing 5 lines lie within the last inch and print blank", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VprintOptions opts;
        opts.profile = "S-small";
        opts.out = folder.Path(std::string("out-") + c.name);
        opts.file = c.file;
        opts.passes = c.passes;
        opts.halveX = c.halveX;
        VprintReport report;
        const int code = RunVprint(opts, report);
        const std::string text = VprintReportText(report);
        EXPECT_EQ(code, c.code) << text;
        EXPECT_NE(text.find(c.says), std::string::npos) << text;
        EXPECT_EQ(report.printed, c.printed) << text;
        EXPECT_EQ(!report.comparison.empty(), c.compared) << text;
        EXPECT_GE(report.passesPrinted, 0);
        EXPECT_EQ(text.find("passes: -"), std::string::npos) << text;
    }
}

// Planes the machine has no heads for: the report and standard error both name them, the exit status is 1 (the
// sheet lacks them); a file the machine prints whole says nothing on standard error.
TEST(Vprint, PlanesWithoutHeadsAreNamedInTheReportAndOnStandardError)
{
    CKitProgramFolder folder;
    struct Case
    {
        int planes;
        int code;
        const char* says; // on standard error and in the report; "" for nothing on standard error
    };
    const Case cases[] = {
        {4, 0, ""},
        {5, 1,
         "vprint: warning: the file has 5 planes, the machine prints 4 colours: plane 4 has no heads and is not "
         "printed, so the sheet cannot equal the file\n"},
        {8, 1,
         "vprint: warning: the file has 8 planes, the machine prints 4 colours: planes 4 to 7 have no heads and are "
         "not printed, so the sheet cannot equal the file\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.planes << " planes");
        PrintFileLayout layout = SmallLayout();
        layout.planes = c.planes;
        const std::string name = std::to_string(c.planes) + "-planes";
        const std::string file = BadFile(folder, name + ".prt", layout);
        const std::string out = folder.Path("out-" + name);
        std::vector<std::string> words = {"vprint", "--profile", "S-small", "--out", out, file};
        std::vector<char*> argv = Argv(words);
        std::ostringstream stdOut, stdErr;
        EXPECT_EQ(VprintMain(int(words.size()), argv.data(), stdOut, stdErr), c.code) << stdOut.str();
        std::ifstream in(out + "/report.txt");
        std::stringstream report;
        report << in.rdbuf();
        EXPECT_EQ(report.str(), stdOut.str());
        if (*c.says == 0) {
            EXPECT_EQ(stdErr.str(), "");
            continue;
        }
        // The warning first, then that the sheet is not the file.
        EXPECT_EQ(stdErr.str().rfind(c.says, 0), 0u) << stdErr.str();
        EXPECT_NE(stdErr.str().find("vprint: the sheet does not equal the file (see " + out + "/report.txt)"),
                  std::string::npos)
            << stdErr.str();
        const std::string warning = std::string(c.says).substr(std::string("vprint: ").size());
        EXPECT_NE(report.str().find(warning), std::string::npos) << report.str();
    }
}

// A narrow, tall sheet: the picture is drawn to fit both its sides, and the dots file and the report are written;
// the sheet equals the file, so the exit status is 0.
TEST(Vprint, ANarrowTallSheetIsDrawnToFitAndEveryFileIsWritten)
{
    CKitProgramFolder folder;
    PrintFileLayout layout = SmallLayout();
    layout.width = 3;
    layout.height = 2000;
    const std::string file = BadFile(folder, "narrow.prt", layout);
    const std::string out = folder.Path("out-narrow");
    std::vector<std::string> words = {"vprint", "--profile", "S-small", "--out", out, file};
    std::vector<char*> argv = Argv(words);
    std::ostringstream stdOut, stdErr;
    EXPECT_EQ(VprintMain(int(words.size()), argv.data(), stdOut, stdErr), 0) << stdOut.str() << stdErr.str();
    EXPECT_EQ(stdErr.str(), "");
    EXPECT_NE(stdOut.str().find("compared with the file: equal"), std::string::npos) << stdOut.str();
    for (const char* name : {"sheet.png", "sheet-dots.txt", "report.txt"})
        EXPECT_TRUE(std::filesystem::is_regular_file(out + "/" + name)) << name;
    std::ifstream dots(out + "/sheet-dots.txt");
    int lines = 0;
    for (std::string line; std::getline(dots, line);)
        ++lines;
    // A heading and a line a dot of the sheet.
    const std::string text = stdOut.str();
    const size_t at = text.find("sheet dots ");
    ASSERT_NE(at, std::string::npos) << text;
    const int sheetDots = std::stoi(text.substr(at + 11));
    EXPECT_GT(sheetDots, 2000);
    EXPECT_EQ(lines, 1 + sheetDots);
}

} // namespace

namespace {

// A sheet too long for a picture pixel an image pixel: each picture pixel shows a square of image pixels, the
// picture within its largest side, every dot still drawn.
TEST(VprintPicture, ASheetLongerThanThePictureIsDrawnSmaller)
{
    std::vector<SimDot> dots;
    const int lines = 3 * kSheetPictureSide + 1;
    for (int line = 0; line < lines; line += 2) {
        SimDot d;
        d.plane = 3;
        d.value = 3;
        d.x = 4000;
        d.y = 12.0 * line;
        dots.push_back(d);
    }
    SheetPictureSettings s;
    s.xStep = 4;
    s.linePitch = 12;
    s.countsPerMm = 2880 / 25.4;
    s.planes = 4;
    const SheetPicture pic = DrawSheetPicture(dots, s);
    ASSERT_GT(pic.width, 0);
    EXPECT_EQ(pic.cell, 1);
    EXPECT_EQ(pic.shrink, 4);
    EXPECT_EQ(pic.sheet.width, 1);
    EXPECT_EQ(pic.sheet.height, (lines + 3) / 4);
    EXPECT_LE(pic.sheet.height, kSheetPictureSide);
    for (int y = 0; y < pic.sheet.height; ++y)
        ASSERT_NE(pic.At(pic.sheet.left, pic.sheet.top + y), (std::array<uint8_t, 3>{255, 255, 255})) << y;
}

// The picture a person reads: the sheet at least 1,000 pixels wide in whole pixels an image pixel, each dot drawn
// in its plane's ink at its value's strength, a legend with a swatch of every plane and value in exactly those
// colours and each plane's name, the machine named; and a palette in which no two planes or values look alike.
TEST(VprintPicture, LegendAndPaletteTellEveryPlaneAndValueApart)
{
    // Two bits a dot on eight planes: one dot of each plane and value, each on a column of its own.
    std::vector<SimDot> dots;
    for (int plane = 0; plane < 8; ++plane)
        for (int value = 1; value <= 3; ++value) {
            SimDot d;
            d.plane = plane;
            d.value = uint8_t(value);
            d.x = 5000 + 4 * (plane * 3 + value - 1);
            d.y = 100 + 12 * plane;
            dots.push_back(d);
        }
    SheetPictureSettings s;
    s.xStep = 4;
    s.linePitch = 12;
    s.countsPerMm = 2880 / 25.4;
    s.bitsPerDot = 2;
    s.planes = 8;
    s.machine = "L-small (test)";
    const SheetPicture pic = DrawSheetPicture(dots, s);
    const int columns = 24;
    ASSERT_GT(pic.width, 0);
    EXPECT_EQ(pic.sheet.width, columns * pic.cell);
    EXPECT_GE(pic.sheet.width, 1000);
    EXPECT_LT(pic.sheet.width, 1000 + pic.cell);
    EXPECT_EQ(pic.sheet.height, 8 * pic.cell);
    EXPECT_EQ(pic.placesPerSide, 3);

    // Each dot in its place of its square, in its colour.
    const int place = pic.cell / pic.placesPerSide;
    for (const SimDot& d : dots) {
        const int c = int((d.x - 5000) / 4), l = int((d.y - 100) / 12);
        const int k = d.plane;
        const int x = pic.sheet.left + c * pic.cell + (k % 3) * place + place / 2;
        const int y = pic.sheet.top + l * pic.cell + (k / 3) * place + place / 2;
        EXPECT_EQ(pic.At(x, y), SheetInkColour(d.plane, d.value, 3)) << "plane " << d.plane << " value " << +d.value;
    }

    // The legend: every plane, every value, its name.
    ASSERT_EQ(pic.legend.size(), 8u);
    std::set<std::string> names;
    for (const SheetPicture::Entry& e : pic.legend) {
        ASSERT_EQ(e.swatches.size(), 3u);
        for (int v = 1; v <= 3; ++v) {
            const SheetPictureRect& r = e.swatches[size_t(v - 1)];
            EXPECT_EQ(pic.At(r.left + r.width / 2, r.top + r.height / 2), SheetInkColour(e.plane, v, 3));
        }
        EXPECT_EQ(e.name, "plane " + std::to_string(e.plane) + ": " + SheetInkName(e.plane));
        names.insert(SheetInkName(e.plane));
    }
    EXPECT_EQ(names.size(), 8u);
    if (pic.textDrawn) {
        // The names and the machine are written: ink in their places.
        auto inked = [&](const SheetPictureRect& r) {
            int n = 0;
            for (int y = r.top; y < r.top + r.height; ++y)
                for (int x = r.left; x < r.left + r.width && x < pic.width; ++x)
                    n += pic.At(x, y) == std::array<uint8_t, 3>{0, 0, 0};
            return n;
        };
        for (const SheetPicture::Entry& e : pic.legend)
            EXPECT_GT(inked(e.text), 20) << e.name;
        EXPECT_GT(inked(pic.machineText), 20);
    }

    // No two colours of the palette, nor any and the white paper, closer than 40 in RGB: the smallest step of
    // a channel a person tells apart side by side is far below that, so each pair is told apart at a glance.
    std::vector<std::array<uint8_t, 3>> colours{{255, 255, 255}};
    for (int plane = 0; plane < 8; ++plane)
        for (int value = 1; value <= 3; ++value)
            colours.push_back(SheetInkColour(plane, value, 3));
    for (size_t i = 0; i < colours.size(); ++i)
        for (size_t j = i + 1; j < colours.size(); ++j) {
            double d2 = 0;
            for (int c = 0; c < 3; ++c)
                d2 += std::pow(double(colours[i][size_t(c)]) - double(colours[j][size_t(c)]), 2);
            EXPECT_GE(std::sqrt(d2), 40.0) << "colours " << i << " and " << j;
        }
}

} // namespace
