#include "tools/vprint/vprint.h"

#include "imagesrc/pellow/writers/print_writer.h"
#include "jobdriver/testkit/print_job.h"
#include "sim/machine_scenario.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

int Parse(std::vector<std::string> words, VprintOptions& opts, std::string& err)
{
    words.insert(words.begin(), "vprint");
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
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
    ASSERT_EQ(Parse({"--profile", "m", "--passes", "3", "--direction", "0", "--out", "dir", "x.prt"}, opts, err), 0);
    EXPECT_EQ(opts.profile, "m");
    EXPECT_EQ(opts.passes, 3);
    EXPECT_EQ(opts.direction, "0");
    EXPECT_EQ(opts.out, "dir");
    EXPECT_EQ(opts.file, "x.prt");
}

// A file printed on a profile: the report says what the file is, how the job went and that the sheet equals the
// file; the picture of the sheet and the simulated printer's scenario are left in the folder.
TEST(Vprint, PrintsTheFileAndReportsIt)
{
    CKitProgramFolder folder;
    PrintFileLayout layout;
    layout.width = 30;
    layout.height = 20;
    layout.planes = 4;
    layout.bitsPerPixel = 2;
    layout.xDpi = 720;
    layout.yDpi = 2400; // the heads' 600 dpi times four passes
    const std::string file = folder.Path("small.prt");
    ASSERT_TRUE(WritePrintFile(file, layout, [&](int line, int plane, uint8_t* out) {
        FillPattern(line, plane, out, BytesPerLineOf(layout));
    }));
    VprintOptions opts;
    opts.profile = "L-small";
    opts.out = folder.Path("out");
    opts.file = file;
    VprintReport report;
    EXPECT_EQ(RunVprint(opts, report), 0) << VprintReportText(report);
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

    opts.file = folder.Path("missing.prt");
    VprintReport refused;
    EXPECT_EQ(RunVprint(opts, refused), 1);
    EXPECT_FALSE(refused.printed);
    EXPECT_NE(refused.note.find("refused"), std::string::npos) << refused.note;
}

} // namespace
