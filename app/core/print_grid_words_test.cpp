// What a print mode does to a file's lines, as the task settings and the log of a RIP's job say it: over files of
// one, one and a half, two and four lines of the heads (360 dpi a pass), the shipped print modes and the micro
// option, the words name the print resolution along Y and whether each file line prints once, several times or
// not at all, and the task settings' count of each mode is the one the words are made for.
#include "app/core/default_print_mode.h"
#include "app/core/internal/print_grid_words.h"
#include "app/core/task_setup.h"
#include "common/record_flags.h"
#include "platform/ui/resource.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

constexpr float kHeadsYDpi = 360;

// The shipped print modes as the media folder holds them: the built-in mode at full density without high
// resolution, with a fixed pass count (0: as many as the file's lines to a line of the heads).
tag_PRTMODE_PARAM ShippedMode(uint32_t passes, bool micro)
{
    tag_PRTMODE_PARAM m;
    InitDefaultPrintMode(m);
    m.nFixedPass = passes;
    m.bHighRes = 0;
    m.fDensityFactor = 1.0f;
    m.nMicroOption = micro ? 1 : 0;
    return m;
}

class PrintGridWords : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        auto pack = std::make_shared<CResourcePack>();
        std::string error;
        ASSERT_TRUE(pack->LoadFile(std::string(VELKOR_LANG_RESOURCES) + "/talqua.rc.txt", &error)) << error;
        CResourceChain::Get().AddModule("grid_words_test", pack, 0);
        std::memset(&param, 0, sizeof param);
        param.fXDpi = 720;
        param.fYDpi = kHeadsYDpi;
    }
    void TearDown() override { CResourceChain::Get().RemoveModule("grid_words_test"); }

    tag_PRINT_PARAM param;
};

struct Case
{
    int dpi;           // the file's resolution, as much across as along
    const char* mode;  // a shipped mode, "Pass5", or "DEF" (the built-in mode, high resolution on; "DEF2" fixed at 2)
    bool micro;        // the mode's micro option
    unsigned passes;   // the task settings' count of the mode for the file
    const char* words; // the task settings' words
};

const Case kCases[] = {
    // A file of one line of the heads.
    {360, "Auto", false, 1, "打印 Y 分辨率 360 dpi：逐行打印"},
    {360, "Pass1", true, 1, "打印 Y 分辨率 360 dpi：逐行打印"},
    {360, "Pass2", false, 2, "打印 Y 分辨率 360 dpi：逐行打印"},
    {360, "Pass2", true, 2, "打印 Y 分辨率 720 dpi：每行打印 2 次"},
    {360, "Pass4", false, 4, "打印 Y 分辨率 360 dpi：逐行打印"},
    {360, "Pass4", true, 4, "打印 Y 分辨率 1440 dpi：每行打印 4 次"},
    {360, "Pass8", false, 8, "打印 Y 分辨率 360 dpi：逐行打印"},
    {360, "Pass8", true, 8, "打印 Y 分辨率 2880 dpi：每行打印 8 次"},
    // Two lines of the heads.
    {720, "Auto", false, 2, "打印 Y 分辨率 720 dpi：逐行打印"},
    {720, "Auto", true, 2, "打印 Y 分辨率 720 dpi：逐行打印"},
    {720, "Pass1", false, 1, "打印 Y 分辨率 360 dpi：隔行打印"},
    {720, "Pass1", true, 1, "打印 Y 分辨率 360 dpi：隔行打印"},
    {720, "Pass2", true, 2, "打印 Y 分辨率 720 dpi：逐行打印"},
    {720, "Pass4", false, 4, "打印 Y 分辨率 720 dpi：逐行打印"},
    {720, "Pass4", true, 4, "打印 Y 分辨率 1440 dpi：每行打印 2 次"},
    {720, "Pass5", false, 5, "打印 Y 分辨率 1800 dpi：每行打印 2–3 次，墨量为文件的 2.5 倍"},
    {720, "Pass5", true, 5, "打印 Y 分辨率 1800 dpi：每行打印 2–3 次，墨量为文件的 2.5 倍"},
    {720, "Pass8", false, 8, "打印 Y 分辨率 720 dpi：逐行打印"},
    {720, "Pass8", true, 8, "打印 Y 分辨率 2880 dpi：每行打印 4 次"},
    // High resolution halves the columns of a wide file: the task settings double its passes, and so every
    // line prints each column once; at a fixed two passes each line would print half its dots.
    {720, "DEF", false, 4, "打印 Y 分辨率 720 dpi：逐行打印"},
    {720, "DEF2", false, 2, "打印 Y 分辨率 720 dpi：部分点不打印，墨量为文件的 0.5 倍"},
    // Four lines of the heads.
    {1440, "Auto", false, 4, "打印 Y 分辨率 1440 dpi：逐行打印"},
    {1440, "Pass1", false, 1, "打印 Y 分辨率 360 dpi：每 4 行只打印 1 行"},
    {1440, "Pass2", true, 2, "打印 Y 分辨率 720 dpi：隔行打印"},
    {1440, "Pass4", true, 4, "打印 Y 分辨率 1440 dpi：逐行打印"},
    {1440, "Pass8", false, 8, "打印 Y 分辨率 1440 dpi：逐行打印"},
    {1440, "Pass8", true, 8, "打印 Y 分辨率 2880 dpi：每行打印 2 次"},
    // One and a half lines of the heads: no pass count puts the file's lines on whole print lines.
    {540, "Auto", false, 1, "打印 Y 分辨率 360 dpi：只打印 66% 的行"},
    {540, "Pass1", true, 1, "打印 Y 分辨率 360 dpi：只打印 66% 的行"},
    {540, "Pass2", false, 2, "打印 Y 分辨率 720 dpi：每行打印 1–2 次，墨量为文件的 1.33 倍"},
    {540, "Pass4", false, 4, "打印 Y 分辨率 1440 dpi：每行打印 2–3 次，墨量为文件的 2.67 倍"},
    {540, "Pass8", true, 8, "打印 Y 分辨率 2880 dpi：每行打印 5–6 次，墨量为文件的 5.33 倍"},
};

tag_PRTMODE_PARAM ModeOf(const Case& c)
{
    const std::string name = c.mode;
    if (name.rfind("DEF", 0) == 0) {
        tag_PRTMODE_PARAM m;
        InitDefaultPrintMode(m);
        m.nMicroOption = c.micro ? 1 : 0;
        if (name.size() > 3) m.nFixedPass = uint32_t(std::stoi(name.substr(3)));
        return m;
    }
    return ShippedMode(name == "Auto" ? 0 : uint32_t(std::stoi(name.substr(4))), c.micro);
}

TEST_F(PrintGridWords, EachModeSaysWhatItsGridDoesToTheFilesLines)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.dpi << " dpi, " << c.mode << (c.micro ? " with" : " without")
                                        << " the micro option");
        const tag_PRTMODE_PARAM mode = ModeOf(c);
        tag_PRT_IMAGE_HEAD image{};
        image.nXDpi = image.nYDpi = c.dpi;
        const UINT passes = CTaskSetup::PassCountOf(mode, image.nXDpi, float(c.dpi) / kHeadsYDpi);
        EXPECT_EQ(passes, c.passes);
        const FileLinesOnGrid lines = ModeLinesOnFile(&mode, param, image, passes, 0);
        EXPECT_EQ(GridWords(lines), c.words);
        // The list's mark stands on exactly the modes that print the file line for line.
        EXPECT_EQ(lines.LineForLine(), std::string(c.words).find("逐行打印") != std::string::npos);
    }
}

// The pass processor keeps a job's exact line scale when its task asks it: a file of 1.05 lines of the heads then
// prints a line twice now and then instead of line for line.
TEST_F(PrintGridWords, AnExactLineScaleIsNotRoundedToWholeLines)
{
    const tag_PRTMODE_PARAM mode = ShippedMode(1, false);
    tag_PRT_IMAGE_HEAD image{};
    image.nXDpi = image.nYDpi = 378;
    EXPECT_EQ(GridWords(ModeLinesOnFile(&mode, param, image, 1, 0)), "打印 Y 分辨率 360 dpi：逐行打印");
    const FileLinesOnGrid exact = ModeLinesOnFile(&mode, param, image, 1, mode_flag::kExactLineScale << 8);
    EXPECT_FALSE(exact.LineForLine());
    EXPECT_EQ(exact.fewest, 0);
}

} // namespace
